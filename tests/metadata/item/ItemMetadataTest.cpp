// The image item's metadata work done by the metadata layer, on the sample
// camera files, checked with exiftool where it can judge the written files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CommandOutput.h"
#include "FileBytes.h"
#include "PeerRequirement.h"
#include "formats/FormatsLibrary.h"
#include "formats/JpegGraphic.h"
#include "metadata/ExifData.h"
#include "metadata/IptcData.h"
#include "metadata/item/ItemMetadata.h"
#include "metadata/item/MetadataLibrary.h"
#include "model/IPTCTags.h"
#include "model/ImageItem.h"
#include "model/ImageModel.h"
#include "platform/DateTime.h"
#include "raster/RasterLibrary.h"
#include "tests/metadata/MakerNoteFile.h"

namespace vev {
namespace {

using test::ReadFileBytes;

namespace fs = std::filesystem;

// Every test reads its sample files from this folder; the tests that write only ever change copies
// made by Copy, so the corpus stays as it was.
const std::string kCorpus = std::string(VEV_TEST_DATA) + "/metadata/item/";

// True only when `exiftool -ver` exits with status zero; its output is thrown away. Each test that
// needs exiftool checks this through VEV_REQUIRE_PEER before it touches any file.
bool HaveExiftool() {
  return std::system("exiftool -ver >/dev/null 2>&1") == 0;
}

// What a command prints, trailing line breaks removed.
std::string Output(const std::string& Command) {
  return test::CommandLine(Command);
}

// One tag's value as exiftool reads it, numbers unformatted.
std::string Exiftool(const std::string& File, const std::string& Tag) {
  // -n gives raw numbers (ColorSpace reads 65535, not a name) and -s3 prints the bare value. The
  // file name is single-quoted so the shell keeps it whole. A tag exiftool cannot find prints
  // nothing, so "" means absent.
  return Output("exiftool -n -s3 -" + Tag + " '" + File + "'");
}

// Suite-wide setup runs once. Each test then gets an empty folder named after the process id and
// the test name, so parallel runs and neighbouring tests never share scratch files.
class ItemMetadataTest : public ::testing::Test {
 protected:
  // Metadata is initialised last, after the raster, format and model layers.
  // StartUpInstallsTheMakerNoteDecoder finalises and re-initialises this last step and leaves it
  // installed for the tests after it.
  static void SetUpTestSuite() {
    InitializeRasterLibrary();
    RegisterFormats();
    InitializeImageModel();
    InitializeMetadata();
  }
  void SetUp() override {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir = fs::temp_directory_path() / ("vev-itemmeta-" + std::to_string(::getpid())) / Info->name();
    // Clearing first removes anything left by an earlier, aborted run that had the same pid and
    // test name.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  // A copy of a corpus file in the scratch folder.
  std::string Copy(const std::string& Name, const std::string& As = "") {
    // An empty As keeps the corpus name. overwrite_existing lets a test copy the same file twice,
    // as ColourSpaceIsChangedInPlace does with camera-ii.jpg.
    const fs::path Target = Dir / (As.empty() ? Name : As);
    fs::copy_file(kCorpus + Name, Target, fs::copy_options::overwrite_existing);
    return Target.string();
  }
  fs::path Dir;
};

TEST_F(ItemMetadataTest, ExifTextsAreFormattedByTheTable) {
  struct TCase {
    const char* File;
    const char* Tag;
    const char* Expected;
  };
  // Expected texts are the formatted forms, not raw values. For example, ExposureTime becomes
  // "1/60 sec", FNumber becomes "F2.8" and Flash becomes "On, auto mode". The cases cover the
  // Intel (ii) and Motorola (mm) samples and one TIFF.
  const TCase Cases[] = {
      {"camera-ii.jpg", "Make", "Canon"},
      {"camera-ii.jpg", "Orientation", "Normal"},
      {"camera-ii.jpg", "XResolution", "72.00"},
      {"camera-ii.jpg", "ResolutionUnit", "Inch"},
      {"camera-ii.jpg", "ExposureTime", "1/60 sec"},
      {"camera-ii.jpg", "FNumber", "F2.8"},
      {"camera-ii.jpg", "FocalLength", "50.00 mm"},
      {"camera-ii.jpg", "DateTimeOriginal", "2021:06:01 10:20:30"},
      {"camera-ii.jpg", "ISOSpeedRatings", "400"},
      {"camera-ii.jpg", "ColorSpace", "sRGB"},
      {"camera-ii.jpg", "UserComment", "Canon sample"},
      {"camera-mm.jpg", "Flash", "On, auto mode"},
      {"camera-mm.jpg", "ExposureTime", "1/250 sec"},
      {"camera-mm.jpg", "Model", "NIKON D700"},
      {"camera-mm.jpg", "MeteringMode", "Spot"},
      {"camera-ii.tif", "ResolutionUnit", "Inch"},
  };
  for (const TCase& C : Cases) {
    // Seeding "stale" shows that each successful read overwrote the text.
    std::string Text = "stale";
    EXPECT_TRUE(ReadExifTagText(kCorpus + C.File, C.Tag, Text)) << C.File << " " << C.Tag;
    EXPECT_EQ(Text, C.Expected) << C.File << " " << C.Tag;
  }
  std::string Text = "stale";
  // An unknown tag returns false and clears the text to "" rather than leaving "stale" behind.
  EXPECT_FALSE(ReadExifTagText(kCorpus + "camera-ii.jpg", "NoSuchTag", Text));
  EXPECT_EQ(Text, "");
  // A file without EXIF and a file that does not exist both return false.
  EXPECT_FALSE(ReadExifTagText(kCorpus + "plain.jpg", "Make", Text));
  EXPECT_FALSE(ReadExifTagText(kCorpus + "missing.jpg", "Make", Text));
  // Broken files give nothing or what could be read, and never raise.
  for (const char* Broken :
       {"broken_bad_offsets.jpg", "broken_ifd_loop.jpg", "broken_truncated_app1.jpg"})
    ReadExifTagText(kCorpus + Broken, "Make", Text);
}

TEST_F(ItemMetadataTest, ItemReadsThroughTheInstalledHooks) {
  // These reads go through the hooks that InitializeMetadata installs on the item. Keywords come
  // back as one comma-joined text, and City holds a UTF-8 ü.
  TImageItem Item;
  Item.SetFileName(kCorpus + "camera-ii.jpg");
  EXPECT_TRUE(Item.HasExif());
  std::string Text;
  EXPECT_TRUE(Item.ReadIptcText("Keywords", Text));
  EXPECT_EQ(Text, "sun,sea,sky");
  EXPECT_TRUE(Item.ReadIptcText("City", Text));
  EXPECT_EQ(Text, "Z\u00FCrich");
  TDateParts Parts{2021, 6, 1, 10, 20, 30};
  // PhotoDate is compared with the encoded DateTimeOriginal of the sample, 2021:06:01 10:20:30.
  EXPECT_DOUBLE_EQ(Item.PhotoDate(), EncodeDateTime(Parts));
  // After the file name changes, HasExif answers for plain.jpg, so nothing from camera-ii.jpg is
  // carried over.
  Item.SetFileName(kCorpus + "plain.jpg");
  EXPECT_FALSE(Item.HasExif());
}

TEST_F(ItemMetadataTest, TemplatesReadTheRealExifAndIptc) {
  TImageItem Item;
  Item.SetFileName(kCorpus + "camera-ii.jpg");
  EXPECT_TRUE(Item.HasIptc());
  const std::string Summary = Item.ExifSummaryLine();
  // rfind with position 0 is a prefix test. The summary must begin with make, a dash, model, then
  // the date.
  EXPECT_EQ(Summary.rfind("Canon-Canon EOS 5D Mark II 2021:06:01", 0), 0u) << Summary;
  // With EXIF present, the EXIFExists block is kept and filled: ObjectName gives Harbour and Make
  // gives Canon. The IPTCExists block gives "(Zürich)" and %yyyy gives the year of the photo date.
  EXPECT_EQ(Item.FillTemplate("%EXIFExists%iptc:ObjectName %exif:Make%/EXIFExists "
                              "%IPTCExists(%iptc:City)%/IPTCExists %yyyy",
                              1, 0),
            "Harbour Canon (Z\u00FCrich) 2021");
  Item.SetFileName(kCorpus + "plain.jpg");
  EXPECT_FALSE(Item.HasIptc());
  EXPECT_EQ(Item.ExifSummaryLine(), "");
  // Without EXIF or IPTC, only the Not… blocks are kept. A Make lookup then gives "unknown".
  EXPECT_EQ(Item.FillTemplate("%NotEXIFExists[plain]%/NotEXIFExists%NotIPTCExists[bare]%/"
                              "NotIPTCExists %exif:Make",
                              1, 0),
            "[plain][bare] unknown");
}

TEST_F(ItemMetadataTest, StartUpInstallsTheMakerNoteDecoder) {
  // A Canon note of one entry: ImageNumber (0008), a long of 42.
  const std::string Note("\x01\0\x08\0\x04\0\x01\0\0\0\x2A\0\0\0\0\0\0\0", 18);
  const test::TMakerNoteFile F{"Canon", "Canon EOS", "0220", Note};
  // An ASSERT failing inside this lambda returns from the lambda only. The EXPECTs that follow in
  // the test still run.
  const auto Read = [&F](bool Recognised) {
    TimgData D;
    ASSERT_TRUE(D.ProcessStream(F.Jpeg(), ".jpg"));
    EXPECT_EQ(D.ImageInfo()->MakerNoteRecognised(), Recognised);
    EXPECT_EQ(D.ImageInfo()->LookupTagValue("ImageNumber"), Recognised ? "42" : "");
  };
  // The decoder is installed, removed, then installed again. This checks that FinalizeMetadata and
  // InitializeMetadata can be repeated, and that an unrecognised note yields no ImageNumber.
  Read(true);
  FinalizeMetadata();
  Read(false);
  InitializeMetadata();
  Read(true);
}

TEST_F(ItemMetadataTest, IptcOfATiffComesFromItsTag) {
  TimgData Data;
  // The IPTC of a TIFF is found inside the TIFF itself. The same records are then read through
  // TimgData and through the item.
  ASSERT_TRUE(Data.ProcessFile(kCorpus + "camera-mm.tif"));
  ASSERT_NE(Data.IptcData(), nullptr);
  EXPECT_EQ(Data.IptcData()->GetRecordValue("Keywords", ""), "tower,city");
  EXPECT_EQ(Data.IptcData()->GetRecordValue("ObjectName", ""), "Tokyo");
  TImageItem Item;
  Item.SetFileName(kCorpus + "camera-mm.tif");
  std::string Text;
  EXPECT_TRUE(Item.ReadIptcText("Keywords", Text));
  EXPECT_EQ(Text, "tower,city");
}

TEST_F(ItemMetadataTest, ColourSpaceIsChangedInPlace) {
  // Each sample gets ColorSpace set to 65535 in both byte orders. Model and IPTC keywords must
  // still match the untouched corpus file, and exiftool's validation must report only "OK".
  VEV_REQUIRE_PEER(HaveExiftool(), "exiftool");
  for (const char* Name : {"camera-ii.jpg", "camera-mm.jpg"}) {
    const std::string File = Copy(Name);
    const std::string Before = ReadFileBytes(File);
    ASSERT_TRUE(SetFileExifNumber(File, "ColorSpace", 65535)) << Name;
    EXPECT_EQ(Exiftool(File, "ColorSpace"), "65535") << Name;
    EXPECT_EQ(Exiftool(File, "Model"), Exiftool(kCorpus + Name, "Model"));
    EXPECT_EQ(Exiftool(File, "IPTC:Keywords"), Exiftool(kCorpus + Name, "IPTC:Keywords"));
    // Only the two bytes of the value differ.
    const std::string After = ReadFileBytes(File);
    // An in-place change keeps the file the same length. Exactly two bytes differing means only
    // the 16-bit value was rewritten.
    ASSERT_EQ(After.size(), Before.size()) << Name;
    int Differences = 0;
    // Each comparison adds 1 when the bytes differ and 0 when they match.
    for (size_t I = 0; I < After.size(); ++I) Differences += After[I] != Before[I];
    EXPECT_EQ(Differences, 2) << Name;
    EXPECT_EQ(Output("exiftool -validate -warning -a -s3 '" + File + "'"), "OK") << Name;
  }
  // There is no EXIF to change in plain.jpg, and Make is text, so both calls return false.
  EXPECT_FALSE(SetFileExifNumber(Copy("plain.jpg"), "ColorSpace", 1));
  EXPECT_FALSE(SetFileExifNumber(Copy("camera-ii.jpg"), "Make", 1));  // text, not a number
}

TEST_F(ItemMetadataTest, RemovingExifKeepsThePicture) {
  VEV_REQUIRE_PEER(HaveExiftool(), "exiftool");
  const std::string File = Copy("camera-ii.jpg");
  // The EXIF is gone, but exiftool still reads the picture's width of 16. Removing again returns
  // false.
  ASSERT_TRUE(RemoveFileExif(File));
  EXPECT_FALSE(FileHasExif(File));
  EXPECT_EQ(Exiftool(File, "EXIF:Make"), "");
  EXPECT_EQ(Exiftool(File, "ImageWidth"), "16");
  EXPECT_FALSE(RemoveFileExif(File));  // nothing left to remove
  EXPECT_FALSE(RemoveFileExif(Copy("plain.jpg")));
}

TEST_F(ItemMetadataTest, IptcRecordsAreWrittenAndReadBack) {
  VEV_REQUIRE_PEER(HaveExiftool(), "exiftool");
  const std::string File = Copy("camera-ii.jpg");
  // The write time is moved back a day first. The equality after writing then proves the time was
  // kept, not merely unchanged by coincidence.
  const auto Time = fs::last_write_time(File) - std::chrono::hours(24);
  fs::last_write_time(File, Time);
  // Numbers 5, 25 and 90 are read back by exiftool as ObjectName, Keywords and City. exiftool
  // lists "red, white" as two keywords, while ReadFileIptc returns three tags with the keywords
  // joined again.
  ASSERT_TRUE(WriteFileIptc(File, {{5, "Lighthouse"}, {25, "red,white"}, {90, "Kiel"}}));
  EXPECT_EQ(fs::last_write_time(File), Time);
  EXPECT_EQ(Exiftool(File, "IPTC:ObjectName"), "Lighthouse");
  EXPECT_EQ(Exiftool(File, "IPTC:Keywords"), "red, white");
  EXPECT_EQ(Exiftool(File, "IPTC:City"), "Kiel");
  // The EXIF model survives the IPTC write.
  EXPECT_EQ(Exiftool(File, "EXIF:Model"), "Canon EOS 5D Mark II");
  std::vector<TIPTCFileTag> Tags;
  ASSERT_TRUE(ReadFileIptc(File, Tags));
  ASSERT_EQ(Tags.size(), 3u);
  EXPECT_EQ(Tags[1].Number, 25);
  EXPECT_EQ(Tags[1].Value, "red,white");
  EXPECT_EQ(Output("exiftool -validate -warning -a -s3 '" + File + "'"), "OK");
}

TEST_F(ItemMetadataTest, SavingAPictureCarriesTheSourceMetadata) {
  VEV_REQUIRE_PEER(HaveExiftool(), "exiftool");
  for (const char* Name : {"camera-ii.jpg", "camera-mm.jpg"}) {
    const std::string Source = Copy(Name);
    TImageItem Item;
    Item.SetFileName(Source);
    Item.LoadImage();
    // The blank 24×10 image replaces the 16-pixel sample. The sizes written into EXIF therefore
    // have to come from the new picture, not the source.
    Item.Graphic()->NewImage(24, 10, ifTrueColor, nullptr, 0, 0);  // a changed, resized picture
    const std::string Target = (Dir / "result.jpg").string();
    // The two trues keep EXIF and IPTC; at 597 the same flags are false. GPS, keywords and model
    // must carry over, and the EXIF sizes must follow the resized picture.
    ASSERT_TRUE(Item.SaveAs(Target, false, TTiffCompression::tcNone, true, true, 90, ""));
    EXPECT_EQ(Exiftool(Target, "EXIF:Model"), Exiftool(Source, "EXIF:Model")) << Name;
    EXPECT_EQ(Exiftool(Target, "ExifImageWidth"), "24") << Name;
    EXPECT_EQ(Exiftool(Target, "ExifImageHeight"), "10") << Name;
    EXPECT_EQ(Exiftool(Target, "ImageWidth"), "24") << Name;
    EXPECT_EQ(Exiftool(Target, "IPTC:Keywords"), Exiftool(Source, "IPTC:Keywords")) << Name;
    EXPECT_EQ(Exiftool(Target, "GPS:GPSLatitude"), Exiftool(Source, "GPS:GPSLatitude")) << Name;
    EXPECT_EQ(Output("exiftool -validate -warning -a -s3 '" + Target + "'"), "OK") << Name;

    // Not kept: no EXIF, no IPTC.
    const std::string Bare = (Dir / "bare.jpg").string();
    ASSERT_TRUE(Item.SaveAs(Bare, false, TTiffCompression::tcNone, false, false, 90, ""));
    EXPECT_EQ(Exiftool(Bare, "EXIF:Model"), "");
    EXPECT_EQ(Exiftool(Bare, "IPTC:Keywords"), "");

    // A TIFF takes the EXIF; a PNG cannot and is saved plainly.
    const std::string Tiff = (Dir / "result.tif").string();
    // An LZW TIFF takes the EXIF too, with its sizes updated. The PNG is only checked for saving
    // with the right width.
    ASSERT_TRUE(Item.SaveAs(Tiff, false, TTiffCompression::tcLZW, true, true, 90, ""));
    EXPECT_EQ(Exiftool(Tiff, "EXIF:Model"), Exiftool(Source, "EXIF:Model")) << Name;
    EXPECT_EQ(Exiftool(Tiff, "ImageWidth"), "24") << Name;
    EXPECT_EQ(Exiftool(Tiff, "ExifImageWidth"), "24") << Name;
    EXPECT_EQ(Exiftool(Tiff, "ExifImageHeight"), "10") << Name;
    const std::string Png = (Dir / "result.png").string();
    ASSERT_TRUE(Item.SaveAs(Png, false, TTiffCompression::tcNone, true, true, 90, ""));
    EXPECT_EQ(Exiftool(Png, "ImageWidth"), "24");
  }
}

TEST_F(ItemMetadataTest, ExifResolutionAndOrientationOnTheItem) {
  VEV_REQUIRE_PEER(HaveExiftool(), "exiftool");
  const std::string File = Copy("camera-ii.jpg", "turned.jpg");
  // exiftool sets orientation 6 and 300 dpi. The graphic is forced to 96 dpi beforehand, so
  // reading 300 afterwards proves ApplyExifResolution took it from the EXIF.
  ASSERT_EQ(
      std::system(
          ("exiftool -q -overwrite_original -n -Orientation=6 -XResolution=300 -YResolution=300 '" +
           File + "'")
              .c_str()),
      0);
  TImageItem Item;
  Item.SetFileName(File);
  Item.LoadImage();
  Item.Graphic()->SetHorizontalDpi(96);
  Item.Graphic()->SetVerticalDpi(96);
  Item.ApplyExifResolution();
  EXPECT_EQ(Item.Graphic()->HorizontalDpi(), 300);
  // The image is unloaded before the turn, so the rotation works on the file. It must leave
  // Orientation at 1, keep the model and pass validation.
  Item.UnloadImage();
  // Saved to the file: turned losslessly (16 by 16 stays square, so look at
  // the orientation) and marked upright.
  Item.RotateByOrientation(true, -1, false, false);
  EXPECT_EQ(Exiftool(File, "Orientation"), "1");
  EXPECT_EQ(Exiftool(File, "EXIF:Model"), "Canon EOS 5D Mark II");
  EXPECT_EQ(Output("exiftool -validate -warning -a -s3 '" + File + "'"), "OK");
}

}  // namespace
}  // namespace vev
