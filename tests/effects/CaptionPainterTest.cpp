/*
 * Tests how TImageCaption draws a caption onto a generated gradient and checks the resulting
 * pixels. Gradient is deterministic, so ExpectOnlyBoxChanged can call it again to rebuild the
 * untouched picture and find every changed pixel. ExpectLooksLike compares a result with a PNG
 * reference within a tolerance, or rewrites the reference when VEV_REGENERATE_CAPTIONS is set. The
 * tests cover the box bounds, blank text and empty targets, rasters against bitmaps, palette
 * images, foreign graphics drawn through a copy, out-of-range settings, the supersampling choice,
 * the drawing order of a collection, and one reference picture per feature.
 */
#include "effects/CaptionPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/PngGraphic.h"
#include "platform/Exception.h"
#include "raster/DibGraphic.h"

// Set VEV_REGENERATE_CAPTIONS=1 to write the reference pictures in
// tests/data/captions anew instead of comparing with them.

namespace vev {
namespace {

// A picture whose every pixel differs from its neighbours: red across,
// green down, blue constant.
void Gradient(TDibGraphic& G, int W, int H) {
  // ifTrueColor gives a 24-bit raster. W and H must both be at least 2, because the channel
  // formulas below divide by W - 1 and H - 1.
  G.NewImage(W, H, ifTrueColor, nullptr, 0, 0);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      G.SetPixel(X, Y, RgbValue(X * 255 / (W - 1), Y * 255 / (H - 1), 96));
}

std::vector<uint8_t> Bytes(const TDibGraphic& G) {
  // Copies the whole pixel buffer as ImageSize reports it, so two pictures compare equal only when
  // every stored byte is the same.
  return {G.Bits(), G.Bits() + G.ImageSize()};
}

// Besides the lines, sets a 14-point font, the size that the box arithmetic in
// ChangesOnlyThePixelsOfItsBox measures with.
void Caption(TImageCaption& C, std::vector<std::string> Lines) {
  C.CaptionText()->SetLines(std::move(Lines));
  C.CaptionsFont()->SetSize(14);
}

std::string FixturePath(const std::string& Name) {
  // A case name such as "plain" maps to captions/plain.png under the VEV_TEST_DATA directory.
  return std::string(VEV_TEST_DATA) + "/captions/" + Name + ".png";
}

// Antialiased glyph and shape edges differ slightly between Cairo and
// FreeType builds: a picture matches its reference when at most 0.5 % of the
// pixels differ by more than 2 levels in a channel.
void ExpectLooksLike(const TDibGraphic& Picture, const std::string& Name) {
  // Any value of the variable, even an empty one, saves the picture as the new reference and skips
  // the comparison, so the case passes without any check.
  if (std::getenv("VEV_REGENERATE_CAPTIONS")) {
    TPngGraphic Png;
    Png.Assign(&Picture);
    Png.SaveToFile(FixturePath(Name));
    return;
  }
  TPngGraphic Reference;
  // The sizes are asserted before the loop because the loop reads Reference at the coordinates of
  // Picture.
  Reference.LoadFromFile(FixturePath(Name));
  ASSERT_EQ(Reference.Width(), Picture.Width()) << Name;
  ASSERT_EQ(Reference.Height(), Picture.Height()) << Name;
  int Different = 0;
  for (int Y = 0; Y < Picture.Height(); ++Y)
    for (int X = 0; X < Picture.Width(); ++X) {
      const TColorValue A = Picture.GetPixel(X, Y), B = Reference.GetPixel(X, Y);
      // Shifts 0, 8 and 16 pick the three low bytes of the colour value. Thanks to the break, a
      // pixel counts once however many of its channels differ.
      for (int Shift = 0; Shift < 24; Shift += 8)
        if (std::abs(static_cast<int>((A >> Shift) & 0xFF) -
                     static_cast<int>((B >> Shift) & 0xFF)) > 2) {
          ++Different;
          break;
        }
    }
  // The limit uses integer division: for 200 x 120 it is 24000 / 200 = 120 differing pixels.
  EXPECT_LE(Different, Picture.Width() * Picture.Height() / 200) << Name;
}

// Pixels outside Box are the gradient's own.
void ExpectOnlyBoxChanged(const TDibGraphic& Picture, const TRect& Box) {
  TDibGraphic Original;
  // Rebuilds the expected picture at the same size instead of keeping a copy from before the draw.
  Gradient(Original, Picture.Width(), Picture.Height());
  int ChangedInside = 0, ChangedOutside = 0;
  for (int Y = 0; Y < Picture.Height(); ++Y)
    for (int X = 0; X < Picture.Width(); ++X) {
      // The box is half open: its Right column and Bottom row lie outside it.
      const bool Inside = X >= Box.Left && X < Box.Right && Y >= Box.Top && Y < Box.Bottom;
      if (Picture.GetPixel(X, Y) != Original.GetPixel(X, Y))
        ++(Inside ? ChangedInside : ChangedOutside);
    }
  EXPECT_EQ(ChangedOutside, 0);
  // At least one box pixel in twenty must change, so an empty or almost empty draw fails as well.
  EXPECT_GT(ChangedInside, Box.Width() * Box.Height() / 20) << "the caption shows";
}

TEST(CaptionPainterTest, ChangesOnlyThePixelsOfItsBox) {
  TDibGraphic Picture;
  Gradient(Picture, 200, 120);
  TImageCaption C;
  Caption(C, {"Box", "only"});
  C.SetCaptionsPosition(olLowerRight);
  C.SetCaptionsBorder(bsRectangle);
  C.DrawCaption(&Picture);
  // Arial 14 at 96 dpi: the box ends 10 pixels from the right and bottom edges.
  TCanvas& Canvas = Picture.Canvas();
  // The canvas must still hold the 14-point caption font, because the text measurements below are
  // taken with it.
  ASSERT_EQ(Canvas.Font.Size, 14);
  const int TW = std::max(Canvas.TextWidth("Box"), Canvas.TextWidth("only"));
  const int TH = Canvas.TextHeight("X");
  // The box is TW + 11 wide and 2 * TH + 11 high and ends at (190, 110). For example, TW = 30 and
  // TH = 16 give Rect(149, 67, 190, 110).
  ExpectOnlyBoxChanged(Picture, Rect(190 - TW - 11, 110 - 2 * TH - 11, 190, 110));
}

TEST(CaptionPainterTest, BlankTextOrAMissingPictureChangesNothing) {
  // An empty list, one empty line, whitespace only and mixed blank lines all count as blank text.
  // Neither the red fill nor the border may appear for any of them.
  for (const std::vector<std::string>& Lines :
       {std::vector<std::string>{}, {""}, {"   ", "\t"}, {" ", "", " "}}) {
    TDibGraphic Picture;
    Gradient(Picture, 31, 17);
    const std::vector<uint8_t> Before = Bytes(Picture);
    TImageCaption C;
    C.CaptionText()->SetLines(Lines);
    C.SetCaptionsColor(RGB(255, 0, 0));
    C.SetCaptionsBorder(bsRectangle);
    C.DrawCaption(&Picture);
    EXPECT_EQ(Bytes(Picture), Before);
  }
  TImageCaption C;
  Caption(C, {"text"});
  // A null target and empty graphics must be returned from without drawing, and the empty ones
  // must stay empty.
  C.DrawCaption(nullptr);
  TDibGraphic Empty;
  C.DrawCaption(&Empty);
  EXPECT_TRUE(Empty.IsEmpty());
  TBitmap EmptyBitmap;
  C.DrawCaption(&EmptyBitmap);
  EXPECT_TRUE(EmptyBitmap.Empty());
}

TEST(CaptionPainterTest, WorkingBitmapsAndRasterImagesGetTheSamePixels) {
  TDibGraphic Picture;
  Gradient(Picture, 97, 61);
  TBitmap Bitmap;
  // The bitmap starts with Picture's pixels. After both draws, converting it back must give
  // byte-identical data.
  Bitmap.Assign(&Picture);
  TImageCaption C;
  Caption(C, {"Same", "pixels"});
  C.SetCaptionsBorder(bsRounded);
  C.SetCaptionsColor(RGB(10, 20, 30));
  C.SetCaptionsPosition(olLowerLeft);
  C.DrawCaption(&Picture);
  C.DrawCaption(&Bitmap);
  TDibGraphic FromBitmap;
  FromBitmap.Assign(&Bitmap);
  EXPECT_EQ(Bytes(FromBitmap), Bytes(Picture));
}

TEST(CaptionPainterTest, PaletteImagesAreDrawnOnThroughTheirPalette) {
  TDibGraphic Picture;
  // A 256-colour image filled with one colour. The caption must show up in it while the format
  // stays ifColor256.
  Picture.NewImage(64, 40, ifColor256, nullptr, 0, 0);
  Picture.FillWithColor(0x000080);
  TImageCaption C;
  Caption(C, {"8 bit"});
  C.SetCaptionsPosition(olCentered);
  C.DrawCaption(&Picture);
  EXPECT_EQ(Picture.ImageFormat(), ifColor256);
  int White = 0;
  for (int Y = 0; Y < 40; ++Y)
    for (int X = 0; X < 64; ++X) White += Picture.GetPixel(X, Y) == 0xFFFFFF;
  EXPECT_GT(White, 10);
}

// A graphic of another kind: a grid of colours that draws itself and takes
// the pixels of a bitmap assigned to it.
class TColourGrid : public TGraphic {
 public:
  // Every cell starts black. FPixels holds W * H cells row by row.
  TColourGrid(int W, int H) : FW(W), FH(H), FPixels(static_cast<size_t>(W) * H, clBlack) {}
  // Copies each cell to the canvas, offset by R's top-left corner; the size of R is not used.
  void Draw(TCanvas& Canvas, const TRect& R) const override {
    for (int Y = 0; Y < FH; ++Y)
      for (int X = 0; X < FW; ++X) Canvas.SetPixel(R.Left + X, R.Top + Y, At(X, Y));
  }
  bool GetEmpty() const override { return FW == 0 || FH == 0; }
  int GetWidth() const override { return FW; }
  int GetHeight() const override { return FH; }
  // The size setters, the streaming methods and the clipboard methods do nothing, so the grid
  // keeps its size and pixels through them.
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
  void LoadFromClipboardFormat(uint16_t, const TBitmap*) override {}
  void SaveToClipboardFormat(uint16_t&, TBitmap&) const override {}
  // Accepts only a TBitmap and fails the test for anything else. It counts each call and reads
  // back the first FW x FH pixels of the bitmap.
  void Assign(const TPersistent* Source) override {
    const auto* B = dynamic_cast<const TBitmap*>(Source);
    ASSERT_NE(B, nullptr);
    ++Assigned;
    for (int Y = 0; Y < FH; ++Y)
      for (int X = 0; X < FW; ++X) FPixels[static_cast<size_t>(Y * FW + X)] = B->Pixel(X, Y);
  }
  // Cell (X, Y) is at index Y * FW + X, with no bounds check.
  TColor At(int X, int Y) const { return FPixels[static_cast<size_t>(Y * FW + X)]; }
  int Assigned = 0;

 private:
  int FW, FH;
  std::vector<TColor> FPixels;
};

TEST(CaptionPainterTest, OtherGraphicsAreDrawnOnThroughACopyAssignedBack) {
  TColourGrid Grid(60, 30);
  TImageCaption C;
  Caption(C, {"Copy"});
  C.SetCaptionsColor(RGB(255, 0, 0));
  C.SetCaptionsBorder(bsRectangle);
  C.SetCaptionsBorderColor(RGB(255, 0, 0));
  C.SetCaptionsPosition(olUpperLeft);
  C.DrawCaption(&Grid);
  // Exactly one Assign shows that the caption was drawn on a bitmap copy and handed back once.
  EXPECT_EQ(Grid.Assigned, 1);
  // (11, 11) lies in the box, whose fill and border are both red. (5, 5) lies before the box's
  // corner and keeps its initial black.
  EXPECT_EQ(Grid.At(11, 11), RGB(255, 0, 0)) << "inside the red box";
  EXPECT_EQ(Grid.At(5, 5), clBlack) << "outside the box, which starts at (10, 10)";
  C.CaptionText()->Clear();
  C.DrawCaption(&Grid);
  // After the text is cleared, nothing new is drawn, but the copy is still assigned back a second
  // time.
  EXPECT_EQ(Grid.Assigned, 2) << "assigned back also for blank text";
}

TEST(CaptionPainterTest, CaptionLargerThanThePictureDrawsWhatLiesOnIt) {
  TDibGraphic Picture;
  Gradient(Picture, 40, 24);
  TImageCaption C;
  Caption(C, {"Far wider than the picture"});
  // With word wrap off, the single line stays wider than the 40-pixel picture.
  C.SetWordWrap(false);
  C.SetCaptionsColor(RGB(0, 0, 255));
  C.SetCaptionsBorder(bsRectangle);
  C.SetCaptionsBorderColor(RGB(0, 0, 255));
  C.SetCaptionsPosition(olLowerRight);
  C.DrawCaption(&Picture);
  // The box ends at (30, 14) and reaches beyond the left and top edges.
  EXPECT_EQ(Picture.GetPixel(0, 12), 0x0000FF);  // below the text line
  EXPECT_EQ(Picture.GetPixel(29, 13), 0x0000FF);
  // The corner pixel keeps the gradient: for 40 x 24, red is 7650 / 39 = 196 and green is 3570 /
  // 23 = 155.
  EXPECT_EQ(Picture.GetPixel(30, 14), RgbValue(30 * 255 / 39, 14 * 255 / 23, 96));
}

// TooLarge marks the settings for which drawing must throw EOutOfResources and leave the picture
// as it was. Every other case only has to draw without throwing.
struct TAbsurdCase {
  std::string Name;
  std::function<void(TImageCaption&)> Setup;
  bool TooLarge;
};

TEST(CaptionPainterTest, AbsurdSizesNeitherCrashNorGrowWithoutBound) {
  const std::vector<TAbsurdCase> Cases = {
      {"font 0", [](TImageCaption& C) { C.CaptionsFont()->SetSize(0); }, false},
      {"font -50", [](TImageCaption& C) { C.CaptionsFont()->SetSize(-50); }, false},
      {"font 100000", [](TImageCaption& C) { C.CaptionsFont()->SetSize(100000); }, false},
      {"offsets 100000",
       [](TImageCaption& C) {
         C.SetCaptionOffsetX(100000);
         C.SetCaptionOffsetY(100000);
       },
       false},
      {"offsets -100000",
       [](TImageCaption& C) {
         C.SetCaptionOffsetX(-100000);
         C.SetCaptionOffsetY(-100000);
       },
       false},
      {"spacing -100000", [](TImageCaption& C) { C.SetCaptionSpacing(-100000); }, false},
      {"border 0", [](TImageCaption& C) { C.SetCaptionsBorderWidth(0); }, false},
      {"border -7",
       [](TImageCaption& C) {
         C.SetCaptionsBorderWidth(-7);
         C.SetCaptionsBorder(bsRounded);
       },
       false},
      {"outline 100000",
       [](TImageCaption& C) {
         C.SetOutlined(true);
         C.SetOutlineWidth(100000);
       },
       false},
      {"relative to 1 pixel",
       [](TImageCaption& C) {
         C.SetRelativeSizes(true);
         C.SetRelativityHeight(1);  // 672 points: drawn at twice the size
       },
       false},
      {"relative to 0",
       [](TImageCaption& C) {
         C.SetRelativeSizes(true);
         C.SetRelativityHeight(0);
       },
       false},
      {"border 100000",
       [](TImageCaption& C) {
         C.SetCaptionsBorderWidth(100000);
         C.SetCaptionsBorder(bsEllipse);
       },
       true},
      {"rotation 1e300", [](TImageCaption& C) { C.SetRotation(1e300); }, false},
      {"rotation -33.3", [](TImageCaption& C) { C.SetRotation(-33.3); }, false},
      {"rotation NaN", [](TImageCaption& C) { C.SetRotation(std::nan("")); }, false},
      {"rotation infinite", [](TImageCaption& C) { C.SetRotation(HUGE_VAL); }, false},
  };
  for (const TAbsurdCase& Case : Cases) {
    TDibGraphic Picture;
    Gradient(Picture, 64, 48);
    const std::vector<uint8_t> Before = Bytes(Picture);
    TImageCaption C;
    Caption(C, {"Absurd", "sizes"});
    Case.Setup(C);
    // Comparing the bytes after the throw shows that the refusal comes before any pixel is
    // written.
    if (Case.TooLarge) {
      EXPECT_THROW(C.DrawCaption(&Picture), EOutOfResources) << Case.Name;
      EXPECT_EQ(Bytes(Picture), Before) << Case.Name;
    } else {
      EXPECT_NO_THROW(C.DrawCaption(&Picture)) << Case.Name;
    }
  }
}

TEST(CaptionPainterTest, LargeBoxesAreDrawnAtASmallerSupersampling) {
  TImageCaption C;
  // The painter reads C's settings when asked, so the rotation set on C later changes what
  // SupersamplingFor returns.
  const TCaptionPainter Painter(C);
  // SupersamplingFor returns a factor of 3 while the scaled box stays within limits, and lower
  // factors down to 0 for larger boxes; 400 x 300 scaled by 3 is only 1200 x 900.
  EXPECT_EQ(Painter.SupersamplingFor(400, 300), 3);
  EXPECT_EQ(Painter.SupersamplingFor(4000, 3000), 2);  // 108 M pixels at three times
  EXPECT_EQ(Painter.SupersamplingFor(8000, 6000), 1);
  // 8000 x 6000, 48 million pixels, still gets factor 1. 9000 x 8000 is 72 million even at factor
  // 1, so no factor fits and 0 comes back.
  EXPECT_EQ(Painter.SupersamplingFor(9000, 8000), 0);
  EXPECT_EQ(Painter.SupersamplingFor(30000, 2), 2);  // 90000 is wider than any image
  // At factor 2 this box would be 80000 wide, past the width that 30000 at factor 2, 60000, still
  // meets.
  EXPECT_EQ(Painter.SupersamplingFor(40000, 2), 1);
  C.SetRotation(45);
  // Turned by 45 degrees a square box grows by the square root of 2 a side, twice.
  EXPECT_EQ(Painter.SupersamplingFor(1000, 1000), 2);
}

TEST(CaptionPainterTest, CaptionsDrawInCollectionOrder) {
  TDibGraphic Picture;
  Gradient(Picture, 80, 50);
  TImageCaptions Captions;
  // Both captions share the text, the place and zero offsets, so the second box covers the first
  // exactly. The blue at (1, 1) shows that later entries draw over earlier ones.
  for (TColor Fill : {RGB(255, 0, 0), RGB(0, 0, 255)}) {
    TImageCaption* C = Captions.AddCaption();
    Caption(*C, {"Order"});
    C->SetCaptionsColor(Fill);
    C->SetCaptionsBorder(bsRectangle);
    C->SetCaptionsBorderColor(Fill);
    C->SetCaptionsPosition(olUpperLeft);
    C->SetCaptionOffsetX(0);
    C->SetCaptionOffsetY(0);
  }
  Captions.DrawCaptions(&Picture);
  EXPECT_EQ(Picture.GetPixel(1, 1), 0x0000FF) << "the second caption lies on top";
}

struct TFixtureCase {
  std::string Name;
  std::function<void(TImageCaption&)> Setup;
};

// Each case sets up its own caption on a fresh 200 x 120 gradient and is compared with the
// reference picture of the same name.
TEST(CaptionPainterTest, EachFeatureLooksLikeItsReference) {
  const std::vector<TFixtureCase> Cases = {
      {"plain", [](TImageCaption& C) { Caption(C, {"Hello"}); }},
      {"rounded_box",
       [](TImageCaption& C) {
         Caption(C, {"Rounded", "box"});
         C.SetCaptionsBorder(bsRounded);
         C.SetCaptionsBorderWidth(2);
         C.SetCaptionsBorderColor(RGB(255, 255, 0));
         C.SetCaptionsColor(RGB(0, 0, 160));
         C.SetCaptionsPosition(olUpperLeft);
       }},
      {"rectangle_box",
       [](TImageCaption& C) {
         Caption(C, {"Rectangle"});
         C.SetCaptionsBorder(bsRectangle);
         C.SetCaptionsBorderColor(RGB(255, 0, 0));
         C.SetCaptionsPosition(olLowerLeft);
       }},
      {"ellipse_box",
       [](TImageCaption& C) {
         Caption(C, {"Ellipse"});
         C.SetCaptionsBorder(bsEllipse);
         C.SetCaptionsColor(RGB(0, 128, 0));
         C.SetCaptionsPosition(olCentered);
         C.SetCaptionSpacing(16);
       }},
      {"outline",
       [](TImageCaption& C) {
         Caption(C, {"Outlined"});
         C.CaptionsFont()->SetSize(20);
         C.SetOutlined(true);
         C.SetOutlineColor(RGB(255, 0, 0));
         C.SetOutlineWidth(2);
         C.SetCaptionsPosition(olLowerCentered);
       }},
      {"transparent_font",
       [](TImageCaption& C) {
         Caption(C, {"Hollow"});
         C.CaptionsFont()->SetSize(24);
         C.SetOutlined(true);
         C.SetOutlineColor(RGB(255, 255, 255));
         C.SetTransparentFont(true);
         C.SetCaptionsPosition(olUpperCentered);
       }},
      {"watermark",
       [](TImageCaption& C) {
         Caption(C, {"Watermark"});
         C.CaptionsFont()->SetSize(22);
         C.CaptionsFont()->SetColor(RGB(160, 160, 160));
         C.SetWatermarked(true);
         C.SetCaptionsPosition(olCentered);
       }},
      {"rotate_90",
       [](TImageCaption& C) {
         Caption(C, {"Ninety"});
         C.SetRotation(90);
         C.SetCaptionsBorder(bsRectangle);
       }},
      {"rotate_180",
       [](TImageCaption& C) {
         Caption(C, {"Upside down"});
         C.SetRotation(180);
         C.SetCaptionsPosition(olLowerRight);
       }},
      {"rotate_270",
       [](TImageCaption& C) {
         Caption(C, {"Two seventy"});
         C.SetRotation(270);
         C.SetCaptionsPosition(olUpperLeft);
         C.SetCaptionsColor(RGB(64, 0, 64));
       }},
      {"rotate_30",
       [](TImageCaption& C) {
         Caption(C, {"Thirty"});
         C.SetRotation(30);
         C.SetCaptionsPosition(olCentered);
         C.SetCaptionsColor(RGB(0, 0, 0));
       }},
      {"watermark_rotate_45",
       [](TImageCaption& C) {
         Caption(C, {"Forty-five"});
         C.SetRotation(45);
         C.SetWatermarked(true);
         C.SetCaptionsBorder(bsRectangle);
         C.SetCaptionsPosition(olLowerLeft);
       }},
      {"wrap",
       [](TImageCaption& C) {
         // A single line longer than the picture is wide, drawn with the default word-wrap
         // setting.
         Caption(C, {"A caption of several words that does not fit"});
         C.SetCaptionsPosition(olLowerLeft);
         C.SetCaptionsColor(RGB(40, 40, 40));
       }},
      {"unicode",
       [](TImageCaption& C) {
         // Accented Latin, Greek and Cyrillic lines exercise non-ASCII text in the glyph
         // rendering.
         Caption(C, {"Çà déjà vu", "Ζεύς Жёлтый"});
         C.SetCaptionsPosition(olCentered);
       }},
  };
  for (const TFixtureCase& Case : Cases) {
    TDibGraphic Picture;
    Gradient(Picture, 200, 120);
    TImageCaption C;
    Case.Setup(C);
    C.DrawCaption(&Picture);
    ExpectLooksLike(Picture, Case.Name);
  }
}

}  // namespace
}  // namespace vev
