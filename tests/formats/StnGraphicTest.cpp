// The STN placeholder: the same built-in picture for any file, pixels worked
// out by hand, and streams read and written as portable pixmaps.
#include <gtest/gtest.h>

#include "FormatTestUtil.h"
#include "formats/StnGraphic.h"

using namespace vev;
using namespace vev::test;

TEST(StnGraphic, AnyFileGivesTheSameBuiltInPicture) {
  const std::string Some = ScratchPath("some.stn");
  WriteAll(Some, {1, 2, 3});
  TStnGraphic A, B;
  A.LoadFromFile(Some);
  B.LoadFromFile(ScratchPath("missing.stn"));
  EXPECT_EQ(A.Width(), kStnPictureSide);
  EXPECT_EQ(A.Height(), kStnPictureSide);
  EXPECT_EQ(A.ImageFormat(), ifColor256);
  EXPECT_EQ(MaxDifference(Pixels(A), Pixels(B)), 0);
}

TEST(StnGraphic, PixelsAreTheEscapeStepsOfTheirPoints) {
  TStnGraphic G;
  G.LoadFromFile("x.stn");
  struct TCase {
    int X, Y, Index;
    TColorValue Colour;
  } Cases[] = {
      // c = -2.1 - 1.4i: |c|^2 = 6.37 > 4 after the first step; palette 1 is (2, 1, 96).
      {0, 0, 1, 0x020160},
      // c = 0: never escapes, black.
      {105, 70, 255, 0x000000},
      // c = -1: the cycle 0, -1, 0, ... stays; black.
      {55, 70, 255, 0x000000},
      // c = 0.68 (0.6785 in the fixed-point steps): z runs 0.68, 1.14, 1.98, 4.6, so
      // |z|^2 passes 4 at the fifth test, after four steps; palette 4 is (8, 4, 93).
      {139, 70, 4, 0x08045D},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(G.GetPixelIndex(C.X, C.Y), C.Index) << C.X << "," << C.Y;
    EXPECT_EQ(G.GetPixel(C.X, C.Y), C.Colour) << C.X << "," << C.Y;
  }
}

TEST(StnGraphic, StreamsArePortablePixmaps) {
  TStnGraphic G;
  G.LoadFromFile("x.stn");
  G.SetRawFormat(true);
  const std::vector<uint8_t> Bytes = SaveBytes(G);
  ASSERT_GE(Bytes.size(), 2u);
  EXPECT_EQ(std::string(Bytes.begin(), Bytes.begin() + 2), "P6");
  auto Back = LoadBytes<TStnGraphic>(Bytes);
  EXPECT_EQ(MaxDifference(Pixels(*Back), Pixels(G)), 0);
}
