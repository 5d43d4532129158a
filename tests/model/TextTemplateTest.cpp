// Text templates: tag substitution with its conditional blocks, the word
// parser, the image tags of an item (EXIF and IPTC through stand-in hooks;
// the real readers are exercised in tests/tools), the personal tags and the
// slideshow page. Expected texts are worked out by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ImageTestUtil.h"
#include "model/IPTCTags.h"
#include "model/ImageCollection.h"
#include "model/ImageItem.h"
#include "model/ImageTags.h"
#include "model/MetadataServices.h"
#include "model/Options.h"
#include "model/PersonalTags.h"
#include "model/RenameSettings.h"
#include "model/SlideShowScript.h"
#include "model/TagSubstitution.h"
#include "model/WordParser.h"
#include "model/core/MetaClass.h"
#include "platform/DateText.h"
#include "platform/DateTime.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

// The parser fills its own word list and this returns a copy of its lines; the parser keeps its
// settings and last text between calls.
std::vector<std::string> WordsOf(TWordParser& Parser, const std::string& Text) {
  Parser.Parse(Text);
  return Parser.Words()->Lines();
}

// --- Word parser ---

TEST(WordParserTest, SeparatorsAreTheFifteenPunctuationAndControlCharacters) {
  TWordSeparators S;
  // The first separator is a space and the last is the NUL character.
  ASSERT_EQ(S.Count(), 15);
  EXPECT_EQ(S[0], " ");
  EXPECT_EQ(S[14], std::string(1, '\0'));
  TWordParser P;
  // The NUL is appended separately because a string literal would end at it; the expected words
  // show that apostrophes, brackets, quotes, tabs, line breaks and the NUL all split or vanish.
  EXPECT_EQ(WordsOf(P, std::string("Hello, world! (it's) a;b:c?d\te\r\nf.g\"h") + '\0' + "i"),
            (std::vector<std::string>{"Hello", "world", "it", "s", "a", "b", "c", "d", "e", "f",
                                      "g", "h", "i"}));
}

TEST(WordParserTest, BlocksSkipsAndTheKeptText) {
  TWordBlock Block;
  // A new block starts with NUL as both its start and end marker.
  EXPECT_EQ(Block.StartChar(), std::string(1, '\0'));
  EXPECT_EQ(Block.EndChar(), std::string(1, '\0'));

  TWordParser P;
  P.AddIgnoreBlock("{", "}");
  // Ignore blocks nest: "{b {c} d}" is dropped whole because the inner pair is counted, while the
  // unclosed "{f" stays as a word together with its brace.
  EXPECT_EQ(WordsOf(P, "a {b {c} d} e {f"), (std::vector<std::string>{"a", "e", "{f"}));

  TWordParser Search;
  Search.AddSearchBlock("[", "]");
  // Search blocks keep only the bracketed texts, markers and nested brackets included; the words
  // outside them are dropped.
  EXPECT_EQ(WordsOf(Search, "x [ab] y [c[d]e] z"), (std::vector<std::string>{"[ab]", "[c[d]e]"}));
  EXPECT_EQ(Search.SearchBlocks()->Name(), "Searchblocks");
  EXPECT_EQ(Search.Ignores()->Name(), "Ignores");
  // FindByStart returns the same block that index 0 gives.
  EXPECT_EQ(Search.SearchBlocks()->FindByStart("["), Search.SearchBlocks()->GetBlock(0));

  TWordParser Skip;
  Skip.SkipChars()->Add("-");
  // Skip characters are removed inside a word, so "a-b" joins into "ab" instead of splitting.
  EXPECT_EQ(WordsOf(Skip, "a-b c"), (std::vector<std::string>{"ab", "c"}));
  // An empty text parses the text already set again.
  EXPECT_EQ(WordsOf(Skip, ""), (std::vector<std::string>{"ab", "c"}));
  TStringList Mine;
  // With a second argument, Parse writes its words into the caller's list.
  Skip.Parse("x y", &Mine);
  EXPECT_EQ(Mine.Lines(), (std::vector<std::string>{"x", "y"}));
}

TEST(WordParserTest, LiteralRangesNeverOpenOrCloseBlocks) {
  TWordParser P;
  // With no separators the whole text stays one word, so only the block handling changes the
  // result.
  P.Separators()->Clear();
  P.AddIgnoreBlock("<", ">");
  P.SetLiteralRanges({{1, 2}, {4, 5}});
  // The first '<' at index 1 lies in a literal range and stays as text, while "<c>" at indices 3
  // to 5 is removed as an ignore block.
  EXPECT_EQ(WordsOf(P, "a<b<c>d"), (std::vector<std::string>{"a<bd"}));
}

// --- Substitution ---

TEST(SubstituteTagsTest, LongestTagFirstMissingValuesEmptyUnknownTagsStay) {
  const std::vector<std::string> Tags = {"%d", "%dd", "%Name", "%Gone"};
  // Values has one entry fewer than Tags, so "%Gone" has no value and is replaced by empty text.
  const std::vector<std::string> Values = {"5", "05", "Anna"};
  struct TCase {
    const char* Text;
    const char* Expected;
  } Cases[] = {
      {"%dd-%d", "05-5"},           {"%DD %NAME %name", "05 Anna Anna"}, {"[%Gone]", "[]"},
      {"%Unknown %", "%Unknown %"}, {"  \t%Name\r\n ", "Anna"},          {"", ""},
  };
  // The cases show that "%dd" wins over its prefix "%d", that tags match regardless of case, that
  // unknown tags and a bare % stay, and that surrounding blanks and line breaks are trimmed.
  for (const TCase& C : Cases)
    EXPECT_EQ(SubstituteTags(C.Text, Tags, Values), C.Expected) << C.Text;
}

TEST(SubstituteTagsTest, DeleteBlocksNestedUnbalancedAndFromValues) {
  const std::vector<std::string> Tags = {"%On", "%/On", "%Off", "%/Off", "%Data"};
  // %On and %/On become empty text and so keep their enclosed text, while %Off and %/Off become
  // the delete markers and remove it; %Data holds tag and marker text.
  const std::vector<std::string> Values = {"", "", kDeleteStart, kDeleteEnd,
                                           "50%d <_delete>x</_delete> %Off"};
  struct TCase {
    const char* Text;
    const char* Expected;
  } Cases[] = {
      {"%On[on]%/On%Off[off]%/Off", "[on]"},
      {"a%Off%/Off b", "a b"},
      {"a<_delete>b<_DELETE>c</_delete>d</_delete>e", "ae"},
      {"a%Off b%Off c%/Off d%/Off e", "a e"},
      {"a<_delete>b", "a<_delete>b"},
      {"a</_delete>b", "a</_delete>b"},
      {"a<_delete>b<_delete>c</_delete>d", "a<_delete>bd"},
      {"a%Off b", "a<_delete> b"},
      // A value is data: tags and markers inside it stay as they are.
      {"[%Data]", "[50%d <_delete>x</_delete> %Off]"},
      {"%Off[%Data]%/Off!", "!"},
  };
  // Nested markers pair by depth regardless of case; a start or end marker without a partner stays
  // as text, and an extra inner start leaves the outer start visible, as in "a<_delete>bd".
  for (const TCase& C : Cases)
    EXPECT_EQ(SubstituteTags(C.Text, Tags, Values), C.Expected) << C.Text;
}

TEST(SubstituteTagsTest, HugeTagNamesAndManyMarkersEndQuickly) {
  const std::string Long = "%Q" + std::string(10000, 'q');
  // The known tag "%Q" is replaced even though letters follow it, and the 10000 trailing
  // characters stay.
  EXPECT_EQ(SubstituteTags("a " + Long + " b", {"%Q"}, {"x"}),
            "a x" + std::string(10000, 'q') + " b");
  EXPECT_EQ(SubstituteTags(Long, {"%R"}, {"x"}), Long);
  std::string Many;
  for (int I = 0; I < 5000; ++I) Many += "<_delete>";
  // With no tags at all, 5000 unmatched start markers must come back unchanged.
  EXPECT_EQ(SubstituteTags(Many + "z", {}, {}), Many + "z");
}

// --- Image tags ---

class ImageTagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The locale and format settings are fixed so the date and number texts expected below do not
    // depend on the machine.
    setenv("LC_ALL", "C", 1);
    SavedFormats = FormatSettings();
    // The process-wide format settings are replaced only after the old value is saved, so TearDown
    // can put it back.
    FormatSettings() = TFormatSettings{'.', "dd/mm/yyyy"};
    Dir = test::ItemScratchDir();
    File = (fs::path(Dir) / "holiday.2005.JPG").string();
    // The file holds no picture data; its EXIF and IPTC values come only from the hooks set below.
    test::WriteBytes(File, "not really a picture");
    TMetadataServices S;
    // The hooks capture this, so a test can change the Exif and Iptc members before filling and
    // the hooks read the changed values; a tag that is not found leaves Text empty and returns
    // false.
    S.ReadExifText = [this](const std::string&, const std::string& Tag, std::string& Text) {
      Text.clear();
      for (const auto& [Name, Value] : Exif)  // the EXIF table's names ignore case
        if (SameText(Name, Tag)) Text = Value;
      return !Text.empty();
    };
    S.HasExif = [this](const std::string&) { return !Exif.empty(); };
    S.ExifSummaryLine = [this](const std::string&) {
      return Exif.empty() ? std::string() : std::string("Canon-EOS 2006:03:05 50mm F2.8");
    };
    // The previous services are kept so TearDown can restore them.
    PreviousMetadata = SetMetadataServices(std::move(S));
    TIPTCServices I;
    I.Table = {{80, "ByLine", "Artist/ByLine", 32}, {90, "City", "City", 32}};
    // ReadRecord reports success every time and hands out the current Iptc member.
    I.ReadRecord = [this](const std::string&, std::vector<TIPTCFileTag>& Tags) {
      Tags = Iptc;
      return true;
    };
    PreviousIptc = SetIPTCServices(std::move(I));
    Item.SetFileName(File);
    Item.SetPhotoDate(EncodeDateTime({2006, 3, 5, 8, 7, 9}));
    Item.SetFileStamp(EncodeDateTime({2007, 11, 12, 13, 14, 16}));
    Item.SetImageSize("3008x2000");
    Item.SetFileSize(123456);
    Item.SetImageName("Harbour");
    Item.ImageDescription()->SetLines({"Boats at dawn", "second line"});
    Item.SetUDF1("(c) Anna");
    Item.SetUDF2("Anna Example");
    Item.SetUDF3("Zürich – 東京");
    // UDF5 holds tag and marker text to show that values are inserted as they stand.
    Item.SetUDF5("50%d <_delete>x");
  }
  // TearDown restores the services, the format settings and the environment that SetUp changed.
  void TearDown() override {
    SetMetadataServices(std::move(PreviousMetadata));
    SetIPTCServices(std::move(PreviousIptc));
    FormatSettings() = SavedFormats;
    unsetenv("LC_ALL");
  }
  // Items are numbered from 1 with length 0, and the fixture item belongs to no collection, so
  // %ImageNumber gives "1".
  std::string Fill(const std::string& Template) { return Item.FillTemplate(Template, 1, 0); }

  std::string Dir, File;
  TImageItem Item;
  std::map<std::string, std::string> Exif = {{"Model", "Canon EOS 5D"}, {"Make", "Canon"}};
  std::vector<TIPTCFileTag> Iptc = {{80, "Anna Example"}};
  TFormatSettings SavedFormats;
  TMetadataServices PreviousMetadata;
  TIPTCServices PreviousIptc;
};

TEST_F(ImageTagsTest, EveryTagFamily) {
  struct TCase {
    const char* Template;
    const char* Expected;
  } Cases[] = {
      {"%FileName.%FileExtension", "holiday.2005.JPG"},
      {"%filename|%FILEEXTENSION", "holiday.2005|JPG"},
      {"%yyyy-%mm-%dd %hh%nn", "2006-03-05 0807"},
      {"%d/%m", "5/3"},
      {"%yy %h:%n:%s %ss %mmm %am", "06 8:7:9 09 Mar AM"},
      {"%ImageWidth|%ImageHeight|%ImageDimension|%ImageFileSize", "3008|2000|3008x2000|123456"},
      {"%ImageName: %ImageDescription", "Harbour: Boats at dawn\r\nsecond line"},
      {"%ImageCopyright/%ImageArtist/%ImageUDF1/%ImageUDF2",
       "(c) Anna/Anna Example/(c) Anna/Anna Example"},
      {"[%ImageUDF4]", "[]"},
      {"Ü %ImageUDF3 ü", "Ü Zürich – 東京 ü"},
      {"%ImageUDF5!", "50%d <_delete>x!"},
      {"%ImageNumber", "1"},
      {"%ImageFileStamp", "12.11.2007 13:14:16"},
      {"%ImagePhotoDate", "05.03.2006 08:07:09"},
      {"%ImageEXIF", "Canon-EOS 2006:03:05 50mm F2.8"},
      {"%exif:Model by %iptc:ByLine", "Canon EOS 5D by Anna Example"},
      {"%EXIF:model %exif:Make %exif:MakerNote", "Canon EOS 5D Canon unknown"},
      {"%exif:Lens in %iptc:City", "unknown in unknown"},
      {"%exif: %exif:1", "%exif: %exif:1"},
      {"%EXIFExists[has exif]%/EXIFExists%NotEXIFExists[no exif]%/NotEXIFExists", "[has exif]"},
      {"%IPTCExists[iptc]%/IPTCExists%NotIPTCExists[none]%/NotIPTCExists", "[iptc]"},
      {"%Whatever %", "%Whatever %"},
      {"  %FileName\r\n", "holiday.2005"},
  };
  // The extension is taken after the last dot; both stamp tags use a day.month.year text despite
  // the dd/mm/yyyy setting; %exif: and %iptc: look names up through the hooks and give "unknown"
  // when absent, while "%exif:" with no name or followed by a digit stays as text.
  for (const TCase& C : Cases) EXPECT_EQ(Fill(C.Template), C.Expected) << C.Template;
}

TEST_F(ImageTagsTest, WithoutExifIptcOrFile) {
  // With both maps empty, HasExif answers false and ReadRecord hands out no tags.
  Exif.clear();
  Iptc.clear();
  EXPECT_EQ(Fill("%EXIFExists[has exif]%/EXIFExists%NotEXIFExists[no exif]%/NotEXIFExists"),
            "[no exif]");
  EXPECT_EQ(Fill("%IPTCExists[iptc]%/IPTCExists%NotIPTCExists[none]%/NotIPTCExists"), "[none]");
  // An enabled block with nothing inside collapses, leaving "a b".
  EXPECT_EQ(Fill("a%EXIFExists%/EXIFExists b"), "a b");
  EXPECT_EQ(Fill("[%ImageEXIF]"), "[]");
  EXPECT_EQ(Fill("%exif:Model"), "unknown");

  TImageItem Bare;
  // A new item with no file name set keeps %exif: and %iptc: tags as text instead of giving
  // "unknown".
  EXPECT_EQ(Bare.FillTemplate("%exif:Model %iptc:ByLine", 1, 0), "%exif:Model %iptc:ByLine");
  Bare.SetFileName("C:\\Pics\\holiday.2005.JPG");
  Bare.SetPhotoDate(1);
  // The default rename mask on a backslash path gives back the plain file name with its extension.
  EXPECT_EQ(Bare.FillTemplate(TRenameSettings().Mask(), 1, 0), "holiday.2005.JPG");
  Bare.SetFileName((fs::path(Dir) / "README").string());
  // A name without a dot still gets the dot from the template, with an empty extension after it.
  EXPECT_EQ(Bare.FillTemplate("%FileName.%FileExtension", 1, 0), "README.");
  Bare.SetImageSize("3008");
  // An image size without an 'x' gives empty width and height.
  EXPECT_EQ(Bare.FillTemplate("[%ImageWidth|%ImageHeight]", 1, 0), "[|]");
}

TEST_F(ImageTagsTest, BadTemplatesGiveTheirTextAndEnd) {
  const std::string Name(10000, 'q');
  EXPECT_EQ(Fill("%Q" + Name), "%Q" + Name);
  EXPECT_EQ(Fill("%exif:" + Name), "unknown");
  // With EXIF present, %NotEXIFExists becomes a start marker with no partner, which stays as
  // visible text.
  EXPECT_EQ(Fill("%EXIFExists%NotEXIFExists tail"), "<_delete> tail");
  // A value holding its own tag is inserted once.
  Exif["Model"] = "%exif:Model %d";
  // A value holding its own tag is inserted once and not scanned again.
  EXPECT_EQ(Fill("%exif:Model"), "%exif:Model %d");
}

TEST(ImageNumberTest, PaddedToTheLengthOrTheCountsDigits) {
  TImageItems Items(nullptr);
  for (int I = 0; I < 120; ++I) Items.AddItem();
  const TImageItem& Eighth = *Items.GetImageItem(7);
  // 120 items take three digits, so the eighth item (index 7) is padded to "008".
  EXPECT_EQ(ImageNumberText(Eighth, 1, 0), "008");
  EXPECT_EQ(ImageNumberText(Eighth, 1, 5), "00008");
  // The start number is added to the index: 100 plus 7 gives "107".
  EXPECT_EQ(ImageNumberText(Eighth, 100, 0), "107");
  // A length shorter than the number pads nothing and cuts nothing.
  EXPECT_EQ(ImageNumberText(Eighth, 1, 1), "8");
  // A requested length of 100000 is capped at 255 characters.
  EXPECT_EQ(ImageNumberText(Eighth, 1, 100000).size(), 255u);
  TImageItem Alone;
  EXPECT_EQ(ImageNumberText(Alone, 1, 0), "1");
  EXPECT_EQ(ImageNumberText(Alone, 1, 3), "001");
}

TEST(PersonalTagsTest, OptionsValuesAndToday) {
  TOptions O;
  O.SetPersonalName("Anna Example");
  O.SetPersonalEMail("anna@example.org");
  O.SetPersonalWebSite("https://example.org");
  O.SetPersonalPhone("+49 30 1234");
  O.SetPersonalAddress("Hafenstraße 1");
  O.SetPersonalCompany("Example GmbH");
  O.PersonalNotes()->SetLines({"one", "two"});
  EXPECT_EQ(FillPersonalTags(O, "%PersonalName <%PersonalEMail> %PersonalWebsite %PersonalPhone"),
            "Anna Example <anna@example.org> https://example.org +49 30 1234");
  EXPECT_EQ(FillPersonalTags(O, "%PersonalAddress, %PersonalCompany"),
            "Hafenstraße 1, Example GmbH");
  EXPECT_EQ(FillPersonalTags(O, "%PersonalNotes"), "one\r\ntwo");
  const std::string Before = LocaleDateText(NowDateTime());
  const std::string Today = FillPersonalTags(O, "%Today");
  // The date is taken before and after the call, so a change of day during the call still passes.
  EXPECT_TRUE(Today == Before || Today == LocaleDateText(NowDateTime())) << Today;
}

TEST(SlideShowScriptTest, TagsFilledAndNamesEscaped) {
  const std::string& Page = SlideShowScript();
  // The unfilled page must hold its placeholders and fixed script parts.
  for (const char* Part : {"%SlideShowSpeed", "%SlideShowLoop", "%SlideShowImages", "SSframe",
                           "SlideFrame", "FadeTime = 2000",
                           "Your browser does not support frames. Unfortunately you can not view "
                           "this page."})
    EXPECT_NE(Page.find(Part), std::string::npos) << Part;
  const std::string Filled =
      FillSlideShowScript(3000, true, {{"page1.htm", "img1.jpg"}, {"it's.htm", "a</script>.jpg"}});
  EXPECT_EQ(Filled.find("%SlideShow"), std::string::npos);
  EXPECT_NE(Filled.find("ShowTime = FadeTime + 3000;"), std::string::npos);
  EXPECT_NE(Filled.find("var Loop = true;"), std::string::npos);
  EXPECT_NE(Filled.find("Pages[0] = ['page1.htm', 'img1.jpg'];\r\n"), std::string::npos);
  // The quote and angle brackets become \x escapes, so a name cannot close the quoted string or
  // the script element early.
  EXPECT_NE(Filled.find("Pages[1] = ['it\\x27s.htm', 'a\\x3c/script\\x3e.jpg'];"),
            std::string::npos);
  // An empty page list and a negative speed still produce a page; only the loop value is checked.
  EXPECT_NE(FillSlideShowScript(-5, false, {}).find("var Loop = false;"), std::string::npos);
}

}  // namespace
}  // namespace vev
