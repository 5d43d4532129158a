/*
 * Tests TBitmap's memory layout and pixel access at each depth, resizing limits, depth conversion,
 * copy and move, and the canvas operations on it: clipped fills, stretching, offset and
 * transparent drawing. The last test checks the clipboard error when no backend is set. Each test
 * builds its own bitmaps, and most check results by reading pixels back with Pixel.
 */
#include "platform/Bitmap.h"

#include <gtest/gtest.h>

#include "platform/Canvas.h"
#include "platform/Clipboard.h"
#include "platform/Exception.h"

using namespace vev;

TEST(Bitmap, RowsAreTopDownAndPaddedToFourBytes) {
  // Bpl is the row length in bytes: Width times bits, rounded up to whole bytes and then to a
  // multiple of 4. For example, pf4bit at width 9 is 36 bits, so 5 bytes, so 8; pf24bit at width 5
  // is 15 bytes, so 16; pf1bit at width 3 is 1 byte, so 4.
  struct Case {
    TPixelFormat Pf;
    int Width, Bpl;
  } Cases[] = {{TPixelFormat::pf1bit, 3, 4},  {TPixelFormat::pf4bit, 9, 8},
               {TPixelFormat::pf8bit, 5, 8},  {TPixelFormat::pf24bit, 5, 16},
               {TPixelFormat::pf24bit, 1, 4}, {TPixelFormat::pf32bit, 3, 12}};
  for (const Case& C : Cases) {
    TBitmap B(C.Width, 3, C.Pf);
    EXPECT_EQ(B.BytesPerLine(), C.Bpl) << PixelFormatBits(C.Pf);
    // Row 1 starts exactly Bpl bytes after row 0, which is what top-down storage means.
    EXPECT_EQ(B.ScanLine(1), B.ScanLine(0) + C.Bpl);
  }
}

TEST(Bitmap, PixelsInEveryDepth) {
  for (TPixelFormat Pf : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
                          TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    TBitmap B;
    B.SetPixelFormat(Pf);
    // The palette matters only for depths up to 8 bits. There RGB(250, 250, 250) is stored as an
    // entry of the palette and reads back as white, while the deeper formats keep it exactly.
    B.Palette() = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    B.SetSize(11, 2);
    B.SetPixel(10, 1, RGB(250, 250, 250));
    B.SetPixel(3, 0, RGB(255, 255, 255));
    EXPECT_EQ(B.Pixel(3, 0), RGB(255, 255, 255)) << PixelFormatBits(Pf);
    EXPECT_EQ(B.Pixel(2, 0), RGB(0, 0, 0));
    EXPECT_EQ(B.Pixel(10, 1), PixelFormatBits(Pf) > 8 ? RGB(250, 250, 250) : RGB(255, 255, 255));
  }
  TBitmap Bw(9, 1, TPixelFormat::pf1bit);
  Bw.Palette() = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  Bw.SetPixel(0, 0, clWhite);
  Bw.SetPixel(8, 0, clWhite);
  // In pf1bit the leftmost pixel of a byte is its high bit, so pixel 0 sets 0x80 in byte 0 and
  // pixel 8 sets 0x80 in byte 1.
  EXPECT_EQ(Bw.ScanLine(0)[0], 0x80);
  EXPECT_EQ(Bw.ScanLine(0)[1], 0x80);
}

TEST(Bitmap, ResizeKeepsTheTopLeftAndRefusesAbsurdSizes) {
  TBitmap B(2, 2);
  B.SetPixel(1, 1, RGB(9, 8, 7));
  B.SetSize(3, 4);
  EXPECT_EQ(B.Pixel(1, 1), RGB(9, 8, 7));
  EXPECT_EQ(B.Pixel(2, 3), RGB(0, 0, 0));
  // A negative size is an invalid graphic, while a width of 70000 or a 30000 by 30000 area counts
  // as running out of resources.
  EXPECT_THROW(B.SetSize(-1, 3), EInvalidGraphic);
  EXPECT_THROW(B.SetSize(70000, 1), EOutOfResources);
  EXPECT_THROW(B.SetSize(30000, 30000), EOutOfResources);
  EXPECT_EQ(B.Width(), 3);  // unchanged after a refusal
  B.SetWidth(0);
  EXPECT_TRUE(B.Empty());
}

TEST(Bitmap, ChangingTheDepthConvertsThePixels) {
  TBitmap B(2, 1);
  B.SetPixel(0, 0, RGB(10, 20, 30));
  B.SetPixel(1, 0, RGB(240, 240, 240));
  B.SetPixelFormat(TPixelFormat::pf32bit);
  EXPECT_EQ(B.Pixel(0, 0), RGB(10, 20, 30));
  B.Palette() = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  // Converting to 1 bit maps each pixel to the two-entry palette: RGB(10, 20, 30) becomes black
  // and RGB(240, 240, 240) becomes white.
  B.SetPixelFormat(TPixelFormat::pf1bit);
  EXPECT_EQ(B.Pixel(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(B.Pixel(1, 0), RGB(255, 255, 255));
}

TEST(Bitmap, AssignCopiesAndMoveTakesThePixels) {
  TBitmap A(4, 3);
  A.SetPixel(3, 2, RGB(1, 2, 3));
  A.XPelsPerMeter = 2835;
  TBitmap B;
  B.Assign(&A);
  EXPECT_EQ(B.Pixel(3, 2), RGB(1, 2, 3));
  EXPECT_EQ(B.XPelsPerMeter, 2835);
  // The move leaves B empty, while C has the pixels and can still be painted through its canvas.
  TBitmap C(std::move(B));
  EXPECT_EQ(C.Pixel(3, 2), RGB(1, 2, 3));
  EXPECT_TRUE(B.Empty());  // NOLINT: moved from on purpose
  C.Canvas().Brush.Color = RGB(5, 5, 5);
  C.Canvas().FillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(C.Pixel(0, 0), RGB(5, 5, 5));
}

TEST(Canvas, FillRectIsClippedToTheSurface) {
  TBitmap B(4, 4);
  B.Canvas().Brush.Color = RGB(1, 2, 3);
  // The rectangle is clipped to x 0 to 1 and y 2 to 3 of the 4 by 4 bitmap.
  B.Canvas().FillRect(Rect(-5, 2, 2, 100));
  EXPECT_EQ(B.Pixel(0, 3), RGB(1, 2, 3));
  EXPECT_EQ(B.Pixel(1, 2), RGB(1, 2, 3));
  EXPECT_EQ(B.Pixel(2, 2), RGB(0, 0, 0));  // right edge excluded
  EXPECT_EQ(B.Pixel(0, 1), RGB(0, 0, 0));
  B.Canvas().FillRect(Rect(3, 3, 2, 2));  // empty: nothing
  // Reading outside the surface gives clNone.
  EXPECT_EQ(B.Canvas().Pixel(-1, 0), clNone);
  B.Canvas().SetPixel(9, 9, clWhite);  // outside: ignored
}

TEST(Canvas, StretchDrawTakesOneSourcePixelPerDestinationPixel) {
  TBitmap Src(3, 1);
  Src.SetPixel(0, 0, RGB(10, 0, 0));
  Src.SetPixel(1, 0, RGB(20, 0, 0));
  Src.SetPixel(2, 0, RGB(30, 0, 0));
  TBitmap Wide(7, 2);
  Wide.Canvas().StretchDraw(Rect(0, 0, 7, 2), Src);
  // Worked through the formula: x 2 gives 6 div 7 = 0 (10), x 3 gives 9 div 7 = 1 (20), x 5 gives
  // 15 div 7 = 2 (30).
  const int Want[7] = {10, 10, 10, 20, 20, 30, 30};  // source x = 3 * x div 7
  for (int X = 0; X < 7; ++X) EXPECT_EQ(GetRValue(Wide.Pixel(X, 1)), Want[X]) << X;
  TBitmap Narrow(2, 1);
  Narrow.Canvas().StretchDraw(Rect(0, 0, 2, 1), Src);
  // Shrinking uses the same rule: x 1 gives 3 div 2 = 1, so the middle source pixel (20) is taken.
  EXPECT_EQ(GetRValue(Narrow.Pixel(0, 0)), 10);
  EXPECT_EQ(GetRValue(Narrow.Pixel(1, 0)), 20);
  // Partly outside the target: only the visible part is painted, at the right place.
  TBitmap Shifted(3, 1);
  // Drawing at x -1 drops source column 0, so column 1 lands at 0 and column 2 at 1.
  Shifted.Canvas().Draw(-1, 0, Src);
  EXPECT_EQ(GetRValue(Shifted.Pixel(0, 0)), 20);
  EXPECT_EQ(GetRValue(Shifted.Pixel(1, 0)), 30);
  EXPECT_EQ(GetRValue(Shifted.Pixel(2, 0)), 0);
}

TEST(Canvas, TransparentBitmapLeavesItsBottomLeftColourUnpainted) {
  TBitmap Src(2, 2);
  Src.SetPixel(0, 1, RGB(50, 60, 70));  // bottom-left: the transparent colour
  Src.SetPixel(1, 1, RGB(50, 60, 70));
  Src.SetPixel(0, 0, RGB(1, 1, 1));
  Src.SetTransparent(true);
  TBitmap Dst(2, 2);
  Dst.Canvas().Brush.Color = RGB(9, 9, 9);
  Dst.Canvas().FillRect(Rect(0, 0, 2, 2));
  Dst.Canvas().Draw(0, 0, Src);
  // The one pixel that differs from the transparent colour is painted; the bottom row keeps the
  // fill.
  EXPECT_EQ(Dst.Pixel(0, 0), RGB(1, 1, 1));
  EXPECT_EQ(Dst.Pixel(0, 1), RGB(9, 9, 9));
  EXPECT_EQ(Dst.Pixel(1, 1), RGB(9, 9, 9));
}

TEST(Clipboard, WithoutABackendSaysSo) {
  SetClipboardBackend(nullptr);
  TBitmap B(1, 1);
  try {
    Clipboard().Assign(&B);
    FAIL();
  } catch (const Exception& E) {
    // The message text is checked exactly.
    EXPECT_STREQ(E.what(), "No clipboard is available");
  }
  EXPECT_THROW(B.LoadFromClipboardFormat(7, &B), EInvalidGraphic);
}
