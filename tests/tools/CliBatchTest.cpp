// vev-cli batch and merge-batch as the real program runs them: one run, jobs
// and slices give the same files and log; failures are logged and the rest
// processed; a killed run resumes to the full set.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CommandOutput.h"
#include "FileBytes.h"
#include "PeerRequirement.h"
#include "effects/EffectList.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

using test::ReadFileBytes;

// Writes exactly Bytes in binary mode, replacing any earlier content.
void WriteBytes(const fs::path& Name, const std::string& Bytes) {
  std::ofstream(Name, std::ios::binary) << Bytes;
}

// A P6 picture with a pattern of its own for each Seed.
void WritePhoto(const fs::path& Name, int Width, int Height, int Seed) {
  // A P6 header followed by Width * 3 bytes per row. Seed changes the pattern, so every picture
  // and every result differs from the others.
  std::string Bytes = "P6\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n255\n";
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width * 3; ++X)
      Bytes += static_cast<char>((X * (7 + Seed) + Y * 3 + ((X ^ Y) & 31) * Seed) & 0xFF);
  WriteBytes(Name, Bytes);
}

// The numbers of a plain (P3) picture: width, height, maximum, samples.
std::vector<int> PlainSamples(const std::string& Text) {
  std::istringstream In(Text);
  std::string Word;
  // Skips the magic word before the numbers.
  In >> Word;
  std::vector<int> Numbers;
  while (In >> Word) {
    // A '#' word starts a comment, and the rest of its line is discarded.
    if (Word[0] == '#') {
      std::getline(In, Word);
      continue;
    }
    // stoi throws on a word that is not a number, which fails the calling test.
    Numbers.push_back(std::stoi(Word));
  }
  return Word.empty() ? std::vector<int>() : Numbers;
}

// Every file of Folder (names and bytes), the log parts left out.
std::map<std::string, std::string> Results(const fs::path& Folder) {
  std::map<std::string, std::string> Files;
  for (const fs::directory_entry& E : fs::directory_iterator(Folder)) {
    const std::string Name = E.path().filename().string();
    if (Name.rfind("vev-batch-", 0) != 0) Files[Name] = ReadFileBytes(E.path());
  }
  return Files;
}

class CliBatch : public ::testing::Test {
 protected:
  // Each test gets its own folder under one per-process folder. VEV_SETTINGS_FILE points every run
  // at a settings file inside it.
  void SetUp() override {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir =
        fs::temp_directory_path() / ("vev-cli-batch-" + std::to_string(::getpid())) / Info->name();
    fs::remove_all(Dir);
    fs::create_directories(Dir / "in");
    Settings = "VEV_SETTINGS_FILE=" + (Dir / "settings.sqlite").string();
  }
  // Removes the whole per-process folder; the next SetUp creates it again.
  void TearDown() override { fs::remove_all(Dir.parent_path()); }

  // Runs vev-cli in the test's folder; gives the exit code, Err the messages.
  int Cli(const std::string& Words, std::string* Err = nullptr) const {
    // Standard error goes to a file so Err can hold exactly the program's messages. Status comes
    // from the shell, and a run ended by a signal gives -1.
    const fs::path ErrFile = Dir / "stderr.txt";
    int Status = 0;
    // The test folder and the binary path are single-quoted for the shell, and Words are passed
    // unquoted as shell words.
    test::CommandOutput("cd '" + Dir.string() + "' && " + Settings + " '" + Cli() + "' " + Words +
                            " 2> '" + ErrFile.string() + "'",
                        &Status);
    if (Err) *Err = ReadFileBytes(ErrFile);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }
  // VEV_BIN_DIR is set at build time, so the test runs the built program.
  static std::string Cli() { return std::string(VEV_BIN_DIR) + "/vev-cli"; }

  // A stored list of several effects.
  void WriteList(const std::string& Name) const {
    // Four effects, two of them with values, saved as the list file that "batch list.vel" applies.
    TEffectListModel List;
    List.Effects()->AddEffect(efAutoLevels)->SetEffectValue(-10);
    List.Effects()->AddEffect(efRotateRight);
    List.Effects()->AddEffect(efSharpen)->SetEffectValue(10);
    List.Effects()->AddEffect(efGaussianBlur)->SetEffectValue(1);
    List.SaveToFile((Dir / Name).string(), false);
  }

  // Pictures of odd sizes, a JPEG with EXIF, a missing and a broken file.
  void WriteCollection(int Count) const {
    const std::string Camera = std::string(VEV_TEST_DATA) + "/metadata/item/camera-ii.jpg";
    for (int I = 0; I < Count; ++I) {
      const fs::path Base = Dir / "in" / ("p" + std::to_string(10 + I));
      if (I % 4 == 1)
        fs::copy_file(Camera, Base.string() + ".jpg");
      else if (I == 6)
        WriteBytes(Base.string() + ".ppm", "P6\n4 4\n255\nshort");
      else if (I != 3)
        WritePhoto(Base.string() + ".ppm", 13 + I * 3, 7 + I, I);
    }
  }

  // Uses the same naming scheme as WriteCollection, so the list includes the missing p13 as well.
  std::vector<std::string> Inputs(int Count) const {
    std::vector<std::string> Names;
    for (int I = 0; I < Count; ++I)
      Names.push_back("in/p" + std::to_string(10 + I) + (I % 4 == 1 ? ".jpg" : ".ppm"));
    return Names;
  }

  fs::path Dir;
  std::string Settings;
};

// Quotes each word for the shell, with a leading space before each.
std::string Joined(const std::vector<std::string>& Words) {
  std::string Text;
  for (const std::string& W : Words) Text += " '" + W + "'";
  return Text;
}

}  // namespace

TEST_F(CliBatch, OneRunJobsAndSlicesGiveTheSameFilesAndLog) {
  WriteList("list.vel");
  WriteCollection(10);
  const std::string Files = Joined(Inputs(10));
  // Exit code 1 means the run finished but some images failed.
  ASSERT_EQ(Cli("batch list.vel" + Files + " -o out --jobs 1"), 1);
  fs::rename(Dir / "out", Dir / "one");
  const std::map<std::string, std::string> One = Results(Dir / "one");
  // Seven results and the log; the missing and the broken picture failed.
  ASSERT_EQ(One.size(), 9u);
  const std::string Log = One.at("vev-batch.log");
  EXPECT_NE(Log.find("in/p13.ppm: "), std::string::npos) << Log;
  EXPECT_NE(Log.find("in/p16.ppm: "), std::string::npos) << Log;
  EXPECT_NE(Log.find("in/p15.jpg -> out/p15.jpg\n"), std::string::npos) << Log;
  // One log line per input, failed ones included, so 10 lines for 10 inputs.
  EXPECT_EQ(std::count(Log.begin(), Log.end(), '\n'), 10);

  std::string Err;
  // Two jobs must give the same bytes and the same log order as one job.
  ASSERT_EQ(Cli("batch list.vel" + Files + " -o out --jobs 2", &Err), 1);
  EXPECT_EQ(Err, "vev-cli: 2 of 10 images failed (see out/vev-batch.log)\n");
  fs::rename(Dir / "out", Dir / "jobs");
  EXPECT_TRUE(Results(Dir / "jobs") == One);

  // Four independent runs at the same time, as a cluster would start them.
  std::string Slices = "(";
  for (int K = 1; K <= 4; ++K)
    Slices += Settings + " '" + Cli() + "' batch list.vel" + Files + " -o out --slice " +
              std::to_string(K) + "/4 --jobs 1 2>/dev/null & ";
  test::CommandOutput("cd '" + Dir.string() + "' && " + Slices + "wait)");
  EXPECT_FALSE(fs::exists(Dir / "out" / "vev-batch.log"));
  // Merging reports the same failure count and yields the files and log of the single run.
  ASSERT_EQ(Cli("batch --merge-logs out", &Err), 1);
  EXPECT_EQ(Err, "vev-cli: 2 of 10 images failed (see out/vev-batch.log)\n");
  EXPECT_TRUE(Results(Dir / "out") == One);
}

TEST_F(CliBatch, FailuresAreLoggedAndTheOtherPicturesProcessed) {
  WritePhoto(Dir / "in" / "a.ppm", 5, 3, 1);
  // The header claims a huge size but no pixel data follows, so reading b fails.
  WriteBytes(Dir / "in" / "b.ppm", "P6\n900000 900000\n255\n");
  WritePhoto(Dir / "in" / "c.ppm", 5, 3, 2);
  WritePhoto(Dir / "in" / "d.ppm", 6, 2, 3);
  fs::create_directories(Dir / "out");
  WriteBytes(Dir / "out" / "c.ppm", "protected");
  ::chmod((Dir / "out" / "c.ppm").c_str(), 0444);
  std::string Err;
  // The "in" folder expands to its four pictures, and the missing file makes five images. The log
  // lists a to d and then none.
  EXPECT_EQ(Cli("batch in in/none.ppm --effect negative -o out", &Err), 1);
  EXPECT_EQ(Err, "vev-cli: 3 of 5 images failed (see out/vev-batch.log)\n");
  const std::string Log = ReadFileBytes(Dir / "out" / "vev-batch.log");
  std::istringstream Lines(Log);
  std::vector<std::string> L;
  for (std::string Line; std::getline(Lines, Line);) L.push_back(Line);
  ASSERT_EQ(L.size(), 5u) << Log;
  EXPECT_EQ(L[0], "in/a.ppm -> out/a.ppm");
  EXPECT_EQ(L[1].rfind("in/b.ppm: Cannot read the image", 0), 0u) << L[1];
  EXPECT_EQ(L[2], "in/c.ppm: Cannot write \"out/c.ppm\" (0)");
  EXPECT_EQ(L[3], "in/d.ppm -> out/d.ppm");
  EXPECT_EQ(L[4].rfind("in/none.ppm: Cannot read the image", 0), 0u) << L[4];
  EXPECT_EQ(ReadFileBytes(Dir / "out" / "c.ppm"), "protected");
  // Every sample is the negative of the source's (the result is written as plain P3).
  const std::string A = ReadFileBytes(Dir / "in" / "a.ppm");
  // The result is plain P3: three header numbers and 5 * 3 * 3 samples.
  const std::vector<int> Samples = PlainSamples(ReadFileBytes(Dir / "out" / "a.ppm"));
  ASSERT_EQ(Samples.size(), 3u + 5 * 3 * 3);
  EXPECT_EQ(std::vector<int>(Samples.begin(), Samples.begin() + 3), (std::vector<int>{5, 3, 255}));
  // The source's pixel bytes are its last 45, since the header comes before them. Each output
  // sample is expected to be 255 minus the matching byte.
  for (size_t I = 0; I < 45; ++I)
    ASSERT_EQ(Samples[3 + I], 255 - uint8_t(A[A.size() - 45 + I])) << I;
  // Without an output folder the log lines go to standard error.
  EXPECT_EQ(Cli("batch in/none.ppm --effect negative", &Err), 1);
  EXPECT_NE(Err.find("vev-cli: in/none.ppm: Cannot read the image"), std::string::npos) << Err;
}

// Every bad combination must exit with 2 before creating any output folder.
TEST_F(CliBatch, WrongWordsAreUsageErrors) {
  WritePhoto(Dir / "in" / "a.ppm", 2, 2, 1);
  for (const char* Words :
       {"batch in --effect negative --slice 0/4 -o out",
        "batch in --effect negative --slice 5/4 -o out",
        "batch in --effect negative --slice 2 -o out", "batch in --effect negative --slice 1/2",
        "batch in --effect negative --resume", "batch in --effect negative --jobs 0",
        "batch in --effect negative -o in --resume", "batch in --effect negative --pair-by name",
        "batch in", "batch --merge-logs", "merge-batch in", "merge-batch in -o out --pair-by size",
        "merge-batch in -o in"})
    EXPECT_EQ(Cli(Words), 2) << Words;
  EXPECT_FALSE(fs::exists(Dir / "out"));
}

TEST_F(CliBatch, AKilledRunResumesToTheFullSetWithoutRedoingFinishedPictures) {
  constexpr int kCount = 24;
  // 24 pictures of 401 x 299 under a strong blur take long enough for the run to be killed
  // part-way.
  for (int I = 0; I < kCount; ++I)
    WritePhoto(Dir / "in" / ("k" + std::to_string(100 + I) + ".ppm"), 401, 299, I);
  const fs::path In = Dir / "in", Out = Dir / "out";
  const std::vector<std::string> Words = {
      "batch",        In.string(), "--effect",   "gaussian-blur=3", "--effect",
      "rotate-right", "-o",        Out.string(), "--jobs",          "1"};
  test::TChildOptions Options;
  Options.Environment = {Settings};
  // An uninterrupted run gives the reference outputs that the resumed run must reproduce.
  ASSERT_EQ(test::RunChild(Cli(), Words, Options), 0);
  fs::rename(Out, Dir / "reference");
  const std::map<std::string, std::string> Reference = Results(Dir / "reference");

  // Killed once a few pictures are finished (their records written).
  const pid_t Child = test::StartChild(Cli(), Words, Options);
  const fs::path Part = Out / "vev-batch-1-of-1.log";
  auto Records = [&Part] {
    const std::string Text = ReadFileBytes(Part);
    return std::count(Text.begin(), Text.end(), '\n');
  };
  while (Records() < 3 && ::waitpid(Child, nullptr, WNOHANG) == 0) ::usleep(1000);
  ::kill(Child, SIGKILL);
  test::WaitForChild(Child);
  const long Finished = Records();
  // If every picture was already done, nothing would be left to resume.
  ASSERT_LT(Finished, kCount) << "the run ended before it could be killed";
  // Only whole results: every visible file is a finished picture's.
  std::map<std::string, ino_t> Inodes;
  for (const fs::directory_entry& E : fs::directory_iterator(Out)) {
    const std::string Name = E.path().filename().string();
    // Dot-files and logs are skipped. Each other file must equal its reference byte for byte, so
    // no half-written result is visible under a final name.
    if (Name[0] == '.' || Name.rfind("vev-batch", 0) == 0) continue;
    EXPECT_EQ(ReadFileBytes(E.path()), Reference.at(Name)) << Name;
    struct stat S {};
    ::stat(E.path().c_str(), &S);
    Inodes[Name] = S.st_ino;
  }
  // Every recorded picture must have its output present.
  ASSERT_GE(Inodes.size(), size_t(Finished));

  std::vector<std::string> Resume = Words;
  Resume.push_back("--resume");
  ASSERT_EQ(test::RunChild(Cli(), Resume, Options), 0);
  std::map<std::string, std::string> After = Results(Out);
  EXPECT_TRUE(After == Reference);
  // The pictures the first run finished were not written again.
  int Kept = 0;
  // An unchanged inode shows that resume left that output in place instead of writing it again.
  for (const auto& [Name, Inode] : Inodes) {
    struct stat S {};
    ::stat((Out / Name).c_str(), &S);
    Kept += S.st_ino == Inode;
  }
  EXPECT_GE(Kept, Finished);
  // No dot-files may remain after the resumed run.
  for (const fs::directory_entry& E : fs::directory_iterator(Out))
    EXPECT_NE(E.path().filename().string()[0], '.') << E.path();
}

TEST_F(CliBatch, GnuParallelRunsTheSlicesAsTheReadmeShows) {
  // Skipped unless GNU parallel is installed.
  VEV_REQUIRE_PEER(test::CommandOutput("command -v parallel") != "", "GNU parallel");
  WriteList("list.vel");
  WriteCollection(9);
  const std::string Files = Joined(Inputs(9));
  ASSERT_EQ(Cli("batch list.vel" + Files + " -o out --jobs 1"), 1);
  fs::rename(Dir / "out", Dir / "one");
  // ":" is this machine as a host of the -S list.
  int Status = 0;
  // --halt never lets the other slices run on after one exits with 1 because of failed images.
  // "{}" is replaced by 1, 2 and 3 from the ":::" list.
  test::CommandOutput("cd '" + Dir.string() + "' && " + Settings +
                          " parallel -S : --jobs 3 --halt never \"'" + Cli() + "' batch list.vel" +
                          Files + " -o out --slice {}/3 --jobs 1 2>/dev/null\" ::: 1 2 3",
                      &Status);
  EXPECT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(Cli("batch --merge-logs out"), 1);
  EXPECT_TRUE(Results(Dir / "out") == Results(Dir / "one"));
}

// Two slices first cover all five pictures. A --resume run over everything then rebuilds the
// single-run log from their records and replaces both slice parts with one 1-of-1 part.
TEST_F(CliBatch, AResumedRunOverEverythingTakesOverTheRecordsOfSlices) {
  for (int I = 0; I < 5; ++I) WritePhoto(Dir / "in" / ("s" + std::to_string(I) + ".ppm"), 9, 5, I);
  ASSERT_EQ(Cli("batch in --effect negative -o out"), 0);
  const std::string OneRun = ReadFileBytes(Dir / "out" / "vev-batch.log");
  fs::remove_all(Dir / "out");
  ASSERT_EQ(Cli("batch in --effect negative -o out --slice 1/2"), 0);
  ASSERT_EQ(Cli("batch in --effect negative -o out --slice 2/2"), 0);
  struct stat Before {};
  ::stat((Dir / "out" / "s3.ppm").c_str(), &Before);
  ASSERT_EQ(Cli("batch in --effect negative -o out --resume"), 0);
  EXPECT_EQ(ReadFileBytes(Dir / "out" / "vev-batch.log"), OneRun);
  struct stat After {};
  ::stat((Dir / "out" / "s3.ppm").c_str(), &After);
  EXPECT_EQ(Before.st_ino, After.st_ino);  // finished by a slice: not written again
  EXPECT_TRUE(fs::exists(Dir / "out" / "vev-batch-1-of-1.log"));
  EXPECT_FALSE(fs::exists(Dir / "out" / "vev-batch-1-of-2.log"));
  EXPECT_FALSE(fs::exists(Dir / "out" / "vev-batch-2-of-2.log"));
}
