// Bracketed pairs: the pairing rules, the choice of the dark exposure, and
// vev-cli merge-batch against vev-cli merge on each pair.
#include "tools/CliMergeBatch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CommandOutput.h"
#include "FileBytes.h"
#include "PeerRequirement.h"
#include "metadata/item/MetadataLibrary.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

using test::ReadFileBytes;

// A photo taken at Seconds after 2024-05-01 10:00:00 with exposure bias Bias.
TExposure Shot(const std::string& File, std::optional<double> Seconds, std::optional<double> Bias) {
  TExposure E;
  E.File = File;
  if (Seconds) E.Date = 1714557600 + *Seconds;
  E.Bias = Bias;
  return E;
}

std::string Describe(const std::vector<TBracket>& Pairs) {
  std::string Text;
  for (const TBracket& P : Pairs)
    Text += P.Second.empty() ? "[" + P.First + "]" : "(" + P.First + "," + P.Second + ")";
  return Text;
}

}  // namespace

TEST(BracketPairing, ByName) {
  const struct {
    std::vector<std::string> Files;
    const char* Pairs;
  } Cases[] = {
      {{}, ""},
      {{"a"}, "[a]"},
      {{"a", "b"}, "(a,b)"},
      {{"a", "b", "c"}, "(a,b)[c]"},
      {{"a", "b", "c", "d"}, "(a,b)(c,d)"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Describe(PairByName(C.Files)), C.Pairs);
}

TEST(BracketPairing, ByTimeAndBias) {
  const struct {
    std::vector<TExposure> Photos;
    const char* Pairs;
  } Cases[] = {
      // Two seconds apart, -1 and +1 EV: a pair, in the order of their dates.
      {{Shot("b", 2, 1), Shot("a", 0, -1)}, "(a,b)"},
      // Three seconds is still a bracket, four is not.
      {{Shot("a", 0, -1), Shot("b", 3, 1)}, "(a,b)"},
      {{Shot("a", 0, -1), Shot("b", 4, 1)}, "[a][b]"},
      // The same bias is no bracket; a missing bias neither.
      {{Shot("a", 0, 0), Shot("b", 1, 0)}, "[a][b]"},
      {{Shot("a", 0, -1), Shot("b", 1, std::nullopt)}, "[a][b]"},
      // A photo pairs with the next only: the third of a burst stays alone.
      {{Shot("a", 0, -1), Shot("b", 1, 1), Shot("c", 2, -1)}, "(a,b)[c]"},
      // A lone photo before a bracket leaves the bracket intact.
      {{Shot("x", 0, 0), Shot("y", 1, 0), Shot("z", 2, 2)}, "[x](y,z)"},
      // Equal dates: by name.
      {{Shot("d", 5, 1), Shot("c", 5, -1)}, "(c,d)"},
      // Photos without a date come last, each alone, by name.
      {{Shot("n", std::nullopt, 1), Shot("m", std::nullopt, -1), Shot("a", 0, -1)}, "[a][m][n]"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Describe(PairByTime(C.Photos)), C.Pairs);
}

TEST(BracketPairing, TheDarkerExposureByExif) {
  auto With = [](std::optional<double> Bias, std::optional<double> Light) {
    TExposure E;
    E.Bias = Bias;
    E.Light = Light;
    return E;
  };
  const struct {
    TExposure A, B;
    std::optional<bool> ADarker;
  } Cases[] = {
      {With(-1, std::nullopt), With(1, std::nullopt), true},
      {With(2, std::nullopt), With(0, std::nullopt), false},
      // The bias decides before the exposure.
      {With(-1, 5), With(1, -5), true},
      // Equal or missing bias: the exposure.
      {With(0, -7), With(0, -5), true},
      {With(std::nullopt, -4), With(std::nullopt, -6), false},
      // Nothing to tell them apart.
      {With(0, -5), With(0, -5), std::nullopt},
      {With(std::nullopt, std::nullopt), With(1, std::nullopt), std::nullopt},
  };
  for (const auto& C : Cases) EXPECT_EQ(DarkerByExif(C.A, C.B), C.ADarker);
}

namespace {

class CliMergeBatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeMetadata(); }
  void SetUp() override {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir = fs::temp_directory_path() / ("vev-merge-batch-" + std::to_string(::getpid())) /
          Info->name();
    fs::remove_all(Dir);
    fs::create_directories(Dir / "in");
    Settings = "VEV_SETTINGS_FILE=" + (Dir / "settings.sqlite").string();
  }
  void TearDown() override { fs::remove_all(Dir.parent_path()); }

  int Run(const std::string& Command) const {
    int Status = 0;
    test::CommandOutput("cd '" + Dir.string() + "' && " + Command + " 2>/dev/null", &Status);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }
  int Cli(const std::string& Words) const {
    return Run(Settings + " '" + std::string(VEV_BIN_DIR) + "/vev-cli' " + Words);
  }
  // A JPEG of one grey with a gradient, and the EXIF tags given (exiftool words).
  bool Photo(const std::string& Name, int Grey, const std::string& Tags) const {
    const std::string File = "in/" + Name;
    return Run("convert -size 37x23 gradient:'rgb(" + std::to_string(Grey) + ",0,0)'-'rgb(" +
               std::to_string(Grey) + ",255,255)' '" + File + "'") == 0 &&
           (Tags.empty() ||
            Run("exiftool -q -overwrite_original " + Tags + " '" + File + "'") == 0);
  }
  static bool PeersThere() {
    return test::CommandOutput("command -v exiftool") != "" &&
           test::CommandOutput("command -v convert") != "";
  }

  fs::path Dir;
  std::string Settings;
};

}  // namespace

TEST_F(CliMergeBatch, ExposuresAreReadFromTheExif) {
  VEV_REQUIRE_PEER(PeersThere(), "exiftool and ImageMagick");
  ASSERT_TRUE(Photo("a.jpg", 10,
                    "-DateTimeOriginal='2024:05:01 10:00:02' -ExposureCompensation=-1.5 "
                    "-ExposureTime=1/125 -ISO=200 -FNumber=4"));
  ASSERT_TRUE(Photo("b.jpg", 10, ""));
  const TExposure A = ReadExposure((Dir / "in" / "a.jpg").string());
  ASSERT_TRUE(A.Date && A.Bias && A.Light);
  // 2024-05-01 is day 19844 after 1970-01-01.
  EXPECT_EQ(*A.Date, 19844.0 * 86400 + 10 * 3600 + 2);
  EXPECT_DOUBLE_EQ(*A.Bias, -1.5);
  // 1/125 s x 200/100 / 4^2 = 1/1000.
  EXPECT_NEAR(*A.Light, std::log2(0.001), 1e-9);
  const TExposure B = ReadExposure((Dir / "in" / "b.jpg").string());
  EXPECT_FALSE(B.Date || B.Bias || B.Light);
}

TEST_F(CliMergeBatch, EachPairGivesWhatMergeGivesForItsDarkAndLightVersion) {
  VEV_REQUIRE_PEER(PeersThere(), "exiftool and ImageMagick");
  // A bracket whose light photo comes first by name, a lone photo, and a
  // bracket of the next minute.
  ASSERT_TRUE(
      Photo("1.jpg", 200, "-DateTimeOriginal='2024:05:01 10:00:01' -ExposureCompensation=1"));
  ASSERT_TRUE(
      Photo("2.jpg", 40, "-DateTimeOriginal='2024:05:01 10:00:00' -ExposureCompensation=-1"));
  ASSERT_TRUE(
      Photo("3.jpg", 90, "-DateTimeOriginal='2024:05:01 10:00:30' -ExposureCompensation=0"));
  ASSERT_TRUE(
      Photo("4.jpg", 30, "-DateTimeOriginal='2024:05:01 10:01:00' -ExposureCompensation=-2"));
  ASSERT_TRUE(
      Photo("5.jpg", 220, "-DateTimeOriginal='2024:05:01 10:01:02' -ExposureCompensation=0"));
  ASSERT_EQ(Cli("merge in/2.jpg in/1.jpg -o ref-2.jpg --value 80 --method heavy"), 0);
  ASSERT_EQ(Cli("merge in/4.jpg in/5.jpg -o ref-4.jpg --value 80 --method heavy"), 0);

  ASSERT_EQ(Cli("merge-batch in -o out --pair-by time --value 80 --method heavy --jobs 1"), 1);
  // The dark photo's name, the merge command's bytes (its EXIF too).
  EXPECT_TRUE(ReadFileBytes(Dir / "out" / "2.jpg") == ReadFileBytes(Dir / "ref-2.jpg"));
  EXPECT_TRUE(ReadFileBytes(Dir / "out" / "4.jpg") == ReadFileBytes(Dir / "ref-4.jpg"));
  EXPECT_FALSE(fs::exists(Dir / "out" / "1.jpg"));
  EXPECT_FALSE(fs::exists(Dir / "out" / "3.jpg"));
  const std::string Log = ReadFileBytes(Dir / "out" / "vev-batch.log");
  EXPECT_EQ(Log,
            "in/2.jpg + in/1.jpg -> out/2.jpg\n"
            "in/3.jpg: no exposure of a differing bias taken within 3 seconds to pair with (0)\n"
            "in/4.jpg + in/5.jpg -> out/4.jpg\n");

  // Two jobs, and two slices with their logs joined: the same.
  fs::rename(Dir / "out", Dir / "one");
  const std::string Words = "merge-batch in -o out --pair-by time --value 80 --method heavy";
  ASSERT_EQ(Cli(Words + " --jobs 2"), 1);
  EXPECT_EQ(ReadFileBytes(Dir / "out" / "vev-batch.log"), Log);
  EXPECT_TRUE(ReadFileBytes(Dir / "out" / "4.jpg") == ReadFileBytes(Dir / "ref-4.jpg"));
  fs::remove_all(Dir / "out");
  ASSERT_EQ(Cli(Words + " --slice 2/2"), 1);    // the lone photo only
  ASSERT_EQ(Cli("batch --merge-logs out"), 1);  // slice 1 has not run
  ASSERT_EQ(Cli(Words + " --slice 1/2"), 0);
  ASSERT_EQ(Cli("batch --merge-logs out"), 1);  // one pair failed
  EXPECT_EQ(ReadFileBytes(Dir / "out" / "vev-batch.log"), Log);
  EXPECT_TRUE(ReadFileBytes(Dir / "out" / "2.jpg") == ReadFileBytes(Dir / "ref-2.jpg"));
}

TEST_F(CliMergeBatch, WithoutExifTheDarkerPixelsMakeTheDarkVersion) {
  VEV_REQUIRE_PEER(PeersThere(), "exiftool and ImageMagick");
  ASSERT_TRUE(Photo("a.jpg", 230, ""));
  ASSERT_TRUE(Photo("b.jpg", 20, ""));
  ASSERT_EQ(Cli("merge in/b.jpg in/a.jpg -o ref.jpg"), 0);
  ASSERT_EQ(Cli("merge-batch in -o out"), 0);
  EXPECT_TRUE(ReadFileBytes(Dir / "out" / "b.jpg") == ReadFileBytes(Dir / "ref.jpg"));
  EXPECT_EQ(ReadFileBytes(Dir / "out" / "vev-batch.log"), "in/a.jpg + in/b.jpg -> out/b.jpg\n");
}
