#include "effects/Blender.h"

#include <gtest/gtest.h>

using namespace vev;

TEST(Blender, NoFunction) { EXPECT_EQ(TBlender::GetBlendFunction(30), nullptr); }
