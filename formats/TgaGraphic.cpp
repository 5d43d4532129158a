/*
 * Targa pictures, read and written by the bitmap codec, which is handed the stream and a ".tga"
 * file name; this class only screens the header and the formats it will save.
 */
#include "formats/TgaGraphic.h"

#include "formats/FormatErrors.h"
#include "formats/FormatStreams.h"
#include "formats/GbmCodec.h"

namespace vev {

bool TTgaGraphic::CanLoadFromStream(TStream& Stream) {
  uint8_t B[18];
  const int64_t N = Stream.Read(B, 18);
  Stream.Seek(-N, TSeekOrigin::soCurrent);
  if (N != 18) return false;
  // Byte 2 is the image type, byte 7 the size of a colour-map entry and byte 16 the pixel depth;
  // types 9, 10 and 11 are the run-length forms of 1, 2 and 3.
  const int Type = B[2], Depth = B[16], MapBits = B[7];
  return ((Type == 1 || Type == 9) && Depth == 8 && MapBits == 24) ||
         ((Type == 2 || Type == 10) && (Depth == 16 || Depth == 24 || Depth == 32)) ||
         ((Type == 3 || Type == 11) && Depth == 8);
}

void TTgaGraphic::LoadFromStream(TStream& Stream) {
  ReadImage(Stream, 1);
}

void TTgaGraphic::ReadImage(TStream& Stream, int) {
  WithStreamFromStart(Stream, [this](TStream& S) {
    S.SetPosition(0);
    GbmReadImage(S, *this, "File.tga", OnProgress, "");
  });
}

void TTgaGraphic::SaveToStream(TStream& Stream) {
  const TImageFormat F = ImageFormat();
  Enforce<ETgaError>(F == ifGray256 || F == ifColor256 || F == ifTrueColor,
                     "TARGA image must be true color or 8 bit with palette");
  GbmWriteImage(Stream, *this, "File.tga", OnProgress);
}

}  // namespace vev
