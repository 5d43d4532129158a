// The image item's metadata paths, driven through stand-in metadata hooks:
// what the item asks for, and what it does with the answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "ImageTestUtil.h"
#include "formats/JpegGraphic.h"
#include "model/IPTCTags.h"
#include "model/ImageItem.h"
#include "model/ImageModelGlobals.h"
#include "model/MetadataServices.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

// One recorded call of the fake carrier's Write: the two keep flags, the destination, and the size
// of the graphic it was handed.
struct TWriteCall {
  bool KeepIPTC, KeepEXIF;
  std::string Destination;
  int Width, Height;
};

// What the stand-in hooks answer and what they were asked.
struct TFakeMetadata {
  std::map<std::string, std::string> Exif;  // tag name -> formatted text
  // HasExif is what the HasExif hook answers. ExifRead and IptcRead are what every carrier reports
  // it has read. FailWrite makes Write throw after recording the call.
  bool HasExif = true, ExifRead = true, IptcRead = false, FailWrite = false;
  // Counters for the ReadMetadata and RemoveExif hooks. Tests compare them before and after a call
  // to see whether a hook ran.
  int ReadMetadataCalls = 0, RemoveCalls = 0;
  std::vector<TWriteCall> Writes;
  std::vector<std::pair<std::string, int>> Numbers;  // SetExifNumber calls
};

// Carrier handed out by the ReadMetadata hook. It holds a reference to the fixture's fake, so it
// must not outlive the fixture.
class TFakeCarrier : public TMetadataCarrier {
 public:
  explicit TFakeCarrier(TFakeMetadata& F) : FFake(F) {}
  bool ExifRead() const override { return FFake.ExifRead; }
  bool IptcRead() const override { return FFake.IptcRead; }
  void Write(TDibGraphic& Instance, bool KeepIPTC, bool KeepEXIF,
             const std::string& Destination) override {
    // The call is recorded before the possible throw, so a failed write still counts in Writes.
    // Otherwise it saves the graphic itself, so the destination exists and can be reloaded.
    FFake.Writes.push_back({KeepIPTC, KeepEXIF, Destination, Instance.Width(), Instance.Height()});
    if (FFake.FailWrite) throw Exception("Can not write Exif to this file type .png");
    Instance.SaveToFile(Destination);
  }

 private:
  TFakeMetadata& FFake;
};

class ImageItemMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureFormats();
    Dir = test::ItemScratchDir();
    TMetadataServices S;
    // Every hook reads from or records into Fake through the captured this. That is why TearDown
    // must put the previous services back before the fixture goes away.
    S.ReadExifText = [this](const std::string&, const std::string& Tag, std::string& Text) {
      const auto It = Fake.Exif.find(Tag);
      // A tag that is not in the map reports false and leaves Text as it was.
      if (It == Fake.Exif.end()) return false;
      Text = It->second;
      return true;
    };
    S.HasExif = [this](const std::string&) { return Fake.HasExif; };
    // Counts the call and always reports success.
    S.RemoveExif = [this](const std::string&) { return ++Fake.RemoveCalls > 0; };
    S.ReadMetadata = [this](const std::string&) -> std::unique_ptr<TMetadataCarrier> {
      ++Fake.ReadMetadataCalls;
      return std::make_unique<TFakeCarrier>(Fake);
    };
    S.SetExifNumber = [this](const std::string&, const std::string& Tag, int Value) {
      Fake.Numbers.emplace_back(Tag, Value);
      return true;
    };
    // SetMetadataServices returns the services it replaced; they are kept for TearDown.
    Previous = SetMetadataServices(std::move(S));
  }
  void TearDown() override { SetMetadataServices(std::move(Previous)); }
  std::string Path(const std::string& Name) const { return (fs::path(Dir) / Name).string(); }

  std::string Dir;
  TFakeMetadata Fake;
  TMetadataServices Previous;
};

TEST_F(ImageItemMetadataTest, PhotoDateComesFromTheExifDate) {
  const std::string File = Path("dated.jpg");
  test::WriteGradientFile(File, "*.jpg", 4, 4);
  struct TCase {
    std::string Original, DateTime;
    bool FromExif;
    TDateParts Expected;
  };
  // DateTimeOriginal wins when usable. An empty original, or one whose year is not a number, falls
  // back to DateTime. An all-zero date, or a non-numeric month with no DateTime, leaves the file
  // stamp.
  const TCase Cases[] = {
      {"2005:07:14 18:30:05", "", true, {2005, 7, 14, 18, 30, 5}},
      {"", "2001:02:03 04:05:06", true, {2001, 2, 3, 4, 5, 6}},
      {"abcd:07:14 18:30:05", "2001:02:03 04:05:06", true, {2001, 2, 3, 4, 5, 6}},
      {"0000:00:00 00:00:00", "", false, {}},
      {"2005:xx:14 18:30:05", "", false, {}},
  };
  for (const TCase& C : Cases) {
    Fake.Exif.clear();
    if (!C.Original.empty()) Fake.Exif["DateTimeOriginal"] = C.Original;
    if (!C.DateTime.empty()) Fake.Exif["DateTime"] = C.DateTime;
    // A new item per case, since an item keeps its photo date once it has looked it up.
    TImageItem Item;
    Item.SetFileName(File);
    const double Date = Item.PhotoDate();
    if (C.FromExif)
      EXPECT_DOUBLE_EQ(Date, EncodeDateTime(C.Expected)) << C.Original;
    else
      EXPECT_DOUBLE_EQ(Date, Item.FileStamp()) << C.Original;
  }
}

TEST_F(ImageItemMetadataTest, ResolutionFromExifOnlyForInchesOverTheDefault) {
  const std::string File = Path("res.jpg");
  test::WriteGradientFile(File, "*.jpg", 4, 4);
  struct TCase {
    const char* Unit;
    const char* X;
    const char* Y;
    uint16_t Before, Expected;
  };
  // The resolution is taken only when the unit says inch (in any case) and the graphic still has
  // 96 dpi. Centimeters, a non-number, 0.50, an empty unit, or a graphic already at 72 all keep
  // the old value.
  const TCase Cases[] = {
      {"Inch", "300.00", "300.00", 96, 300},
      {"inch", "240.00", "180.50", 96, 240},  // each side its own value; Y checked below
      {"Centimeter", "300.00", "300.00", 96, 96},
      {"Inch", "300.00", "300.00", 72, 72},  // a resolution of its own is kept
      {"Inch", "abc", "300.00", 96, 96},
      {"Inch", "0.50", "300.00", 96, 96},
      {"", "300.00", "300.00", 96, 96},
  };
  for (const TCase& C : Cases) {
    // The whole map is replaced, so no tag from an earlier case leaks into this one.
    Fake.Exif = {{"ResolutionUnit", C.Unit}, {"XResolution", C.X}, {"YResolution", C.Y}};
    TImageItem Item;
    Item.SetFileName(File);
    Item.LoadImage();
    // The dpi is forced before applying, so each case's starting value is known whatever the file
    // stored.
    Item.Graphic()->SetHorizontalDpi(C.Before);
    Item.Graphic()->SetVerticalDpi(C.Before);
    Item.ApplyExifResolution();
    EXPECT_EQ(Item.Graphic()->HorizontalDpi(), C.Expected) << C.Unit << " " << C.X;
    // Only the case with a different Y is checked vertically. "180.50" becomes 180, so the
    // fraction is dropped, and the vertical side gets its own value rather than X's 240.
    if (std::string(C.Y) == "180.50" && C.Expected != C.Before) {
      EXPECT_EQ(Item.Graphic()->VerticalDpi(), 180);
    }
  }
}

TEST_F(ImageItemMetadataTest, RotationFollowsTheOrientationText) {
  const std::string File = Path("turn.tif");
  // A 4x2 picture, so a quarter turn shows up as width 2.
  test::WriteGradientFile(File, "*.tif", 4, 2);
  // Where the old top-left pixel ends up, for each text and direction.
  struct TCase {
    const char* Text;
    bool Reverse;
    int Width, X, Y;
  };
  // For "Clockwise 90°", the 4x2 picture becomes 2x4 and the old top-left lands at (1,0), the new
  // top-right. Reversed, it lands at (0,3). The counterclockwise texts swap these, and their case
  // does not matter. "Normal" and empty text change nothing.
  const TCase Cases[] = {
      {"Clockwise 90\u00B0", false, 2, 1, 0},         // 90 clockwise
      {"Clockwise 90\u00B0", true, 2, 0, 3},          // 270
      {"counterclockwise 90\u00B0", false, 2, 0, 3},  // -90
      {"CounterClockwise 90\u00B0", true, 2, 1, 0},   // 90
      {"Rotated 180\u00B0", false, 4, 3, 1},
      {"Normal", false, 4, 0, 0},
      {"", false, 4, 0, 0},
  };
  for (const TCase& C : Cases) {
    Fake.Exif = {{"Orientation", C.Text}};
    TImageItem Item;
    Item.SetFileName(File);
    Item.LoadImage();
    // The corner's colour is read before turning, so the check does not depend on the gradient's
    // values.
    const uint32_t Corner = test::Rgb(*Item.Graphic(), 0, 0);
    Item.RotateByOrientation(false, -1, C.Reverse, true);
    // ASSERT stops the case on a wrong size before a pixel outside the picture is read.
    ASSERT_EQ(Item.Graphic()->Width(), C.Width) << C.Text << C.Reverse;
    EXPECT_EQ(test::Rgb(*Item.Graphic(), C.X, C.Y), Corner) << C.Text << C.Reverse;
  }
  // Saved to the file: the pixels turn, the orientation becomes normal.
  {
    Fake.Exif = {{"Orientation", "Rotated 180\u00B0"}};
    Fake.Numbers.clear();
    TImageItem Item;
    Item.SetFileName(File);
    // With the first argument true, the file itself is turned. The write goes once through the
    // carrier, the graphic is left unloaded, and reloading shows the old top-left at (3,1).
    Item.RotateByOrientation(true, -1, false, false);
    EXPECT_TRUE(Item.Graphic()->IsEmpty());
    ASSERT_EQ(Fake.Writes.size(), 1u);
    Item.LoadImage();
    EXPECT_EQ(test::Rgb(*Item.Graphic(), 3, 1), 77u);
    ASSERT_EQ(Fake.Numbers.size(), 1u);
    // The file's orientation is then set to 1 through SetExifNumber, exactly once.
    EXPECT_EQ(Fake.Numbers[0], std::make_pair(std::string("Orientation"), 1));
  }
  // Without EXIF nothing turns.
  Fake.HasExif = false;
  // Even with an orientation text present, HasExif false means nothing is turned.
  Fake.Exif = {{"Orientation", "Rotated 180\u00B0"}};
  TImageItem Item;
  Item.SetFileName(Path("turn.tif"));
  Item.LoadImage();
  const uint32_t Corner = test::Rgb(*Item.Graphic(), 0, 0);
  Item.RotateByOrientation(false, -1, false, true);
  EXPECT_EQ(test::Rgb(*Item.Graphic(), 0, 0), Corner);
}

TEST_F(ImageItemMetadataTest, RotatingAJpegFileTurnsItLosslesslyAndResetsTheOrientation) {
  const std::string File = Path("turn.jpg");
  // 32x16 JPEG; after a clockwise quarter turn, the reloaded file must be 16x32.
  test::WriteGradientFile(File, "*.jpg", 32, 16);
  Fake.Exif = {{"Orientation", "Clockwise 90\u00B0"}};
  TImageItem Item;
  Item.SetFileName(File);
  Item.RotateByOrientation(true, -1, false, false);
  TImageItem Reloaded;
  Reloaded.SetFileName(File);
  Reloaded.LoadImage();
  EXPECT_EQ(Reloaded.Graphic()->Width(), 16);
  EXPECT_EQ(Reloaded.Graphic()->Height(), 32);
  ASSERT_EQ(Fake.Numbers.size(), 1u);
  EXPECT_EQ(Fake.Numbers[0], std::make_pair(std::string("Orientation"), 1));
  // As with the TIFF, turning the file leaves the item's graphic unloaded.
  EXPECT_TRUE(Item.Graphic()->IsEmpty());
}

TEST_F(ImageItemMetadataTest, SavingCarriesTheSourceMetadataAndFallsBackToAPlainSave) {
  const std::string Source = Path("source.jpg");
  test::WriteGradientFile(Source, "*.jpg", 6, 5);
  TDibGraphic Picture;
  test::FillGradient(Picture, 9, 7);

  // Kept: the carrier writes, told the picture's size.
  ASSERT_TRUE(TImageItem::SaveGraphic(Picture, Source, TTiffCompression::tcNone, false, 0, 90, true,
                                      true, Path("out.jpg")));
  ASSERT_EQ(Fake.Writes.size(), 1u);
  EXPECT_TRUE(Fake.Writes[0].KeepEXIF);
  EXPECT_EQ(Fake.Writes[0].Width, 9);
  EXPECT_EQ(Fake.Writes[0].Destination, Path("out.jpg"));

  // A format that cannot carry it is saved plainly.
  Fake.FailWrite = true;
  // The carrier's write throws, yet SaveGraphic still succeeds by saving without metadata, and
  // out.png loads at the picture's width. The failed write was recorded, so Writes grows to 2.
  ASSERT_TRUE(TImageItem::SaveGraphic(Picture, Source, TTiffCompression::tcNone, false, 0, 90, true,
                                      true, Path("out.png")));
  EXPECT_EQ(Fake.Writes.size(), 2u);
  TImageItem Png;
  Png.SetFileName(Path("out.png"));
  Png.LoadImage();
  EXPECT_EQ(Png.Graphic()->Width(), 9);

  // Nothing to keep: nothing is read.
  const int Reads = Fake.ReadMetadataCalls;
  // With both keep flags false, no metadata is read from the source at all.
  ASSERT_TRUE(TImageItem::SaveGraphic(Picture, Source, TTiffCompression::tcNone, false, 0, 90,
                                      false, false, Path("plain.jpg")));
  EXPECT_EQ(Fake.ReadMetadataCalls, Reads);
  // Only IPTC asked for, none read: a plain save.
  Fake.FailWrite = false;
  // Only IPTC is asked for and the fake's IptcRead is false, so the carrier is not written through
  // and Writes stays at 2.
  ASSERT_TRUE(TImageItem::SaveGraphic(Picture, Source, TTiffCompression::tcNone, false, 0, 90, true,
                                      false, Path("plain2.jpg")));
  EXPECT_EQ(Fake.Writes.size(), 2u);
}

TEST_F(ImageItemMetadataTest, SavingAJpegWithAProfileSetsTheColourSpace) {
  const std::string File = Path("space.jpg");
  test::WriteGradientFile(File, "*.jpg", 4, 4);
  // The Adobe profile path gives ColorSpace 65535, while the sRGB path and any other path give 1.
  // A profile of blanks only sets nothing.
  const struct {
    std::string Profile;
    int Expected;  // 0: not set
  } Cases[] = {
      {AdobeProfilePath(), 65535}, {SRGBProfilePath(), 1}, {"/some/other.icc", 1}, {"  ", 0}};
  for (const auto& C : Cases) {
    Fake.Numbers.clear();
    TImageItem Item;
    Item.SetFileName(File);
    // Each save must write ColorSpace once through SetExifNumber, or not at all for the blank
    // profile.
    ASSERT_TRUE(Item.Save(90, C.Profile, TTiffCompression::tcNone, false, true, true));
    if (C.Expected == 0) {
      EXPECT_TRUE(Fake.Numbers.empty());
    } else {
      ASSERT_EQ(Fake.Numbers.size(), 1u) << C.Profile;
      EXPECT_EQ(Fake.Numbers[0], std::make_pair(std::string("ColorSpace"), C.Expected));
    }
  }
}

TEST_F(ImageItemMetadataTest, RemoveExifOnlyWhenThereIsExif) {
  const std::string File = Path("strip.jpg");
  test::WriteGradientFile(File, "*.jpg", 4, 4);
  TImageItem Item;
  Item.SetFileName(File);
  // RemoveExif asks HasExif first and calls the remove hook only when it answers true. The false
  // answer returns false without a call, so RemoveCalls stays at 1.
  EXPECT_TRUE(Item.HasExif());
  EXPECT_TRUE(Item.RemoveExif());
  Fake.HasExif = false;
  EXPECT_FALSE(Item.RemoveExif());
  EXPECT_EQ(Fake.RemoveCalls, 1);
  // A PNG carries no metadata.
  Fake.HasExif = true;
  test::WriteGradientFile(Path("strip.png"), "*.png", 4, 4);
  Item.SetFileName(Path("strip.png"));
  // For a PNG, RemoveExif returns false without calling the hook, although HasExif answers true.
  EXPECT_FALSE(Item.RemoveExif());
  EXPECT_EQ(Fake.RemoveCalls, 1);
}

TEST_F(ImageItemMetadataTest, ReadsIptcValuesByName) {
  const std::string File = Path("iptc.jpg");
  test::WriteGradientFile(File, "*.jpg", 4, 4);
  TIPTCServices S;
  // The table maps tag numbers to names. The record reader returns tags by number, and names are
  // found through this table.
  S.Table = {{5, "ObjectName", "Object Name", 64}, {25, "Keywords", "Keywords", 32}};
  // Ignores the file name and always returns these two tags by number.
  S.ReadRecord = [](const std::string&, std::vector<TIPTCFileTag>& Tags) {
    Tags = {{5, "Harbour"}, {25, "sun,sea"}};
    return true;
  };
  TIPTCServices Old = SetIPTCServices(std::move(S));
  TImageItem Item;
  Item.SetFileName(File);
  std::string Text;
  // The name lookup ignores case: "objectname" finds ObjectName.
  EXPECT_TRUE(Item.ReadIptcText("objectname", Text));
  EXPECT_EQ(Text, "Harbour");
  EXPECT_TRUE(Item.ReadIptcText("Keywords", Text));
  EXPECT_EQ(Text, "sun,sea");
  // A name that is not in the table returns false and clears Text.
  EXPECT_FALSE(Item.ReadIptcText("City", Text));
  EXPECT_EQ(Text, "");
  // EXPECT failures do not end the test, so the earlier IPTC services are still restored after a
  // failed check.
  SetIPTCServices(std::move(Old));
}

}  // namespace
}  // namespace vev
