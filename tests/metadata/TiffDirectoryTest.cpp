// The TIFF directory walker on hand-made Intel blocks: entries and where their
// values are, a chain of directories that comes back to itself, the cap on
// directories, counts that run past the end, and value sizes beyond 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "metadata/ByteReader.h"
#include "metadata/TiffDirectory.h"

namespace vev {
namespace {

std::string Le16(uint16_t V) {
  std::string S;
  Put16(S, V, false);
  return S;
}
std::string Le32(uint32_t V) {
  std::string S;
  Put32(S, V, false);
  return S;
}
std::string Entry(uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value) {
  return Le16(Tag) + Le16(Type) + Le32(Count) + Le32(Value);
}
// A directory: count, entries, link.
std::string Directory(const std::string& Entries, uint32_t Next) {
  return Le16(static_cast<uint16_t>(Entries.size() / 12)) + Entries + Le32(Next);
}

// Header (8 bytes); IFD at 8 with two entries (18 + 12 = 30 bytes, link at
// 34 pointing at 38); IFD at 38 with one entry whose link points back at 8;
// the 6-byte value of tag 2 at 56.
std::string LoopBlock() {
  std::string B = "II" + Le16(42) + Le32(8);
  B += Directory(Entry(1, 3, 1, 7) + Entry(2, 2, 6, 56), 38);
  B += Directory(Entry(3, 4, 1, 9), 8);
  B += "Hello";
  B += '\0';
  return B;
}

TEST(TiffDirectory, TypeSizesFollowTheTypeNumbers) {
  const int Expected[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 0};
  for (int T = 0; T < 14; ++T) EXPECT_EQ(TiffTypeSize(T), Expected[T]) << T;
  EXPECT_EQ(TiffTypeSize(-1), 0);
  EXPECT_EQ(TiffTypeSize(65535), 0);
}

TEST(TiffDirectory, ReadsEntriesWithTheirValuesInlineOrAtTheirOffset) {
  const std::string B = LoopBlock();
  ASSERT_EQ(B.size(), 62u);
  TByteReader R(B);
  TTiffDirectoryWalker W(R, 0, 8);
  TTiffDirectory D;
  ASSERT_EQ(W.Open(8, D), TTiffOpening::toOpened);
  EXPECT_EQ(D.Count, 2);
  EXPECT_TRUE(D.Complete());
  const TTiffEntry Inline = W.Entry(D, 0);
  EXPECT_EQ(Inline.Tag, 1);
  EXPECT_EQ(Inline.ValueSize, 2u);
  EXPECT_EQ(Inline.ValuePos, 10u + 8u);
  const TTiffEntry Text = W.Entry(D, 1);
  EXPECT_EQ(Text.ValuePos, 56u);
  std::string V;
  ASSERT_TRUE(W.ReadValue(Text, V));
  EXPECT_EQ(V, std::string("Hello\0", 6));
  EXPECT_EQ(W.NextLink(D), 38u);
}

TEST(TiffDirectory, OffsetsCountFromTheBase) {
  const std::string B = std::string(100, 'x') + LoopBlock();
  TByteReader R(B);
  TTiffDirectoryWalker W(R, 100, 8);
  TTiffDirectory D;
  ASSERT_EQ(W.Open(108, D), TTiffOpening::toOpened);
  std::string V;
  ASSERT_TRUE(W.ReadValue(W.Entry(D, 1), V));
  EXPECT_EQ(V.substr(0, 5), "Hello");
}

TEST(TiffDirectory, AChainComingBackIsStoppedByTheVisitedSet) {
  const std::string B = LoopBlock();
  TByteReader R(B);
  TTiffDirectoryWalker W(R, 0, 64);
  uint64_t Pos = 8;
  int Opened = 0;
  TTiffDirectory D;
  TTiffOpening Last = TTiffOpening::toOpened;
  while ((Last = W.Open(Pos, D)) == TTiffOpening::toOpened) {
    ++Opened;
    Pos = W.NextLink(D).value_or(0);
  }
  EXPECT_EQ(Opened, 2);
  EXPECT_EQ(Pos, 8u);
  EXPECT_EQ(Last, TTiffOpening::toVisited);
}

TEST(TiffDirectory, OpensNoMoreDirectoriesThanTheCap) {
  const std::string B = LoopBlock();
  TByteReader R(B);
  TTiffDirectoryWalker W(R, 0, 1);
  TTiffDirectory D;
  EXPECT_EQ(W.Open(8, D), TTiffOpening::toOpened);
  EXPECT_EQ(W.Open(38, D), TTiffOpening::toTooMany);
  EXPECT_FALSE(R.Visited(38));
}

TEST(TiffDirectory, ACountRunningPastTheEndKeepsOnlyTheEntriesInside) {
  // 300 entries declared, room for one and a half.
  const std::string B = "II" + Le16(42) + Le32(8) + Le16(300) + Entry(1, 3, 1, 5) + "123456";
  TByteReader R(B);
  TTiffDirectoryWalker W(R, 0, 8);
  TTiffDirectory D;
  ASSERT_EQ(W.Open(8, D), TTiffOpening::toOpened);
  EXPECT_EQ(D.Count, 300);
  EXPECT_EQ(D.Inside, 1);
  EXPECT_FALSE(D.Complete());
  EXPECT_FALSE(W.NextLink(D).has_value());
  EXPECT_EQ(W.Open(B.size() - 1, D), TTiffOpening::toOutside);
  EXPECT_EQ(W.Open(0xFFFFFFFFull + 8, D), TTiffOpening::toOutside);
}

TEST(TiffDirectory, ValueSizesAndOffsetsDoNotWrapIn32Bits) {
  // Count x 8 = 0x7FFFFFFF8 bytes; an offset of 0xFFFFFFF8 from base 16.
  const std::string B = std::string(16, '\0') + Le16(2) + Entry(1, 12, 0xFFFFFFFFu, 0) +
                        Entry(2, 4, 2, 0xFFFFFFF8u) + Le32(0);
  TByteReader R(B);
  TTiffDirectoryWalker W(R, 16, 8);
  TTiffDirectory D;
  ASSERT_EQ(W.Open(16, D), TTiffOpening::toOpened);
  const TTiffEntry Huge = W.Entry(D, 0);
  EXPECT_EQ(Huge.ValueSize, 0x7FFFFFFF8ull);
  const TTiffEntry Far = W.Entry(D, 1);
  EXPECT_EQ(Far.ValuePos, 16ull + 0xFFFFFFF8ull);
  std::string V = "untouched";
  EXPECT_FALSE(W.ReadValue(Huge, V));
  EXPECT_FALSE(W.ReadValue(Far, V));
  EXPECT_EQ(V, "untouched");
}

}  // namespace
}  // namespace vev
