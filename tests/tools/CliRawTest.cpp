// Camera RAW files through vev-cli: DNG files written with libtiff (named as
// the camera kinds too) are converted, turned upright by their EXIF
// orientation, halved or replaced by their embedded preview; every failure
// is one line on standard error, and no temporary pixmap stays behind, also
// when the program is interrupted during a conversion.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "CommandOutput.h"
#include "DngFixture.h"
#include "FileBytes.h"
#include "effects/ProgramStartup.h"
#include "formats/RawGraphic.h"
#include "raster/DibGraphic.h"
#include "raster/GraphicRegistry.h"
#include "tools/Cli.h"

using namespace vev;
using namespace vev::test;
namespace fs = std::filesystem;

namespace {

// Path of the built program; only the two tests that start vev-cli as a separate process use it,
// while the others call RunCli in this process.
const std::string kProgram = std::string(VEV_BIN_DIR) + "/vev-cli";
// Path of a converter library in the stub folder: Stub("failing") gives VEV_RAW_STUB_DIR +
// "/failing.so". Each stub makes the conversion fail or stop in its own way.
std::string Stub(const std::string& Name) {
  return std::string(VEV_RAW_STUB_DIR) + "/" + Name + ".so";
}

// Quadrants: red top left, green top right, blue bottom left, grey bottom
// right; equal in the mean of each channel, so automatic white balance keeps
// them.
const TLinearRgb kQuadrants[4] = {
    {0.8, 0.1, 0.1}, {0.1, 0.8, 0.1}, {0.1, 0.1, 0.8}, {0.5, 0.5, 0.5}};
enum TQuadrant { qRed, qGreen, qBlue, qGrey };

// A DNG layout holding the four kQuadrants colours in stored order, with Orientation written as
// its EXIF tag for the program to obey. The default 64 x 48 is not square, so a quarter turn shows
// as a 48 x 64 result.
TDngLayout Quadrants(uint16_t Orientation, int Width = 64, int Height = 48) {
  TDngLayout S;
  S.Width = Width;
  S.Height = Height;
  S.Orientation = Orientation;
  S.Picture = [Width, Height](int X, int Y) {
    // The index is row half times 2 plus column half. At 64 x 48, pixel (40, 10) has Y < 24 and X
    // >= 32, so the index is 0 + 1 = 1, which is green.
    return kQuadrants[(Y < Height / 2 ? 0 : 2) + (X < Width / 2 ? 0 : 1)];
  };
  return S;
}

// Which quadrant a pixel's colour is: the channel that stands out, or grey.
int QuadrantOf(uint32_t Rgb) {
  // Splits a 0xRRGGBB value into its channels.
  const int R = (Rgb >> 16) & 0xFF, G = (Rgb >> 8) & 0xFF, B = Rgb & 0xFF;
  // The wide thresholds leave room for the conversion's tone changes. A pixel that fits no
  // quadrant gives -1, so the comparison against an expected quadrant fails.
  if (R > 150 && G < 100 && B < 100) return qRed;
  if (G > 150 && R < 100 && B < 100) return qGreen;
  if (B > 150 && R < 100 && G < 100) return qBlue;
  // Grey needs all channels within 20 of each other and a mid brightness, so near-black or
  // near-white pixels do not count as grey.
  if (std::abs(R - G) < 20 && std::abs(G - B) < 20 && R > 120 && R < 200) return qGrey;
  return -1;
}

// Each test gets its own folder, with a tmp subfolder set as TMPDIR, so NoTemporaries can see
// anything the program leaves behind.
class CliRaw : public ::testing::Test {
 protected:
  // One TProgramUnits lives for the whole suite, from before the first test until after the last,
  // and RunCli is only called while it exists.
  static void SetUpTestSuite() { Units = std::make_unique<TProgramUnits>(); }
  static void TearDownTestSuite() { Units.reset(); }
  static inline std::unique_ptr<TProgramUnits> Units;

  void SetUp() override {
    // Stops every test at once when the real converter is missing, rather than letting each
    // conversion fail with another message.
    ASSERT_TRUE(RawConverterAvailable()) << "the converter beside the test program";
    // The process id keeps parallel runs of the suite out of each other's folders.
    Dir = fs::temp_directory_path() / ("vev-cli-raw-" + std::to_string(::getpid()));
    Temp = Dir / "tmp";
    fs::create_directories(Temp);
    // Remembers whether TMPDIR was set, and to what, so TearDown can restore it exactly or unset
    // it again.
    const char* Old = std::getenv("TMPDIR");
    HadTmp = Old != nullptr;
    OldTmp = Old ? Old : "";
    ::setenv("TMPDIR", Temp.c_str(), 1);
    // Kept so TearDown can undo the per-case converter chosen by the failure test.
    Converter = RawConverterPath();
  }
  void TearDown() override {
    // Without this, a stub set by one case would stay the converter for every later test.
    SetRawConverterPath(Converter);
    if (HadTmp)
      ::setenv("TMPDIR", OldTmp.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    // Removing Dir also removes Temp, so a leftover from one test cannot fail the next test's
    // NoTemporaries.
    fs::remove_all(Dir);
  }

  std::string File(const std::string& Name) const { return (Dir / Name).string(); }
  // The content is always a DNG; only the name's extension (.nef, .cr2, .dng) decides which camera
  // kind the program takes it for.
  std::string Dng(const std::string& Name, const TDngLayout& Layout) {
    WriteDng(File(Name), Layout);
    return File(Name);
  }
  // Both streams are emptied first, so each check sees only this run's output.
  int Run(std::vector<std::string> Args) {
    Out.str("");
    Err.str("");
    return RunCli(Args, Out, Err);
  }
  // The graphic class is chosen from the file name's extension, then the file is read from the
  // test folder.
  std::unique_ptr<TDibGraphic> Load(const std::string& Name) {
    auto G = CreateDibGraphic(Name);
    G->LoadFromFile(File(Name));
    return G;
  }
  // True only while TMPDIR holds no entry at all, not even an empty file.
  bool NoTemporaries() const { return fs::is_empty(Temp); }

  fs::path Dir, Temp;
  std::string OldTmp, Converter;
  bool HadTmp = false;
  std::ostringstream Out, Err;
};

// The corners of the upright picture, by the EXIF meaning of each
// orientation: 3 is turned half round, 6 must be turned a quarter clockwise
// to stand upright, 8 a quarter counter-clockwise.
TEST_F(CliRaw, ConvertTurnsTheCameraPictureUpright) {
  struct TCase {
    const char* Name;
    uint16_t Orientation;
    int TopLeft, TopRight, BottomLeft, BottomRight;
  };
  // Expected corners after turning. For 6, a quarter turn clockwise puts stored bottom left (blue)
  // at the top left, top left (red) at the top right, bottom right (grey) at the bottom left, and
  // top right (green) at the bottom right.
  const TCase Cases[] = {
      {"plain.nef", 1, qRed, qGreen, qBlue, qGrey}, {"turned.cr2", 3, qGrey, qBlue, qGreen, qRed},
      {"right.dng", 6, qBlue, qRed, qGrey, qGreen}, {"left.nef", 8, qGreen, qGrey, qRed, qBlue},
      {"left.dng", 8, qGreen, qGrey, qRed, qBlue},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string In = Dng(C.Name, Quadrants(C.Orientation));
    ASSERT_EQ(Run({"convert", In, File("out.png")}), kExitOk) << Err.str();
    const auto G = Load("out.png");
    // Quarter turns swap the sides, so 64 x 48 comes out as 48 x 64.
    const bool Turned = C.Orientation == 6 || C.Orientation == 8;
    ASSERT_EQ(G->Width(), Turned ? 48 : 64);
    ASSERT_EQ(G->Height(), Turned ? 64 : 48);
    const int W = G->Width(), H = G->Height();
    // Samples 4 pixels in from each corner, well inside its quadrant.
    EXPECT_EQ(QuadrantOf(G->GetPixel(4, 4)), C.TopLeft);
    EXPECT_EQ(QuadrantOf(G->GetPixel(W - 5, 4)), C.TopRight);
    EXPECT_EQ(QuadrantOf(G->GetPixel(4, H - 5)), C.BottomLeft);
    EXPECT_EQ(QuadrantOf(G->GetPixel(W - 5, H - 5)), C.BottomRight);
    // Checked in every case, so a leftover is traced to the file that caused it.
    EXPECT_TRUE(NoTemporaries());
  }
}

TEST_F(CliRaw, InfoHalfSizeAndPreview) {
  std::string Preview;
  {
    // A 40 x 30 orange JPEG made by the program's own class; its bytes become the DNG's embedded
    // preview.
    auto Jpeg = CreateDibGraphic("p.jpg");
    Jpeg->NewImage(40, 30, ifTrueColor, nullptr, 0, 0);
    Jpeg->FillWithColor(0xFF8000);
    Jpeg->SaveToFile(File("p.jpg"));
    Preview = ReadFileBytes(File("p.jpg"));
  }
  // Orientation 6, so the picture and its preview both come out turned on end.
  TDngLayout Layout = Quadrants(6);
  Layout.PreviewJpeg = Preview;
  for (const char* Name : {"camera.nef", "camera.dng"}) {
    SCOPED_TRACE(Name);
    const std::string In = Dng(Name, Layout);
    // A .dng is reported as TTiffGraphic; the other camera extensions are reported as TRawGraphic.
    const std::string Class = std::string(Name).ends_with(".dng") ? "TTiffGraphic" : "TRawGraphic";
    struct TCase {
      std::vector<std::string> Switches;
      int Width, Height;
    };
    // Upright sizes: the picture 64 x 48 and its preview 40 x 30 stand on end.
    for (const TCase& C :
         {TCase{{}, 48, 64}, TCase{{"--raw-half"}, 24, 32}, TCase{{"--raw-preview"}, 30, 40}}) {
      std::vector<std::string> Args = {"info", In};
      // Switches follow the file name. --raw-half gives 24 x 32 from the upright 48 x 64, and the
      // preview's 40 x 30 turns to 30 x 40.
      Args.insert(Args.end(), C.Switches.begin(), C.Switches.end());
      ASSERT_EQ(Run(Args), kExitOk) << Err.str();
      EXPECT_EQ(Out.str(), "{\"class\": \"" + Class + "\", \"width\": " + std::to_string(C.Width) +
                               ", \"height\": " + std::to_string(C.Height) +
                               ", \"format\": \"True color\", \"dpi\": [96, 96], \"pages\": 1}\n");
    }
    ASSERT_EQ(Run({"convert", In, File("preview.png"), "--raw-preview"}), kExitOk) << Err.str();
    // Pixel (15, 20) lies inside the turned 30 x 40 preview. Red near 255 and green near 128,
    // within 4 for JPEG rounding, show the preview was used and not the quadrants.
    const uint32_t Orange = Load("preview.png")->GetPixel(15, 20);
    EXPECT_NEAR(static_cast<int>((Orange >> 16) & 0xFF), 255, 4);
    EXPECT_NEAR(static_cast<int>((Orange >> 8) & 0xFF), 128, 4);
  }
  // Without a preview the switch converts.
  ASSERT_EQ(Run({"info", Dng("bare.nef", Quadrants(1)), "--raw-preview"}), kExitOk) << Err.str();
  // A width of 64 means the full, unturned picture of the orientation-1 file was converted.
  EXPECT_NE(Out.str().find("\"width\": 64"), std::string::npos) << Out.str();
  // The switch takes no value, so "=1" is a usage error.
  EXPECT_EQ(Run({"info", File("bare.nef"), "--raw-half=1"}), kExitUsage);
  EXPECT_TRUE(NoTemporaries());
}

TEST_F(CliRaw, MergeAndSingleTakeCameraFiles) {
  const std::string Dark = Dng("dark.nef", Quadrants(1));
  const std::string Light = Dng("light.dng", Quadrants(1));
  // Both 64-wide inputs are camera files; with --raw-half the merged result is 32 wide.
  ASSERT_EQ(Run({"merge", Dark, Light, "-o", File("merged.png"), "--raw-half"}), kExitOk)
      << Err.str();
  EXPECT_EQ(Load("merged.png")->Width(), 32);
  // Without the switch, single keeps the full width of 64.
  ASSERT_EQ(Run({"single", Dark, "-o", File("single.jpg")}), kExitOk) << Err.str();
  EXPECT_EQ(Load("single.jpg")->Width(), 64);
  EXPECT_TRUE(NoTemporaries());
}

TEST_F(CliRaw, EveryFailureIsOneLineAndLeavesNoTemporary) {
  const std::string Good = Dng("good.nef", Quadrants(1));
  std::string Cut = ReadFileBytes(Good);
  // Keeps the first third of a valid file, so its data ends early.
  Cut.resize(Cut.size() / 3);
  std::ofstream(File("cut.nef"), std::ios::binary) << Cut;
  std::ofstream(File("words.nef")) << "not a camera file\n";
  // A real JPEG photo given a camera extension.
  std::ofstream(File("photo.nef"), std::ios::binary)
      << ReadFileBytes(std::string(VEV_TEST_DATA) + "/metadata/item/camera-ii.jpg");
  struct TCase {
    std::string Converter, In, Message;
  };
  // The first three cases fail inside the stub converters, the next three give the real converter
  // bad input, and the last names no file. Message is the text expected after "Cannot read".
  const TCase Cases[] = {
      {Stub("no-entry"), Good, "An error occured"},
      {Stub("failing"), Good, "Error while converting RAW file."},
      {Stub("silent"), Good, "Error while converting RAW file."},
      {Converter, File("cut.nef"), "Error while converting RAW file."},
      {Converter, File("words.nef"), "Error while converting RAW file."},
      {Converter, File("photo.nef"), "Error while converting RAW file."},
      {Converter, File("missing.nef"), "no such file"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.In + " with " + C.Converter);
    // TearDown restores the saved converter after the last case.
    SetRawConverterPath(C.Converter);
    EXPECT_EQ(Run({"convert", C.In, File("out.png")}), kExitFailure);
    // The whole of standard error is compared, so it must be exactly one line ending in a newline.
    EXPECT_EQ(Err.str(), "vev-cli: Cannot read \"" + C.In + "\": " + C.Message + "\n");
    // A failed conversion must not leave a partial output file.
    EXPECT_FALSE(fs::exists(File("out.png")));
    EXPECT_TRUE(NoTemporaries());
  }
}

// The real program, its converter looked for at start-up.
TEST_F(CliRaw, WithoutTheConverterCameraFilesAreRefusedByName) {
  const std::string In = Dng("photo.nef", Quadrants(1));
  // The settings file lives in the test folder, TMPDIR points at Temp so the child's leftovers are
  // checked, and the converter path names no existing file. The shell takes these as environment
  // assignments before the command.
  const std::string Env = "VEV_SETTINGS_FILE='" + File("s.sqlite") + "' TMPDIR='" + Temp.string() +
                          "' VEV_RAW_CONVERTER=/no/such/converter.so ";
  int Status = 0;
  const std::string Said = CommandOutput(
      Env + "'" + kProgram + "' convert '" + In + "' '" + File("o.png") + "' 2>&1", &Status);
  // The child's exit code, taken from the status that CommandOutput filled in.
  EXPECT_EQ(WEXITSTATUS(Status), kExitFailure);
  EXPECT_EQ(Said, "vev-cli: Cannot read \"" + In +
                      "\": Can not locate the RAW converter. Please re-install this software.\n");
  // With it, the same file converts.
  const std::string With =
      CommandOutput("VEV_SETTINGS_FILE='" + File("s.sqlite") + "' TMPDIR='" + Temp.string() +
                        "' '" + kProgram + "' info '" + In + "' 2>&1",
                    &Status);
  EXPECT_EQ(WEXITSTATUS(Status), kExitOk) << With;
  EXPECT_TRUE(NoTemporaries());
}

// A converter that stops after writing its pixmap: the program is ended by a
// signal while it waits, and its temporary file goes with it.
TEST_F(CliRaw, AnInterruptedConversionLeavesNoTemporary) {
  const std::string In = Dng("photo.nef", Quadrants(1));
  // Each signal gets a fresh child and a fresh wait.
  for (int Signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(Signal);
    TChildOptions Options;
    Options.Environment = {"VEV_SETTINGS_FILE=" + File("s.sqlite"), "TMPDIR=" + Temp.string(),
                           "VEV_RAW_CONVERTER=" + Stub("hanging")};
    // StartChild returns the child's id without waiting for it to end.
    const pid_t Child = StartChild(kProgram, {"convert", In, File("o.png")}, Options);
    // Wait for the pixmap the stand-in writes before it stops.
    bool Written = false;
    // Polls up to 6000 times at 10 ms, about a minute, for the stub's pixmap.
    for (int I = 0; I < 6000 && !Written; ++I) {
      for (const auto& E : fs::directory_iterator(Temp))
        Written = Written || (E.path().extension() == ".ppm" && fs::file_size(E.path()) > 0);
      if (!Written) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(Written);
    ::kill(Child, Signal);
    const int Status = WaitForChild(Child);
    // The program must still end by the same signal rather than exit normally, and yet leave Temp
    // empty.
    EXPECT_TRUE(WIFSIGNALED(Status));
    EXPECT_EQ(WTERMSIG(Status), Signal);
    EXPECT_TRUE(NoTemporaries());
    // No output file may appear from the interrupted conversion.
    EXPECT_FALSE(fs::exists(File("o.png")));
  }
}

}  // namespace
