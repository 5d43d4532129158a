/*
 * Tests TUnitSequence, which starts its units in order and stops the started ones in reverse, as
 * well as the program's real unit list. LoggedUnit builds units that record "start" and "stop"
 * entries in a shared log, and the tests compare that log to show order, single stops and rollback
 * after a failed start. The last test runs TProgramUnits against a private settings file and
 * folder. It checks the global services while the units are alive, that they are gone once the
 * units are destroyed, and what was written to the settings file.
 */
#include "effects/ProgramStartup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ProgramInfo.h"
#include "platform/SettingsStore.h"
#include "raster/GraphicRegistry.h"
#include "services/catalog/CatalogSettings.h"
#include "services/catalog/RatingObject.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

using TLog = std::vector<std::string>;

// A unit that notes its start and stop in Log; FailStart makes its start raise.
TProgramUnit LoggedUnit(TLog& Log, const std::string& Name, bool HasStop = true,
                        bool FailStart = false) {
  // Stop starts out null and is set only when HasStop is true, to model a unit with nothing to
  // undo.
  TProgramUnit U{Name,
                 [&Log, Name, FailStart] {
                   // The throw comes before logging, so a unit that fails to start leaves no
                   // "start" entry.
                   if (FailStart) throw std::runtime_error(Name + " cannot start");
                   Log.push_back("start " + Name);
                 },
                 nullptr};
  if (HasStop) U.Stop = [&Log, Name] { Log.push_back("stop " + Name); };
  return U;
}

}  // namespace

TEST(UnitSequence, StartsInOrderAndStopsInReverseOnce) {
  TLog Log;
  {
    TUnitSequence Units({LoggedUnit(Log, "a"), LoggedUnit(Log, "b", false), LoggedUnit(Log, "c")});
    Units.Start();
    EXPECT_EQ(Log, (TLog{"start a", "start b", "start c"}));
    EXPECT_EQ(Units.StartedCount(), 3u);
    Log.clear();
    Units.Stop();
    // The stops run in reverse, and b, which has no Stop, is skipped.
    EXPECT_EQ(Log, (TLog{"stop c", "stop a"}));  // b has nothing to undo
    EXPECT_EQ(Units.StartedCount(), 0u);
    Log.clear();
  }  // the destructor finds nothing left to stop
  // After an explicit Stop the destructor adds nothing, so each unit is stopped at most once.
  EXPECT_EQ(Log, TLog{});
}

TEST(UnitSequence, TheDestructorStopsWhatWasStarted) {
  TLog Log;
  {
    TUnitSequence Units({LoggedUnit(Log, "a"), LoggedUnit(Log, "b")});
    Units.Start();
  }
  // Without an explicit Stop, the destructor stops the started units in reverse.
  EXPECT_EQ(Log, (TLog{"start a", "start b", "stop b", "stop a"}));
}

TEST(UnitSequence, AUnitThatCannotStartStopsThoseBeforeItInReverse) {
  // Each case names the unit that fails and the log it leaves: failing at 0 starts nothing, and
  // failing at 2 starts a and b, then stops b and then a.
  const struct {
    size_t Failing;
    TLog Expected;
  } Cases[] = {
      {0, {}},
      {1, {"start a", "stop a"}},
      {2, {"start a", "start b", "stop b", "stop a"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Failing);
    TLog Log;
    TUnitSequence Units({LoggedUnit(Log, "a", true, C.Failing == 0),
                         LoggedUnit(Log, "b", true, C.Failing == 1),
                         LoggedUnit(Log, "c", true, C.Failing == 2)});
    // The start exception leaves Start after the rollback, and StartedCount returns to 0.
    EXPECT_THROW(Units.Start(), std::runtime_error);
    EXPECT_EQ(Log, C.Expected);
    EXPECT_EQ(Units.StartedCount(), 0u);
  }
}

TEST(UnitSequence, AUnitThatCannotStopDoesNotKeepTheOthersFromStopping) {
  TLog Log;
  // b starts but throws when stopped; Stop still reaches a after b and does not pass the exception
  // on, since an escaping exception would fail this test.
  TUnitSequence Units({LoggedUnit(Log, "a"),
                       {"b", [] {}, [] { throw std::runtime_error("b cannot stop"); }},
                       LoggedUnit(Log, "c")});
  Units.Start();
  Units.Stop();
  EXPECT_EQ(Log, (TLog{"start a", "start c", "stop c", "stop a"}));
}

TEST(ProgramUnits, StartInTheOrderOfTheirDependencies) {
  TLog Names;
  for (const TProgramUnit& U : ProgramUnits()) {
    // Every program unit needs a Start; Stop may be empty.
    EXPECT_TRUE(U.Start) << U.Name;
    Names.push_back(U.Name);
  }
  EXPECT_EQ(Names, (TLog{"object model", "settings store", "raster library", "format classes",
                         "translation", "start-up environment", "metadata", "effects", "captions",
                         "frames", "RAW converter", "image model", "catalog"}));
}

TEST(ProgramUnits, AStartedProgramHasItsEnvironmentUntilItsUnitsStop) {
  // The folder name includes the process id so that runs side by side do not share files.
  const fs::path Dir = fs::temp_directory_path() / ("vev-units-" + std::to_string(::getpid()));
  fs::create_directories(Dir / "locale");
  TProgramStartOptions Options;
  Options.SettingsFile = (Dir / "settings.sqlite").string();
  Options.LocaleFolder = (Dir / "locale").string();
  Options.Environment.ExecutableFolder = Dir.string();
  Options.Environment.Version = TFileVersion{2, 5, 1, 0};
  std::string ReferenceID;
  {
    // The units live only inside this block; their destructor stops them before the checks after
    // it.
    const TProgramUnits Units(Options);
    ASSERT_EQ(RatingObjects().size(), 6u);
    ReferenceID = CatalogSettings().ReferenceID;
    EXPECT_EQ(ReferenceID.size(), 38u);
    EXPECT_EQ(Settings().FileName(), Options.SettingsFile);
    EXPECT_EQ(Settings().KeyPath(), "\\Software\\lmPlanner\\KVB");
    EXPECT_EQ(SettingToString(ReadSetting("", "Language", std::string())), "en");
    EXPECT_EQ(VersionText(), "2.5.1");
    EXPECT_EQ(FolderPaths().Templates, Dir.string() + "/Templates/");
    EXPECT_EQ(FolderPaths().FramesFile, Dir.string() + "/Frames/frames.fmd");
    ASSERT_NE(SharedGlyph("ONLINE"), nullptr);
    EXPECT_TRUE(SharedGlyph("ONLINE")->Transparent);
    EXPECT_NE(SharedCursor(31), nullptr);
    EXPECT_NE(GetDibGraphicClass("x.png"), nullptr);
    EXPECT_TRUE(ShowTips());
    // Written while the units run, this value is later read from the file as "0".
    SetShowTips(false);
  }
  // After the units stop, the shared glyphs, the graphic class registrations and the settings
  // store are gone.
  EXPECT_EQ(SharedGlyph("ONLINE"), nullptr);
  EXPECT_EQ(GetDibGraphicClass("x.png"), nullptr);
  EXPECT_FALSE(Settings().Initialized());
  // The file is opened again directly, with the same company and application names, so the reads
  // go through the same key path the program used.
  TSettingsStore Stored(Options.SettingsFile);
  Stored.SetCompanyName("lmPlanner");
  Stored.SetApplicationName("KVB");
  EXPECT_EQ(SettingToString(Stored.ReadSetting("Tips", "Show", std::string("<none>"))), "0");
  // The reference ID created during the run was saved to the settings file.
  EXPECT_EQ(SettingToString(Stored.ReadSetting("", "ReferenceID", std::string())), ReferenceID);
  EXPECT_TRUE(RatingObjects().empty());
  fs::remove_all(Dir);
}
