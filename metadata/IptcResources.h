// The Photoshop image resources of an APP13 segment as the container editor
// keeps them, and the IPTC datasets (resource 1028, or TIFF tag 33723) as the
// ASCII tags of a directory of their own.
//
// Dataset: 1C, record, number, length (16, big-endian; with its top bit set,
// the low bits count the length bytes that follow), data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "metadata/TifIFD.h"

namespace vev {

// The resource holding the IPTC datasets.
inline constexpr int32_t IptcResourceCode = 1028;

// True for an APP13 body that starts with "Photoshop 3.0" and its zero byte.
bool IsPhotoshopAPP13(const std::string& Body);

// One Photoshop resource block: "8BIM", code (16), name as a length byte and
// its characters padded to an even size, data size (32), data padded to an
// even size; all numbers big-endian.
struct TPhotoshopResource {
  uint16_t Code = 0;
  std::string Name;
  std::string Data;
};
// The one walker over resource blocks: every block from Pos on, up to the
// first that is not one or does not fit. Blocks written without the data's
// padding are read too.
std::vector<TPhotoshopResource> ReadPhotoshopResources(const std::string& Body, size_t Pos);
// One block as written (names cut to 255 characters).
std::string PhotoshopResourceBlock(uint16_t Code, const std::string& Name, const std::string& Data);

// One Photoshop image resource of an APP13 segment.
class TIPTCResource : public TTifDataObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  int32_t Code() const { return FCode; }
  void SetCode(int32_t Value) { FCode = Value; }
  const std::string& ResourceName() const { return FResourceName; }
  void SetResourceName(const std::string& Value) { FResourceName = Value; }
  void AssignObject(const TPersistent* Source) override;

 private:
  int32_t FCode = 0;
  std::string FResourceName;
};

class TIPTCResources : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit TIPTCResources(TPersistent* Owner = nullptr, const std::string& Name = "IPTCResources");
  TIPTCResource* Resource(int Index) const { return static_cast<TIPTCResource*>(GetItem(Index)); }
  TIPTCResource* FindResource(int32_t Code) const;
  TIPTCResource* AddResource(int32_t Code, const std::string& Name, std::string Data);
  // Reads the resources of an APP13 body ("Photoshop 3.0", 0, then "8BIM"
  // blocks); anything else reads nothing. Stops at the first bad block.
  void ReadFromAPP13(const std::string& Body);
  // The APP13 body: the signature, then each resource as an "8BIM" block
  // (names and data padded to even lengths, as readers expect).
  std::string WriteAPP13() const;
};

// IPTC record-2 datasets (1C 02 number length data) into ASCII tags of IFD.
void IptcDatasetsToIFD(const std::string& Data, TTifIFD& IFD, bool BigEndian = true);
// Every ASCII tag of IFD as a record-2 dataset (lengths big-endian).
std::string IFDToIptcDatasets(const TTifIFD& IFD);
// The datasets of IFD, after the datasets of Old that the directory does not
// carry (the envelope record and the record version), so those are kept.
std::string RebuildIptcDatasets(const std::string& Old, const TTifIFD& IFD);

}  // namespace vev
