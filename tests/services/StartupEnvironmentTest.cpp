/*
 * Tests the start-up and shut-down of the program's shared environment: settings key, language
 * choice, tips flag, version text, folder paths, time-zone offset, shared glyphs and cursors. The
 * fixture gives each test its own executable folder holding a settings database and an empty
 * locale folder, and starts the settings store and translation service before any test calls
 * InitializeStartupEnvironment. Several tests run a number of Initialize/Finalize rounds on one
 * fixture, ending each round with FinalizeStartupEnvironment before the next begins. The
 * SharedGlyphs tests load the pictures directly, without starting the environment.
 */
#include "services/StartupEnvironment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/ProgramInfo.h"
#include "platform/SettingsStore.h"
#include "platform/Translation.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

// A program folder of its own with a settings file and a locale folder; the
// store and the translation service started as main starts them.
class StartupEnvironmentTest : public ::testing::Test {
 protected:
  // The folder name joins the process id with a per-process counter, so fixtures in one run, and
  // tests run in separate processes, do not share a folder.
  StartupEnvironmentTest()
      : Folder(fs::temp_directory_path() /
               ("vev-startup-" + std::to_string(::getpid()) + "-" + std::to_string(Next++))) {
    fs::create_directories(Folder / "locale");
    Options.ExecutableFolder = Folder.string();
    // Both the settings database and the catalogues live inside Folder, so the destructor's
    // remove_all leaves nothing behind.
    InitializeSettingsStore((Folder / "settings.sqlite").string());
    InitializeTranslation((Folder / "locale").string());
  }
  // The environment is finalized before the store because shutdown writes settings back, as the
  // tips test shows. UseLanguage("en") keeps a language picked by one test from carrying into
  // later tests in the same process.
  ~StartupEnvironmentTest() override {
    FinalizeStartupEnvironment();
    FinalizeSettingsStore();
    UseLanguage("en");
    fs::remove_all(Folder);
  }
  void AddCatalogue(const std::string& Language) {
    // An empty catalogue is enough to be listed.
    fs::create_directories(Folder / "locale" / Language / "LC_MESSAGES");
    // Zero bytes are written; only the file's presence under <language>/LC_MESSAGES makes the
    // language available.
    std::ofstream(Folder / "locale" / Language / "LC_MESSAGES" / "default.mo") << "";
  }
  // Writes a setting under the program's own key, before the start-up.
  void Preset(const std::string& Section, const std::string& Name, const TSettingValue& Value) {
    // Switches the store to the program's own company and application names, which
    // InitializeStartupEnvironment also does (see the key test), writes the value there, and then
    // restores the store's own names so that the start-up under test makes the switch itself.
    Settings().SetCompanyName("lmPlanner");
    Settings().SetApplicationName("KVB");
    WriteSetting(Section, Name, Value);
    Settings().SetCompanyName("Corvel");
    Settings().SetApplicationName("CVL");
  }
  std::string Stored(const std::string& Section, const std::string& Name) {
    return SettingToString(ReadSetting(Section, Name, std::string("<none>")));
  }

  fs::path Folder;
  TStartupOptions Options;
  // Shared by every fixture in the process; inline static needs no separate definition.
  static inline int Next = 0;
};

}  // namespace

// Before start-up the store uses its own key. InitializeStartupEnvironment switches it to the
// program's key and also registers which component properties translation skips: HelpKeyword is
// skipped, Caption is not.
TEST_F(StartupEnvironmentTest, TheProgramsKeyIsSetAfterTheStoresOwn) {
  EXPECT_EQ(Settings().KeyPath(), "\\Software\\Corvel\\CVL");
  InitializeStartupEnvironment(Options);
  EXPECT_EQ(Settings().KeyPath("Tips"), "\\Software\\lmPlanner\\KVB\\Tips");
  EXPECT_TRUE(IsExcludedFromTranslation("TButton", "HelpKeyword"));
  EXPECT_FALSE(IsExcludedFromTranslation("TButton", "Caption"));
}

// No catalogue gives English; exactly one catalogue is chosen; two leave no single choice, so
// English; a stored language wins even without a catalogue for it. In every case the choice is
// written back under "Language".
TEST_F(StartupEnvironmentTest, TheLanguageIsChosenOnceAndStored) {
  const struct {
    std::vector<std::string> Catalogues;
    std::string Setting;  // "" when none is stored
    std::string Expected;
  } Cases[] = {
      {{}, "", "en"},
      {{"de"}, "", "de"},
      {{"de", "fr"}, "", "en"},
      {{"de"}, "fr", "fr"},
  };
  for (const auto& C : Cases) {
    // Clears the previous case's catalogues so each case sees only its own.
    fs::remove_all(Folder / "locale");
    for (const std::string& L : C.Catalogues) AddCatalogue(L);
    // An empty stored value counts as no setting, as the first three cases expect.
    Preset("", "Language", C.Setting);
    InitializeStartupEnvironment(Options);
    EXPECT_EQ(CurrentLanguage(), C.Expected) << C.Setting;
    EXPECT_EQ(Stored("", "Language"), C.Expected) << C.Setting;
    // Finalizing between cases lets the next start-up choose again from the new setting.
    FinalizeStartupEnvironment();
  }
}

// Show is written at shutdown as "0" for false and read back at the next start-up; a stored value
// that is not a boolean falls back to the default, true.
TEST_F(StartupEnvironmentTest, TheTipsFlagIsReadAndWrittenBackAtShutdown) {
  InitializeStartupEnvironment(Options);
  EXPECT_TRUE(ShowTips());  // the default
  SetShowTips(false);
  FinalizeStartupEnvironment();
  EXPECT_EQ(Stored("Tips", "Show"), "0");
  InitializeStartupEnvironment(Options);
  EXPECT_FALSE(ShowTips());
  FinalizeStartupEnvironment();
  Preset("Tips", "Show", std::string("perhaps"));  // of the wrong kind: the default
  InitializeStartupEnvironment(Options);
  EXPECT_TRUE(ShowTips());
}

TEST_F(StartupEnvironmentTest, TheVersionText) {
  const TFileVersion Built = BuiltFileVersion();
  InitializeStartupEnvironment(Options);
  EXPECT_EQ(VersionText(), MakeVersionText(Built.Major, Built.Minor, Built.Release, Built.Build));
  EXPECT_EQ(VersionText(), "0.1.0");
  FinalizeStartupEnvironment();
  Options.Version = TFileVersion{2, 5, 1, 33};
  InitializeStartupEnvironment(Options);
  EXPECT_EQ(VersionText(), "2.5.1.33");
  FinalizeStartupEnvironment();
  Options.Version.reset();
  InitializeStartupEnvironment(Options);
  EXPECT_EQ(VersionText(), "");
}

// Every path is the executable folder plus a subfolder, each ending in '/', with the frames files
// inside Frames/. With default options the executable folder comes from ExecutableFolder() instead
// of Options.
TEST_F(StartupEnvironmentTest, FoldersAreBesideTheExecutable) {
  const std::string Exe = Folder.string() + "/";
  InitializeStartupEnvironment(Options);
  const TFolderPaths P = FolderPaths();
  EXPECT_EQ(P.Executable, Exe);
  EXPECT_EQ(P.Templates, Exe + "Templates/");
  EXPECT_EQ(P.Catalog, Exe + "Catalog/");
  EXPECT_EQ(P.Textures, Exe + "Textures/");
  EXPECT_EQ(P.Masks, Exe + "Masks/");
  EXPECT_EQ(P.Frames, Exe + "Frames/");
  EXPECT_EQ(P.FramesFile, Exe + "Frames/frames.fmd");
  EXPECT_EQ(P.FramesInstFile, Exe + "Frames/frames.inst");
  FinalizeStartupEnvironment();
  TStartupOptions Default;
  InitializeStartupEnvironment(Default);
  EXPECT_EQ(FolderPaths().Executable, ExecutableFolder());
}

// An absolute folder ends up with exactly one trailing '/', a relative one is resolved against the
// executable folder, and a missing folder or an empty setting falls back to Catalog/ beside the
// executable.
TEST_F(StartupEnvironmentTest, TheCatalogFolderComesFromTheSettingWhenItExists) {
  // The name holds a space and bytes above 0x7F, which must pass through unchanged.
  const fs::path Mine = Folder / "My Catalog \xC3\xA9";
  fs::create_directories(Mine);
  fs::create_directories(Folder / "Relative");
  const struct {
    std::string Setting;
    std::string Expected;
  } Cases[] = {
      {Mine.string(), Mine.string() + "/"},
      {Mine.string() + "/", Mine.string() + "/"},
      {"Relative", Folder.string() + "/Relative/"},
      {(Folder / "missing").string(), Folder.string() + "/Catalog/"},
      {"", Folder.string() + "/Catalog/"},
  };
  for (const auto& C : Cases) {
    Preset("", "CatalogDir", C.Setting);
    InitializeStartupEnvironment(Options);
    EXPECT_EQ(FolderPaths().Catalog, C.Expected) << C.Setting;
    FinalizeStartupEnvironment();
  }
}

// POSIX TZ strings count hours west of UTC, so "UTC-2" is two hours east and yields +2. "EST5EDT"
// gives its standard -5 whatever the date, and half-hour zones drop their minutes toward zero:
// 5:30 gives 5, -3:30 gives -3.
TEST_F(StartupEnvironmentTest, TheTimeZoneOffsetInWholeHoursOfStandardTime) {
  const char* Old = std::getenv("TZ");
  const std::string Saved = Old ? Old : "";
  const struct {
    const char* Zone;
    int Hours;
  } Cases[] = {
      {"UTC0", 0}, {"UTC-2", 2}, {"EST5EDT", -5}, {"IST-5:30", 5}, {"NST3:30", -3},
  };
  for (const auto& C : Cases) {
    ::setenv("TZ", C.Zone, 1);
    // Each case expects a new value right after setenv, so LocalTimeZoneOffset reads TZ afresh on
    // every call.
    EXPECT_EQ(LocalTimeZoneOffset(), C.Hours) << C.Zone;
  }
  ::setenv("TZ", "UTC-3", 1);
  InitializeStartupEnvironment(Options);
  // Start-up stores the offset of the zone in force at that moment.
  EXPECT_EQ(TimeZoneOffset(), 3);
  if (Old)
    ::setenv("TZ", Saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  // Restoring TZ and calling tzset puts later tests in the process back in the original zone.
  tzset();
}

// Shared glyphs and cursors exist only between start-up and shutdown. Outside that span, for an
// unknown name, or for cursor 29 the lookup gives nullptr; cursors 30 and 31 are registered.
TEST_F(StartupEnvironmentTest, GlyphsAndCursorsLiveFromStartupToShutdown) {
  EXPECT_EQ(SharedGlyph("CHECK"), nullptr);
  InitializeStartupEnvironment(Options);
  const TSharedGlyph* Check = SharedGlyph("CHECK");
  ASSERT_NE(Check, nullptr);
  EXPECT_EQ(Check->Bitmap.GetWidth(), 16);
  EXPECT_EQ(SharedGlyph("NOSUCH"), nullptr);
  ASSERT_NE(SharedCursor(31), nullptr);
  EXPECT_EQ(SharedCursor(31)->Name, "FOOTPRINT");
  ASSERT_NE(SharedCursor(30), nullptr);
  EXPECT_EQ(SharedCursor(30)->Name, "NOCURSOR");
  EXPECT_EQ(SharedCursor(29), nullptr);
  FinalizeStartupEnvironment();
  EXPECT_EQ(SharedGlyph("CHECK"), nullptr);
  EXPECT_EQ(SharedCursor(31), nullptr);
}

// LoadSharedGlyphs returns 20 glyphs in a fixed order. All are 24-bit, only ONLINE is transparent,
// rating stars are 51 x 11 and the rest 16 x 16, and every top-left pixel is the glyph background
// colour.
TEST(SharedGlyphs, TheGlyphsInTheirOrder) {
  const std::vector<TSharedGlyph> Glyphs = LoadSharedGlyphs();
  const std::vector<std::string> Names = {
      "SELECTED",     "UNSELECTED",   "RESOURCEFILE", "CATALOG",      "RATINGSTAR_0",
      "RATINGSTAR_1", "RATINGSTAR_2", "RATINGSTAR_3", "RATINGSTAR_4", "RATINGSTAR_5",
      "MENUBUMP",     "FOLDER",       "FOLDERUP",     "LOCK",         "CHECK",
      "SPEAKER",      "PREVIEW",      "VERSION",      "OFFLINE",      "ONLINE"};
  ASSERT_EQ(Glyphs.size(), Names.size());
  for (size_t I = 0; I < Names.size(); ++I) {
    const TSharedGlyph& G = Glyphs[I];
    EXPECT_EQ(G.Name, Names[I]);
    EXPECT_EQ(G.Transparent, G.Name == "ONLINE") << G.Name;
    EXPECT_EQ(G.Bitmap.PixelFormat(), TPixelFormat::pf24bit);
    if (G.Name.rfind("RATINGSTAR_", 0) == 0) {
      EXPECT_EQ(G.Bitmap.GetWidth(), 51) << G.Name;
      EXPECT_EQ(G.Bitmap.GetHeight(), 11) << G.Name;
    } else {
      EXPECT_EQ(G.Bitmap.GetWidth(), 16) << G.Name;
      EXPECT_EQ(G.Bitmap.GetHeight(), 16) << G.Name;
    }
    EXPECT_EQ(G.Bitmap.Pixel(0, 0), clGlyphBackground) << G.Name;
  }
}

TEST(SharedGlyphs, RatingStarsShowTheirNumberOfEarnedStars) {
  const std::vector<TSharedGlyph> Glyphs = LoadSharedGlyphs();
  const TColor Gold = RGB(255, 210, 0);
  for (int Stars = 0; Stars <= 5; ++Stars) {
    // Rating glyphs start at index 4. Each star takes 10 pixels after a 1-pixel margin, so star
    // n's middle is (1 + 10n + 4, 5), and five stars give the width 51.
    const TBitmap& B = Glyphs[4 + Stars].Bitmap;
    // The middle of each star is gold when earned, white when not.
    for (int Star = 0; Star < 5; ++Star)
      EXPECT_EQ(B.Pixel(1 + Star * 10 + 4, 1 + 4), Star < Stars ? Gold : clWhite)
          << Stars << " stars, star " << Star;
  }
}

// Index 0 draws something just below its hot spot. Every pixel of index 1 is background, so
// nothing shows.
TEST(SharedGlyphs, TheInvisibleCursorHasNothingToDraw) {
  const std::vector<TSharedCursor> Cursors = LoadSharedCursors();
  ASSERT_EQ(Cursors.size(), 2u);
  const TBitmap& None = Cursors[1].Bitmap;
  for (int Y = 0; Y < None.GetHeight(); ++Y)
    for (int X = 0; X < None.GetWidth(); ++X) ASSERT_EQ(None.Pixel(X, Y), clGlyphBackground);
  EXPECT_NE(Cursors[0].Bitmap.Pixel(Cursors[0].HotSpotX, Cursors[0].HotSpotY + 1),
            clGlyphBackground);
}

// BitmapFromText refuses rows of unequal width, letters it does not know and an empty picture,
// each with an EInvalidGraphic naming the glyph. Rows count from 0, so the second row is "row 1".
TEST(SharedGlyphs, BadTextPicturesAreRefused) {
  const struct {
    std::vector<std::string> Rows;
    const char* Message;
  } Cases[] = {
      {{"KK", "K"}, "Glyph T: row 1 is not 2 wide"},
      {{"K?"}, "Glyph T: unknown letter '?'"},
      {{}, "Glyph T is empty"},
  };
  for (const auto& C : Cases) {
    try {
      BitmapFromText("T", C.Rows);
      ADD_FAILURE() << C.Message;
    } catch (const EInvalidGraphic& E) {
      EXPECT_STREQ(E.what(), C.Message);
    }
  }
}
