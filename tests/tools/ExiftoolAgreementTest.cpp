// The tags "vev-cli exif" prints for the sample corpus against exiftool's
// reading of the same files (exiftool -n -j -G1 -a -D: numeric values, the
// directory of each tag and its number) and exiv2's (exiv2 -PEIkxycv: data
// type, count and the stored numbers exactly, rationals as n/d), and the
// formatted values of the reader's tables for a set of known cases.
#include <gtest/gtest.h>
#include <unistd.h>
#include <memory>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CommandOutput.h"
#include "PeerRequirement.h"
#include "effects/ProgramStartup.h"
#include "model/core/ComponentStream.h"
#include "tools/Cli.h"
#include "tools/MiniJson.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

const std::string kCorpus = std::string(VEV_TEST_DATA) + "/metadata/corpus/";

bool HaveExiftool() {
  static const bool Have = std::system("exiftool -ver >/dev/null 2>&1") == 0;
  return Have;
}

std::string Capture(const std::string& Command) {
  return test::CommandOutput(Command);
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> Files;
  for (const auto& E : fs::directory_iterator(kCorpus)) {
    const std::string Ext = E.path().extension().string();
    if (Ext == ".jpg" || Ext == ".tif" || Ext == ".png") Files.push_back(E.path().string());
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}

minijson::Value OurTags(const std::string& Path) {
  std::ostringstream Out, Err;
  const int Code = RunCli({"exif", Path}, Out, Err);
  EXPECT_EQ(Code, kExitOk) << Path << ": " << Err.str();
  return minijson::Parse(Out.str());
}

// exiftool's group for each of ours.
const std::map<std::string, std::string> kGroups = {{"IFD0", "IFD0"}, {"EXIF", "ExifIFD"},
                                                    {"GPS", "GPS"},   {"Interop", "InteropIFD"},
                                                    {"IFD1", "IFD1"}, {"IPTC", "IPTC"}};

// exiftool's names of the IPTC envelope record (record 1).
const std::set<std::string> kEnvelopeNames = {"EnvelopeRecordVersion",
                                              "Destination",
                                              "FileFormat",
                                              "FileVersion",
                                              "ServiceIdentifier",
                                              "EnvelopeNumber",
                                              "ProductID",
                                              "EnvelopePriority",
                                              "DateSent",
                                              "TimeSent",
                                              "CodedCharacterSet",
                                              "UniqueObjectName",
                                              "ARMIdentifier",
                                              "ARMVersion"};

// exiftool's tags of one file by (group, number); each holds the value and
// exiftool's name.
struct TTheirTag {
  std::string Name;
  minijson::Value Val;
};
using TTheirTags = std::map<std::pair<std::string, int>, TTheirTag>;
struct TTheirFile {
  TTheirTags Tags;
  bool Motorola = false;  // the EXIF block's byte order
};

// exiftool reads the whole corpus in one run (it starts slowly), once.
TTheirFile TheirFile(const std::string& Path) {
  static const std::map<std::string, TTheirFile> All = [] {
    std::string Command = "exiftool -n -j -G1 -a -D";
    for (const std::string& F : CorpusFiles()) Command += " '" + F + "'";
    const minijson::Value Doc = minijson::Parse(Capture(Command + " 2>/dev/null"));
    std::map<std::string, TTheirFile> Files;
    for (const auto& File : Doc.Items) {
      TTheirFile& Their = Files[File["SourceFile"].Text];
      TTheirTags& Tags = Their.Tags;
      for (const auto& [Key, V] : File.Members) {
        if (Key == "File:ExifByteOrder") Their.Motorola = V["val"].Text == "MM";
        const size_t Colon = Key.find(':');
        if (Colon == std::string::npos || !V.IsObject() || !V["id"].IsNumber()) continue;
        const std::string Group = Key.substr(0, Colon);
        bool Known = false;
        for (const auto& G : kGroups) Known = Known || G.second == Group;
        // Record 1 datasets share their numbers with record 2 ones in exiftool's
        // IPTC group; the reader keeps record 2 (and 8) only.
        if (Known && !(Group == "IPTC" && kEnvelopeNames.count(Key.substr(Colon + 1))))
          Tags[{Group, static_cast<int>(V["id"].Num)}] = {Key.substr(Colon + 1), V["val"]};
      }
    }
    return Files;
  }();
  const auto It = All.find(Path);
  EXPECT_NE(It, All.end()) << Path << " was not read by exiftool";
  return It == All.end() ? TTheirFile{} : It->second;
}

std::string Unhex(const std::string& Hex) {
  std::string Bytes;
  for (size_t I = 0; I + 1 < Hex.size(); I += 2)
    Bytes += static_cast<char>(std::stoi(Hex.substr(I, 2), nullptr, 16));
  return Bytes;
}

// exiftool's value as text: strings as they are, numbers as written, lists
// joined by Separator.
std::string TheirText(const minijson::Value& V, const std::string& Separator = " ") {
  if (!V.IsArray()) return V.Text;
  std::string S;
  for (size_t I = 0; I < V.Items.size(); ++I) S += (I ? Separator : "") + V.Items[I].Text;
  return S;
}

std::vector<double> Numbers(const std::string& Text, char Separator = ' ') {
  std::vector<double> N;
  std::stringstream In(Text);
  std::string Word;
  while (std::getline(In, Word, Separator))
    if (!Word.empty()) N.push_back(std::strtod(Word.c_str(), nullptr));
  return N;
}

bool Near(double A, double B) {
  return std::fabs(A - B) <= 1e-9 * std::max(1.0, std::max(std::fabs(A), std::fabs(B)));
}

std::string Join(const std::vector<double>& V) {
  std::ostringstream S;
  S.precision(12);
  for (size_t I = 0; I < V.size(); ++I) S << (I ? " " : "") << V[I];
  return S.str();
}

// UTF-16LE bytes (the XP tags) as UTF-8, up to the first zero character.
std::string Utf16Text(std::vector<uint8_t> Bytes, bool Motorola = false) {
  if (Motorola)
    for (size_t I = 0; I + 1 < Bytes.size(); I += 2) std::swap(Bytes[I], Bytes[I + 1]);
  const std::string Text = Utf16ToUtf8(Bytes.data(), Bytes.size() / 2);
  return Text.substr(0, Text.find('\0'));
}

// Empty when our tag and exiftool's agree, else what differs.
std::string Compare(const minijson::Value& Ours, const minijson::Value& Theirs, bool Motorola) {
  const std::string Group = Ours["group"].Text;
  const int Type = static_cast<int>(Ours["type"].Num);
  const int Tag = Ours["tag"].IsNumber() ? static_cast<int>(Ours["tag"].Num) : -1;
  const minijson::Value& Raw = Ours["raw"];
  auto Differ = [&](const std::string& A, const std::string& B) {
    return "ours " + A + " vs exiftool " + B;
  };

  if (Group == "IPTC") {
    const std::string T = TheirText(Theirs, ",");
    return Raw.Text == T ? "" : Differ(Raw.Text, T);
  }
  const std::string T = TheirText(Theirs);
  switch (Type) {
    case 2: {
      // exiftool drops the trailing spaces some cameras pad make and model with.
      std::string Mine = Raw.Text;
      if (Tag == 0x010F || Tag == 0x0110)
        while (!Mine.empty() && Mine.back() == ' ') Mine.pop_back();
      return Mine == T ? "" : Differ(Mine, T);
    }
    case 7: {
      const std::string Bytes = Unhex(Raw.Text);
      std::string Mine;
      if (Tag == 0x9000 || Tag == 0xA000 || (Group == "Interop" && Tag == 2)) {
        Mine = Bytes;  // versions: four digits
      } else if (Tag == 0x9101) {
        for (size_t I = 0; I < Bytes.size(); ++I)
          Mine += (I ? " " : "") + std::to_string(static_cast<unsigned char>(Bytes[I]));
      } else if (Tag == 0xA300 || Tag == 0xA301) {
        Mine = Bytes.empty() ? "" : std::to_string(static_cast<unsigned char>(Bytes[0]));
      } else if (Tag == 0x9286 || (Group == "GPS" && (Tag == 27 || Tag == 28))) {
        // After the character code; "UNICODE" texts are UTF-16 in the block's order.
        Mine = Bytes.size() > 8 ? Bytes.substr(8) : "";
        if (Bytes.compare(0, 8, std::string("UNICODE\0", 8)) == 0)
          Mine = Utf16Text(std::vector<uint8_t>(Mine.begin(), Mine.end()), Motorola);
        while (!Mine.empty() && (Mine.back() == '\0' || Mine.back() == ' ')) Mine.pop_back();
      } else {
        return "no comparison rule for undefined tag " + std::to_string(Tag) + " (" + T + ")";
      }
      return Mine == T ? "" : Differ(Mine, T);
    }
    default:
      break;
  }
  std::vector<double> Mine;
  for (const auto& Item : Raw.Items) Mine.push_back(Item.Num);
  if (Type == 1 && Tag >= 0x9C9B && Tag <= 0x9C9F) {  // XP texts: UTF-16LE in bytes
    const std::string Text = Utf16Text(std::vector<uint8_t>(Mine.begin(), Mine.end()));
    return Text == T ? "" : Differ(Text, T);
  }
  if (Type == 5 || Type == 10) {
    std::vector<double> Quotients;
    for (size_t I = 0; I + 1 < Mine.size(); I += 2)
      Quotients.push_back(Mine[I + 1] == 0 ? 0 : Mine[I] / Mine[I + 1]);
    Mine = Quotients;
    // exiftool's numeric values of a few tags are converted (APEX, degrees, time).
    if (Group == "EXIF" && Tag == 0x9201 && Mine.size() == 1) Mine[0] = std::pow(2.0, -Mine[0]);
    if (Group == "EXIF" && (Tag == 0x9202 || Tag == 0x9205) && Mine.size() == 1)
      Mine[0] = std::pow(2.0, Mine[0] / 2);
    if (Group == "GPS" && (Tag == 2 || Tag == 4 || Tag == 20 || Tag == 22) && Mine.size() == 3)
      Mine = {Mine[0] + Mine[1] / 60 + Mine[2] / 3600};
    if (Group == "GPS" && Tag == 7) {
      const std::vector<double> Time = Numbers(T, ':');
      bool Same = Time.size() == Mine.size();
      for (size_t I = 0; Same && I < Time.size(); ++I) Same = Near(Time[I], Mine[I]);
      return Same ? "" : Differ(Join(Mine), T);
    }
  }
  const std::vector<double> Theirs_ = Numbers(T);
  bool Same = Theirs_.size() == Mine.size();
  for (size_t I = 0; Same && I < Mine.size(); ++I) Same = Near(Mine[I], Theirs_[I]);
  return Same ? "" : Differ(Join(Mine), T);
}

// Tags that hold positions inside the file: the reader of a TIFF-based file
// sees them in a rebuilt block, and exiftool counts some from the file's
// start, so their numbers differ by design. The pointer tags exiftool does
// not list at all; nor the maker note it does not recognise.
bool PositionOrPointer(const std::string& Group, int Tag) {
  if (Group == "GPS" || Group == "IPTC") return false;
  switch (Tag) {
    case 0x0111:  // StripOffsets
    case 0x0144:  // TileOffsets
    case 0x014A:  // SubIFDs
    case 0x0201:  // JPEGInterchangeFormat
    case 0x8769:  // ExifOffset
    case 0x8825:  // GPSInfo
    case 0xA005:  // InteroperabilityOffset
    case 0x927C:  // MakerNote
    case 0x83BB:  // IPTC/NAA: exiftool lists its datasets in the IPTC group
      return true;
    default:
      return false;
  }
}

}  // namespace

class PeerAgreement : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Units = std::make_unique<TProgramUnits>(); }
  static void TearDownTestSuite() { Units.reset(); }
  static inline std::unique_ptr<TProgramUnits> Units;
};

// Every EXIF, GPS and IPTC tag we decode has exiftool's raw value.
TEST_F(PeerAgreement, EveryTagWeDecodeHasExiftoolsValue) {
  VEV_REQUIRE_PEER(HaveExiftool(), "exiftool");
  int Compared = 0;
  for (const std::string& Path : CorpusFiles()) {
    SCOPED_TRACE(fs::path(Path).filename().string());
    // Of a broken file we may read more than exiftool shows; what both read must agree.
    const bool Broken = fs::path(Path).filename().string().rfind("broken_", 0) == 0;
    const minijson::Value Ours = OurTags(Path);
    const TTheirFile Their = TheirFile(Path);
    const TTheirTags& Theirs = Their.Tags;
    for (const auto& Tag : Ours.Items) {
      const std::string Group = Tag["group"].Text;
      if (!kGroups.count(Group) || Tag["count"].Num == 0) continue;  // derived values
      const int Number = Group == "IPTC"
                             ? std::stoi(Tag["tag"].Text.substr(Tag["tag"].Text.find(':') + 1))
                             : static_cast<int>(Tag["tag"].Num);
      if (PositionOrPointer(Group, Number)) continue;
      const std::string What = Group + " " + Tag["name"].Text + " (" + std::to_string(Number) + ")";
      const auto It = Theirs.find({kGroups.at(Group), Number});
      if (It == Theirs.end()) {
        if (!Broken) ADD_FAILURE() << What << ": we decode it, exiftool does not list it";
        continue;
      }
      const std::string Difference = Compare(Tag, It->second.Val, Their.Motorola);
      EXPECT_EQ(Difference, "") << What;
      ++Compared;
    }
  }
  EXPECT_GT(Compared, 300);  // the corpus really was compared
}

// The other way round, for the intact files: what exiftool lists in these
// directories we decode too. The IPTC record version (2:0) is left out of the
// reader's records on purpose. The IPTC datasets of a TIFF file stay in its
// IPTC/NAA tag: the reader makes records of a JPEG's APP13 section only.
TEST_F(PeerAgreement, WeDecodeEveryTagExiftoolLists) {
  VEV_REQUIRE_PEER(HaveExiftool(), "exiftool");
  for (const std::string& Path : CorpusFiles()) {
    if (fs::path(Path).filename().string().rfind("broken_", 0) == 0) continue;
    SCOPED_TRACE(fs::path(Path).filename().string());
    const minijson::Value Ours = OurTags(Path);
    for (const auto& [Key, Their] : TheirFile(Path).Tags) {
      const auto& [Group, Number] = Key;
      if (Group == "IPTC" && (Number == 0 || fs::path(Path).extension() == ".tif")) continue;
      std::string OurGroup;
      for (const auto& G : kGroups)
        if (G.second == Group) OurGroup = G.first;
      bool Found = false;
      for (const auto& Tag : Ours.Items) {
        if (Tag["group"].Text != OurGroup) continue;
        const std::string& T = Tag["tag"].Text;  // a number, or "2:25"
        Found = Found || T == std::to_string(Number) || T == "2:" + std::to_string(Number);
      }
      EXPECT_TRUE(Found) << Group << ":" << Their.Name << " (" << Number
                         << ") = " << TheirText(Their.Val) << " is not in our list";
    }
  }
}

// The formatted values of the tables, for known cases of the corpus.
TEST_F(PeerAgreement, FormattedValuesFollowTheTables) {
  struct {
    const char* File;
    const char* Group;
    const char* Name;
    const char* Value;
  } Cases[] = {
      {"canon_eos5d_ii.jpg", "IFD0", "Orientation", "Normal"},
      {"canon_eos5d_ii.jpg", "IFD0", "XResolution", "72.00"},
      {"canon_eos5d_ii.jpg", "IFD0", "ResolutionUnit", "Inch"},
      {"canon_eos5d_ii.jpg", "IFD0", "YCbCrPositioning", "Co-sited"},
      {"canon_eos5d_ii.jpg", "IFD0", "Make", "Canon"},
      {"canon_eos5d_ii.jpg", "EXIF", "ExposureTime", "1/60 sec"},
      {"canon_eos5d_ii.jpg", "EXIF", "FNumber", "F2.8"},
      {"canon_eos5d_ii.jpg", "EXIF", "ShutterSpeedValue", "0.0156 sec (1/64)"},
      {"canon_eos5d_ii.jpg", "EXIF", "ExposureProgram", "Aperture priority"},
      {"canon_eos5d_ii.jpg", "EXIF", "ExposureBiasValue", "-2/3"},
      {"canon_eos5d_ii.jpg", "EXIF", "MeteringMode", "MultiSegment"},
      {"canon_eos5d_ii.jpg", "EXIF", "LightSource", "Unidentified"},
      {"canon_eos5d_ii.jpg", "EXIF", "Flash", "Off, surpressed"},
      {"canon_eos5d_ii.jpg", "EXIF", "FocalLength", "50.00 mm"},
      {"canon_eos5d_ii.jpg", "EXIF", "ISOSpeedRatings", "400"},
      {"canon_eos5d_ii.jpg", "EXIF", "ComponentsConfiguration", "YCbCr"},
      {"canon_eos5d_ii.jpg", "EXIF", "UserComment", "Canon sample"},
      {"canon_eos5d_ii.jpg", "EXIF", "ColorSpace", "sRGB"},
      {"canon_eos5d_ii.jpg", "EXIF", "FocalPlaneResolutionUnit", "Inch"},
      {"canon_eos5d_ii.jpg", "EXIF", "CustomRendered", "Normal process"},
      {"canon_eos5d_ii.jpg", "EXIF", "ExposureMode", "Auto"},
      {"canon_eos5d_ii.jpg", "EXIF", "SceneCaptureType", "Standard"},
      {"canon_eos5d_ii.jpg", "EXIF", "DateTimeOriginal", "2021:06:01 10:20:30"},
      // Not stored: 50 mm on a 36.2 x 24.1 mm sensor (5616 x 3744 at 3942 and
      // 3951 dots per inch).
      {"canon_eos5d_ii.jpg", "EXIF", "FocalLengthin35mmFilm", "49.78"},
      {"canon_eos5d_ii.jpg", "GPS", "GPSLatitude", "52 Degrees 30 Minutes 45 Seconds"},
      {"canon_eos5d_ii.jpg", "GPS", "GPSLongitude", "13 Degrees 23 Minutes 15 Seconds"},
      {"canon_eos5d_ii.jpg", "GPS", "GPSAltitudeRef", "Sealevel"},
      {"canon_eos5d_ii.jpg", "GPS", "GPSTimeStamp", "10:20:30"},
      {"canon_eos5d_ii.jpg", "GPS", "GPSMapDatum", "WGS-84"},
      {"canon_eos5d_ii.jpg", "IPTC", "Keywords", "sun,sea,sky"},
      {"canon_eos5d_ii.jpg", "IPTC", "City", "Z\xC3\xBCrich"},
      {"canon_eos5d_ii.jpg", "IFD0", "Artist", "Jos\xC3\xA9 Example"},
      {"canon_eos5d_ii.jpg", "IPTC", "ImageCaption", "Boats in the harbour, at dawn"},
      {"nikon_d700_mm.jpg", "EXIF", "Flash", "On, auto mode"},
      {"nikon_d700_mm.jpg", "EXIF", "UserComment", "Nikon \xE2\x80\x93 Anden"},  // UTF-16BE
      {"nikon_d700_mm.jpg", "EXIF", "FNumber", "F8.0"},
      {"nikon_d700_mm.jpg", "EXIF", "ExposureTime", "1/250 sec"},
      {"nikon_d700_mm.jpg", "EXIF", "ExposureBiasValue", "1/3"},
      {"nikon_d700_mm.jpg", "EXIF", "ExposureProgram", "Normal"},
      {"nikon_d700_mm.jpg", "EXIF", "LightSource", "Daylight"},
      {"nikon_d700_mm.jpg", "EXIF", "MeteringMode", "Spot"},
      {"nikon_d700_mm.jpg", "EXIF", "SensingMethod", "OneChipColorArea"},
      {"nikon_d700_mm.jpg", "EXIF", "CustomRendered", "Custom process"},
      {"nikon_d700_mm.jpg", "EXIF", "ExposureMode", "Manual"},
      {"nikon_d700_mm.jpg", "EXIF", "WhiteBalance", "Manual"},
      {"nikon_d700_mm.jpg", "EXIF", "FocalLengthin35mmFilm", "24.00 mm"},
      {"nikon_d700_mm.jpg", "EXIF", "SceneCaptureType", "Landscape"},
      {"nikon_d700_mm.jpg", "EXIF", "GainControl", "Low gain up"},
      {"nikon_d700_mm.jpg", "EXIF", "Contrast", "Normal"},
      {"nikon_d700_mm.jpg", "EXIF", "Saturation", "High"},
      {"nikon_d700_mm.jpg", "EXIF", "Sharpness", "Soft"},
      {"nikon_d700_mm.jpg", "EXIF", "SubjectDistanceRange", "Distant view"},
      {"nikon_d700_mm.jpg", "GPS", "GPSTimeStamp", "23:59:58"},
      {"fujifilm_x100_ii.jpg", "IFD0", "Title", "AB"},
      {"fujifilm_x100_ii.jpg", "IFD0", "Comments", "Fuji comment"},
      {"fujifilm_x100_ii.jpg", "EXIF", "Flash", "Off"},
      {"fujifilm_x100_ii.jpg", "EXIF", "LightSource", "Flash"},
      {"fujifilm_x100_ii.jpg", "EXIF", "MeteringMode", "Center"},
      {"fujifilm_x100_ii.jpg", "EXIF", "ExposureProgram", "Shutter priority"},
      {"fujifilm_x100_ii.jpg", "EXIF", "SubjectDistanceRange", "Macro"},
      {"apple_iphone6_mm.jpg", "IFD0", "Orientation", "CounterClockwise 90\xC2\xB0"},
      {"apple_iphone6_mm.jpg", "EXIF", "Flash", "Off, auto mode"},
      {"apple_iphone6_mm.jpg", "GPS", "GPSAltitudeRef", ""},  // 1 is not in the table
      {"panasonic_gh4_ii.jpg", "IFD0", "Orientation", "Clockwise 90\xC2\xB0"},
      {"panasonic_gh4_ii.jpg", "EXIF", "Flash", "On"},
      {"panasonic_gh4_ii.jpg", "EXIF", "UserComment", "GH4 gedreht, \xC3\xA0 gauche"},  // UTF-16LE
      {"panasonic_gh4_ii.jpg", "EXIF", "ExposureProgram", "Manual"},
      {"panasonic_gh4_ii.jpg", "EXIF", "LightSource", "Tungsten"},
      {"panasonic_gh4_ii.jpg", "EXIF", "MeteringMode", "Average"},
      {"panasonic_gh4_ii.jpg", "EXIF", "GainControl", "High gain up"},
      {"panasonic_gh4_ii.jpg", "EXIF", "SubjectDistanceRange", "Close view"},
      // Not stored: derived from a 3000 x 2000 picture, 3000 dots per inch on
      // the focal plane and 12 mm (sensor 25.4 x 16.93 mm, factor 1.417).
      {"panasonic_gh4_ii.jpg", "EXIF", "FocalLengthin35mmFilm", "17.01"},
      {"panasonic_gh4_ii.jpg", "IPTC", "ImageCaption", "Stalls, \"fresh\" fruit"},
      {"sony_rx100_ii.tif", "IFD0", "Orientation", "Rotated 180\xC2\xB0"},
      {"sony_rx100_ii.tif", "EXIF", "ExposureTime", "1/2 sec"},
      {"sony_rx100_ii.tif", "EXIF", "MeteringMode", "MultiSpot"},
      {"sony_rx100_ii.tif", "EXIF", "LightSource", "Fluorescent"},
      {"sony_rx100_ii.tif", "EXIF", "SceneCaptureType", "Night scene"},
      {"sony_rx100_ii.tif", "EXIF", "Contrast", "Hard"},
      {"sony_rx100_ii.tif", "EXIF", "Saturation", "Low"},
      {"olympus_em5_mm.tif", "EXIF", "FNumber", "F4.5"},
      {"olympus_em5_mm.tif", "EXIF", "ExposureTime", "1/125 sec"},
      {"olympus_em5_mm.tif", "GPS", "GPSLatitudeRef", "N"},
      {"olympus_em5_mm.tif", "IFD0", "Make", "OLYMPUS IMAGING CORP."},
  };
  std::map<std::string, minijson::Value> Files;
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.File) + " " + C.Group + " " + C.Name);
    if (!Files.count(C.File)) Files[C.File] = OurTags(kCorpus + C.File);
    const minijson::Value* Found = nullptr;
    for (const auto& T : Files[C.File].Items)
      if (T["group"].Text == C.Group && T["name"].Text == C.Name) Found = &T;
    ASSERT_NE(Found, nullptr);
    EXPECT_EQ((*Found)["value"].Text, C.Value);
  }
}

namespace {

bool HaveExiv2() {
  static const bool Have = std::system("exiv2 --version >/dev/null 2>&1") == 0;
  return Have;
}

// One tag as exiv2 prints it; IPTC datasets that repeat collect their values.
struct TExiv2Tag {
  int Type = 0;
  int Count = 0;
  std::vector<std::string> Values;
};

// exiv2's tags of a file by (our group, number); IPTC by dataset number of
// record 2.
std::map<std::pair<std::string, int>, TExiv2Tag> Exiv2Tags(const std::string& Path) {
  static const std::map<std::string, std::string> Prefixes = {
      {"Exif.Image.", "IFD0"},  {"Exif.Photo.", "EXIF"},     {"Exif.GPSInfo.", "GPS"},
      {"Exif.Iop.", "Interop"}, {"Exif.Thumbnail.", "IFD1"}, {"Iptc.Application2.", "IPTC"}};
  static const std::map<std::string, int> Types = {
      {"Byte", 1},   {"Ascii", 2},     {"Short", 3},  {"Long", 4},  {"Rational", 5},
      {"SByte", 6},  {"Undefined", 7}, {"SShort", 8}, {"SLong", 9}, {"SRational", 10},
      {"Float", 11}, {"Double", 12},   {"String", 2}};
  std::map<std::pair<std::string, int>, TExiv2Tag> Tags;
  std::istringstream Lines(Capture("exiv2 -q -PEIkxycv '" + Path + "' 2>/dev/null"));
  std::string Line;
  while (std::getline(Lines, Line)) {
    std::istringstream Words(Line);
    std::string Hex, Key, Type;
    int Count = 0;
    if (!(Words >> Hex >> Key >> Type >> Count)) continue;
    std::string Group;
    for (const auto& [Prefix, G] : Prefixes)
      if (Key.rfind(Prefix, 0) == 0) Group = G;
    if (Group.empty() || !Types.count(Type)) continue;
    // The value follows the count after two spaces, trailing spaces included.
    const auto Rest = static_cast<size_t>(Words.tellg());
    const std::string Value = Rest + 2 <= Line.size() ? Line.substr(Rest + 2) : "";
    TExiv2Tag& T = Tags[{Group, std::stoi(Hex, nullptr, 16)}];
    T.Type = Types.at(Type);
    T.Count = Count;
    T.Values.push_back(Value);
  }
  return Tags;
}

// Our raw value in exiv2's plain form: numbers separated by spaces,
// rationals n/d, undefined bytes as decimal numbers, texts as they are.
std::string Exiv2Plain(const minijson::Value& Tag) {
  const int Type = static_cast<int>(Tag["type"].Num);
  const minijson::Value& Raw = Tag["raw"];
  std::string S;
  if (Type == 2) return Raw.Text;
  if (Type == 7) {
    const std::string Bytes = Unhex(Raw.Text);
    for (size_t I = 0; I < Bytes.size(); ++I)
      S += (I ? " " : "") + std::to_string(static_cast<unsigned char>(Bytes[I]));
    return S;
  }
  const bool Rational = Type == 5 || Type == 10;
  for (size_t I = 0; I < Raw.Items.size(); I += Rational ? 2 : 1) {
    S += (I ? " " : "") + Raw.Items[I].Text;
    if (Rational && I + 1 < Raw.Items.size()) S += "/" + Raw.Items[I + 1].Text;
  }
  return S;
}

}  // namespace

// Data type, count and the exact stored value of every tag we decode are
// exiv2's too.
TEST_F(PeerAgreement, TypesCountsAndStoredValuesAreExiv2s) {
  VEV_REQUIRE_PEER(HaveExiv2(), "exiv2");
  int Compared = 0;
  for (const std::string& Path : CorpusFiles()) {
    const std::string FileName = fs::path(Path).filename().string();
    SCOPED_TRACE(FileName);
    const bool Broken = FileName.rfind("broken_", 0) == 0;
    const bool Tiff = fs::path(Path).extension() == ".tif";
    const auto Theirs = Exiv2Tags(Path);
    for (const auto& Tag : OurTags(Path).Items) {
      const std::string Group = Tag["group"].Text;
      if (!kGroups.count(Group) || Tag["count"].Num == 0) continue;
      const std::string TagText = Tag["tag"].Text;
      if (Group == "IPTC" && TagText.rfind("2:", 0) != 0) continue;
      const int Number = Group == "IPTC" ? std::stoi(TagText.substr(2)) : std::stoi(TagText);
      // A TIFF's tags are read from a rebuilt block: its positions are new.
      if (Tiff && PositionOrPointer(Group, Number)) continue;
      const std::string What = Group + " " + Tag["name"].Text + " (" + TagText + ")";
      const auto It = Theirs.find({Group, Number});
      if (It == Theirs.end()) {
        if (!Broken) ADD_FAILURE() << What << ": we decode it, exiv2 does not list it";
        continue;
      }
      const TExiv2Tag& T = It->second;
      ++Compared;
      if (Group == "IPTC") {
        std::string Joined;
        for (size_t I = 0; I < T.Values.size(); ++I) Joined += (I ? "," : "") + T.Values[I];
        EXPECT_EQ(Tag["raw"].Text, Joined) << What;
        continue;
      }
      EXPECT_EQ(Tag["type"].Num, T.Type) << What;
      EXPECT_EQ(Tag["count"].Num, T.Count) << What;
      if (Number == 0x9286) continue;  // exiv2 shows the comment decoded
      EXPECT_EQ(Exiv2Plain(Tag), T.Values.front()) << What;
    }
  }
  EXPECT_GT(Compared, 350);
}

// What exiv2 lists in these directories we decode too (intact files; the
// IPTC record version is left out on purpose, and a TIFF's IPTC datasets
// stay in its IPTC/NAA tag).
TEST_F(PeerAgreement, WeDecodeEveryTagExiv2Lists) {
  VEV_REQUIRE_PEER(HaveExiv2(), "exiv2");
  for (const std::string& Path : CorpusFiles()) {
    const std::string FileName = fs::path(Path).filename().string();
    if (FileName.rfind("broken_", 0) == 0) continue;
    SCOPED_TRACE(FileName);
    const minijson::Value Ours = OurTags(Path);
    for (const auto& [Key, T] : Exiv2Tags(Path)) {
      const auto& [Group, Number] = Key;
      if (Group == "IPTC" && (Number == 0 || fs::path(Path).extension() == ".tif")) continue;
      const std::string Wanted = (Group == "IPTC" ? "2:" : "") + std::to_string(Number);
      bool Found = false;
      for (const auto& Tag : Ours.Items)
        Found = Found || (Tag["group"].Text == Group && Tag["tag"].Text == Wanted);
      EXPECT_TRUE(Found) << Group << " " << Wanted << " = " << T.Values.front()
                         << " is not in our list";
    }
  }
}
