// The bounds-checked byte reader: numbers in both orders, positions and
// counts that wrap around in 64 bits, the visited set, and the same answers
// over a string and over a stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "metadata/ByteReader.h"
#include "platform/Stream.h"

namespace vev {
namespace {

const std::string kBytes("\x12\x34\x56\x78\x9A", 5);
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

TEST(ByteReader, ReadsNumbersInEitherOrder) {
  TByteReader Intel(kBytes, false), Motorola(kBytes, true);
  EXPECT_EQ(Intel.U16(0), 0x3412);
  EXPECT_EQ(Motorola.U16(0), 0x1234);
  EXPECT_EQ(Intel.U32(1), 0x9A785634u);
  EXPECT_EQ(Motorola.U32(1), 0x3456789Au);
  EXPECT_EQ(Intel.U8(4), 0x9A);
}

TEST(ByteReader, PutIsTheInverseOfGet) {
  for (const bool M : {false, true}) {
    std::string Out;
    Put16(Out, 0xBEEF, M);
    Put32(Out, 0x01020304, M);
    ASSERT_EQ(Out.size(), 6u);
    const auto* P = reinterpret_cast<const uint8_t*>(Out.data());
    EXPECT_EQ(Get16(P, M), 0xBEEF);
    EXPECT_EQ(Get32(P + 2, M), 0x01020304u);
    EXPECT_EQ(static_cast<uint8_t>(Out[0]), M ? 0xBE : 0xEF);
  }
}

// Position and count as a hostile file may give them: each must be refused
// without reading, however the sum of the two wraps around.
TEST(ByteReader, RefusesEveryRangeNotWhollyInside) {
  struct TCase {
    uint64_t Pos, Count;
    bool Inside;
  };
  const TCase Cases[] = {
      {0, 5, true},         {5, 0, true},         {4, 1, true},        {4, 2, false},
      {6, 0, false},        {0, 6, false},        {1, kMax, false},    {kMax, 1, false},
      {kMax - 2, 8, false}, {8, kMax - 7, false}, {kMax, kMax, false}, {2, kMax - 1, false},
  };
  TByteReader R(kBytes);
  for (const TCase& C : Cases) {
    std::string Out = "untouched";
    EXPECT_EQ(R.Inside(C.Pos, C.Count), C.Inside) << C.Pos << "+" << C.Count;
    EXPECT_EQ(R.Read(C.Pos, C.Count, Out), C.Inside) << C.Pos << "+" << C.Count;
    if (!C.Inside) {
      EXPECT_EQ(Out, "untouched");
    }
  }
  EXPECT_FALSE(R.U16(4).has_value());
  EXPECT_FALSE(R.U32(2).has_value());
  EXPECT_FALSE(R.U32(kMax - 1).has_value());
}

TEST(ByteReader, AStreamReadsLikeItsBytes) {
  TMemoryStream S(std::vector<uint8_t>(kBytes.begin(), kBytes.end()));
  TByteReader FromStream(S, true), FromString(kBytes, true);
  EXPECT_EQ(FromStream.Size(), 5u);
  std::string A, B;
  ASSERT_TRUE(FromStream.Read(1, 3, A));
  ASSERT_TRUE(FromString.Read(1, 3, B));
  EXPECT_EQ(A, B);
  EXPECT_EQ(FromStream.U32(1), FromString.U32(1));
  EXPECT_FALSE(FromStream.Read(3, kMax - 1, A));
}

TEST(ByteReader, VisitsEachPositionOnce) {
  TByteReader R(kBytes);
  EXPECT_FALSE(R.Visited(8));
  EXPECT_TRUE(R.FirstVisit(8));
  EXPECT_TRUE(R.Visited(8));
  EXPECT_FALSE(R.FirstVisit(8));
  EXPECT_TRUE(R.FirstVisit(kMax));
}

}  // namespace
}  // namespace vev
