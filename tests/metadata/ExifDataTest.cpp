// The EXIF reader on files made by exiftool (checked against exiftool's own
// reading), on hand-made blocks for the edge cases and malformed input, and
// its writers (checked with exiftool -validate and exiv2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "CommandOutput.h"
#include "FileBytes.h"
#include "PeerRequirement.h"
#include "formats/JpegGraphic.h"
#include "metadata/ExifData.h"
#include "metadata/IptcData.h"
#include "platform/Exception.h"

namespace vev {
namespace {

using test::ReadFileBytes;

namespace fs = std::filesystem;
// Fixture directory under the build's test data root; each fixture name is appended to it
// directly, so it keeps its trailing slash.
const std::string Dir = std::string(VEV_TEST_DATA) + "/metadata/exif/";

// Writes the bytes in binary mode so that CR and LF bytes in a JPEG go out unchanged; a failed
// open or write is not reported.
void WriteAll(const std::string& Name, const std::string& Bytes) {
  std::ofstream Out(Name, std::ios::binary);
  Out << Bytes;
}

// Stderr is merged into the captured text, so tool warnings and errors show up in the string that
// the callers search.
std::string Shell(const std::string& Command) {
  return test::CommandOutput(Command + " 2>&1");
}

// The shared scratch directory is created on every call, and create_directories does nothing when
// it already exists; a name used twice points at the same file, which is then overwritten.
std::string TempName(const std::string& Name) {
  const fs::path D = fs::path(::testing::TempDir()) / "vev-exif-test";
  fs::create_directories(D);
  return (D / Name).string();
}

// ---- hand-made TIFF blocks

struct TEntry {
  // Type follows the TIFF codes used below: 2 text, 3 short, 4 long, 5 rational, 7 undefined.
  // Count is the element count written to the entry, and it is never checked against Data, so the
  // malformed tests can declare counts that the bytes do not back.
  uint16_t Tag, Type;
  uint32_t Count;
  // Its length alone decides placement: four bytes or fewer go inline in the entry, anything
  // longer goes out of line.
  std::string Data;  // already in the block's order
};

struct TBlock {
  // True writes big-endian ("MM") and false writes little-endian ("II"); every helper below
  // follows it, so one TBlock builds a whole block in one order.
  bool MM;
  std::string U16(uint32_t V) const {
    return MM ? std::string{char(V >> 8), char(V)} : std::string{char(V), char(V >> 8)};
  }
  std::string U32(uint32_t V) const {
    return MM ? std::string{char(V >> 24), char(V >> 16), char(V >> 8), char(V)}
              : std::string{char(V), char(V >> 8), char(V >> 16), char(V >> 24)};
  }
  // A rational is a numerator long followed by a denominator long, 8 bytes, so it always goes out
  // of line.
  std::string Rat(uint32_t N, uint32_t D) const { return U32(N) + U32(D); }
  TEntry Short(uint16_t Tag, uint16_t V) const { return {Tag, 3, 1, U16(V)}; }
  TEntry Long(uint16_t Tag, uint32_t V) const { return {Tag, 4, 1, U32(V)}; }
  TEntry Rational(uint16_t Tag, uint32_t N, uint32_t D) const { return {Tag, 5, 1, Rat(N, D)}; }
  TEntry Ascii(uint16_t Tag, const std::string& S) const {
    // The terminating NUL is counted, so "Maker" gets count 6 and 6 data bytes, which puts it out
    // of line.
    return {Tag, 2, static_cast<uint32_t>(S.size() + 1), S + '\0'};
  }
  size_t IfdSize(const std::vector<TEntry>& E) const {
    // A 2-byte entry count, 12 bytes per entry and a 4-byte next-directory link give 6 + 12n.
    // Out-of-line data is padded to even length; one "Maker" entry gives 6 + 12 + 6 = 24.
    size_t N = 6 + 12 * E.size();
    for (const TEntry& X : E)
      if (X.Data.size() > 4) N += X.Data.size() + X.Data.size() % 2;
    return N;
  }
  std::string Ifd(const std::vector<TEntry>& E, uint32_t At, uint32_t Next = 0) const {
    std::string Head = U16(static_cast<uint32_t>(E.size())), Data;
    // Out-of-line data starts right after the next link, so a directory at 8 with two entries puts
    // its first data at 8 + 6 + 24 = 38.
    uint32_t DataPos = At + 6 + 12 * static_cast<uint32_t>(E.size());
    for (const TEntry& X : E) {
      Head += U16(X.Tag) + U16(X.Type) + U32(X.Count);
      if (X.Data.size() <= 4) {
        // Inline values sit left-justified in the 4-byte field, with zero padding after them.
        Head += X.Data + std::string(4 - X.Data.size(), '\0');
      } else {
        // The offset is absolute within the block, because At was the directory's own absolute
        // position.
        Head += U32(DataPos + static_cast<uint32_t>(Data.size()));
        Data += X.Data;
        // The pad byte keeps every later value on an even offset, matching the extra byte IfdSize
        // counted.
        if (X.Data.size() % 2) Data += '\0';
      }
    }
    // The layout is count, entries, next link, then data, the order IfdSize and DataPos assume.
    return Head + U32(Next) + Data;
  }
  // Header, IFD0 (with pointers to the EXIF and GPS directories when given).
  std::string Tiff(std::vector<TEntry> Ifd0, const std::vector<TEntry>& Exif = {},
                   const std::vector<TEntry>& Gps = {}) const {
    // The pointer entries are added first with a placeholder 0, so IfdSize below counts them in
    // IFD0's size before the real offsets are known.
    if (!Exif.empty()) Ifd0.push_back(Long(0x8769, 0));
    if (!Gps.empty()) Ifd0.push_back(Long(0x8825, 0));
    // The 8-byte header comes before IFD0 at offset 8, and the EXIF directory follows IFD0
    // directly.
    const uint32_t ExifAt = 8 + static_cast<uint32_t>(IfdSize(Ifd0));
    // The GPS directory follows the EXIF directory, or IFD0 itself when there is no EXIF
    // directory.
    const uint32_t GpsAt = ExifAt + (Exif.empty() ? 0 : static_cast<uint32_t>(IfdSize(Exif)));
    for (TEntry& X : Ifd0) {
      // Patching only the value bytes leaves the size unchanged, since a long is inline, so ExifAt
      // and GpsAt stay valid.
      if (X.Tag == 0x8769) X.Data = U32(ExifAt);
      if (X.Tag == 0x8825) X.Data = U32(GpsAt);
    }
    // The byte order mark, the magic 42 and the offset 8 of IFD0, written in the block's own
    // order.
    std::string S = (MM ? "MM" : "II") + U16(42) + U32(8) + Ifd(Ifd0, 8);
    if (!Exif.empty()) S += Ifd(Exif, ExifAt);
    if (!Gps.empty()) S += Ifd(Gps, GpsAt);
    return S;
  }
};

std::string Segment(uint8_t Marker, const std::string& Body) {
  // The JPEG length field counts its own two bytes but not the marker, and it is stored big-endian
  // whatever the TIFF order.
  const size_t L = Body.size() + 2;
  return std::string{'\xFF', static_cast<char>(Marker), static_cast<char>(L >> 8),
                     static_cast<char>(L & 0xFF)} +
         Body;
}
std::string ExifSegment(const std::string& Tiff) {
  // The six-byte "Exif\0\0" header precedes the TIFF data inside APP1.
  return Segment(0xE1, std::string("Exif\0\0", 6) + Tiff);
}
std::string Jpeg(const std::string& Segments) {
  return "\xFF\xD8" + Segments + Segment(0xDA, std::string(6, '\0')) + "scan\xFF\xD9";
}

// Every decoded tag's raw bytes lie inside the block and match it.
void ExpectRawInsideBlock(const TImageInfo& Info) {
  for (const TTagEntry& E : Info.Tags()) {
    // RawOffset is 1-based, so 0 marks a tag without a position in the block, such as one added
    // through AddTag.
    if (E.RawOffset == 0) continue;
    ASSERT_GE(E.RawOffset, 1);
    // This bound check comes before substr, so an entry pointing past the end fails here instead
    // of yielding a short string.
    ASSERT_LE(static_cast<size_t>(E.RawOffset - 1 + E.Size), Info.Block().size()) << E.Name;
    EXPECT_EQ(
        Info.Block().substr(static_cast<size_t>(E.RawOffset - 1), static_cast<size_t>(E.Size)),
        E.Raw);
  }
}

// ---- fixtures written by exiftool

void CheckDecodedTags(const std::string& Param) {
  TimgData D;
  ASSERT_TRUE(D.ProcessFile(Dir + Param));
  EXPECT_EQ(D.ErrorText(), "<none>");
  TImageInfo* I = D.ImageInfo();
  ASSERT_NE(I, nullptr);
  // The fixture's byte order is encoded in its file name, so "MM" in the name must match
  // big-endian decoding.
  EXPECT_EQ(I->MotorolaOrder(), Param.find("MM") != std::string::npos);
  EXPECT_EQ(I->CameraMake(), "Test Maker");
  EXPECT_EQ(I->CameraModel(), "Model X1");
  EXPECT_EQ(I->DateTime(), "2024:05:06 07:08:09");
  EXPECT_EQ(I->ExifVersion(), "0232");
  EXPECT_EQ(I->Flash(), 25);
  EXPECT_EQ(I->UserComment(), "hello comment");
  const std::map<std::string, std::string> Expected = {
      {"Orientation", "CounterClockwise 90\xC2\xB0"},
      {"FNumber", "F2.8"},
      {"ExposureTime", "1/60 sec"},
      {"ShutterSpeedValue", "0.0156 sec (1/64)"},
      {"ApertureValue", "F2.8"},  // the stored APEX value 2.97
      {"Flash", "On, auto mode"},
      {"ISOSpeedRatings", "200"},
      {"ExposureProgram", "Aperture priority"},
      {"MeteringMode", "MultiSegment"},
      {"LightSource", "Flash"},
      {"FocalLength", "10.00 mm"},
      {"ColorSpace", "sRGB"},
      {"ExposureBiasValue", "-1/3"},
      {"SceneCaptureType", "Landscape"},
      {"Contrast", "Hard"},
      {"ComponentsConfiguration", "YCbCr"},
      {"XResolution", "72.00"},
      {"ResolutionUnit", "Inch"},
      {"FocalPlaneResolutionUnit", "Inch"},
      {"Title", "AB"},
      {"UserComment", "hello comment"},
      {"GPSLatitude", "52 Degrees 30 Minutes 45 Seconds"},
      {"GPSLongitude", "13 Degrees 15 Minutes 0 Seconds"},
      {"GPSLatitudeRef", "N"},
      {"GPSAltitudeRef", "Sealevel"},
      {"GPSTimeStamp", "12:34:56"},
      {"GPSVersionID", "2, 3, 0, 0"},
      {"InteroperabilityIndex", "R98"},
      {"FocalLengthin35mmFilm", "14.17"},
  };
  // Each value is the formatted text, so this checks the tables and format strings as well as the
  // raw reading.
  for (const auto& [Name, Value] : Expected) EXPECT_EQ(I->LookupTagValue(Name), Value) << Name;
  const std::map<std::string, std::string> Groups = {{"Make", "IFD0"},
                                                     {"ExposureTime", "EXIF"},
                                                     {"GPSLatitude", "GPS"},
                                                     {"InteroperabilityIndex", "Interop"}};
  // LookupTagIndex must find each name, since its result indexes Tags() without a check.
  for (const auto& [Name, Group] : Groups)
    EXPECT_EQ(I->Tags()[static_cast<size_t>(I->LookupTagIndex(Name))].Group, Group) << Name;
  EXPECT_EQ(I->Width(), 3000);
  EXPECT_EQ(I->Height(), 2000);
  EXPECT_NE(I->Dump().find("\r\nCamera Maker = Test Maker"), std::string::npos);
  EXPECT_NE(I->Dump().find("\r\nExposure Time = 1/60 sec"), std::string::npos);
  ExpectRawInsideBlock(*I);
  EXPECT_TRUE(I->Warnings().empty());
  // The TIFF fixture has no thumbnail directory, IPTC or comment section, so these checks apply to
  // the JPEGs only.
  if (!I->TiffBased()) {
    // The thumbnail directory is listed apart.
    ASSERT_FALSE(I->ThumbnailTags().empty());
    EXPECT_EQ(I->ThumbnailTags()[0].Group, "IFD1");
    // IFD1 entries must appear only in ThumbnailTags, never mixed into the main list.
    for (const TTagEntry& E : I->Tags()) EXPECT_NE(E.Group, "IFD1");
    EXPECT_GT(I->ThumbnailOffset(), 0u);
    EXPECT_EQ(D.SummaryLine(), "Test Maker-Model X1 2024:05:06 10.00 mm F2.8 ISO-200 Flash");
    ASSERT_NE(D.IptcData(), nullptr);
    EXPECT_EQ(D.IptcData()->GetRecordValue("Keywords", ""), "sun,sea,sky");
    EXPECT_EQ(D.IptcData()->GetRecordValue("City", ""), "Berlin");
    EXPECT_TRUE(D.HasCommentSection());
    // Sections are kept with their two length bytes in front, so these are skipped before
    // comparing the text.
    EXPECT_EQ(D.CommentSection().substr(2), "a comment");
  }
}

// Every tag exiftool finds in the IFD0, EXIF, GPS and interoperability
// directories is decoded by us with the same stored numbers or text.
void CheckAgainstExiftool(const std::string& Param) {
  TimgData D;
  ASSERT_TRUE(D.ProcessFile(Dir + Param));
  const TImageInfo& I = *D.ImageInfo();
  const std::map<std::string, std::string> GroupOf = {
      {"IFD0", "IFD0"}, {"ExifIFD", "EXIF"}, {"GPS", "GPS"}, {"InteropIFD", "Interop"}};
  // -n asks for numbers instead of printed values, -a keeps duplicates, -G1 names the directory,
  // -D adds the decimal tag id, and -s -s gives bare tag names; the result is one "[Group] id
  // Name: value" line per tag.
  std::istringstream Lines(Shell("exiftool -n -a -G1 -D -s -s -EXIF:all '" + Dir + Param + "'"));
  std::string Line;
  int Compared = 0;
  while (std::getline(Lines, Line)) {
    // "[Group] id Name: value"
    const size_t Close = Line.find("] "), Colon = Line.find(": ");
    if (Line.empty() || Line[0] != '[' || Close == std::string::npos || Colon == std::string::npos)
      continue;
    const std::string Group = Line.substr(1, Close - 1);
    // Groups outside the four directories, such as IFD1 or maker notes, are not compared.
    if (!GroupOf.count(Group)) continue;
    std::istringstream Head(Line.substr(Close + 2));
    int Id;
    Head >> Id;
    const std::string Value = Line.substr(Colon + 2);
    const TTagEntry* Found = nullptr;
    for (const TTagEntry& E : I.Tags())
      if (E.Tag == Id && E.Group == GroupOf.at(Group) && E.SourceId == 0 && E.Size > 0) Found = &E;
    // The lookup runs before this skip, so these ids are counted as compared without an assertion
    // that they were found.
    if (Id == 0x0201 || Id == 0x0202 || Id == 0x0111 || Id == 0x0117) continue;  // offsets move
    ASSERT_NE(Found, nullptr) << Line;
    if (Found->DataFormat == 2) {
      // Text is compared up to its first NUL, because exiftool does not print the terminator or
      // any padding after it.
      EXPECT_EQ(Found->Raw.substr(0, Found->Raw.find('\0')), Value) << Line;
    } else if (Group == "GPS" && (Id == 2 || Id == 4 || Id == 20 || Id == 22)) {
      // exiftool gives the coordinate in degrees even with -n.
      const auto Parts = FormatTagValue(Found->Raw, Found->DataFormat, "", "", I.MotorolaOrder());
      std::istringstream List(Parts);
      std::string Deg, M, S;
      std::getline(List, Deg, ',');
      std::getline(List, M, ',');
      std::getline(List, S, ',');
      // Degrees, minutes and seconds are combined the way exiftool gives them; 52, 30 and 45 give
      // 52 + 0.5 + 0.0125 = 52.5125.
      EXPECT_NEAR(ParseFraction(Deg) + ParseFraction(M) / 60 + ParseFraction(S) / 3600,
                  std::stod(Value), 1e-9)
          << Line;
    } else if (Id == 0x9201 || Id == 0x9202 || Id == 0x9205) {
      // APEX values: exiftool gives the exposure time or the F-number.
      const double V = RawNumericValue(Found->Raw, Found->DataFormat, I.MotorolaOrder());
      // 0x9201 becomes a time of 2^-V, so V = 6 gives 1/64. The other two become an F-number of
      // 2^(V/2), so 2.97 gives about 2.80.
      EXPECT_NEAR(Id == 0x9201 ? std::pow(2.0, -V) : std::pow(2.0, V / 2), std::stod(Value), 1e-6)
          << Line;
    } else if (Found->DataFormat != 7 && Found->Tag < 0x9C9B) {
      // Numbers: every element against exiftool's (which joins a time with ":").
      std::string Spaced = Value;
      // exiftool writes a time as "12:34:56", so colons become spaces and each part is read as its
      // own number.
      std::replace(Spaced.begin(), Spaced.end(), ':', ' ');
      std::istringstream Numbers(Spaced);
      const std::string Ours =
          FormatTagValue(Found->Raw, Found->DataFormat, "", "", I.MotorolaOrder(), 1 << 20);
      std::istringstream OurList(Ours);
      std::string Item;
      double Theirs;
      while (std::getline(OurList, Item, ',')) {
        ASSERT_TRUE(Numbers >> Theirs) << Line;
        // The tolerance is relative for large values and 1e-6 absolute below 1, which absorbs
        // rounding in the printed fractions.
        EXPECT_NEAR(ParseFraction(Item), Theirs, 1e-6 * std::max(1.0, std::fabs(Theirs))) << Line;
      }
      // After all our elements, exiftool must have none left, so a list shorter than exiftool's
      // also fails.
      EXPECT_FALSE(Numbers >> Theirs) << Line;
    }
    ++Compared;
  }
  // A lower bound on the count keeps a run that parsed no lines, for example because the output
  // format changed, from passing silently.
  EXPECT_GT(Compared, 40);
}

// Both byte orders of JPEG, plus a big-endian TIFF that exercises the TIFF-based path.
const char* const Fixtures[] = {"tags-II.jpg", "tags-MM.jpg", "tags-MM.tif"};

TEST(ExifFixtureTest, DecodesTheTagsExiftoolWrote) {
  for (const char* Name : Fixtures) {
    SCOPED_TRACE(Name);
    CheckDecodedTags(Name);
  }
}

TEST(ExifFixtureTest, RawValuesAgreeWithExiftool) {
  VEV_REQUIRE_PEER(!Shell("exiftool -ver").empty(), "exiftool");
  for (const char* Name : Fixtures) {
    SCOPED_TRACE(Name);
    CheckAgainstExiftool(Name);
  }
}

TEST(ExifDataTest, CrwFilesAreReadThroughTheirThm) {
  TimgData D;
  EXPECT_TRUE(D.ProcessFile(Dir + "raw-with-thm.crw"));
  EXPECT_EQ(D.ImageInfo()->CameraMake(), "Test Maker");
  // FileName reports the CRW the caller asked for, even though the metadata came from its
  // companion file.
  EXPECT_EQ(D.FileName(), Dir + "raw-with-thm.crw");
  TimgData Alone;
  // A CRW without its companion fails, as do a missing path and a file that is no image.
  EXPECT_FALSE(Alone.ProcessFile(Dir + "raw-alone.crw"));
  EXPECT_FALSE(Alone.ProcessFile(Dir + "missing.jpg"));
  EXPECT_FALSE(Alone.ProcessFile(Dir + "make-fixtures.sh"));
}

TEST(ExifDataTest, FilesWithoutMetadata) {
  TimgData D;
  EXPECT_FALSE(D.ProcessFile(Dir + "plain.jpg"));
  EXPECT_EQ(D.ErrorText(), "Not an EXIF file");
  EXPECT_EQ(D.SummaryLine(), "");
  EXPECT_FALSE(D.ProcessStream("not a jpeg", ".jpg"));
  EXPECT_EQ(D.ErrorText(), "Not an EXIF file");
  // A TIFF whose header the container reader rejects.
  EXPECT_FALSE(
      D.ProcessStream(std::string("II\x07\x00\x08\x00\x00\x00", 8) + std::string(8, '\0'), ".tif"));
  EXPECT_EQ(D.ErrorText(), "Illegal Exif construction");
}

TEST(ExifDataTest, HeaderOnlyStopsAfterTheExifSection) {
  const std::string Bytes = ReadFileBytes(Dir + "tags-II.jpg");
  TimgData D;
  // With the header-only flag, reading stops after the EXIF section, so the IPTC section that
  // follows it is never seen. The upper-case extension is accepted too.
  ASSERT_TRUE(D.ProcessStream(Bytes, ".JPG", true));
  EXPECT_TRUE(D.HasExifSection());
  EXPECT_FALSE(D.HasIptcSection());
  ASSERT_TRUE(D.ProcessStream(Bytes, ".jpg", false));
  EXPECT_TRUE(D.HasIptcSection());
}

// Only the first five sections are looked at for EXIF.
TEST(ExifDataTest, FiveSectionRule) {
  const TBlock B{false};
  const std::string Exif = ExifSegment(B.Tiff({B.Ascii(0x010F, "Maker")}));
  const std::string App2 = Segment(0xE2, "x"), Com = Segment(0xFE, "c");
  struct TCase {
    std::string Segments;
    bool HasExif;
  } Cases[] = {
      {Exif, true},
      {App2 + App2 + App2 + App2 + Exif, false},                // fifth, nothing of ours before
      {App2 + Com + App2 + App2 + Exif, true},                  // fifth after a comment
      {App2 + App2 + App2 + App2 + App2 + App2 + Exif, false},  // seventh
      {Exif + Segment(0xE1, std::string("Exif\0\0", 6) + "II*"), true},  // second APP1 dropped
  };
  for (const TCase& C : Cases) {
    TimgData D;
    D.ProcessStream(Jpeg(C.Segments), ".jpg");
    // The size of the segment string tells the failing case apart in the message.
    EXPECT_EQ(D.HasExifSection(), C.HasExif) << C.Segments.size();
    if (C.HasExif) {
      EXPECT_EQ(D.ImageInfo()->CameraMake(), "Maker");
    }
  }
}

// The decoder's errors stay in ErrorText after a successful scan, so the
// summary line shows them.
TEST(ExifDataTest, DecodeErrorsReachTheSummaryLine) {
  const TBlock B{true};
  struct TCase {
    std::string Section, Error;
  } Cases[] = {
      {Segment(0xE1, std::string("Exix\0\0", 6) + B.Tiff({})), "Incorrect Exif header"},
      {Segment(0xE1, std::string("Exif\0\0", 6) + "XX" + B.U16(42) + B.U32(8)),
       "Invalid Exif alignment marker"},
      {ExifSegment("MM" + B.U16(42) + B.U32(8) + B.U16(500) + std::string(20, '\0')),
       "Illegally sized directory"},
      {ExifSegment("MM" + B.U16(42) + B.U32(0x7FFFFFF0)), "Illegally sized directory"},
  };
  for (const TCase& C : Cases) {
    TimgData D;
    const std::string File = TempName("broken.jpg");
    WriteAll(File, Jpeg(C.Section));
    // ProcessFile still succeeds; the failure is reported only through ErrorText and the summary
    // line, which starts with the file name.
    EXPECT_TRUE(D.ProcessFile(File));
    EXPECT_EQ(D.ErrorText(), C.Error);
    EXPECT_EQ(D.SummaryLine(), "broken.jpg Exif Error: " + C.Error);
  }
}

TEST(ExifDataTest, EdgeCasesOfDecoding) {
  for (bool MM : {false, true}) {
    const TBlock B{MM};
    const std::string Tiff =
        B.Tiff({B.Short(0x0112, 4),
                B.Ascii(0x010F, "NIKON CORPORATION"),
                B.Ascii(0x0110, "D1"),
                // Title "ABCDEF" as two-byte text: all of it is shown.
                {0x9C9B, 1, 14, std::string("A\0B\0C\0D\0E\0F\0\0\0", 14)}},
               {B.Short(0x9210, 2),
                B.Rational(0x920E, 3000, 1),
                B.Rational(0x920F, 3000, 1),
                B.Long(0xA002, 3000),
                B.Long(0xA003, 2000),
                B.Rational(0x920A, 10, 1),
                B.Short(0x9209, 0),
                {0x9201, 10, 1, B.Rat(6, 1)},
                // A UTF-16 comment in the block's order: "H\u00e9".
                {0x9286, 7, 14, std::string("UNICODE\0", 8) + B.U16('H') + B.U16(0xE9) + B.U16(0)}},
               {{0, 1, 4, std::string("\2\3\0\0", 4)},
                B.Short(30, 1),
                {2, 5, 3, B.Rat(52, 1) + B.Rat(3075, 100) + B.Rat(0, 1)}});
    TimgData D;
    ASSERT_TRUE(D.ProcessStream(Jpeg(ExifSegment(Tiff)), ".jpg"));
    const TImageInfo& I = *D.ImageInfo();
    // The value 4 is expected to give empty text, unlike the fixture's value, which gives a
    // direction.
    EXPECT_EQ(I.LookupTagValue("Orientation"), "");
    EXPECT_EQ(I.LookupTagValue("Title"), "ABCDEF");
    // Flash value 0 gives "Off". That is also why the summary line below has no "Flash" word.
    EXPECT_EQ(I.LookupTagValue("Flash"), "Off");
    EXPECT_EQ(I.UserComment(), "H\xC3\xA9");
    EXPECT_EQ(I.LookupTagValue("UserComment"), "H\xC3\xA9");
    EXPECT_EQ(I.LookupTagValue("ShutterSpeedValue"), "0.0156 sec (1/64)");
    // GPS tag 30 is stored as a short 1 and shown as the bare number.
    EXPECT_EQ(I.LookupTagValue("GPSDifferential"), "1");
    // The seconds rational is 0, yet 30.75 minutes print as 30 minutes and 45 seconds, so a
    // fractional minute is carried into the seconds.
    EXPECT_EQ(I.LookupTagValue("GPSLatitude"), "52 Degrees 30 Minutes 45 Seconds");
    // Here 14.17 is derived, not stored. 3000 by 2000 pixels at 3000 per inch is 25.4 by 16.93 mm,
    // a diagonal of 30.53 mm, and 10 mm × 43.27 / 30.53 ≈ 14.17.
    EXPECT_EQ(I.LookupTagValue("FocalLengthin35mmFilm"), "14.17");
    // The derived 35 mm entry is appended last, as a rational shown with an "mm" suffix.
    EXPECT_EQ(I.Tags().back().FormatString, "%s mm");
    EXPECT_EQ(I.Tags().back().DataFormat, 10);
    EXPECT_DOUBLE_EQ(I.GetTagNumber("FocalLength"), 10);
    EXPECT_EQ(I.GetTagInteger("ExifImageWidth"), 3000);
    // An absent tag reads as 0 instead of failing.
    EXPECT_EQ(I.GetTagNumber("Missing"), 0);
    // Nikon without ISOSpeedRatings: the maker note's "ISO Speed" entry.
    TImageInfo& W = *D.ImageInfo();
    W.AddTag("ISO Speed", "0, 400", 3);
    // Added entries are marked with SourceId 1, which the exiftool comparison above relies on to
    // skip them.
    EXPECT_EQ(W.Tags().back().SourceId, 1);
    // The second number of "0, 400" becomes the ISO. An empty date leaves a double space, and no
    // F-number or flash word appears, since neither is present.
    EXPECT_EQ(D.SummaryLine(), "NIKON CORPORATION-D1  10.00 mm ISO-400");
  }
}

TEST(ExifDataTest, ControlBytesBehindAMultiByteLeadAreShownAsDots) {
  const TBlock B{false};
  // 0xC8 starts a two-byte sequence, but the next byte is a control byte.
  const std::string Tiff = B.Tiff({{0xA40B, 7, 6,
                                    std::string("\xC8\x01"
                                                "AB\xC3\xA9",
                                                6)}});
  TimgData D;
  ASSERT_TRUE(D.ProcessStream(Jpeg(ExifSegment(Tiff)), ".jpg"));
  // The lone lead byte is kept, the control byte after it becomes a dot, and the valid two-byte é
  // passes through; text of the undefined type is shown in quotes.
  EXPECT_EQ(D.ImageInfo()->LookupTagValue("DeviceSettingDescription"), "\"\xC8.AB\xC3\xA9\"");
}

TEST(ExifDataTest, UndefinedCodesGoThroughTheirTables) {
  const TBlock B{true};
  const std::string Tiff =
      B.Tiff({}, {{0xA300, 7, 1, std::string("\x03", 1)}, {0xA301, 7, 1, std::string("\x01", 1)}});
  TimgData D;
  ASSERT_TRUE(D.ProcessStream(Jpeg(ExifSegment(Tiff)), ".jpg"));
  // FileSource and SceneType are single undefined bytes, and each is looked up in its own value
  // table like a short would be.
  EXPECT_EQ(D.ImageInfo()->LookupTagValue("FileSource"), "Digital Still Camera");
  EXPECT_EQ(D.ImageInfo()->LookupTagValue("SceneType"), "Directly Photographed");
}

TEST(ExifDataTest, A35mmValueStoredByTheCameraIsNotDerived) {
  const TBlock B{false};
  TimgData D;
  ASSERT_TRUE(D.ProcessStream(
      Jpeg(ExifSegment(
          B.Tiff({}, {B.Short(0xA405, 50), B.Rational(0x920A, 10, 1), B.Short(0x9210, 2),
                      B.Rational(0x920E, 300, 1), B.Rational(0x920F, 300, 1), B.Long(0xA002, 30),
                      B.Long(0xA003, 20)}))),
      ".jpg"));
  int Count = 0;
  // The stored 35 mm tag appears exactly once. A derived entry would be a second one, and from
  // these numbers its value would not be 50.
  for (const TTagEntry& E : D.ImageInfo()->Tags()) Count += E.Tag == 0xA405;
  EXPECT_EQ(Count, 1);
  EXPECT_EQ(D.ImageInfo()->LookupTagValue("FocalLengthin35mmFilm"), "50.00 mm");
}

// Hostile blocks: offsets and counts out of range, directories referring back,
// huge counts, truncated sections. Nothing raises; what is bad is skipped.
TEST(ExifDataTest, MalformedBlocksAreBounded) {
  const TBlock B{false};
  std::vector<std::string> Blocks;
  // ExifOffset pointing at IFD0 itself, GPS pointing at the EXIF directory.
  Blocks.push_back("II" + B.U16(42) + B.U32(8) + B.U16(3) + B.U16(0x8769) + B.U16(4) + B.U32(1) +
                   B.U32(8) + B.U16(0x8825) + B.U16(4) + B.U32(1) + B.U32(8) + B.U16(0x014A) +
                   B.U16(4) + B.U32(2) + B.U32(8 + 2) + B.U32(0));
  // A value offset far outside, a count whose byte size overflows 32 bits,
  // a huge count of doubles, an unknown data type.
  Blocks.push_back(B.Tiff({{0x010E, 2, 100, B.U32(0x7FFFFFFF)},
                           {0x0111, 4, 0x40000001, B.U32(8)},
                           {0x0140, 12, 0xFFFFFFFF, B.U32(16)},
                           {0x0112, 99, 1, B.U32(1)},
                           B.Ascii(0x010F, "ok")}));
  // The thumbnail link pointing back at IFD0.
  Blocks.push_back("II" + B.U16(42) + B.U32(8) + B.U16(1) + B.U16(0x0112) + B.U16(3) + B.U32(1) +
                   B.U16(1) + B.U16(0) + B.U32(8));
  // Each block is also read with its last 7 and 13 bytes cut off, so that entries and links end
  // past the data.
  for (size_t k = 0; k < Blocks.size(); ++k) {
    for (size_t Cut : {size_t{0}, size_t{7}, size_t{13}}) {
      // min keeps a cut longer than the block from underflowing size() - Cut.
      std::string Tiff = Blocks[k].substr(0, Blocks[k].size() - std::min(Cut, Blocks[k].size()));
      TimgData D;
      D.ProcessStream(Jpeg(ExifSegment(Tiff)), ".jpg");
      ASSERT_NE(D.ImageInfo(), nullptr);
      ExpectRawInsideBlock(*D.ImageInfo());
      // The cap on the tag count shows the self-references were not followed in a loop that
      // appends tags.
      EXPECT_LE(D.ImageInfo()->Tags().size(), 16u) << k;
    }
  }
  TimgData D;
  D.ProcessStream(Jpeg(ExifSegment(Blocks[1])), ".jpg");
  // The bad entries are skipped one by one, and the valid Make after them is still decoded; each
  // skip leaves a warning.
  EXPECT_EQ(D.ImageInfo()->LookupTagValue("Make"), "ok");
  EXPECT_FALSE(D.ImageInfo()->Warnings().empty());
  D.ProcessStream(Jpeg(ExifSegment(Blocks[0])), ".jpg");
  EXPECT_FALSE(D.ImageInfo()->Warnings().empty());
  // A section cut short inside the file, and a length below 2.
  const std::string Whole = ReadFileBytes(Dir + "tags-MM.jpg");
  // Cuts at 30 and 200 bytes fall inside the fixture's first segments, and size - 1 loses only the
  // EOI byte.
  for (size_t Len : {size_t{30}, size_t{200}, Whole.size() - 1}) {
    TimgData T;
    T.ProcessStream(Whole.substr(0, Len), ".jpg");
    if (T.ImageInfo()) ExpectRawInsideBlock(*T.ImageInfo());
  }
  TimgData Short;
  // An APP1 length of 1 is below the minimum of 2 for the field itself, so the stream is refused.
  EXPECT_FALSE(Short.ProcessStream(std::string("\xFF\xD8\xFF\xE1\x00\x01", 6), ".jpg"));
}

TEST(ExifDataTest, SetTagValueWritesByWidthAndOrder) {
  for (const char* Name : {"tags-II.jpg", "tags-MM.jpg"}) {
    TimgData D;
    ASSERT_TRUE(D.ProcessFile(Dir + Name));
    TImageInfo& I = *D.ImageInfo();
    // The name lookup ignores case, and the value is written in the block's byte order and width.
    EXPECT_TRUE(I.SetTagValue("colorspace", 65535));
    EXPECT_EQ(I.LookupTagValue("ColorSpace"), "AdobeRGB");
    // Only integer tags can be set, so a rational or an unknown name returns false and changes
    // nothing.
    EXPECT_FALSE(I.SetTagValue("FNumber", 3));  // a rational
    EXPECT_FALSE(I.SetTagValue("NoSuchTag", 3));
    EXPECT_TRUE(I.SetTagValue("ExifImageWidth", 4321));
    // The block itself changed: read it again.
    TimgData Again;
    // ExifSection() starts with its length bytes, which are dropped because Segment writes a fresh
    // length.
    ASSERT_TRUE(Again.ProcessStream(Jpeg(Segment(0xE1, D.ExifSection().substr(2))), ".jpg"));
    EXPECT_EQ(Again.ImageInfo()->LookupTagValue("ColorSpace"), "AdobeRGB");
    EXPECT_EQ(Again.ImageInfo()->Width(), 4321);
  }
}

TEST(ExifDataTest, MakerNotesGoToTheDecoderHook) {
  const TBlock B{false};
  const std::string Tiff = B.Tiff({B.Ascii(0x010F, "Maker")}, {{0x927C, 7, 6, "NOTE12"}});
  TimgData Plain;
  ASSERT_TRUE(Plain.ProcessStream(Jpeg(ExifSegment(Tiff)), ".jpg"));
  EXPECT_FALSE(Plain.ImageInfo()->MakerNoteRecognised());
  EXPECT_EQ(Plain.ImageInfo()->MakerNote(), "NOTE12");
  std::string Seen;
  // The decoder is process-wide state, so it is reset right after the read below; otherwise it
  // would run for every later test.
  TImageInfo::SetMakerNoteDecoder([&Seen](TImageInfo& Info) {
    Seen = Info.MakerNote();
    Info.AddTag("Note Field", "x", 2);
    return true;
  });
  TimgData D;
  ASSERT_TRUE(D.ProcessStream(Jpeg(ExifSegment(Tiff)), ".jpg"));
  TImageInfo::SetMakerNoteDecoder(nullptr);
  EXPECT_EQ(Seen, "NOTE12");
  // The hook's true return marks the note as recognised, and tags it adds show up in the normal
  // list.
  EXPECT_TRUE(D.ImageInfo()->MakerNoteRecognised());
  EXPECT_EQ(D.ImageInfo()->LookupTagValue("Note Field"), "x");
  const TTagEntry& Note =
      D.ImageInfo()->Tags()[static_cast<size_t>(D.ImageInfo()->LookupTagIndex("MakerNote"))];
  // The MakerNote entry's offset must point at the note's own bytes in the block.
  EXPECT_EQ(D.ImageInfo()->Block().substr(static_cast<size_t>(Note.RawOffset - 1), 6), "NOTE12");
}

// ---- writers

// The segments of a JPEG file up to the scan: marker and bytes after FF marker.
std::vector<std::pair<int, std::string>> Segments(const std::string& J) {
  std::vector<std::pair<int, std::string>> List;
  // Reading starts after the 2-byte SOI and stops at the scan or at the first byte that is no
  // marker.
  size_t Pos = 2;
  while (Pos + 4 <= J.size() && static_cast<unsigned char>(J[Pos]) == 0xFF) {
    const int M = static_cast<unsigned char>(J[Pos + 1]);
    if (M == 0xDA) break;
    const size_t L =
        static_cast<unsigned char>(J[Pos + 2]) << 8 | static_cast<unsigned char>(J[Pos + 3]);
    // Each body keeps its two length bytes, so callers skip them with substr(2).
    List.emplace_back(M, J.substr(Pos + 2, L));
    Pos += 2 + L;
  }
  return List;
}

void ExpectPeersAccept(const std::string& File) {
  if (!Shell("exiftool -ver").empty()) {
    // exiftool's validation must print no warning and must report the file as OK.
    const std::string Out = Shell("exiftool -validate -warning -a '" + File + "'");
    EXPECT_EQ(Out.find("Warning"), std::string::npos) << Out;
    EXPECT_NE(Out.find("OK"), std::string::npos) << Out;
  }
  if (!Shell("exiv2 --version").empty()) {
    // The redirection sends exiv2's stdout to /dev/null and its stderr into the capture, so any
    // error message makes the output non-empty.
    const std::string Out = Shell("exiv2 -pa '" + File + "' 2>&1 >/dev/null");
    EXPECT_EQ(Out, "") << Out;
  }
}

TEST(ExifDataTest, WrittenJpegKeepsTheSectionsAndFollowsTheResize) {
  for (const char* Name : {"tags-II.jpg", "tags-MM.jpg"}) {
    const std::string Original = ReadFileBytes(Dir + Name);
    const auto OrigSegs = Segments(Original);
    TimgData D;
    ASSERT_TRUE(D.ProcessFile(Dir + Name));
    TJpegGraphic G;
    G.NewImage(5, 4, ifTrueColor, nullptr, 72, 72);
    const std::string Target = TempName(std::string("resized-") + Name);
    D.WriteJpegWithMetadata(G, Target, 5, 4);
    const std::string Written = ReadFileBytes(Target);
    const auto Segs = Segments(Written);
    ASSERT_GE(Segs.size(), 3u);
    // The written order is EXIF, IPTC and comment, whatever order the source file had.
    EXPECT_EQ(Segs[0].first, 0xE1);
    EXPECT_EQ(Segs[1].first, 0xED);
    EXPECT_EQ(Segs[2].first, 0xFE);
    for (const auto& S : OrigSegs) {
      if (S.first == 0xED) {
        EXPECT_EQ(S.second, Segs[1].second);
      }
      if (S.first == 0xFE) {
        EXPECT_EQ(S.second, Segs[2].second);
      }
      if (S.first == 0xE1 && S.second.compare(2, 4, "Exif") == 0) {
        ASSERT_EQ(S.second.size(), Segs[0].second.size());
        size_t Diff = 0;
        for (size_t i = 0; i < S.second.size(); ++i) Diff += S.second[i] != Segs[0].second[i];
        // Only width and height were rewritten in place. 5 and 4 fit in one byte, so each field
        // changes one or two bytes, and the section keeps its size.
        EXPECT_GE(Diff, 2u);  // the width and the height (16-bit fields)
        EXPECT_LE(Diff, 4u);
      }
    }
    TimgData Back;
    ASSERT_TRUE(Back.ProcessFile(Target));
    EXPECT_EQ(Back.ImageInfo()->LookupTagValue("ExifImageWidth"), "5");
    EXPECT_EQ(Back.ImageInfo()->LookupTagValue("ExifImageLength"), "4");
    EXPECT_EQ(Back.ImageInfo()->CameraMake(), "Test Maker");
    EXPECT_EQ(Back.IptcData()->GetRecordValue("Keywords", ""), "sun,sea,sky");
    ExpectPeersAccept(Target);
    TJpegGraphic Check;
    Check.LoadFromFile(Target);
    EXPECT_EQ(Check.GetWidth(), 5);

    // Without a resize the EXIF section is kept byte for byte.
    TimgData Same;
    ASSERT_TRUE(Same.ProcessFile(Dir + Name));
    const std::string Target2 = TempName(std::string("same-") + Name);
    // This overload takes the compressed bytes of another file instead of a graphic and keeps the
    // EXIF section unchanged.
    Same.WriteJpegWithMetadata(ReadFileBytes(Dir + "plain.jpg"), Target2);
    const auto Segs2 = Segments(ReadFileBytes(Target2));
    for (const auto& S : OrigSegs)
      if (S.first == 0xE1 && S.second.compare(2, 4, "Exif") == 0) {
        EXPECT_EQ(S.second, Segs2[0].second);
      }
    ExpectPeersAccept(Target2);
  }
}

TEST(ExifDataTest, WritingWithoutExifUsesTheHeaderOrADefault) {
  TimgData D;
  D.ProcessStream(Jpeg(Segment(0xFE, "only a comment")), ".jpg");
  // The source has no EXIF section, so the APP0 header of the target bytes, or a default one,
  // comes first.
  const std::string Out = D.BuildJpegWithMetadata(ReadFileBytes(Dir + "plain.jpg"));
  const auto Segs = Segments(Out);
  ASSERT_GE(Segs.size(), 2u);
  EXPECT_EQ(Segs[0].first, 0xE0);
  EXPECT_EQ(Segs[0].second.substr(2, 5), std::string("JFIF\0", 5));
  EXPECT_EQ(Segs[1].first, 0xFE);
  EXPECT_EQ(Segs[1].second.substr(2), "only a comment");
  int App0 = 0;
  for (const auto& S : Segs) App0 += S.first == 0xE0;
  // Exactly one APP0 rules out writing a default one in addition to the one from the target's
  // bytes.
  EXPECT_EQ(App0, 1);
}

TEST(ExifDataTest, AFailedWriteLeavesTheTargetUntouched) {
  TimgData D;
  ASSERT_TRUE(D.ProcessFile(Dir + "tags-II.jpg"));
  const std::string Target = TempName("untouched.jpg");
  WriteAll(Target, "original bytes");
  // Both inputs fail before the target is opened for writing, so its old content survives the
  // exception.
  EXPECT_THROW(D.WriteJpegWithMetadata(std::string("not a jpeg"), Target), Exception);
  EXPECT_EQ(ReadFileBytes(Target), "original bytes");
  // The declared APP0 length of 0x1000 runs past these six bytes.
  const std::string Truncated("\xFF\xD8\xFF\xE0\x10\x00", 6);
  EXPECT_THROW(D.WriteJpegWithMetadata(Truncated, Target), Exception);
  EXPECT_EQ(ReadFileBytes(Target), "original bytes");
}

TEST(ExifDataTest, TiffMetadataGoesIntoAJpegAsAnExifSegment) {
  TimgData D;
  ASSERT_TRUE(D.ProcessFile(Dir + "tags-MM.tif"));
  // ReadingTiff marks the metadata as coming from a TIFF container, whose IFDs are then written as
  // a JPEG EXIF segment.
  EXPECT_TRUE(D.ReadingTiff());
  const std::string Target = TempName("from-tiff.jpg");
  D.WriteJpegWithMetadata(ReadFileBytes(Dir + "plain.jpg"), Target);
  TimgData Back;
  ASSERT_TRUE(Back.ProcessFile(Target));
  EXPECT_EQ(Back.ErrorText(), "<none>");
  EXPECT_EQ(Back.ImageInfo()->CameraMake(), "Test Maker");
  EXPECT_EQ(Back.ImageInfo()->LookupTagValue("FNumber"), "F2.8");
}

}  // namespace
}  // namespace vev

#include "formats/TiffGraphic.h"

namespace vev {
namespace {

TEST(ExifDataTest, WrittenTiffCarriesTheMetadata) {
  // The TIFF tag registration is done before a TIFF graphic with metadata is written.
  RegisterTiffTags();
  TimgData D;
  ASSERT_TRUE(D.ProcessFile(Dir + "tags-MM.tif"));
  TTiffGraphic G;
  G.NewImage(5, 3, ifTrueColor, nullptr, 72, 72);
  const std::string Target = TempName("written.tif");
  // Removing a leftover from an earlier run means the checks below read only what this run wrote.
  fs::remove(Target);
  D.WriteTiffWithMetadata(G, Target);
  TimgData Back;
  ASSERT_TRUE(Back.ProcessFile(Target));
  EXPECT_EQ(Back.ImageInfo()->CameraMake(), "Test Maker");
  EXPECT_EQ(Back.ImageInfo()->LookupTagValue("ExposureTime"), "1/60 sec");
  EXPECT_EQ(Back.ImageInfo()->LookupTagValue("ColorSpace"), "sRGB");
  TTiffGraphic Check;
  Check.LoadFromFile(Target);
  EXPECT_EQ(Check.GetWidth(), 5);
}

// Inputs the fuzzer found: they read without fault.
TEST(ExifDataTest, KeptFuzzerInputs) {
  for (const auto& Entry : fs::directory_iterator(Dir + "crashes")) {
    // .app13 inputs are skipped in this loop, and every other kept input is read as a JPEG stream.
    if (Entry.path().extension() == ".app13") continue;
    TimgData D;
    EXPECT_NO_THROW(D.ProcessStream(ReadFileBytes(Entry.path().string()), ".jpg")) << Entry.path();
    if (D.ImageInfo()) ExpectRawInsideBlock(*D.ImageInfo());
    if (D.IptcData()) {
      EXPECT_NO_THROW(D.IptcData()->UpdateOwnerSection());
      // When IPTC was decoded, rebuilding its owner section and writing a JPEG with a 3 by 2
      // resize must not throw either.
      EXPECT_NO_THROW(D.BuildJpegWithMetadata(ReadFileBytes(Dir + "plain.jpg"), 3, 2));
    }
  }
}

}  // namespace
}  // namespace vev
