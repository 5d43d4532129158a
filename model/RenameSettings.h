// How files are renamed: a mask of image tags, uniqueness and the numbering.
#pragma once

#include <string>

#include "model/core/XOMObject.h"

namespace vev {

class TRenameSettings : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }

  const std::string& Mask() const { return FMask; }
  void SetMask(const std::string& V) { FMask = V; }
  bool Unique() const { return FUnique; }
  void SetUnique(bool V) { FUnique = V; }
  int32_t NumberOffset() const { return FNumberOffset; }
  // 0 or below is stored as 1.
  void SetNumberOffset(int32_t V) { FNumberOffset = V <= 0 ? 1 : V; }
  int32_t NumberLength() const { return FNumberLength; }
  void SetNumberLength(int32_t V) { FNumberLength = V; }

 private:
  std::string FMask = "%FileName.%FileExtension";
  bool FUnique = false;
  int32_t FNumberOffset = 1;
  int32_t FNumberLength = 0;
};

}  // namespace vev
