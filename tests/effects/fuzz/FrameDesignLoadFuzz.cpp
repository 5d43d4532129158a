// libFuzzer target: loading a frame design model from any bytes (binary,
// compressed or text form), then rendering its first design onto a small
// picture. The stored pictures (texture, custom mask) are read by the
// format readers, and the layers' values reach the renderer unchecked by
// the loader. Every failure must be a vev::Exception; a crash, a sanitizer
// report or another exception is a finding.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "effects/FrameDesign.h"
#include "effects/FramerGeometry.h"
#include "formats/FormatsLibrary.h"
#include "platform/Exception.h"
#include "platform/Warnings.h"
#include "raster/RasterLibrary.h"

using namespace vev;

namespace {

// Designs whose result would be larger than this are loaded but not drawn:
// large pictures are allowed, only slow to fuzz.
constexpr int64_t kMaxFuzzPixels = int64_t{1} << 20;

bool SmallEnough(const TFrameDesign& Design, int W, int H) {
  int64_t Width = W, Height = H;
  for (int I = 0; I < Design.Framers()->Count(); ++I) {
    FramedSize(*Design.Framers()->Framer(I), Width, Height, true);
    if (Width * Height > kMaxFuzzPixels) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool Ready = [] {
    SetWarningHandler([](const std::string&, const std::string&) {});
    InitializeRasterLibrary();
    RegisterFormats();
    return true;
  }();
  (void)Ready;
  TFrameDesignModel Model;
  TMemoryStream Stream(std::vector<uint8_t>(Data, Data + Size));
  try {
    Model.LoadFromStream(Stream, Size > 0 && Data[0] == 0x78);
  } catch (const Exception&) {
    return 0;
  }
  if (Model.Designs()->Count() == 0) return 0;
  const TFrameDesign& Design = *Model.Designs()->Design(0);
  TBitmap Picture(23, 17);
  for (int Y = 0; Y < 17; ++Y)
    for (int X = 0; X < 23; ++X) Picture.SetPixel(X, Y, RGB(uint8_t(X * 11), uint8_t(Y * 15), 90));
  if (!SmallEnough(Design, 23, 17)) return 0;
  try {
    TBitmap Out;
    RenderFrameDesign(Design, Picture, Out, nullptr);
  } catch (const Exception&) {
  }
  return 0;
}
