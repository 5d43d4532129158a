/*
 * Builds maker-note bytes by hand, wraps each in a test file through TMakerNoteFile, reads it with
 * TimgData and checks the entries, dump text, warnings and summary that the installed maker-note
 * decoder produces. TNoteBytes writes numbers and directories in either byte order. The note
 * builders place each value at a known note position K, and RawOffsetOf turns K into the 1-based
 * section position the decoder reports. The fixture installs the decoder before each test and
 * removes it after, so every fixture test reads with it unless the test removes it itself. The
 * plain TEST cases call the layout chooser, tag tables and formatters directly, without a file.
 */
#include "metadata/MakerNotes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "metadata/ExifData.h"
#include "metadata/MakerNoteFormatters.h"
#include "metadata/MakerNoteLayouts.h"
#include "metadata/MakerNoteTags.h"
#include "tests/metadata/MakerNoteFile.h"

namespace vev {
namespace {

using test::TMakerNoteFile;

// Numbers and directories of a note in its own byte order.
struct TNoteBytes {
  // True writes the high byte first (Motorola order) and false the low byte first, so U16(0x1234)
  // gives the bytes 12 34 or 34 12.
  bool Motorola;
  std::string U16(uint16_t V) const {
    return Motorola ? std::string{char(V >> 8), char(V & 0xFF)}
                    : std::string{char(V & 0xFF), char(V >> 8)};
  }
  // Built from two U16 halves in the same order as the bytes, so U32(200) is 00 00 00 C8 in
  // Motorola order and C8 00 00 00 in Intel order.
  std::string U32(uint32_t V) const {
    return Motorola ? U16(uint16_t(V >> 16)) + U16(uint16_t(V & 0xFFFF))
                    : U16(uint16_t(V & 0xFFFF)) + U16(uint16_t(V >> 16));
  }
  // One 12-byte entry; Value is the 4 bytes of the value or its offset.
  std::string Entry(uint16_t Tag, uint16_t Type, uint32_t Count, const std::string& Value) const {
    return U16(Tag) + U16(Type) + U32(Count) + Value;
  }
  // A directory is a 2-byte entry count, the entries and a 4-byte zero link, 2 + 12n + 4 bytes in
  // all: 1 entry ends 18 bytes after its start, 2 entries 30, 3 entries 42 and 4 entries 54.
  std::string Dir(const std::vector<std::string>& Entries) const {
    std::string D = U16(static_cast<uint16_t>(Entries.size()));
    for (const std::string& E : Entries) D += E;
    return D + U32(0);
  }
};

// Shared by every note builder, which binds one of them by reference.
const TNoteBytes Intel{false}, Motorola{true};

// Where note byte K sits: TIFF offset 144 + K, section position 152 + K
// (1-based: 153 + K).
constexpr uint32_t At(uint32_t K) {
  // Used for value offsets that count from the TIFF header rather than from the note, e.g. At(30)
  // is 174 with the note at TIFF offset 144.
  return TMakerNoteFile::NoteOffset + K;
}
constexpr int32_t RawOffsetOf(uint32_t K) {
  // Adds 8 to go from TIFF offset to section position and 1 to make it 1-based; e.g. K = 28 gives
  // 8 + 144 + 28 + 1 = 181.
  return static_cast<int32_t>(8 + TMakerNoteFile::NoteOffset + K + 1);
}

// One expected directory entry, compared field by field with what the decoder lists, in the same
// order.
struct TExpected {
  uint16_t Tag;
  std::string Name;
  std::string Value;
  // The 1-based position of the entry's value bytes in the section, as RawOffsetOf gives it.
  int32_t RawOffset;
};

// A titled test file plus the entries expected from it in directory order; other tests pick cases
// by index (0, 1, 5 and 6), so reordering LayoutCases changes what they read.
struct TLayoutCase {
  const char* Title;
  TMakerNoteFile File;
  std::vector<TExpected> Entries;
};

class MakerNotesTest : public ::testing::Test {
 protected:
  // Installing per test and removing in TearDown keeps one test's decoder state from reaching the
  // next.
  void SetUp() override { InstallMakerNoteDecoder(); }
  void TearDown() override { RemoveMakerNoteDecoder(); }

  // Runs the file's JPEG image through ProcessStream and hands back the owning TimgData whose
  // ImageInfo the tests inspect.
  static std::unique_ptr<TimgData> Read(const TMakerNoteFile& F) {
    auto D = std::make_unique<TimgData>();
    D->ProcessStream(F.Jpeg(), ".jpg");
    return D;
  }
};

// The note's directory entries (the settings unpacked from Canon arrays have
// no count).
std::vector<TTagEntry> DirectoryEntries(const TImageInfo& I) {
  // Keeps the order of Tags(), which the tests compare index by index against their expectations.
  std::vector<TTagEntry> Out;
  for (const TTagEntry& E : I.Tags())
    if (E.Group == "MakerNotes" && E.Count != 0) Out.push_back(E);
  return Out;
}

std::string NikonNewerNote() {
  const TNoteBytes& M = Motorola;
  // Header, TIFF header at 10 (offsets count from there), directory at 18 of
  // 3 entries ending at 60, where the lens fractions are (offset 60 - 10).
  std::string N = std::string("Nikon\0\x02\x10\0\0MM\0\x2A", 14) + M.U32(8);
  // Each value sits 8 bytes into its entry, so the first lands at 18 + 2 + 8 = 28 and the second
  // at 40; the 0x000A entry's row is skipped, so the case expects only the other two.
  N += M.Dir({M.Entry(0x0002, 3, 2, M.U16(0) + M.U16(200)),
              M.Entry(0x000A, 3, 1, M.U16(7) + M.U16(0)), M.Entry(0x0084, 5, 4, M.U32(50))});
  // Four rationals, numerator then denominator, filling note bytes 60 to 92; the lens entry's
  // offset 50 plus the TIFF header position 10 points at the first.
  for (uint32_t V : {180u, 10u, 700u, 10u, 35u, 10u, 45u, 10u}) N += M.U32(V);
  return N;
}

std::string NikonPlainNote() {
  const TNoteBytes& I = Intel;
  // Two entries end the directory at 30, so the texts sit at 30 and 36; the offsets go through At,
  // so in this layout they count from the TIFF header.
  return I.Dir({I.Entry(0x0003, 2, 6, I.U32(At(30))), I.Entry(0x008D, 2, 8, I.U32(At(36)))}) +
         std::string("COLOR\0", 6) + "MODE2   ";
}

std::string NikonOlderNote() {
  const TNoteBytes& M = Motorola;
  // The 8-byte header puts the directory at 8; with two entries it ends at 38, where the rational
  // 15/10 sits, and the first value lands inline at 8 + 2 + 8 = 18.
  return std::string("Nikon\0\x01\0", 8) +
         M.Dir(
             {M.Entry(0x0003, 3, 1, M.U16(12) + M.U16(0)), M.Entry(0x0008, 5, 1, M.U32(At(38)))}) +
         M.U32(15) + M.U32(10);
}

std::string OlympusNote() {
  const TNoteBytes& I = Intel;
  // Same shape as NikonOlderNote: directory at 8, first value inline at 18 and the text at 38.
  return std::string("OLYMP\0\x01\0", 8) +
         I.Dir({I.Entry(0x0202, 3, 1, I.U16(1) + I.U16(0)), I.Entry(0x0207, 2, 6, I.U32(At(38)))}) +
         std::string("SR874\0", 6);
}

std::string CasioNote() {
  const TNoteBytes& M = Motorola;
  // No header, so the directory starts at 0 and both values are inline, at 2 + 8 = 10 and 14 + 8 =
  // 22.
  return M.Dir({M.Entry(0x0001, 3, 1, M.U16(5) + M.U16(0)), M.Entry(0x000A, 4, 1, M.U32(65537))});
}

// Intel whatever the block's order; offsets count from the note's first byte.
std::string FujiNote() {
  const TNoteBytes& I = Intel;
  // The U32 after the 8-letter tag gives the directory position 12; two entries end at 42, where
  // the text is, and 42 is written as a note position, not through At.
  return "FUJIFILM" + I.U32(12) +
         I.Dir({I.Entry(0x1001, 3, 1, I.U16(3) + I.U16(0)), I.Entry(0x1000, 2, 8, I.U32(42))}) +
         std::string("NORMAL \0", 8);
}

std::vector<uint16_t> CanonCameraSettings() {
  // 33 elements of 2 bytes each; element 0 holds 66, which equals the array's byte size 33 × 2.
  std::vector<uint16_t> A(33, 0);
  A[0] = 66;
  A[1] = 1;       // Macro mode: Macro
  A[16] = 17;     // CCD ISO: 100
  A[32] = 65535;  // Focus Mode (the second): Low
  return A;
}

std::string CanonNote() {
  const TNoteBytes& I = Intel;
  // Directory of 4 entries ends at 54; the array (66 bytes) to 120, the
  // firmware text (13) to 133, the custom functions from 134.
  std::string N =
      I.Dir({I.Entry(0x0000, 3, 1, I.U32(0)), I.Entry(0x0001, 3, 33, I.U32(At(54))),
             I.Entry(0x0007, 2, 13, I.U32(At(120))), I.Entry(0x000F, 3, 3, I.U32(At(134)))});
  // Written right after the 54-byte directory, matching the ExposureInfo1 offset At(54).
  for (uint16_t V : CanonCameraSettings()) N += I.U16(V);
  // 14 bytes are written for a count of 13 so that the custom functions start at the even position
  // 134.
  N += std::string("Firmware 1.1\0\0", 14);
  for (uint16_t V : {0x0006, 0x0101, 0x0702}) N += I.U16(static_cast<uint16_t>(V));
  return N;
}

std::string CanonArrayText() {
  std::string T;
  // Joins the values with ", " as the decoder prints an array, giving "66, 1, 0, ..." for the full
  // 33 elements.
  for (uint16_t V : CanonCameraSettings()) T += (T.empty() ? "" : ", ") + std::to_string(V);
  return T;
}

std::string SanyoNote() {
  const TNoteBytes& I = Intel;
  // Directory at 8 ends at 38, where the three 32-bit values start; the first entry's value is
  // inline at 18.
  return std::string("SANYO\0\x01\0", 8) +
         I.Dir({I.Entry(0x0201, 3, 1, I.U16(2) + I.U16(0)), I.Entry(0x0200, 4, 3, I.U32(At(38)))}) +
         I.U32(0) + I.U32(1) + I.U32(2);
}

std::string SeikoNote() {
  const TNoteBytes& I = Intel;
  // The 0x0F00 entry's four bytes are inline and its row is skipped, so only the comment text at
  // 38 is expected.
  return std::string("EPSON\0\x01\0", 8) +
         I.Dir({I.Entry(0x0F00, 7, 4, "abcd"), I.Entry(0x020A, 2, 10, I.U32(At(38)))}) +
         std::string("A comment\0", 10);
}

std::string MinoltaNote() {
  // A single entry of undefined type with its four bytes inline at 2 + 8 = 10; the decoder returns
  // it quoted.
  return Intel.Dir({Intel.Entry(0x0000, 7, 4, "MLT0")});
}

std::vector<TLayoutCase> LayoutCases() {
  // The fifth file field is true where the block is in Motorola order, as the case titles and
  // EntriesKeepTheNotesOwnByteOrder show.
  return {
      {"Nikon, own TIFF header in Motorola order",
       {"NIKON", "COOLPIX P1", "0220", NikonNewerNote(), false},
       {{0x0002, "ISOSpeed", "0, 200", RawOffsetOf(28)},
        {0x0084, "LensInformation", "180/10, 700/10, 35/10, 45/10", RawOffsetOf(60)}}},
      {"Nikon, plain directory",
       {"NIKON CORPORATION", "NIKON D70", "0220", NikonPlainNote(), false},
       {{0x0003, "ColorMode", "COLOR", RawOffsetOf(30)},
        {0x008D, "ColorMode", "MODE2   ", RawOffsetOf(36)}}},
      {"Nikon, older note in the block's Motorola order",
       {"NIKON", "E950", "0210", NikonOlderNote(), true},
       {{0x0003, "Quality", "2 Mpixel Fine", RawOffsetOf(18)},
        {0x0008, "Focus", "15/10", RawOffsetOf(38)}}},
      {"Olympus",
       {"OLYMPUS OPTICAL CO.,LTD", "C960Z", "0210", OlympusNote(), false},
       {{0x0202, "Macro", "Macro;", RawOffsetOf(18)},
        {0x0207, "Firmware", "SR874", RawOffsetOf(38)}}},
      {"Casio in Motorola order",
       {"CASIO COMPUTER CO.,LTD", "QV-3000EX", "0210", CasioNote(), true},
       {{0x0001, "RecordingMode", "Landscape", RawOffsetOf(10)},
        {0x000A, "DigitalZoom", "2X Digital Zoom", RawOffsetOf(22)}}},
      {"Fuji, Intel inside a Motorola block",
       {"FUJIFILM", "FinePix E500", "0220", FujiNote(), true},
       {{0x1001, "Sharpness", "Normal", RawOffsetOf(22)},
        {0x1000, "Quality", "NORMAL ", RawOffsetOf(42)}}},
      {"Canon",
       {"Canon", "Canon PowerShot S40", "0220", CanonNote(), false},
       {{0x0001, "ExposureInfo1", CanonArrayText(), RawOffsetOf(54)},
        {0x0007, "FirmwareVersion", "Firmware 1.1", RawOffsetOf(120)},
        {0x000F, "CustomFunctions", "6, 257, 1794", RawOffsetOf(134)}}},
      {"Sanyo",
       {"SANYO Electric Co.,Ltd.", "SR6", "0200", SanyoNote(), false},
       {{0x0201, "JpegQuality", "2", RawOffsetOf(18)},
        {0x0200, "Special Mode", "0, 1, 2", RawOffsetOf(38)}}},
      {"Seiko, a row named in lower case is skipped too",
       {"SEIKO EPSON CORP.", "PC2000", "0210", SeikoNote(), false},
       {{0x020A, "Comments", "A comment", RawOffsetOf(38)}}},
      {"Minolta",
       {"Minolta Co., Ltd.", "DiMAGE 7", "0220", MinoltaNote(), false},
       {{0x0000, "ModelID", "\"MLT0\"", RawOffsetOf(10)}}},
  };
}

TEST_F(MakerNotesTest, EveryLayoutFindsItsEntries) {
  for (const TLayoutCase& C : LayoutCases()) {
    SCOPED_TRACE(C.Title);
    const auto D = Read(C.File);
    const TImageInfo* I = D->ImageInfo();
    ASSERT_NE(I, nullptr);
    EXPECT_TRUE(I->MakerNoteRecognised());
    // gtest builds the streamed message only when the check fails, so front() is read only when
    // Warnings() is not empty.
    EXPECT_TRUE(I->Warnings().empty()) << I->Warnings().front();
    const std::vector<TTagEntry> Got = DirectoryEntries(*I);
    ASSERT_EQ(Got.size(), C.Entries.size());
    for (size_t K = 0; K < Got.size(); ++K) {
      const TTagEntry& E = Got[K];
      EXPECT_EQ(E.Tag, C.Entries[K].Tag);
      EXPECT_EQ(E.Name, C.Entries[K].Name);
      EXPECT_EQ(E.Value, C.Entries[K].Value);
      // Streaming the name tells which entry's offset went wrong when several fail in one case.
      EXPECT_EQ(E.RawOffset, C.Entries[K].RawOffset) << E.Name;
      EXPECT_EQ(E.SourceId, 1);
      // RawOffset is 1-based, so the raw bytes must equal the block's bytes starting at RawOffset
      // - 1.
      EXPECT_EQ(E.Raw, I->Block().substr(static_cast<size_t>(E.RawOffset - 1), E.Raw.size()));
    }
  }
}

TEST_F(MakerNotesTest, EntriesKeepTheNotesOwnByteOrder) {
  const auto D = Read(LayoutCases()[0].File);  // Motorola note in an Intel block
  const std::vector<TTagEntry> Got = DirectoryEntries(*D->ImageInfo());
  ASSERT_FALSE(Got.empty());
  EXPECT_FALSE(D->ImageInfo()->MotorolaOrder());
  // Each entry carries the note's own order, not the block's: 'M' here while the block is Intel.
  EXPECT_EQ(Got[0].ByteOrder, 'M');
  // The two 16-bit values 0 and 200 in big-endian order.
  EXPECT_EQ(Got[0].Raw, std::string("\0\0\0\xC8", 4));
  const auto F = Read(LayoutCases()[5].File);  // Fuji: Intel in a Motorola block
  EXPECT_EQ(DirectoryEntries(*F->ImageInfo())[0].ByteOrder, 'I');
}

TEST_F(MakerNotesTest, DumpHasOneLinePerEntryWithTheFormattersText) {
  // Each dump line starts with "\r\n"; the lens rationals 180/10, 700/10, 35/10 and 45/10 print as
  // "18.0-70.0(mm)  F3.5-F4.5".
  const auto N = Read(LayoutCases()[0].File);
  // The skipped row leaves no line.
  EXPECT_EQ(N->ImageInfo()->MakerNoteDump(),
            "\r\nISOSpeed = 0, 200\r\nLensInformation = 18.0-70.0(mm)  F3.5-F4.5");
  const auto P = Read(LayoutCases()[1].File);
  // The plain text prints quoted, while "MODE2   " goes through the color-mode formatter.
  EXPECT_EQ(P->ImageInfo()->MakerNoteDump(),
            "\r\nColorMode = \"COLOR\"\r\nColorMode = Mode 2 (Adobe RGB)");
}

TEST_F(MakerNotesTest, CanonArraysBecomeNamedEntriesBeforeTheirOwnLine) {
  const auto D = Read(LayoutCases()[6].File);
  const TImageInfo& I = *D->ImageInfo();
  // Unpacked entries are the MakerNotes ones with Count 0, collected in listed order.
  std::vector<std::pair<std::string, std::string>> Named;
  for (const TTagEntry& E : I.Tags())
    if (E.Group == "MakerNotes" && E.Count == 0) Named.emplace_back(E.Name, E.Value);
  // Elements 0 of the camera settings decode where their tables have a 0.
  const std::vector<std::pair<std::string, std::string>> Expected = {
      {"Macro mode", "Macro"},
      {"Self Timer", "0"},
      {"Compression Rate", "SuperFine"},
      {"Flash Mode", "Not fired"},
      {"Drive Mode", "Single"},
      {"Focus Mode", "One-Shot"},
      {"Image Size", "Large"},
      {"Easy Shoot", "Full Auto"},
      {"Contrast", "Normal"},
      {"Saturation", "Normal"},
      {"Sharpness", "Normal"},
      {"CCD ISO", "100"},
      {"Metering Mode", "Normal"},
      {"AF Point", "Normal"},
      {"Exposure Mode", "Normal"},
      {"Long focal", "0"},
      {"Short focal", "0"},
      {"Focal Units", "0"},
      {"Flash Details", "0"},
      {"Focus Mode", "Low"},  // element 32: the whole array counts
      {"Noise Reduction", " On"},
      {"AEB Sequence", " - 0 + / Enabled"},
  };
  // Twenty camera settings plus two custom functions; by the ExpandCanonArray test, 0x0101 is
  // function 1 with setting 1 and 0x0702 function 7 with setting 2, while the leading 6 yields
  // nothing.
  EXPECT_EQ(Named, Expected);
  const std::string& Dump = I.MakerNoteDump();
  const size_t Macro = Dump.find("\r\nMacro mode = Macro");
  const size_t Own = Dump.find("\r\nExposureInfo1 = 66, 1, 0");
  ASSERT_NE(Macro, std::string::npos);
  ASSERT_NE(Own, std::string::npos);
  // The unpacked lines come before the array's own line in the dump.
  EXPECT_LT(Macro, Own);
  // The custom-function items are printed directly before their own CustomFunctions line.
  EXPECT_NE(Dump.find("\r\nNoise Reduction =  On\r\nAEB Sequence =  - 0 + / Enabled"
                      "\r\nCustomFunctions = 6, 257, 1794"),
            std::string::npos);
}

TEST_F(MakerNotesTest, UnknownTagsAreDumpedButNotListed) {
  const TNoteBytes& I = Intel;
  // A make with a layout, but the tag has no row in its table.
  const TMakerNoteFile F{"Canon", "Canon EOS", "0220", I.Dir({I.Entry(0x0099, 3, 1, I.U32(5))})};
  const auto D = Read(F);
  EXPECT_TRUE(DirectoryEntries(*D->ImageInfo()).empty());
  // The unknown tag reaches the dump with its raw value yet is absent from Tags().
  EXPECT_EQ(D->ImageInfo()->MakerNoteDump(), "\r\nUnknown = 5");
}

TEST_F(MakerNotesTest, MakesAreRecognisedByTheirFirstFiveLetters) {
  const struct {
    const char* Make;
    bool Recognised;
  } Cases[] = {
      {"Nikon Corporation", true}, {"nikon", true},   {"NIKO", false}, {"KONICA MINOLTA", false},
      {"Minolta Co.", true},       {"Pentax", false}, {"", false},     {"Casio Computer", true}};
  // Only the make varies and every case carries MinoltaNote: "nikon" matches whatever the case,
  // "NIKO" has just four letters, and "KONICA MINOLTA" starts with other letters.
  for (const auto& C : Cases) {
    const TMakerNoteFile F{C.Make, "D70", "0220", MinoltaNote()};
    EXPECT_EQ(Read(F)->ImageInfo()->MakerNoteRecognised(), C.Recognised) << C.Make;
  }
}

TEST(MakerNoteLayoutTest, NikonNotesAreNewerByVersionOrByModelAndOrder) {
  const std::string MM = std::string("Nikon\0\x02\x10\0\0MM", 12);
  const std::string II = std::string("Nikon\0\x02\x10\0\0II", 12);
  const struct {
    const char* Version;
    const char* Model;
    std::string Note;
    bool TiffBased;
    bool Newer;
  } Cases[] = {
      {"0220", "E950", II, false, true},
      {"0210", "NIKON D1", MM, false, false},
      {"0200", "NIKON D1", MM, true, false},
      {"", "NIKON D1", MM, false, true},
      {"", "NIKON D1", II, false, false},
      {"", "NIKON D1", II, true, true},
      {"", "D100", II, true, true},
      {"", "NIKON E5700", MM, true, false},
      {"", "NIKON D1", "Nikon", false, false},
  };
  // "0220" is newer even with II; with no version, model, byte order and the TIFF flag decide:
  // "NIKON D1" is newer with MM, older with II, newer again with II when TIFF-based; the bare
  // "Nikon" note is not newer.
  for (const auto& C : Cases) {
    const TMakerNoteFacts Facts{"NIKON", C.Model, C.Version, C.Note, C.TiffBased};
    EXPECT_EQ(IsNewerNikonNote(Facts), C.Newer) << C.Version << " " << C.Model;
  }
}

TEST(MakerNoteLayoutTest, LayoutRows) {
  // Every row uses model "NIKON D70" and a non-TIFF file; only make, note start and version vary.
  const auto L = [](const char* Make, const std::string& Note, const char* Version = "0220") {
    return ChooseMakerNoteLayout({Make, "NIKON D70", Version, Note, false});
  };
  const std::string NewerNikon = std::string("Nikon\0\x02\x10\0\0MM\0\x2A", 14);
  const auto Newer = L("NIKON", NewerNikon);
  ASSERT_TRUE(Newer);
  EXPECT_EQ(Newer->Table, TMakerTable::mtNikonNewer);
  // The directory follows the 10-byte header and the 8-byte TIFF header, 10 + 8 = 18, with offsets
  // based at 10.
  EXPECT_EQ(Newer->DirectoryPos, 18u);
  EXPECT_EQ(Newer->Base, TNoteOffsetBase::obNote);
  EXPECT_EQ(Newer->BaseInNote, 10u);
  EXPECT_EQ(Newer->Order, TNoteByteOrder::boMotorola);
  EXPECT_EQ(L("NIKON", std::string("Nikon\0\x02\x10\0\0II", 12))->Order, TNoteByteOrder::boIntel);
  EXPECT_EQ(L("NIKON", "Nikon\0\x01", "0210")->Table, TMakerTable::mtNikonOlder);
  EXPECT_EQ(L("NIKON", "Nikon\0\x01", "0210")->DirectoryPos, 8u);
  // A note that starts straight with a directory count is read with the newer table from position
  // 0.
  EXPECT_EQ(L("NIKON", "\x05\0", "0210")->Table, TMakerTable::mtNikonNewer);
  EXPECT_EQ(L("NIKON", "\x05\0", "0210")->DirectoryPos, 0u);
  const auto Fuji = L("FUJIFILM", "FUJIFILM");
  EXPECT_EQ(Fuji->DirectoryPos, 12u);
  EXPECT_EQ(Fuji->Base, TNoteOffsetBase::obNote);
  EXPECT_EQ(Fuji->BaseInNote, 0u);
  EXPECT_EQ(Fuji->Order, TNoteByteOrder::boIntel);
  // These makes share position 8, the block's byte order and offsets from the EXIF header.
  for (const char* Make : {"OLYMPUS", "SEIKO", "SANYO"}) {
    EXPECT_EQ(L(Make, "")->DirectoryPos, 8u) << Make;
    EXPECT_EQ(L(Make, "")->Order, TNoteByteOrder::boBlock) << Make;
    EXPECT_EQ(L(Make, "")->Base, TNoteOffsetBase::obExifHeader) << Make;
  }
  for (const char* Make : {"CASIO", "CANON", "MINOLTA"}) EXPECT_EQ(L(Make, "")->DirectoryPos, 0u);
  // A make without a layout gives an empty result.
  EXPECT_FALSE(L("LEICA", ""));
}

TEST(MakerNoteTagsTest, DecodeTablesAsWritten) {
  const TTagEntry* Macro = FindMakerNoteRow(TMakerTable::mtOlympus, 0x0202);
  ASSERT_NE(Macro, nullptr);
  EXPECT_EQ(DecodeTableText(Macro->DecodeTable, 1), "Macro;");
  EXPECT_EQ(DecodeTableText(Macro->DecodeTable, 0), "");  // its first pair has "=", not ":"
  const TTagEntry* Quality = FindMakerNoteRow(TMakerTable::mtNikonOlder, 0x0003);
  EXPECT_EQ(DecodeTableText(Quality->DecodeTable, 6), "SXGA Fine");
  EXPECT_EQ(DecodeTableText(Quality->DecodeTable, 10), "2 Mpixel Basic");
  EXPECT_EQ(FindMakerNoteRow(TMakerTable::mtNikonNewer, 0x0002)->Desc, "ISO Speed");
  EXPECT_EQ(FindMakerNoteRow(TMakerTable::mtNikonOlder, 0x0002)->Desc, "FamilyID");
  EXPECT_EQ(FindMakerNoteRow(TMakerTable::mtOlympus, 0x102D)->Desc, "Coring Filter");
  EXPECT_EQ(FindMakerNoteRow(TMakerTable::mtCanon, 0x0005), nullptr);
  // Row counts per table, indexed by the enum values 0 to 8, so adding a row or reordering the
  // enum changes them.
  const size_t Rows[] = {28, 11, 33, 26, 18, 16, 12, 6, 2};
  for (int T = 0; T < 9; ++T)
    EXPECT_EQ(MakerNoteTable(static_cast<TMakerTable>(T)).size(), Rows[T]) << T;
  // The same tag can be a skipped row in one table and a kept one in another.
  EXPECT_TRUE(IsSkippedRow(*FindMakerNoteRow(TMakerTable::mtSeiko, 0x0F00)));
  EXPECT_FALSE(IsSkippedRow(*FindMakerNoteRow(TMakerTable::mtSanyo, 0x0F00)));
}

TEST(MakerNoteFormattersTest, NikonColorModeAndLens) {
  const std::pair<const char*, const char*> Modes[] = {
      {"\"MODE1   \"", "Mode1 (sRGB)"},
      {"\"MODE2\"", "Mode 2 (Adobe RGB)"},
      {"\"MODE3a\"", "Mode 3 (sRGB): higher saturation"},
      {"\"COLOR\"", "COLOR"},
      {"\"B&W\"", "B&W\""},
      {"", ""}};
  // Inputs arrive quoted; "MODE2" maps to its text, the unmatched "COLOR" comes back unquoted, and
  // an empty input stays empty.
  for (const auto& [In, Out] : Modes) EXPECT_EQ(FormatNikonColorMode(In), Out) << In;
  // Each rational is divided out: 240/10 = 24.0, 850/10 = 85.0, 35/10 = 3.5.
  EXPECT_EQ(FormatNikonLens("240/10, 850/10, 35/10, 45/10"), "24.0-85.0(mm)  F3.5-F4.5");
  EXPECT_EQ(FormatNikonLens("50/1, 50/1, 14/10, 14/10"), "50.0-50.0(mm)  F1.4-F1.4");
  // A zero denominator prints zeros rather than failing.
  EXPECT_EQ(FormatNikonLens("0/0"), "0.0-0.0(mm)  F0.0-F0.0");
}

TEST(MakerNoteFormattersTest, CanonCustomFunctions) {
  // The expectations show the high byte picking the function and the low byte its setting: 257 =
  // 0x0101, 513 = 0x0201, 3841 = 0x0F01, 1792 = 0x0700; "x" is not a number and yields nothing.
  const auto Items = ExpandCanonArray(TCanonArray::caCustomFunctions,
                                      "10, 257, 513, 4096, 65535, 4352, 3841, x, 1792");
  // 10: function 0; 4096 and 65535: above 4095; 4352: function 17, none such.
  const std::vector<std::pair<std::string, std::string>> Expected = {
      {"Noise Reduction", " On"},
      {"Shutter AE Lock Button", "AE lock/AF"},
      {"Shutter Release w/o CF Card", "Disable"},
      {"AEB Sequence", "0 - + / Enabled"}};
  ASSERT_EQ(Items.size(), Expected.size());
  for (size_t K = 0; K < Items.size(); ++K) {
    EXPECT_EQ(Items[K].Name, Expected[K].first);
    EXPECT_EQ(Items[K].Text, Expected[K].second);
  }
}

TEST(MakerNoteFormattersTest, CanonShotSettingsSkipBlankTexts) {
  // Element 7 white balance 9 is not in its table: no entry; flash bias 65504.
  const auto Items = ExpandCanonArray(TCanonArray::caShotSettings,
                                      "0, 0, 0, 0, 0, 0, 0, 9, 0, 3, 0, 5, 0, 0, 7, 65504");
  // Only the elements whose text is not blank become items, in element order.
  ASSERT_EQ(Items.size(), 4u);
  EXPECT_EQ(Items[0].Name, "Sequence Number");
  EXPECT_EQ(Items[0].Text, "3");
  EXPECT_EQ(Items[1].Name, "OpticalZoom Step");
  EXPECT_EQ(Items[2].Name, "AF point");
  EXPECT_EQ(Items[3].Text, "-1 EV");
  // An empty array text yields no items at all.
  EXPECT_TRUE(ExpandCanonArray(TCanonArray::caCameraSettings, "").empty());
}

// ---- damaged notes: skipped with a warning, never raised

struct TDamagedCase {
  const char* Title;
  TMakerNoteFile File;
  size_t Entries;  // decoded all the same
};

// Entries counts the directory entries that still decode beside the damaged part.
std::vector<TDamagedCase> DamagedCases() {
  const TNoteBytes& I = Intel;
  // An intact inline entry placed after the damaged one where a case needs one.
  const std::string Good = I.Entry(0x0008, 4, 1, I.U32(7));
  // 0x7FFF asks for far more entries than the note holds; the cut Nikon header has three of the
  // four bytes of its directory offset; 0xFFFFFFFF as an offset wraps a 32-bit sum.
  return {
      {"directory count past the note", {"Canon", "", "0220", I.U16(0x7FFF) + Good}, 0},
      {"note shorter than its header", {"OLYMPUS", "", "0220", "OLYM"}, 0},
      {"value offset past the block",
       {"Canon", "", "0220", I.Dir({I.Entry(0x0007, 2, 40, I.U32(0xFFFFFFF0)), Good})},
       1},
      {"absurd element count",
       {"Canon", "", "0220", I.Dir({I.Entry(0x0001, 5, 0xFFFFFFFF, I.U32(8)), Good})},
       1},
      {"Nikon TIFF header cut off",
       {"NIKON", "NIKON D70", "0220", std::string("Nikon\0\x02\x10\0\0MM\0\x2A\0\0\0", 17)},
       0},
      {"Fuji value offset wrapping round",
       {"FUJIFILM", "", "0220",
        "FUJIFILM" + I.U32(12) +
            I.Dir({I.Entry(0x1000, 2, 8, I.U32(0xFFFFFFFF)), I.Entry(0x1001, 3, 1, I.U32(3))})},
       1},
  };
}

TEST_F(MakerNotesTest, DamagedNotesAreSkippedWithAWarning) {
  for (const TDamagedCase& C : DamagedCases()) {
    SCOPED_TRACE(C.Title);
    TimgData D;
    // The damage must show only as a warning, never as an exception out of ProcessStream.
    ASSERT_NO_THROW(D.ProcessStream(C.File.Jpeg(), ".jpg"));
    const TImageInfo* I = D.ImageInfo();
    ASSERT_NE(I, nullptr);
    EXPECT_EQ(DirectoryEntries(*I).size(), C.Entries);
    ASSERT_FALSE(I->Warnings().empty());
    EXPECT_NE(I->Warnings().front().find("Maker note"), std::string::npos) << I->Warnings().front();
    // The damage stays inside the note, so the file as a whole reports no error.
    EXPECT_EQ(D.ErrorText(), "<none>");  // the rest of the block stays good
  }
}

TEST_F(MakerNotesTest, NikonIsoSpeedFillsTheSummaryLine) {
  // Only the make changes; the summary takes ISO 200, the second value of ISOSpeed "0, 200".
  TMakerNoteFile F = LayoutCases()[0].File;
  F.Make = "NIKON CORPORATION";
  const auto D = Read(F);
  EXPECT_EQ(D->SummaryLine(), "NIKON CORPORATION-COOLPIX P1  ISO-200");
}

// A TIFF-based file's block is rewritten by the container editor, which moves
// the note: the layouts whose offsets count from the note itself still read.
TEST_F(MakerNotesTest, TiffBasedFilesDecodeNotesWithOffsetsOfTheirOwn) {
  // Cases 0 and 5 are the layouts whose offsets count from the note (base obNote), so moving the
  // note keeps them readable.
  for (const size_t Case : {size_t{0}, size_t{5}}) {
    const TLayoutCase C = LayoutCases()[Case];
    SCOPED_TRACE(C.Title);
    TimgData D;
    // Tiff() wraps the same note in a TIFF file instead of a JPEG.
    ASSERT_TRUE(D.ProcessStream(C.File.Tiff(), ".tif"));
    const TImageInfo* I = D.ImageInfo();
    ASSERT_NE(I, nullptr);
    EXPECT_TRUE(I->TiffBased());
    EXPECT_TRUE(I->MakerNoteRecognised());
    const std::vector<TTagEntry> Got = DirectoryEntries(*I);
    ASSERT_EQ(Got.size(), C.Entries.size());
    for (size_t K = 0; K < Got.size(); ++K) {
      EXPECT_EQ(Got[K].Value, C.Entries[K].Value);
      EXPECT_EQ(Got[K].Raw,
                I->Block().substr(static_cast<size_t>(Got[K].RawOffset - 1), Got[K].Raw.size()));
    }
  }
}

// Inputs of the maker-note fuzz target (tests/metadata/fuzz): a note behind
// a first byte that chooses make, model, version and byte order. They read
// without fault, every value inside its block.
TEST_F(MakerNotesTest, KeptFuzzerInputs) {
  // VEV_TEST_DATA is a path given by the build.
  const std::filesystem::path Dir = std::string(VEV_TEST_DATA) + "/metadata/makernotes";
  int Files = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir)) {
    SCOPED_TRACE(Entry.path().filename().string());
    std::ifstream In(Entry.path(), std::ios::binary);
    const std::string Input((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    TimgData D;
    EXPECT_NO_THROW(D.ProcessStream(TMakerNoteFile::FromFuzzInput(Input).Jpeg(), ".jpg"));
    ASSERT_NE(D.ImageInfo(), nullptr);
    for (const TTagEntry& E : D.ImageInfo()->Tags()) {
      // Entries with a RawOffset of 0 or below hold no position in the block and are not checked.
      if (E.RawOffset <= 0) continue;
      // The last raw byte must lie inside the block: RawOffset - 1 plus the raw size may not
      // exceed Block().size().
      EXPECT_LE(static_cast<size_t>(E.RawOffset - 1) + E.Raw.size(), D.ImageInfo()->Block().size());
    }
    ++Files;
  }
  // Fails on an empty folder, where the loop would check nothing.
  EXPECT_GT(Files, 0);
}

TEST_F(MakerNotesTest, NothingIsDecodedWithoutTheDecoder) {
  // Removed before reading; TearDown then calls RemoveMakerNoteDecoder a second time.
  RemoveMakerNoteDecoder();
  const auto D = Read(LayoutCases()[6].File);
  EXPECT_FALSE(D->ImageInfo()->MakerNoteRecognised());
  // Without the decoder the note leaves no dump and no entries.
  EXPECT_TRUE(D->ImageInfo()->MakerNoteDump().empty());
  EXPECT_TRUE(DirectoryEntries(*D->ImageInfo()).empty());
}

}  // namespace
}  // namespace vev
