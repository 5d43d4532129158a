// The image item's web thumbnail and web copy files, decoded by ImageMagick.
#include <gtest/gtest.h>

#include <filesystem>

#include "CommandOutput.h"
#include "ImageTestUtil.h"
#include "PeerRequirement.h"
#include "formats/JpegGraphic.h"
#include "model/ImageItem.h"
#include "model/ResizeSettings.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

// Exit status 0 from `identify -version` means ImageMagick is on the path; output is discarded,
// and tests that read files back with it are gated by VEV_REQUIRE_PEER.
bool HaveIdentify() {
  return std::system("identify -version >/dev/null 2>&1") == 0;
}

// "JPEG 120x80" as ImageMagick reads the file.
std::string Identify(const std::string& File) {
  // The single quotes keep names with spaces or parentheses, such as "My Photo (1).png", as one
  // argument to the shell.
  return test::CommandLine("identify -format '%m %wx%h' '" + File + "' 2>&1");
}

// Whether two colours differ by at most Tolerance in each channel (JPEG is lossy).
bool Near(uint32_t A, uint32_t B, int Tolerance = 24) {
  // Shifts 0, 8 and 16 compare the three low bytes and ignore the top one; 0x0000FF against
  // 0x0A00F0 differs by 10 and 15, within 24.
  for (int Shift : {0, 8, 16})
    if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

class ImageItemWebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureFormats();
    Dir = test::ItemScratchDir();
    // The web folder is created before each test, so writes have a target and the failing-load
    // test can check that it stays empty.
    Web = Dir + "/web";
    fs::create_directories(Web);
  }
  std::string P(const std::string& Name) const { return Dir + "/" + Name; }
  std::string Dir, Web;
};

TEST_F(ImageItemWebTest, WebThumbnailIsAWebSafeJpegOfTheThumbnailSize) {
  VEV_REQUIRE_PEER(HaveIdentify(), "ImageMagick");
  test::WriteGradientFile(P("My Photo (1).png"), "*.png", 300, 200);
  TImageItem Item;
  Item.SetFileName(P("My Photo (1).png"));
  TResizeSettings Settings;
  // -1 asks for the thumbnail size, 120 on the longer side, so 300 x 200 becomes 120 x 80.
  Settings.SetWidth(-1);
  std::string Name, Size;
  Item.WriteWebThumbnail(Web, nullptr, Name, nullptr, 0xFFFFFF, true, true, false, nullptr,
                         Settings, Size);
  // Spaces and parentheses each become an underscore, "tmb_" is prefixed, and ".jpg" follows the
  // kept ".png".
  EXPECT_EQ(Name, Web + "/tmb_My_Photo__1_.png.jpg");
  EXPECT_EQ(Size, "120x80");
  EXPECT_EQ(Identify(Name), "JPEG 120x80");
  EXPECT_TRUE(Item.Graphic()->IsEmpty());
  // Unique: the next one gets a number, in its web-safe form.
  Item.WriteWebThumbnail(Web, nullptr, Name, nullptr, 0xFFFFFF, true, true, true, nullptr, Settings,
                         Size);
  // The added "(1)" turns into "_1_"; the eighth argument, now true, gives the 120 x 120 square.
  EXPECT_EQ(Name, Web + "/tmb_My_Photo__1_.png_1_.jpg");
  EXPECT_EQ(Identify(Name), "JPEG 120x120");
  // Not unique: the first name is written again.
  Settings.SetWidth(60);
  // With the seventh argument false the first name is reused; width 60 on 300 x 200 gives 60 x 40.
  Item.WriteWebThumbnail(Web, nullptr, Name, nullptr, 0xFFFFFF, true, false, false, nullptr,
                         Settings, Size);
  EXPECT_EQ(Name, Web + "/tmb_My_Photo__1_.png.jpg");
  EXPECT_EQ(Identify(Name), "JPEG 60x40");
}

TEST_F(ImageItemWebTest, TheOverlaySitsFivePixelsFromTheBottomRight) {
  test::WriteGradientFile(P("o.png"), "*.png", 200, 200);
  TDibGraphic Overlay;
  Overlay.NewImage(20, 20, ifTrueColor, nullptr, 0, 0);
  Overlay.FillWithColor(0x0000FF);
  // The lower left 10 x 10 quarter takes 0xFFFFFF, the colour the test treats as transparent.
  for (int Y = 10; Y < 20; ++Y)
    for (int X = 0; X < 10; ++X) Overlay.SetPixel(X, Y, 0xFFFFFF);  // transparent quarter
  Overlay.SetPixel(0, 19, 0xFFFFFF);
  TImageItem Item;
  Item.SetFileName(P("o.png"));
  TResizeSettings Settings;
  Settings.SetWidth(100);
  std::string Name, Size;
  Item.WriteWebThumbnail(Web, nullptr, Name, &Overlay, 0, false, false, false, nullptr, Settings,
                         Size);
  TJpegGraphic Out;
  Out.LoadFromFile(Name);
  ASSERT_EQ(Size, "100x100");
  // Overlay at (75, 75)..(94, 94); its lower left quarter shows the picture.
  EXPECT_TRUE(Near(Out.GetPixel(90, 80) & 0xFFFFFF, 0x0000FF)) << std::hex << Out.GetPixel(90, 80);
  EXPECT_FALSE(Near(Out.GetPixel(79, 91) & 0xFFFFFF, 0x0000FF));
  EXPECT_FALSE(Near(Out.GetPixel(97, 97) & 0xFFFFFF, 0x0000FF));
}

TEST_F(ImageItemWebTest, WebCopySizes) {
  VEV_REQUIRE_PEER(HaveIdentify(), "ImageMagick");
  test::WriteGradientFile(P("a b.png"), "*.png", 300, 200);
  TImageItem Item;
  Item.SetFileName(P("a b.png"));
  struct TCase {
    int W, H;
    bool Proportional;
    const char* Size;
  };
  const TCase Cases[] = {
      {-1, 0, false, "480x480"},  // 480 x 320 padded
      {-2, 0, false, "300x200"},
      {100, 100, true, "100x100"},  // 100 x 67 padded
      {150, 120, false, "150x120"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Size);
    TResizeSettings Settings;
    Settings.SetWidth(C.W);
    Settings.SetHeight(C.H);
    Settings.SetProportional(C.Proportional);
    std::string Name, Size;
    Item.WriteWebCopy(Web, nullptr, Name, 0x00FF00, true, false, Settings, Size);
    // The name never changes between cases, so each case overwrites the same file.
    EXPECT_EQ(Name, Web + "/a_b.png.jpg");
    EXPECT_EQ(Size, C.Size);
    EXPECT_EQ(Identify(Name), std::string("JPEG ") + C.Size);
  }
  // The padding has the background colour: 480 x 320 leaves 80 rows above.
  TResizeSettings Settings;
  Settings.SetWidth(-1);
  std::string Name, Size;
  Item.WriteWebCopy(Web, nullptr, Name, 0x00FF00, true, false, Settings, Size);
  TJpegGraphic Out;
  Out.LoadFromFile(Name);
  // (480 - 320) / 2 = 80 padding rows at top and bottom, so rows 20 and 460 both fall in padding.
  EXPECT_TRUE(Near(Out.GetPixel(240, 20) & 0xFFFFFF, 0x00FF00));
  EXPECT_TRUE(Near(Out.GetPixel(240, 460) & 0xFFFFFF, 0x00FF00));
  EXPECT_TRUE(Item.Graphic()->IsEmpty());
}

TEST_F(ImageItemWebTest, AFileThatDoesNotLoadIsNotPublished) {
  TImageItem Item;
  Item.SetFileName(P("missing.png"));
  TResizeSettings Settings;
  std::string Name, Size;
  EXPECT_THROW(Item.WriteWebCopy(Web, nullptr, Name, 0, false, false, Settings, Size), Exception);
  EXPECT_THROW(Item.WriteWebThumbnail(Web, nullptr, Name, nullptr, 0, false, false, false, nullptr,
                                      Settings, Size),
               Exception);
  // Both calls throw before any file appears in the web folder.
  EXPECT_TRUE(fs::is_empty(Web));
  // The longer overload, with a caption, throws the same way.
  EXPECT_THROW(Item.WriteWebCopy(Web, nullptr, Name, 0, false, false, Settings, Size, nullptr, "",
                                 "a caption"),
               Exception);
}

}  // namespace
}  // namespace vev
