/*
 * Tests the settings store, which keeps typed values in an SQLite file under a key path built from
 * a company and an application name, and also tests the process-wide helpers around it. The
 * fixture gives each test its own file in a temporary folder. It also saves the global date format
 * settings and puts them back afterwards, because starting a store reads format overrides into
 * them. Most tests follow the store's lifecycle: construct it on a file name, initialise it with
 * Startup or a name setter, call WriteSetting and ReadSetting, then stop it with Finalize. Other
 * tests plant damaged rows with raw SQL, race threads and forked processes on one file, and check
 * the value conversions and their error messages.
 */
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Exception.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

// A settings file of its own for each test, in a folder removed afterwards.
class SettingsStoreTest : public ::testing::Test {
 protected:
  // The folder name joins the process id with a counter that grows on each construction, so no two
  // tests of one run share a folder. The file sits in a subfolder that does not exist yet, so the
  // first write has to create the folders.
  SettingsStoreTest()
      : Folder(fs::temp_directory_path() /
               ("vev-settings-" + std::to_string(::getpid()) + "-" + std::to_string(Next++))),
        File((Folder / "sub" / "settings.sqlite").string()) {
    // Startup copies date format overrides into the global FormatSettings, so the global is saved
    // here and restored by the destructor.
    SavedFormats = FormatSettings();
  }
  ~SettingsStoreTest() override {
    // The formats are restored first so a failed test cannot leave changed date formats for the
    // next one; remove_all then takes the file and anything else the store wrote in the folder.
    FormatSettings() = SavedFormats;
    fs::remove_all(Folder);
  }
  // A store as the program has it after start-up.
  std::unique_ptr<TSettingsStore> Started(const std::string& Name = "") {
    // An empty Name selects the fixture's own file. The names are set after Startup because
    // Startup installs the default company and application names, as the first test shows.
    auto Store = std::make_unique<TSettingsStore>(Name.empty() ? File : Name);
    Store->Startup();
    Store->SetCompanyName("lmPlanner");
    Store->SetApplicationName("KVB");
    return Store;
  }
  // Puts a row into the file by hand, as a damaged or hand-edited file has it.
  void RawRow(const std::string& Path, const std::string& Name, const std::string& Kind,
              const std::string& ValueSql) {
    sqlite3* Db = nullptr;
    // This opens its own connection beside any open store, and the settings table must already
    // exist, which is why callers first write a seed value.
    ASSERT_EQ(sqlite3_open(File.c_str(), &Db), SQLITE_OK);
    // The statement is built by plain concatenation so ValueSql can be any SQL literal: quoted
    // text, an unquoted number, a blob or NULL. INSERT OR REPLACE lets a case overwrite a row
    // written earlier.
    const std::string Sql = "INSERT OR REPLACE INTO settings VALUES('" + Path + "','" + Name +
                            "','" + Kind + "'," + ValueSql + ")";
    // EXPECT rather than ASSERT, so that sqlite3_close below still runs when the statement fails;
    // the SQL text is printed with the failure.
    EXPECT_EQ(sqlite3_exec(Db, Sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << Sql;
    sqlite3_close(Db);
  }

  fs::path Folder;
  std::string File;
  TFormatSettings SavedFormats;
  // Shared by every fixture in the process and increased once per construction, giving each test a
  // distinct folder.
  static inline int Next = 0;
};

// Prefixes the text with the variant's alternative index, so two values whose text agrees but
// whose kind differs still look different in a failure message; an empty value prints as the index
// alone.
std::string Describe(const TSettingValue& V) {
  return std::to_string(V.index()) + ":" + (SettingIsEmpty(V) ? "" : SettingToString(V));
}

}  // namespace

// A new store is uninitialised until Startup, which installs the default company and application
// names. The key path is the backslash-separated path under Software, and a section name is
// appended as one more part.
TEST_F(SettingsStoreTest, StartupLeavesTheStoreKeyThenTheProgramNamesItsOwn) {
  TSettingsStore Store(File);
  EXPECT_FALSE(Store.Initialized());
  Store.Startup();
  EXPECT_TRUE(Store.Initialized());
  EXPECT_EQ(Store.CompanyName(), "Corvel");
  EXPECT_EQ(Store.ApplicationName(), "CVL");
  EXPECT_EQ(Store.KeyPath(), "\\Software\\Corvel\\CVL");
  Store.SetCompanyName("lmPlanner");
  Store.SetApplicationName("KVB");
  EXPECT_EQ(Store.KeyPath(), "\\Software\\lmPlanner\\KVB");
  EXPECT_EQ(Store.KeyPath("Tips"), "\\Software\\lmPlanner\\KVB\\Tips");
}

TEST_F(SettingsStoreTest, BlankCompanyNamesSelectTheDefaultCompany) {
  TSettingsStore Store(File);
  // Each pass first sets another name, so the fallback to the default company is seen every time
  // rather than left over from the previous pass.
  for (const char* Name : {"", " ", "  \t ", "\r\n"}) {
    Store.SetCompanyName("Other");
    Store.SetCompanyName(Name);
    EXPECT_EQ(Store.CompanyName(), "Corvel") << '"' << Name << '"';
  }
  Store.SetCompanyName(" Acme ");
  // Only an all-whitespace name falls back; a name with spaces around real text is kept as given,
  // untrimmed.
  EXPECT_EQ(Store.CompanyName(), " Acme ");
}

TEST_F(SettingsStoreTest, SettingANameInitialisesTheStore) {
  TSettingsStore Store(File);
  // A name setter initialises a store that never had Startup, so writing and reading work straight
  // away.
  Store.SetApplicationName("App");
  EXPECT_TRUE(Store.Initialized());
  EXPECT_EQ(Store.ApplicationName(), "App");
  Store.WriteSetting("", "X", 5);
  EXPECT_EQ(Store.ReadSetting("", "X", 0), TSettingValue(5));
}

TEST_F(SettingsStoreTest, ValuesReadBackAsTheirStoredForm) {
  auto Store = Started();
  struct Case {
    const char* Name;
    TSettingValue Written;
    TSettingValue Read;
  };
  const Case Cases[] = {
      {"Int", 42, 42},
      {"Negative", -7, -7},
      {"Largest", 2147483647, 2147483647},
      {"True", true, 1},  // a boolean reads back as an integer
      {"False", false, 0},
      {"Float", 2.5, TSettingDate{2.5}},
      {"Date", TSettingDate{45000.75}, TSettingDate{45000.75}},
      {"Currency", TSettingCurrency::FromDouble(12.3456), TSettingCurrency{123456}},
      {"Text", std::string("h\xC3\xA9llo, w\xC3\xB6rld"),
       std::string("h\xC3\xA9llo, w\xC3\xB6rld")},
      {"EmptyText", std::string(), std::string()},
      {"Empty", std::monostate{}, std::string()},
      {"WithNul", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& C : Cases) Store->WriteSetting("Kinds", C.Name, C.Written);
  TSettingsStore Other(File);  // a second connection sees the same
  Other.Startup();
  Other.SetCompanyName("lmPlanner");
  Other.SetApplicationName("KVB");
  for (const Case& C : Cases) {
    // The default -1 equals none of the expected values, so a missing row cannot pass. Describe
    // first compares kind and text for a readable message, then the exact comparison follows, then
    // the same check on the second connection.
    EXPECT_EQ(Describe(Store->ReadSetting("Kinds", C.Name, -1)), Describe(C.Read)) << C.Name;
    EXPECT_EQ(Store->ReadSetting("Kinds", C.Name, -1), C.Read) << C.Name;
    EXPECT_EQ(Other.ReadSetting("Kinds", C.Name, -1), C.Read) << C.Name;
  }
}

// The caller's default comes back in its own kind, whatever that kind is, and reading alone does
// not create the file. After a write creates the file, a missing section and a missing value in an
// existing section both still give the default.
TEST_F(SettingsStoreTest, MissingKeysAndValuesGiveTheDefaultUnchanged) {
  auto Store = Started();
  const TSettingValue Defaults[] = {
      true, 3, 1.5, std::string("d"), TSettingDate{7}, TSettingCurrency{5}, std::monostate{}};
  for (const TSettingValue& Default : Defaults)
    EXPECT_EQ(Store->ReadSetting("Nowhere", "Value", Default), Default);
  EXPECT_FALSE(fs::exists(File)) << "reading created the file";
  Store->WriteSetting("Somewhere", "Other", 1);
  for (const TSettingValue& Default : Defaults) {
    EXPECT_EQ(Store->ReadSetting("Nowhere", "Value", Default), Default);
    EXPECT_EQ(Store->ReadSetting("Somewhere", "Value", Default), Default);
  }
}

TEST_F(SettingsStoreTest, KeysAreSeparatedBySectionCompanyAndApplication) {
  auto Store = Started();
  Store->WriteSetting("", "Language", std::string("de"));
  Store->WriteSetting("Tips", "Language", std::string("tips"));
  // Sections under one key path are separate, so the same value name holds different text in each.
  EXPECT_EQ(Store->ReadSetting("", "Language", 0), TSettingValue(std::string("de")));
  EXPECT_EQ(Store->ReadSetting("Tips", "Language", 0), TSettingValue(std::string("tips")));
  // Names of keys and values do not depend on case, as the program always had them.
  EXPECT_EQ(Store->ReadSetting("TIPS", "language", 0), TSettingValue(std::string("tips")));
  // Changing either the application or the company name moves to another key path, where the value
  // is absent.
  Store->SetApplicationName("CVL");
  EXPECT_EQ(Store->ReadSetting("", "Language", 0), TSettingValue(0));
  Store->SetApplicationName("KVB");
  Store->SetCompanyName("Corvel");
  EXPECT_EQ(Store->ReadSetting("", "Language", 0), TSettingValue(0));
}

TEST_F(SettingsStoreTest, AFileNameWithSpacesAccentsAndNoExtension) {
  const std::string Odd = (Folder / "r\xC3\xA9glages du programme" / "settings file").string();
  // Spaces, multi-byte names and a missing extension are all accepted, and the write creates the
  // missing folder. A second store opened on the same path then reads the value back.
  Started(Odd)->WriteSetting("Sect\xC3\xAFon", "N\xC3\xA4me", std::string("\xE2\x82\xAC"));
  EXPECT_TRUE(fs::exists(Odd));
  EXPECT_EQ(Started(Odd)->ReadSetting("Sect\xC3\xAFon", "N\xC3\xA4me", 0),
            TSettingValue(std::string("\xE2\x82\xAC")));
}

TEST_F(SettingsStoreTest, RewritingAValueReplacesItsKindToo) {
  auto Store = Started();
  Store->WriteSetting("S", "V", std::string("text"));
  // Value and section names match without regard to case, so this write replaces the row above and
  // its kind. The double written next reads back as a date.
  Store->WriteSetting("s", "v", 12);
  EXPECT_EQ(Store->ReadSetting("S", "V", 0), TSettingValue(12));
  Store->WriteSetting("S", "V", 0.25);
  EXPECT_EQ(Store->ReadSetting("S", "V", 0), TSettingValue(TSettingDate{0.25}));
}

TEST_F(SettingsStoreTest, BeforeStartupAndAfterFinalizeReadsGiveDefaultsAndWritesDoNothing) {
  TSettingsStore Store(File);
  // Before Startup a write is dropped without creating the file, and a read gives the default.
  Store.WriteSetting("", "A", 1);
  EXPECT_FALSE(fs::exists(File));
  EXPECT_EQ(Store.ReadSetting("", "A", 9), TSettingValue(9));
  Store.Startup();
  Store.WriteSetting("", "A", 1);
  EXPECT_EQ(Store.ReadSetting("", "A", 9), TSettingValue(1));
  // After Finalize the store is uninitialised and behaves as before Startup. Initialize reopens
  // the file, where the 1 written while started is still present and the dropped 2 left no trace.
  Store.Finalize();
  EXPECT_FALSE(Store.Initialized());
  Store.WriteSetting("", "A", 2);
  EXPECT_EQ(Store.ReadSetting("", "A", 9), TSettingValue(9));
  Store.Initialize();
  EXPECT_EQ(Store.ReadSetting("", "A", 9), TSettingValue(1));
}

// Rows whose kind label disagrees with their SQL value, whose number exceeds the integer range,
// whose kind is unknown, or whose value is NULL all read back as an empty value rather than the
// default 77, which keeps them apart from missing rows.
TEST_F(SettingsStoreTest, StoredValuesOfTheWrongFormReadAsEmptyAndNeverCrash) {
  auto Store = Started();
  Store->WriteSetting("", "Seed", 1);  // creates the file and its table
  // Raw rows must carry the full key path, since that is what a read at section "" looks up.
  const std::string Key = Store->KeyPath();
  const struct {
    const char* Name;
    const char* Kind;
    const char* Sql;
  } Cases[] = {
      {"IntAsText", "integer", "'12'"},       {"IntTooLarge", "integer", "4294967296"},
      {"FloatAsText", "float", "'x'"},        {"CurrencyAsFloat", "currency", "1.5"},
      {"TextAsBlob", "string", "x'4142'"},    {"TextAsNumber", "string", "5"},
      {"UnknownKind", "multi-string", "'a'"}, {"Null", "integer", "NULL"},
  };
  for (const auto& C : Cases) RawRow(Key, C.Name, C.Kind, C.Sql);
  for (const auto& C : Cases)
    EXPECT_EQ(Store->ReadSetting("", C.Name, 77), TSettingValue()) << C.Name;
  // An integer kept as a float is still the number a caller asked for.
  RawRow(Key, "FloatAsInt", "float", "3");
  // The number 3 under kind float is accepted and comes back as a date, the kind every plain
  // double reads as.
  EXPECT_EQ(Store->ReadSetting("", "FloatAsInt", 0), TSettingValue(TSettingDate{3}));
}

TEST_F(SettingsStoreTest, AFileThatIsNoDatabaseGivesDefaultsAndIsLeftAlone) {
  fs::create_directories(fs::path(File).parent_path());
  { std::ofstream(File) << "not a settings file, but the user's own text\n"; }
  // The size is taken before the store starts, to show that neither reading nor the skipped write
  // touched the user's content.
  const auto Before = fs::file_size(File);
  auto Store = Started();
  EXPECT_EQ(Store->ReadSetting("", "A", 4), TSettingValue(4));
  Store->WriteSetting("", "A", 5);  // skipped, never raises
  EXPECT_EQ(Store->ReadSetting("", "A", 4), TSettingValue(4));
  // The failure is recorded in LastError instead of being thrown.
  EXPECT_FALSE(Store->LastError().empty());
  EXPECT_EQ(fs::file_size(File), Before);
}

TEST_F(SettingsStoreTest, AFileThatCannotBeMadeGivesDefaults) {
  fs::create_directories(Folder);
  { std::ofstream(Folder / "plain") << "x"; }
  // A path running through a plain file cannot be created, so writes are lost and reads give the
  // default, without any exception.
  auto Store = Started((Folder / "plain" / "settings.sqlite").string());
  Store->WriteSetting("", "A", 5);
  EXPECT_EQ(Store->ReadSetting("", "A", 4), TSettingValue(4));
  TSettingsStore NoFile("");  // no home folder to keep settings in
  NoFile.Startup();
  NoFile.WriteSetting("", "A", 5);
  EXPECT_EQ(NoFile.ReadSetting("", "A", 4), TSettingValue(4));
}

// Startup reads OPXDateSeparator and OPXShortDateFormat from the store's default key, not from a
// key the program selects later, and copies them into the global FormatSettings. Only the first
// character of the separator text is used, so "-x" gives '-'.
TEST_F(SettingsStoreTest, InitialisationReadsTheTwoDateFormatOverrides) {
  {
    TSettingsStore Store(File);
    Store.Startup();  // the overrides live under the store's own key
    Store.WriteSetting("", "OPXDateSeparator", std::string("-x"));
    Store.WriteSetting("", "OPXShortDateFormat", std::string("yyyy/mm/dd"));
  }
  {
    auto Program = Started();  // the program's own key does not count
    Program->WriteSetting("", "OPXDateSeparator", std::string("."));
  }
  // A known format is set first, so the test sees the overrides replace it.
  FormatSettings() = TFormatSettings{'/', "mm/dd/yy"};
  TSettingsStore Store(File);
  Store.Startup();
  EXPECT_EQ(FormatSettings().DateSeparator, '-');
  EXPECT_EQ(FormatSettings().ShortDateFormat, "yyyy/mm/dd");
  // Empty overrides leave the format as it is; numbers are taken as their text.
  Store.WriteSetting("", "OPXDateSeparator", std::string());
  Store.WriteSetting("", "OPXShortDateFormat", 7);
  // Initialize reads the overrides again without a fresh Startup.
  Store.Initialize();
  EXPECT_EQ(FormatSettings().DateSeparator, '-');
  EXPECT_EQ(FormatSettings().ShortDateFormat, "7");
}

// Four threads each write 25 values through one store while also reading. Afterwards all 100 must
// read back, so shared use of one store must not drop a write.
TEST_F(SettingsStoreTest, ThreadsSharingOneStoreLoseNothing) {
  auto Store = Started();
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      for (int I = 0; I < 25; ++I) {
        Store->WriteSetting("Threads", "T" + std::to_string(T) + "_" + std::to_string(I), I);
        (void)Store->ReadSetting("Threads", "T0_0", 0);
      }
    });
  for (auto& Thread : Threads) Thread.join();
  for (int T = 0; T < 4; ++T)
    for (int I = 0; I < 25; ++I)
      EXPECT_EQ(
          Store->ReadSetting("Threads", "T" + std::to_string(T) + "_" + std::to_string(I), -1),
          TSettingValue(I));
}

// Two processes write into one fresh file at the same moment; every value of
// both must be there afterwards.
TEST_F(SettingsStoreTest, TwoProcessesWritingAtOnceLoseNoValue) {
  // Each child writes 300 distinct values and overwrites one shared value after each of them,
  // reading its own value back every time.
  constexpr int kValues = 300;
  // The pipe is a start gate: the children block in read until the parent closes the last write
  // end, which gives both of them end-of-file together.
  int Gate[2];
  ASSERT_EQ(::pipe(Gate), 0);
  std::vector<pid_t> Children;
  for (int Child = 0; Child < 2; ++Child) {
    const pid_t Pid = ::fork();
    ASSERT_GE(Pid, 0);
    // The child first closes its own copy of the write end; while that copy stays open, its read
    // could never see end-of-file.
    if (Pid == 0) {
      ::close(Gate[1]);
      char Byte;
      (void)!::read(Gate[0], &Byte, 1);  // wait until both are ready
      // Failures are counted instead of asserted, because a forked child can report only through
      // its exit status. The _exit below skips the exit handlers and destructors of the copied
      // test process.
      int Failures = 0;
      {
        // The store is opened only after the gate, so both processes try to create the fresh file
        // at the same moment.
        TSettingsStore Store(File);
        Store.Startup();
        Store.SetCompanyName("lmPlanner");
        Store.SetApplicationName("KVB");
        for (int I = 0; I < kValues; ++I) {
          const std::string Name = "P" + std::to_string(Child) + "_" + std::to_string(I);
          Store.WriteSetting("Race", Name, I);
          Store.WriteSetting("Race", "Shared", Child);
          if (Store.ReadSetting("Race", Name, -1) != TSettingValue(I)) ++Failures;
        }
      }
      ::_exit(Failures == 0 ? 0 : 1);
    }
    Children.push_back(Pid);
  }
  ::close(Gate[0]);
  ::close(Gate[1]);  // opens the gate for both
  // Each child must end normally with status 0, meaning every read-back inside it matched.
  for (pid_t Pid : Children) {
    int Status = 0;
    ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "child " << Pid;
  }
  // A fresh store checks that all 600 values of both children are in the file. The shared value
  // holds whichever child wrote last, so it is 0 or 1.
  auto Store = Started();
  for (int Child = 0; Child < 2; ++Child)
    for (int I = 0; I < kValues; ++I)
      EXPECT_EQ(
          Store->ReadSetting("Race", "P" + std::to_string(Child) + "_" + std::to_string(I), -1),
          TSettingValue(I));
  const TSettingValue Shared = Store->ReadSetting("Race", "Shared", -1);
  EXPECT_TRUE(Shared == TSettingValue(0) || Shared == TSettingValue(1));
}

namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value, if any, is kept for the destructor to restore. A null Value unsets the variable
  // for the scope.
  ScopedEnv(const char* Name, const char* Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old;
    if (Value)
      ::setenv(Name, Value, 1);
    else
      ::unsetenv(Name);
  }
  ~ScopedEnv() {
    if (FOld)
      ::setenv(FName, FOld->c_str(), 1);
    else
      ::unsetenv(FName);
  }

 private:
  // Holds the pointer as passed, so the name must outlive the object; the string literals used
  // here do.
  const char* FName;
  // Empty when the variable was unset before the scope began.
  std::optional<std::string> FOld;
};

}  // namespace

// The file comes from VEV_SETTINGS_FILE when it is set, otherwise from XDG_CONFIG_HOME when that
// is absolute, so "/cfg" gives "/cfg/vev/settings.sqlite", otherwise from HOME. Each inner scope
// restores its variables before the next case.
TEST(SettingsFileName, TheOverrideThenTheConfigFolderThenHome) {
  ScopedEnv Home("HOME", "/home/someone");
  {
    ScopedEnv Override("VEV_SETTINGS_FILE", "/tmp/x/s.sqlite");
    ScopedEnv Config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(SettingsFileName(), "/tmp/x/s.sqlite");
  }
  // Kept unset for the rest of the test, so the later cases never see the override.
  ScopedEnv Override("VEV_SETTINGS_FILE", nullptr);
  {
    ScopedEnv Config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(SettingsFileName(), "/cfg/vev/settings.sqlite");
  }
  {
    ScopedEnv Config("XDG_CONFIG_HOME", "relative/cfg");  // not absolute: ignored
    EXPECT_EQ(SettingsFileName(), "/home/someone/.config/vev/settings.sqlite");
  }
  ScopedEnv Config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(SettingsFileName(), "/home/someone/.config/vev/settings.sqlite");
}

// The free functions go through one process-wide store. Before InitializeSettingsStore, reads give
// the default; afterwards the store sits on the given file under the default key;
// FinalizeSettingsStore returns reads to defaults.
TEST(ProcessSettingsStore, StartsOnTheNamedFileAndFinalizes) {
  const std::string File = (fs::temp_directory_path() /
                            ("vev-process-settings-" + std::to_string(::getpid()) + ".sqlite"))
                               .string();
  // Initialising reads the date format overrides, so the global format is saved here and restored
  // below.
  const TFormatSettings Saved = FormatSettings();
  EXPECT_EQ(ReadSetting("", "A", 3), TSettingValue(3));
  InitializeSettingsStore(File);
  EXPECT_EQ(Settings().KeyPath(), "\\Software\\Corvel\\CVL");
  WriteSetting("Sec", "A", 8);
  EXPECT_EQ(ReadSetting("Sec", "A", 3), TSettingValue(8));
  FinalizeSettingsStore();
  EXPECT_EQ(ReadSetting("Sec", "A", 3), TSettingValue(3));
  FormatSettings() = Saved;
  // Removes the file together with the -wal and -shm files that SQLite may leave beside it.
  for (const char* Suffix : {"", "-wal", "-shm"}) fs::remove(File + Suffix);
}

// Doubles and dates round to the nearest integer with ties to even, so 2.5 gives 2 and 3.5 gives
// 4. Currency -15000 is -1.5 and gives -2, and text is trimmed and parsed, so "-2.6" gives -3.
// Booleans accept True and False in any case and numeric text such as "-1", and print as "True".
TEST(SettingValue, ConversionsOfTheCaller) {
  using S = std::string;
  EXPECT_EQ(SettingToInt(TSettingValue()), 0);
  EXPECT_EQ(SettingToInt(TSettingValue(true)), 1);
  EXPECT_EQ(SettingToInt(TSettingValue(TSettingDate{2.5})), 2);  // ties to even
  EXPECT_EQ(SettingToInt(TSettingValue(3.5)), 4);
  EXPECT_EQ(SettingToInt(TSettingValue(TSettingCurrency{-15000})), -2);
  EXPECT_EQ(SettingToInt(TSettingValue(S(" 17 "))), 17);
  EXPECT_EQ(SettingToInt(TSettingValue(S("-2.6"))), -3);
  EXPECT_TRUE(SettingToBool(TSettingValue(1)));
  EXPECT_FALSE(SettingToBool(TSettingValue(0)));
  EXPECT_FALSE(SettingToBool(TSettingValue()));
  EXPECT_TRUE(SettingToBool(TSettingValue(S("TRUE"))));
  EXPECT_FALSE(SettingToBool(TSettingValue(S("false"))));
  EXPECT_TRUE(SettingToBool(TSettingValue(S("-1"))));
  EXPECT_DOUBLE_EQ(SettingToFloat(TSettingValue(S("0.125"))), 0.125);
  // Currency holds four decimals, so -1.23456 is stored as -1.2346 and converts back as that.
  EXPECT_DOUBLE_EQ(SettingToFloat(TSettingValue(TSettingCurrency::FromDouble(-1.23456))), -1.2346);
  EXPECT_EQ(SettingToString(TSettingValue(12)), "12");
  EXPECT_EQ(SettingToString(TSettingValue(0.5)), "0.5");
  EXPECT_EQ(SettingToString(TSettingValue(true)), "True");
  EXPECT_EQ(SettingToString(TSettingValue(TSettingCurrency{123456})), "12.3456");
  EXPECT_EQ(SettingToString(TSettingValue()), "");
}

// Every conversion that cannot succeed raises EConvertError naming the value and the target kind.
// The failing inputs are text that is not a number, results beyond the integer range such as 1e12
// or a date of 1e10, a word that is not a boolean, empty text, and NaN.
TEST(SettingValue, FailingConversionsRaiseConvertErrors) {
  using S = std::string;
  const struct {
    TSettingValue Value;
    std::function<void(const TSettingValue&)> Convert;
    const char* Message;
  } Cases[] = {
      {S("abc"), [](const TSettingValue& V) { SettingToInt(V); },
       "Could not convert the setting value \"abc\" to an integer"},
      {S("1e12"), [](const TSettingValue& V) { SettingToInt(V); },
       "Could not convert the setting value \"1e12\" to an integer"},
      {TSettingDate{1e10}, [](const TSettingValue& V) { SettingToInt(V); },
       "Could not convert the setting value \"10000000000\" to an integer"},
      {S("yes"), [](const TSettingValue& V) { SettingToBool(V); },
       "Could not convert the setting value \"yes\" to a boolean"},
      {S(""), [](const TSettingValue& V) { SettingToFloat(V); },
       "Could not convert the setting value \"\" to a number"},
      {S("nan"), [](const TSettingValue& V) { SettingToFloat(V); },
       "Could not convert the setting value \"nan\" to a number"},
  };
  for (const auto& C : Cases) {
    try {
      C.Convert(C.Value);
      // Reached only when the conversion returned instead of throwing; the expected message is
      // shown as the failure.
      ADD_FAILURE() << C.Message;
    } catch (const EConvertError& E) {
      EXPECT_STREQ(E.what(), C.Message);
    }
  }
}
