/*
 * Reads and writes PCX pictures through the bitmap codec, reading the header's two resolution
 * fields itself.
 */
#include "formats/PcxGraphic.h"

#include "formats/FormatStreams.h"
#include "formats/GbmCodec.h"

namespace vev {

bool TPcxGraphic::CanLoadFromStream(TStream& Stream) {
  uint8_t B[128];
  const int64_t N = Stream.Read(B, 128);
  // Seeking back by the count read leaves the stream where it was, also on a short stream.
  Stream.Seek(-N, TSeekOrigin::soCurrent);
  return N == 128 && B[0] == 10 && (B[1] == 0 || (B[1] >= 2 && B[1] <= 5)) && B[2] == 1 &&
         (B[3] == 1 || B[3] == 2 || B[3] == 4 || B[3] == 8);
}

void TPcxGraphic::ReadImage(TStream& Stream, int) {
  WithStreamFromStart(Stream, [this](TStream& S) {
    uint8_t Res[4] = {};
    // Bytes 12 to 15 are read before the stream is rewound for the codec; a zero value leaves the
    // decoded raster's resolution as it is.
    S.SetPosition(12);
    const bool HasRes = S.Read(Res, 4) == 4;
    S.SetPosition(0);
    GbmReadImage(S, *this, "File.pcx", OnProgress, "");
    if (HasRes) {
      if (const uint16_t Dpi = GetLE16(Res)) SetHorizontalDpi(Dpi);
      if (const uint16_t Dpi = GetLE16(Res + 2)) SetVerticalDpi(Dpi);
    }
  });
}

void TPcxGraphic::SaveToStream(TStream& Stream) {
  GbmWriteImage(Stream, *this, "File.pcx", OnProgress);
}

}  // namespace vev
