// The Photoshop resource walker shared by the container editor and the IPTC
// records: blocks as written, blocks without the data's padding, and blocks
// whose sizes run past the end.
#include <gtest/gtest.h>

#include <string>

#include "metadata/IptcResources.h"

namespace vev {
namespace {

TEST(PhotoshopResources, ReadsBackWhatIsWritten) {
  const std::string Body = PhotoshopResourceBlock(1028, "", "abc") +
                           PhotoshopResourceBlock(1061, "Name", std::string(16, 'x'));
  // 4 + 2 + 1 + 1 (name pad) + 4 + 3 + 1 (data pad) = 16 bytes for the first.
  ASSERT_EQ(Body.substr(0, 16), std::string("8BIM\x04\x04\0\0\0\0\0\x03"
                                            "abc\0",
                                            16));
  const auto List = ReadPhotoshopResources(Body, 0);
  ASSERT_EQ(List.size(), 2u);
  EXPECT_EQ(List[0].Code, 1028);
  EXPECT_EQ(List[0].Data, "abc");
  EXPECT_EQ(List[1].Code, 1061);
  EXPECT_EQ(List[1].Name, "Name");
  EXPECT_EQ(List[1].Data, std::string(16, 'x'));
}

TEST(PhotoshopResources, ReadsBlocksWrittenWithoutTheDataPadding) {
  std::string First = PhotoshopResourceBlock(1028, "", "abc");
  First.pop_back();
  const auto List = ReadPhotoshopResources(First + PhotoshopResourceBlock(1029, "", "de"), 0);
  ASSERT_EQ(List.size(), 2u);
  EXPECT_EQ(List[1].Code, 1029);
  EXPECT_EQ(List[1].Data, "de");
}

TEST(PhotoshopResources, StopsAtTheFirstBlockThatDoesNotFit) {
  const std::string Good = PhotoshopResourceBlock(1028, "", "ab");
  struct TCase {
    std::string Tail;
    const char* What;
  };
  const TCase Cases[] = {
      {std::string("8BIM\x04\x04\0\0\xFF\xFF\xFF\xFF", 12), "a data size of 4 GB - 1"},
      {std::string("8BIM\x04\x04\xF0"
                   "abcdefgh",
                   15),
       "a name running past the end"},
      {std::string("8BIM\x04\x04\x02"
                   "ab\0\0\0",
                   12),
       "a size field cut off"},
      {"8BIX" + Good, "no signature"},
  };
  for (const TCase& C : Cases) {
    const auto List = ReadPhotoshopResources(Good + C.Tail, 0);
    ASSERT_EQ(List.size(), 1u) << C.What;
    EXPECT_EQ(List[0].Data, "ab") << C.What;
  }
}

}  // namespace
}  // namespace vev
