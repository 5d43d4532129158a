// The camera RAW graphic: the converter library's roads (the real one, and
// stand-ins that fail in each way a converter can), the temporary pixmap, the
// preview road and the DNG files the TIFF class hands to the converter.
#include "formats/RawGraphic.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DngFixture.h"
#include "FileBytes.h"
#include "formats/TiffGraphic.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace {

namespace fs = std::filesystem;
using namespace vev;
using namespace vev::test;

// Path of the converter library, fixed when the tests are built; the fixture installs it before
// every test, and single tests swap in other libraries.
const std::string kConverter = VEV_RAW_CONVERTER_FILE;
// Builds the path of a shared library kept for the tests, e.g. "failing" gives VEV_RAW_STUB_DIR +
// "/failing.so"; the failure test shows the message each one must produce.
std::string Stub(const std::string& Name) {
  return std::string(VEV_RAW_STUB_DIR) + "/" + Name + ".so";
}

const TLinearRgb kRed{0.8, 0.1, 0.1}, kBlue{0.1, 0.1, 0.8};

// Left half red, right half blue; the converter's default curve makes them
// (218, 51, 51) and (51, 51, 218).
TDngLayout TwoHalves(int Width = 40, int Height = 24) {
  TDngLayout S;
  S.Width = Width;
  S.Height = Height;
  // X < Width / 2 splits at the middle: with Width 40, columns 0 to 19 are red and 20 to 39 blue,
  // which is why the tests sample X = 5 and X = 34.
  S.Picture = [Width](int X, int) { return X < Width / 2 ? kRed : kBlue; };
  return S;
}

// Settings without automatic white balance, so the colours are the picture's.
class TFixedSettings : public TRawConversion {
 public:
  // Counts PostProcess calls in an int owned by the fixture, so tests can check the hook ran once
  // after a good conversion and never after a failed one.
  explicit TFixedSettings(int* PostProcessed) : FPostProcessed(PostProcessed) {}
  TRawConversionSettings Settings() override {
    TRawConversionSettings S;
    // Only AutoWB is changed; every other setting keeps its default.
    S.AutoWB = false;
    return S;
  }
  void PostProcess(TDibGraphic&) override { ++*FPostProcessed; }

 private:
  int* FPostProcessed;
};

// Each test gets its own folder under the system temporary folder, with a "tmp" subfolder that
// TMPDIR points to, so Temporaries() sees only this test's leftovers; TearDown puts back the
// services, the converter path and TMPDIR, then deletes the folder.
class RawGraphic : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTiffTags();
    // The process id keeps test processes running side by side from sharing a folder.
    Dir = fs::temp_directory_path() / ("vev-raw-graphic-" + std::to_string(::getpid()));
    Temp = Dir / "tmp";
    fs::create_directories(Temp);
    // The temporary pixmaps go to a folder of the test's own.
    const char* Old = std::getenv("TMPDIR");
    OldTmp = Old ? Old : "";
    // An unset TMPDIR and an empty one differ, so TearDown either restores the old value or unsets
    // the variable.
    HadTmp = Old != nullptr;
    ::setenv("TMPDIR", Temp.c_str(), 1);
    SetRawConverterPath(kConverter);
    TRawServices S;
    S.BeginConversion = [this](const std::string&) {
      return std::make_unique<TFixedSettings>(&PostProcessed);
    };
    // SetRawServices hands back the services it replaces; they are kept so TearDown can restore
    // them.
    Previous = SetRawServices(S);
  }
  void TearDown() override {
    SetRawServices(Previous);
    SetRawConverterPath("");
    if (HadTmp)
      ::setenv("TMPDIR", OldTmp.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    fs::remove_all(Dir);
  }

  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }
  // The tests vary only the name's extension (.nef, .cr2, .pef, .dng); the bytes written are
  // always a DNG built from Layout.
  std::string Dng(const std::string& Name, const TDngLayout& Layout) {
    WriteDng(Path(Name), Layout);
    return Path(Name);
  }
  // An empty list means no temporary pixmap was left behind.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Temp)) Names.push_back(E.path().filename());
    return Names;
  }

  fs::path Dir, Temp;
  std::string OldTmp;
  bool HadTmp = false;
  int PostProcessed = 0;
  TRawServices Previous;
};

uint32_t Rgb(const TDibGraphic& G, int X, int Y) {
  // Masks off the top byte, so only 0x00RRGGBB is compared, whatever GetPixel puts above it.
  return G.GetPixel(X, Y) & 0xFFFFFF;
}

TEST_F(RawGraphic, ConvertsTheCameraFileThroughTheConverterAndLeavesNoTemporary) {
  const std::string File = Dng("photo.nef", TwoHalves());
  TRawGraphic G;
  G.LoadFromFile(File);
  ASSERT_EQ(G.Width(), 40);
  ASSERT_EQ(G.Height(), 24);
  EXPECT_EQ(G.ImageFormat(), ifTrueColor);
  // Within 2 levels of the picture's colours (0x00RRGGBB).
  for (const auto& [X, Want] : {std::pair{5, 0xDA3333u}, std::pair{34, 0x3333DAu}}) {
    const uint32_t Got = Rgb(G, X, 12);
    // Shifts 0, 8 and 16 take the blue, green and red bytes in turn.
    for (int Shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((Got >> Shift) & 0xFF), static_cast<int>((Want >> Shift) & 0xFF),
                  2)
          << X;
  }
  EXPECT_EQ(PostProcessed, 1);
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(RawGraphic, ForceHalfSizeHalvesWhateverTheSettingsSay) {
  const std::string File = Dng("photo.cr2", TwoHalves(40, 24));
  TRawGraphic G;
  // 40 x 24 must come out 20 x 12 even though TFixedSettings does not ask for half size.
  G.SetForceHalfSize(true);
  G.LoadFromFile(File);
  EXPECT_EQ(G.Width(), 20);
  EXPECT_EQ(G.Height(), 12);
}

// Each way the converter can let the caller down has its message, the
// temporary file goes, and the graphic holds no half-read picture.
TEST_F(RawGraphic, EveryConverterFailureHasItsMessage) {
  const std::string File = Dng("photo.nef", TwoHalves());
  const std::string NotALibrary = Path("not-a-library.so");
  // A text file with a library's name must fail just like an empty path.
  std::ofstream(NotALibrary) << "text\n";
  struct TCase {
    std::string Converter, Message;
  };
  const TCase Cases[] = {
      {"", "Can not locate the RAW converter. Please re-install this software."},
      {NotALibrary, "Can not locate the RAW converter. Please re-install this software."},
      {Stub("no-entry"), "An error occured"},
      {Stub("failing"), "Error while converting RAW file."},
      {Stub("silent"), "Error while converting RAW file."},
      {Stub("garbage"), "Error while converting RAW file."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Converter);
    SetRawConverterPath(C.Converter);
    TRawGraphic G;
    try {
      G.LoadFromFile(File);
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      // The exact type is checked, so a subclass of Exception would fail this case.
      EXPECT_EQ(typeid(E), typeid(Exception));
      EXPECT_EQ(std::string(E.what()), C.Message);
    }
    EXPECT_TRUE(G.IsEmpty());
    EXPECT_TRUE(Temporaries().empty());
  }
  // No case got as far as PostProcess.
  EXPECT_EQ(PostProcessed, 0);
}

TEST_F(RawGraphic, AFileThatCannotBeOpenedIsAnErrorNotAnEmptyPicture) {
  TRawGraphic G;
  // A missing file and a folder both raise EFOpenError rather than a conversion error or an empty
  // picture.
  EXPECT_THROW(G.LoadFromFile(Path("missing.nef")), EFOpenError);
  fs::create_directory(Path("folder.nef"));
  EXPECT_THROW(G.LoadFromFile(Path("folder.nef")), EFOpenError);
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(RawGraphic, BadCameraFilesAreConversionErrors) {
  const std::string Good = Dng("good.dng", TwoHalves());
  std::string Cut = ReadFileBytes(Good);
  // Half of a good DNG, so the header is intact and the data is cut off.
  Cut.resize(Cut.size() / 2);
  const std::string Jpeg =
      ReadFileBytes(std::string(VEV_TEST_DATA) + "/metadata/item/camera-ii.jpg");
  for (const auto& [Name, Bytes] : {std::pair<std::string, std::string>{"text.nef", "just words\n"},
                                    {"jpeg.nef", Jpeg},
                                    {"cut.nef", Cut},
                                    {"empty.orf", ""}}) {
    SCOPED_TRACE(Name);
    std::ofstream(Path(Name), std::ios::binary) << Bytes;
    TRawGraphic G;
    try {
      G.LoadFromFile(Path(Name));
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      EXPECT_EQ(std::string(E.what()), "Error while converting RAW file.");
    }
    EXPECT_TRUE(Temporaries().empty());
  }
}

// Two conversions of one file: two different temporary names in the system's
// temporary folder, 32 hexadecimal digits and ".ppm", both gone afterwards.
TEST_F(RawGraphic, EachConversionHasATemporaryOfItsOwn) {
  // The library loaded from Stub("recording") writes to the file named by VEV_TEST_RAW_LOG; the
  // test then reads one line per conversion, holding the temporary file's path.
  const std::string Log = Path("calls.txt");
  ::setenv("VEV_TEST_RAW_LOG", Log.c_str(), 1);
  SetRawConverterPath(Stub("recording"));
  const std::string File = Dng("photo.pef", TwoHalves());
  for (int I = 0; I < 2; ++I) {
    TRawGraphic G;
    G.LoadFromFile(File);
    // The 2-pixel-wide red and blue picture comes from the recording library, not from the 40-wide
    // DNG.
    EXPECT_EQ(G.Width(), 2);
    EXPECT_EQ(Rgb(G, 0, 0), 0xFF0000u);
    EXPECT_EQ(Rgb(G, 1, 0), 0x0000FFu);
  }
  ::unsetenv("VEV_TEST_RAW_LOG");
  std::ifstream In(Log);
  std::vector<std::string> Names;
  for (std::string Line; std::getline(In, Line);) Names.push_back(Line);
  ASSERT_EQ(Names.size(), 2u);
  EXPECT_NE(Names[0], Names[1]);
  for (const std::string& N : Names) {
    EXPECT_EQ(fs::path(N).parent_path(), Temp);
    const std::string Base = fs::path(N).filename();
    // 36 characters are 32 hex digits plus ".ppm"; the first character that is not an uppercase
    // hex digit must be the dot at index 32.
    EXPECT_EQ(Base.size(), 36u) << Base;
    EXPECT_EQ(Base.find_first_not_of("0123456789ABCDEF"), 32u) << Base;
    EXPECT_EQ(fs::path(N).extension(), ".ppm");
  }
  EXPECT_TRUE(Temporaries().empty());
}

// With PreviewOnly a camera file's preview is taken and the converter never
// called (the failing stand-in would raise); a failing preview reader falls
// back to the conversion.
TEST_F(RawGraphic, PreviewOnlyTakesThePreviewWithoutTheConverter) {
  const std::string File = Dng("photo.nef", TwoHalves());
  int Asked = 0;
  bool Throw = false;
  // Starts from the fixture's services, so BeginConversion stays, and replaces only ReadPreview.
  TRawServices S = RawServices();
  S.ReadPreview = [&](const std::string& Name, TDibGraphic& Preview) {
    ++Asked;
    EXPECT_EQ(Name, File);
    if (Throw) throw Exception("broken preview");
    Preview.NewImage(6, 4, ifTrueColor, nullptr, 0, 0);
    Preview.FillWithColor(0x00FF00);
    return true;
  };
  SetRawServices(S);
  // With the failing converter, a picture can only have come from the preview.
  SetRawConverterPath(Stub("failing"));
  TRawGraphic G;
  G.SetPreviewOnly(true);
  G.LoadFromFile(File);
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(G.Width(), 6);
  EXPECT_EQ(Rgb(G, 5, 3), 0x00FF00u);
  // Without PreviewOnly the preview is not asked for.
  SetRawConverterPath(kConverter);
  TRawGraphic Full;
  Full.LoadFromFile(File);
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(Full.Width(), 40);
  // Now the preview reader throws, so a PreviewOnly load must fall back to the converter: Asked
  // becomes 2 and the width is the DNG's 40.
  Throw = true;
  TRawGraphic Fallback;
  Fallback.SetPreviewOnly(true);
  Fallback.LoadFromFile(File);
  EXPECT_EQ(Asked, 2);
  EXPECT_EQ(Fallback.Width(), 40);
}

// An ".XEF" file is a TIFF whose last page is the largest preview.
TEST_F(RawGraphic, AnXefPreviewIsTheLastPageOfTheTiff) {
  const std::string File = Path("scan.xef");
  {
    TFileStream Out(File, TFileStream::fmCreate);
    for (int Page = 0; Page < 2; ++Page) {
      TTiffGraphic Tiff;
      // Pages are 3 and 7 pixels wide, so a width of 7 shows the last page was taken.
      Tiff.NewImage(3 + Page * 4, 5, ifTrueColor, nullptr, 0, 0);
      Tiff.FillWithColor(Page == 0 ? 0x112233 : 0x445566);
      Tiff.AppendToStream(Out);
    }
  }
  SetRawConverterPath(Stub("failing"));
  TRawGraphic G;
  G.SetPreviewOnly(true);
  G.LoadFromFile(File);
  EXPECT_EQ(G.Width(), 7);
  EXPECT_EQ(Rgb(G, 6, 4), 0x445566u);
}

TEST_F(RawGraphic, DngSensorDataGoesThroughTheConverterAndRgbDngStaysATiff) {
  const std::string Sensor = Dng("sensor.dng", TwoHalves());
  TTiffGraphic FromSensor;
  FromSensor.LoadFromFile(Sensor);
  EXPECT_EQ(FromSensor.Width(), 40);
  EXPECT_NEAR(static_cast<int>(Rgb(FromSensor, 5, 5) >> 16), 0xDA, 2);
  TTiffGraphic Half;
  Half.SetForceHalfSize(true);
  Half.LoadFromFile(Sensor);
  EXPECT_EQ(Half.Width(), 20);
  // An ordinary RGB TIFF named .dng: the TIFF road, even with a failing converter.
  const std::string Rgb24 = Path("plain.dng");
  TTiffGraphic Plain;
  Plain.NewImage(9, 7, ifTrueColor, nullptr, 0, 0);
  Plain.FillWithColor(0x805020);
  Plain.SaveToFile(Rgb24);
  // The failing converter is set only after the sensor file has loaded, so the plain RGB file can
  // only load through the TIFF reader.
  SetRawConverterPath(Stub("failing"));
  TTiffGraphic Back;
  Back.LoadFromFile(Rgb24);
  EXPECT_EQ(Back.Width(), 9);
  EXPECT_EQ(Rgb(Back, 8, 6), 0x805020u);
  TFileStream A(Sensor, TFileStream::fmOpenRead), B(Rgb24, TFileStream::fmOpenRead);
  EXPECT_TRUE(HoldsSensorData(A));
  EXPECT_FALSE(HoldsSensorData(B));
  // Eight bytes that open like a little-endian TIFF but hold nothing more must answer false rather
  // than raise.
  TMemoryStream Junk(std::vector<uint8_t>{'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F});
  EXPECT_FALSE(HoldsSensorData(Junk));
}

// InitializeRawConverter reads VEV_RAW_CONVERTER and keeps the path only if a file is there;
// otherwise the path is empty and the converter is unavailable.
TEST(RawConverterUnit, FindsTheConverterOnlyWhereAFileIs) {
  ::setenv("VEV_RAW_CONVERTER", kConverter.c_str(), 1);
  InitializeRawConverter();
  EXPECT_EQ(RawConverterPath(), kConverter);
  EXPECT_TRUE(RawConverterAvailable());
  ::setenv("VEV_RAW_CONVERTER", "/no/such/libvevraw.so", 1);
  InitializeRawConverter();
  EXPECT_EQ(RawConverterPath(), "");
  EXPECT_FALSE(RawConverterAvailable());
  ::unsetenv("VEV_RAW_CONVERTER");
  FinalizeRawConverter();
  TRawGraphic G;
  try {
    // The file does not exist, yet the message is about the converter, so the missing converter is
    // reported before the file is opened.
    G.LoadFromFile("/no/such/photo.nef");
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(std::string(E.what()),
              "Can not locate the RAW converter. Please re-install this software.");
  }
}

}  // namespace
