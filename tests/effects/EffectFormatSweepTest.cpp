// Every effect that works on pixels takes every pixel format at odd and tiny
// sizes: it runs without an error and leaves a picture (the pixel values are
// checked by the tables of the tone, geometry and special effects).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "effects/EffectList.h"
#include "effects/EffectProcessor.h"
#include "raster/DibGraphic.h"
#include "raster/RasterRoutines.h"

using namespace vev;

namespace {

void Fill(TDibGraphic& G, TImageFormat Format, int W, int H) {
  G.NewImage(W, H, Format, nullptr, 0, 0);
  std::mt19937 Rng(5);
  const int Colors = Format == ifTrueColor ? 0 : FormatColorCount(Format);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      if (Colors)
        G.SetPixelIndex(X, Y, static_cast<int>(Rng() % static_cast<unsigned>(Colors)));
      else
        G.SetPixel(X, Y, Rng() & 0xFFFFFF);
    }
}

bool WorksOnPixels(TEffect E) {
  // Frames belong to their own unit; the file and metadata effects need files.
  return E != efNone && E != efFrame && !(E >= efRename && E <= efLoad);
}

}  // namespace

TEST(EffectFormats, EveryPixelEffectTakesEveryFormatAndSize) {
  const TImageFormat Formats[] = {ifBlackWhite, ifGray16,   ifGray256,
                                  ifColor16,    ifColor256, ifTrueColor};
  const std::pair<int, int> Sizes[] = {{1, 1}, {2, 3}, {11, 7}, {17, 2}};
  for (int E = 0; E < kEffectCount; ++E) {
    if (!WorksOnPixels(TEffect(E))) continue;
    for (TImageFormat Format : Formats)
      for (auto [W, H] : Sizes) {
        SCOPED_TRACE(EffectValueNames()[E] + " format " + std::to_string(Format) + " " +
                     std::to_string(W) + "x" + std::to_string(H));
        TImageItem Item;
        Fill(*Item.Graphic(), Format, W, H);
        TEffectObject Entry;
        Entry.SetEffect(TEffect(E));
        Entry.SetEffectValue(10);
        Entry.SetCropRect({0, 0, (W + 1) / 2, (H + 1) / 2});
        Entry.ResizeSettings()->SetWidth(5);
        Entry.ResizeSettings()->SetHeight(3);
        EXPECT_NO_THROW(Entry.Execute(&Item, nullptr));
        EXPECT_FALSE(Item.Graphic()->IsEmpty());
      }
  }
}
