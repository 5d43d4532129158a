/*
 * Checks TDibGraphic, a bottom-up raster in six formats: 1-bit black and white, 4- and 8-bit grey
 * or palette colour, and 24-bit true colour. The tests cover its row padding, header and palette,
 * pixel access in each format, NewImage's checks, Assign to and from rasters, bitmaps, other
 * graphics and the clipboard, drawing with stretching and transparency, and its error messages.
 * NewImage sizes the raster; SetWidth and SetHeight refuse. Tests create an image first, then read
 * or write it through ScanLine, GetPixel/SetPixel and GetPixelIndex/SetPixelIndex. RasterError
 * turns an expected EZazuvazaError into its message so that texts compare directly.
 */
#include "raster/DibGraphic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Clipboard.h"
#include "platform/Display.h"
#include "raster/ZazuvazaError.h"

using namespace vev;

namespace {

// Runs F and returns the message of the EZazuvazaError it raises.
template <class F>
std::string RasterError(F&& Fn) {
  try {
    Fn();
  } catch (const EZazuvazaError& E) {
    return E.what();
  }
  // The sentinel text lets callers detect a missing throw with EXPECT_NE. Exceptions of other
  // classes are not caught and propagate to the test.
  return "(no error)";
}

// Lists every format the tests loop over.
const TImageFormat kAllFormats[] = {ifBlackWhite, ifGray16,   ifGray256,
                                    ifColor16,    ifColor256, ifTrueColor};

}  // namespace

TEST(DibGraphic, BytesPerLineIsPaddedToFourBytes) {
  struct Case {
    int Width;
    TImageFormat Format;
    int Bpl;
  } Cases[] = {
      {3, ifBlackWhite, 4},  {1, ifTrueColor, 4},  {5, ifTrueColor, 16}, {32, ifBlackWhite, 4},
      {33, ifBlackWhite, 8}, {9, ifGray16, 8},     {8, ifColor16, 4},    {5, ifGray256, 8},
      {4, ifColor256, 4},    {7, ifTrueColor, 24}, {1, ifBlackWhite, 4}, {97, ifTrueColor, 292},
  };
  for (const Case& C : Cases) {
    TDibGraphic G;
    G.NewImage(C.Width, 3, C.Format, nullptr, 0, 0);
    EXPECT_EQ(G.BytesPerLine(), C.Bpl) << C.Width << " " << ImageFormatName(C.Format);
    // Both the stored size and the header's biSizeImage are the padded row length times the 3
    // rows.
    EXPECT_EQ(G.ImageSize(), static_cast<size_t>(C.Bpl) * 3);
    EXPECT_EQ(G.Header().biSizeImage, static_cast<uint32_t>(C.Bpl) * 3);
  }
}

TEST(DibGraphic, RowsAreStoredBottomUp) {
  TDibGraphic G;
  G.NewImage(5, 2, ifTrueColor, nullptr, 0, 0);
  // Row Y starts at Bits + (Height - 1 - Y) * BytesPerLine, so row 0 of this 5 x 2 image lies one
  // padded row (16 bytes) after Bits.
  EXPECT_EQ(G.ScanLine(0), G.Bits() + G.BytesPerLine());
  EXPECT_EQ(G.ScanLine(1), G.Bits());
  TDibGraphic H;
  H.NewImage(3, 7, ifGray256, nullptr, 0, 0);
  for (int Y = 0; Y < 7; ++Y) EXPECT_EQ(H.ScanLine(Y), H.Bits() + (6 - Y) * H.BytesPerLine());
}

TEST(DibGraphic, HeaderDescribesTheRaster) {
  TDibGraphic G;
  G.NewImage(11, 13, ifColor16, nullptr, 72, 150);
  const TBitmapInfoHeader& H = G.Header();
  // The header is 40 bytes long. A 16-colour image uses 4 bits and reports all 16 colours in
  // biClrUsed, while true colour uses 24 bits and has no palette.
  EXPECT_EQ(H.biSize, 40u);
  EXPECT_EQ(H.biWidth, 11);
  EXPECT_EQ(H.biHeight, 13);
  EXPECT_EQ(H.biPlanes, 1);
  EXPECT_EQ(H.biBitCount, 4);
  EXPECT_EQ(H.biCompression, 0u);
  EXPECT_EQ(H.biClrUsed, 16u);
  EXPECT_EQ(H.biClrImportant, 0u);
  // The colour table holds the palette as blue, green, red.
  EXPECT_EQ(G.ColorTable()[6], (TRGBQuad{0, 85, 170, 0}));  // standard colour 6: (170, 85, 0)
  EXPECT_EQ(G.LogPalette().palVersion, 0x300);
  EXPECT_EQ(G.LogPalette().palNumEntries, 16);
  TDibGraphic T;
  T.NewImage(2, 2, ifTrueColor, nullptr, 0, 0);
  EXPECT_EQ(T.Header().biClrUsed, 0u);
  EXPECT_EQ(T.Header().biBitCount, 24);
  EXPECT_EQ(T.LogPalette().palNumEntries, 0);
}

TEST(DibGraphic, BlackWhitePixelsAreMostSignificantBitFirst) {
  TDibGraphic G;
  G.NewImage(10, 1, ifBlackWhite, nullptr, 0, 0);
  std::memset(G.ScanLine(0), 0, 4);
  G.SetPixelIndex(0, 0, 1);
  G.SetPixelIndex(9, 0, 1);
  // Pixel X sits in byte X div 8 under mask 0x80 >> X mod 8, so X = 9 is bit 0x40 of byte 1.
  EXPECT_EQ(G.ScanLine(0)[0], 0x80);
  EXPECT_EQ(G.ScanLine(0)[1], 0x40);
  EXPECT_EQ(G.GetPixelIndex(9, 0), 1);
  EXPECT_EQ(G.GetPixelIndex(8, 0), 0);
  EXPECT_EQ(G.GetPixel(0, 0), 0xFFFFFFu & 0xFFFFFF);
  // Index 1 reads as white through the palette and index 0 as black.
  EXPECT_EQ(G.GetPixel(1, 0), 0u);
  G.SetPixelIndex(0, 0, 0);
  EXPECT_EQ(G.ScanLine(0)[0], 0x00);
}

TEST(DibGraphic, FourBitPixelsPutEvenXInTheHighNibble) {
  for (TImageFormat F : {ifGray16, ifColor16}) {
    TDibGraphic G;
    G.NewImage(3, 1, F, nullptr, 0, 0);
    std::memset(G.ScanLine(0), 0, 4);
    G.SetPixelIndex(0, 0, 0xA);
    G.SetPixelIndex(1, 0, 0x5);
    G.SetPixelIndex(2, 0, 0xF);
    // X = 0 and 1 share the first byte as 0xA5; X = 2 fills only the high nibble of the next byte.
    EXPECT_EQ(G.ScanLine(0)[0], 0xA5);
    EXPECT_EQ(G.ScanLine(0)[1], 0xF0);
    EXPECT_EQ(G.GetPixelIndex(1, 0), 5);
  }
  TDibGraphic Gray;
  Gray.NewImage(1, 1, ifGray16, nullptr, 0, 0);
  Gray.SetPixelIndex(0, 0, 3);
  // The sixteen grey levels are steps of 17, so level 3 reads as 51.
  EXPECT_EQ(Gray.GetPixel(0, 0), RgbValue(51, 51, 51));
}

TEST(DibGraphic, TrueColorStoresBlueGreenRed) {
  TDibGraphic G;
  G.NewImage(3, 2, ifTrueColor, nullptr, 0, 0);
  G.SetPixel(1, 1, RgbValue(0x11, 0x22, 0x33));
  const uint8_t* P = G.ScanLine(1) + 3;
  // Memory holds blue, green, red, while GetPixel returns the value as 0xRRGGBB.
  EXPECT_EQ(P[0], 0x33);
  EXPECT_EQ(P[1], 0x22);
  EXPECT_EQ(P[2], 0x11);
  EXPECT_EQ(G.GetPixel(1, 1), 0x112233u);
}

TEST(DibGraphic, EveryFormatRoundTripsItsPixels) {
  // Odd, prime width to exercise the row padding; every pixel distinct where the format allows.
  for (TImageFormat F : kAllFormats) {
    TDibGraphic G;
    G.NewImage(13, 5, F, nullptr, 0, 0);
    const int Colors = F == ifTrueColor ? 0 : 1 << BitsPerPixel(F);
    for (int Y = 0; Y < 5; ++Y)
      for (int X = 0; X < 13; ++X) {
        if (Colors)
          G.SetPixelIndex(X, Y, (X * 7 + Y * 3) % Colors);
        else
          G.SetPixel(X, Y, RgbValue(static_cast<uint8_t>(X * 19), static_cast<uint8_t>(Y * 50), 7));
      }
    for (int Y = 0; Y < 5; ++Y)
      for (int X = 0; X < 13; ++X) {
        if (Colors) {
          const int I = (X * 7 + Y * 3) % Colors;
          ASSERT_EQ(G.GetPixelIndex(X, Y), I) << ImageFormatName(F);
          const TPaletteEntry& E = G.LogPalette().palPalEntry[I];
          // An indexed pixel reads back as the colour of its palette entry.
          ASSERT_EQ(G.GetPixel(X, Y), RgbValue(E.peRed, E.peGreen, E.peBlue));
        } else {
          ASSERT_EQ(G.GetPixel(X, Y),
                    RgbValue(static_cast<uint8_t>(X * 19), static_cast<uint8_t>(Y * 50), 7));
        }
      }
  }
}

TEST(DibGraphic, SetPixelOnIndexedFormatsStoresTheNearestEntry) {
  TDibGraphic Bw;
  Bw.NewImage(4, 1, ifBlackWhite, nullptr, 0, 0);
  Bw.SetPixel(0, 0, RgbValue(127, 127, 127));
  Bw.SetPixel(1, 0, RgbValue(128, 128, 128));
  // Nearness is by summed squared channel distance. 127 grey is nearer black (3 * 127^2 < 3 *
  // 128^2). Pure blue is 255^2 from black but 2 * 255^2 from white, so it gets index 0.
  Bw.SetPixel(2, 0, RgbValue(255, 0, 200));  // 255^2+200^2 < 255^2+255^2: nearer white
  Bw.SetPixel(3, 0, RgbValue(0, 0, 255));
  EXPECT_EQ(Bw.GetPixelIndex(0, 0), 0);
  EXPECT_EQ(Bw.GetPixelIndex(1, 0), 1);
  EXPECT_EQ(Bw.GetPixelIndex(2, 0), 1);
  EXPECT_EQ(Bw.GetPixelIndex(3, 0), 0);
  TDibGraphic C16;
  C16.NewImage(1, 1, ifColor16, nullptr, 0, 0);
  C16.SetPixel(0, 0, RgbValue(160, 80, 10));
  // The distance to (170, 85, 0) is 100 + 25 + 100 = 225.
  EXPECT_EQ(C16.GetPixelIndex(0, 0), 6);  // (170, 85, 0)
  TDibGraphic G256;
  G256.NewImage(1, 1, ifGray256, nullptr, 0, 0);
  G256.SetPixel(0, 0, RgbValue(10, 20, 30));
  // In 256 grey, (10, 20, 30) lies 100 + 0 + 100 from level 20, the nearest level.
  EXPECT_EQ(G256.GetPixelIndex(0, 0), 20);
}

TEST(DibGraphic, FillWithColorFillsEveryPixelInEveryFormat) {
  for (TImageFormat F : kAllFormats) {
    TDibGraphic G;
    G.NewImage(7, 3, F, nullptr, 0, 0);
    G.FillWithColor(RgbValue(255, 255, 255));
    for (int Y = 0; Y < 3; ++Y)
      for (int X = 0; X < 7; ++X) ASSERT_EQ(G.GetPixel(X, Y), 0xFFFFFFu) << ImageFormatName(F);
  }
  TDibGraphic Empty;
  // An empty raster has no rows, so filling it must leave it empty rather than fail.
  Empty.FillWithColor(0x123456);  // nothing happens
  EXPECT_TRUE(Empty.IsEmpty());
}

TEST(DibGraphic, OwnPaletteIsCopiedAndCappedToTheFormat) {
  TLogPalette P;
  P.palNumEntries = 3;
  P.palPalEntry[0] = {1, 2, 3, 0};
  P.palPalEntry[1] = {200, 100, 50, 0};
  P.palPalEntry[2] = {9, 9, 9, 0};
  TDibGraphic G;
  G.NewImage(2, 2, ifColor256, &P, 0, 0);
  EXPECT_EQ(G.LogPalette().palNumEntries, 3);
  EXPECT_EQ(G.LogPalette().palVersion, 0x300);
  EXPECT_EQ(G.Header().biClrUsed, 3u);
  G.SetPixel(0, 0, RgbValue(190, 100, 60));
  // (190, 100, 60) lies 100 + 0 + 100 from the second entry, the nearest of the three.
  EXPECT_EQ(G.GetPixelIndex(0, 0), 1);
  // A palette longer than the format has colours keeps the reachable entries.
  TDibGraphic Bw;
  Bw.NewImage(2, 2, ifBlackWhite, &P, 0, 0);
  EXPECT_EQ(Bw.LogPalette().palNumEntries, 2);
  Bw.SetPixel(0, 0, RgbValue(9, 9, 9));
  // Only the first two entries are kept, so (9, 9, 9) falls to whichever of those is nearer: entry
  // 0.
  EXPECT_EQ(Bw.GetPixelIndex(0, 0), 0);
}

TEST(DibGraphic, ResolutionIsKeptInPixelsPerMetre) {
  TDibGraphic G;
  G.NewImage(1, 1, ifTrueColor, nullptr, 300, 72);
  // Dots per inch are divided by 0.0254 and rounded: 300 gives 11811 and 72 gives 2834.6 -> 2835.
  // Reading back, 11811 * 0.0254 = 299.99 rounds to 300.
  EXPECT_EQ(G.Header().biXPelsPerMeter, 11811);
  EXPECT_EQ(G.Header().biYPelsPerMeter, 2835);
  EXPECT_EQ(G.HorizontalDpi(), 300);
  EXPECT_EQ(G.VerticalDpi(), 72);
  G.SetVerticalDpi(96);
  // 96 / 0.0254 = 3779.5 rounds to 3780.
  EXPECT_EQ(G.Header().biYPelsPerMeter, 3780);
  // 0 stands for the display's resolution.
  const int Saved = Display().LogPixelsX;
  Display().LogPixelsX = 120;
  G.NewImage(1, 1, ifTrueColor, nullptr, 0, 0);
  EXPECT_EQ(G.HorizontalDpi(), 120);
  EXPECT_EQ(G.VerticalDpi(), Display().LogPixelsY);
  // The display setting is global, so it is restored for the tests that follow.
  Display().LogPixelsX = Saved;
}

TEST(DibGraphic, Messages) {
  TDibGraphic G;
  // Format values outside the enumeration are refused both by NewImage and by BitsPerPixel.
  EXPECT_EQ(RasterError([&] { G.NewImage(2, 2, static_cast<TImageFormat>(6), nullptr, 0, 0); }),
            "Internal error: Invalid image format");
  EXPECT_EQ(RasterError([&] { (void)BitsPerPixel(static_cast<TImageFormat>(200)); }),
            "Internal error: Invalid image format");
  EXPECT_EQ(RasterError([&] { G.SetWidth(10); }),
            "Dimensions must be change with the NewImage method");
  EXPECT_EQ(RasterError([&] { G.SetHeight(10); }),
            "Dimensions must be change with the NewImage method");
  G.NewImage(2, 2, ifTrueColor, nullptr, 0, 0);
  EXPECT_EQ(RasterError([&] { (void)G.GetPixelIndex(0, 0); }), "The image does not have a palette");
  EXPECT_EQ(RasterError([&] { G.SetPixelIndex(0, 0, 1); }), "The image does not have a palette");
  TMemoryStream S;
  EXPECT_EQ(RasterError([&] { G.AppendToStream(S); }),
            "The TDibGraphic format does not support multiple images");
  EXPECT_EQ(RasterError([&] { G.SelectFrame(3); }), "Frame 3 does not exist");
  class TOther : public TPersistent {
   public:
    std::string ClassName() const override { return "TOther"; }
  } Other;
  EXPECT_EQ(RasterError([&] { G.AssignTo(&Other); }), "Cannot assign a TDibGraphic to a TOther");
  // TransparentPixel 5 is refused only when the 2 x 2 image is drawn, and with a plain Exception.
  // The catch order separates that class from EZazuvazaError.
  try {
    G.SetTransparent(true);
    G.SetTransparentPixel(5);
    TBitmap B(2, 2);
    B.Canvas().Draw(0, 0, G);
    FAIL() << "no error";
  } catch (const EZazuvazaError&) {
    FAIL() << "wrong class";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Invalid TransparentPixel");
  }
}

TEST(DibGraphic, RefusesBadSizesAndIndicesAndStaysEmptyAfterAFailure) {
  struct Case {
    int W, H;
  } Bad[] = {{-1, 5},    {5, -1},    {0, 5},         {5, 0},
             {65536, 1}, {1, 65536}, {20000, 20000}, {-2147483647 - 1, 1}};
  for (const Case& C : Bad) {
    TDibGraphic G;
    G.NewImage(4, 4, ifTrueColor, nullptr, 0, 0);
    const std::string Message =
        RasterError([&] { G.NewImage(C.W, C.H, ifTrueColor, nullptr, 0, 0); });
    EXPECT_NE(Message, "(no error)") << C.W << " x " << C.H;
    EXPECT_NE(Message.find(std::to_string(C.W)), std::string::npos) << Message;
    // The raster held a 4 x 4 image before the failed call and must be empty afterwards.
    EXPECT_TRUE(G.IsEmpty());
    EXPECT_EQ(G.Width(), 0);
  }
  // The largest allowed sides work (65535 a side within the pixel limit).
  TDibGraphic Wide;
  Wide.NewImage(65535, 2, ifBlackWhite, nullptr, 0, 0);
  // 65535 one-bit pixels take 2048 words, which is 8192 bytes.
  EXPECT_EQ(Wide.BytesPerLine(), 8192);

  TLogPalette Long;
  Long.palNumEntries = 300;
  TDibGraphic G;
  // A 300-entry palette is more than a 256-colour image can hold; the message names the count.
  EXPECT_NE(RasterError([&] { G.NewImage(2, 2, ifColor256, &Long, 0, 0); }).find("300"),
            std::string::npos);
  EXPECT_TRUE(G.IsEmpty());

  G.NewImage(2, 2, ifColor16, nullptr, 0, 0);
  EXPECT_EQ(RasterError([&] { G.SetPixelIndex(0, 0, 16); }),
            "Palette index 16 is out of range: a 16 color image has 16 colors");
  // Valid indices of a 16-colour image run from 0 to 15; both sides of that range are refused with
  // the same wording.
  EXPECT_EQ(RasterError([&] { G.SetPixelIndex(0, 0, -1); }),
            "Palette index -1 is out of range: a 16 color image has 16 colors");
  TDibGraphic Empty;
  EXPECT_EQ(RasterError([&] { (void)Empty.GetPixelIndex(0, 0); }),
            "The image does not have a palette");
}

TEST(DibGraphic, ReleaseImageEmptiesIt) {
  TDibGraphic G;
  EXPECT_TRUE(G.IsEmpty());
  EXPECT_TRUE(G.Empty());
  G.NewImage(3, 3, ifColor256, nullptr, 0, 0);
  EXPECT_FALSE(G.Empty());
  G.ReleaseImage();
  EXPECT_TRUE(G.IsEmpty());
  EXPECT_EQ(G.Width(), 0);
  EXPECT_EQ(G.Height(), 0);
  EXPECT_EQ(G.BytesPerLine(), 0);
  // After release, no pixel memory is held and every size reads 0.
  EXPECT_EQ(G.Bits(), nullptr);
}

TEST(DibGraphic, AssignCopiesRasterPaletteResolutionAndFrames) {
  TDibGraphic Source;
  Source.NewImage(5, 3, ifColor16, nullptr, 200, 100);
  for (int X = 0; X < 5; ++X) Source.SetPixelIndex(X, 1, X + 3);
  TDibGraphic Target;
  int Changes = 0;
  Target.OnChange = [&](TObject*) { ++Changes; };
  Target.Assign(&Source);
  // One Assign fires OnChange exactly once.
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Target.ImageFormat(), ifColor16);
  EXPECT_EQ(Target.Width(), 5);
  EXPECT_EQ(Target.HorizontalDpi(), 200);
  EXPECT_EQ(Target.Header().biYPelsPerMeter, Source.Header().biYPelsPerMeter);
  EXPECT_EQ(0, std::memcmp(Target.Bits(), Source.Bits(), Source.ImageSize()));
  EXPECT_EQ(Target.GetPixelIndex(4, 1), 7);
  // An empty source leaves the target's raster as it was.
  TDibGraphic Empty;
  Target.Assign(&Empty);
  // An empty source leaves the target's raster as it was, while a null source empties it.
  EXPECT_EQ(Target.Width(), 5);
  // No source at all empties it.
  Target.Assign(nullptr);
  EXPECT_TRUE(Target.IsEmpty());
  // AssignTo a raster is the raster's Assign.
  Source.AssignTo(&Target);
  EXPECT_EQ(Target.GetPixelIndex(2, 1), 5);
}

TEST(DibGraphic, AssignToABitmapExpandsToTwentyFourBits) {
  TDibGraphic G;
  G.NewImage(3, 2, ifColor16, nullptr, 0, 0);
  G.SetPixelIndex(0, 0, 12);  // (255, 85, 85)
  G.SetPixelIndex(2, 1, 2);   // (0, 170, 0)
  TBitmap B(1, 1, TPixelFormat::pf8bit);
  B.Assign(&G);
  // An indexed raster becomes a 24-bit bitmap whatever format the bitmap had, here 8-bit.
  EXPECT_EQ(B.PixelFormat(), TPixelFormat::pf24bit);
  ASSERT_EQ(B.Width(), 3);
  ASSERT_EQ(B.Height(), 2);
  EXPECT_EQ(B.Pixel(0, 0), RGB(255, 85, 85));
  EXPECT_EQ(B.Pixel(2, 1), RGB(0, 170, 0));
  // The pixel was never set, so it holds index 0, which reads as black.
  EXPECT_EQ(B.Pixel(1, 1), RGB(0, 0, 0));
  // And back: a 24-bit bitmap becomes a true-colour raster with the same bytes.
  TDibGraphic Back;
  Back.Assign(&B);
  EXPECT_EQ(Back.ImageFormat(), ifTrueColor);
  EXPECT_EQ(Back.GetPixel(0, 0), RgbValue(255, 85, 85));
  EXPECT_EQ(Back.GetPixel(2, 1), RgbValue(0, 170, 0));
}

TEST(DibGraphic, ReadsBitmapsOfEveryDepth) {
  struct Case {
    TPixelFormat Pf;
    TImageFormat Want;
  } Cases[] = {{TPixelFormat::pf1bit, ifBlackWhite},
               {TPixelFormat::pf4bit, ifColor16},
               {TPixelFormat::pf8bit, ifColor256},
               {TPixelFormat::pf24bit, ifTrueColor},
               {TPixelFormat::pf32bit, ifTrueColor}};
  for (const Case& C : Cases) {
    TBitmap B;
    B.SetPixelFormat(C.Pf);
    // The bitmap's palette entries are read as blue, green, red, so {10, 20, 30} becomes
    // RgbValue(30, 20, 10) at the unset pixel (0, 0).
    if (PixelFormatBits(C.Pf) <= 8) B.Palette() = {{10, 20, 30, 0}, {200, 210, 220, 0}};
    B.SetSize(9, 3);
    B.SetPixel(4, 1, RGB(220, 210, 200));
    B.XPelsPerMeter = 11811;
    TDibGraphic G;
    G.Assign(&B);
    EXPECT_EQ(G.ImageFormat(), C.Want) << PixelFormatBits(C.Pf);
    EXPECT_EQ(G.Width(), 9);
    // 11811 pixels per metre converts to 300 dpi.
    EXPECT_EQ(G.HorizontalDpi(), 300);
    EXPECT_EQ(G.GetPixel(4, 1), RgbValue(220, 210, 200)) << PixelFormatBits(C.Pf);
    if (C.Want != ifTrueColor) {
      EXPECT_EQ(G.LogPalette().palNumEntries, 2);
      EXPECT_EQ(G.GetPixel(0, 0), RgbValue(30, 20, 10));
    }
  }
  // An indexed bitmap without colours takes the format's default palette.
  TBitmap NoColors;
  NoColors.SetPixelFormat(TPixelFormat::pf4bit);
  NoColors.SetSize(2, 2);
  TDibGraphic G;
  G.Assign(&NoColors);
  EXPECT_EQ(G.LogPalette().palNumEntries, 16);
  // A 16-colour bitmap without colours gets the standard 16-entry palette.
  EXPECT_EQ(G.LogPalette().palPalEntry[1], (TPaletteEntry{0, 0, 170, 0}));
}

TEST(DibGraphic, DrawStretchesWithoutSmoothingAndHonoursTransparency) {
  TDibGraphic G;
  G.NewImage(2, 2, ifTrueColor, nullptr, 0, 0);
  G.SetPixel(0, 0, 0xFF0000);
  G.SetPixel(1, 0, 0x00FF00);
  G.SetPixel(0, 1, 0x0000FF);
  G.SetPixel(1, 1, 0xFFFFFF);
  TBitmap B(4, 4);
  B.Canvas().StretchDraw(Rect(0, 0, 4, 4), G);
  EXPECT_EQ(B.Pixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(B.Pixel(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(B.Pixel(2, 1), RGB(0, 255, 0));
  EXPECT_EQ(B.Pixel(1, 3), RGB(0, 0, 255));
  // Stretching 2 x 2 to 4 x 4 repeats each source pixel as a 2 x 2 block, with no blending between
  // blocks.
  EXPECT_EQ(B.Pixel(3, 3), RGB(255, 255, 255));
  // Transparent: the colour of the pixel TransparentPixel names is not painted.
  struct Case {
    uint8_t Which;
    int X, Y;  // the pixel that stays unpainted at 1:1
  } Cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}};
  for (const Case& C : Cases) {
    TBitmap Target(2, 2);
    Target.Canvas().Brush.Color = RGB(7, 7, 7);
    Target.Canvas().FillRect(Rect(0, 0, 2, 2));
    G.SetTransparent(true);
    G.SetTransparentPixel(C.Which);
    Target.Canvas().Draw(0, 0, G);
    for (int Y = 0; Y < 2; ++Y)
      for (int X = 0; X < 2; ++X) {
        const bool Kept = X == C.X && Y == C.Y;
        EXPECT_EQ(Target.Pixel(X, Y) == RGB(7, 7, 7), Kept) << int(C.Which) << " " << X << "," << Y;
      }
  }
  G.SetTransparentPixel(4);
  G.SetTransparentColor(0x00FF00);
  TBitmap Target(2, 2);
  Target.Canvas().Draw(0, 0, G);
  // With TransparentColor set to green, the green pixel leaves the new bitmap's black in place
  // while red is painted.
  EXPECT_EQ(Target.Pixel(1, 0), RGB(0, 0, 0));
  EXPECT_EQ(Target.Pixel(0, 0), RGB(255, 0, 0));
}

TEST(DibGraphic, OtherGraphicsDrawThemselvesOntoATrueColorRaster) {
  class TChecker : public TGraphic {
   public:
    std::string ClassName() const override { return "TChecker"; }
    void Draw(TCanvas& Canvas, const TRect& R) const override {
      Canvas.Brush.Color = RGB(1, 2, 3);
      Canvas.FillRect(Rect(R.Left, R.Top, R.Left + 1, R.Top + 1));
    }
    bool GetEmpty() const override { return false; }
    int GetWidth() const override { return 3; }
    int GetHeight() const override { return 2; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}
    void LoadFromClipboardFormat(uint16_t, const TBitmap*) override {}
    void SaveToClipboardFormat(uint16_t&, TBitmap&) const override {}
  } Checker;
  TDibGraphic G;
  G.NewImage(9, 9, ifGray16, nullptr, 0, 0);
  // The 9 x 9 grey raster is replaced by a 3 x 2 true-colour one that the graphic's Draw paints.
  G.Assign(&Checker);
  EXPECT_EQ(G.ImageFormat(), ifTrueColor);
  EXPECT_EQ(G.Width(), 3);
  EXPECT_EQ(G.GetPixel(0, 0), RgbValue(1, 2, 3));
  EXPECT_EQ(G.GetPixel(2, 1), 0u);  // black where it did not draw
}

TEST(DibGraphic, CanvasOnAnIndexedRasterStoresNearestEntries) {
  TDibGraphic G;
  G.NewImage(4, 4, ifColor16, nullptr, 0, 0);
  G.Canvas().Brush.Color = RGB(250, 250, 80);
  G.Canvas().FillRect(Rect(1, 1, 3, 3));
  // The fill covers pixels 1 .. 2 on each side. Each gets the entry nearest (250, 250, 80), while
  // (3, 3) keeps index 0.
  EXPECT_EQ(G.GetPixelIndex(1, 1), 14);  // (255, 255, 85)
  EXPECT_EQ(G.GetPixelIndex(2, 2), 14);
  EXPECT_EQ(G.GetPixelIndex(3, 3), 0);
  // The canvas reads back the palette colour of the entry, not the requested colour.
  EXPECT_EQ(G.Canvas().Pixel(1, 2), RGB(255, 255, 85));
}

TEST(DibGraphic, ClipboardFormats) {
  TDibGraphic G;
  try {
    G.LoadFromClipboardFormat(3, nullptr);
    FAIL();
  } catch (const EInvalidGraphic& E) {
    EXPECT_STREQ(E.what(), "Unknown clipboard format, 3");
  }
  // CF_BITMAP without data is refused as well.
  EXPECT_THROW(G.LoadFromClipboardFormat(CF_BITMAP, nullptr), EInvalidGraphic);
  G.NewImage(10, 2, ifBlackWhite, nullptr, 0, 0);
  G.SetPixelIndex(3, 1, 1);
  uint16_t Format = 0;
  TBitmap Data;
  G.SaveToClipboardFormat(Format, Data);
  EXPECT_EQ(Format, CF_BITMAP);
  EXPECT_EQ(Data.PixelFormat(), TPixelFormat::pf1bit);
  EXPECT_EQ(Data.Pixel(3, 1), RGB(255, 255, 255));
  TDibGraphic Back;
  Back.LoadFromClipboardFormat(CF_BITMAP, &Data);
  EXPECT_EQ(Back.ImageFormat(), ifBlackWhite);
  EXPECT_EQ(Back.GetPixelIndex(3, 1), 1);
  TDibGraphic True;
  True.NewImage(2, 2, ifGray256, nullptr, 0, 0);
  True.SaveToClipboardFormat(Format, Data);
  // Only black and white keep their own depth here; 256 grey is handed over as a 24-bit bitmap.
  EXPECT_EQ(Data.PixelFormat(), TPixelFormat::pf24bit);
}

namespace {

// A clipboard that keeps one bitmap in memory.
class TMemoryClipboard : public TClipboardBackend {
 public:
  // Reports a bitmap only after SetBitmap has stored a non-empty one.
  bool HasBitmap() override { return !Stored.Empty(); }
  bool GetBitmap(TBitmap& B) override {
    if (Stored.Empty()) return false;
    B.Assign(&Stored);
    return true;
  }
  // Keeps a copy made by Assign.
  void SetBitmap(const TBitmap& B) override { Stored.Assign(&B); }
  TBitmap Stored;
};

}  // namespace

TEST(DibGraphic, AssignThroughTheClipboard) {
  SetClipboardBackend(nullptr);
  TDibGraphic G;
  G.NewImage(3, 3, ifTrueColor, nullptr, 0, 0);
  G.SetPixel(2, 2, 0xABCDEF);
  // With no backend set, Clipboard().Assign raises an Exception.
  EXPECT_THROW(Clipboard().Assign(&G), Exception);
  SetClipboardBackend(std::make_unique<TMemoryClipboard>());
  Clipboard().Assign(&G);
  TDibGraphic Pasted;
  Pasted.Assign(&Clipboard());
  EXPECT_EQ(Pasted.Width(), 3);
  EXPECT_EQ(Pasted.GetPixel(2, 2), 0xABCDEFu);
  // The backend is cleared again so later tests start without a clipboard.
  SetClipboardBackend(nullptr);
}
