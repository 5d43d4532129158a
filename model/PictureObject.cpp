/*
 * Stores a picture property as the binary block "Data". WriteData writes a class name with a
 * length prefix and then the bitmap through TBitmapGraphic. ReadData checks that name before it
 * loads the bitmap back.
 */
#include "model/PictureObject.h"

#include <string>

#include "formats/BitmapGraphic.h"
#include "platform/Exception.h"

namespace vev {

const TMetaClass& TPictureObject::StaticClass() {
  static const TMetaClass Class =
      TClassDecl<TPictureObject, TPublishedObject>("TPicture")
          .Binary("Data", &TPictureObject::WriteData, &TPictureObject::ReadData);
  return Class;
}

void TPictureObject::Assign(const TPersistent* Source) {
  if (const auto* S = dynamic_cast<const TPictureObject*>(Source)) {
    if (S == this) return;
    if (S->Empty())
      Clear();
    else
      FBitmap.Assign(&S->FBitmap);
    return;
  }
  TPublishedObject::Assign(Source);
}

void TPictureObject::WriteData(TStream& Stream) const {
  if (FBitmap.Empty()) return;
  const std::string Name = "TBitmap";
  // The name's length has to fit in one byte, because ReadData reads exactly one length byte.
  const uint8_t Length = static_cast<uint8_t>(Name.size());
  Stream.WriteBuffer(&Length, 1);
  Stream.WriteBuffer(Name.data(), Length);
  TBitmapGraphic Bmp;
  Bmp.Assign(&FBitmap);
  Bmp.SaveToStream(Stream);
}

void TPictureObject::ReadData(TStream& Stream) {
  // Clearing first means every early return below leaves the picture empty.
  Clear();
  uint8_t Length = 0;
  if (Stream.Size() - Stream.Position() < 1) return;
  Stream.ReadBuffer(&Length, 1);
  std::string Name(Length, '\0');
  // If the name is longer than the bytes left in the stream, reading stops with an empty picture.
  if (Stream.Size() - Stream.Position() < Length) return;
  Stream.ReadBuffer(Name.data(), Length);
  if (Name != "TBitmap") return;
  try {
    TBitmapGraphic Bmp;
    Bmp.LoadFromStream(Stream);
    FBitmap.Assign(&Bmp);
  } catch (const Exception&) {
    Clear();  // a damaged picture is no reason to lose the rest of the file
  }
}

}  // namespace vev
