// The container editor on hand-made blocks: byte orders, tag values, the
// bounds of reading hostile data, IPTC datasets and Photoshop resources,
// persistence and maker notes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "metadata/Tif.h"
#include "model/core/ComponentStream.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace vev {
namespace {

// Tests the TIFF metadata reader and writer by building byte blocks by hand with the big- and
// little-endian helpers below and the TBlock builder, then loading them through
// TTif::LoadFromStream and checking tags, directory counts, byte order and thrown messages. Many
// tests round-trip: load, write with WriteTiffBlock into a memory stream, call SetPosition(0) and
// load again, so the rewind must come before the second load. Tag-level tests drive TTifTag
// through SetDataFormat, SetData, AssignValue and GetTagValue. Others cover IPTC datasets,
// TIPTCResources, TJpgMarkers, object-stream persistence, maker notes and StripExif. Hostile and
// fuzz inputs must load without throwing and stay within small tag and directory counts.
std::string Be16(uint16_t V) {
  return {static_cast<char>(V >> 8), static_cast<char>(V & 0xFF)};
}
// Built from two Be16 halves, high half first, so Be32(0x01020304) gives bytes 01 02 03 04.
std::string Be32(uint32_t V) {
  return Be16(static_cast<uint16_t>(V >> 16)) + Be16(V & 0xFFFF);
}
std::string Le16(uint16_t V) {
  return {static_cast<char>(V & 0xFF), static_cast<char>(V >> 8)};
}
// Low half first, so Le32(0x01020304) gives bytes 04 03 02 01.
std::string Le32(uint32_t V) {
  return Le16(V & 0xFFFF) + Le16(static_cast<uint16_t>(V >> 16));
}

// A TIFF block, built entry by entry in either order.
struct TBlock {
  // True selects big-endian (MM) encoding for every U16 and U32 call, and the header written in
  // the constructor follows it.
  bool M;
  std::string B;
  explicit TBlock(bool Motorola) : M(Motorola) {
    B = M ? "MM" : "II";
    // The header is the order mark plus the magic 42 in that order; callers append the 4-byte
    // offset of the first directory themselves.
    B += U16(42);
  }
  std::string U16(uint16_t V) const { return M ? Be16(V) : Le16(V); }
  std::string U32(uint32_t V) const { return M ? Be32(V) : Le32(V); }
  // Builds one 12-byte directory entry: tag, type, count and the value field. The value is
  // zero-padded or cut to 4 bytes, so longer data must be passed as an offset, and a short value
  // sits in the first bytes.
  std::string Entry(uint16_t Tag, uint16_t Type, uint32_t Count, const std::string& Value) const {
    std::string V = Value;
    V.resize(4, '\0');
    return U16(Tag) + U16(Type) + U32(Count) + V;
  }
};

TMemoryStream StreamOf(const std::string& S) {
  return TMemoryStream(std::vector<uint8_t>(S.begin(), S.end()));
}

// Copies the whole stream contents, whatever the current position is.
std::string BytesOf(const TMemoryStream& S) {
  return std::string(reinterpret_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
}

// Motorola block: tag 1 SHORT[2] = 1, 2; tag 2 RATIONAL = 1/60; tag 3 LONG[2] = 1, 2;
// tag 4 ASCII "Abc"; tag 5 SHORT = 7 (inline, first 2 bytes).
std::string MotorolaBlock() {
  TBlock T(true);
  std::string S = T.B + T.U32(8);
  // The values area follows 8 header bytes, 2 for the entry count, five 12-byte entries and the
  // 4-byte link: 74. The rational 1/60 is at 74 and the LONG pair at 82.
  const uint32_t Values = 8 + 2 + 5 * 12 + 4;
  S += T.U16(5);
  S += T.Entry(1, 3, 2, T.U16(1) + T.U16(2));
  S += T.Entry(2, 5, 1, T.U32(Values));
  S += T.Entry(3, 4, 2, T.U32(Values + 8));
  S += T.Entry(4, 2, 4, "Abc");
  S += T.Entry(5, 3, 1, T.U16(7));
  S += T.U32(0);
  S += T.U32(1) + T.U32(60) + T.U32(1) + T.U32(2);
  return S;
}

TEST(TifTest, DataFormatSizes) {
  // Byte size for each format number from 0 to 12; formats 5, 10 and 12 take 8 bytes each.
  const int Expected[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  for (int F = 0; F <= 12; ++F)
    EXPECT_EQ(TifDataFormatSize(static_cast<TTifTagDataFormat>(F)), Expected[F]) << F;
}

TEST(TifTest, MotorolaValuesAreStoredInIntelOrderElementByElement) {
  TMemoryStream S = StreamOf(MotorolaBlock());
  TTif Tif;
  Tif.LoadFromStream(S, ".tif");
  EXPECT_EQ(Tif.ByteOrder(), tboMotorola);
  ASSERT_EQ(Tif.IFDs()->Count(), 1);
  EXPECT_EQ(Tif.FindTag(1)->Data(), Le16(1) + Le16(2));  // the array keeps its order
  EXPECT_EQ(Tif.FindTag(1)->GetTagValue(), "1,2");
  // The rational is held as two Intel-order 32-bit words, numerator first.
  EXPECT_EQ(Tif.FindTag(2)->Data(), Le32(1) + Le32(60));
  EXPECT_EQ(Tif.FindTag(2)->GetTagValue(), "1/60");
  EXPECT_EQ(Tif.FindTag(3)->GetTagValue(), "1,2");
  EXPECT_EQ(Tif.FindTag(4)->GetTagValue(), "Abc");
  EXPECT_EQ(Tif.FindTag(5)->GetTagValue(), "7");
  // A SHORT with count 1 uses only the first 2 of its 4 inline bytes.
  EXPECT_EQ(Tif.FindTag(5)->Components(), 1u);
}

// Reads the value field of the first entry of the first directory of a block.
std::string FirstEntryValue(const std::string& Block) {
  const bool M = Block.compare(0, 2, "MM") == 0;
  auto U32 = [&](size_t P) {
    const auto* B = reinterpret_cast<const uint8_t*>(Block.data()) + P;
    return M ? (uint32_t{B[0]} << 24 | uint32_t{B[1]} << 16 | uint32_t{B[2]} << 8 | B[3])
             : (uint32_t{B[3]} << 24 | uint32_t{B[2]} << 16 | uint32_t{B[1]} << 8 | B[0]);
  };
  // The first directory's offset, plus 2 for its entry count, plus 8 for tag, type and count,
  // lands on the entry's value field; for a directory at 8 that means bytes 18 to 21.
  return Block.substr(U32(4) + 2 + 8, 4);
}

TEST(TifTest, WritingConvertsEachElementToTheTargetOrder) {
  TMemoryStream S = StreamOf(MotorolaBlock());
  TTif Tif;
  Tif.LoadFromStream(S, ".tif");
  TMemoryStream Mm, Ii;
  Tif.WriteTiffBlock(Mm, tboMotorola, false);
  Tif.WriteTiffBlock(Ii, tboIntel, false);
  // Tag 1 is inline, so its two SHORTs appear in the value field in the order being written.
  EXPECT_EQ(FirstEntryValue(BytesOf(Mm)), Be16(1) + Be16(2));
  EXPECT_EQ(FirstEntryValue(BytesOf(Ii)), Le16(1) + Le16(2));
  for (TMemoryStream* Out : {&Mm, &Ii}) {
    Out->SetPosition(0);
    TTif Back;
    Back.LoadFromStream(*Out, ".tif");
    for (uint16_t N : {1, 2, 3, 4, 5})
      EXPECT_EQ(Back.FindTag(N)->GetTagValue(), Tif.FindTag(N)->GetTagValue()) << N;
    // Whatever order the file used, loaded data is held in Intel order.
    EXPECT_EQ(Back.FindTag(3)->Data(), Le32(1) + Le32(2));
  }
}

TEST(TifTest, WrittenOffsetsAreEvenAndDirectoriesSorted) {
  TTif Tif;
  TTifIFD* D = Tif.IFDs()->AddIFD();
  D->Tags()->AddTag(300, tdfAsciiString, 3, std::string("ab\0", 3));
  D->Tags()->AddTag(100, tdfAsciiString, 5, std::string("abcd\0", 5));
  D->Tags()->AddTag(200, tdfAsciiString, 7, std::string("abcdef\0", 7));
  TMemoryStream Out;
  Tif.WriteTiffBlock(Out, tboIntel, false);
  // The 5- and 7-byte values cannot fit in the value field; after writing, their offsets lie past
  // the 8-byte header and are even.
  for (uint16_t N : {100, 200}) {
    ASSERT_GE(Tif.FindTag(N)->DataOffset(), 8);
    EXPECT_EQ(Tif.FindTag(N)->DataOffset() % 2, 0);
  }
  // Three bytes fit in the 4-byte value field, so tag 300 gets no out-of-line offset and keeps -1.
  EXPECT_EQ(Tif.FindTag(300)->DataOffset(), -1);
  Out.SetPosition(0);
  TTif Back;
  Back.LoadFromStream(Out, ".tif");
  // The tags were added as 300, 100, 200 but are read back sorted by number.
  ASSERT_EQ(Back.IFDs()->IFD(0)->Tags()->Count(), 3);
  EXPECT_EQ(Back.IFDs()->IFD(0)->Tags()->Tag(0)->TagNumber(), 100);
  EXPECT_EQ(Back.IFDs()->IFD(0)->Tags()->Tag(2)->TagNumber(), 300);
}

TEST(TifTest, HeaderErrors) {
  struct TCase {
    std::string Bytes, Ext;
    const char* Message;  // nullptr: no error
    TTifByteOrder Order;
    // Defaults to 0, so only cases expected to yield directories set it.
    int IFDs = 0;
  };
  // '*' is 0x2A, the magic 42 in Intel order. The first case lacks the offset field and the second
  // has another magic; both throw. An unknown order mark, a negative offset, a short CRW, an X3F
  // and an RAF without an embedded JPEG load with no directories. The ORF case accepts its own
  // magic and reads one empty directory at 8.
  const TCase Cases[] = {
      {"II*\0", ".tif", "Invalid TIF file.", tboUnknown},
      {std::string("II\x2B\0\x08\0\0\0", 8), ".tif", "Invalid TIF file.", tboIntel},
      {std::string("XX*\0\x08\0\0\0", 8), ".tif", nullptr, tboUnknown},
      {std::string("IIRO\x08\0\0\0\0\0\0\0\0\0", 14), ".orf", nullptr, tboIntel, 1},
      {std::string("II*\0\0\0\0\x80", 8), ".tif", nullptr, tboIntel},  // negative offset
      {"short", ".crw", nullptr, tboUnknown},
      {std::string("FOVb\0\0\0\0\0\0", 10), ".X3F", nullptr, tboUnknown},
      {std::string("FUJIFILM nothing here", 21), ".raf", nullptr, tboUnknown},
  };
  for (const TCase& C : Cases) {
    TMemoryStream S = StreamOf(C.Bytes);
    TTif Tif;
    if (C.Message) {
      try {
        Tif.LoadFromStream(S, C.Ext);
        ADD_FAILURE() << "no error for " << C.Ext;
      } catch (const Exception& E) {
        EXPECT_STREQ(E.what(), C.Message);
      }
    } else {
      EXPECT_NO_THROW(Tif.LoadFromStream(S, C.Ext)) << C.Ext;
      EXPECT_EQ(Tif.IFDs()->Count(), C.IFDs) << C.Ext;
    }
    // The order read from the mark is kept even when the load throws, as the second case shows.
    EXPECT_EQ(Tif.ByteOrder(), C.Order) << C.Ext;
  }
}

TEST(TifTest, MinoltaBlockStarts48BytesIn) {
  // Four signature bytes and 44 zeros put the TIFF header at offset 48.
  std::string File = std::string("\0MRM", 4) + std::string(44, '\0');
  TBlock T(true);
  // Tag 271 is what CameraMake returns; "Mnl" plus its terminator is count 4, so it fits inline.
  File += T.B + T.U32(8) + T.U16(1) + T.Entry(271, 2, 4, "Mnl") + T.U32(0);
  TMemoryStream S = StreamOf(File);
  TTif Tif;
  Tif.LoadFromStream(S, ".mrw");
  EXPECT_EQ(Tif.CameraMake(), "Mnl");
}

TEST(TifTest, FujiFileIsReadFromItsEmbeddedJpeg) {
  TBlock T(false);
  const std::string Tiff = T.B + T.U32(8) + T.U16(1) + T.Entry(271, 2, 4, "Fuj") + T.U32(0);
  const std::string App1 = std::string("Exif\0\0", 6) + Tiff;
  // A 36-byte header, then a JPEG start and an APP1 segment whose length counts its own 2 bytes
  // and holds Exif\0\0 followed by the Intel TIFF block.
  std::string File = "FUJIFILMCCD-RAW " + std::string(20, 'x') + "\xFF\xD8\xFF\xE1" +
                     Be16(static_cast<uint16_t>(App1.size() + 2)) + App1 + "\xFF\xD9";
  TMemoryStream S = StreamOf(File);
  TTif Tif;
  Tif.LoadFromStream(S, ".raf");
  EXPECT_EQ(Tif.CameraMake(), "Fuj");
}

TEST(TifTest, LoadFromFileOfMissingOrBadFiles) {
  TTif Tif;
  Tif.SetFileName("/nonexistent/file.jpg");
  // A file that cannot be opened is not an error.
  EXPECT_NO_THROW(Tif.LoadFromFile(false));
  const std::string Bad = ::testing::TempDir() + "tif-bad.tif";
  TMemoryStream(std::vector<uint8_t>{'I', 'I', 1, 2}).SaveToFile(Bad);
  Tif.SetFileName(Bad);
  // The argument decides the fate of a bad header: true swallows the error, while false lets the
  // Exception through.
  EXPECT_NO_THROW(Tif.LoadFromFile(true));
  EXPECT_THROW(Tif.LoadFromFile(false), Exception);
  const std::string BadJpeg = ::testing::TempDir() + "tif-bad.jpg";
  // The APP1 segment declares 40 bytes (0x0028), but the file ends 2 bytes into it.
  TMemoryStream(std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE1, 0, 40, 'E', 'x'}).SaveToFile(BadJpeg);
  Tif.SetFileName(BadJpeg);
  EXPECT_NO_THROW(Tif.LoadFromFile(false));  // a truncated segment is only skipped
  EXPECT_EQ(Tif.IFDs()->Count(), 0);
}

// Hostile blocks: every one must load without error, bounded.
TEST(TifTest, HostileBlocksAreReadBounded) {
  TBlock T(false);
  // Count 2 holds "A" and its terminator inline.
  const std::string Make = T.Entry(271, 2, 2, "A");
  struct TCase {
    const char* Name;
    std::string Bytes;
    int IFDs;
  };
  // A directory at 8 with one entry takes 2+12+4 = 18 bytes, so the second directory of the linked
  // pair starts at 26. Expected counts give one directory per distinct offset and none when the
  // first offset lies past the end.
  const std::vector<TCase> Cases = {
      {"directory linking to itself", T.B + T.U32(8) + T.U16(1) + Make + T.U32(8), 1},
      {"two directories linking to each other",
       T.B + T.U32(8) + T.U16(1) + Make + T.U32(26) + T.U16(1) + Make + T.U32(8), 2},
      {"exif pointer to the main directory",
       T.B + T.U32(8) + T.U16(1) + T.Entry(34665, 4, 1, T.U32(8)) + T.U32(0), 1},
      {"value beyond the end",
       T.B + T.U32(8) + T.U16(1) + T.Entry(270, 2, 100, T.U32(10)) + T.U32(0), 1},
      {"offset overflowing",
       T.B + T.U32(8) + T.U16(1) + T.Entry(270, 2, 8, T.U32(0xFFFFFFF8)) + T.U32(0), 1},
      {"huge count", T.B + T.U32(8) + T.U16(1) + T.Entry(270, 4, 0xFFFFFFFF, T.U32(8)) + T.U32(0),
       1},
      {"count above 2048", T.B + T.U32(8) + T.U16(3000) + Make + T.U32(0), 1},
      {"count beyond the end", T.B + T.U32(8) + T.U16(500) + Make, 1},
      {"directory beyond the end", T.B + T.U32(4000), 0},
      {"unknown data type", T.B + T.U32(8) + T.U16(1) + T.Entry(270, 99, 1, "x") + T.U32(0), 1},
      {"thumbnail beyond the end",
       T.B + T.U32(8) + T.U16(2) + T.Entry(513, 4, 1, T.U32(8)) +
           T.Entry(514, 4, 1, T.U32(1 << 30)) + T.U32(0),
       1},
  };
  for (const TCase& C : Cases) {
    TMemoryStream S = StreamOf(C.Bytes);
    TTif Tif;
    ASSERT_NO_THROW(Tif.LoadFromStream(S, ".tif")) << C.Name;
    EXPECT_EQ(Tif.IFDs()->Count(), C.IFDs) << C.Name;
    // In the exif pointer case, re-reading the main directory as exif must not add exif tags.
    EXPECT_TRUE(Tif.ExifIFD()->Tags()->Count() == 0) << C.Name;
    EXPECT_TRUE(Tif.GetThumbnail().empty()) << C.Name;
    int Tags = 0;
    for (int I = 0; I < Tif.IFDs()->Count(); ++I) Tags += Tif.IFDs()->IFD(I)->Tags()->Count();
    // No case may yield more than two tags over all directories, which bounds what a huge entry
    // count or a loop can create.
    EXPECT_LE(Tags, 2) << C.Name;
    TMemoryStream Out;
    // Writing back what was loaded must not throw either.
    EXPECT_NO_THROW(Tif.WriteTiffBlock(Out, tboMotorola, true)) << C.Name;
  }
}

TEST(TifTest, LongDirectoryChainsStopAtTheCap) {
  TBlock T(false);
  std::string S = T.B + T.U32(8);
  const int N = 200;
  for (int I = 0; I < N; ++I) {
    // Each directory is 18 bytes, so the next one starts 18 past the current end; the last one
    // links to 0.
    const uint32_t Next = I + 1 < N ? static_cast<uint32_t>(S.size() + 18) : 0;
    S += T.U16(1) + T.Entry(271, 2, 2, "A") + T.U32(Next);
  }
  TMemoryStream M = StreamOf(S);
  TTif Tif;
  Tif.LoadFromStream(M, ".tif");
  // Of the 200 linked directories, only TTif::MaxIFDs are read.
  EXPECT_EQ(Tif.IFDs()->Count(), TTif::MaxIFDs);
}

TEST(TifTest, TagValuesAsText) {
  struct TCase {
    uint16_t Tag;
    TTifTagDataFormat Format;
    std::string Data;
    const char* Text;
  };
  // Tags 273 and 279 print a fixed label, not their values. In these cases a rational whose
  // denominator divides the numerator prints the quotient (8/2 as 4) and a zero denominator prints
  // 0, while the others print n/d unreduced (10/20).
  const TCase Cases[] = {
      {273, tdfUnsignedLong, Le32(8), "Strip offsets"},
      {279, tdfUnsignedLong, Le32(8), "Strip Byte Counts"},
      {271, tdfAsciiString, std::string("Make\0", 5), "Make"},
      {700, tdfUnsignedByte, "ab", "ab"},
      {37510, tdfUndefined, "xyz", "xyz"},
      {258, tdfUnsignedShort, Le16(8) + Le16(16) + Le16(65535), "8,16,65535"},
      {33434, tdfUnsignedRational, Le32(10) + Le32(20), "10/20"},
      {1, tdfUnsignedRational, Le32(48) + Le32(1) + Le32(30) + Le32(1) + Le32(5) + Le32(0),
       "48,30,0"},
      {2, tdfUnsignedRational, Le32(10) + Le32(4) + Le32(8) + Le32(2), "10/4,4"},
      {37380, tdfSignedRational, Le32(static_cast<uint32_t>(-1)) + Le32(3), "-1/3"},
      {6, tdfSignedShort, Le16(static_cast<uint16_t>(-5)), "-5"},
      {7, tdfUnsignedLong, Le32(4000000000u) + Le32(1), "4000000000,1"},
      {8, tdfSignedLong, Le32(static_cast<uint32_t>(-7)), "-7"},
  };
  for (const TCase& C : Cases) {
    TTifTag Tag;
    Tag.SetTagNumber(C.Tag);
    Tag.SetDataFormat(C.Format);
    Tag.SetData(C.Data);
    EXPECT_EQ(Tag.GetTagValue(), C.Text) << C.Tag;
  }
}

TEST(TifTest, AssigningValues) {
  struct TCase {
    TTifTagDataFormat Format;
    const char* Text;
    std::string Data;
    uint32_t Components;
  };
  // An ASCII value gains a counted terminator, so an empty string becomes one zero byte with one
  // component. A rational without a slash takes denominator 1, and undefined data keeps its bytes
  // with one component per byte.
  const TCase Cases[] = {
      {tdfAsciiString, "Maker", std::string("Maker\0", 6), 6},
      {tdfAsciiString, "", std::string("\0", 1), 1},
      {tdfUnsignedShort, "6", Le16(6), 1},
      {tdfUnsignedLong, "70000", Le32(70000), 1},
      {tdfSignedShort, "-2", Le16(static_cast<uint16_t>(-2)), 1},
      {tdfUnsignedRational, "1/250", Le32(1) + Le32(250), 1},
      {tdfUnsignedRational, "72", Le32(72) + Le32(1), 1},
      {tdfUndefined, "0230", "0230", 4},
  };
  for (const TCase& C : Cases) {
    TTifTag Tag;
    Tag.SetDataFormat(C.Format);
    Tag.AssignValue(C.Text);
    EXPECT_EQ(Tag.Data(), C.Data) << C.Text;
    EXPECT_EQ(Tag.Components(), C.Components) << C.Text;
  }
  // The cases cover an out-of-range value, a non-number, a negative value for an unsigned type, an
  // empty string, a float format, the unknown format and an incomplete rational; each throws
  // EConvertError.
  const std::pair<TTifTagDataFormat, const char*> Bad[] = {
      {tdfUnsignedShort, "70000"}, {tdfUnsignedShort, "x"}, {tdfUnsignedShort, "-1"},
      {tdfUnsignedLong, ""},       {tdfSingleFloat, "1.5"}, {tdfUnknown, "1"},
      {tdfUnsignedRational, "1/"}};
  for (const auto& [Format, Text] : Bad) {
    TTifTag Tag;
    Tag.SetDataFormat(Format);
    Tag.SetData("keep");
    EXPECT_THROW(Tag.AssignValue(Text), EConvertError) << Text;
    EXPECT_EQ(Tag.Data(), "keep") << Text;  // a refused value changes nothing
  }
}

TEST(TifTest, IptcDatasets) {
  // Each dataset is 1C, then the record, the dataset number and a 2-byte big-endian length.
  std::string Data =
      std::string("\x1C\x01\x5A\x00\x03\x1B\x25\x47", 8);         // record 1 is not editable
  Data += std::string("\x1C\x02\x00\x00\x02\x00\x04", 7);         // record version
  Data += std::string("\x1C\x02\x19\x00\x04", 5) + "a\x1C\x02x";  // value holding 1C 02
  Data += std::string("\x1C\x02\x19\x00\x00", 5);                 // empty: skipped
  Data += std::string("\x1C\x02\x78\x00\x50", 5) + "cut";         // length cut to the data
  TTifIFD IFD;
  IptcDatasetsToIFD(Data, IFD);
  // Only the two record-2 datasets with non-empty values become tags; the record version and the
  // record-1 dataset are left out.
  ASSERT_EQ(IFD.Tags()->Count(), 2);
  EXPECT_EQ(IFD.Tags()->Tag(0)->TagNumber(), 25);
  // The bytes 1C 02 inside the declared length are kept as data and do not start a new dataset.
  EXPECT_EQ(IFD.Tags()->Tag(0)->Data(), "a\x1C\x02x");
  EXPECT_EQ(IFD.Tags()->Tag(0)->DataFormat(), tdfAsciiString);
  EXPECT_EQ(IFD.Tags()->Tag(1)->TagNumber(), 120);
  EXPECT_EQ(IFD.Tags()->Tag(1)->Data(), "cut");

  TTifIFD Caption;
  Caption.Tags()->AddTag(120, tdfAsciiString, 3000, std::string(3000, 'c'));
  Caption.Tags()->AddTag(121, tdfAsciiString, 40000, std::string(40000, 'd'));
  const std::string Out = IFDToIptcDatasets(Caption);
  EXPECT_EQ(Out.substr(0, 5), std::string("\x1C\x02\x78\x0B\xB8", 5));  // 16-bit length 3000
  // Dataset 121 starts at 3005 (5 header bytes plus 3000 data bytes). 40000 exceeds 32767, so
  // 0x8004 announces four length bytes, followed by 00 00 9C 40 = 40000.
  EXPECT_EQ(Out.substr(3005, 9), std::string("\x1C\x02\x79\x80\x04\x00\x00\x9C\x40", 9));
  TTifIFD Back;
  IptcDatasetsToIFD(Out, Back);
  ASSERT_EQ(Back.Tags()->Count(), 2);
  // The extended length is read back, so all 40000 bytes are kept.
  EXPECT_EQ(Back.Tags()->Tag(1)->Data().size(), 40000u);
}

TEST(TifTest, PhotoshopResourcesKeepTheirPadding) {
  TIPTCResources R;
  R.AddResource(1028, "", "odd");
  R.AddResource(1061, "Nm", std::string(16, 'x'));
  R.AddResource(1036, "N", "ab");
  const std::string Body = R.WriteAPP13();
  EXPECT_EQ(Body.substr(0, 14), std::string("Photoshop 3.0\0", 14));
  // Each resource has 8BIM, a 2-byte id (0x0404 = 1028) and a length-prefixed name padded to even
  // length (an empty name is two zero bytes). Then come the 4-byte size 3, the data and one pad
  // byte after odd data.
  EXPECT_EQ(Body.substr(14, 16), std::string("8BIM\x04\x04\0\0\0\0\0\x03odd\0", 16));
  EXPECT_EQ(Body.size() % 2, 0u);
  TIPTCResources Back;
  Back.ReadFromAPP13(Body);
  ASSERT_EQ(Back.Count(), 3);
  EXPECT_EQ(Back.Resource(1)->ResourceName(), "Nm");
  EXPECT_EQ(Back.Resource(1)->Data(), std::string(16, 'x'));
  EXPECT_EQ(Back.FindResource(1036)->Data(), "ab");
  // Reading and then writing reproduces the bytes, padding included.
  EXPECT_EQ(Back.WriteAPP13(), Body);
  // Blocks written without padding after odd data are read as well.
  TIPTCResources Old;
  // Here "odd" has no pad and the next 8BIM follows at once; the reader must still find it.
  Old.ReadFromAPP13(std::string("Photoshop 3.0\0", 14) +
                    std::string("8BIM\x04\x04\0\0\0\0\0\x03odd", 15) +
                    std::string("8BIM\x04\x0C\0\0\0\0\0\x01z\0", 14));
  ASSERT_EQ(Old.Count(), 2);
  EXPECT_EQ(Old.Resource(1)->Data(), "z");
  // Wrong signature or a block running past the end: nothing or what came before.
  TIPTCResources None;
  // A wrong signature yields nothing. A size of 0xFFFFFFF0 runs past the end, so that resource is
  // dropped.
  None.ReadFromAPP13("Photoshop 2.0");
  None.ReadFromAPP13(std::string("Photoshop 3.0\0", 14) +
                     std::string("8BIM\x04\x04\0\0\xFF\xFF\xFF\xF0", 12));
  EXPECT_EQ(None.Count(), 0);
}

TEST(TifTest, SegmentsStopAtTheScanAndKeepTheRest) {
  // After the FFDA scan marker everything is scan data, including a later FFE1, and it is kept
  // verbatim.
  const std::string Scan =
      std::string("\xFF\xDA\x00\x04\x01\x02", 6) + "pixels\xFF\xE1junk\xFF\xD9";
  // SOI, an APP0 of length 4 holding "ab", two FF fill bytes, an APP1 of length 3 holding "z",
  // then the scan.
  const std::string File = std::string(
                               "\xFF\xD8\xFF\xE0\x00\x04"
                               "ab\xFF\xFF\xFF\xE1\x00\x03z",
                               15) +
                           Scan;
  TMemoryStream S = StreamOf(File);
  // Position 2 skips the SOI, and WriteToStream writes it back itself.
  S.SetPosition(2);
  TJpgMarkers Markers;
  std::string Kept;
  Markers.ReadFromStream(S, &Kept);
  ASSERT_EQ(Markers.Count(), 2);
  EXPECT_EQ(Markers.Marker(0)->AppCode(), 0xFFE0);
  EXPECT_EQ(Markers.Marker(1)->Data(), "z");
  EXPECT_EQ(Kept, Scan);
  TMemoryStream Out;
  Markers.WriteToStream(Out, Kept);
  // The FF FF fill bytes are dropped on writing; the segments and the kept tail are otherwise
  // reproduced.
  EXPECT_EQ(BytesOf(Out), std::string("\xFF\xD8\xFF\xE0\x00\x04"
                                      "ab\xFF\xE1\x00\x03z",
                                      13) +
                              Scan);
  // 65534 data bytes plus the 2-byte length field would need 65536, beyond the 16-bit segment
  // length, so writing throws.
  Markers.Marker(1)->SetData(std::string(65534, 'x'));
  TMemoryStream Big;
  EXPECT_THROW(Markers.WriteToStream(Big, Kept), Exception);
}

TEST(TifTest, TruncatedSegmentBecomesScanData) {
  // APP1 declares 0x1000 bytes, but only "Exif" follows, so no marker is recorded and everything
  // after the SOI is kept as scan data.
  const std::string File = std::string("\xFF\xD8\xFF\xE1\x10\x00Exif", 10);
  TMemoryStream S = StreamOf(File);
  S.SetPosition(2);
  TJpgMarkers Markers;
  std::string Kept;
  Markers.ReadFromStream(S, &Kept);
  EXPECT_EQ(Markers.Count(), 0);
  EXPECT_EQ(Kept, File.substr(2));
}

TEST(TifTest, PersistsThroughTheObjectStream) {
  TMemoryStream S = StreamOf(MotorolaBlock());
  TTif Tif;
  Tif.LoadFromStream(S, ".tif");
  Tif.SetFileName("a.tif");
  Tif.ExifIFD()->SetThumbnail(std::string("\xFF\xD8thumb", 7));
  Tif.IPTCIFD()->Tags()->AddTag(25, tdfAsciiString, 3, "key");
  Tif.IPTCResources()->AddResource(1028, "", std::string("\0\1", 2));
  const std::vector<uint8_t> Stored = WriteObjectToBinary(Tif, "Tif");
  TTif Back;
  ReadObjectFromBinary(Stored, Back);
  EXPECT_EQ(Back.FileName(), "a.tif");
  EXPECT_EQ(Back.ByteOrder(), tboMotorola);
  ASSERT_EQ(Back.IFDs()->Count(), 1);
  // Data stays in Intel order through storage, and data format and component counts survive.
  EXPECT_EQ(Back.FindTag(1)->Data(), Le16(1) + Le16(2));
  EXPECT_EQ(Back.FindTag(2)->DataFormat(), tdfUnsignedRational);
  EXPECT_EQ(Back.FindTag(4)->Components(), 4u);
  EXPECT_EQ(Back.ExifIFD()->Thumbnail(), Tif.ExifIFD()->Thumbnail());
  EXPECT_EQ(Back.IPTCIFD()->FindTag(25)->Data(), "key");
  EXPECT_EQ(Back.IPTCResources()->FindResource(1028)->Data(), std::string("\0\1", 2));
}

TEST(TifTest, MakerNotes) {
  TBlock T(false);
  // A generic note: one directory at byte 0, offsets from the note's start.
  const std::string Generic = T.U16(2) + T.Entry(1, 3, 1, T.U16(9)) + T.Entry(2, 2, 6, T.U32(30)) +
                              T.U32(0) + std::string("Hello\0", 6);
  TTif Tif;
  TTifIFD* Main = Tif.IFDs()->AddIFD();
  Main->Tags()->AddTag(ttMake, tdfAsciiString, 6, std::string("Maker\0", 6));
  Tif.SetByteOrder(tboIntel);
  // The note is 36 bytes: 2 for the count, 24 for the entries and 4 for the link, then "Hello\0"
  // at 30, which is where the string entry's offset points.
  Tif.ExifIFD()->Tags()->AddTag(ttMakerNote, tdfUndefined, 36, Generic);
  Tif.LoadMakerNotes();
  ASSERT_EQ(Tif.ExifMarkerNotesIFD()->Tags()->Count(), 2);
  EXPECT_EQ(Tif.ExifMarkerNotesIFD()->FindTag(2)->GetTagValue(), "Hello");

  // A note with its own TIFF header after 10 bytes.
  TBlock N(true);
  // The directory offset 8 counts from this inner header, not from the start of the note.
  const std::string Nikon = std::string("Nikon\0\2\x10\0\0", 10) + N.B + N.U32(8) + N.U16(1) +
                            N.Entry(2, 3, 2, N.U16(0) + N.U16(200)) + N.U32(0);
  // The Make value selects how the note is read, so changing it and calling LoadMakerNotes again
  // reparses the same tag.
  Main->Tags()->FindTag(ttMake)->AssignValue("NIKON CORPORATION");
  Tif.ExifIFD()->Tags()->FindTag(ttMakerNote)->SetData(Nikon);
  Tif.LoadMakerNotes();
  ASSERT_EQ(Tif.ExifMarkerNotesIFD()->Tags()->Count(), 1);
  EXPECT_EQ(Tif.ExifMarkerNotesIFD()->FindTag(2)->GetTagValue(), "0,200");

  Main->Tags()->FindTag(ttMake)->AssignValue("Canon");
  Tif.LoadMakerNotes();
  // With this Make value the same note yields no tags.
  EXPECT_EQ(Tif.ExifMarkerNotesIFD()->Tags()->Count(), 0);
  // A hostile note is bounded like any block.
  Main->Tags()->FindTag(ttMake)->AssignValue("Other");
  Tif.ExifIFD()
      ->Tags()
      ->FindTag(ttMakerNote)
      ->SetData(T.U16(1) + T.Entry(3, 4, 0x40000000, T.U32(0)));
  EXPECT_NO_THROW(Tif.LoadMakerNotes());
  EXPECT_EQ(Tif.ExifMarkerNotesIFD()->Tags()->Count(), 0);
}

TEST(TifTest, StripExifRemovesCameraTagsLocationAndThumbnails) {
  TTif Tif;
  TTifIFD* Main = Tif.IFDs()->AddIFD();
  // Of these ten main tags only 256 survives StripExif, and the thumbnail, exif, GPS and IPTC
  // contents go too.
  for (uint16_t N : {256, 271, 272, 274, 306, 270, 33432, 34665, 34853, 33723})
    Main->Tags()->AddTag(N, tdfUnsignedLong, 1, Le32(1));
  Main->SetThumbnail("\xFF\xD8thumbnail");
  Tif.ExifIFD()->Tags()->AddTag(33434, tdfUnsignedRational, 1, Le32(1) + Le32(60));
  Tif.GPSIFD()->Tags()->AddTag(2, tdfUnsignedRational, 1, Le32(1) + Le32(1));
  Tif.IPTCIFD()->Tags()->AddTag(25, tdfAsciiString, 1, "k");
  Tif.StripExif();
  EXPECT_FALSE(Tif.HasExif());
  EXPECT_FALSE(Tif.HasIptc());
  EXPECT_FALSE(Tif.HasThumbnail());
  ASSERT_EQ(Main->Tags()->Count(), 1);
  EXPECT_EQ(Main->Tags()->Tag(0)->TagNumber(), 256);
  EXPECT_EQ(Tif.GPSIFD()->Tags()->Count(), 0);
}

TEST(TifTest, FindTagOrderAndThumbnailChoice) {
  TTif Tif;
  // The same tag number in three places shows the lookup order: the main directories first, then
  // exif, with IPTC not reached before either.
  Tif.ExifIFD()->Tags()->AddTag(5, tdfUnsignedShort, 1, Le16(2));
  Tif.IPTCIFD()->Tags()->AddTag(5, tdfAsciiString, 1, "x");
  TTifIFD* Main = Tif.IFDs()->AddIFD();
  EXPECT_EQ(Tif.FindTag(5)->DataFormat(), tdfUnsignedShort);
  Main->Tags()->AddTag(5, tdfUnsignedLong, 1, Le32(3));
  EXPECT_EQ(Tif.FindTag(5)->DataFormat(), tdfUnsignedLong);
  EXPECT_EQ(Tif.FindTag(6), nullptr);
  EXPECT_FALSE(Tif.HasThumbnail());
  // The first directory is empty and the second holds a thumbnail, so the second one's thumbnail
  // is returned.
  Tif.IFDs()->AddIFD()->SetThumbnail("second");
  EXPECT_EQ(Tif.GetThumbnail(), "second");
  Tif.ExifIFD()->SetThumbnail("exif");
  // A thumbnail in the exif directory takes precedence over one in the main chain.
  EXPECT_EQ(Tif.GetThumbnail(), "exif");
  EXPECT_TRUE(Tif.HasIptc());
}

// Inputs the fuzzer found (first byte: how the rest is read, as in the fuzz
// target). Each loads, writes in both orders and reads back without error.
TEST(TifTest, FuzzFindingsLoadCleanly) {
  static const char* const Exts[] = {".jpg", ".tif", ".raf", ".mrw", ".nef"};
  const std::string Dir = std::string(VEV_TEST_DATA) + "/metadata/tif/fuzz/";
  int Files = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir)) {
    TMemoryStream Raw;
    Raw.LoadFromFile(Entry.path().string());
    ASSERT_GT(Raw.Size(), 1);
    // The first byte picks the extension by its value mod 5 and is not part of the input.
    TMemoryStream In(std::vector<uint8_t>(Raw.Data().begin() + 1, Raw.Data().end()));
    TTif Tif;
    try {
      Tif.LoadFromStream(In, Exts[Raw.Data()[0] % 5]);
    } catch (const Exception&) {
      // Inputs that throw on load are skipped and not counted.
      continue;
    }
    Tif.LoadMakerNotes();
    for (TTifByteOrder Order : {tboIntel, tboMotorola}) {
      TMemoryStream Out;
      ASSERT_NO_THROW(Tif.WriteTiffBlock(Out, Order, true)) << Entry.path();
      Out.SetPosition(0);
      TTif Back;
      ASSERT_NO_THROW(Back.LoadFromStream(Out, ".tif")) << Entry.path();
    }
    TMemoryStream Rewritten;
    try {
      // A throw here is tolerated; only loading, maker notes, block writing and reading back must
      // not throw.
      Tif.WriteIntoFile(In, Rewritten);
    } catch (const Exception&) {
    }
    ++Files;
  }
  // At least one finding must get past loading, so an empty folder fails the test.
  EXPECT_GE(Files, 1);
}

TEST(TifTest, FloatValuesBeyondTheIntegerRangeAreClamped) {
  TTifTag Tag;
  Tag.SetDataFormat(tdfDoubleFloat);
  // -7.0221e307 and 1e300 lie far outside int64, so they clamp to its minimum and maximum. 2.5
  // gives 2, and index 3, past the three values, gives 0.
  const double Values[] = {-7.0221e307, 1e300, 2.5};
  std::string Data(reinterpret_cast<const char*>(Values), sizeof(Values));
  Tag.SetData(Data);
  EXPECT_EQ(Tag.IntValue(0), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(Tag.IntValue(1), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Tag.IntValue(2), 2);
  EXPECT_EQ(Tag.IntValue(3), 0);
}

}  // namespace
}  // namespace vev
