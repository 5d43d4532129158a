#include "effects/ProgramStartup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace vev;

namespace {

using TLog = std::vector<std::string>;

// A unit that notes its start and stop in Log; FailStart makes its start raise.
TProgramUnit LoggedUnit(TLog& Log, const std::string& Name, bool HasStop = true,
                        bool FailStart = false) {
  TProgramUnit U{Name,
                 [&Log, Name, FailStart] {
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
    EXPECT_EQ(Log, (TLog{"stop c", "stop a"}));  // b has nothing to undo
    EXPECT_EQ(Units.StartedCount(), 0u);
    Log.clear();
  }  // the destructor finds nothing left to stop
  EXPECT_EQ(Log, TLog{});
}

TEST(UnitSequence, TheDestructorStopsWhatWasStarted) {
  TLog Log;
  {
    TUnitSequence Units({LoggedUnit(Log, "a"), LoggedUnit(Log, "b")});
    Units.Start();
  }
  EXPECT_EQ(Log, (TLog{"start a", "start b", "stop b", "stop a"}));
}

TEST(UnitSequence, AUnitThatCannotStartStopsThoseBeforeItInReverse) {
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
    EXPECT_THROW(Units.Start(), std::runtime_error);
    EXPECT_EQ(Log, C.Expected);
    EXPECT_EQ(Units.StartedCount(), 0u);
  }
}

TEST(UnitSequence, AUnitThatCannotStopDoesNotKeepTheOthersFromStopping) {
  TLog Log;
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
    EXPECT_TRUE(U.Start) << U.Name;
    Names.push_back(U.Name);
  }
  EXPECT_EQ(Names,
            (TLog{"object model", "settings store", "raster library", "format classes",
                  "translation", "start-up environment", "metadata", "effects", "image model"}));
}
