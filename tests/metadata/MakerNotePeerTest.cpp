// The maker notes of real camera files, decoded here and by exiftool and
// exiv2: every entry we list has the stored value they read at the same tag.
// The names and texts of our tables are our own and are not compared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CommandOutput.h"
#include "PeerRequirement.h"
#include "metadata/ExifData.h"
#include "metadata/MakerNoteFormatters.h"
#include "metadata/MakerNotes.h"

namespace vev {
namespace {

const std::string kCameras = [] {
  const std::string Beside = std::string(VEV_SOURCE_DIR) + "/../shared/corpora/camera-exif/";
  return std::filesystem::exists(Beside) ? Beside
                                         : std::string("/work/shared/corpora/camera-exif/");
}();

#define REQUIRE_CAMERAS() \
  VEV_REQUIRE_PEER(std::filesystem::exists(kCameras), "the camera samples at " << kCameras)

struct TCamera {
  const char* File;
  size_t Entries;          // directory entries our tables list
  const char* Exiv2Group;  // exiv2's group of the note's own directory; "" when it has none
};

// The Konica Minolta make ("KONIC...") is not one of the recognised makers.
const TCamera kSamples[] = {
    {"Canon_DIGITAL_IXUS_400.jpg", 6, "Canon"},
    {"Canon_PowerShot_S40.jpg", 6, "Canon"},
    {"Fujifilm_FinePix_E500.jpg", 15, "Fujifilm"},
    {"Konica_Minolta_DiMAGE_Z3.jpg", 0, ""},
    {"Nikon_COOLPIX_P1.jpg", 17, "Nikon3"},
    {"nikon-e950.jpg", 9, "Nikon2"},
    {"olympus-c960.jpg", 5, "Olympus"},
    {"sanyo-vpcg250.jpg", 3, ""},
};

struct TPeerValue {
  uint16_t Tag;
  std::string Group;
  std::string Value;
};

std::string Trimmed(std::string S) {
  const size_t B = S.find_first_not_of(" \t\r\n");
  if (B == std::string::npos) return {};
  return S.substr(B, S.find_last_not_of(" \t\r\n") - B + 1);
}

// "0x0007 Canon  Ascii  24  Firmware Version 1.10": tag, group, type, count, value.
std::vector<TPeerValue> Exiv2Values(const std::string& File) {
  std::istringstream Lines(test::CommandOutput("exiv2 -PExgycv '" + File + "' 2>/dev/null"));
  std::vector<TPeerValue> Out;
  for (std::string Line; std::getline(Lines, Line);) {
    std::istringstream Fields(Line);
    std::string Tag, Group, Type, Count;
    if (!(Fields >> Tag >> Group >> Type >> Count) || Tag.rfind("0x", 0) != 0) continue;
    std::string Rest;
    std::getline(Fields, Rest);
    Out.push_back({static_cast<uint16_t>(std::stoul(Tag, nullptr, 16)), Group, Trimmed(Rest)});
  }
  return Out;
}

// "[Canon]      7 CanonFirmwareVersion   : Firmware Version 1.10".
std::vector<TPeerValue> ExiftoolValues(const std::string& File) {
  std::istringstream Lines(
      test::CommandOutput("exiftool -n -G1 -a -D -s -MakerNotes:all '" + File + "' 2>/dev/null"));
  std::vector<TPeerValue> Out;
  for (std::string Line; std::getline(Lines, Line);) {
    const size_t Close = Line.find(']');
    const size_t Colon = Line.find(" : ");
    if (Line.empty() || Line[0] != '[' || Close == std::string::npos || Colon == std::string::npos)
      continue;
    std::istringstream Id(Line.substr(Close + 1));
    unsigned Tag = 0;
    if (!(Id >> Tag)) continue;
    Out.push_back(
        {static_cast<uint16_t>(Tag), Line.substr(1, Close - 1), Trimmed(Line.substr(Colon + 3))});
  }
  return Out;
}

// Element K of a raw value in the entry's own byte order.
int64_t Element(const TTagEntry& E, size_t K, size_t Width, bool Signed) {
  const bool Motorola = E.ByteOrder == 'M';
  uint64_t V = 0;
  for (size_t B = 0; B < Width; ++B)
    V = V << 8 | static_cast<unsigned char>(E.Raw[K * Width + (Motorola ? B : Width - 1 - B)]);
  if (Signed && Width < 8 && (V >> (8 * Width - 1)) != 0) V |= ~uint64_t{0} << (8 * Width);
  return static_cast<int64_t>(V);
}

// The value as exiv2 prints it: numbers, "n/d" fractions, the text up to its
// zero byte, undefined bytes as numbers; all separated by blanks.
std::string Exiv2Form(const TTagEntry& E) {
  if (E.DataFormat == 2) return Trimmed(E.Raw.substr(0, E.Raw.find('\0')));
  const bool Signed =
      E.DataFormat == 6 || E.DataFormat == 8 || E.DataFormat == 9 || E.DataFormat == 10;
  const bool Fraction = E.DataFormat == 5 || E.DataFormat == 10;
  // Fractions: numerator and denominator are read alike.
  const size_t Width = E.DataFormat == 7 ? 1
                       : Fraction        ? 4
                                         : static_cast<size_t>(ExifBytesPerFormat(E.DataFormat));
  std::string Out;
  for (size_t K = 0; K * Width < E.Raw.size(); ++K) {
    if (!Out.empty()) Out += Fraction && K % 2 == 1 ? "/" : " ";
    Out += std::to_string(Element(E, K, Width, Signed));
  }
  return Out;
}

// The value as exiftool prints it with -n: numbers (fractions divided out),
// texts and text-like undefined bytes without their zero bytes and blanks.
bool SameAsExiftool(const TTagEntry& E, const std::string& Peer) {
  if (E.DataFormat == 2 || E.DataFormat == 7) {
    std::string Text = E.Raw;
    Text.erase(std::find(Text.begin(), Text.end(), '\0'), Text.end());
    return Trimmed(Text) == Peer;
  }
  std::istringstream Ours(Exiv2Form(E)), Theirs(Peer);
  for (std::string A, B; Ours >> A;) {
    if (!(Theirs >> B)) return false;
    const size_t Slash = A.find('/');
    const double X = Slash == std::string::npos
                         ? std::stod(A)
                         : std::stod(A.substr(0, Slash)) / std::stod(A.substr(Slash + 1));
    char* End = nullptr;
    const double Y = std::strtod(B.c_str(), &End);
    if (*End != '\0' || std::fabs(X - Y) > 1e-4 * std::max(1.0, std::fabs(X))) return false;
  }
  std::string More;
  return !(Theirs >> More);
}

// exiftool cannot say what a value is: unreadable fractions, binary blocks.
bool ExiftoolCannotTell(const std::string& Peer) {
  return Peer == "undef" || Peer == "inf" || Peer.rfind("(Binary data", 0) == 0;
}

std::unique_ptr<TimgData> Decoded(const std::string& File) {
  auto D = std::make_unique<TimgData>();
  D->ProcessFile(File);
  return D;
}

std::vector<TTagEntry> DirectoryEntries(const TImageInfo& I) {
  std::vector<TTagEntry> Out;
  for (const TTagEntry& E : I.Tags())
    if (E.Group == "MakerNotes" && E.Count != 0) Out.push_back(E);
  return Out;
}

class MakerNotePeerTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallMakerNoteDecoder(); }
  void TearDown() override { RemoveMakerNoteDecoder(); }
};

TEST_F(MakerNotePeerTest, CameraNotesDecodeTheExpectedEntries) {
  REQUIRE_CAMERAS();
  for (const TCamera& C : kSamples) {
    SCOPED_TRACE(C.File);
    const auto D = Decoded(kCameras + C.File);
    ASSERT_NE(D->ImageInfo(), nullptr);
    EXPECT_EQ(D->ImageInfo()->MakerNoteRecognised(), C.Entries > 0);
    EXPECT_EQ(DirectoryEntries(*D->ImageInfo()).size(), C.Entries);
    EXPECT_TRUE(D->ImageInfo()->Warnings().empty());
  }
}

TEST_F(MakerNotePeerTest, RawValuesAgreeWithExiv2) {
  REQUIRE_CAMERAS();
  VEV_REQUIRE_PEER(!test::CommandOutput("exiv2 --version 2>/dev/null").empty(), "exiv2");
  for (const TCamera& C : kSamples) {
    if (!*C.Exiv2Group) continue;
    SCOPED_TRACE(C.File);
    const std::vector<TPeerValue> Peer = Exiv2Values(kCameras + C.File);
    const auto D = Decoded(kCameras + C.File);
    size_t Compared = 0;
    for (const TTagEntry& E : DirectoryEntries(*D->ImageInfo())) {
      for (const TPeerValue& P : Peer) {
        if (P.Group != C.Exiv2Group || P.Tag != E.Tag) continue;
        EXPECT_EQ(Exiv2Form(E), P.Value) << E.Name;
        ++Compared;
      }
    }
    EXPECT_GE(Compared, 4u);
  }
}

// exiv2 splits the Canon setting arrays into one value per element: element
// K is tag K of its own groups.
TEST_F(MakerNotePeerTest, CanonArraysAgreeWithExiv2ElementByElement) {
  REQUIRE_CAMERAS();
  VEV_REQUIRE_PEER(!test::CommandOutput("exiv2 --version 2>/dev/null").empty(), "exiv2");
  for (const char* File : {"Canon_DIGITAL_IXUS_400.jpg", "Canon_PowerShot_S40.jpg"}) {
    SCOPED_TRACE(File);
    const auto D = Decoded(kCameras + File);
    std::vector<std::vector<std::string>> Ours(5);
    for (const TTagEntry& E : DirectoryEntries(*D->ImageInfo())) {
      if (E.Tag != 1 && E.Tag != 4) continue;
      std::istringstream Numbers(Exiv2Form(E));
      for (std::string N; Numbers >> N;) Ours[E.Tag].push_back(N);
    }
    size_t Compared = 0;
    for (const TPeerValue& P : Exiv2Values(kCameras + File)) {
      const size_t Array = P.Group == "CanonCs" ? 1 : P.Group == "CanonSi" ? 4 : 0;
      if (Array == 0) continue;
      std::istringstream Theirs(P.Value);
      size_t K = P.Tag;
      for (std::string N; Theirs >> N; ++K) {
        ASSERT_LT(K, Ours[Array].size()) << P.Group << " " << P.Tag;
        EXPECT_EQ(Ours[Array][K], N) << P.Group << " element " << K;
        ++Compared;
      }
    }
    EXPECT_GE(Compared, 40u);
  }
}

TEST_F(MakerNotePeerTest, RawValuesAgreeWithExiftool) {
  REQUIRE_CAMERAS();
  VEV_REQUIRE_PEER(!test::CommandOutput("exiftool -ver 2>/dev/null").empty(), "exiftool");
  for (const TCamera& C : kSamples) {
    if (C.Entries == 0) continue;
    SCOPED_TRACE(C.File);
    const std::vector<TPeerValue> Peer = ExiftoolValues(kCameras + C.File);
    const auto D = Decoded(kCameras + C.File);
    size_t Compared = 0;
    for (const TTagEntry& E : DirectoryEntries(*D->ImageInfo())) {
      // exiftool lists the tables inside the note (the Canon arrays, Nikon's
      // focus information) in the same group with numbers of their own, so a
      // tag number can appear more than once: one of them must be ours.
      std::vector<std::string> Candidates;
      for (const TPeerValue& P : Peer)
        if (P.Tag == E.Tag && !ExiftoolCannotTell(P.Value)) Candidates.push_back(P.Value);
      if (Candidates.empty() || CanonArrayOfTag(E.Tag)) continue;
      const bool Found = std::any_of(Candidates.begin(), Candidates.end(),
                                     [&E](const std::string& V) { return SameAsExiftool(E, V); });
      EXPECT_TRUE(Found) << E.Name << " " << Exiv2Form(E) << " vs " << Candidates.front();
      ++Compared;
    }
    EXPECT_GE(Compared, 2u);
  }
}

}  // namespace
}  // namespace vev
