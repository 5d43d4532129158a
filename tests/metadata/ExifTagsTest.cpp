// Tag tables, value formatting and the formatters of the EXIF reader.
#include <gtest/gtest.h>

#include "metadata/ExifTags.h"

namespace vev {
namespace {

// Each value is narrowed to char, so 0xFF and the other values above 127 keep their low eight
// bits; this lets the cases below spell raw EXIF bytes as numbers.
std::string Bytes(std::initializer_list<int> List) {
  std::string S;
  for (int B : List) S += static_cast<char>(B);
  return S;
}

TEST(ExifTagsTest, TablesHaveTheirRowsAndTheUnknownTemplate) {
  // Row 249 is ImageUniqueID, so the "Unknown" template with tag 0 is the single row after it, at
  // index 250.
  ASSERT_EQ(ExifTagTable().size(), 251u);
  EXPECT_EQ(ExifTagTable().back().Name, "Unknown");
  EXPECT_EQ(ExifTagTable().back().Tag, 0);
  EXPECT_EQ(ExifTagTable()[0].Tag, 0x0001);
  EXPECT_EQ(ExifTagTable()[249].Name, "ImageUniqueID");
  ASSERT_EQ(GpsTagTable().size(), 31u);
  // Row i of the GPS table carries tag i, so a GPS tag number can index the table directly.
  for (int i = 0; i < GpsTagCount; ++i) EXPECT_EQ(GpsTagTable()[static_cast<size_t>(i)].Tag, i);
  EXPECT_EQ(GpsTagTable()[30].Name, "GPSDifferential");
  EXPECT_EQ(GpsTagTable()[0x17].Name, "GPSDestBearingkRef");
}

TEST(ExifTagsTest, DescriptionsAreFilledFromNames) {
  EXPECT_EQ(DescriptionFromName("ExposureProgram"), "Exposure Program");
  // The expected texts fit a space inserted only where an uppercase letter follows a lowercase
  // one: "ISOSpeed" stays joined and "GPSLatitude" gets no space at all.
  EXPECT_EQ(DescriptionFromName("ISOSpeedRatings"), "ISOSpeed Ratings");
  EXPECT_EQ(DescriptionFromName("GPSLatitude"), "GPSLatitude");
  EXPECT_EQ(ExifTagRow(LookupExifTagByName("ExposureProgram")).Desc, "Exposure Program");
  // A row with a description of its own keeps it instead of the split name.
  EXPECT_EQ(ExifTagRow(LookupExifTagByName("Make")).Desc, "Camera Maker");
  EXPECT_EQ(ExifTagRow(LookupExifTagByName("ISOSpeedRatings")).Desc, "ISO");
  EXPECT_EQ(ExifTagRow(LookupExifTagByName("FNumber")).Desc, "F-Number");
  EXPECT_EQ(ExifTagRow(LookupExifTagByName("FocalLengthin35mmFilm")).Desc,
            "Focal Length in 35mm Film");
  // The row name is streamed on failure so the row without a description can be found.
  for (const TTagEntry& Row : ExifTagTable()) EXPECT_FALSE(Row.Desc.empty()) << Row.Name;
}

TEST(ExifTagsTest, LookupByNameIgnoresCaseAndSkipsTheTemplate) {
  // The result is a row index, so the first row gives 0; the name is matched without regard to
  // case.
  EXPECT_EQ(LookupExifTagByName("interoperabilityindex"), 0);
  EXPECT_EQ(ExifTagRow(LookupExifTagByName("ORIENTATION")).Tag, 0x0112);
  // The first of two rows with one name wins (9210 before A210).
  EXPECT_EQ(ExifTagRow(LookupExifTagByName("FocalPlaneResolutionUnit")).Tag, 0x9210);
  // -1 means no row; the template is never found by name.
  EXPECT_EQ(LookupExifTagByName("Unknown"), -1);
  EXPECT_EQ(LookupExifTagByName("NoSuchTag"), -1);
  const TTagEntry& Row = ExifTagRow(LookupExifTagByName("Orientation"));
  EXPECT_EQ(Row.DecodeTable,
            "1:Normal,3:Rotated 180\xC2\xB0,6:CounterClockwise 90\xC2\xB0,8:Clockwise 90\xC2\xB0");
  EXPECT_EQ(ExifTagRow(LookupExifTagByName("ExposureTime")).FormatString, "%s sec");
  // A row can point to a formatter function instead of, or beside, a pattern.
  EXPECT_EQ(ExifTagRow(LookupExifTagByName("Flash")).Formatter, &FormatFlash);
}

TEST(ExifTagsTest, DecodeTables) {
  const std::string T = ExifTagRow(LookupExifTagByName("Orientation")).DecodeTable;
  EXPECT_EQ(DecodeTableText(T, 6), "CounterClockwise 90\xC2\xB0");
  // A value missing from the table gives an empty text, not the number.
  EXPECT_EQ(DecodeTableText(T, 4), "");
  EXPECT_EQ(DecodeTableText(ExifTagRow(LookupExifTagByName("ColorSpace")).DecodeTable, 65535),
            "AdobeRGB");
  // The pair without a colon is skipped, and later pairs are still searched.
  EXPECT_EQ(DecodeTableText("1:a,bad,2:b", 2), "b");
}

// One call to FormatTagValue: raw bytes, EXIF format code, decode table, pattern, byte order (true
// for big-endian) and the expected text.
struct TValueCase {
  std::string Raw;
  int Format;
  std::string Table, Pattern;
  bool Motorola;
  std::string Expected;
};

TEST(ExifTagsTest, FormatTagValueTable) {
  const std::string Orient = ExifTagRow(LookupExifTagByName("Orientation")).DecodeTable;
  // Traced: 28/10 little-endian is 2.8, so "F%0.1f" gives "F2.8"; with "%s" the fraction is passed
  // as text "1/60"; big-endian 0,6 is 6 and goes through the table; format 10 reads FF FF FF FF as
  // -1; formats 0 and 13 give "0"; 100/10 is 10.00.
  const TValueCase Cases[] = {
      {Bytes({28, 0, 0, 0, 10, 0, 0, 0}), 5, "", "F%0.1f", false, "F2.8"},
      {Bytes({0, 0, 0, 1, 0, 0, 0, 60}), 5, "", "%s sec", true, "1/60 sec"},
      {Bytes({0, 6}), 3, Orient, "", true, "CounterClockwise 90\xC2\xB0"},
      {Bytes({4, 0}), 3, Orient, "", false, ""},
      {Bytes({1, 0, 2, 0, 3, 0}), 3, "", "", false, "1, 2, 3"},
      // Signed values stay signed.
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}), 10, "", "", false, "-1/3"},
      {Bytes({0xFE, 0xFF}), 8, "", "", false, "-2"},
      // At most eight elements.
      {Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}), 1, "", "", false, "1, 2, 3, 4, 5, 6, 7, 8"},
      {Bytes({0, 0, 0xC0, 0x3F}), 11, "", "", false, "1.5"},
      {Bytes({1, 2}), 0, "", "", false, "0"},
      {Bytes({1, 2}), 13, "", "", false, "0"},
      // A zero denominator is no crash: the number is 0.
      {Bytes({5, 0, 0, 0, 0, 0, 0, 0}), 5, "", "%5.2f mm", false, " 0.00 mm"},
      {Bytes({100, 0, 0, 0, 10, 0, 0, 0}), 5, "", "%5.2f mm", false, "10.00 mm"},
  };
  // The array has no case names, so format and pattern identify a failing case.
  for (const TValueCase& C : Cases)
    EXPECT_EQ(FormatTagValue(C.Raw, C.Format, C.Table, C.Pattern, C.Motorola), C.Expected)
        << C.Format << " " << C.Pattern;
}

TEST(ExifTagsTest, PatternsWithWrongConversionsAreNotUsed) {
  // A pattern whose conversions don't fit one argument is dropped and the value is printed alone,
  // yet "%%" still prints a percent sign.
  EXPECT_EQ(FormatWithPattern("%s%s", std::string("x")), "x");
  EXPECT_EQ(FormatWithPattern("%n", 1.0), "1");
  EXPECT_EQ(FormatWithPattern("%5.2f mm", 3.14159), " 3.14 mm");
  EXPECT_EQ(FormatWithPattern("100%% %s", std::string("y")), "100% y");
}

TEST(ExifTagsTest, Fractions) {
  // Blanks around the text are ignored, "1 1/2" adds its whole part to the fraction, and a zero
  // denominator, letters or empty input all give 0.
  EXPECT_DOUBLE_EQ(ParseFraction(" 3/4 "), 0.75);
  EXPECT_DOUBLE_EQ(ParseFraction("1 1/2"), 1.5);
  EXPECT_DOUBLE_EQ(ParseFraction("2.5"), 2.5);
  EXPECT_DOUBLE_EQ(ParseFraction("1/0"), 0);
  EXPECT_DOUBLE_EQ(ParseFraction("abc"), 0);
  EXPECT_DOUBLE_EQ(ParseFraction(""), 0);
}

TEST(ExifTagsTest, Formatters) {
  // The value is a quoted byte string; 1,2,3 reads as YCbCr, while 4,5,6 reads as RGB.
  EXPECT_EQ(FormatComponents("\"" + Bytes({1, 2, 3, 0}) + "\""), "YCbCr");
  EXPECT_EQ(FormatComponents("\"" + Bytes({4, 5, 6, 9}) + "\""), "RGB");
  EXPECT_EQ(FormatComponents(""), "");
  // The value is an APEX exponent: 6 gives 2^-6 = 0.015625 sec, printed as "0.0156" with "(1/64)";
  // 0 gives one second with no fraction, and exponents far out in either direction end at "0.0000
  // sec".
  EXPECT_EQ(FormatShutterSpeed("6/1"), "0.0156 sec (1/64)");
  EXPECT_EQ(FormatShutterSpeed("0/1"), "1.0000 sec");
  EXPECT_EQ(FormatShutterSpeed("-100000/1"), "0.0000 sec");
  EXPECT_EQ(FormatShutterSpeed("100000/1"), "0.0000 sec");
  // The aperture is sqrt(2) raised to the value: 3 gives 2.83, printed "F2.8"; a huge value prints
  // "F0.0".
  EXPECT_EQ(FormatAperture("3/1"), "F2.8");
  EXPECT_EQ(FormatAperture("4/1"), "F4.0");
  EXPECT_EQ(FormatAperture("99999/1"), "F0.0");
  // Bit 0 chooses On or Off and the other bits choose the suffix: 7 is 1+2+4, 13 is 1+4+8, 65 is
  // 1+64.
  EXPECT_EQ(FormatFlash("25"), "On, auto mode");
  EXPECT_EQ(FormatFlash("0"), "Off");
  EXPECT_EQ(FormatFlash("7"), "On, strobe return");
  EXPECT_EQ(FormatFlash("2"), "Off, UNKNOWN");
  EXPECT_EQ(FormatFlash("13"), "On, no strobe return, forced");
  EXPECT_EQ(FormatFlash("16"), "Off, surpressed");
  EXPECT_EQ(FormatFlash("32"), "Off, no flash function");
  EXPECT_EQ(FormatFlash("65"), "On, red-eye reduction");
  // The explicit length 10 keeps the zero bytes; the eight-byte "ASCII" code prefix is dropped,
  // leaving "hi".
  EXPECT_EQ(FormatUserComment(std::string("ASCII\0\0\0hi", 10)), "hi");
  // Each pair of list numbers is one little-endian 16-bit code unit written out as UTF-8: 172,32
  // is 0x20AC. The text ends at the first 0,0 pair, so "C" after it is lost.
  EXPECT_EQ(FormatTwoByteText("65, 0, 66, 0"), "AB");
  EXPECT_EQ(FormatTwoByteText("65, 0, 66, 0, 0, 0, 67, 0"), "AB");
  EXPECT_EQ(FormatTwoByteText("228, 0, 172, 32"), "\xC3\xA4\xE2\x82\xAC");  // ä€
  // 3075/100 is 30.75 minutes, and the 0.75 minute carries into 45 seconds; text that doesn't
  // parse gives zeros.
  EXPECT_EQ(FormatDegrees("52/1, 3075/100, 0/1"), "52 Degrees 30 Minutes 45 Seconds");
  EXPECT_EQ(FormatDegrees("13/1, 15/1, 30/1"), "13 Degrees 15 Minutes 30 Seconds");
  EXPECT_EQ(FormatDegrees("garbage"), "0 Degrees 0 Minutes 0 Seconds");
  // The three rationals become hours, minutes and seconds joined by colons.
  EXPECT_EQ(FormatGpsTime("12/1, 34/1, 56/1"), "12:34:56");
}

}  // namespace
}  // namespace vev
