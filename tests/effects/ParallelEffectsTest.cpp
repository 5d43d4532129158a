// The operations that spread their rows over the cores give the same bytes
// with any number of threads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effects/EffectProcessor.h"
#include "model/ICSSettings.h"
#include "model/ImageModelGlobals.h"
#include "platform/ColourProfile.h"
#include "raster/ParallelRows.h"
#include "raster/RasterRoutines.h"

using namespace vev;

namespace {

// A picture of Format with smooth gradients and some noise; 301 rows is no
// multiple of 2, 3 or 4 workers.
void Picture(TDibGraphic& G, TImageFormat Format, int W = 157, int H = 301) {
  G.NewImage(W, H, Format, nullptr, 72, 72);
  // A fixed seed makes every call build the same picture, which the byte-for-byte comparison
  // across worker counts depends on.
  uint32_t Noise = 12345;
  // Colors is 0 for true colour and selects the RGB branch; palette formats get indices that cycle
  // through the format's colour count.
  const int Colors = Format == ifTrueColor ? 0 : FormatColorCount(Format);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // One linear congruential step; unsigned arithmetic wraps modulo 2^32.
      Noise = Noise * 1664525u + 1013904223u;
      // Bits 24 to 28 give noise in the range 0 to 31.
      const uint32_t N = (Noise >> 24) & 31;
      if (Colors)
        G.SetPixelIndex(X, Y, static_cast<int>((X + Y + N) % static_cast<uint32_t>(Colors)));
      else
        G.SetPixel(
            X, Y,
            RgbValue(static_cast<uint8_t>(X * 255 / W + N), static_cast<uint8_t>(Y * 255 / H + N),
                     static_cast<uint8_t>((X + Y + N) & 255)));
    }
}

// The result of one run; the defaulted == compares size, format and every byte, and rotations
// change the size.
struct TRaster {
  int Width = 0, Height = 0;
  TImageFormat Format = ifTrueColor;
  std::vector<uint8_t> Bytes;
  friend bool operator==(const TRaster&, const TRaster&) = default;
};

TRaster RunWith(const std::function<void(TEffectProcessor&, TImageItem&)>& Operation,
                TImageFormat Format, int Workers) {
  // The worker count is global, so it is set back to 0 after the operation and before the checks.
  SetParallelWorkers(Workers);
  TImageItem Item;
  Picture(*Item.Graphic(), Format);
  TEffectProcessor P;
  std::vector<int> Percents;
  // Every reported percentage is collected, so the run must report progress and end at 100.
  P.OnProgress = [&](TObject*, uint8_t Percent) { Percents.push_back(Percent); };
  Operation(P, Item);
  SetParallelWorkers(0);
  EXPECT_FALSE(Percents.empty());
  // The guard keeps back() from being called on an empty vector once the EXPECT above has failed.
  if (!Percents.empty()) {
    EXPECT_EQ(Percents.back(), 100);
  }
  const TDibGraphic& G = *Item.Graphic();
  // The ImageSize bytes starting at Bits are copied, so the comparison covers the whole raster,
  // including any row padding.
  return {G.Width(), G.Height(), G.ImageFormat(),
          std::vector<uint8_t>(G.Bits(), G.Bits() + G.ImageSize())};
}

struct TCase {
  const char* Name;
  std::function<void(TEffectProcessor&, TImageItem&)> Operation;
  // The image formats this operation is run on; each one is checked separately.
  std::vector<TImageFormat> Formats;
};

const std::vector<TCase>& Cases() {
  // Built once on the first call and shared by every later run.
  static const std::vector<TCase> C = {
      {"Brightness",
       [](TEffectProcessor& P, TImageItem& I) { P.Brightness(I, 20); },
       {ifTrueColor}},
      {"Contrast", [](TEffectProcessor& P, TImageItem& I) { P.Contrast(I, -30); }, {ifTrueColor}},
      {"Glamour", [](TEffectProcessor& P, TImageItem& I) { P.Glamour(I, 50); }, {ifTrueColor}},
      {"GaussianBlur",
       [](TEffectProcessor& P, TImageItem& I) { P.GaussianBlur(I, true, 3, true); },
       {ifTrueColor, ifColor256}},
      {"HorizontalBlur",
       [](TEffectProcessor& P, TImageItem& I) { P.GaussianBlur(I, true, 3, false); },
       {ifTrueColor}},
      {"RotateFree",
       [](TEffectProcessor& P, TImageItem& I) { P.Rotate(I, false, clWhite, 17.5); },
       {ifTrueColor, ifColor16, ifColor256}},
      {"RotateRight",
       [](TEffectProcessor& P, TImageItem& I) { P.Rotate(I, false, clWhite, 90); },
       {ifTrueColor, ifBlackWhite, ifColor16}},
      {"Rotate180",
       [](TEffectProcessor& P, TImageItem& I) { P.Rotate(I, false, clWhite, 180); },
       {ifTrueColor, ifColor16}},
      {"RotateLeft",
       [](TEffectProcessor& P, TImageItem& I) { P.Rotate(I, false, clWhite, -90); },
       {ifTrueColor, ifGray16}},
      {"Lighten", [](TEffectProcessor& P, TImageItem& I) { P.Lighten(I, -2); }, {ifTrueColor}},
      {"Saturate", [](TEffectProcessor& P, TImageItem& I) { P.Saturate(I, 3); }, {ifTrueColor}},
      {"Gray", [](TEffectProcessor& P, TImageItem& I) { P.Gray(I, 1); }, {ifTrueColor, ifColor16}},
      {"Sharpen", [](TEffectProcessor& P, TImageItem& I) { P.Sharpen(I, 3); }, {ifTrueColor}},
      {"Smooth", [](TEffectProcessor& P, TImageItem& I) { P.Smooth(I, 0); }, {ifTrueColor}},
      {"Emboss", [](TEffectProcessor& P, TImageItem& I) { P.Emboss(I); }, {ifTrueColor}},
      {"FillFlash", [](TEffectProcessor& P, TImageItem& I) { P.FillFlash(I, 200); }, {ifTrueColor}},
      {"HighKey", [](TEffectProcessor& P, TImageItem& I) { P.HighKey(I, 120); }, {ifTrueColor}},
      {"AutoColorCorrection",
       [](TEffectProcessor& P, TImageItem& I) { P.AutoColorCorrection(I, 100, 0); },
       {ifTrueColor}},
      {"ColourProfile",
       [](TEffectProcessor& P, TImageItem& I) {
         TICSSettings S;
         // The source file is left empty and only the target profile is named.
         S.SetSourceICSFile("");
         S.SetTargetICSFile(AdobeProfilePath());
         std::string Target, Source;
         P.ICSColors(I, S, false, false, Target, Source);
       },
       {ifTrueColor}},
  };
  return C;
}

}  // namespace

// For each operation and format, the single-worker result is the reference that 2, 3 and 4 workers
// must match exactly.
TEST(ParallelEffects, AnyNumberOfThreadsGivesTheSameBytes) {
  for (const TCase& C : Cases())
    for (TImageFormat Format : C.Formats) {
      // The trace names the operation and the numeric format in any failure inside this loop.
      SCOPED_TRACE(std::string(C.Name) + " format " + std::to_string(Format));
      const TRaster One = RunWith(C.Operation, Format, 1);
      for (int Workers : {2, 3, 4}) {
        const TRaster Many = RunWith(C.Operation, Format, Workers);
        EXPECT_TRUE(Many == One) << Workers << " threads";
      }
    }
}
