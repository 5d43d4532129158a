#include <gtest/gtest.h>

#include "effects/Blender.h"

using namespace vev;

namespace {
void Fill(TBitmap& B, TColor C) {
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) B.SetPixel(X, Y, C);
}
}  // namespace

TEST(BlendResizedLayer, SameSizeScreensAndReplacesWhite) {
  // Layer white -> Color; black and grey screen the base:
  // 255 - ((255 - 100) * 255) shr 8 = 101, 255 - ((255 - 100) * (255 - 128)) shr 8 = 179.
  TBitmap Base(3, 1), Layer(3, 1), Dest;
  Fill(Base, RGB(100, 100, 100));
  Layer.SetPixel(0, 0, RGB(255, 255, 255));
  Layer.SetPixel(1, 0, RGB(0, 0, 0));
  Layer.SetPixel(2, 0, RGB(128, 128, 128));
  TBlender B;
  B.BlendResizedLayer(Base, Layer, RGB(1, 2, 3), Dest);
  ASSERT_EQ(Dest.Width(), 3);
  EXPECT_EQ(Dest.Pixel(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(Dest.Pixel(1, 0), RGB(101, 101, 101));
  EXPECT_EQ(Dest.Pixel(2, 0), RGB(179, 179, 179));
  // Without a colour, white layer pixels keep the base.
  B.BlendResizedLayer(Base, Layer, kNoColor, Dest);
  EXPECT_EQ(Dest.Pixel(0, 0), RGB(100, 100, 100));
}

TEST(BlendResizedLayer, LayerIsStretchedToTheBase) {
  // A 2 x 1 layer (white, black) over a 4 x 2 base: point-sampled to
  // white white black black on both rows; black screens (10, 20, 30) to (11, 21, 31).
  TBitmap Base(4, 2), Layer(2, 1), Dest;
  Fill(Base, RGB(10, 20, 30));
  Layer.SetPixel(0, 0, RGB(255, 255, 255));
  TBlender B;
  B.BlendResizedLayer(Base, Layer, RGB(200, 0, 0), Dest);
  ASSERT_EQ(Dest.Width(), 4);
  ASSERT_EQ(Dest.Height(), 2);
  for (int Y = 0; Y < 2; ++Y) {
    EXPECT_EQ(Dest.Pixel(0, Y), RGB(200, 0, 0));
    EXPECT_EQ(Dest.Pixel(1, Y), RGB(200, 0, 0));
    EXPECT_EQ(Dest.Pixel(2, Y), RGB(11, 21, 31));
    EXPECT_EQ(Dest.Pixel(3, Y), RGB(11, 21, 31));
  }
}

TEST(BlendResizedLayer, LargeLayerIsAveraged) {
  // 64 x 64 white layer with a black left half over a 32 x 32 base: the
  // averaged layer is white on the right (Color) and black on the left (the
  // base screened with black).
  TBitmap Base(32, 32), Layer(64, 64), Dest;
  Fill(Base, RGB(50, 60, 70));
  Fill(Layer, RGB(255, 255, 255));
  for (int Y = 0; Y < 64; ++Y)
    for (int X = 0; X < 32; ++X) Layer.SetPixel(X, Y, RGB(0, 0, 0));
  TBlender B;
  B.BlendResizedLayer(Base, Layer, RGB(9, 9, 9), Dest);
  EXPECT_EQ(Dest.Pixel(0, 0), RGB(51, 61, 71));
  EXPECT_EQ(Dest.Pixel(31, 31), RGB(9, 9, 9));
}
