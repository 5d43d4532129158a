// The grey-plane forms of the convolution and the separable blur give, on one
// plane, the bytes the colour forms give on each channel of an image whose
// three channels are that plane.
#include <gtest/gtest.h>

#include <random>

#include "raster/ConvolutionTransforms.h"
#include "raster/DibGraphic.h"
#include "raster/ToneTransforms.h"
#include "raster/ZazuvazaError.h"

using namespace vev;

namespace {

// Fills a grey plane and a true-colour image of the same size with the same bytes, each RGB pixel
// repeating the plane value in all three channels; the seed makes the noise repeatable.
void RandomPlane(TDibGraphic& Plane, TDibGraphic& Rgb, int W, int H, unsigned Seed) {
  std::mt19937 Rng(Seed);
  Plane.NewImage(W, H, ifGray256, nullptr, 0, 0);
  Rgb.NewImage(W, H, ifTrueColor, nullptr, 0, 0);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // Smooth areas and noise, like a mask.
      const uint8_t V = static_cast<uint8_t>((X / 7 + Y / 5) % 3 == 0 ? 255 : Rng());
      Plane.ScanLine(Y)[X] = V;
      Rgb.ScanLine(Y)[3 * X] = Rgb.ScanLine(Y)[3 * X + 1] = Rgb.ScanLine(Y)[3 * X + 2] = V;
    }
}

// Asserts that each plane byte equals all three channels of the colour pixel at the same place,
// and stops at the first mismatch.
void ExpectPlaneOfColour(const TDibGraphic& Plane, const TDibGraphic& Rgb) {
  ASSERT_EQ(Plane.Width(), Rgb.Width());
  ASSERT_EQ(Plane.Height(), Rgb.Height());
  for (int Y = 0; Y < Plane.Height(); ++Y)
    for (int X = 0; X < Plane.Width(); ++X)
      for (int C = 0; C < 3; ++C)
        ASSERT_EQ(Plane.ScanLine(Y)[X], Rgb.ScanLine(Y)[3 * X + C]) << X << "," << Y;
}

struct Size {
  int W, H;
};
// Sizes run from a single pixel to 101 x 64, with odd and even widths.
const Size kSizes[] = {{1, 1}, {5, 9}, {7, 7}, {8, 3}, {33, 17}, {101, 64}};

}  // namespace

TEST(PlaneFilters, ConvolutionsMatchTheirColourForm) {
  unsigned Seed = 1;
  for (const Size& S : kSizes) {
    TBlurGaussianTransform Gauss;
    TBlurTransform Blur;
    TUnSharpMaskTransform Sharp;
    // Each convolution runs on a fresh random plane: ApplyToPlane writes PlaneOut, ApplyOnDest
    // writes RgbOut, and the two must agree byte for byte.
    for (TConvolutionTransformEx* T : {static_cast<TConvolutionTransformEx*>(&Gauss),
                                       static_cast<TConvolutionTransformEx*>(&Blur),
                                       static_cast<TConvolutionTransformEx*>(&Sharp)}) {
      TDibGraphic Plane, Rgb, PlaneOut, RgbOut;
      RandomPlane(Plane, Rgb, S.W, S.H, ++Seed);
      T->ApplyToPlane(Plane, PlaneOut);
      T->ApplyOnDest(Rgb, RgbOut);
      EXPECT_EQ(PlaneOut.ImageFormat(), ifGray256);
      ExpectPlaneOfColour(PlaneOut, RgbOut);
    }
  }
  // A kernel that is not symmetric takes the integer road, also on a plane.
  TBlurGaussianTransform Odd;
  Odd.SetKernel(1, 0, 5);
  Odd.SetBias(3);
  TDibGraphic Plane, Rgb, PlaneOut, RgbOut;
  RandomPlane(Plane, Rgb, 40, 30, 99);
  Odd.ApplyToPlane(Plane, PlaneOut);
  Odd.ApplyOnDest(Rgb, RgbOut);
  ExpectPlaneOfColour(PlaneOut, RgbOut);
  TDibGraphic Colour;
  Colour.NewImage(9, 9, ifTrueColor, nullptr, 0, 0);
  // ApplyToPlane takes only a grey plane, so a true-colour source throws.
  EXPECT_THROW(Odd.ApplyToPlane(Colour, PlaneOut), EZazuvazaError);
}

TEST(PlaneFilters, SeparableBlurMatchesItsColourForm) {
  unsigned Seed = 50;
  for (const Size& S : kSizes)
    for (double Radius : {0.01, 1.0, 2.5, 8.0, 40.0})
      for (int Passes : {3, 1, 2}) {
        TDibGraphic Plane, Rgb;
        RandomPlane(Plane, Rgb, S.W, S.H, ++Seed);
        TGaussianBlurTransform T;
        T.SetRadius(Radius);
        T.SetHorizontalPass(Passes & 1);
        T.SetVerticalPass(Passes & 2);
        // Both forms work in place here, unlike the convolution forms above.
        T.ApplyToPlane(Plane);
        T.Apply(Rgb);
        ExpectPlaneOfColour(Plane, Rgb);
      }
}
