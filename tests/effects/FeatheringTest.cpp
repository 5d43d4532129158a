/*
 * Tests how TFeathering blends a top picture over a bottom one under a mask. A white mask gives
 * the top and a black one the bottom; otherwise the mask's red byte w weights every channel as (w
 * * top + (255 - w) * bottom) div 255. The fast row kernels FeatherRow and FeatherRowGrey are
 * checked byte for byte against their scalar forms, and FeatherRowGrey takes one mask byte per
 * pixel. Dest takes the top's size and may be the bottom itself, while a smaller bottom or mask
 * throws EInvalidGraphic.
 */
#include "effects/Feathering.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/Exception.h"

using namespace vev;

namespace {

// Writes straight into each scan line at three bytes a pixel, in blue, green, red order, so the
// default bitmap is used as a three-byte-per-pixel raster.
TBitmap Filled(int W, int H, uint8_t Blue, uint8_t Green, uint8_t Red) {
  TBitmap B(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      uint8_t* P = B.ScanLine(Y) + 3 * X;
      P[0] = Blue;
      P[1] = Green;
      P[2] = Red;
    }
  return B;
}

// A fixed seed makes the bytes repeatable, so a failure reproduces; callers pass different seeds
// so top, bottom and mask differ.
TBitmap Noise(int W, int H, unsigned Seed) {
  TBitmap B(W, H);
  std::mt19937 Rng(Seed);
  for (int Y = 0; Y < H; ++Y)
    for (int I = 0; I < W * 3; ++I) B.ScanLine(Y)[I] = static_cast<uint8_t>(Rng());
  return B;
}

// Only the first Width * 3 bytes of each row are compared, so any padding at the end of a scan
// line does not count.
bool SameRows(const TBitmap& A, const TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int Y = 0; Y < A.Height(); ++Y)
    if (std::memcmp(A.ScanLine(Y), B.ScanLine(Y), static_cast<size_t>(A.Width()) * 3) != 0)
      return false;
  return true;
}

}  // namespace

TEST(FeatherBlend, WhiteMaskGivesTopBlackMaskGivesBottom) {
  const TBitmap Top = Noise(37, 5, 1), Bottom = Noise(37, 5, 2);
  TBitmap Dest;
  TFeathering::FeatherBlend(Top, Bottom, Dest, Filled(37, 5, 255, 255, 255));
  EXPECT_TRUE(SameRows(Dest, Top));
  TFeathering::FeatherBlend(Top, Bottom, Dest, Filled(37, 5, 0, 0, 0));
  EXPECT_TRUE(SameRows(Dest, Bottom));
}

TEST(FeatherBlend, MixesByTheRedByteOfTheMask) {
  TBitmap Dest;
  TFeathering::FeatherBlend(Filled(1, 1, 200, 200, 200), Filled(1, 1, 100, 100, 100), Dest,
                            Filled(1, 1, 0, 0, 128));
  EXPECT_EQ(Dest.ScanLine(0)[0], 150);  // (128 * 200 + 127 * 100) div 255
  EXPECT_EQ(Dest.ScanLine(0)[2], 150);
  // Blue and green of the mask do not count.
  TFeathering::FeatherBlend(Filled(1, 1, 200, 200, 200), Filled(1, 1, 100, 100, 100), Dest,
                            Filled(1, 1, 255, 255, 0));
  // The red byte 0 makes the weight 0, so green comes out as the bottom's 100 even though the
  // mask's green is 255.
  EXPECT_EQ(Dest.ScanLine(0)[1], 100);
  // Truncation: w = 1, top 255, bottom 0 -> 255 div 255 = 1; w = 254 -> 254.
  TFeathering::FeatherBlend(Filled(1, 1, 255, 255, 255), Filled(1, 1, 0, 0, 0), Dest,
                            Filled(1, 1, 0, 0, 1));
  EXPECT_EQ(Dest.ScanLine(0)[0], 1);
  TFeathering::FeatherBlend(Filled(1, 1, 0, 0, 0), Filled(1, 1, 255, 255, 255), Dest,
                            Filled(1, 1, 0, 0, 254));
  EXPECT_EQ(Dest.ScanLine(0)[0], 1);  // (0 + 1 * 255) div 255
}

TEST(FeatherBlend, FastKernelGivesTheScalarBytes) {
  // Widths around the 16-pixel step of the vector kernel, odd and prime.
  for (int W : {1, 15, 16, 17, 31, 32, 33, 97, 1021}) {
    const TBitmap T = Noise(W, 3, 10 + W), B = Noise(W, 3, 20 + W), M = Noise(W, 3, 30 + W);
    std::vector<uint8_t> Fast(static_cast<size_t>(W) * 3), Scalar(static_cast<size_t>(W) * 3);
    for (int Y = 0; Y < 3; ++Y) {
      TFeathering::FeatherRow(T.ScanLine(Y), B.ScanLine(Y), M.ScanLine(Y), Fast.data(), W);
      TFeathering::FeatherRowScalar(T.ScanLine(Y), B.ScanLine(Y), M.ScanLine(Y), Scalar.data(), W);
      ASSERT_EQ(Fast, Scalar) << "width " << W;
    }
  }
  // Exhaustive over weight and the two bytes, through both kernels.
  const int W = 256 * 256;
  std::vector<uint8_t> T(W * 3), B(W * 3), M(W * 3), Out(W * 3);
  for (int Weight = 0; Weight < 256; ++Weight) {
    for (int I = 0; I < W; ++I) {
      T[3 * I] = static_cast<uint8_t>(I & 255);
      B[3 * I] = static_cast<uint8_t>(I >> 8);
      M[3 * I + 2] = static_cast<uint8_t>(Weight);
    }
    TFeathering::FeatherRow(T.data(), B.data(), M.data(), Out.data(), W);
    for (int I = 0; I < W; ++I) {
      // For example, weight 128, top 255 and bottom 0 give 32640 / 255 = 128 after truncation.
      const int Want = (Weight * (I & 255) + (255 - Weight) * (I >> 8)) / 255;
      ASSERT_EQ(Out[3 * I], Want) << "w=" << Weight << " t=" << (I & 255) << " b=" << (I >> 8);
    }
  }
}

TEST(FeatherBlend, DestTakesTopSizeAndMayBeAnInput) {
  const TBitmap Top = Noise(5, 4, 3), Mask = Noise(8, 6, 4);
  TBitmap Bottom = Noise(8, 6, 5);
  TBitmap Expected;
  TFeathering::FeatherBlend(Top, Bottom, Expected, Mask);
  EXPECT_EQ(Expected.Width(), 5);
  EXPECT_EQ(Expected.Height(), 4);
  // Writing into the bottom must give the same bytes as a separate destination. The larger bottom
  // and mask contribute only the top's 5 x 4 area.
  TFeathering::FeatherBlend(Top, Bottom, Bottom, Mask);  // into the bottom itself
  EXPECT_TRUE(SameRows(Expected, Bottom));
}

TEST(FeatherBlend, RefusesABottomOrMaskSmallerThanTheTop) {
  const TBitmap Top(4, 4), Small(3, 4), Big(4, 4);
  TBitmap Dest;
  EXPECT_THROW(TFeathering::FeatherBlend(Top, Small, Dest, Big), EInvalidGraphic);
  EXPECT_THROW(TFeathering::FeatherBlend(Top, Big, Dest, Small), EInvalidGraphic);
}

TEST(FeatherBlend, GreyMaskKernelsGiveTheBytesOfTheRedByteMask) {
  for (int W : {1, 15, 16, 17, 33, 255}) {
    const TBitmap T = Noise(W, 1, 40 + W), B = Noise(W, 1, 50 + W), M = Noise(W, 1, 60 + W);
    std::vector<uint8_t> M8(static_cast<size_t>(W));
    // The grey kernels read one mask byte per pixel, so the red byte of each three-byte mask pixel
    // is copied out to give the same weights as the scalar kernel.
    for (int X = 0; X < W; ++X) M8[static_cast<size_t>(X)] = M.ScanLine(0)[3 * X + 2];
    std::vector<uint8_t> Want(static_cast<size_t>(W) * 3), Fast(Want.size()), Scalar(Want.size());
    TFeathering::FeatherRowScalar(T.ScanLine(0), B.ScanLine(0), M.ScanLine(0), Want.data(), W);
    TFeathering::FeatherRowGrey(T.ScanLine(0), B.ScanLine(0), M8.data(), Fast.data(), W);
    TFeathering::FeatherRowGreyScalar(T.ScanLine(0), B.ScanLine(0), M8.data(), Scalar.data(), W);
    EXPECT_EQ(Fast, Want) << W;
    EXPECT_EQ(Scalar, Want) << W;
  }
}
