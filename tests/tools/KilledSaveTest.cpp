// The real vev-cli, killed with SIGKILL at many moments of a conversion: the
// target is always the complete old or the complete new file, and nothing else
// is left in its folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "FileBytes.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

using test::ReadFileBytes;

constexpr int kKills = 20;

void WriteBytes(const fs::path& Name, const std::string& Bytes) {
  std::ofstream(Name, std::ios::binary) << Bytes;
}

// A photo large enough that writing it takes a good share of the run.
void WritePhoto(const fs::path& Name, int Width, int Height) {
  std::string Bytes = "P6\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n255\n";
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width * 3; ++X) Bytes += static_cast<char>((X * 7 + Y * 3) & 0xFF);
  WriteBytes(Name, Bytes);
}

std::vector<std::string> EntryNames(const fs::path& Folder) {
  std::vector<std::string> Names;
  for (const fs::directory_entry& E : fs::directory_iterator(Folder))
    Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

class KilledSave : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("vev-killed-save-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir / "work");
    Settings = "VEV_SETTINGS_FILE=" + (Dir / "settings.sqlite").string();
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Starts `vev-cli convert In Out` with a settings file of the test's own.
  pid_t StartConvert(const fs::path& In, const fs::path& Out) const {
    test::TChildOptions Options;
    Options.Environment = {Settings};
    return test::StartChild(std::string(VEV_BIN_DIR) + "/vev-cli",
                            {"convert", In.string(), Out.string()}, Options);
  }

  fs::path Dir;
  std::string Settings;
};

}  // namespace

TEST_F(KilledSave, TheTargetIsTheOldOrTheNewFileAndNoTemporaryIsLeft) {
  const fs::path Photo = Dir / "photo.ppm", Reference = Dir / "reference.bmp";
  const fs::path Target = Dir / "work" / "target.bmp";
  WritePhoto(Photo, 1499, 901);
  const auto Start = std::chrono::steady_clock::now();
  const int Status = test::WaitForChild(StartConvert(Photo, Reference));
  const auto FullRun = std::chrono::steady_clock::now() - Start;
  ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
  const std::string NewBytes = ReadFileBytes(Reference), OldBytes = "the old content of the target";
  ASSERT_GT(NewBytes.size(), 4'000'000u);

  int Old = 0, New = 0;
  for (int Kill = 0; Kill < kKills; ++Kill) {
    WriteBytes(Target, OldBytes);
    const pid_t Child = StartConvert(Photo, Target);
    // Moments spread over the whole run, from start-up to the rename.
    std::this_thread::sleep_for(FullRun * (Kill + 0.5) / kKills);
    ::kill(Child, SIGKILL);
    test::WaitForChild(Child);
    const std::string Bytes = ReadFileBytes(Target);
    ASSERT_TRUE(Bytes == OldBytes || Bytes == NewBytes)
        << "kill " << Kill << " left " << Bytes.size() << " bytes";
    (Bytes == OldBytes ? Old : New)++;
    ASSERT_EQ(EntryNames(Dir / "work"), std::vector<std::string>{"target.bmp"}) << "kill " << Kill;
  }
  RecordProperty("KeptOld", Old);
  RecordProperty("GotNew", New);
  EXPECT_GT(Old, 0);  // some kills came before the rename
}
