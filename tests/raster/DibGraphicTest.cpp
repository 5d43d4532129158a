#include "raster/DibGraphic.h"

#include <gtest/gtest.h>

using namespace vev;

TEST(DibGraphic, BytesPerLine) {
  TDibGraphic G;
  G.NewImage(3, 2, ifBlackWhite, nullptr, 0, 0);
  EXPECT_EQ(G.BytesPerLine(), 4);
}
