// The real vev-cli runs the programs' start-up: the settings store under the
// program's key, the language, the tips flag and the version text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "platform/SettingsStore.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& Name) {
  std::ifstream In(Name);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// The language the start-up picks when none is stored: the only catalogue
// beside the program, else English.
std::string ExpectedLanguage() {
  std::vector<std::string> Catalogues;
  std::error_code Error;
  for (fs::directory_iterator It(fs::path(VEV_BIN_DIR) / "locale", Error), End; !Error && It != End;
       It.increment(Error))
    if (fs::exists(It->path() / "LC_MESSAGES" / "default.mo"))
      Catalogues.push_back(It->path().filename().string());
  return Catalogues.size() == 1 ? Catalogues[0] : "en";
}

class ProgramStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("vev-program-startup-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir / "home");
    SettingsFile = (Dir / "settings.sqlite").string();
    Child.Environment = {"VEV_SETTINGS_FILE=" + SettingsFile, "HOME=" + (Dir / "home").string(),
                         "XDG_CONFIG_HOME=" + (Dir / "home" / ".config").string()};
    Child.OutputFile = (Dir / "out.txt").string();
  }
  void TearDown() override { fs::remove_all(Dir); }

  int RunCli(const std::vector<std::string>& Args) {
    return test::RunChild(std::string(VEV_BIN_DIR) + "/vev-cli", Args, Child);
  }
  // The store on the test's settings file, at the program's key.
  std::unique_ptr<TSettingsStore> ProgramSettings() {
    auto Store = std::make_unique<TSettingsStore>(SettingsFile);
    Store->SetCompanyName("lmPlanner");
    Store->SetApplicationName("KVB");
    return Store;
  }
  std::string Stored(const std::string& Section, const std::string& Name) {
    return SettingToString(ProgramSettings()->ReadSetting(Section, Name, std::string("<none>")));
  }

  fs::path Dir;
  std::string SettingsFile;
  test::TChildOptions Child;
};

}  // namespace

TEST_F(ProgramStartup, TheCommandLineStoresLanguageAndTipsUnderTheProgramsKey) {
  ASSERT_EQ(RunCli({"--help"}), 0);
  EXPECT_EQ(Stored("", "Language"), ExpectedLanguage());
  EXPECT_EQ(Stored("Tips", "Show"), "1");  // read at start-up, written back at the end
  // Nothing went under the store's own key.
  TSettingsStore Own(SettingsFile);
  Own.Startup();
  EXPECT_EQ(SettingToString(Own.ReadSetting("", "Language", std::string("<none>"))), "<none>");
}

TEST_F(ProgramStartup, StoredSettingsAreKeptAndTheTipsFlagWrittenBack) {
  ProgramSettings()->WriteSetting("", "Language", std::string("de"));
  ProgramSettings()->WriteSetting("Tips", "Show", false);
  ASSERT_EQ(RunCli({"--help"}), 0);
  EXPECT_EQ(Stored("", "Language"), "de");
  EXPECT_EQ(Stored("Tips", "Show"), "0");
}

TEST_F(ProgramStartup, TheCommandLineShowsTheVersionTextOfTheStartup) {
  ASSERT_EQ(RunCli({"--version"}), 0);
  const std::string Out = ReadText(Child.OutputFile);
  EXPECT_TRUE(Out.size() >= 14 && Out.rfind("vev-cli ", 0) == 0 && Out.back() == '\n') << Out;
  const std::string Version = Out.substr(8, Out.size() - 9);
  // major.minor.release, and .build only when the build is not 0
  EXPECT_EQ(Version.find_first_not_of("0123456789."), std::string::npos) << Version;
  const auto Dots = std::count(Version.begin(), Version.end(), '.');
  EXPECT_TRUE(Dots == 2 || (Dots == 3 && Version.substr(Version.rfind('.')) != ".0")) << Version;
}

TEST_F(ProgramStartup, AnUnwritableSettingsFileDoesNotStopACommand) {
  std::ofstream(Dir / "not-a-folder") << "x";
  Child.Environment[0] = "VEV_SETTINGS_FILE=" + (Dir / "not-a-folder" / "s.sqlite").string();
  EXPECT_EQ(RunCli({"--help"}), 0);
  EXPECT_NE(ReadText(Child.OutputFile).find("usage: vev-cli"), std::string::npos);
}
