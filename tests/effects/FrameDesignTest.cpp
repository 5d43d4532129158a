// Frame designs: stacks of layers, fitting back to the picture's size,
// automatic colours, captions after the frame, the Frame operation, stored
// designs, and stacks that would grow without bounds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "effects/EffectList.h"
#include "effects/EffectProcessor.h"
#include "effects/FrameDesign.h"
#include "formats/FormatsLibrary.h"
#include "model/ImageItem.h"
#include "platform/Exception.h"
#include "raster/DibGraphic.h"
#include "raster/GraphicRegistry.h"
#include "raster/RasterLibrary.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

// Builds a W x H bitmap filled with one colour by filling its whole rectangle with the canvas
// brush, so every pixel reads back as C.
TBitmap Uniform(int W, int H, TColor C) {
  TBitmap B(W, H);
  B.Canvas().Brush.Color = C;
  B.Canvas().FillRect(Rect(0, 0, W, H));
  return B;
}

// Appends a layer to D and sets only its size, unit and colour; everything else keeps the layer
// defaults checked in the first test. The layer is returned so callers can change more of it.
TFramer* AddBorder(TFrameDesign& D, double Size, TFrameUnit Unit, TColor Color) {
  TFramer* L = D.AddFramer();
  L->SetFrameSize(Size);
  L->SetFrameUnit(Unit);
  L->SetFrameColor(Color);
  return L;
}

// Three colours that differ in every channel, so a border, a second border and the picture pixel
// can never be mistaken for one another.
constexpr TColor kRed = RGB(220, 30, 40);
constexpr TColor kBlue = RGB(20, 40, 210);
constexpr TColor kPicture = RGB(90, 160, 70);

// A fresh design fits back to the picture's size, and a fresh layer has zero size and a solid
// rectangle fill. The frame colour and the shadow colour share the same default value.
TEST(FrameDesign, NewDesignAndLayerHaveTheirDefaults) {
  TFrameDesign D;
  EXPECT_EQ(D.FrameName(), "(new frame)");
  EXPECT_EQ(D.FramingStyle(), frFit);
  EXPECT_EQ(D.Category(), "");
  TFramer* L = D.AddFramer();
  ASSERT_EQ(D.Framers()->Count(), 1);
  EXPECT_EQ(L->FramerName(), "(new frame layer)");
  EXPECT_EQ(L->FrameColor(), 8421504);
  EXPECT_EQ(L->FrameStyle(), fsRectangle);
  EXPECT_EQ(L->FrameFillStyle(), ffsSolid);
  EXPECT_EQ(L->FrameSize(), 0);
  EXPECT_EQ(L->FrameUnit(), fuPercent);
  EXPECT_FALSE(L->TransparantFrame());
  EXPECT_FALSE(L->DropShadow());
  EXPECT_EQ(L->ShadowColor(), 8421504);
  EXPECT_EQ(L->ShadowBackColor(), clWhite);
  EXPECT_EQ(L->ShadowSize(), 3);
  EXPECT_EQ(L->ShadowUnit(), fuPercent);
  EXPECT_EQ(L->ShadowDirection(), wdSE);
  EXPECT_EQ(L->ShadowPosition(), spOuter);
  // The default effect of a layer is efGray with value 3. It matters only when the fill style is
  // ffsEffect.
  EXPECT_EQ(L->Effect()->Effect(), efGray);
  EXPECT_EQ(L->Effect()->EffectValue(), 3);
  EXPECT_TRUE(L->FrameTexture()->Empty());
  EXPECT_TRUE(L->CustomMask()->Empty());
}

TEST(FrameDesign, AdditiveLayerOfTenPercentAddsThirtyPixelsEachSide) {
  // 400 x 300 at 10 %: z = 30 (within 100 and 75), the result 460 x 360.
  TFrameDesign D;
  D.SetFramingStyle(frAdditive);
  AddBorder(D, 10, fuPercent, kRed);
  TBitmap Out;
  RenderFrameDesign(D, Uniform(400, 300, kPicture), Out, nullptr);
  ASSERT_EQ(Out.Width(), 460);
  ASSERT_EQ(Out.Height(), 360);
  // Column 29 and row 29 are the last border pixels before the picture. Column 430 is the first
  // one after it, because 30 + 400 = 430.
  for (const auto& [X, Y] : {std::pair{0, 0}, {29, 180}, {430, 180}, {230, 29}, {459, 359}})
    EXPECT_EQ(Out.Pixel(X, Y), kRed) << X << "," << Y;
  // (30, 30) and (429, 329) are the picture's first and last pixels, and (230, 180) is the centre
  // of the 460 x 360 result.
  for (const auto& [X, Y] : {std::pair{30, 30}, {429, 329}, {230, 180}})
    EXPECT_EQ(Out.Pixel(X, Y), kPicture) << X << "," << Y;
}

TEST(FrameDesign, FittedDesignIsScaledBackToThePicturesWidth) {
  // 460 x 360 resized to width 400, height round(360 / 460 * 400) = 313.
  TFrameDesign D;
  // Same layer as the additive test, but under the default frFit style.
  AddBorder(D, 10, fuPercent, kRed);
  TBitmap Out;
  RenderFrameDesign(D, Uniform(400, 300, kPicture), Out, nullptr);
  EXPECT_EQ(Out.Width(), 400);
  EXPECT_EQ(Out.Height(), 313);
  // The 30 px border scales to about 30 * 400 / 460, roughly 26 px, so column 5 is still border.
  // The middle row 156 of 313 avoids the top and bottom edges.
  EXPECT_EQ(Out.Pixel(5, 156), kRed);
  EXPECT_EQ(Out.Pixel(200, 156), kPicture);
}

TEST(FrameDesign, EveryLayerFramesTheResultOfTheOnesBefore) {
  // 1 px of red, then 2 px of blue on 21 x 17: 21 + 2 + 4 = 27 by 23.
  TFrameDesign D;
  D.SetFramingStyle(frAdditive);
  // Layers apply in the order they were added, so red is drawn first and blue framed around it.
  AddBorder(D, 1, fuPixels, kRed);
  AddBorder(D, 2, fuPixels, kBlue);
  TBitmap Out;
  RenderFrameDesign(D, Uniform(21, 17, kPicture), Out, nullptr);
  ASSERT_EQ(Out.Width(), 27);
  ASSERT_EQ(Out.Height(), 23);
  // On row 11, columns 0 and 1 are the 2 px blue layer, column 2 is the 1 px red layer and column
  // 3 is the first picture pixel.
  EXPECT_EQ(Out.Pixel(1, 11), kBlue);
  EXPECT_EQ(Out.Pixel(2, 11), kRed);
  EXPECT_EQ(Out.Pixel(3, 11), kPicture);
  // At the bottom right, column 24 and row 20 are red, and columns 25 to 26 and rows 21 to 22 are
  // blue, since 27 - 2 = 25 and 23 - 2 = 21.
  EXPECT_EQ(Out.Pixel(24, 20), kRed);
  EXPECT_EQ(Out.Pixel(25, 21), kBlue);
}

TEST(FrameDesign, AutomaticFrameColourIsThePicturesMedianColour) {
  // Five columns repeated on five rows: the medians of red (1..5), green
  // (10..50) and blue (5..9) come from three different columns.
  TBitmap Picture(5, 5);
  const TColor Columns[] = {RGB(1, 10, 7), RGB(2, 50, 5), RGB(3, 40, 9), RGB(4, 20, 6),
                            RGB(5, 30, 8)};
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 5; ++X) Picture.SetPixel(X, Y, Columns[X]);
  TFrameDesign D;
  D.SetFramingStyle(frAdditive);
  AddBorder(D, 1, fuPixels, kAutomaticColor);
  TBitmap Out;
  RenderFrameDesign(D, Picture, Out, nullptr);
  ASSERT_EQ(Out.Width(), 7);
  // The expected RGB(3, 30, 7) matches none of the five columns. Column 0 is (1, 10, 7) and column
  // 4 is (5, 30, 8), so the medians are taken channel by channel rather than from a whole pixel.
  EXPECT_EQ(Out.Pixel(0, 0), RGB(3, 30, 7));
  EXPECT_EQ(Out.Pixel(6, 3), RGB(3, 30, 7));
}

TEST(FrameDesign, CaptionsAreDrawnOnTheFramedPicture) {
  TFrameDesign D;
  D.SetFramingStyle(frAdditive);
  // The same 10 px border is rendered once without and once with a caption, so any differing pixel
  // must come from the text.
  AddBorder(D, 10, fuPixels, kRed);
  TBitmap Plain;
  RenderFrameDesign(D, Uniform(60, 50, kPicture), Plain, nullptr);
  TImageCaption* C = D.Captions()->AddCaption();
  C->CaptionText()->SetText("Wxyz");
  C->SetCaptionsPosition(olUpperLeft);
  C->SetCaptionOffsetX(0);
  C->SetCaptionOffsetY(0);
  C->CaptionsFont()->SetColor(clWhite);
  TBitmap Captioned;
  RenderFrameDesign(D, Uniform(60, 50, kPicture), Captioned, nullptr);
  // Adding a caption never changes the result's size; the text is drawn onto the already framed
  // bitmap.
  ASSERT_EQ(Captioned.Width(), Plain.Width());
  // The text lies in the upper left corner, over the border.
  int Changed = 0;
  // Only the top 10 rows and 40 columns are compared. That is the border region where upper-left
  // text at offset 0 falls, on the red border.
  for (int Y = 0; Y < 10; ++Y)
    for (int X = 0; X < 40; ++X) Changed += Captioned.Pixel(X, Y) != Plain.Pixel(X, Y);
  EXPECT_GT(Changed, 0);
}

TEST(FrameDesign, FrameOperationReplacesTheRasterAndReportsIt) {
  TImageItem Item;
  const TBitmap Picture = Uniform(9, 13, kPicture);
  Item.Graphic()->Assign(&Picture);
  TEffectObjects List;
  // The efFrame entry owns its own design. Configuring it through EffectFrameDesign changes what
  // Execute renders.
  TEffectObject* Entry = List.AddEffect(efFrame);
  Entry->EffectFrameDesign()->SetFramingStyle(frAdditive);
  AddBorder(*Entry->EffectFrameDesign(), 2, fuPixels, kBlue);
  int Applied = 0;
  TEffectProcessor P;
  P.OnEffectApplied = [&](TImageItem*) { ++Applied; };
  // Execute frames the item's raster in place and calls OnEffectApplied once with the item. 9 x 13
  // plus 2 px on each side gives 13 x 17.
  Entry->Execute(&Item, &P);
  EXPECT_EQ(Applied, 1);
  ASSERT_EQ(Item.Graphic()->Width(), 13);
  ASSERT_EQ(Item.Graphic()->Height(), 17);
  EXPECT_EQ(Item.Graphic()->GetPixel(0, 0), 0x1428D2);  // 0x00RRGGBB of kBlue
  // This is kPicture, RGB(90, 160, 70), in the same 0x00RRGGBB order, at the middle of the 9 x 13
  // picture shifted by 2.
  EXPECT_EQ(Item.Graphic()->GetPixel(6, 8), 0x5AA046);
  // Calling Frame without a design leaves the raster alone and does not fire the callback, so
  // Applied stays at 1.
  P.Frame(Item, nullptr);  // no design: nothing happens
  EXPECT_EQ(Applied, 1);
  EXPECT_EQ(Item.Graphic()->Width(), 13);
}

TEST(FrameDesign, HundredsOfLayersStayBounded) {
  TFrameDesign D;
  D.SetFramingStyle(frAdditive);
  // 300 layers of 1 px alternate colours. Index 299, the outermost layer, is odd and so red.
  for (int I = 0; I < 300; ++I) AddBorder(D, 1, fuPixels, I % 2 ? kRed : kBlue);
  TBitmap Out;
  RenderFrameDesign(D, Uniform(9, 7, kPicture), Out, nullptr);
  // 9 + 2 * 300 = 609 and 7 + 2 * 300 = 607. The stack renders to its full size instead of being
  // cut short.
  EXPECT_EQ(Out.Width(), 609);
  EXPECT_EQ(Out.Height(), 607);
  EXPECT_EQ(Out.Pixel(0, 0), kRed);
  // 304 = 300 + 4 and 303 = 300 + 3 are the middle pixel of the 9 x 7 picture after 300 px of
  // frames.
  EXPECT_EQ(Out.Pixel(304, 303), kPicture);
}

TEST(FrameDesign, AStackThatWouldOutgrowTheImageLimitsIsRefusedBeforeDrawing) {
  // 25 % a layer (limited to a quarter) and a 50 % shadow grow the picture
  // by more than half each time: 200 layers reach any limit.
  TFrameDesign D;
  for (int I = 0; I < 200; ++I) {
    TFramer* L = AddBorder(D, 25, fuPercent, kRed);
    L->SetDropShadow(true);
    L->SetShadowSize(50);
    L->SetShadowDirection(wdCenter);
  }
  // Out starts as a 3 x 3 bitmap so the test can show that the throw happens before Out is
  // touched.
  TBitmap Out = Uniform(3, 3, kBlue);
  // The default frFit style is left in place. The refusal happens while the stack is being sized,
  // not after it has been scaled back.
  EXPECT_THROW(RenderFrameDesign(D, Uniform(40, 30, kPicture), Out, nullptr), EOutOfResources);
  EXPECT_EQ(Out.Width(), 3);  // left as it was
}

TEST(FrameDesign, FramesInsideFramesNestOnlyAFewDeep) {
  // Each layer's effect is a frame design whose layer's effect is a frame
  // design, twenty deep: the deepest fills keep the picture.
  TFrameDesign D;
  D.SetFramingStyle(frAdditive);
  // Level walks down the chain. Each pass adds a 1 px effect-filled layer to the current design
  // and then descends into that layer's own frame design.
  TFrameDesign* Level = &D;
  for (int I = 0; I < 20; ++I) {
    TFramer* L = AddBorder(*Level, 1, fuPixels, kRed);
    L->SetFrameFillStyle(ffsEffect);
    L->Effect()->SetEffect(efFrame);
    Level = L->Effect()->EffectFrameDesign();
    Level->SetFramingStyle(frFit);
  }
  TBitmap Out;
  RenderFrameDesign(D, Uniform(9, 9, kPicture), Out, nullptr);
  // Only the outermost 1 px layer adds size, because every inner design fits back: 9 + 2 = 11.
  EXPECT_EQ(Out.Width(), 11);
  EXPECT_EQ(Out.Pixel(5, 5), kPicture);
}

TEST(FrameDesign, EmptyPictureGivesAnEmptyResult) {
  TFrameDesign D;
  // A percent border plus a drop shadow would normally grow the picture; on an empty source they
  // must still give an empty Out.
  AddBorder(D, 10, fuPercent, kRed)->SetDropShadow(true);
  TBitmap Out;
  RenderFrameDesign(D, TBitmap(), Out, nullptr);
  EXPECT_TRUE(Out.Empty());
}

// --- Stored designs ---

void NeedFormats() {
  // Registration is skipped when ".bmp" already resolves to a class, because tests may run in any
  // order and another may have registered the formats first.
  if (GetDibGraphicClass("x.bmp")) return;
  InitializeRasterLibrary();
  RegisterFormats();
}

std::vector<uint8_t> BmpBytes(int W, int H, TColor C) {
  NeedFormats();
  // Encodes a uniform bitmap as BMP file bytes through a memory stream, for use as texture or mask
  // data.
  std::unique_ptr<TDibGraphic> File = CreateDibGraphic("x.bmp");
  const TBitmap B = Uniform(W, H, C);
  File->Assign(&B);
  TMemoryStream S;
  File->SaveToStream(S);
  return S.Data();
}

// A design in which every property differs from its default.
void FillDesign(TFrameDesign& D) {
  D.SetFrameName("Gallery");
  D.SetCategory("Classic");
  D.SetFramingStyle(frAdditive);
  TFramer* L = D.AddFramer();
  L->SetFramerName("Wood");
  L->SetFrameColor(0x123456);
  L->SetFrameStyle(fsRoundedSquare);
  L->SetFrameFillStyle(ffsTexture);
  // Texture and mask get different bitmaps and differently cased extensions. This lets the
  // round-trip tests tell them apart and check that the extension is kept exactly as given.
  L->SetFrameTexture(BmpBytes(3, 2, kRed), ".bmp");
  L->SetFrameSize(7.25);
  L->SetFrameUnit(fuPixels);
  L->SetTransparantFrame(true);
  L->SetDropShadow(true);
  L->SetShadowColor(kAutomaticColor);
  L->SetShadowBackColor(0x0A0B0C);
  L->SetShadowSize(9);
  L->SetShadowUnit(fuPixels);
  L->SetShadowDirection(wdNW);
  L->SetShadowPosition(spInner);
  L->SetCustomMask(BmpBytes(2, 2, clBlack), ".BMP");
  L->Effect()->SetEffect(efSephia);
  L->Effect()->SetEffectValue(12);
  TFramer* M = D.AddFramer();
  // A second layer that differs only in style, to prove that more than one layer is stored and
  // read back.
  M->SetFrameStyle(fsCustomMask);
  D.Captions()->AddCaption()->CaptionText()->SetText("%FileName");
}

class FrameDesignFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The directory name combines the process id and the test name, so concurrent runs and
    // different tests never share files. Any leftover from an earlier run is removed before the
    // directory is created.
    Dir =
        fs::temp_directory_path() / ("vev-frames-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Dir;
};

TEST_F(FrameDesignFiles, DesignsSaveAndLoadByteForByte) {
  // Each pass builds a fresh model, so the plain and compressed files are checked independently.
  for (const bool Compressed : {false, true}) {
    TFrameDesignModel Model;
    FillDesign(*Model.Designs()->AddDesign());
    const std::string File = (Dir / (Compressed ? "z.fmd" : "plain.fmd")).string();
    Model.SaveToFile(File, Compressed);
    TFrameDesignModel Loaded;
    Loaded.LoadFromFile(File, Compressed);
    ASSERT_EQ(Loaded.Designs()->Count(), 1);
    // ToBinary compares the whole loaded model with the original. Saving the loaded model again
    // must then give identical file bytes, so writing is deterministic.
    EXPECT_EQ(Loaded.ToBinary(), Model.ToBinary());
    const std::string Again = (Dir / "again.fmd").string();
    Loaded.SaveToFile(Again, Compressed);
    TMemoryStream A, B;
    A.LoadFromFile(File);
    B.LoadFromFile(Again);
    EXPECT_EQ(A.Data(), B.Data()) << Compressed;

    const TFrameDesign& D = *Loaded.Designs()->Design(0);
    EXPECT_EQ(D.FrameName(), "Gallery");
    EXPECT_EQ(D.Category(), "Classic");
    EXPECT_EQ(D.FramingStyle(), frAdditive);
    ASSERT_EQ(D.Framers()->Count(), 2);
    ASSERT_EQ(D.Captions()->Count(), 1);
    const TFramer& L = *D.Framers()->Framer(0);
    EXPECT_EQ(L.FramerName(), "Wood");
    EXPECT_EQ(L.FrameColor(), 0x123456);
    EXPECT_EQ(L.FrameStyle(), fsRoundedSquare);
    EXPECT_EQ(L.FrameFillStyle(), ffsTexture);
    EXPECT_EQ(L.FrameSize(), 7.25);
    EXPECT_EQ(L.FrameUnit(), fuPixels);
    EXPECT_TRUE(L.TransparantFrame());
    EXPECT_TRUE(L.DropShadow());
    EXPECT_EQ(L.ShadowColor(), kAutomaticColor);
    EXPECT_EQ(L.ShadowBackColor(), 0x0A0B0C);
    EXPECT_EQ(L.ShadowSize(), 9);
    EXPECT_EQ(L.ShadowUnit(), fuPixels);
    EXPECT_EQ(L.ShadowDirection(), wdNW);
    EXPECT_EQ(L.ShadowPosition(), spInner);
    EXPECT_EQ(L.Effect()->Effect(), efSephia);
    EXPECT_EQ(L.Effect()->EffectValue(), 12);
    EXPECT_EQ(L.FrameTextureExt(), ".bmp");
    EXPECT_EQ(L.CustomMaskExt(), ".BMP");
    // The stored texture bytes must equal a freshly encoded BMP of the same bitmap. The data is
    // kept as it was given, not re-encoded on save.
    EXPECT_EQ(L.FrameTextureData(), BmpBytes(3, 2, kRed));
    ASSERT_EQ(L.FrameTexture()->Bitmap().Width(), 3);
    // (2, 1) is the last pixel of the 3 x 2 texture, showing that the bytes are decoded again into
    // a bitmap after loading.
    EXPECT_EQ(L.FrameTexture()->Bitmap().Pixel(2, 1), kRed);
    EXPECT_EQ(L.CustomMask()->Bitmap().Width(), 2);
    EXPECT_EQ(D.Framers()->Framer(1)->FrameStyle(), fsCustomMask);
  }
}

TEST_F(FrameDesignFiles, TextFormReadsBackToTheSameText) {
  TFrameDesignModel Model;
  FillDesign(*Model.Designs()->AddDesign());
  std::string Text, Again;
  Model.SaveToText(Text);
  // The text form writes the texture as a brace-delimited block and the enum value by its name.
  EXPECT_NE(Text.find("FrameTextureStream = {"), std::string::npos);
  EXPECT_NE(Text.find("ShadowDirection = wdNW"), std::string::npos);
  TFrameDesignModel Loaded;
  Loaded.LoadFromText(Text);
  Loaded.SaveToText(Again);
  // Loading the text and writing it again must reproduce it character for character, and must
  // describe the same model as the binary form.
  EXPECT_EQ(Again, Text);
  EXPECT_EQ(Loaded.ToBinary(), Model.ToBinary());
}

TEST_F(FrameDesignFiles, AssigningALayerCopiesItsPictures) {
  TFrameDesign D;
  FillDesign(D);
  TFramer Copy;
  // AssignObject copies the raw texture and mask bytes and the decoded texture bitmap, along with
  // the plain properties.
  Copy.AssignObject(D.Framers()->Framer(0));
  EXPECT_EQ(Copy.FrameTextureData(), D.Framers()->Framer(0)->FrameTextureData());
  EXPECT_EQ(Copy.CustomMaskData(), D.Framers()->Framer(0)->CustomMaskData());
  EXPECT_EQ(Copy.FrameTexture()->Bitmap().Width(), 3);
  EXPECT_EQ(Copy.ShadowDirection(), wdNW);
  EXPECT_EQ(Copy.Effect()->Effect(), efSephia);
}

TEST_F(FrameDesignFiles, EffectListsCarryTheirFrameDesign) {
  TEffectListModel List;
  TEffectObject* Entry = List.Effects()->AddEffect(efFrame);
  FillDesign(*Entry->EffectFrameDesign());
  const std::string File = (Dir / "list.bin").string();
  // An effect list saves the frame design of its efFrame entry. After loading, the texture is
  // decoded again, so its pixel is red.
  List.SaveToFile(File, false);
  TEffectListModel Loaded;
  Loaded.LoadFromFile(File, false);
  ASSERT_EQ(Loaded.Effects()->Count(), 1);
  const TFrameDesign& D = *Loaded.Effects()->Effect(0)->EffectFrameDesign();
  ASSERT_EQ(D.Framers()->Count(), 2);
  EXPECT_EQ(D.Framers()->Framer(0)->FrameTexture()->Bitmap().Pixel(0, 0), kRed);
  EXPECT_EQ(Loaded.ToBinary(), List.ToBinary());
}

TEST_F(FrameDesignFiles, FindByNameIgnoresCase) {
  TFrameDesignModel Model;
  Model.Designs()->AddDesign()->SetFrameName("Plain");
  Model.Designs()->AddDesign()->SetFrameName("Gallery");
  // The match ignores case and returns the stored design itself, not a copy. An unknown name gives
  // nullptr.
  EXPECT_EQ(Model.Designs()->FindByName("gALLERY"), Model.Designs()->Design(1));
  EXPECT_EQ(Model.Designs()->FindByName("None"), nullptr);
}

}  // namespace

namespace {

// A design using every kind of layer: a transparent textured border over
// the picture, a custom mask, a textured ellipse with an inner shadow, a
// rounded border in the picture's median colour, an effect-filled border
// with an outer shadow in automatic colours, and a caption. With the
// environment variable VEV_FRAME_SHOWCASE set, the result is written there
// as a PNG to look at.
TEST(FrameDesign, EveryFeatureTogether) {
  // Formats are needed here because the texture and mask below are passed as BMP bytes.
  NeedFormats();
  TBitmap Picture(240, 160);
  // Each channel stays within 0 to 255: X up to 239, 60 + Y up to 219, and 200 - Y down to 41.
  for (int Y = 0; Y < 160; ++Y)
    for (int X = 0; X < 240; ++X)
      Picture.SetPixel(X, Y,
                       RGB(static_cast<uint8_t>(X), static_cast<uint8_t>(60 + Y),
                           static_cast<uint8_t>(200 - Y)));
  TBitmap Checker(8, 8);
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X)
      Checker.SetPixel(X, Y, (X / 4 + Y / 4) % 2 ? RGB(120, 70, 30) : RGB(200, 150, 90));
  // A white outer pixel, a grey ring one pixel in, and black inside. White takes the mask layer's
  // frame colour and black keeps the picture.
  TBitmap Ring = Uniform(48, 48, clWhite);
  Ring.Canvas().Brush.Color = RGB(128, 128, 128);
  Ring.Canvas().FillRect(Rect(1, 1, 47, 47));
  Ring.Canvas().Brush.Color = clBlack;
  Ring.Canvas().FillRect(Rect(2, 2, 46, 46));
  std::unique_ptr<TDibGraphic> File = CreateDibGraphic("x.bmp");
  TMemoryStream CheckerBytes, RingBytes;
  File->Assign(&Checker);
  File->SaveToStream(CheckerBytes);
  File->Assign(&Ring);
  File->SaveToStream(RingBytes);

  TFrameDesign D;
  D.SetFramingStyle(frAdditive);
  // The transparent layer blends over the picture without adding size. The custom mask layer also
  // keeps the size, as does the inner shadow on the ellipse.
  TFramer* Glass = AddBorder(D, 12, fuPixels, RGB(60, 60, 120));
  Glass->SetTransparantFrame(true);
  Glass->SetFrameStyle(fsRoundedRectangle);
  TFramer* Mask = D.AddFramer();
  Mask->SetFrameStyle(fsCustomMask);
  Mask->SetFrameColor(RGB(250, 240, 200));
  Mask->SetCustomMask(RingBytes.Data(), ".bmp");
  TFramer* Oval = AddBorder(D, 10, fuPixels, clBlack);
  Oval->SetFrameStyle(fsEllipse);
  Oval->SetFrameFillStyle(ffsTexture);
  Oval->SetFrameTexture(CheckerBytes.Data(), ".bmp");
  Oval->SetDropShadow(true);
  Oval->SetShadowPosition(spInner);
  Oval->SetShadowUnit(fuPixels);
  Oval->SetShadowSize(6);
  Oval->SetShadowColor(RGB(40, 20, 10));
  AddBorder(D, 8, fuPixels, kAutomaticColor)->SetFrameStyle(fsRoundedRectangle);
  // Colour 0 is unused because the fill is ffsEffect. Both shadow colours are automatic, so they
  // are derived from the picture.
  TFramer* Outer = AddBorder(D, 12, fuPixels, 0);
  Outer->SetFrameFillStyle(ffsEffect);
  Outer->SetDropShadow(true);
  Outer->SetShadowUnit(fuPixels);
  Outer->SetShadowSize(10);
  Outer->SetShadowColor(kAutomaticColor);
  Outer->SetShadowBackColor(kAutomaticColor);
  TImageCaption* C = D.Captions()->AddCaption();
  C->CaptionText()->SetText("Every feature");
  C->SetCaptionsPosition(olLowerCentered);

  TBitmap Out;
  RenderFrameDesign(D, Picture, Out, nullptr);
  // 240 x 160; the ellipse adds 20, the rounded border 16, the effect
  // border 24 and its south-east shadow 10.
  ASSERT_EQ(Out.Width(), 310);
  ASSERT_EQ(Out.Height(), 230);
  // The picture's centre (30 pixels in) stays as it was.
  EXPECT_EQ(Out.Pixel(30 + 120, 30 + 80), Picture.Pixel(120, 80));
  // The PNG is written only when the variable is set. The test passes or fails on the assertions
  // above either way.
  if (const char* Path = std::getenv("VEV_FRAME_SHOWCASE")) {
    std::unique_ptr<TDibGraphic> Png = CreateDibGraphic("x.png");
    Png->Assign(&Out);
    Png->SaveToFile(Path);
  }
}

}  // namespace

namespace {

std::vector<uint8_t> FixtureBytes(const std::string& Name) {
  TMemoryStream S;
  // Fixtures are read from the effects/frames folder under VEV_TEST_DATA.
  S.LoadFromFile(std::string(VEV_TEST_DATA) + "/effects/frames/" + Name);
  return S.Data();
}

TEST(FrameDesignFixtures, StoredDesignsReadAndWriteTheSameBytes) {
  // gallery: a textured rounded square with an inner shadow, then a custom
  // mask filled with the negative, in automatic colours with a centred
  // shadow, and a caption.
  NeedFormats();
  TFrameDesignModel Binary;
  // The stored binary form is read and then written back with ToBinary. The result must equal the
  // fixture file byte for byte.
  Binary.ReadStoredForm(FixtureBytes("gallery.fmd"));
  ASSERT_EQ(Binary.Designs()->Count(), 1);
  EXPECT_EQ(Binary.ToBinary(), FixtureBytes("gallery.fmd"));
  const TFrameDesign& G = *Binary.Designs()->FindByName("Gallery");
  ASSERT_EQ(G.Framers()->Count(), 2);
  EXPECT_EQ(G.Framers()->Framer(0)->FrameTexture()->Bitmap().Width(), 4);
  EXPECT_EQ(G.Framers()->Framer(1)->CustomMask()->Bitmap().Height(), 4);
  EXPECT_EQ(G.Framers()->Framer(1)->Effect()->Effect(), efNegative);
  EXPECT_EQ(G.Framers()->Framer(1)->ShadowBackColor(), kAutomaticColor);

  const std::vector<uint8_t> Text = FixtureBytes("gallery.txt");
  TFrameDesignModel FromText;
  FromText.LoadFromText(std::string(Text.begin(), Text.end()));
  std::string Again;
  FromText.SaveToText(Again);
  EXPECT_EQ(Again, std::string(Text.begin(), Text.end()));
  // The text fixture, once loaded, must produce the same binary as the binary fixture, so the two
  // fixtures describe one model.
  EXPECT_EQ(FromText.ToBinary(), FixtureBytes("gallery.fmd"));

  // 8 % of 40 = 3.2: 3 px of rounded square around 50 x 40 gives 56 x 46;
  // the custom mask keeps that size and its centred shadow of
  // MulDiv(46, 3, 100) = 1 adds 1 on every side.
  TBitmap Out;
  RenderFrameDesign(G, Uniform(50, 40, kPicture), Out, nullptr);
  // 50 + 2 * 3 + 2 * 1 = 58 and 40 + 2 * 3 + 2 * 1 = 48.
  EXPECT_EQ(Out.Width(), 58);
  EXPECT_EQ(Out.Height(), 48);
}

}  // namespace
