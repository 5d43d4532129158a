// The real program vev runs the programs' start-up before its window opens:
// the language goes under the program's key of a settings file of the test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "platform/SettingsStore.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

// The setting under the program's key, "<none>" while it is not there.
std::string ProgramSetting(const std::string& File, const std::string& Section,
                           const std::string& Name) {
  TSettingsStore Store(File);
  Store.SetCompanyName("lmPlanner");
  Store.SetApplicationName("KVB");
  return SettingToString(Store.ReadSetting(Section, Name, std::string("<none>")));
}

}  // namespace

TEST(ProgramStartup, TheWindowProgramStoresItsLanguageUnderTheProgramsKey) {
  const fs::path Dir =
      fs::temp_directory_path() / ("vev-window-startup-" + std::to_string(::getpid()));
  fs::remove_all(Dir);
  fs::create_directories(Dir / "home");
  const std::string SettingsFile = (Dir / "settings.sqlite").string();
  test::TChildOptions Options;
  Options.Environment = {"VEV_SETTINGS_FILE=" + SettingsFile, "QT_QPA_PLATFORM=offscreen",
                         "HOME=" + (Dir / "home").string(),
                         "XDG_CONFIG_HOME=" + (Dir / "home" / ".config").string()};
  const pid_t Child = test::StartChild(std::string(VEV_BIN_DIR) + "/vev", {}, Options);
  std::string Language = "<none>";
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Language == "<none>" && std::chrono::steady_clock::now() < Deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (fs::exists(SettingsFile)) Language = ProgramSetting(SettingsFile, "", "Language");
  }
  const bool StillRunning = ::waitpid(Child, nullptr, WNOHANG) == 0;
  ::kill(Child, SIGKILL);
  test::WaitForChild(Child);
  EXPECT_TRUE(StillRunning) << "the window program ended by itself";
  EXPECT_NE(Language, "<none>");
  EXPECT_FALSE(Language.empty());
  fs::remove_all(Dir);
}
