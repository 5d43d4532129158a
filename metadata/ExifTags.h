// The tag tables of the EXIF reader: one row per known tag of the TIFF/EXIF
// directories and of the GPS directory, each with its searchable name, its
// description, an optional decode table ("code:text" pairs separated by
// commas), format pattern and formatter. The same record carries one decoded
// tag: its raw bytes, where they sit in the metadata block, its formatted
// value and the directory it came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vev {

// Special formatting of a tag's text: the formatted value in, the shown text out.
using TTagFormatter = std::string (*)(const std::string& Text);

struct TTagEntry {
  int32_t SourceId = 0;     // 0: decoded from EXIF, 1: added from a maker note
  uint16_t DataFormat = 0;  // TIFF data type code (1 byte ... 12 double)
  uint16_t Record = 0;      // IPTC record number; 0 for EXIF tags
  uint16_t Tag = 0;         // tag number (IPTC: dataset number)
  std::string Name;
  std::string Desc;
  std::string DecodeTable;   // "1:Normal,3:Rotated 180°,..." or empty
  std::string Value;         // formatted value
  std::string Raw;           // raw value bytes, in the block's byte order
  int32_t RawOffset = 0;     // 1-based position of Raw in the block; 0 when none
  std::string FormatString;  // printf pattern ("%5.2f mm", "%s sec") or empty
  int32_t Size = 0;          // length of Raw in bytes
  TTagFormatter Formatter = nullptr;
  // Where the tag was found: "IFD0", "EXIF", "GPS", "Interop", "IFD1";
  // "IPTC" for IPTC records, "MakerNotes" for entries of a camera maker's note.
  std::string Group;
  uint32_t Count = 0;  // number of elements as stored in the directory
  // Byte order of Raw when it is not the block's (a maker note may have its
  // own): 'I' Intel, 'M' Motorola; 0 for the block's.
  char ByteOrder = 0;
};

// Bytes per element of a TIFF data type; 0 for codes outside 1 to 12.
int ExifBytesPerFormat(int DataFormat);

// Number of rows of the EXIF/TIFF table searched by name and number; the
// table holds one more row, the "Unknown" template.
constexpr int ExifTagCount = 250;
constexpr int GpsTagCount = 31;

// The tables, with every empty description filled from the name (done once,
// the first time either table is asked for).
const std::vector<TTagEntry>& ExifTagTable();  // ExifTagCount rows + "Unknown"
const std::vector<TTagEntry>& GpsTagTable();   // GpsTagCount rows, tags 0 to 30

// Index of the first row of the EXIF/TIFF table (first 250 rows) whose name
// equals Name ignoring case, or -1.
int LookupExifTagByName(const std::string& Name);
// Index of the first row with that tag number, or -1.
int LookupExifTagByNumber(uint16_t Tag);
int LookupGpsTagByNumber(uint16_t Tag);
// Row Index of the EXIF/TIFF table (ExifTagCount gives the "Unknown" row).
const TTagEntry& ExifTagRow(int Index);

// A description made from a name: a space before each capital A to Z that
// follows a character which is not a capital ("ExposureProgram" gives
// "Exposure Program", "ISOSpeedRatings" gives "ISOSpeed Ratings").
std::string DescriptionFromName(const std::string& Name);

// The text paired with Code in a decode table, or empty.
std::string DecodeTableText(const std::string& Table, int64_t Code);

// A raw value as text: up to MaxElements elements joined by ", " (rationals
// "n/d", integers in decimal or through the decode table, floats as numbers),
// then FormatString applied: with "%s" to that text, otherwise to the value's
// number (first element). Motorola selects big-endian reading.
std::string FormatTagValue(const std::string& Raw, int DataFormat, const std::string& DecodeTable,
                           const std::string& FormatString, bool Motorola, int MaxElements = 8);

// The number of the first element of a raw value (rationals divided out;
// a zero denominator gives 0).
double RawNumericValue(const std::string& Raw, int DataFormat, bool Motorola);

// At most MaxChars characters (whole UTF-8 sequences), control characters as ".".
std::string PrintableText(const std::string& Text, size_t MaxChars);

// Text without the blanks and control characters around it.
std::string TrimText(const std::string& Text);
// A fraction text: optional whole number and a space, then "a/b" or a number;
// anything unreadable gives 0.
double ParseFraction(const std::string& Text);

// The formatters of the tables.
std::string FormatComponents(const std::string& Text);
std::string FormatShutterSpeed(const std::string& Text);
// An APEX aperture value v as the F-number 2^(v/2), "F%0.1f".
std::string FormatAperture(const std::string& Text);
std::string FormatFlash(const std::string& Text);
std::string FormatUserComment(const std::string& Text);
std::string FormatTwoByteText(const std::string& Text);
std::string FormatDegrees(const std::string& Text);
std::string FormatGpsTime(const std::string& Text);

// printf with a table's pattern and one argument; a pattern that does not hold
// exactly one conversion of the right kind gives the argument as plain text.
std::string FormatWithPattern(const std::string& Pattern, const std::string& Text);
std::string FormatWithPattern(const std::string& Pattern, double Number);

}  // namespace vev
