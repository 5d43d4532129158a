/*
 * Checks the smaller settings and metadata classes one at a time: defaults after construction, how
 * setters clamp or rewrite values, and round trips through the binary and text object forms or a
 * settings model file. The IPTC fixture swaps the process-wide IPTC services for an in-memory
 * table and record and restores the previous services afterwards, so reading and writing tags
 * touches no real metadata. The HTML template tests cover default markup, the move of older resize
 * values, resources and their preview pictures, and quoting in comma text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ImageTestUtil.h"
#include "PeerRequirement.h"
#include "model/HTMLTemplate.h"
#include "model/IPTCTags.h"
#include "model/ImageModelGlobals.h"
#include "model/RawSettings.h"
#include "model/RenameSettings.h"
#include "model/SaveSettings.h"
#include "model/Users.h"
#include "model/core/ComponentStream.h"
#include "model/core/ObjectText.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

TEST(SaveSettingsTest, DefaultsAndFileNameRules) {
  TSaveSettings S;
  EXPECT_EQ(S.OutputFormat(), ".JPG");
  EXPECT_EQ(S.JPGSaveQuality(), 98);
  EXPECT_FALSE(S.JPGProgressive());
  EXPECT_TRUE(S.JPGKeepExif());
  EXPECT_TRUE(S.JPGKeepIPTC());
  EXPECT_FALSE(S.UseICM());
  EXPECT_NE(S.ICMSettings(), nullptr);
  EXPECT_EQ(S.TifCompression(), TTiffCompression::tcLZW);
  struct TCase {
    const char* Name;
    const char* Stored;
    const char* Format;
  };
  // SetFileName with a savable extension sets OutputFormat to it in upper case: png gives .PNG and
  // Tiff gives .TIFF. Other extensions such as nef or psd are replaced by .JPG and the format
  // follows.
  for (const TCase& C :
       {TCase{"out.nef", "out.JPG", ".JPG"}, TCase{"out.png", "out.png", ".PNG"},
        TCase{"/a b/Ü.Tiff", "/a b/Ü.Tiff", ".TIFF"}, TCase{"/x/pic.psd", "/x/pic.JPG", ".JPG"}}) {
    TSaveSettings T;
    T.SetOutputFormat(".BMP");
    T.SetFileName(C.Name);
    EXPECT_EQ(T.FileName(), C.Stored) << C.Name;
    EXPECT_EQ(T.OutputFormat(), C.Format) << C.Name;
  }
  // With no extension, both the name and the previous format .BMP are kept.
  TSaveSettings NoExt;
  NoExt.SetOutputFormat(".BMP");
  NoExt.SetFileName("/x/noext");
  EXPECT_EQ(NoExt.FileName(), "/x/noext");
  EXPECT_EQ(NoExt.OutputFormat(), ".BMP");
}

TEST(RenameSettingsTest, DefaultsAndNumberOffset) {
  TRenameSettings R;
  EXPECT_EQ(R.Mask(), "%FileName.%FileExtension");
  EXPECT_FALSE(R.Unique());
  EXPECT_EQ(R.NumberOffset(), 1);
  EXPECT_EQ(R.NumberLength(), 0);
  // Offsets below 1 are raised to 1, and larger values are kept.
  for (auto [In, Out] : {std::pair{-5, 1}, std::pair{0, 1}, std::pair{1, 1}, std::pair{7, 7}}) {
    R.SetNumberOffset(In);
    EXPECT_EQ(R.NumberOffset(), Out) << In;
  }
}

TEST(UsersTest, LevelReadsBackInSteps) {
  TAuthorizationItem A;
  EXPECT_EQ(A.Level(), 100);
  // Levels round down to a multiple of 100 and are clamped to 0..400: 250 becomes 200, 399 becomes
  // 300, 9999 becomes 400 and -7 becomes 0.
  for (auto [In, Out] :
       {std::pair{250, 200}, std::pair{99, 0}, std::pair{0, 0}, std::pair{100, 100},
        std::pair{399, 300}, std::pair{400, 400}, std::pair{9999, 400}, std::pair{-7, 0}}) {
    A.SetLevel(In);
    EXPECT_EQ(A.Level(), Out) << In;
  }
  TlmUser U;
  EXPECT_EQ(U.UserName(), "");
  EXPECT_EQ(U.Authorization()->Catalog()->Level(), 100);
  EXPECT_EQ(U.Authorization()->Image()->Level(), 100);
  U.SetDefaultShare("/srv/share");
  U.Authorization()->User()->SetLevel(300);
  TlmUser Back;
  // Writes the user into the binary object form under the name "User" and reads it into a fresh
  // object, checking a nested authorization level.
  ReadObjectFromBinary(WriteObjectToBinary(U, "User"), Back);
  EXPECT_EQ(Back.DefaultShare(), "/srv/share");
  EXPECT_EQ(Back.Authorization()->User()->Level(), 300);
}

TEST(RawSettingsTest, Defaults) {
  TRawSettings R;
  EXPECT_FALSE(R.QuickInterpolation());
  EXPECT_FALSE(R.HalfSize());
  EXPECT_TRUE(R.AutoWB());
  EXPECT_TRUE(R.CustomWB());
  EXPECT_FLOAT_EQ(R.Gamma(), 0.7f);
  EXPECT_FLOAT_EQ(R.Brightness(), 1.0f);
  EXPECT_FLOAT_EQ(R.RedScale(), 1.0f);
  EXPECT_FLOAT_EQ(R.BlueScale(), 1.0f);
  EXPECT_EQ(R.ICMSettings()->SourceICSFile(), SRGBProfilePath());
  ASSERT_EQ(R.ColorBalance()->Count(), 3);
  const TColorLevels Levels = R.ColorBalance()->ToColorLevels();
  // Each of the three balance entries reads 0 for its colour, so the -1 default of LevelOf is
  // never used here.
  for (TAutoLevelColor C : {alcRed, alcGreen, alcBlue}) EXPECT_EQ(Levels.LevelOf(C, -1), 0);
  EXPECT_EQ(R.LevelsColors()->Count(), 0);
  EXPECT_EQ(R.AfterBrightness(), 0);
  EXPECT_FALSE(R.UseLevels());
}

// The file is removed before the assertions so that a failing check still leaves nothing behind.
// ColorBalance reads back as 3 entries, so loading does not append to the three defaults.
TEST(RawSettingsTest, ModelFileRoundTrips) {
  const fs::path File = fs::temp_directory_path() / "vev raw settings ü.vrs";
  TRawSettingsModel M;
  M.Settings()->SetGamma(0.45f);
  M.Settings()->ColorBalance()->GetValue(1)->SetValue(-12);
  M.Settings()->LevelsColors()->AddValue(alcBlue, 30);
  M.SaveToFile(File.string(), true);
  TRawSettingsModel Back;
  Back.LoadFromFile(File.string(), true);
  fs::remove(File);
  EXPECT_FLOAT_EQ(Back.Settings()->Gamma(), 0.45f);
  ASSERT_EQ(Back.Settings()->ColorBalance()->Count(), 3);
  EXPECT_EQ(Back.Settings()->ColorBalance()->GetValue(1)->Value(), -12);
  ASSERT_EQ(Back.Settings()->LevelsColors()->Count(), 1);
  EXPECT_EQ(Back.Settings()->LevelsColors()->GetValue(0)->Color(), alcBlue);
}

// A small IPTC table and a file record kept in memory.
class IPTCTagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TIPTCServices S;
    // Each row holds a tag number, name, description and maximum size.
    S.Table = {{5, "ObjectName", "Title", 64},
               {80, "ByLine", "Author", 32},
               {116, "Copyright", "Copyright notice", 128},
               {65, "OriginatingProgram", "Program", 32},
               {70, "ProgramVersion", "Version", 10}};
    // Reading any file returns the fixture's Record, whatever the file name.
    S.ReadRecord = [this](const std::string&, std::vector<TIPTCFileTag>& Tags) {
      Tags = Record;
      return true;
    };
    // Writing records the target name and replaces Record, so the test can read back what was
    // written.
    S.WriteRecord = [this](const std::string& Name, const std::vector<TIPTCFileTag>& Tags) {
      Written = Name;
      Record = Tags;
      return true;
    };
    // The previous services are kept so TearDown can restore them for later tests.
    Old = SetIPTCServices(S);
  }
  void TearDown() override { SetIPTCServices(Old); }
  std::vector<TIPTCFileTag> Record;
  std::string Written;
  TIPTCServices Old;
};

// An unknown name returns null and adds nothing. Names match regardless of case, setting a tag
// again returns the same object, and FindByNumber sees only tags that were actually added.
TEST_F(IPTCTagsTest, SetTagValueOnlyForTableNames) {
  TIPTCTags Tags;
  EXPECT_EQ(Tags.SetTagValue("NoSuchTag", "x"), nullptr);
  EXPECT_EQ(Tags.Count(), 0);
  TIPTCTag* T = Tags.SetTagValue("byline", "Ann");
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T->IPTCTagNumber(), 80);
  EXPECT_EQ(T->IPTCTagName(), "ByLine");
  EXPECT_EQ(T->MaxSize(), 32);
  EXPECT_EQ(T->IPTCTagDescription(), "Author");
  EXPECT_EQ(Tags.SetTagValue("ByLine", "Bo"), T);
  EXPECT_EQ(T->IPTCTagValue(), "Bo");
  EXPECT_EQ(Tags.FindByName("BYLINE"), T);
  EXPECT_EQ(Tags.FindByNumber(80), T);
  EXPECT_EQ(Tags.FindByNumber(5), nullptr);
}

// With true, values are trimmed ("  Beach  " becomes "Beach") and blank ones are skipped, so
// "kept" survives. With false, the blank value overwrites it as an empty string.
TEST_F(IPTCTagsTest, MergeFromSkipsEmptyValuesWhenAsked) {
  TIPTCTags From, Into;
  From.SetTagValue("ObjectName", "  Beach  ");
  From.SetTagValue("ByLine", "   ");
  Into.SetTagValue("ByLine", "kept");
  Into.MergeFrom(From, true);
  EXPECT_EQ(Into.FindByName("ObjectName")->IPTCTagValue(), "Beach");
  EXPECT_EQ(Into.FindByName("ByLine")->IPTCTagValue(), "kept");
  Into.MergeFrom(From, false);
  EXPECT_EQ(Into.FindByName("ByLine")->IPTCTagValue(), "");
}

TEST_F(IPTCTagsTest, ReadsAndWritesAFileRecord) {
  const std::string Dir = test::ItemScratchDir();
  const std::string File = Dir + "/photo.jpg";
  test::WriteBytes(File, "not really a jpeg");
  Record = {{5, "Sunset"}, {999, "unknown tag"}};
  TIPTCTags Tags;
  // Reading creates one tag per table row, 5 in all, and drops record number 999, which has no
  // row.
  EXPECT_TRUE(Tags.ReadFromFile(File, false));
  EXPECT_EQ(Tags.Count(), 5);  // every table tag, the unknown one left out
  EXPECT_EQ(Tags.FindByName("ObjectName")->IPTCTagValue(), "Sunset");
  Tags.SetTagValue("ByLine", "Ann");
  ASSERT_TRUE(Tags.WriteToFile(File));
  EXPECT_EQ(Written, File);
  auto Value = [&](int32_t N) {
    for (const TIPTCFileTag& T : Record)
      if (T.Number == N) return T.Value;
    return std::string("<none>");
  };
  EXPECT_EQ(Value(5), "Sunset");
  EXPECT_EQ(Value(80), "Ann");
  // The written record also holds tag 65, filled by the writer itself, besides the two values that
  // were set.
  EXPECT_EQ(Value(65), "lumora - Image Manager and Web Publisher");
  // A PNG carries no metadata: nothing is written.
  Written.clear();
  // For a PNG the write returns false without calling the write service, so Written stays empty.
  EXPECT_FALSE(Tags.WriteToFile(Dir + "/photo.png"));
  EXPECT_EQ(Written, "");
}

TEST(IPTCMappingTest, DetailHoldsAnItemAndTags) {
  TImageIPTCMappings Map;
  TImageIPTCMapping* M = Map.AddMapping("ImageName", "ObjectName");
  EXPECT_EQ(M->ImageField(), "ImageName");
  EXPECT_EQ(M->IPTCField(), "ObjectName");
  TImageDetail D;
  EXPECT_EQ(D.DetailName(), "");
  EXPECT_EQ(D.ImageItem()->FileName(), "");
  EXPECT_EQ(D.IPTCTags()->Count(), 0);
}

TEST(HTMLTemplateTest, NewTemplateHasItsDefaults) {
  THTMLTemplate T;
  EXPECT_EQ(T.TemplateCols(), 5);
  EXPECT_EQ(T.TemplateRows(), 4);
  EXPECT_EQ(T.Pattern()->Bitmap().Width(), 5);
  EXPECT_EQ(T.Pattern()->Bitmap().Height(), 4);
  EXPECT_EQ(T.Pattern()->Bitmap().Pixel(2, 2), 16750399);
  EXPECT_EQ(T.TemplateBackColor(), RGB(255, 167, 63));
  EXPECT_EQ(T.ThumbSize(), 100);
  EXPECT_EQ(T.HTMLExtension(), ".htm");
  EXPECT_EQ(T.PasseParToutColor(), 0xF0FBFF);
  EXPECT_EQ(T.InprintLocation(), olUpperLeft);
  EXPECT_EQ(T.InprintOffsetX(), 10);
  EXPECT_EQ(T.InprintOffsetY(), 5);
  EXPECT_EQ(T.ColorScheme1(), 0x800000);
  EXPECT_EQ(T.ColorScheme5(), 0x0000FF);
  EXPECT_EQ(T.Resources()->Name(), "HTML Resources");
  EXPECT_EQ(T.ResizeSettings()->Width(), 480);
  EXPECT_EQ(T.ResizeSettings()->Height(), 480);
  EXPECT_EQ(T.ResizeSettings()->Filter(), ifTriangle);
  // The body is comma text: each element is quoted and its inner quotes are doubled.
  EXPECT_EQ(T.TemplateBody(),
            "\"%<tr>\",\"<td align=\"\"center\"\">\",\"<a "
            "href=\"\"%FullImageHTMLFileName\"\">\",\"<img border=\"\"0\"\" "
            "src=\"\"%ThumbFileName\"\" alt=\"\"%ImageDimension "
            "(%ImageFileSize)\"\">\",\"</a>\",\"</td>\",\"%</tr>\"");
  EXPECT_EQ(T.TemplateFooter(), T.GalleryFooter());
  EXPECT_EQ(T.TemplateFooter().rfind("\"</table>\",", 0), 0u);
  EXPECT_EQ(T.AlbumHeader().find("<h1>Photo Album %AlbumName</h1>") != std::string::npos, true);
}

// The older setters move their values into ResizeSettings, with ImageSize applied to both width
// and height, and ImageSize itself reads 0 afterwards.
TEST(HTMLTemplateTest, OlderResizeValuesMoveIntoTheSettings) {
  THTMLTemplate T;
  T.SetImageSize(640);
  T.SetFilter(ifBell);
  T.SetFormat(ifGray256);
  T.SetInterpolated(true);
  TResizeSettings* R = T.ResizeSettings();
  EXPECT_EQ(R->Width(), 640);
  EXPECT_EQ(R->Height(), 640);
  EXPECT_EQ(R->Filter(), ifBell);
  EXPECT_EQ(R->Format(), ifGray256);
  EXPECT_TRUE(R->Interpolated());
  EXPECT_EQ(T.ImageSize(), 0);
}

TEST(HTMLTemplateTest, ResourcesKeepTheirDataAndSaveToAFolder) {
  THTMLTemplate T;
  auto* R = static_cast<THTMLResource*>(T.Resources()->AddObject());
  R->SetResourceName("style");
  R->SetExtension(".css");
  R->Data().WriteBuffer("body { color: red }", 19);
  EXPECT_EQ(R->DisplayHeight(), 21);
  // FindResource matches regardless of case.
  EXPECT_EQ(T.Resources()->FindResource("STYLE"), R);
  EXPECT_EQ(T.Resources()->FindResource("other"), nullptr);

  const std::vector<uint8_t> Binary = WriteObjectToBinary(T, "Template");
  // The resource data and pattern pixels survive both the direct binary form and a trip through
  // text and back to binary.
  for (const std::vector<uint8_t>& Form :
       {Binary, ObjectTextToBinary(ObjectBinaryToText(Binary))}) {
    THTMLTemplate Back;
    ReadObjectFromBinary(Form, Back);
    ASSERT_EQ(Back.Resources()->Count(), 1);
    const THTMLResource* B = Back.Resources()->GetResource(0);
    EXPECT_EQ(std::string(B->Data().Data().begin(), B->Data().Data().end()), "body { color: red }");
    EXPECT_EQ(Back.Pattern()->Bitmap().Pixel(4, 3), 16750399);
  }
  const std::string Dir = test::ItemScratchDir() + "/web site";
  std::string FileName;
  // The "web site" subfolder does not exist beforehand. The file is written as prefix + name +
  // extension inside it.
  R->SaveToFolder(Dir, "pre_", FileName);
  EXPECT_EQ(FileName, Dir + "/pre_style.css");
  std::ifstream In(FileName);
  std::string Content((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Content, "body { color: red }");
  THTMLResource Copy;
  Copy.Assign(R);
  EXPECT_EQ(Copy.Data().Size(), 19);
}

TEST(HTMLTemplateTest, ResourcePicturesShowTheirData) {
  test::EnsureFormats();
  const std::string Png = test::ItemScratchDir() + "/r.png";
  test::WriteGradientFile(Png, "*.png", 7, 5);
  std::ifstream In(Png, std::ios::binary);
  const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // Cases: a picture extension in either case decodes to the real 7 by 5 size. A non-picture
  // extension or data that does not decode gives the 100 by 100 placeholder. Empty data gives 32
  // by 32 whatever the extension.
  struct TCase {
    const char* Extension;
    std::string Data;
    int Width, Height;  // 100 by 100: the placeholder
  } Cases[] = {
      {".png", Bytes, 7, 5},           {".PNG", Bytes, 7, 5}, {".css", "body {}", 100, 100},
      {".png", "not a png", 100, 100}, {".png", "", 32, 32},  {"", "", 32, 32},
  };
  for (const TCase& C : Cases) {
    THTMLResource R;
    R.SetExtension(C.Extension);
    R.Data().WriteBuffer(C.Data.data(), static_cast<int64_t>(C.Data.size()));
    TPictureObject Picture;
    // The picture starts at 3 by 3, so each expected size shows that LoadPicture replaced it.
    Picture.Bitmap().SetSize(3, 3);
    R.LoadPicture(Picture);
    EXPECT_EQ(Picture.Bitmap().Width(), C.Width) << C.Extension << " " << C.Data.size();
    EXPECT_EQ(Picture.Bitmap().Height(), C.Height) << C.Extension << " " << C.Data.size();
    // LoadPicture leaves the resource's data size unchanged.
    EXPECT_EQ(R.Data().Size(), static_cast<int64_t>(C.Data.size()));
  }
}

TEST(HTMLTemplateTest, AGifResourceShowsItsPictureOnlyWhenItHasOneFrame) {
  test::EnsureFormats();
  const std::string Suite = "/usr/libexec/installed-tests/gdk-pixbuf/test-images/gif-test-suite/";
  VEV_REQUIRE_PEER(std::filesystem::exists(Suite), "gdk-pixbuf-tests");
  // Both are 2 x 2 pictures; the animation has four frames.
  for (auto [Name, Side] : {std::pair{"transparent.gif", 2}, std::pair{"animation.gif", 100}}) {
    std::ifstream In(Suite + Name, std::ios::binary);
    const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    THTMLResource R;
    R.SetExtension(".gif");
    R.Data().WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    TPictureObject Picture;
    R.LoadPicture(Picture);
    EXPECT_EQ(Picture.Bitmap().Width(), Side) << Name;
    EXPECT_EQ(Picture.Bitmap().Height(), Side) << Name;
  }
}

// An empty list gives an empty string. Otherwise each element is quoted, inner quotes are doubled,
// and elements are joined by commas.
TEST(HTMLTemplateTest, CommaTextDoublesQuotes) {
  EXPECT_EQ(CommaText({}), "");
  EXPECT_EQ(CommaText({"a", "say \"hi\""}), "\"a\",\"say \"\"hi\"\"\"");
}

}  // namespace
}  // namespace vev
