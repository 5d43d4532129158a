/*
 * Tests the gettext-based translation layer: listing languages, translating by English text,
 * switching languages, translating the ask-once buttons, remembering excluded properties, and
 * reporting program information. The fixture writes small .mo catalogues for several languages and
 * domains into a temporary locale folder and points translation at it. Afterwards it switches back
 * to English and the default folder before removing its files.
 */
#include "platform/Translation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/AskOnce.h"
#include "platform/ProgramInfo.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

// Writes a GNU message catalogue (.mo) with the given translations.
void WriteCatalogue(const fs::path& File, std::map<std::string, std::string> Messages) {
  // The empty id carries the header that sets the charset; as the smallest key it also sorts
  // first.
  Messages[""] = "Content-Type: text/plain; charset=UTF-8\n";  // the header entry
  const uint32_t Count = static_cast<uint32_t>(Messages.size());
  std::string Ids, Strs;
  std::vector<uint32_t> Table;
  // Strings start after the 28-byte header and two tables of Count entries, each entry an 8-byte
  // length and offset pair. With 4 messages that is 28 + 64 = 92.
  const uint32_t StringsStart = 28 + 16 * Count;
  for (const auto& [Id, Str] : Messages) {  // sorted by the English text, as gettext searches
    Table.push_back(static_cast<uint32_t>(Id.size()));
    Table.push_back(StringsStart + static_cast<uint32_t>(Ids.size()));
    Ids += Id + '\0';
  }
  for (const auto& [Id, Str] : Messages) {
    Table.push_back(static_cast<uint32_t>(Str.size()));
    // Translations follow the whole id block, so each offset adds the length of all the ids.
    Table.push_back(StringsStart + static_cast<uint32_t>(Ids.size() + Strs.size()));
    Strs += Str + '\0';
  }
  // After the first word come revision 0, the count, the id table at 28, the translation table
  // right after it, and an empty hash table.
  const uint32_t Header[7] = {0x950412de, 0, Count, 28, 28 + 8 * Count, 0, StringsStart};
  fs::create_directories(File.parent_path());
  std::ofstream Out(File, std::ios::binary);
  Out.write(reinterpret_cast<const char*>(Header), sizeof Header);
  Out.write(reinterpret_cast<const char*>(Table.data()),
            static_cast<std::streamsize>(Table.size() * 4));
  Out << Ids << Strs;
}

class TranslationTest : public ::testing::Test {
 protected:
  TranslationTest()
      : Folder(fs::temp_directory_path() / ("vev-locale-" + std::to_string(::getpid()))) {
    WriteCatalogue(Folder / "de" / "LC_MESSAGES" / "default.mo", {{"Yes", "Ja"},
                                                                  {"No", "Nein"},
                                                                  {"Open file",
                                                                   "Datei \xC3\xB6"
                                                                   "ffnen"}});
    WriteCatalogue(Folder / "fr" / "LC_MESSAGES" / "default.mo", {{"Yes", "Oui"}});
    WriteCatalogue(Folder / "it" / "LC_MESSAGES" / "other.mo", {{"Yes", "S\xC3\xAC"}});
    fs::create_directories(Folder / "xx" / "LC_MESSAGES");  // no catalogue in it
    InitializeTranslation(Folder.string());
  }
  ~TranslationTest() override {
    // Back to English and the default folder, so later tests get untranslated text.
    UseLanguage("en");
    InitializeTranslation();
    fs::remove_all(Folder);
  }
  fs::path Folder;
};

}  // namespace

TEST_F(TranslationTest, ListsTheLanguagesWithACatalogueOfTheDomain) {
  EXPECT_EQ(LocaleFolder(), Folder.string());
  // Only folders holding a catalogue of the requested domain count, so xx, and it for the default
  // domain, are left out.
  EXPECT_EQ(ListLanguages(), (std::vector<std::string>{"de", "fr"}));
  EXPECT_EQ(ListLanguages("other"), (std::vector<std::string>{"it"}));
  EXPECT_TRUE(ListLanguages("none").empty());
  // A missing locale folder lists no languages.
  InitializeTranslation((Folder / "missing").string());
  EXPECT_TRUE(ListLanguages().empty());
}

TEST_F(TranslationTest, TranslatesByTheEnglishTextAndSwitchesLanguage) {
  UseLanguage("de");
  EXPECT_EQ(CurrentLanguage(), "de");
  EXPECT_EQ(Translate("Yes"), "Ja");
  EXPECT_EQ(Translate("Open file"),
            "Datei \xC3\xB6"
            "ffnen");
  EXPECT_EQ(Translate("Not in the catalogue"), "Not in the catalogue");
  EXPECT_EQ(Translate(""), "");  // never the catalogue's header
  setlocale(LC_MESSAGES, "C");   // as a windowing library may do after the start-up
  EXPECT_EQ(Translate("No"), "Nein");
  UseLanguage("fr");
  EXPECT_EQ(Translate("Yes"), "Oui");
  EXPECT_EQ(Translate("No"), "No");
  UseLanguage("en");
  EXPECT_EQ(Translate("Yes"), "Yes");
  // An empty language selects English.
  UseLanguage("");
  EXPECT_EQ(CurrentLanguage(), "en");
  EXPECT_EQ(Translate("Yes"), "Yes");
  // A language folder without a catalogue falls back to the English text.
  UseLanguage("xx");
  EXPECT_EQ(Translate("Yes"), "Yes");
}

TEST_F(TranslationTest, TheAskOnceButtonsAreTranslated) {
  UseLanguage("de");
  std::string Buttons[2];
  // The dialog hook receives the question with its buttons already translated and answers with the
  // first result, which is mrYes here.
  SetAskOnceDialog([&](TAskOnceQuestion& Q) {
    Buttons[0] = Q.Buttons[0], Buttons[1] = Q.Buttons[1];
    return Q.Results[0];
  });
  EXPECT_EQ(AskOnce("translated", "?", 0, 0), mrYes);
  SetAskOnceDialog(nullptr);
  EXPECT_EQ(Buttons[0], "Ja");
  EXPECT_EQ(Buttons[1], "Nein");
}

// Exclusions are remembered per class and property name, so excluding one pair leaves the class's
// other properties and other classes untouched.
TEST(Translation, ExcludedPropertiesAreRemembered) {
  EXPECT_FALSE(IsExcludedFromTranslation("TControl", "HelpKeyword"));
  ExcludeFromTranslation("TControl", "HelpKeyword");
  EXPECT_TRUE(IsExcludedFromTranslation("TControl", "HelpKeyword"));
  EXPECT_FALSE(IsExcludedFromTranslation("TControl", "Caption"));
  EXPECT_FALSE(IsExcludedFromTranslation("TLabel", "Hint"));
  ExcludeFromTranslation("", "Hint");  // in every class
  EXPECT_TRUE(IsExcludedFromTranslation("TLabel", "Hint"));
  EXPECT_TRUE(IsExcludedFromTranslation("TButton", "Hint"));
}

TEST(ProgramInfo, TheExecutablesFolderAndTheVersionText) {
  // ExecutableFolder ends in a slash and holds the test binary.
  const std::string Folder = ExecutableFolder();
  ASSERT_FALSE(Folder.empty());
  EXPECT_EQ(Folder.back(), '/');
  EXPECT_TRUE(fs::exists(Folder + "vev-tests-platform"));
  // MakeVersionText drops a fourth part of 0 but keeps zeros in the other parts.
  EXPECT_EQ(MakeVersionText(1, 2, 3, 0), "1.2.3");
  EXPECT_EQ(MakeVersionText(1, 2, 3, 4), "1.2.3.4");
  EXPECT_EQ(MakeVersionText(0, 10, 0, 0), "0.10.0");
  SetVersionText("0.1.0");
  EXPECT_EQ(VersionText(), "0.1.0");
  // Cleared, so later tests see an empty version text.
  SetVersionText("");
}
