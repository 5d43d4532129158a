/*
 * Tests vev-cli exif, which prints a file's metadata as a JSON array of tag objects, along with
 * two helpers behind it: JsonBytesString, which turns any bytes into a JSON string literal, and
 * ExifRawJson, which renders a tag's stored bytes by data type and byte order. TExifJpegBuilder
 * builds a one-directory JPEG in Intel or Motorola order, which checks every data type through the
 * real reader. Corpus files check the groups, maker notes, object shape, empty inputs, broken
 * inputs and damaged inputs. Most tests call RunCli in process through the fixture's Run, and the
 * last one compares that with the built program. Results are parsed with minijson and flattened by
 * Compact for comparison.
 */
#include "CommandOutput.h"
#include "PeerRequirement.h"
#include "effects/ProgramStartup.h"
#include "tools/CliExif.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/core/ComponentStream.h"
#include "tools/Cli.h"
#include "tools/MiniJson.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

// Ends with a slash so file names can be appended directly.
const std::string kCorpus = std::string(VEV_TEST_DATA) + "/metadata/corpus/";

// A raw JSON value written back compactly: arrays as [a,b], strings as
// their text, numbers as their literal.
std::string Compact(const minijson::Value& V) {
  // Numbers keep their literal text, so a rational compares exactly as "[1,60]". Objects and
  // booleans give "?", so an unexpected kind shows up as a mismatch.
  switch (V.Type) {
    case minijson::Value::Array: {
      std::string S = "[";
      // Items are joined with commas and no spaces: items 1 and 60 give "[1,60]".
      for (size_t I = 0; I < V.Items.size(); ++I) S += (I ? "," : "") + Compact(V.Items[I]);
      return S + "]";
    }
    case minijson::Value::String:
    case minijson::Value::Number:
      return V.Text;
    case minijson::Value::Null:
      return "null";
    default:
      return "?";
  }
}

// Builds a one-directory EXIF block in either byte order, wrapped in a JPEG.
class TExifJpegBuilder {
 public:
  explicit TExifJpegBuilder(bool Motorola) : FMotorola(Motorola) {}

  // Writes the low Width bytes of V, least significant first in Intel order and most significant
  // first in Motorola order. Example: V 0x0102 with Width 2 gives bytes 02 01 in Intel and 01 02
  // in Motorola.
  std::string Num(uint64_t V, int Width) const {
    std::string S(static_cast<size_t>(Width), '\0');
    for (int K = 0; K < Width; ++K) {
      const int Shift = 8 * (FMotorola ? Width - 1 - K : K);
      S[static_cast<size_t>(K)] = static_cast<char>((V >> Shift) & 0xFF);
    }
    return S;
  }
  // Entries must be added in ascending tag order.
  void Add(uint16_t Tag, uint16_t Type, uint32_t Count, const std::string& Value) {
    FEntries.push_back({Tag, Type, Count, Value});
  }
  // Lays out the 8-byte TIFF header, then the directory at offset 8, then the out-of-line values
  // after the directory.
  std::string Jpeg() const {
    std::string Tiff = FMotorola ? std::string("MM") : std::string("II");
    // The TIFF magic number 42, followed by offset 8 of the first directory, which is just past
    // this header.
    Tiff += Num(42, 2) + Num(8, 4);
    // Two bytes for the count, twelve per entry and four for the next-directory offset: twelve
    // entries give 2+144+4=150.
    const size_t DirSize = 2 + 12 * FEntries.size() + 4;
    std::string Dir = Num(FEntries.size(), 2), Data;
    for (const auto& E : FEntries) {
      Dir += Num(E.Tag, 2) + Num(E.Type, 2) + Num(E.Count, 4);
      // Values of up to four bytes sit in the entry itself, padded with zeros. Longer values are
      // stored in Data and referenced by offset.
      if (E.Value.size() <= 4) {
        Dir += E.Value + std::string(4 - E.Value.size(), '\0');
      } else {
        // Offsets count from the start of the TIFF header: 8 header bytes, then the whole
        // directory, then whatever Data already holds. With twelve entries, the first long value
        // lands at 8+150+0=158.
        Dir += Num(8 + DirSize + Data.size(), 4);
        Data += E.Value;
        // Pads Data to an even length so the next value starts on an even offset.
        if (Data.size() % 2) Data += '\0';
      }
    }
    // A zero next-directory offset ends the chain after this single directory.
    Dir += Num(0, 4);
    const std::string Body = "Exif" + std::string(2, '\0') + Tiff + Dir + Data;
    // The segment length counts its own two bytes but not the marker, hence the +2. It is written
    // high byte first after the SOI and APP1 markers.
    const size_t Length = Body.size() + 2;
    std::string J = "\xFF\xD8\xFF\xE1";
    J += static_cast<char>(Length >> 8);
    J += static_cast<char>(Length & 0xFF);
    return J + Body + "\xFF\xD9";
  }

 private:
  struct TEntry {
    uint16_t Tag, Type;
    uint32_t Count;
    std::string Value;
  };
  bool FMotorola;
  std::vector<TEntry> FEntries;
};

class CliExif : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Units = std::make_unique<TProgramUnits>(); }
  static void TearDownTestSuite() { Units.reset(); }
  static inline std::unique_ptr<TProgramUnits> Units;

  void SetUp() override {
    Dir = fs::temp_directory_path() / ("vev-cli-exif-test-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string File(const std::string& Name) const { return (Dir / Name).string(); }
  void WriteFile(const std::string& Name, const std::string& Bytes) const {
    std::ofstream(File(Name), std::ios::binary) << Bytes;
  }

  int Run(std::vector<std::string> Args) {
    Out.str("");
    Err.str("");
    return RunCli(Args, Out, Err);
  }

  // Runs "exif File" and parses the array; fails the test on bad JSON.
  minijson::Value Exif(const std::string& Path) {
    EXPECT_EQ(Run({"exif", Path}), kExitOk) << Err.str();
    try {
      return minijson::Parse(Out.str());
    } catch (const std::exception& E) {
      ADD_FAILURE() << Path << ": " << E.what() << "\n" << Out.str();
      return {};
    }
  }

  // Returns the first tag matching both group and name, or null. The pointer points into Tags and
  // is valid only while Tags lives.
  static const minijson::Value* Find(const minijson::Value& Tags, const std::string& Group,
                                     const std::string& Name) {
    for (const auto& T : Tags.Items)
      if (T["group"].Text == Group && T["name"].Text == Name) return &T;
    return nullptr;
  }

  fs::path Dir;
  std::ostringstream Out, Err;
};

}  // namespace

TEST(JsonBytesString, EscapesWhatJsonNeedsAndKeepsValidUtf8) {
  struct {
    std::string In, Expected;
  } Cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("\0\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x7f", "\"\x7f\""},
      {"Rotated 180\xC2\xB0", "\"Rotated 180\xC2\xB0\""},                      // two-byte sequence
      {"\xE2\x82\xAC \xF0\x9F\x93\xB7", "\"\xE2\x82\xAC \xF0\x9F\x93\xB7\""},  // three, four
      {"\xFF", "\"\\u00ff\""},                                                 // never in UTF-8
      {"a\x80z", "\"a\\u0080z\""},                                             // lone continuation
      {"\xC3", "\"\\u00c3\""},                                                 // cut-off sequence
      {"\xC3(", "\"\\u00c3(\""},                                               // bad continuation
      {"\xC0\xAF", "\"\\u00c0\\u00af\""},                                      // overlong '/'
      {"\xE0\x80\xAF", "\"\\u00e0\\u0080\\u00af\""},                           // overlong, 3 bytes
      {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},                           // surrogate
      {"\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},                // above U+10FFFF
      {"\xE9t\xE9", "\"\\u00e9t\\u00e9\""},                                    // Latin-1 text
  };
  for (const auto& C : Cases) {
    const std::string Json = JsonBytesString(C.In);
    EXPECT_EQ(Json, C.Expected);
    EXPECT_NO_THROW(minijson::Parse(Json)) << Json;
  }
}

// Any bytes give a literal that parses; valid UTF-8 comes back unchanged.
TEST(JsonBytesString, RandomBytesAlwaysParse) {
  // A fixed seed makes every run try the same 3000 inputs.
  std::mt19937 Random(20211);
  for (int Round = 0; Round < 3000; ++Round) {
    // Lengths range from 0 to 23 bytes, so the empty string is among the inputs.
    std::string Bytes(Random() % 24, '\0');
    for (char& C : Bytes) {
      // Mostly text-like bytes, with UTF-8 lead and continuation bytes mixed in.
      const unsigned Pick = Random() % 4;
      // Pick 0 gives any byte, 1 a continuation byte 0x80..0xBF, 2 a lead byte 0xC2..0xF4, and 3
      // printable ASCII 0x20..0x7E.
      C = static_cast<char>(Pick == 0   ? Random() % 256
                            : Pick == 1 ? 0x80 + Random() % 0x40
                            : Pick == 2 ? 0xC2 + Random() % 0x33
                                        : 0x20 + Random() % 0x5F);
    }
    const std::string Json = JsonBytesString(Bytes);
    minijson::Value V;
    ASSERT_NO_THROW(V = minijson::Parse(Json)) << Json;
    bool Valid = true;
    for (size_t I = 0; Valid && I < Bytes.size();) Valid = vev::DecodeUtf8(Bytes, I) >= 0;
    if (Valid) {
      EXPECT_EQ(V.Text, Bytes) << Json;
    }
  }
}

TEST(ExifRawJson, EveryDataTypeInBothByteOrders) {
  // Raw bytes given in Intel order; the Motorola case reverses each element.
  struct {
    int Type;
    std::string IntelRaw;
    int ElementWidth;  // bytes reversed per element for Motorola (rationals: 4)
    std::string Expected;
  } Cases[] = {
      {1, std::string("\x00\x7f\xff", 3), 1, "[0, 127, 255]"},
      {2, std::string("Canon\0", 6), 1, "\"Canon\""},
      {2, std::string("ab\0cd\0", 6), 1, "\"ab\""},
      {2, "no zero", 1, "\"no zero\""},
      {3, std::string("\x01\x00\xff\xff", 4), 2, "[1, 65535]"},
      {4, std::string("\x70\x11\x01\x00", 4), 4, "[70000]"},
      {5, std::string("\x01\x00\x00\x00\x3c\x00\x00\x00", 8), 4, "[1, 60]"},
      {6, std::string("\xff\x05", 2), 1, "[-1, 5]"},
      {7, std::string("0230", 4), 1, "\"30323330\""},
      {7, std::string("\x00\xff", 2), 1, "\"00ff\""},
      {8, std::string("\xfe\xff\x00\x80", 4), 2, "[-2, -32768]"},
      {9, std::string("\x90\xee\xfe\xff", 4), 4, "[-70000]"},
      {10, std::string("\xfe\xff\xff\xff\x03\x00\x00\x00", 8), 4, "[-2, 3]"},
      {11, std::string("\x00\x00\xc0\x3f", 4), 4, "[1.5]"},
      {11, std::string("\x00\x00\xc0\x7f", 4), 4, "[null]"},  // NaN
      {12, std::string("\x00\x00\x00\x00\x00\x00\xd0\xbf", 8), 8, "[-0.25]"},
      {12, std::string("\x00\x00\x00\x00\x00\x00\xf0\x7f", 8), 8, "[null]"},  // infinity
      {3, std::string("\x01\x00\x02", 3), 2, "[1]"},  // a partial element is not shown
      {0, "ab", 1, "\"6162\""},                       // unknown type: hex
      {13, "ab", 1, "\"6162\""},
  };
  // Each case is checked as given and again with every whole element reversed, so both byte orders
  // must give the same JSON.
  for (const auto& C : Cases) {
    for (bool Motorola : {false, true}) {
      TTagEntry E;
      E.DataFormat = static_cast<uint16_t>(C.Type);
      E.Raw = C.IntelRaw;
      // Only complete elements are reversed. A trailing partial element stays as it is, which is
      // why the three-byte short case shows just [1].
      if (Motorola)
        for (size_t I = 0; I + static_cast<size_t>(C.ElementWidth) <= E.Raw.size();
             I += static_cast<size_t>(C.ElementWidth))
          std::reverse(E.Raw.begin() + static_cast<long>(I),
                       E.Raw.begin() + static_cast<long>(I) + C.ElementWidth);
      EXPECT_EQ(ExifRawJson(E, Motorola), C.Expected)
          << "type " << C.Type << " Motorola " << Motorola;
    }
  }
  TTagEntry Derived;  // a value the reader computed: no stored bytes
  Derived.DataFormat = 10;
  // With no stored bytes the result is an empty array and zero elements, even for a rational type.
  EXPECT_EQ(ExifRawJson(Derived, false), "[]");
  EXPECT_EQ(ExifElementCount(Derived), 0u);
  TTagEntry FromMakerNote;  // maker-note entries hold their text
  FromMakerNote.SourceId = 1;
  FromMakerNote.DataFormat = 2;
  FromMakerNote.Raw = "ISO 200";
  EXPECT_EQ(ExifRawJson(FromMakerNote, true), "\"ISO 200\"");
  TTagEntry NoteEntry;  // a maker-note directory entry in the note's own order
  NoteEntry.SourceId = 1;
  NoteEntry.DataFormat = 3;
  NoteEntry.Count = 2;
  NoteEntry.Raw = std::string("\0\0\0\xC8", 4);
  NoteEntry.ByteOrder = 'M';
  // The entry's own ByteOrder wins over the Motorola argument. With 'M', the bytes 00 C8 read as
  // 200. With 'I', they read as 0xC800 = 51200, even though true was passed.
  EXPECT_EQ(ExifRawJson(NoteEntry, false), "[0, 200]");
  NoteEntry.ByteOrder = 'I';
  EXPECT_EQ(ExifRawJson(NoteEntry, true), "[0, 51200]");
}

// Every data type through the real reader: the same tags written in both byte
// orders give the same JSON, with signed and float values decoded.
TEST_F(CliExif, HandMadeBlockOfEveryTypeReadsTheSameInBothOrders) {
  // Indexed by the bool, 0 for Intel and 1 for Motorola, and compared once both are filled.
  std::string Outputs[2];
  for (bool Motorola : {false, true}) {
    TExifJpegBuilder B(Motorola);
    B.Add(0x0100, 4, 1, B.Num(70000, 4));                                     // ImageWidth long
    B.Add(0x010F, 2, 9, std::string("T\xC3\xA9st\x01\"\xFF\0", 9));           // Make: odd bytes
    B.Add(0x0112, 3, 1, B.Num(6, 2));                                         // Orientation
    B.Add(0x0118, 8, 2, B.Num(0xFFFE, 2) + B.Num(7, 2));                      // sshort -2, 7
    // Negative values are passed as their 32-bit two's complement, so Num writes the signed bit
    // pattern.
    B.Add(0x0119, 9, 1, B.Num(static_cast<uint32_t>(-70000), 4));             // slong
    B.Add(0x011A, 5, 1, B.Num(300, 4) + B.Num(1, 4));                         // XResolution
    // bit_cast gives the raw bits of the float and the double, which Num then writes in the chosen
    // order like any integer.
    B.Add(0x011E, 11, 1, B.Num(std::bit_cast<uint32_t>(1.5f), 4));            // float
    B.Add(0x011F, 12, 1, B.Num(std::bit_cast<uint64_t>(-0.25), 8));           // double
    B.Add(0x0129, 6, 2, std::string("\xFF\x05", 2));                          // sbyte -1, 5
    B.Add(0x9000, 7, 4, "0230");                                              // undefined
    B.Add(0x9204, 10, 1, B.Num(static_cast<uint32_t>(-2), 4) + B.Num(3, 4));  // srational
    B.Add(0x9C9B, 1, 6, std::string("A\0B\0\0\0", 6));                        // XPTitle bytes
    const std::string Name = Motorola ? "mm.jpg" : "ii.jpg";
    WriteFile(Name, B.Jpeg());
    const minijson::Value Tags = Exif(File(Name));
    Outputs[Motorola] = Out.str();
    struct {
      const char* Name;
      int Tag, Type, Count;
      const char* Raw;
      const char* Value;
    } Expected[] = {
        {"ImageWidth", 0x0100, 4, 1, "[70000]", "70000"},
        {"Make", 0x010F, 2, 9, "T\xC3\xA9st\x01\"\xC3\xBF", nullptr},
        {"Orientation", 0x0112, 3, 1, "[6]", "CounterClockwise 90\xC2\xB0"},
        {"MinSampleValue", 0x0118, 8, 2, "[-2,7]", nullptr},
        {"MaxSampleValue", 0x0119, 9, 1, "[-70000]", nullptr},
        {"XResolution", 0x011A, 5, 1, "[300,1]", "300.00"},
        {"XPosition", 0x011E, 11, 1, "[1.5]", nullptr},
        {"YPosition", 0x011F, 12, 1, "[-0.25]", nullptr},
        {"PageNumber", 0x0129, 6, 2, "[-1,5]", nullptr},
        {"ExifVersion", 0x9000, 7, 4, "30323330", nullptr},
        {"ExposureBiasValue", 0x9204, 10, 1, "[-2,3]", nullptr},
        {"Title", 0x9C9B, 1, 6, "[65,0,66,0,0,0]", "AB"},
    };
    // raw is always compared in compact form. value is checked only where the table gives one.
    for (const auto& X : Expected) {
      SCOPED_TRACE(std::string(X.Name) + (Motorola ? " MM" : " II"));
      const minijson::Value* T = Find(Tags, "IFD0", X.Name);
      ASSERT_NE(T, nullptr) << Out.str();
      EXPECT_EQ((*T)["tag"].Num, X.Tag);
      EXPECT_EQ((*T)["type"].Num, X.Type);
      EXPECT_EQ((*T)["count"].Num, X.Count);
      EXPECT_EQ(Compact((*T)["raw"]), X.Raw);
      if (X.Value) {
        EXPECT_EQ((*T)["value"].Text, X.Value);
      }
    }
    // The invalid byte 0xFF of Make is written as the escape of that byte.
    EXPECT_NE(Out.str().find("T\xC3\xA9st\\u0001\\\"\\u00ff"), std::string::npos) << Out.str();
  }
  // The whole printed output, not just these tags, must be identical for the two byte orders.
  EXPECT_EQ(Outputs[0], Outputs[1]);
}

TEST_F(CliExif, CameraFileGivesEveryGroupWithRawAndFormattedValues) {
  const minijson::Value Tags = Exif(kCorpus + "canon_eos5d_ii.jpg");
  ASSERT_TRUE(Tags.IsArray());
  struct {
    const char* Group;
    const char* Name;
    const char* Tag;  // number, or record:dataset for IPTC
    int Type, Count;
    const char* Raw;
    const char* Value;
  } Expected[] = {
      {"IFD0", "Make", "271", 2, 6, "Canon", "Canon"},
      {"IFD0", "Orientation", "274", 3, 1, "[1]", "Normal"},
      {"IFD0", "XResolution", "282", 5, 1, "[72,1]", "72.00"},
      {"IFD0", "ResolutionUnit", "296", 3, 1, "[2]", "Inch"},
      {"EXIF", "ExposureTime", "33434", 5, 1, "[1,60]", "1/60 sec"},
      {"EXIF", "FNumber", "33437", 5, 1, "[14,5]", "F2.8"},
      {"EXIF", "ISOSpeedRatings", "34855", 3, 1, "[400]", "400"},
      {"EXIF", "ExifVersion", "36864", 7, 4, "30323330", nullptr},
      {"EXIF", "ShutterSpeedValue", "37377", 10, 1, "[6,1]", "0.0156 sec (1/64)"},
      {"EXIF", "Flash", "37385", 3, 1, "[16]", nullptr},
      {"EXIF", "ColorSpace", "40961", 3, 1, "[1]", "sRGB"},
      {"Interop", "InteroperabilityIndex", "1", 2, 4, "R98", "R98"},
      {"GPS", "GPSLatitudeRef", "1", 2, 2, "N", "N"},
      {"GPS", "GPSLatitude", "2", 5, 3, nullptr, "52 Degrees 30 Minutes 45 Seconds"},
      {"GPS", "GPSTimeStamp", "7", 5, 3, "[10,1,20,1,30,1]", "10:20:30"},
      {"GPS", "GPSDifferential", "30", 3, 1, "[0]", nullptr},
      {"IFD1", "Compression", "259", 3, 1, "[6]", "Jpeg"},
      {"IPTC", "ObjectName", "2:5", 2, 7, "Harbour", "Harbour"},
      {"IPTC", "Keywords", "2:25", 2, 11, "sun,sea,sky", "sun,sea,sky"},
  };
  // The tag goes through Compact, so numeric tags and IPTC record:dataset strings share one
  // comparison.
  for (const auto& X : Expected) {
    SCOPED_TRACE(std::string(X.Group) + " " + X.Name);
    const minijson::Value* T = Find(Tags, X.Group, X.Name);
    ASSERT_NE(T, nullptr) << Out.str();
    EXPECT_EQ(Compact((*T)["tag"]), X.Tag);
    EXPECT_EQ((*T)["type"].Num, X.Type);
    EXPECT_EQ((*T)["count"].Num, X.Count);
    if (X.Raw) {
      EXPECT_EQ(Compact((*T)["raw"]), X.Raw);
    }
    if (X.Value) {
      EXPECT_EQ((*T)["value"].Text, X.Value);
    }
  }
}

// A camera's maker note: its entries with the stored values, a Motorola note
// inside an Intel block read in the note's order (the values exiv2 gives).
TEST_F(CliExif, CameraMakerNotesAreListedWithTheirStoredValues) {
  const std::string Cameras = "/work/shared/corpora/camera-exif/";
  const std::string Beside = std::string(VEV_SOURCE_DIR) + "/../shared/corpora/camera-exif/";
  // The samples beside the source tree are preferred, and the test is skipped when the chosen
  // folder is missing.
  const std::string Samples = fs::exists(Beside) ? Beside : Cameras;
  VEV_REQUIRE_PEER(fs::exists(Samples), "the camera samples at " << Samples);
  struct {
    const char* File;
    const char* Name;
    int Tag, Type, Count;
    const char* Raw;
    const char* Value;
  } Expected[] = {
      {"Nikon_COOLPIX_P1.jpg", "FamilyID", 1, 7, 4, "00020000", nullptr},
      {"Nikon_COOLPIX_P1.jpg", "ISOSpeed", 2, 3, 2, "[0,0]", "0, 0"},
      {"Nikon_COOLPIX_P1.jpg", "ColorMode", 3, 2, 6, "COLOR", "COLOR"},
      {"Nikon_COOLPIX_P1.jpg", "DigitalZoom", 134, 5, 1, "[100,100]", "100/100"},
      {"nikon-e950.jpg", "Quality", 3, 3, 1, "[12]", "2 Mpixel Fine"},
      {"Fujifilm_FinePix_E500.jpg", "FlashStrength", 4113, 10, 1, "[0,100]", "0/100"},
      {"Canon_PowerShot_S40.jpg", "OwnerName", 9, 2, 32, "Andreas Huggel", "Andreas Huggel"},
      {"Canon_PowerShot_S40.jpg", "Macro mode", 0, 2, 6, "Normal", "Normal"},
  };
  for (const auto& X : Expected) {
    SCOPED_TRACE(std::string(X.File) + " " + X.Name);
    const minijson::Value Tags = Exif(Samples + X.File);
    const minijson::Value* T = nullptr;  // names repeat: the tag decides
    for (const auto& Item : Tags.Items)
      if (Item["group"].Text == "MakerNotes" && Item["name"].Text == X.Name &&
          Item["tag"].Num == X.Tag)
        T = &Item;
    ASSERT_NE(T, nullptr) << Out.str();
    EXPECT_EQ((*T)["type"].Num, X.Type);
    EXPECT_EQ((*T)["count"].Num, X.Count);
    EXPECT_EQ(Compact((*T)["raw"]), X.Raw);
    if (X.Value) {
      EXPECT_EQ((*T)["value"].Text, X.Value);
    }
  }
}

// Every file of the corpus gives an array of objects of the same seven
// members, in order and of the documented kinds.
TEST_F(CliExif, EveryCorpusFileGivesWellFormedObjects) {
  const std::set<std::string> Groups = {"IFD0", "EXIF", "GPS",       "Interop",
                                        "IFD1", "IPTC", "MakerNotes"};
  const char* Keys[] = {"group", "tag", "name", "type", "count", "raw", "value"};
  int Files = 0;
  // Reads every corpus file except shell scripts. The count at the end ties the test to exactly 13
  // such files.
  for (const auto& E : fs::directory_iterator(kCorpus)) {
    if (E.path().extension() == ".sh") continue;
    SCOPED_TRACE(E.path().filename().string());
    ++Files;
    const minijson::Value Tags = Exif(E.path().string());
    ASSERT_TRUE(Tags.IsArray());
    for (const auto& T : Tags.Items) {
      // Checks the member count and the order of the keys, not only that the keys are present.
      ASSERT_EQ(T.Members.size(), 7u) << Out.str();
      for (size_t I = 0; I < 7; ++I) EXPECT_EQ(T.Members[I].first, Keys[I]);
      const std::string& Group = T["group"].Text;
      EXPECT_TRUE(Groups.count(Group)) << Group;
      EXPECT_TRUE(Group == "IPTC" ? T["tag"].IsString() : T["tag"].IsNumber());
      EXPECT_TRUE(T["name"].IsString() && !T["name"].Text.empty());
      EXPECT_GE(T["type"].Num, 1);
      EXPECT_LE(T["type"].Num, 12);
      EXPECT_GE(T["count"].Num, 0);
      const int Type = static_cast<int>(T["type"].Num);
      // raw is a string only for types 2 and 7. Every other type gives an array or null.
      EXPECT_EQ(T["raw"].IsString(), Type == 2 || Type == 7) << Compact(T["raw"]);
      if (T["raw"].IsArray() && T["count"].Num > 0) {
        // Rational types 5 and 10 give two numbers per element, so count 1 gives something like
        // [300,1].
        const size_t PerElement = Type == 5 || Type == 10 ? 2 : 1;
        EXPECT_EQ(T["raw"].Items.size(), PerElement * static_cast<size_t>(T["count"].Num));
      }
      EXPECT_TRUE(T["value"].IsString());
    }
  }
  EXPECT_EQ(Files, 13);
}

TEST_F(CliExif, FilesWithoutMetadataGiveAnEmptyArray) {
  for (const char* Name : {"plain.jpg", "plain.png"}) {
    EXPECT_EQ(Run({"exif", kCorpus + Name}), kExitOk) << Name;
    EXPECT_EQ(Out.str(), "[]\n") << Name;
    EXPECT_EQ(Err.str(), "") << Name;
  }
  // A zero-byte file is treated like a file without metadata: exit 0 and an empty array.
  WriteFile("empty.jpg", "");
  EXPECT_EQ(Run({"exif", File("empty.jpg")}), kExitOk);
  EXPECT_EQ(Out.str(), "[]\n");
}

TEST_F(CliExif, MissingOrUnreadableFilesFailWithOneLine) {
  const std::string Missing = File("missing.jpg");
  EXPECT_EQ(Run({"exif", Missing}), kExitFailure);
  EXPECT_EQ(Out.str(), "");
  EXPECT_EQ(Err.str(), "vev-cli: Cannot read \"" + Missing + "\": no such file\n");

  // A folder is refused with a message of its own.
  EXPECT_EQ(Run({"exif", Dir.string()}), kExitFailure);
  EXPECT_EQ(Err.str(), "vev-cli: Cannot read \"" + Dir.string() + "\": it is a folder\n");

  // Permission bits do not stop root, so the unreadable-file check is skipped when running as
  // root.
  if (::geteuid() != 0) {  // root reads any file
    WriteFile("locked.jpg", "\xFF\xD8");
    fs::permissions(File("locked.jpg"), fs::perms::none);
    EXPECT_EQ(Run({"exif", File("locked.jpg")}), kExitFailure);
    // Whatever the system's message says, it must fit on a single line.
    EXPECT_EQ(std::count(Err.str().begin(), Err.str().end(), '\n'), 1) << Err.str();
  }

  // Both a missing and an extra file name are usage errors, and --help lists the exif command.
  EXPECT_EQ(Run({"exif"}), kExitUsage);
  EXPECT_NE(Err.str().find("exif takes 1 file name"), std::string::npos) << Err.str();
  EXPECT_EQ(Run({"exif", Missing, Missing}), kExitUsage);
  EXPECT_EQ(Run({"--help"}), kExitOk);
  EXPECT_NE(Out.str().find("  exif FILE"), std::string::npos);
}

// Broken files print what could be read, as valid JSON, and never repeat a
// directory that refers back to itself.
TEST_F(CliExif, BrokenFilesGiveValidJsonOfWhatCouldBeRead) {
  for (const char* Name :
       {"broken_truncated_app1.jpg", "broken_bad_offsets.jpg", "broken_ifd_loop.jpg"}) {
    SCOPED_TRACE(Name);
    const minijson::Value Tags = Exif(kCorpus + Name);
    ASSERT_TRUE(Tags.IsArray());
    // Keys combine group and tag, so a directory read twice would repeat a key.
    std::set<std::string> Seen;
    for (const auto& T : Tags.Items)
      EXPECT_TRUE(Seen.insert(T["group"].Text + " " + Compact(T["tag"])).second)
          << "repeated " << T["group"].Text << " " << Compact(T["tag"]);
  }
  // The loop leaves IFD0 and the GPS directory readable.
  const minijson::Value Loop = Exif(kCorpus + "broken_ifd_loop.jpg");
  EXPECT_NE(Find(Loop, "IFD0", "Model"), nullptr) << Out.str();
  EXPECT_NE(Find(Loop, "GPS", "GPSLatitude"), nullptr) << Out.str();
  // Bad offsets lose the EXIF and GPS directories and the huge Make, not the
  // rest; what was skipped is told on the error stream, a line for each.
  const minijson::Value Bad = Exif(kCorpus + "broken_bad_offsets.jpg");
  ASSERT_FALSE(Err.str().empty());
  std::istringstream Lines(Err.str());
  for (std::string Line; std::getline(Lines, Line);)
    EXPECT_EQ(Line.rfind("vev-cli: " + kCorpus + "broken_bad_offsets.jpg: ", 0), 0u) << Line;
  EXPECT_NE(Find(Bad, "IFD0", "Model"), nullptr) << Out.str();
  EXPECT_EQ(Find(Bad, "IFD0", "Make"), nullptr) << Out.str();
  EXPECT_EQ(Find(Bad, "EXIF", "ExposureTime"), nullptr) << Out.str();
  EXPECT_EQ(Find(Bad, "GPS", "GPSLatitude"), nullptr) << Out.str();
}

// Damaged copies of the corpus files (bytes overwritten at random, fixed
// seed) still give exit code 0 and JSON that parses.
TEST_F(CliExif, DamagedFilesStillGiveValidJson) {
  // A fixed seed makes the damage the same on every run.
  std::mt19937 Random(7);
  for (const char* Name : {"canon_eos5d_ii.jpg", "nikon_d700_mm.jpg", "apple_iphone6_mm.jpg",
                           "olympus_em5_mm.tif", "sony_rx100_ii.tif"}) {
    std::ifstream In(kCorpus + Name, std::ios::binary);
    const std::string Original((std::istreambuf_iterator<char>(In)), {});
    const std::string Copy = File(std::string("damaged") + fs::path(Name).extension().string());
    for (int Round = 0; Round < 60; ++Round) {
      std::string Bytes = Original;
      // Damage the metadata (the first kilobytes), not only the pixels.
      const size_t Span = std::min<size_t>(Bytes.size(), 1500);
      // Overwrites between 1 and 8 bytes per round, cycling with the round number.
      for (int K = 0; K < 1 + Round % 8; ++K)
        Bytes[Random() % Span] = static_cast<char>(Random() % 256);
      std::ofstream(Copy, std::ios::binary) << Bytes;
      SCOPED_TRACE(std::string(Name) + " round " + std::to_string(Round));
      ASSERT_EQ(Run({"exif", Copy}), kExitOk) << Err.str();
      ASSERT_NO_THROW(minijson::Parse(Out.str())) << Out.str();
    }
  }
}

TEST_F(CliExif, TheProgramPrintsTheSameJson) {
  const std::string Program = std::string(VEV_BIN_DIR) + "/vev-cli";
  const std::string Path = kCorpus + "nikon_d700_mm.jpg";
  // Standard error is discarded so only standard output is compared with the in-process run.
  const std::string Command = Program + " exif '" + Path + "' 2>/dev/null";
  int Status = -1;
  const std::string Printed = test::CommandOutput(Command, &Status);
  // The status is a wait status, decoded with the POSIX macros before reading the exit code.
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
  ASSERT_EQ(Run({"exif", Path}), kExitOk);
  EXPECT_EQ(Printed, Out.str());
  // More than 40 tags shows that the matching outputs are not both trivially small.
  EXPECT_GT(minijson::Parse(Printed).Items.size(), 40u);

  // std::system also returns a wait status. A missing file must exit with 1.
  const int Missing = std::system((Program + " exif /nonexistent/x.jpg >/dev/null 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(Missing));
  EXPECT_EQ(WEXITSTATUS(Missing), 1);
}
