#include "platform/Stream.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

using namespace vev;

TEST(MemoryStream, ReadWriteSeek) {
  TMemoryStream S;
  S.WriteValue<uint32_t>(0x01020304);
  EXPECT_EQ(S.Size(), 4);
  S.SetPosition(0);
  EXPECT_EQ(S.ReadValue<uint32_t>(), 0x01020304u);
  EXPECT_THROW(S.ReadValue<uint8_t>(), EReadError);
}
