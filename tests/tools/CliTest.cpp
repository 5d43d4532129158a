/*
 * Runs the command-line entry point RunCli in-process on two generated 60x40 images, checking exit
 * codes, output files and messages for merge, single, darken, lighten, convert and info, and then
 * runs the built vev-cli binary through the shell. SetUp makes a temporary folder for each test
 * and writes dark.png and light.png into it, and TearDown deletes it. Run empties the captured Out
 * and Err streams before each call, so every check sees only the text of the last call. The
 * program units are created once for the suite and stay alive across all its tests.
 */
#include "effects/ProgramStartup.h"
#include "tools/Cli.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "formats/PngGraphic.h"
#include "raster/DibGraphic.h"
#include "raster/GraphicRegistry.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

class Cli : public ::testing::Test {
 protected:
  // Created before the first test and released after the last, so every test in the suite runs
  // while the units exist.
  static void SetUpTestSuite() { Units = std::make_unique<TProgramUnits>(); }
  static void TearDownTestSuite() { Units.reset(); }
  static inline std::unique_ptr<TProgramUnits> Units;

  void SetUp() override {
    // The process id in the folder name keeps parallel runs of the suite from sharing or deleting
    // each other's files.
    Dir = fs::temp_directory_path() / ("vev-cli-test-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    // In dark.png red rises with X (0 to 118), green with Y (0 to 39) and blue stays at 30. In
    // light.png red is 200, blue is 220 and green is X + Y + 100 (100 to 198), so it is brighter
    // in every channel.
    WriteImage("dark.png", 60, 40, [](int X, int Y) {
      return RgbValue(static_cast<uint8_t>(X * 2), static_cast<uint8_t>(Y), 30);
    });
    WriteImage("light.png", 60, 40,
               [](int X, int Y) { return RgbValue(200, static_cast<uint8_t>(X + Y + 100), 220); });
  }
  void TearDown() override { fs::remove_all(Dir); }

  template <class F>
  void WriteImage(const std::string& Name, int W, int H, F Fill) {
    auto G = CreateDibGraphic(Name);
    // Fill is called once per pixel, row by row, before the image is saved under the fixture's
    // folder.
    G->NewImage(W, H, ifTrueColor, nullptr, 0, 0);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) G->SetPixel(X, Y, Fill(X, Y));
    G->SaveToFile(File(Name));
  }

  std::string File(const std::string& Name) const { return (Dir / Name).string(); }

  int Run(std::vector<std::string> Args) {
    // Both streams are emptied first, so a test reads only the output of this call.
    Out.str("");
    Err.str("");
    return RunCli(Args, Out, Err);
  }

  std::unique_ptr<TDibGraphic> Load(const std::string& Name) {
    auto G = CreateDibGraphic(Name);
    G->LoadFromFile(File(Name));
    return G;
  }

  fs::path Dir;
  std::ostringstream Out, Err;
};

}  // namespace

// Besides the output size, Err must stay empty on success.
TEST_F(Cli, MergeWritesTheDarkVersionsSize) {
  EXPECT_EQ(Run({"merge", File("dark.png"), File("light.png"), "-o", File("out.png"), "--value",
                 "40", "--method", "heavy"}),
            kExitOk)
      << Err.str();
  auto G = Load("out.png");
  EXPECT_EQ(G->Width(), 60);
  EXPECT_EQ(G->Height(), 40);
  EXPECT_TRUE(Err.str().empty());
  // --value=N and option order do not matter; defaults are value 64, method light.
  EXPECT_EQ(Run({"merge", "-o", File("a.png"), File("dark.png"), File("light.png")}), kExitOk);
  EXPECT_EQ(Run({"merge", File("dark.png"), File("light.png"), "--value=64", "--method=light", "-o",
                 File("b.png")}),
            kExitOk);
  auto A = Load("a.png"), B = Load("b.png");
  // Compares ImageSize bytes of raw pixel data, so the defaults must give exactly the result of
  // the explicit --value=64 --method=light.
  EXPECT_EQ(0, std::memcmp(A->Bits(), B->Bits(), A->ImageSize()));
}

TEST_F(Cli, SingleDarkenLightenConvertInfo) {
  EXPECT_EQ(Run({"single", File("dark.png"), "-o", File("s.jpg"), "--quality", "95"}), kExitOk)
      << Err.str();
  EXPECT_EQ(Run({"darken", File("light.png"), "-o", File("d.bmp"), "--amount", "256"}), kExitOk)
      << Err.str();
  auto D = Load("d.bmp");
  // Pixel (0,0) of light.png has red 200, so darkening at amount 256 is expected to give 200 * 200
  // >> 8 = 156 in the bits from 16 up.
  EXPECT_EQ(D->GetPixel(0, 0) >> 16, (200u * 200u) >> 8);
  EXPECT_EQ(Run({"lighten", File("dark.png"), "-o", File("l.tif")}), kExitOk) << Err.str();
  EXPECT_EQ(Run({"convert", File("dark.png"), File("c.ppm")}), kExitOk) << Err.str();
  auto C = Load("c.ppm");
  auto Png = Load("dark.png");
  // The last pixel (59,39) must survive the PNG to PPM conversion unchanged.
  EXPECT_EQ(C->GetPixel(59, 39), Png->GetPixel(59, 39));
  EXPECT_EQ(Run({"info", File("s.jpg")}), kExitOk);
  // info prints one JSON line on Out. Here it describes the JPEG that single wrote earlier in this
  // test.
  EXPECT_EQ(Out.str(),
            "{\"class\": \"TJpegGraphic\", \"width\": 60, \"height\": 40, \"format\": \"True "
            "color\", \"dpi\": [96, 96], "
            "\"pages\": 1}\n");
}

// Each case must return kExitFailure and must put its expected text in Err on exactly one line.
TEST_F(Cli, FailuresGiveOneLineAndCode1) {
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  } Cases[] = {
      {{"merge", File("dark.png"), File("missing.png"), "-o", File("o.png")}, "no such file"},
      {{"merge", File("dark.png"), File("light.png"), "-o", File("o.xyz")},
       ".xyz format are not supported"},
      {{"merge", File("dark.png"), File("light.png"), "-o", File("o.png"), "--value", "300"},
       "--value must be"},
      {{"merge", File("dark.png"), File("light.png"), "-o", File("o.png"), "--method", "soft"},
       "--method must be"},
      {{"darken", File("dark.png"), "-o", File("o.png"), "--amount", "x"}, "--amount must be"},
      {{"info", File("nothing.png")}, "no such file"},
      {{"convert", File("broken.png"), File("o.png")}, "Cannot read"},
  };
  // Written after Cases is built but before the loop. Only the convert case reads this file.
  std::ofstream(File("broken.png")) << "not a picture";
  for (const Case& C : Cases) {
    EXPECT_EQ(Run(C.Args), kExitFailure) << C.Message;
    const std::string Text = Err.str();
    EXPECT_NE(Text.find(C.Message), std::string::npos) << Text;
    EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 1) << Text;
    // Several cases target o.png, so checking after every case confirms that none of them leaves
    // an output behind.
    EXPECT_FALSE(fs::exists(File("o.png")));
  }
}

TEST_F(Cli, UsageErrorsGiveCode2) {
  // The usage code covers no arguments, an unknown command, a missing second input, a missing -o,
  // an -o with no value and an unknown option.
  EXPECT_EQ(Run({}), kExitUsage);
  EXPECT_EQ(Run({"frob"}), kExitUsage);
  EXPECT_EQ(Run({"merge", File("dark.png")}), kExitUsage);
  EXPECT_EQ(Run({"merge", File("dark.png"), File("light.png")}), kExitUsage);  // no -o
  EXPECT_EQ(Run({"merge", File("dark.png"), File("light.png"), "-o"}), kExitUsage);
  EXPECT_EQ(Run({"info", File("dark.png"), "--bogus"}), kExitUsage);
  EXPECT_NE(Err.str().find("unknown option --bogus"), std::string::npos);
  EXPECT_EQ(Run({"--help"}), kExitOk);
  EXPECT_NE(Out.str().find("usage: vev-cli"), std::string::npos);
  EXPECT_EQ(Run({"--version"}), kExitOk);
  // rfind from position 0 tests that the version text starts with "vev-cli ".
  EXPECT_EQ(Out.str().rfind("vev-cli ", 0), 0u);
}

TEST_F(Cli, AFailedRunLeavesAnExistingOutputAlone) {
  std::ofstream(File("keep.png")) << "previous";
  EXPECT_EQ(Run({"merge", File("dark.png"), File("missing.png"), "-o", File("keep.png")}),
            kExitFailure);
  std::ifstream In(File("keep.png"));
  std::string Text;
  // Reads only the first word, which is all the placeholder holds.
  In >> Text;
  EXPECT_EQ(Text, "previous");
}

TEST_F(Cli, TheProgramItself) {
  // VEV_BIN_DIR comes from the build and points at the built binary.
  const std::string Program = std::string(VEV_BIN_DIR) + "/vev-cli";
  auto Status = [](const std::string& Command) {
    // All output is discarded. If the process did not exit normally, the lambda returns -1 so no
    // expected code can match.
    const int S = std::system((Command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(S) ? WEXITSTATUS(S) : -1;
  };
  // The paths are single-quoted for the shell.
  EXPECT_EQ(Status(Program + " merge '" + File("dark.png") + "' '" + File("light.png") + "' -o '" +
                   File("p.jpg") + "'"),
            0);
  EXPECT_TRUE(fs::exists(File("p.jpg")));
  // Expects the binary to exit with 1 for a missing input and 2 when run with no arguments.
  EXPECT_EQ(Status(Program + " info '" + File("none.jpg") + "'"), 1);
  EXPECT_EQ(Status(Program), 2);
}
