/*
 * Tests the TEffectProcessor operations that read or write image files. Lossless JPEG rotation is
 * compared with the jpegtran tool, and the tests also cover renaming with a sidecar, saving
 * copies, saving over the item's file, loading another file into an item, writing IPTC tags, a
 * settings-driven polarize and format conversion. SetUpTestSuite initialises the raster, format,
 * image-model and metadata libraries once, before any test runs. Each test then gets a fresh
 * folder for its process and test name, and fixtures from VEV_TEST_DATA are copied into it so that
 * only the copies change. Counters hooked on OnEffectApplied and OnImageFileChanged check how many
 * notifications each operation raises.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "CommandOutput.h"
#include "FileBytes.h"
#include "PeerRequirement.h"
#include "effects/EffectProcessor.h"
#include "formats/FormatsLibrary.h"
#include "formats/JpegGraphic.h"
#include "metadata/item/MetadataLibrary.h"
#include "model/IPTCTags.h"
#include "model/ImageModel.h"
#include "model/MetadataServices.h"
#include "model/SaveSettings.h"
#include "platform/SettingsStore.h"
#include "raster/RasterLibrary.h"
#include "raster/RasterRoutines.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

using test::ReadFileBytes;

// Writes the text byte for byte; the temporary stream is flushed and closed at the end of the
// statement, so the file is complete when the next line runs.
void WriteText(const fs::path& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}

// The bytes from the picture's start-of-scan marker to the end of the file
// (a single scan: the marker cannot occur inside entropy-coded data).
std::string ScanData(const std::string& Jpeg) {
  const size_t At = Jpeg.rfind("\xFF\xDA");  // after the EXIF thumbnail's
  // An empty result when no marker is found lets the callers assert that a scan exists before
  // comparing two files.
  return At == std::string::npos ? std::string() : Jpeg.substr(At);
}

// Reads the EXIF orientation through the metadata services; 0 stands for "no value" both when no
// reader is installed and when the read fails.
int Orientation(const std::string& File) {
  int Value = 0;
  const TMetadataServices S = MetadataServices();
  return S.ReadOrientation && S.ReadOrientation(File, Value) ? Value : 0;
}

// Each test works in its own folder under the temporary directory, so tests never see each other's
// files.
class EffectFilesTest : public ::testing::Test {
 protected:
  // Runs once before the first test; items, formats and metadata are used by every test below and
  // need these libraries set up.
  static void SetUpTestSuite() {
    InitializeRasterLibrary();
    RegisterFormats();
    InitializeImageModel();
    InitializeMetadata();
  }
  // The process id keeps two runs of the binary apart; the first remove_all clears whatever an
  // earlier aborted run with the same id left behind.
  void SetUp() override {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir = fs::temp_directory_path() / ("vev-effectfiles-" + std::to_string(::getpid())) /
          Info->name();
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  // Removes the per-process parent folder as well; the error_code overload keeps a failure here
  // from throwing during teardown.
  static void TearDownTestSuite() {
    std::error_code Ec;
    fs::remove_all(fs::temp_directory_path() / ("vev-effectfiles-" + std::to_string(::getpid())),
                   Ec);
  }
  // Copies a fixture from VEV_TEST_DATA into the test folder under the new name, replacing an
  // earlier copy, and returns its full path.
  std::string Copy(const std::string& From, const std::string& As) {
    const fs::path Target = Dir / As;
    fs::copy_file(fs::path(VEV_TEST_DATA) / From, Target, fs::copy_options::overwrite_existing);
    return Target.string();
  }
  fs::path Dir;
};

}  // namespace

TEST_F(EffectFilesTest, LosslessRotationGivesTheScanDataOfJpegtran) {
  // Needs jpegtran on the PATH, found with the shell's command -v, because its output is the
  // reference.
  VEV_REQUIRE_PEER(test::CommandOutput("command -v jpegtran") != "", "jpegtran");
  // 16 x 16 with EXIF and an EXIF thumbnail, and 37 x 29 (partial edge
  // blocks, trimmed as jpegtran -trim does).
  TDibGraphic Odd;
  // The gradient gives every block different content. 37 and 29 are not multiples of 8, so the
  // right and bottom edges have partial blocks.
  Odd.NewImage(37, 29, ifTrueColor, nullptr, 0, 0);
  for (int Y = 0; Y < 29; ++Y)
    for (int X = 0; X < 37; ++X) Odd.SetPixel(X, Y, RgbValue(X * 7, Y * 9, (X * Y) & 0xFF));
  const std::string OddFile = (Dir / "odd.jpg").string();
  TImageItem::SaveGraphic(Odd, "", TTiffCompression::tcLZW, false, 0, 90, false, false, OddFile);
  // Each pair is our angle and the value for jpegtran's -rotate, which takes only clockwise 90,
  // 180 or 270, so -90 becomes 270.
  const std::pair<double, int> Cases[] = {{90, 90}, {180, 180}, {-90, 270}, {270, 270}};
  for (const std::string& Source :
       {std::string(VEV_TEST_DATA) + "/metadata/item/camera-ii.jpg", OddFile})
    for (const auto& [Degrees, Peer] : Cases) {
      // Every case starts from a fresh copy because the lossless rotation rewrites the file in
      // place.
      const std::string File = (Dir / "turn.jpg").string();
      fs::copy_file(Source, File, fs::copy_options::overwrite_existing);
      const std::string Reference = (Dir / "reference.jpg").string();
      int Status = 0;
      // -copy all keeps every marker segment and -trim drops partial edge blocks that cannot be
      // turned losslessly, which is the behaviour the rotation must match.
      test::CommandOutput("jpegtran -copy all -trim -rotate " + std::to_string(Peer) + " '" + File +
                              "' > '" + Reference + "'",
                          &Status);
      ASSERT_EQ(Status, 0);
      TImageItem Item;
      Item.SetFileName(File);
      TEffectProcessor P;
      int Applied = 0, Changed = 0;
      P.OnEffectApplied = [&Applied](TImageItem*) { ++Applied; };
      P.OnImageFileChanged = [&Changed](TImageItem*) { ++Changed; };
      // The true argument asks for the lossless path, which works on the item's file rather than
      // on loaded pixels.
      P.Rotate(Item, true, clWhite, Degrees);
      EXPECT_EQ(Applied, 1);
      // One lossless rotation raises one effect notification and two file-changed notifications.
      EXPECT_EQ(Changed, 2);
      const std::string Ours = ReadFileBytes(File), Theirs = ReadFileBytes(Reference);
      ASSERT_FALSE(ScanData(Ours).empty());
      // Only the bytes from the picture's own start-of-scan marker onward are compared, so
      // differences in the marker segments before it do not count.
      EXPECT_TRUE(ScanData(Ours) == ScanData(Theirs)) << Source << " " << Degrees;
      EXPECT_GT(Item.ThumbStream().Size(), 0);
      // Not loaded before: still not loaded.
      EXPECT_TRUE(Item.Graphic()->IsEmpty());
    }
}

TEST_F(EffectFilesTest, LosslessRotationKeepsTheOrientationAndTurnsTheExifThumbnail) {
  // 9 x 7 with EXIF orientation 6 and an EXIF thumbnail.
  // The picture is 9 x 7 in blocks of 8: a partial edge block that would
  // land inside the turned picture is trimmed.
  struct TCase {
    double Degrees;
    bool Quarter;
    int Width;
  };
  // Width is the picture width expected after turning. For the half turn, 9 columns are one full
  // block of 8 plus one column that would land on the left edge, so the result is 8 wide; the
  // quarter turns give 7.
  for (const auto& [Degrees, Quarter, Width] :
       {TCase{90, true, 7}, TCase{180, false, 8}, TCase{-90, true, 7}}) {
    // Copy replaces the file on every pass, so each angle starts from the untouched fixture.
    const std::string File = Copy("metadata/exif/tags-II.jpg", "turn.jpe");
    TImageItem Item;
    Item.SetFileName(File);
    TJpegGraphic ThumbBefore;
    ASSERT_TRUE(Item.ReadEmbeddedThumbnail(ThumbBefore));
    // A thumbnail that is not square makes a quarter turn visible in its width and height.
    ASSERT_NE(ThumbBefore.Width(), ThumbBefore.Height());
    TEffectProcessor P;
    P.Rotate(Item, true, clWhite, Degrees);
    // The markers stay, with the orientation that says how to show the turned pixels.
    EXPECT_EQ(Orientation(File), 6) << Degrees;
    std::string Title;
    // The IPTC title must survive the rewrite of the file.
    EXPECT_TRUE(Item.ReadIptcText("ObjectName", Title));
    EXPECT_EQ(Title, "The title");
    TJpegGraphic ThumbAfter;
    ASSERT_TRUE(Item.ReadEmbeddedThumbnail(ThumbAfter));
    EXPECT_EQ(ThumbAfter.Width(), Quarter ? ThumbBefore.Height() : ThumbBefore.Width());
    EXPECT_EQ(ThumbAfter.Height(), Quarter ? ThumbBefore.Width() : ThumbBefore.Height());
    TJpegGraphic Picture;
    // Decoding the file directly gives the stored pixel width, independent of the orientation tag.
    Picture.LoadFromFile(File);
    EXPECT_EQ(Picture.Width(), Width) << Degrees;
  }
}

TEST_F(EffectFilesTest, LosslessRotationReloadsALoadedPicture) {
  const std::string File = Copy("metadata/item/camera-ii.jpg", "turn.JPEG");
  TImageItem Item;
  Item.SetFileName(File);
  TJpegGraphic Before;
  // Decoded before the rotation and kept as the reference for the turned pixels.
  Before.LoadFromFile(File);
  Item.LoadImage(0);
  ASSERT_EQ(Item.Graphic()->Width(), 16);
  TEffectProcessor P;
  P.Rotate(Item, true, clWhite, 90);
  // The picture is 16 x 16, so the width stays 16 after a quarter turn; the check is that the
  // loaded graphic was refreshed from the rotated file.
  ASSERT_EQ(Item.Graphic()->Width(), 16);
  // Clockwise: the top row comes from the left column, bottom to top (within
  // the error of the decoder, which is the same for both).
  for (int X = 0; X < 16; ++X) {
    // For X = 0 the top-left result pixel comes from (0, 15), the source's bottom-left corner.
    const TColorValue A = Item.Graphic()->GetPixel(X, 0), B = Before.GetPixel(0, 15 - X);
    // Compares the three 8-bit channels one by one.
    for (int Shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((A >> Shift) & 0xFF), static_cast<int>((B >> Shift) & 0xFF), 8)
          << X;
  }
}

TEST_F(EffectFilesTest, RenameMakesNamesUniqueAndNeverReplacesAFile) {
  const std::string A = Copy("metadata/item/camera-ii.jpg", "a.jpg");
  Copy("metadata/item/plain.jpg", "b.jpg");
  WriteText(Dir / "a.THM", "sidecar");
  const std::string PlainBytes = ReadFileBytes(Dir / "b.jpg");
  TEffectProcessor P;
  TImageItem Item;
  Item.SetFileName(A);
  // Its own name: nothing happens.
  EXPECT_FALSE(P.Rename(&Item, "a", false, 0, 0));
  EXPECT_EQ(Item.FileName(), A);
  EXPECT_TRUE(fs::exists(A));
  // Another file's name without Unique: refused, both files stay.
  EXPECT_FALSE(P.Rename(&Item, "b", false, 0, 0));
  EXPECT_EQ(Item.FileName(), A);
  EXPECT_TRUE(fs::exists(A));
  EXPECT_EQ(ReadFileBytes(Dir / "b.jpg"), PlainBytes);
  // No name but an extension: refused.
  EXPECT_FALSE(P.Rename(&Item, ".", true, 0, 0));
  EXPECT_FALSE(P.Rename(&Item, ".jpg", true, 0, 0));
  EXPECT_TRUE(fs::exists(A));
  // With Unique the name gets a number; the sidecar follows, the image name too.
  EXPECT_TRUE(P.Rename(&Item, "b.", true, 0, 0));
  EXPECT_EQ(Item.FileName(), (Dir / "b(1).jpg").string());
  EXPECT_EQ(Item.ImageName(), "b(1).jpg");
  EXPECT_FALSE(fs::exists(A));
  EXPECT_TRUE(fs::exists(Dir / "b(1).jpg"));
  EXPECT_EQ(ReadFileBytes(Dir / "b(1).THM"), "sidecar");
  EXPECT_EQ(ReadFileBytes(Dir / "b.jpg"), PlainBytes);
  // A null item is refused instead of being dereferenced.
  EXPECT_FALSE(P.Rename(nullptr, "c", true, 0, 0));
}

TEST_F(EffectFilesTest, SaveWritesANewFileWithTheMetadataAndKeepsTheItemsFile) {
  const std::string A = Copy("metadata/item/camera-ii.jpg", "a.jpg");
  TImageItem Item;
  Item.SetFileName(A);
  Item.LoadImage(0);
  const std::string Original = ReadFileBytes(A);
  TSaveSettings Settings;
  TEffectProcessor P;
  int Changed = 0;
  P.OnImageFileChanged = [&Changed](TImageItem*) { ++Changed; };
  // The backslash counts as a folder separator, the out folder is created and .jpg is added. The
  // item keeps its own file, but one file-changed event is still raised.
  EXPECT_TRUE(P.Save(&Item, Settings, "out\\copy", false, 0, 0));
  const fs::path Saved = Dir / "out" / "copy.jpg";
  ASSERT_TRUE(fs::exists(Saved));
  EXPECT_EQ(Changed, 1);
  EXPECT_EQ(Item.FileName(), A);
  EXPECT_EQ(ReadFileBytes(A), Original);
  TImageItem Check;
  Check.SetFileName(Saved.string());
  EXPECT_TRUE(Check.HasExif());
  Check.LoadImage(0);
  EXPECT_EQ(Check.Graphic()->Width(), 16);
  // The same name again: refused without Unique, numbered with it.
  const std::string First = ReadFileBytes(Saved);
  // The leading slash does not make the name absolute: it resolves to the same copy.jpg in the
  // item's folder, which exists, so the save is refused.
  EXPECT_FALSE(P.Save(&Item, Settings, "/out/copy", false, 0, 0));
  EXPECT_EQ(ReadFileBytes(Saved), First);
  // With Unique the existing copy.jpg is kept and the new file gets the first free number.
  EXPECT_TRUE(P.Save(&Item, Settings, "out/copy.jpg", true, 0, 0));
  EXPECT_TRUE(fs::exists(Dir / "out" / "copy(1).jpg"));
  // Into another format by the name's extension; never outside the folder.
  EXPECT_TRUE(P.Save(&Item, Settings, "copy.png", false, 0, 0));
  EXPECT_TRUE(fs::exists(Dir / "copy.png"));
  // A name that climbs out of the item's folder is refused even with Unique.
  EXPECT_FALSE(P.Save(&Item, Settings, "../escape", true, 0, 0));
  EXPECT_FALSE(fs::exists(Dir.parent_path() / "escape.jpg"));
  // "a" resolves to a.jpg, the item's own file, and is refused, so the original bytes stay.
  EXPECT_FALSE(P.Save(&Item, Settings, "a", true, 0, 0));  // the item's own file
  EXPECT_EQ(ReadFileBytes(A), Original);
}

TEST_F(EffectFilesTest, SaveImageWritesThePictureOverItsFile) {
  const std::string A = Copy("metadata/item/camera-ii.jpg", "a.jpg");
  TImageItem Item;
  Item.SetFileName(A);
  Item.LoadImage(0);
  // A black picture makes the check after the reload easy to read.
  Item.Graphic()->FillWithColor(RgbValue(0, 0, 0));
  TEffectProcessor P;
  int Changed = 0, Applied = 0;
  P.OnImageFileChanged = [&Changed](TImageItem*) { ++Changed; };
  P.OnEffectApplied = [&Applied](TImageItem*) { ++Applied; };
  // Overwriting the item's own file raises one file-changed event and no effect event, and it
  // rebuilds the thumbnail stream while keeping EXIF.
  EXPECT_TRUE(P.SaveImage(&Item));
  EXPECT_EQ(Changed, 1);
  EXPECT_EQ(Applied, 0);
  EXPECT_GT(Item.ThumbStream().Size(), 0);
  EXPECT_TRUE(Item.HasExif());
  TJpegGraphic Back;
  Back.LoadFromFile(A);
  // Takes the lowest byte of the decoded centre pixel and allows a small value because JPEG does
  // not give back exact black.
  EXPECT_LE(Back.GetPixel(7, 7) & 0xFF, 4u);
  EXPECT_FALSE(P.SaveImage(nullptr));
}

TEST_F(EffectFilesTest, LoadReadsAnotherFileAndKeepsTheName) {
  const std::string A = Copy("metadata/item/camera-ii.jpg", "a.jpg");
  TDibGraphic Small;
  Small.NewImage(5, 3, ifTrueColor, nullptr, 0, 0);
  Small.FillWithColor(RgbValue(10, 200, 30));
  TImageItem::SaveGraphic(Small, "", TTiffCompression::tcLZW, false, 0, -1, false, false,
                          (Dir / "small.png").string());
  TImageItem Item;
  Item.SetFileName(A);
  Item.LoadImage(0);
  TEffectProcessor P;
  // Replaces the item's pixels with the PNG's while FileName keeps pointing at a.jpg.
  P.Load(&Item, (Dir / "small.png").string());
  EXPECT_EQ(Item.FileName(), A);
  ASSERT_EQ(Item.Graphic()->Width(), 5);
  EXPECT_EQ(Item.Graphic()->GetPixel(4, 2), RgbValue(10, 200, 30));
  // A missing file leaves the loaded 5 x 3 picture in place.
  P.Load(&Item, (Dir / "missing.png").string());  // nothing happens
  EXPECT_EQ(Item.Graphic()->Width(), 5);
}

TEST_F(EffectFilesTest, IptcCopiesTheFilledTextsAndWritesTheTags) {
  const std::string A = Copy("metadata/item/camera-ii.jpg", "a.jpg");
  TImageItem Item;
  Item.SetFileName(A);
  Item.SetUDF1("kept");
  Item.SetUDF2("old");
  TImageDetail Detail;
  Detail.ImageItem()->SetImageName("Harbour");
  Detail.ImageItem()->SetUDF2("new");
  Detail.IPTCTags()->SetTagValue("City", "Oslo");
  TEffectProcessor P;
  // With the first flag set, only texts filled in the detail are copied: UDF1 is blank there, so
  // "kept" survives while the name and UDF2 are replaced.
  P.IPTC(&Item, Detail, true, 1, true);
  EXPECT_EQ(Item.ImageName(), "Harbour");
  EXPECT_EQ(Item.UDF1(), "kept");
  EXPECT_EQ(Item.UDF2(), "new");
  std::string City;
  // The city is written into the file's IPTC data and read back from it.
  EXPECT_TRUE(Item.ReadIptcText("City", City));
  EXPECT_EQ(City, "Oslo");
  // Without OnlyFilled every text is taken, blank ones too.
  P.IPTC(&Item, Detail, false, 1, false);
  EXPECT_EQ(Item.UDF1(), "");
}

TEST_F(EffectFilesTest, PolarizeTakesItsColoursFromTheSettings) {
  // The settings store lives in the test folder, so defaults apply and the writes stay out of real
  // settings. TFinalize closes it even when an assertion leaves the test early.
  InitializeSettingsStore((Dir / "settings.sqlite").string());
  struct TFinalize {
    ~TFinalize() { FinalizeSettingsStore(); }
  } Finalize;
  TImageItem Item;
  // 256 rows: one strip of the gradient each.
  Item.Graphic()->NewImage(7, 256, ifTrueColor, nullptr, 0, 0);
  Item.Graphic()->FillWithColor(RgbValue(200, 200, 200));
  TEffectProcessor P;
  // Defaults: RGB(97, 148, 231) at the top; multiplied as (a * b) shr 8.
  P.Polarize(Item, 50);
  // With the default top colour: 200 * 97 >> 8 = 75, 200 * 148 >> 8 = 115 and 200 * 231 >> 8 =
  // 180.
  EXPECT_EQ(Item.Graphic()->GetPixel(3, 0),
            RgbValue((200 * 97) >> 8, (200 * 148) >> 8, (200 * 231) >> 8));
  // 199 is 200 * 255 >> 8, so the bottom row is multiplied by full white.
  EXPECT_EQ(Item.Graphic()->GetPixel(3, 255), RgbValue(199, 199, 199));
  // One colour from top to bottom.
  WriteSetting("Effects", "PolarizerFrom", int32_t{RGB(10, 100, 250)});
  WriteSetting("Effects", "PolarizerTo", int32_t{RGB(10, 100, 250)});
  Item.Graphic()->FillWithColor(RgbValue(200, 200, 200));
  P.Polarize(Item, 50);
  // Samples rows 0, 51, 102, 153, 204 and 255: 200 * 10 >> 8 = 7, 200 * 100 >> 8 = 78 and 200 *
  // 250 >> 8 = 195.
  for (int Y = 0; Y < 256; Y += 51)
    EXPECT_EQ(Item.Graphic()->GetPixel(6, Y),
              RgbValue((200 * 10) >> 8, (200 * 100) >> 8, (200 * 250) >> 8))
        << Y;
}

TEST_F(EffectFilesTest, SaveChecksTheNameTheFileIsWrittenUnder) {
  const std::string A = Copy("metadata/item/camera-ii.jpg", "a.jpg");
  // An unrelated file holds the name that the fallback format will produce, with an upper-case
  // extension.
  WriteText(Dir / "copy.JPG", "someone's file");
  TImageItem Item;
  Item.SetFileName(A);
  Item.LoadImage(0);
  TSaveSettings Settings;
  TEffectProcessor P;
  // A type that cannot be saved is written as JPEG: copy.JPG, which exists.
  EXPECT_FALSE(P.Save(&Item, Settings, "copy.psd", false, 0, 0));
  EXPECT_EQ(ReadFileBytes(Dir / "copy.JPG"), "someone's file");
  EXPECT_FALSE(fs::exists(Dir / "copy.psd"));
  // With Unique the numbered copy(1).JPG is written, and the existing copy.JPG keeps its bytes.
  EXPECT_TRUE(P.Save(&Item, Settings, "copy.psd", true, 0, 0));
  EXPECT_TRUE(fs::exists(Dir / "copy(1).JPG"));
  EXPECT_EQ(ReadFileBytes(Dir / "copy.JPG"), "someone's file");
}

TEST_F(EffectFilesTest, ConvertFileRunsTheColourProfilesOnTheSourceAndTakesTheOutputFormat) {
  TImageItem Item;
  Item.SetFileName((Dir / "photo.jpg").string());
  Item.Graphic()->NewImage(3, 2, ifTrueColor, nullptr, 0, 0);
  TSaveSettings Settings;
  // The output format follows the extension of the settings' file name, in upper case.
  Settings.SetFileName((Dir / "source.png").string());
  EXPECT_EQ(Settings.OutputFormat(), ".PNG");
  TEffectProcessor P;
  int Applied = 0;
  P.OnEffectApplied = [&Applied](TImageItem*) { ++Applied; };
  // Without colour management the item's file name only takes the output extension, and no effect
  // event is raised.
  P.ConvertFile(&Item, Settings);
  EXPECT_EQ(Item.FileName(), (Dir / "photo.PNG").string());
  EXPECT_EQ(Applied, 0);
  Settings.SetUseICM(true);
  // With colour management on, the profiles run once on the picture; the name is already .PNG and
  // stays.
  P.ConvertFile(&Item, Settings);
  EXPECT_EQ(Applied, 1);
  EXPECT_EQ(Item.FileName(), (Dir / "photo.PNG").string());  // already of that format
  // A null item must return without throwing.
  P.ConvertFile(nullptr, Settings);
}
