#include "formats/BitmapGraphic.h"

#include <cmath>

#include "formats/FormatStreams.h"
#include "formats/GbmCodec.h"
#include "platform/BitmapStream.h"
#include "platform/Exception.h"

namespace vev {

namespace {

// Pixels per metre as dots per inch, rounded; 0 when unknown or out of range.
int PelsToDpi(int32_t Ppm) {
  const double Dpi = std::nearbyint(Ppm * 0.0254);
  return Dpi < 1 || Dpi > 65535 ? 0 : static_cast<int>(Dpi);
}

}  // namespace

bool TBitmapGraphic::CanLoadFromStream(TStream& Stream) {
  uint8_t B[2];
  const int64_t N = Stream.Read(B, 2);
  Stream.Seek(-N, TSeekOrigin::soCurrent);
  return N == 2 && B[0] == 'B' && B[1] == 'M';
}

void TBitmapGraphic::ReadImage(TStream& Stream, int) {
  WithStreamFromStart(Stream, [this](TStream& S) {
    uint8_t Res[8] = {};
    S.SetPosition(38);
    const bool HasRes = S.Read(Res, 8) == 8;
    S.SetPosition(0);
    try {
      GbmReadImage(S, *this, "File.bmp", OnProgress, "inv");
    } catch (const Exception&) {
      // The platform's reader knows a few variants the codec refuses; its
      // own errors are the ones that reach the caller.
      S.SetPosition(0);
      TProgressReporter P(this, OnProgress);
      P.Percent(5);
      TBitmap Bitmap;
      ReadBitmapStream(S, Bitmap);
      Assign(&Bitmap);
      P.Percent(95);
    }
    if (HasRes && !IsEmpty()) {
      if (const int Dpi = PelsToDpi(static_cast<int32_t>(GetLE32(Res))))
        SetHorizontalDpi(static_cast<uint16_t>(Dpi));
      if (const int Dpi = PelsToDpi(static_cast<int32_t>(GetLE32(Res + 4))))
        SetVerticalDpi(static_cast<uint16_t>(Dpi));
    }
  });
}

void TBitmapGraphic::SaveToStream(TStream& Stream) {
  WriteBmpStream(Stream, *this, OnProgress);
}

}  // namespace vev
