// The image item's EXIF thumbnail and orientation through the metadata layer,
// read back with exiftool and ImageMagick.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "CommandOutput.h"
#include "FileBytes.h"
#include "PeerRequirement.h"
#include "formats/FormatsLibrary.h"
#include "formats/JpegGraphic.h"
#include "metadata/item/MetadataLibrary.h"
#include "model/ImageItem.h"
#include "model/ImageModel.h"
#include "model/ResizeSettings.h"
#include "raster/RasterLibrary.h"

namespace vev {
namespace {

using test::ReadFileBytes;

namespace fs = std::filesystem;

// This is the same sample folder as the metadata tests. Files are copied into the scratch folder
// before being changed.
const std::string kCorpus = std::string(VEV_TEST_DATA) + "/metadata/item/";

std::string CameraCorpus() {
  // The folder beside the source tree is preferred, and the fixed path is the fallback.
  // CameraThumbnailsReadAsExiftoolFindsThem skips when neither exists.
  const std::string Beside = std::string(VEV_SOURCE_DIR) + "/../shared/corpora/camera-exif/";
  return fs::is_directory(Beside) ? Beside : std::string("/work/shared/corpora/camera-exif/");
}

bool HaveExiftool() {
  return std::system("exiftool -ver >/dev/null 2>&1") == 0;
}
bool HaveIdentify() {
  return std::system("identify -version >/dev/null 2>&1") == 0;
}

std::string Output(const std::string& Command) {
  return test::CommandLine(Command);
}

// The EXIF thumbnail's size as ImageMagick decodes what exiftool extracts, or "".
std::string ExifThumbnailSize(const std::string& File) {
  // exiftool -b writes the raw thumbnail bytes to the pipe, and identify reads them from stdin
  // ("-"). With errors discarded, a missing or undecodable thumbnail gives "".
  return Output("exiftool -b -ThumbnailImage '" + File +
                "' | identify -format '%wx%h' - 2>/dev/null");
}

// Uses the same "WxH" form as identify's '%wx%h', so the two can be compared as strings.
std::string SizeOf(const TDibGraphic& G) {
  return std::to_string(G.Width()) + "x" + std::to_string(G.Height());
}

class ItemThumbnailTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitializeRasterLibrary();
    RegisterFormats();
    InitializeImageModel();
    InitializeMetadata();
  }
  void SetUp() override {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir =
        fs::temp_directory_path() / ("vev-itemthumb-" + std::to_string(::getpid())) / Info->name();
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  // Unlike the metadata fixture, this takes a full source path and a required target name.
  std::string Copy(const std::string& From, const std::string& As) {
    const fs::path Target = Dir / As;
    fs::copy_file(From, Target, fs::copy_options::overwrite_existing);
    return Target.string();
  }
  fs::path Dir;
};

TEST_F(ItemThumbnailTest, OrientationTablesEveryCell) {
  const int Values[] = {1, 3, 6, 8};
  struct TRow {
    double Angle;
    int To[4];  // from 1, 3, 6, 8
  };
  // Each row gives the results for starting values 1, 3, 6 and 8. A turn of 90 maps 1→8, 3→6, 6→1
  // and 8→3. −270 and 450 act as 90, while 45, 45.5, 0 and 360 change nothing.
  const TRow Relative[] = {
      {90, {8, 6, 1, 3}},  {-270, {8, 6, 1, 3}}, {180, {3, 1, 8, 6}}, {-180, {3, 1, 8, 6}},
      {270, {6, 8, 3, 1}}, {-90, {6, 8, 3, 1}},  {450, {8, 6, 1, 3}}, {0, {1, 3, 6, 8}},
      {45, {1, 3, 6, 8}},  {45.5, {1, 3, 6, 8}}, {360, {1, 3, 6, 8}}, {-450, {1, 3, 6, 8}},
  };
  for (const TRow& R : Relative)
    for (int I = 0; I < 4; ++I)
      EXPECT_EQ(TImageItem::NewExifOrientation(Values[I], true, R.Angle), R.To[I])
          << Values[I] << " turned by " << R.Angle;
  // An absolute angle sets the result whatever the old value was. For example, 90 and −270 give 8,
  // 180 and −180 give 3, 270 and −90 give 6, and multiples of 360 give 1.
  const std::map<double, int> Absolute = {{0, 1},   {360, 1},  {720, 1}, {90, 8},  {-270, 8},
                                          {180, 3}, {-180, 3}, {270, 6}, {-90, 6}, {45, 1}};
  for (const auto& [Angle, To] : Absolute)
    for (int From : Values) EXPECT_EQ(TImageItem::NewExifOrientation(From, false, Angle), To);
  EXPECT_EQ(TImageItem::NewExifOrientation(6, false, 45.5), 6);  // a fraction changes nothing
  EXPECT_EQ(TImageItem::NewExifOrientation(2, true, 90), 8);     // 2 counts as 1
  // Turn[I][J] is the angle from Values[I] to Values[J]. For example, 1→6 is −90, 1→8 is 90 and
  // 3→1 is 180, and the diagonal is 0.
  const int Turn[4][4] = {
      {0, 180, -90, 90}, {180, 0, 90, -90}, {90, -90, 0, 180}, {-90, 90, 180, 0}};
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J)
      EXPECT_EQ(TImageItem::ExifOrientationTurn(Values[I], Values[J]), Turn[I][J]);
}

TEST_F(ItemThumbnailTest, OrientationWrittenToTheFileAsExiftoolReadsIt) {
  VEV_REQUIRE_PEER(HaveExiftool(), "exiftool");
  struct TCase {
    const char* Source;
    int Old;
    bool Relative;
    double Angle;
    int Expected;
  };
  const TCase Cases[] = {
      {"camera-ii.jpg", 1, true, 90, 8},   {"camera-ii.jpg", 6, true, 90, 1},
      {"camera-ii.jpg", 3, true, 180, 1},  {"camera-ii.jpg", 8, true, -90, 1},
      {"camera-ii.jpg", 6, true, 45.5, 6}, {"camera-ii.jpg", 8, false, 0, 1},
      {"camera-ii.jpg", 1, false, -90, 6}, {"camera-mm.jpg", 1, true, 270, 6},
      {"camera-mm.jpg", 3, true, -270, 6}, {"camera-ii.tif", 1, true, 90, 8},
      {"camera-mm.tif", 6, false, 180, 3}, {"plain.jpg", 1, true, 90, 8},
  };
  std::vector<std::string> Files;
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const TCase& C = Cases[I];
    // Each case gets its own copy (f0, f1, …) with the source extension kept, so TIFF cases stay
    // TIFFs.
    const std::string Name = "f" + std::to_string(I) + fs::path(C.Source).extension().string();
    Files.push_back(Copy(kCorpus + C.Source, Name));
    // plain.jpg has no EXIF to set. Its expected 8 after a relative 90 means an orientation is
    // written to a file that had none, starting from 1.
    if (std::string(C.Source) != "plain.jpg") {
      ASSERT_EQ(std::system(("exiftool -q -overwrite_original -Orientation#=" +
                             std::to_string(C.Old) + " '" + Files.back() + "'")
                                .c_str()),
                0);
    }
    TImageItem Item;
    Item.SetFileName(Files.back());
    TImageItem::SetExifOrientation(Item, C.Relative, false, C.Angle);
  }
  std::string List;
  for (const std::string& F : Files) List += " '" + F + "'";
  // A single exiftool call with -T prints one line per file, in argument order. That order is the
  // order of Cases, so the lines pair up by index.
  std::istringstream Lines(Output("exiftool -n -T -Orientation" + List));
  for (size_t I = 0; I < std::size(Cases); ++I) {
    std::string Line;
    std::getline(Lines, Line);
    EXPECT_EQ(Line, std::to_string(Cases[I].Expected))
        << Cases[I].Source << " " << Cases[I].Old << " by " << Cases[I].Angle;
  }
}

TEST_F(ItemThumbnailTest, TheThumbnailsFollowTheOrientation) {
  VEV_REQUIRE_PEER(HaveExiftool() && HaveIdentify(), "exiftool and ImageMagick");
  const std::string File = Copy(kCorpus + "camera-ii.jpg", "turn.jpg");
  TImageItem Item;
  Item.SetFileName(File);
  TJpegGraphic Landscape;
  // A 40×30 picture is written as the EXIF thumbnail. Turning the item by a relative 90 must set
  // orientation 8 and swap the stored thumbnail to 30×40.
  Landscape.NewImage(40, 30, ifTrueColor, nullptr, 0, 0);
  Item.WriteExifThumbnail(Landscape);
  const std::string Before = ExifThumbnailSize(File);
  ASSERT_FALSE(Before.empty());
  const size_t X = Before.find('x');
  // Swapped is built from whatever was read. The ASSERT on the next line then fixes that value to
  // be "40x30".
  const std::string Swapped = Before.substr(X + 1) + "x" + Before.substr(0, X);
  ASSERT_EQ(Before, "40x30");
  TImageItem::SetExifOrientation(Item, true, true, 90);
  EXPECT_EQ(Output("exiftool -n -s3 -Orientation '" + File + "'"), "8");
  EXPECT_EQ(ExifThumbnailSize(File), Swapped);
  // The item's own thumbnail is turned back upright (8: -90).
  TJpegGraphic Own;
  // The item's thumbnail stream is rewound before decoding. Because orientation 8 is undone by
  // −90, the item's own thumbnail comes back with the original 40×30 size.
  Item.ThumbStream().SetPosition(0);
  Own.LoadFromStream(Item.ThumbStream());
  EXPECT_EQ(SizeOf(Own), Before);
}

TEST_F(ItemThumbnailTest, SavingWithExifRebuildsTheExifThumbnail) {
  VEV_REQUIRE_PEER(HaveExiftool() && HaveIdentify(), "exiftool and ImageMagick");
  for (const char* Name : {"camera-ii.jpg", "camera-mm.jpg"}) {
    SCOPED_TRACE(Name);
    const std::string File = Copy(kCorpus + Name, std::string("saved-") + Name);
    ASSERT_EQ(
        std::system(("exiftool -q -overwrite_original -Orientation#=6 '" + File + "'").c_str()), 0);
    TImageItem Item;
    Item.SetFileName(File);
    Item.LoadImage();
    // A 400×200 picture saved with EXIF gets an EXIF thumbnail of 160×80, the same 2:1 shape. The
    // orientation set to 6 beforehand is left alone because the pixels themselves were not turned.
    Item.Graphic()->NewImage(400, 200, ifTrueColor, nullptr, 0, 0);
    ASSERT_TRUE(Item.Save(90, "", TTiffCompression::tcNone, false, true, true));
    EXPECT_EQ(ExifThumbnailSize(File), "160x80");
    // The pixels were not turned, so the orientation stays as it was.
    EXPECT_EQ(Output("exiftool -n -s3 -Orientation '" + File + "'"), "6");
    EXPECT_EQ(Output("exiftool -validate -warning -a -s3 '" + File + "'"), "OK");
    TJpegGraphic Embedded;
    ASSERT_TRUE(Item.ReadEmbeddedThumbnail(Embedded));
    EXPECT_EQ(SizeOf(Embedded), "160x80");
  }
}

TEST_F(ItemThumbnailTest, ASidecarKeepsItsMetadataWhenRewritten) {
  VEV_REQUIRE_PEER(HaveExiftool(), "exiftool");
  // "clip.avi.jpg" has "clip.avi.THM" beside it as a sidecar. Writing the item's EXIF thumbnail
  // must replace the sidecar's picture with the 40×30 one while keeping its camera model.
  const std::string File = Copy(kCorpus + "plain.jpg", "clip.avi.jpg");
  const std::string Sidecar = Copy(kCorpus + "camera-ii.jpg", "clip.avi.THM");
  const std::string Model = Output("exiftool -s3 -Model '" + Sidecar + "'");
  ASSERT_FALSE(Model.empty());
  TImageItem Item;
  Item.SetFileName(File);
  TJpegGraphic Small;
  Small.NewImage(40, 30, ifTrueColor, nullptr, 0, 0);
  Item.WriteExifThumbnail(Small);
  EXPECT_EQ(Output("identify -format '%wx%h' '" + Sidecar + "'"), "40x30");
  EXPECT_EQ(Output("exiftool -s3 -Model '" + Sidecar + "'"), Model);
}

TEST_F(ItemThumbnailTest, CameraThumbnailsReadAsExiftoolFindsThem) {
  VEV_REQUIRE_PEER(HaveExiftool() && HaveIdentify(), "exiftool and ImageMagick");
  const std::string Corpus = CameraCorpus();
  if (!fs::is_directory(Corpus)) GTEST_SKIP() << "no camera corpus";
  int Read = 0;
  for (const auto& E : fs::directory_iterator(Corpus)) {
    if (E.path().extension() != ".jpg") continue;
    SCOPED_TRACE(E.path().filename().string());
    TImageItem Item;
    Item.SetFileName(E.path().string());
    // Every sample .jpg must report an EXIF thumbnail. The item finds one exactly when exiftool
    // plus identify can decode one, and at least six must be read.
    EXPECT_TRUE(Item.HasExifThumbnail());
    TJpegGraphic Jpeg;
    const bool Found = Item.ReadEmbeddedThumbnail(Jpeg);
    const std::string Expected = ExifThumbnailSize(E.path().string());
    EXPECT_EQ(Found, !Expected.empty());
    if (Found) {
      EXPECT_EQ(SizeOf(Jpeg), Expected);
    }
    Read += Found;
  }
  EXPECT_GE(Read, 6);
}

// A JPEG whose EXIF has a thumbnail directory pointing at Offset, Length
// bytes, with Payload after the directories (offset 56 of the TIFF block).
std::string JpegWithThumbnail(uint32_t Offset, uint32_t Length, const std::string& Payload) {
  // U16 and U32 write little-endian, matching the "II" header.
  const auto U16 = [](uint16_t V) { return std::string{char(V & 0xFF), char(V >> 8)}; };
  const auto U32 = [&](uint32_t V) { return U16(V & 0xFFFF) + U16(V >> 16); };
  std::string Tiff = "II" + U16(42) + U32(8);
  // Layout: an 8-byte header; IFD0 at 8 with one Orientation entry, 2 + 12 + 4 = 18 bytes, linking
  // to 26; IFD1 at 26 with offset (0x0201) and length (0x0202) entries, 2 + 24 + 4 = 30 bytes,
  // ending the chain at 56, where Payload starts.
  Tiff += U16(1) + U16(0x0112) + U16(3) + U32(1) + U32(1) + U32(26);  // IFD0: Orientation
  Tiff += U16(2) + U16(0x0201) + U16(4) + U32(1) + U32(Offset);       // IFD1
  Tiff += U16(0x0202) + U16(4) + U32(1) + U32(Length) + U32(0);
  Tiff += Payload;
  const std::string Body = std::string("Exif\0\0", 6) + Tiff;
  const std::string Plain = ReadFileBytes(kCorpus + "plain.jpg");
  // The APP1 length counts its own two bytes plus the body. The segment is inserted right after
  // plain.jpg's first two bytes, its start marker.
  const uint16_t SegmentLength = static_cast<uint16_t>(Body.size() + 2);
  return Plain.substr(0, 2) + "\xFF\xE1" + char(SegmentLength >> 8) + char(SegmentLength & 0xFF) +
         Body + Plain.substr(2);
}

TEST_F(ItemThumbnailTest, BrokenExifThumbnailsGiveNoThumbnail) {
  const std::string Garbage = "II*\0 not a thumbnail at all";
  // BadJpeg is given an explicit length of 20 so its embedded zero byte is kept. It starts like a
  // JPEG and then holds garbage.
  const std::string BadJpeg = std::string("\xFF\xD8\xFF\xE0\x00\x10garbage-garbage", 20);
  struct TCase {
    const char* What;
    uint32_t Offset, Length;
    std::string Payload;
  };
  // Each case must yield no embedded thumbnail. "offset wraps" puts 0xFFFFFFF0 + 0x20 past 2³²,
  // where a 32-bit sum would land at 0x10 inside the block.
  const TCase Cases[] = {
      {"not a JPEG", 56, static_cast<uint32_t>(Garbage.size()), Garbage},
      {"outside the block", 5000, 100, Garbage},
      {"longer than the block", 56, 100000, BadJpeg},
      {"a broken JPEG", 56, static_cast<uint32_t>(BadJpeg.size()), BadJpeg},
      {"offset wraps", 0xFFFFFFF0u, 0x20, BadJpeg},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string File = (Dir / "broken.jpg").string();
    // Each case overwrites the same file, written in binary mode so the bytes go to disk
    // unchanged.
    std::ofstream(File, std::ios::binary) << JpegWithThumbnail(C.Offset, C.Length, C.Payload);
    TImageItem Item;
    Item.SetFileName(File);
    TJpegGraphic Jpeg;
    EXPECT_FALSE(Item.ReadEmbeddedThumbnail(Jpeg));
    TResizeSettings Settings;
    Settings.SetWidth(20);
    // MakeThumbnail must return false for each broken case. The item's thumbnail stream must still
    // be non-empty afterwards.
    EXPECT_FALSE(Item.MakeThumbnail(Settings, true, false, true, true));
    EXPECT_GT(Item.ThumbStream().Size(), 0);
  }
}

}  // namespace
}  // namespace vev
