// The container editor on real files: round trips through JPEG and TIFF
// files, checked by the peers exiftool and exiv2, and the file safety of
// saving.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CommandOutput.h"
#include "metadata/Tif.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

// Fixture folder under the path the build passes in VEV_TEST_DATA.
const std::string kDir = std::string(VEV_TEST_DATA) + "/metadata/tif/";

std::string ReadAll(const std::string& Name) {
  // The whole file goes through a memory stream into a string so files compare with ==.
  TMemoryStream S;
  S.LoadFromFile(Name);
  return std::string(reinterpret_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
}

void WriteAll(const std::string& Name, const std::string& Bytes) {
  // Writes the string's bytes as the whole file.
  TMemoryStream(std::vector<uint8_t>(Bytes.begin(), Bytes.end())).SaveToFile(Name);
}

// A fresh copy of a fixture in the test's temporary folder.
std::string CopyFixture(const std::string& Fixture, const std::string& As = "") {
  // Tests run as parallel processes: each gets its own copy, named after the test.
  std::string Test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // Parameterised test names contain '/', as in "Name/0", which would make a subfolder in the
  // target path.
  std::replace(Test.begin(), Test.end(), '/', '-');
  const std::string Target =
      ::testing::TempDir() + "tif-" + Test + "-" + (As.empty() ? Fixture : As);
  // copy_file fails by default when the target exists, so a copy left by an earlier run is removed
  // first.
  fs::remove(Target);
  fs::copy_file(kDir + Fixture, Target);
  // Owner read and write are set whatever the fixture's own mode, since saving writes into this
  // copy.
  fs::permissions(Target, fs::perms::owner_read | fs::perms::owner_write);
  return Target;
}

// Standard output and error of a command, and its exit code.
struct TRun {
  std::string Out;
  // Stays -1 until CommandOutput stores the exit code.
  int Code = -1;
};
TRun RunCommand(const std::string& Command) {
  TRun R;
  // " 2>&1" is appended after any redirections the caller wrote into Command.
  R.Out = test::CommandOutput(Command + " 2>&1", &R.Code);
  return R;
}

// Both peers read the file without a warning or an error.
void ExpectPeersAccept(const std::string& File) {
  // The file passes when exiftool's validation line reads OK and no "Warning" or "Error" text
  // appears in its output.
  const TRun Validate = RunCommand("exiftool -validate -warning -error -a '" + File + "'");
  EXPECT_NE(Validate.Out.find("Validate                        : OK"), std::string::npos)
      << Validate.Out;
  EXPECT_EQ(Validate.Out.find("Warning"), std::string::npos) << Validate.Out;
  EXPECT_EQ(Validate.Out.find("Error"), std::string::npos) << Validate.Out;
  // exiv2 must list all tags and exit with code 0.
  const TRun Exiv = RunCommand("exiv2 -pa '" + File + "' >/dev/null");
  EXPECT_EQ(Exiv.Code, 0) << Exiv.Out;
  EXPECT_EQ(Exiv.Out, "") << File;
}

// Across kinds of file only the warnings about which EXIF and GPS tags the
// source carried are allowed (what a TIFF requires of them differs from a JPEG).
void ExpectPeersAcceptAcrossKinds(const std::string& File) {
  const TRun Validate = RunCommand("exiftool -validate -warning -error -a '" + File + "'");
  size_t P = 0;
  // Each "Warning" occurrence is cut out up to its line end, and the search resumes after that
  // line.
  while ((P = Validate.Out.find("Warning", P)) != std::string::npos) {
    const std::string Line = Validate.Out.substr(P, Validate.Out.find('\n', P) - P);
    P += Line.size();
    // The summary count reads "Warnings", which lacks "Warning " with a space, so it is not
    // judged.
    if (Line.find("Warning ") == std::string::npos) continue;  // the "N Warnings" count
    const bool Content =
        Line.find("ExifIFD tag") != std::string::npos || Line.find("GPS tag") != std::string::npos;
    EXPECT_TRUE(Content) << Line;
  }
  EXPECT_EQ(Validate.Out.find("Error"), std::string::npos) << Validate.Out;
  const TRun Exiv = RunCommand("exiv2 -pa '" + File + "' >/dev/null");
  EXPECT_EQ(Exiv.Code, 0) << Exiv.Out;
  EXPECT_EQ(Exiv.Out, "") << File;
}

// The text of one field of exiftool's JSON output (strings unquoted, lists as written).
std::string JsonField(const std::string& Json, const std::string& Name) {
  // The leading quote in the key keeps "Make" from matching the end of a longer key; the first
  // match wins.
  const std::string Key = "\"" + Name + "\": ";
  const size_t P = Json.find(Key);
  if (P == std::string::npos) return "<missing>";
  size_t B = P + Key.size();
  // A string value runs to the next quote, so an escaped quote inside it would end it early.
  if (Json[B] == '"') return Json.substr(B + 1, Json.find('"', B + 1) - B - 1);
  // A list is kept whole, brackets included, up to the first ']'.
  if (Json[B] == '[') return Json.substr(B, Json.find(']', B) - B + 1);
  // Any other value ends at the next comma, newline or '}'.
  const size_t E = Json.find_first_of(",\n}", B);
  return Json.substr(B, E - B);
}

// A numeric field (exiftool's number of digits varies between installations).
double JsonNumber(const std::string& Json, const std::string& Name) {
  const std::string Text = JsonField(Json, Name);
  try {
    return std::stod(Text);
  } catch (const std::exception&) {
    // Text that is not a number, such as "<missing>", is reported and -1 returned so the test goes
    // on.
    ADD_FAILURE() << Name << " is not a number: " << Text;
    return -1;
  }
}

// A list field without the blanks between its items.
std::string JsonList(const std::string& Json, const std::string& Name) {
  std::string Out;
  bool Quoted = false;
  // Spaces and newlines outside quotes are dropped, so a list printed over several lines becomes
  // ["one","two"].
  for (char C : JsonField(Json, Name)) {
    if (C == '"') Quoted = !Quoted;
    if (Quoted || (C != ' ' && C != '\n')) Out += C;
  }
  return Out;
}

std::string ExifJson(const std::string& File) {
  // -n gives raw numbers instead of printed forms, and -j JSON output.
  return RunCommand("exiftool -n -j '" + File + "'").Out;
}

struct TSegment {
  int Marker;
  std::string Bytes;  // marker, length and body
};
// The segments of a JPEG up to the scan, and everything from the scan on.
std::vector<TSegment> Segments(const std::string& J, std::string& Scan) {
  std::vector<TSegment> Out;
  // Starts after the 2-byte start-of-image marker.
  size_t P = 2;
  // Stops at the scan marker 0xDA, at any byte other than 0xFF, or when fewer than 4 bytes remain.
  while (P + 4 <= J.size() && static_cast<uint8_t>(J[P]) == 0xFF &&
         static_cast<uint8_t>(J[P + 1]) != 0xDA) {
    // The big-endian length counts itself and the body but not the marker, so FF E1 00 10 spans 16
    // + 2 = 18 bytes.
    const size_t L = static_cast<uint8_t>(J[P + 2]) << 8 | static_cast<uint8_t>(J[P + 3]);
    Out.push_back({static_cast<uint8_t>(J[P + 1]), J.substr(P, L + 2)});
    P += L + 2;
  }
  // Everything from the scan marker, or from where parsing stopped, to the end of the file.
  Scan = J.substr(P);
  return Out;
}
bool IsExif(const TSegment& S) {
  // APP1 whose body, after the 2 marker and 2 length bytes, starts with "Exif" and two zero bytes.
  return S.Marker == 0xE1 && S.Bytes.compare(4, 6, std::string("Exif\0\0", 6)) == 0;
}

// Every segment but the EXIF one (and APP13 when it was rewritten) is kept byte
// for byte and in order; the scan data is kept.
void ExpectOtherSegmentsKept(const std::string& Before, const std::string& After, bool Iptc) {
  std::string ScanA, ScanB;
  std::vector<TSegment> A = Segments(Before, ScanA), B = Segments(After, ScanB);
  EXPECT_EQ(ScanA, ScanB);
  // The segments a save may rewrite are left out: the EXIF one always, APP13 only when Iptc is
  // true.
  auto Kept = [Iptc](std::vector<TSegment>& V) {
    std::vector<std::string> Out;
    for (const TSegment& S : V)
      if (!IsExif(S) && !(Iptc && S.Marker == 0xED)) Out.push_back(S.Bytes);
    return Out;
  };
  EXPECT_EQ(Kept(A), Kept(B));
}

std::unique_ptr<TTif> Loaded(const std::string& File) {
  auto T = std::make_unique<TTif>();
  T->SetFileName(File);
  T->LoadFromFile(false);
  return T;
}

class TifJpegRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(TifJpegRoundTrip, ChangedTagsAreWrittenAndTheRestIsKept) {
  // Each parameter gets its own copy, so saving never touches the fixture itself.
  const std::string File = CopyFixture(GetParam());
  const std::string Before = ReadAll(File);
  {
    // The editor lives only inside this block, so the checks below see just the saved file and
    // fresh loads.
    auto Tif = Loaded(File);
    ASSERT_TRUE(Tif->HasExif());
    ASSERT_TRUE(Tif->HasIptc());
    ASSERT_TRUE(Tif->HasThumbnail());
    EXPECT_EQ(Tif->CameraMake(), "TestMaker");
    EXPECT_EQ(Tif->FindTag(33434)->GetTagValue(), "1/60");
    // The GPS value reads as degrees, minutes and seconds joined by commas.
    EXPECT_EQ(Tif->GPSIFD()->FindTag(2)->GetTagValue(), "48,30,0");
    Tif->FindTag(ttMake)->AssignValue("NewMaker");
    Tif->FindTag(33434)->AssignValue("1/125");
    Tif->IPTCIFD()->FindTag(120)->SetData("New caption");
    Tif->SaveToFile();
  }
  const std::string After = ReadAll(File);
  // True because the new caption rewrites the APP13 segment.
  ExpectOtherSegmentsKept(Before, After, true);
  ExpectPeersAccept(File);

  const std::string Json = ExifJson(File);
  EXPECT_EQ(JsonField(Json, "Make"), "NewMaker");
  EXPECT_EQ(JsonField(Json, "Model"), "Model One");
  EXPECT_DOUBLE_EQ(JsonNumber(Json, "ExposureTime"), 1.0 / 125);
  EXPECT_DOUBLE_EQ(JsonNumber(Json, "FNumber"), 2.8);
  EXPECT_DOUBLE_EQ(JsonNumber(Json, "ISO"), 200);
  EXPECT_EQ(JsonField(Json, "DateTimeOriginal"), "2020:01:02 03:04:05");
  // 48 degrees 30 minutes read as 48 + 30/60 = 48.5 under -n.
  EXPECT_DOUBLE_EQ(JsonNumber(Json, "GPSLatitude"), 48.5);
  EXPECT_DOUBLE_EQ(JsonNumber(Json, "GPSLongitude"), 9.25);
  EXPECT_EQ(JsonField(Json, "Caption-Abstract"), "New caption");
  EXPECT_EQ(JsonList(Json, "Keywords"), "[\"one\",\"two\"]");
  EXPECT_EQ(JsonField(Json, "Software"), TifSoftwareText);
  // All three fixtures, motorola.jpg included, expect II after saving, so the rewritten EXIF is in
  // Intel order.
  EXPECT_EQ(JsonField(Json, "ExifByteOrder"), "II");
  EXPECT_EQ(JsonField(Json, "Title"), "Xmp");
  EXPECT_NE(JsonField(Json, "CodedCharacterSet"), "<missing>");  // the envelope record is kept
  EXPECT_DOUBLE_EQ(JsonNumber(Json, "ApplicationRecordVersion"), 4);
  // The thumbnail length must match that of the untouched fixture.
  EXPECT_EQ(JsonField(Json, "ThumbnailLength"),
            JsonField(ExifJson(kDir + GetParam()), "ThumbnailLength"));

  auto Back = Loaded(File);
  EXPECT_EQ(Back->CameraMake(), "NewMaker");
  // The thumbnail bytes must equal a fresh load of the fixture's.
  EXPECT_EQ(Back->GetThumbnail(), Loaded(kDir + GetParam())->GetThumbnail());
  // Three IPTC tags remain after the rewrite.
  EXPECT_EQ(Back->IPTCIFD()->Tags()->Count(), 3);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TifJpegRoundTrip,
                         ::testing::Values("intel.jpg", "motorola.jpg", "xmp-first.jpg"));

TEST(TifFileTest, BothByteOrdersReadTheSame) {
  for (const char* Kind : {".jpg", ".tif"}) {
    // Each kind is read once per byte order and compared directory by directory.
    auto A = Loaded(kDir + "intel" + Kind);
    auto B = Loaded(kDir + "motorola" + Kind);
    EXPECT_EQ(A->ByteOrder(), tboIntel);
    EXPECT_EQ(B->ByteOrder(), tboMotorola);
    ASSERT_EQ(A->IFDs()->Count(), B->IFDs()->Count()) << Kind;
    for (const TTifIFD* D : {A->IFDs()->IFD(0), A->ExifIFD(), A->GPSIFD(), A->IPTCIFD()}) {
      ASSERT_GT(D->Tags()->Count(), 0) << Kind;
      // Picks B's directory with the same role as D in A.
      const TTifIFD* E = D == A->IFDs()->IFD(0) ? B->IFDs()->IFD(0)
                         : D == A->ExifIFD()    ? B->ExifIFD()
                         : D == A->GPSIFD()     ? B->GPSIFD()
                                                : B->IPTCIFD();
      ASSERT_EQ(D->Tags()->Count(), E->Tags()->Count()) << Kind;
      // Tags are paired by index, so both files must list them in the same order.
      for (int I = 0; I < D->Tags()->Count(); ++I) {
        const TTifTag* T = D->Tags()->Tag(I);
        const TTifTag* U = E->Tags()->Tag(I);
        if (T->TagNumber() == 273 || T->TagNumber() == 513 || T->TagNumber() == 34665 ||
            T->TagNumber() == 34853 || T->TagNumber() == 33723)
          continue;  // offsets differ between the files
        ASSERT_NE(U, nullptr) << T->TagNumber();
        EXPECT_EQ(T->Data(), U->Data()) << Kind << " tag " << T->TagNumber();
      }
    }
  }
  auto Tif = Loaded(kDir + "motorola.tif");
  // A multi-valued tag reads as its values joined by commas.
  EXPECT_EQ(Tif->FindTag(258)->GetTagValue(), "16,16,16");  // BitsPerSample
  EXPECT_EQ(Tif->FindTag(297)->GetTagValue(), "0,1");       // PageNumber
}

TEST(TifFileTest, XmpBeforeExifStaysFirst) {
  const std::string File = CopyFixture("xmp-first.jpg");
  auto Tif = Loaded(File);
  Tif->SaveToFile();
  std::string Scan;
  const std::vector<TSegment> S = Segments(ReadAll(File), Scan);
  ASSERT_GE(S.size(), 2u);
  // The first segment is still the one whose body starts with "http", and its bytes are unchanged.
  EXPECT_EQ(S[0].Bytes.substr(4, 4), "http");
  EXPECT_EQ(S[0].Bytes, Segments(ReadAll(kDir + "xmp-first.jpg"), Scan)[0].Bytes);
  ExpectPeersAccept(File);
}

TEST(TifFileTest, JpegWithoutExifGetsItsSegmentFirst) {
  for (const char* Fixture : {"plain.jpg", "jfif.jpg"}) {
    const std::string File = CopyFixture(Fixture);
    const std::string Before = ReadAll(File);
    auto Tif = Loaded(File);
    EXPECT_FALSE(Tif->HasExif());
    Tif->SaveToFile();
    std::string Scan;
    const std::vector<TSegment> S = Segments(ReadAll(File), Scan);
    ASSERT_FALSE(S.empty());
    // Without earlier EXIF data, the new EXIF segment is inserted first.
    EXPECT_TRUE(IsExif(S[0])) << Fixture;
    // False: APP13 is not rewritten here, so it must stay byte for byte.
    ExpectOtherSegmentsKept(Before, ReadAll(File), false);
    ExpectPeersAccept(File);
    // Saving sets Software to TifSoftwareText.
    EXPECT_EQ(JsonField(ExifJson(File), "Software"), TifSoftwareText);
  }
}

TEST(TifFileTest, OversizedThumbnailIsDroppedFromTheJpeg) {
  const std::string File = CopyFixture("intel.jpg", "big-thumb.jpg");
  auto Tif = Loaded(File);
  ASSERT_EQ(Tif->IFDs()->Count(), 2);
  // 70002 bytes exceed one JPEG segment, whose 16-bit length allows at most 65535 bytes including
  // the 2 length bytes.
  Tif->IFDs()->IFD(1)->SetThumbnail("\xFF\xD8" + std::string(70000, 'x'));
  Tif->SaveToFile();
  auto Back = Loaded(File);
  // The thumbnail is dropped while the rest still saves.
  EXPECT_FALSE(Back->HasThumbnail());
  EXPECT_EQ(Back->CameraMake(), "TestMaker");
  ExpectPeersAccept(File);
}

TEST(TifFileTest, LongIptcCaptionIsOneDataset) {
  const std::string File = CopyFixture("intel.jpg", "caption.jpg");
  auto Tif = Loaded(File);
  Tif->IPTCIFD()->FindTag(120)->SetData(std::string(3000, 'c'));
  Tif->SaveToFile();
  const std::string After = ReadAll(File);
  // The 5-byte header ends in 0x78 = 120, the caption tag, and 0x0BB8 = 3000, followed by all 3000
  // characters, so the caption was written as one dataset.
  EXPECT_NE(After.find(std::string("\x1C\x02\x78\x0B\xB8", 5) + std::string(3000, 'c')),
            std::string::npos);
  EXPECT_EQ(Loaded(File)->IPTCIFD()->FindTag(120)->Data().size(), 3000u);
}

class TifTiffAppend : public ::testing::TestWithParam<const char*> {};

TEST_P(TifTiffAppend, SavingAppendsDirectoriesAndKeepsTheImage) {
  const std::string File = CopyFixture(GetParam());
  const std::string Original = ReadAll(File);
  // Pixel data decoded to raw RGB by convert and hashed, to show after both saves that the image
  // is unchanged.
  const std::string Pixels = RunCommand("convert '" + File + "' rgb:- | md5sum").Out;
  size_t Size = Original.size();
  // Two saves in a row, each loading the file the previous one wrote.
  for (const char* Make : {"First", "Second"}) {
    auto Tif = Loaded(File);
    Tif->FindTag(ttMake)->AssignValue(Make);
    Tif->IPTCIFD()->FindTag(120)->SetData(std::string("Caption ") + Make);
    Tif->SaveToFile();
    const std::string Now = ReadAll(File);
    // Each save appends, so the file grows every time.
    EXPECT_GT(Now.size(), Size);
    // Everything before the appended directories is kept, but the header's link.
    EXPECT_EQ(Now.substr(0, 4), Original.substr(0, 4));
    // Bytes 4 to 8 are left out; from 8 on, the fixture's content must still be in place after
    // each save.
    EXPECT_EQ(Now.substr(8, Size - 8).substr(0, Original.size() - 8), Original.substr(8));
    auto Back = Loaded(File);
    EXPECT_EQ(Back->CameraMake(), Make);
    EXPECT_GE(Back->IFDs()->IFD(0)->Tags()->Tag(0)->DataOffset(), -1);
    // Size tracks the previous save so growth is checked on each pass.
    Size = Now.size();
  }
  ExpectPeersAccept(File);
  const std::string Json = ExifJson(File);
  EXPECT_EQ(JsonField(Json, "Make"), "Second");
  EXPECT_EQ(JsonField(Json, "Software"), TifSoftwareText);
  EXPECT_NEAR(JsonNumber(Json, "ExposureTime"), 1.0 / 60, 1e-10);
  EXPECT_DOUBLE_EQ(JsonNumber(Json, "GPSLatitude"), 48.5);
  EXPECT_EQ(JsonField(Json, "Caption-Abstract"), "Caption Second");
  EXPECT_EQ(JsonList(Json, "Keywords"), "[\"one\",\"two\"]");
  // Three 16-bit samples survive both appends.
  EXPECT_EQ(JsonField(Json, "BitsPerSample"), "16 16 16");
  EXPECT_EQ(RunCommand("convert '" + File + "' rgb:- | md5sum").Out, Pixels);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TifTiffAppend, ::testing::Values("intel.tif", "motorola.tif"));

TEST(TifFileTest, FailedSavesLeaveTheFileUntouched) {
  // Read-only file.
  const std::string ReadOnly = CopyFixture("intel.jpg", "readonly.jpg");
  auto Tif = Loaded(ReadOnly);
  // Write permission is removed after loading, so only the save fails.
  fs::permissions(ReadOnly, fs::perms::owner_read);
  EXPECT_THROW(Tif->SaveToFile(), Exception);
  EXPECT_EQ(ReadAll(ReadOnly), ReadAll(kDir + "intel.jpg"));
  // Write permission restored so the copy can later be replaced.
  fs::permissions(ReadOnly, fs::perms::owner_read | fs::perms::owner_write);

  // Neither JPEG nor TIFF, a RAW kind, and a missing file.
  const std::string Other = ::testing::TempDir() + "tif-other.png";
  // Bytes that start with a PNG signature, written under a .png name.
  WriteAll(Other, "\x89PNG\r\n\x1A\n not really");
  Tif->SetFileName(Other);
  EXPECT_THROW(Tif->SaveToFile(), Exception);
  EXPECT_EQ(ReadAll(Other), "\x89PNG\r\n\x1A\n not really");
  // TIFF content under a .raf name is refused as well.
  const std::string Raw = CopyFixture("intel.tif", "camera.raf");
  Tif->SetFileName(Raw);
  EXPECT_THROW(Tif->SaveToFile(), Exception);
  EXPECT_EQ(ReadAll(Raw), ReadAll(kDir + "intel.tif"));
  Tif->SetFileName(::testing::TempDir() + "tif-missing.jpg");
  EXPECT_THROW(Tif->SaveToFile(), Exception);
  // A failed save does not create the missing file.
  EXPECT_FALSE(fs::exists(::testing::TempDir() + "tif-missing.jpg"));

  // EXIF data that cannot fit one segment.
  const std::string Big = CopyFixture("intel.jpg", "too-big.jpg");
  auto Large = Loaded(Big);
  // 70000 characters in Make cannot fit one JPEG segment.
  Large->FindTag(ttMake)->AssignValue(std::string(70000, 'm'));
  try {
    Large->SaveToFile();
    // Reaching this line means SaveToFile returned without an exception.
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(),
                 "The EXIF data is too large for a JPEG segment; the file was not changed.");
  }
  EXPECT_EQ(ReadAll(Big), ReadAll(kDir + "intel.jpg"));
  // No temporary file whose name is the target's followed by a dot may be left behind.
  for (const auto& Entry : fs::directory_iterator(::testing::TempDir()))
    EXPECT_EQ(Entry.path().filename().string().find("tif-too-big.jpg."), std::string::npos)
        << "temporary file left: " << Entry.path();
}

TEST(TifFileTest, MetadataCarriedIntoAnotherFile) {
  // Same-kind pairs and both cross-kind directions, JPEG into TIFF and TIFF into JPEG.
  for (const auto& [From, Target] : {std::pair{"motorola.jpg", "plain.jpg"},
                                     {"motorola.tif", "plain.tif"},
                                     {"intel.jpg", "plain.tif"},
                                     {"intel.tif", "jfif.jpg"}}) {
    const std::string File = CopyFixture(Target, std::string("carried-") + Target);
    auto Source = Loaded(kDir + From);
    auto Into = Loaded(File);
    Source->CopyMetadataTo(*Into);
    Into->SaveToFile();
    // Same extension gets the strict check; across kinds only EXIF and GPS tag warnings are
    // allowed.
    if (fs::path(From).extension() == fs::path(Target).extension())
      ExpectPeersAccept(File);
    else
      ExpectPeersAcceptAcrossKinds(File);
    const std::string Json = ExifJson(File);
    EXPECT_EQ(JsonField(Json, "Make"), "TestMaker") << Target;
    EXPECT_NEAR(JsonNumber(Json, "ExposureTime"), 1.0 / 60, 1e-10) << Target;
    EXPECT_DOUBLE_EQ(JsonNumber(Json, "GPSLongitude"), 9.25) << Target;
    EXPECT_EQ(JsonField(Json, "Caption-Abstract"), "A caption") << Target;
    // The thumbnail is carried as well, byte for byte.
    EXPECT_EQ(Loaded(File)->GetThumbnail(), Source->GetThumbnail()) << Target;
  }
  TTif Empty, Nothing;
  // Copying from an editor that loaded nothing leaves the target with no directories.
  Empty.CopyMetadataTo(Nothing);  // nothing without EXIF
  EXPECT_EQ(Nothing.IFDs()->Count(), 0);
}

TEST(TifFileTest, StrippedExifIsGoneFromTheFile) {
  const std::string File = CopyFixture("intel.jpg", "stripped.jpg");
  auto Tif = Loaded(File);
  Tif->StripExif();
  Tif->SaveToFile();
  ExpectPeersAccept(File);
  const std::string Json = ExifJson(File);
  for (const char* Gone :
       {"Make", "Model", "DateTimeOriginal", "ExposureTime", "GPSLatitude", "ThumbnailLength"})
    EXPECT_EQ(JsonField(Json, Gone), "<missing>") << Gone;
  // The XMP Title survives stripping, since only EXIF is removed.
  EXPECT_EQ(JsonField(Json, "Title"), "Xmp");
}

}  // namespace
}  // namespace vev
