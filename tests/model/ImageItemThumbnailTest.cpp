// The image item's own thumbnails: the size rule and when the picture is loaded.
#include <gtest/gtest.h>

#include <filesystem>

#include "ImageTestUtil.h"
#include "formats/JpegGraphic.h"
#include "model/ImageCollection.h"
#include "model/ImageItem.h"
#include "model/ResizeSettings.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

struct TDecoded {
  int Width = 0, Height = 0;
};

TDecoded Decode(TStream& Stream) {
  if (Stream.Size() == 0) return {};
  Stream.SetPosition(0);
  TJpegGraphic Jpeg;
  Jpeg.LoadFromStream(Stream);
  return {Jpeg.Width(), Jpeg.Height()};
}

class ImageItemThumbnailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureFormats();
    Dir = test::ItemScratchDir();
  }
  std::string P(const std::string& Name) const { return (fs::path(Dir) / Name).string(); }
  std::string Dir;
};

TEST_F(ImageItemThumbnailTest, SizesFollowTheRule) {
  // Longer side = Side, or with Square the shorter side, then the centred
  // square; never larger than the source; each side at least 2; halves go to
  // the even number.
  struct TCase {
    int W, H, Side;
    bool Square;
    int ExpectW, ExpectH;
  };
  const TCase Cases[] = {
      {300, 200, 120, false, 120, 80},   // landscape
      {300, 200, 120, true, 120, 120},   // 180 x 120, cropped
      {200, 300, 120, false, 80, 120},   // portrait
      {200, 300, 120, true, 120, 120},   // 120 x 180, cropped
      {150, 150, 120, false, 120, 120},  // square source
      {150, 150, 120, true, 120, 120},
      {100, 50, 120, false, 100, 50},   // 120 x 60 is larger than the source
      {100, 50, 120, true, 50, 50},     // 240 x 120 -> 100 x 50, cropped
      {1000, 3, 120, false, 120, 2},    // 0.36 rounds to 0, at least 2
      {3, 1000, 120, true, 3, 3},       // 120 x 40000 -> 3 x 1000, cropped
      {1, 1, 120, false, 2, 2},         // at least 2 even for a single pixel
      {200, 101, 100, false, 100, 50},  // 50.5 rounds to 50
      {200, 103, 100, false, 100, 52},  // 51.5 rounds to 52
      {640, 480, 160, false, 160, 120},
      {480, 640, 160, false, 120, 160},
  };
  TImageItem Item;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message()
                 << C.W << "x" << C.H << " side " << C.Side << (C.Square ? " square" : ""));
    TDibGraphic Source;
    test::FillGradient(Source, C.W, C.H);
    TResizeSettings Settings;
    Settings.SetWidth(C.Side);
    TMemoryStream Out;
    Item.RenderThumbnail(Source, Settings, false, C.Square, Out);
    const TDecoded D = Decode(Out);
    EXPECT_EQ(D.Width, C.ExpectW);
    EXPECT_EQ(D.Height, C.ExpectH);
  }
}

TEST_F(ImageItemThumbnailTest, NothingIsWrittenWithoutASizeOrPixels) {
  TImageItem Item;
  TDibGraphic Source;
  test::FillGradient(Source, 30, 20);
  TResizeSettings Settings;
  Settings.SetWidth(0);
  Settings.SetHeight(0);
  TMemoryStream Out;
  Out.WriteBuffer("old", 3);
  Item.RenderThumbnail(Source, Settings, false, false, Out);
  EXPECT_EQ(Out.Size(), 3);
  Settings.SetWidth(50);
  TDibGraphic Empty;
  Item.RenderThumbnail(Empty, Settings, false, false, Out);
  EXPECT_EQ(Out.Size(), 3);
  // A thumbnail replaces what the stream held.
  Item.RenderThumbnail(Source, Settings, false, false, Out);
  EXPECT_EQ(Decode(Out).Width, 30);
}

TEST_F(ImageItemThumbnailTest, MakeThumbnailLoadsOnlyForTheThumbnail) {
  test::WriteGradientFile(P("a.png"), "*.png", 400, 300);
  TImageItem Item;
  Item.SetFileName(P("a.png"));
  TResizeSettings Settings;
  Settings.SetWidth(TResizeSettings::kThumbnailSize);
  EXPECT_FALSE(Item.MakeThumbnail(Settings, true, false, true, true));
  EXPECT_TRUE(Item.Graphic()->IsEmpty());
  TDecoded D = Decode(Item.ThumbStream());
  EXPECT_EQ(D.Width, 120);  // the thumbnail size outside a model
  EXPECT_EQ(D.Height, 90);
  EXPECT_EQ(Item.ImageSize(), "400x300");
  // -2: the picture's own width; a loaded picture stays loaded.
  Item.LoadImage();
  Settings.SetWidth(TResizeSettings::kOwnSize);
  Item.MakeThumbnail(Settings, false, false, false, false);
  EXPECT_FALSE(Item.Graphic()->IsEmpty());
  D = Decode(Item.ThumbStream());
  EXPECT_EQ(D.Width, 400);
  EXPECT_EQ(D.Height, 300);
}

TEST_F(ImageItemThumbnailTest, OpenFileAndRefreshMakeRealThumbnails) {
  test::WriteGradientFile(P("b.png"), "*.png", 90, 180);
  TImageItem Item;
  ASSERT_TRUE(Item.OpenFile(P("b.png"), true));
  TDecoded D = Decode(Item.ThumbStream());
  EXPECT_EQ(D.Width, 60);
  EXPECT_EQ(D.Height, 120);

  TImageCollections Colls(nullptr, "Colls");
  TImageCollection* C = Colls.AddCollection();
  TImageItem* In = C->Items()->AddItem();
  In->SetFileName(P("b.png"));
  C->RefreshThumbnails(false, nullptr);
  D = Decode(In->ThumbStream());
  EXPECT_EQ(D.Height, 120);
  EXPECT_TRUE(In->Graphic()->IsEmpty());
}

TEST_F(ImageItemThumbnailTest, AThumbnailStreamThatIsNoJpegIsNoEmbeddedThumbnail) {
  test::WriteGradientFile(P("c.png"), "*.png", 64, 32);
  test::WriteBytes(P("c.THM"), "this is not a picture");
  TImageItem Item;
  Item.SetFileName(P("c.png"));
  EXPECT_TRUE(Item.HasExifThumbnail());
  TJpegGraphic Jpeg;
  EXPECT_FALSE(Item.ReadEmbeddedThumbnail(Jpeg));
  // Asked to prefer it, the item falls back on the picture itself.
  TResizeSettings Settings;
  Settings.SetWidth(32);
  EXPECT_FALSE(Item.MakeThumbnail(Settings, false, false, true, true));
  EXPECT_EQ(Decode(Item.ThumbStream()).Width, 32);
}

TEST_F(ImageItemThumbnailTest, ASidecarThumbnailIsPreferredWhenAsked) {
  test::WriteGradientFile(P("d.png"), "*.png", 64, 32);
  test::WriteGradientFile(P("d.THM"), "*.jpg", 40, 30);
  TImageItem Item;
  Item.SetFileName(P("d.png"));
  TResizeSettings Settings;
  Settings.SetWidth(TResizeSettings::kOwnSize);
  EXPECT_TRUE(Item.MakeThumbnail(Settings, false, false, true, true));
  const TDecoded D = Decode(Item.ThumbStream());
  EXPECT_EQ(D.Width, 40);
  EXPECT_EQ(D.Height, 30);
  EXPECT_TRUE(Item.Graphic()->IsEmpty());
}

}  // namespace
}  // namespace vev
