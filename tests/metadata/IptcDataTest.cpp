// IPTC records: decoding APP13 sections, merging repeated keywords, editing by
// name and rebuilding the section (checked with exiftool).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "metadata/ExifData.h"
#include "metadata/IptcData.h"
#include "platform/Exception.h"

namespace vev {
namespace {

// One dataset: marker 0x1C, record, dataset number, value size as two big-endian bytes, then the
// value, so values must stay below 65536 bytes.
std::string Dataset(int Record, int Number, const std::string& Value) {
  return std::string{'\x1C', static_cast<char>(Record), static_cast<char>(Number),
                     static_cast<char>(Value.size() >> 8), static_cast<char>(Value.size() & 0xFF)} +
         Value;
}

// One image resource: "8BIM", big-endian code, an empty name padded to two bytes, a four-byte
// big-endian data size, the data, and a zero byte when the size is odd.
std::string Resource(int Code, const std::string& Data) {
  std::string R = "8BIM";
  R += static_cast<char>(Code >> 8);
  R += static_cast<char>(Code & 0xFF);
  R += std::string(2, '\0');  // empty name, padded
  for (int i = 3; i >= 0; --i) R += static_cast<char>((Data.size() >> (8 * i)) & 0xFF);
  R += Data;
  if (Data.size() % 2) R += '\0';
  return R;
}

// The two-byte big-endian length counts itself, hence the +2, as in a JPEG segment.
std::string Section(const std::string& Body) {
  const size_t L = Body.size() + 2;
  return std::string{static_cast<char>(L >> 8), static_cast<char>(L & 0xFF)} + Body;
}

std::string Photoshop(const std::string& Resources) {
  // The explicit length 14 keeps the signature's terminating zero byte.
  return Section(std::string("Photoshop 3.0\0", 14) + Resources);
}

TEST(IptcDataTest, TableHas34Rows) {
  ASSERT_EQ(TIPTCdata::DatasetTable().size(), 34u);
  EXPECT_STREQ(TIPTCdata::DatasetTable()[3].Desc, "Lumora Catalog Reference");
  EXPECT_EQ(TIPTCdata::DatasetTable().back().Record, 8);
  // Keywords (2:25) and 2:20 may repeat; 2:5 may not.
  EXPECT_TRUE(TIPTCdata::IsRepeatable(2, 25));
  EXPECT_TRUE(TIPTCdata::IsRepeatable(2, 20));
  EXPECT_FALSE(TIPTCdata::IsRepeatable(2, 5));
}

TEST(IptcDataTest, RepeatedKeywordsMergeAndOtherRecordsStay) {
  TIPTCdata D;
  // Of these datasets, record version 2:0, the record-1 dataset and the unknown 2:77 are dropped;
  // the three keywords merge into one record at the first keyword's place, both 2:5 stay, and 8:10
  // is kept, giving four records.
  D.ParseSection(Photoshop(Resource(1028, Dataset(2, 0, std::string("\0\4", 2)) +
                                              Dataset(1, 90, "\x1B%G") + Dataset(2, 25, "sun") +
                                              Dataset(2, 5, "Title") + Dataset(2, 25, "sea") +
                                              Dataset(2, 25, "sky") + Dataset(2, 5, "Second") +
                                              Dataset(2, 77, "unknown") + Dataset(8, 10, "ab"))));
  ASSERT_EQ(D.Count(), 4);
  // Merged values are joined with commas and no blanks.
  EXPECT_EQ(D.GetRecordValue("keywords", ""), "sun,sea,sky");
  EXPECT_EQ(D.GetRecordValue("ObjectName", ""), "Title");  // the first of two
  EXPECT_EQ(D.Record(2).Value, "Second");
  EXPECT_EQ(D.GetRecordValue("Subfile", ""), "ab");
  EXPECT_EQ(D.Record(3).Record, 8);
  EXPECT_EQ(D.Record(0).Record, 2);
  EXPECT_EQ(D.Record(0).Tag, 25);
  EXPECT_EQ(D.Record(0).Desc, "Keywords");
  EXPECT_EQ(D.Record(0).Group, "IPTC");
  EXPECT_EQ(D.LookupRecordIndex("SKIP"), -1);  // record version dropped
  // The default is returned when no record has the name.
  EXPECT_EQ(D.GetRecordValue("City", "none"), "none");
}

TEST(IptcDataTest, BlocksWithoutSignatureStartAtTheThirteenthByte) {
  TIPTCdata D;
  // The dataset marker inside the first 12 bytes is not seen.
  D.ParseSection(Section(Dataset(2, 90, "Early") + std::string(5, 'x') + Dataset(2, 90, "Berlin")));
  // Only the dataset lying wholly after the first twelve body bytes is decoded.
  ASSERT_EQ(D.Count(), 1);
  EXPECT_EQ(D.GetRecordValue("City", ""), "Berlin");
}

TEST(IptcDataTest, MalformedBlocksEndQuietly) {
  const std::string Good = Dataset(2, 90, "Berlin");
  // Empty and one-byte input, a cut resource header, an IPTC resource cut at 15 bytes, a size past
  // the end, a size with the high bit set and a stray byte after a value; each may yield at most
  // one record.
  const std::string Cases[] = {
      "",
      "x",
      Photoshop("8BIM"),
      Photoshop(Resource(1028, Good).substr(0, 15)),
      Section(std::string(12, 'x') + std::string("\x1C\x02\x5A\x00\x10"
                                                 "abc",
                                                 8)),                   // past the end
      Section(std::string(12, 'x') + "\x1C\x02\x5A\x80\x04" + "abcd"),  // extended length
      Section(std::string(12, 'x') + Good + "Z" + Good),                // no marker after the value
  };
  for (const std::string& C : Cases) {
    TIPTCdata D;
    D.ParseSection(C);
    EXPECT_LE(D.Count(), 1);
  }
  TIPTCdata D;
  // Index 4 is the case whose size runs past the end; the three bytes present are kept as the
  // value.
  D.ParseSection(Cases[4]);
  EXPECT_EQ(D.GetRecordValue("City", ""), "abc");
}

TEST(IptcDataTest, EditingByName) {
  TIPTCdata D;
  EXPECT_EQ(D.SetRecordValue("City", "Paris"), 0);
  EXPECT_EQ(D.SetRecordValue("city", ""), 0);
  EXPECT_EQ(D.GetRecordValue("CITY", ""), "Paris");  // an empty value keeps the old one
  // -1 marks a name that is not in the dataset table.
  EXPECT_EQ(D.SetRecordValue("NoSuchName", "x"), -1);
  EXPECT_EQ(D.AppendRecordValue("Keywords", "a"), 1);
  EXPECT_EQ(D.AppendRecordValue("Keywords", "b"), 1);
  // An empty value appends nothing.
  EXPECT_EQ(D.AppendRecordValue("Keywords", ""), 1);
  EXPECT_EQ(D.GetRecordValue("Keywords", ""), "a,b");
  EXPECT_EQ(D.SetOrAppendRecordValue("Keywords", "c"), 1);
  EXPECT_EQ(D.SetOrAppendRecordValue("City", "Rome"), 0);
  EXPECT_EQ(D.GetRecordValue("Keywords", ""), "a,b,c");
  EXPECT_EQ(D.GetRecordValue("City", ""), "Rome");
  // Removal matches the name without regard to case; removing a name that is no longer there
  // changes nothing.
  D.RemoveRecord("city");
  EXPECT_EQ(D.Count(), 1);
  EXPECT_EQ(D.LookupRecordIndex("Keywords"), 0);
  D.RemoveRecord("City");
  EXPECT_EQ(D.Count(), 1);
}

TEST(IptcDataTest, SectionRebuiltFromRecordsKeepsOtherResources) {
  // A resource other than 1028 must come through the rebuild byte for byte.
  const std::string Other = Resource(1061, std::string(16, '\x5A'));  // a digest, kept
  const std::string Original =
      Photoshop(Other + Resource(1028, Dataset(2, 25, "old") + Dataset(2, 90, "Berlin")));
  TIPTCdata D;
  D.ParseSection(Original);
  D.SetRecordValue("City", "Paris");
  D.AppendRecordValue("Keywords", "new");
  // The 3000-byte caption tests a value longer than one byte can size; it is written as dataset
  // 2:120.
  D.SetRecordValue("ImageCaption", std::string(3000, 'c'));
  const std::string Rebuilt = D.BuildSection(Original);
  EXPECT_NE(Rebuilt.find(Other), std::string::npos);
  // Repeated keywords are written back as separate datasets, old first, not as the joined text.
  EXPECT_NE(Rebuilt.find(Dataset(2, 25, "old") + Dataset(2, 25, "new")), std::string::npos);
  EXPECT_NE(Rebuilt.find(Dataset(2, 120, std::string(3000, 'c'))), std::string::npos);
  TIPTCdata Again;
  Again.ParseSection(Rebuilt);
  EXPECT_EQ(Again.GetRecordValue("Keywords", ""), "old,new");
  EXPECT_EQ(Again.GetRecordValue("City", ""), "Paris");
  // Without records the IPTC resource goes, the others stay.
  TIPTCdata Empty;
  EXPECT_EQ(Empty.BuildSection(Original), Photoshop(Other));
  EXPECT_EQ(Empty.BuildSection(""), "");
  TIPTCdata Huge;
  // 40 × 2000 = 80000 bytes is more than a section's two-byte length can count, and BuildSection
  // throws instead.
  for (int i = 0; i < 40; ++i) Huge.AppendRecordValue("Keywords", std::string(2000, 'k'));
  EXPECT_THROW(Huge.BuildSection(""), Exception);
}

TEST(IptcDataTest, ReadIptcFileAndWriteBackThroughTheOwner) {
  const std::string Dir = std::string(VEV_TEST_DATA) + "/metadata/exif/";
  TimgData Owner;
  // Passing the owner lets UpdateOwnerSection put the rebuilt section into Owner.
  TIPTCdata D(&Owner);
  ASSERT_TRUE(D.ReadIptcFile(Dir + "tags-MM.jpg"));
  EXPECT_EQ(D.GetRecordValue("ByLine", ""), "Someone");
  EXPECT_FALSE(D.ReadIptcFile(Dir + "plain.jpg"));
  ASSERT_TRUE(D.ReadIptcFile(Dir + "tags-II.jpg"));
  D.SetRecordValue("City", "M\xC3\xBCnchen");
  D.AppendRecordValue("Keywords", "moon");
  // This must follow the edits: Owner only has the records as they are at this call when it writes
  // the JPEG.
  D.UpdateOwnerSection();
  const auto Target = (std::filesystem::path(::testing::TempDir()) / "iptc-written.jpg").string();
  std::ifstream In(Dir + "plain.jpg", std::ios::binary);
  Owner.WriteJpegWithMetadata(
      std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>()), Target);
  TimgData Back;
  // A fresh reader checks the written file on its own.
  ASSERT_TRUE(Back.ProcessFile(Target));
  EXPECT_EQ(Back.IptcData()->GetRecordValue("Keywords", ""), "sun,sea,sky,moon");
  EXPECT_EQ(Back.IptcData()->GetRecordValue("City", ""), "M\xC3\xBCnchen");
  // exiftool is optional: if popen fails or the command exits nonzero, these checks are skipped.
  if (FILE* P =
          popen(("exiftool -validate -warning -a -IPTC:all '" + Target + "' 2>&1").c_str(), "r")) {
    std::string Out;
    char Buf[1024];
    size_t N;
    while ((N = fread(Buf, 1, sizeof Buf, P)) > 0) Out.append(Buf, N);
    if (pclose(P) == 0) {
      EXPECT_EQ(Out.find("Warning"), std::string::npos) << Out;
      // exiftool lists repeated keywords separated by ", ".
      EXPECT_NE(Out.find("sun, sea, sky, moon"), std::string::npos) << Out;
    }
  }
}

}  // namespace
}  // namespace vev

namespace vev {
namespace {

// Inputs the fuzzer found: they decode and rebuild without fault.
TEST(IptcDataTest, KeptFuzzerInputs) {
  const std::filesystem::path Dir = std::string(VEV_TEST_DATA) + "/metadata/exif/crashes";
  int Count = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir)) {
    // Only files ending in .app13 are inputs.
    if (Entry.path().extension() != ".app13") continue;
    std::ifstream In(Entry.path(), std::ios::binary);
    const std::string Block((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    TIPTCdata D;
    D.ParseSection(Block);
    // The rebuild must not throw even for a block that parses into odd records.
    EXPECT_NO_THROW(D.BuildSection(Block)) << Entry.path();
    ++Count;
  }
  // An empty or missing input set fails instead of passing unnoticed.
  EXPECT_GE(Count, 1);
}

}  // namespace
}  // namespace vev
