// The JPEG segment walker on hand-made heads: segments with their bodies,
// fill bytes, the end of the head, a length running past the end, bytes that
// start no marker, and the cap on segments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/ByteReader.h"
#include "metadata/JpegSegments.h"

namespace vev {
namespace {

// FF, marker, big-endian length of Body + 2, Body.
std::string Segment(uint8_t Marker, const std::string& Body) {
  std::string S{'\xFF', static_cast<char>(Marker)};
  Put16(S, static_cast<uint16_t>(Body.size() + 2), true);
  return S + Body;
}

struct TWalk {
  std::vector<TJpegSegment> Segments;
  uint64_t Stop = 0;
};

TWalk WalkAll(const std::string& Bytes, int Max = 65536) {
  const TByteReader R(Bytes, true);
  TJpegSegmentWalker W(R, 2, Max);
  TWalk Walk;
  TJpegSegment S;
  while (W.Next(S)) Walk.Segments.push_back(S);
  Walk.Stop = W.Position();
  return Walk;
}

const std::string kSoi("\xFF\xD8", 2);
const std::string kSos("\xFF\xDA\x00\x02\x11\x22", 6);

TEST(JpegSegments, HandsOverEverySegmentUpToStartOfScan) {
  const std::string B = kSoi + Segment(0xE1, "Exif") + "\xFF\xFF\xFF" + Segment(0xFE, "") + kSos;
  const TWalk Walk = WalkAll(B);
  ASSERT_EQ(Walk.Segments.size(), 3u);
  EXPECT_EQ(Walk.Segments[0].Marker, 0xE1);
  EXPECT_EQ(Walk.Segments[0].BodyPos(), 6u);
  EXPECT_EQ(Walk.Segments[0].BodySize, 4u);
  EXPECT_EQ(Walk.Segments[1].Marker, 0xFE);  // after three fill bytes
  EXPECT_EQ(Walk.Segments[1].Pos, 13u);
  EXPECT_EQ(Walk.Segments[1].BodySize, 0u);
  EXPECT_TRUE(Walk.Segments[2].EndsHead());
  EXPECT_EQ(Walk.Stop, B.size() - kSos.size());
}

TEST(JpegSegments, ASegmentRunningPastTheEndIsHandedOverCutShortAndEndsTheWalk) {
  std::string B = kSoi + Segment(0xE0, "JFIF") + Segment(0xED, std::string(40, 'x'));
  B.resize(B.size() - 30);
  const TWalk Walk = WalkAll(B);
  ASSERT_EQ(Walk.Segments.size(), 2u);
  const TJpegSegment& Cut = Walk.Segments[1];
  EXPECT_TRUE(Cut.CutShort());
  EXPECT_EQ(Cut.Length, 42);
  EXPECT_EQ(Cut.BodySize, 10u);
  EXPECT_EQ(Cut.End(), B.size());
  EXPECT_EQ(Walk.Stop, Cut.Pos);
}

// What ends the walk without a segment, and where it stands then.
TEST(JpegSegments, StopsWhereNoSegmentStarts) {
  struct TCase {
    std::string Tail;
    uint64_t Stop;  // counted from the end of the SOI
  };
  const TCase Cases[] = {
      {"", 0},  // end of the bytes
      {std::string("\x12\x34\x00\x04"
                   "ab",
                   6),
       0},                                      // no FF
      {std::string("\xFF\x00\x00\x04", 4), 0},  // stuffed zero, not a marker
      {"\xFF\xE1\x00", 0},                      // length field cut off
      {std::string("\xFF\xE1\x00\x01", 4), 0},  // length below 2
      {"\xFF\xFF", 1},                          // fill bytes up to the end: at the last FF
  };
  for (const TCase& C : Cases) {
    const TWalk Walk = WalkAll(kSoi + C.Tail);
    EXPECT_TRUE(Walk.Segments.empty()) << C.Tail.size();
    EXPECT_EQ(Walk.Stop, 2 + C.Stop) << C.Tail.size();
  }
}

TEST(JpegSegments, EndOfImageEndsTheHeadAndAfterItNothingIsRead) {
  const std::string B = kSoi + "\xFF\xD9" + Segment(0xE1, "late");
  const TWalk Walk = WalkAll(B);
  ASSERT_EQ(Walk.Segments.size(), 1u);
  EXPECT_EQ(Walk.Segments[0].Marker, 0xD9);
  EXPECT_EQ(Walk.Stop, 2u);
}

TEST(JpegSegments, HandsOverNoMoreSegmentsThanTheCap) {
  std::string B = kSoi;
  for (int I = 0; I < 5; ++I) B += Segment(0xE2, "ab");
  const TWalk Walk = WalkAll(B, 3);
  EXPECT_EQ(Walk.Segments.size(), 3u);
  EXPECT_EQ(Walk.Stop, 2u + 3 * 6);
}

}  // namespace
}  // namespace vev
