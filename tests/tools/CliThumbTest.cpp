// vev-cli thumb: the thumbnail file, its size and orientation, and the exit codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "CommandOutput.h"
#include "PeerRequirement.h"
#include "effects/ProgramStartup.h"
#include "formats/JpegGraphic.h"
#include "raster/GraphicRegistry.h"
#include "tools/Cli.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

// Both tools must answer a version query. The first two tests pass the result to VEV_REQUIRE_PEER.
bool HavePeers() {
  return std::system("exiftool -ver >/dev/null 2>&1") == 0 &&
         std::system("identify -version >/dev/null 2>&1") == 0;
}

class CliThumb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Units = std::make_unique<TProgramUnits>(); }
  static void TearDownTestSuite() { Units.reset(); }
  static inline std::unique_ptr<TProgramUnits> Units;

  void SetUp() override {
    Dir = fs::temp_directory_path() / ("vev-cli-thumb-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string File(const std::string& Name) const { return (Dir / Name).string(); }
  void WriteImage(const std::string& Name, int W, int H) {
    auto G = CreateDibGraphic(Name);
    G->NewImage(W, H, ifTrueColor, nullptr, 0, 0);
    // One flat color, so only the size and file type of the thumbnail are checked.
    G->FillWithColor(0x336699);
    G->SaveToFile(File(Name));
  }
  int Run(std::vector<std::string> Args) {
    Out.str("");
    Err.str("");
    return RunCli(Args, Out, Err);
  }
  std::string Identify(const std::string& Name) {
    // identify prints the format and size, such as "JPEG 120x80". Its error output is merged so
    // that failures show up in the compared text.
    return test::CommandLine("identify -format '%m %wx%h' '" + File(Name) + "' 2>&1");
  }
  fs::path Dir;
  std::ostringstream Out, Err;
};

TEST_F(CliThumb, WritesTheThumbnailJpeg) {
  VEV_REQUIRE_PEER(HavePeers(), "exiftool and ImageMagick");
  WriteImage("wide.png", 300, 200);
  ASSERT_EQ(Run({"thumb", File("wide.png"), File("t.jpg")}), kExitOk) << Err.str();
  // The default size scales the longer side to 120: 300x200 becomes 120x80.
  EXPECT_EQ(Identify("t.jpg"), "JPEG 120x80");
  ASSERT_EQ(Run({"thumb", "--size", "50", File("wide.png"), File("t.jpg")}), kExitOk);
  EXPECT_EQ(Identify("t.jpg"), "JPEG 50x33");  // 200 / 6 = 33.3
  // The option may follow the file names. A size of 1000 is larger than both sides, so the
  // thumbnail stays 300x200.
  ASSERT_EQ(Run({"thumb", File("wide.png"), File("big.jpg"), "--size=1000"}), kExitOk);
  EXPECT_EQ(Identify("big.jpg"), "JPEG 300x200");  // never enlarged
}

TEST_F(CliThumb, TurnsTheThumbnailUpright) {
  VEV_REQUIRE_PEER(HavePeers(), "exiftool and ImageMagick");
  WriteImage("turned.jpg", 64, 32);
  // exiftool stores the numeric orientation 6 and a capture date in the 64x32 JPEG.
  ASSERT_EQ(std::system(("exiftool -q -overwrite_original -Orientation#=6 "
                         "-DateTimeOriginal='2024:05:01 10:00:00' '" +
                         File("turned.jpg") + "'")
                            .c_str()),
            0);
  ASSERT_EQ(Run({"thumb", File("turned.jpg"), File("t.jpg"), "--size", "32"}), kExitOk)
      << Err.str();
  // At size 32 the 64x32 picture becomes 32x16 and is then turned upright to 16x32.
  EXPECT_EQ(Identify("t.jpg"), "JPEG 16x32");
}

// Has no peer check: every run here is expected to fail.
TEST_F(CliThumb, ExitCodes) {
  WriteImage("a.png", 10, 10);
  EXPECT_EQ(Run({"thumb", File("a.png")}), kExitUsage);
  EXPECT_EQ(Run({"thumb", File("a.png"), File("t.jpg"), "--width", "3"}), kExitUsage);
  EXPECT_EQ(Run({"thumb", File("missing.png"), File("t.jpg")}), kExitFailure);
  const std::string Message = Err.str();
  EXPECT_NE(Message.find("missing.png"), std::string::npos);
  // The missing-file message names the file on a single line.
  EXPECT_EQ(std::count(Message.begin(), Message.end(), '\n'), 1);
  std::ofstream(File("broken.png")) << "not a png";
  EXPECT_EQ(Run({"thumb", File("broken.png"), File("t.jpg")}), kExitFailure);
  EXPECT_EQ(Run({"thumb", File("a.png"), File("no/such/folder/t.jpg")}), kExitFailure);
  EXPECT_EQ(Run({"thumb", File("a.png"), File("t.jpg"), "--size", "1"}), kExitFailure);
  // Every failing run targets t.jpg, so none of them may leave that file behind.
  EXPECT_FALSE(fs::exists(File("t.jpg")));
}

}  // namespace
}  // namespace vev
