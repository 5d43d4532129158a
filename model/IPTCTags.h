// IPTC values as objects: a list of tags with their values, the mapping of
// image item properties to IPTC tags, and image details (an item with its tags).
//
// The IPTC tag table (number, name, description, longest value) and the
// reading and writing of a file's IPTC record belong to the metadata layer,
// which installs them at start-up (SetIPTCServices). Without them the table
// is empty, so no tag can be set, and files are neither read nor written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/ImageItem.h"
#include "model/core/XOMObject.h"

namespace vev {

struct TIPTCTableEntry {
  int32_t Number = 0;
  std::string Name;
  std::string Description;
  int32_t MaxSize = 0;
};

// One tag of a file's IPTC record: its number and its value as text.
struct TIPTCFileTag {
  int32_t Number = 0;
  std::string Value;
};

struct TIPTCServices {
  std::vector<TIPTCTableEntry> Table;
  // The IPTC record of a file; false when it cannot be read.
  std::function<bool(const std::string& FileName, std::vector<TIPTCFileTag>& Tags)> ReadRecord;
  // Replaces the file's IPTC record, keeping the file's date; false when not written.
  std::function<bool(const std::string& FileName, const std::vector<TIPTCFileTag>& Tags)>
      WriteRecord;
};
// Returns the previous services.
TIPTCServices SetIPTCServices(TIPTCServices Services);
const TIPTCTableEntry* FindIPTCTableEntry(const std::string& Name);
const TIPTCTableEntry* FindIPTCTableEntry(int32_t Number);

class TIPTCTag : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  int32_t IPTCTagNumber() const { return FNumber; }
  void SetIPTCTagNumber(int32_t V) { FNumber = V; }
  const std::string& IPTCTagName() const { return FName; }
  void SetIPTCTagName(const std::string& V) { FName = V; }
  const std::string& IPTCTagValue() const { return FValue; }
  void SetIPTCTagValue(const std::string& V) { FValue = V; }
  const std::string& IPTCTagDescription() const { return FDescription; }
  void SetIPTCTagDescription(const std::string& V) { FDescription = V; }
  // The longest value the tag may hold (from the table; unpublished).
  int32_t MaxSize() const { return FMaxSize; }
  void SetMaxSize(int32_t V) { FMaxSize = V; }

 private:
  int32_t FNumber = 0;
  std::string FName, FValue, FDescription;
  int32_t FMaxSize = 0;
};

class TIPTCTags : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit TIPTCTags(TPersistent* Owner = nullptr, const std::string& Name = "IPTCTags");

  TIPTCTag* GetTag(int Index) const { return static_cast<TIPTCTag*>(GetItem(Index)); }
  // Only for a name of the table: the entry of that name gets Value, or a new
  // one is added. The entry, or none.
  TIPTCTag* SetTagValue(const std::string& Name, const std::string& Value);
  TIPTCTag* FindByName(const std::string& Name) const;
  TIPTCTag* FindByNumber(int32_t Number) const;
  bool ReadFromFile(const std::string& FileName, bool KeepExisting);
  bool WriteToFile(const std::string& FileName);
  // One entry per table tag that is missing, with an empty value.
  void AddTableTags();
  void MergeFrom(const TIPTCTags& Tags, bool NonEmptyOnly);
};

class TImageIPTCMapping : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  const std::string& ImageField() const { return FImageField; }
  void SetImageField(const std::string& V) { FImageField = V; }
  const std::string& IPTCField() const { return FIPTCField; }
  void SetIPTCField(const std::string& V) { FIPTCField = V; }

 private:
  std::string FImageField, FIPTCField;
};

class TImageIPTCMappings : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit TImageIPTCMappings(TPersistent* Owner = nullptr,
                              const std::string& Name = "IPTCMappings");
  TImageIPTCMapping* GetMapping(int Index) const {
    return static_cast<TImageIPTCMapping*>(GetItem(Index));
  }
  TImageIPTCMapping* AddMapping(const std::string& ImageField, const std::string& IPTCField);
};

class TImageDetail : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TImageDetail();
  ~TImageDetail() override;
  const std::string& DetailName() const { return FDetailName; }
  void SetDetailName(const std::string& V) { FDetailName = V; }
  TImageItem* ImageItem() const { return FImageItem.get(); }
  TIPTCTags* IPTCTags() const { return FIPTCTags.get(); }

 private:
  std::string FDetailName;
  std::unique_ptr<TImageItem> FImageItem;
  std::unique_ptr<TIPTCTags> FIPTCTags;
};

class TImageDetails : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit TImageDetails(TPersistent* Owner = nullptr, const std::string& Name = "ImageDetails");
};

}  // namespace vev
