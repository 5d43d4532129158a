// IPTC records: the datasets of a Photoshop APP13 section as named records
// with text values. The repeatable datasets (supplemental categories and
// keywords) are merged into one record whose value lists them separated by
// ",". Records are looked up and edited by name, and the APP13 section can be
// rebuilt from them for writing.
//
// APP13 section (Data starts with the length field):
//   "Photoshop 3.0" 0, then resources: "8BIM", code (16), name as a Pascal
//   string padded to even length, data size (32), data padded to even length.
// Resource 1028 holds the datasets: 1C, record (8), dataset (8), length (16,
// big-endian), value bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "metadata/ExifTags.h"

namespace vev {

class TimgData;

// One row of the dataset table.
struct TIptcDataset {
  uint8_t Record;
  uint8_t Dataset;
  const char* Name;
  const char* Desc;
  int MaxLength;
};

class TIPTCdata {
 public:
  explicit TIPTCdata(TimgData* Owner = nullptr);
  virtual ~TIPTCdata() = default;

  // The 34 rows of the dataset table.
  static const std::vector<TIptcDataset>& DatasetTable();
  static bool IsRepeatable(uint8_t Record, uint8_t Dataset);

  virtual int LookupRecordIndex(const std::string& Name) const;
  virtual void RemoveRecord(const std::string& Name);
  // An existing record takes Value unless it is empty; otherwise a record is
  // made from the table row of that name. Index of the record, -1 for an
  // unknown name.
  virtual int SetRecordValue(const std::string& Name, const std::string& Value);
  // An existing record gets "," and Value added; otherwise as SetRecordValue.
  virtual int AppendRecordValue(const std::string& Name, const std::string& Value);
  // Appends for the repeatable datasets, sets for the others.
  virtual int SetOrAppendRecordValue(const std::string& Name, const std::string& Value);
  virtual std::string GetRecordValue(const std::string& Name, const std::string& Default) const;
  // Clears the records, has the owner process the file and decodes its APP13
  // section; true when any record exists.
  virtual bool ReadIptcFile(const std::string& FileName);

  int Count() const { return static_cast<int>(FRecords.size()); }
  const TTagEntry& Record(int Index) const { return FRecords.at(static_cast<size_t>(Index)); }
  const std::vector<TTagEntry>& Records() const { return FRecords; }
  void Clear() { FRecords.clear(); }

  // Decodes an APP13 section (length bytes included). Never raises.
  void ParseSection(const std::string& Block);
  // Decodes the owner's APP13 section again.
  void ParseOwnerSection();

  // The records as datasets (record version 2:0 first; merged values split
  // again at ",").
  std::string BuildDatasets() const;
  // An APP13 section (length bytes included) holding the records as resource
  // 1028; the other resources of Original (an APP13 section or empty) are kept
  // in their order. Empty when nothing is left; raises Exception when the
  // result would not fit one JPEG segment.
  std::string BuildSection(const std::string& Original) const;
  // Has the owner's APP13 section rebuilt from the records (removed when
  // there are none and no other resources).
  void UpdateOwnerSection();

 private:
  void AddDataset(uint8_t Record, uint8_t Dataset, const std::string& Value);
  TimgData* FOwner;
  std::vector<TTagEntry> FRecords;
};

}  // namespace vev
