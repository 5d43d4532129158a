// A picture as a stored property: a bitmap written as the block "Data"
// (the class name "TBitmap" as a short string, then the bitmap file).
#pragma once

#include "model/core/MetaClass.h"
#include "platform/Bitmap.h"

namespace vev {

class TPictureObject : public TPublishedObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }

  TBitmap& Bitmap() { return FBitmap; }
  const TBitmap& Bitmap() const { return FBitmap; }
  bool Empty() const { return FBitmap.Empty(); }
  void Clear() { FBitmap = TBitmap(); }
  void Assign(const TPersistent* Source) override;

  void WriteData(TStream& Stream) const;
  // A block that is not a bitmap leaves the picture empty.
  void ReadData(TStream& Stream);

 private:
  TBitmap FBitmap;
};

}  // namespace vev
