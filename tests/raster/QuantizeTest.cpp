/*
 * Checks BuildQuantizedPalette, which picks palette colours from a true-colour image, and the
 * quantizer thread that stores such a palette on a TDibGraphic. FourColours gives a small image
 * with four colours of three pixels each and one colour of two. The tests use it for candidate
 * order when colours are few, for the farthest-point choice when entries are scarce, and for
 * cancellation. The thread tests check that StartQuantizer and then WaitForQuantizer give the same
 * palette as a direct build, that indexed images get no palette, and that Draw starts the thread
 * only on a palette display.
 */
#include "raster/Quantize.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/Display.h"
#include "raster/DibGraphic.h"

using namespace vev;

namespace {

// Appends Count pixels of one colour to a one-row image, from column X on.
void Paint(TDibGraphic& G, int& X, TColorValue Color, int Count) {
  for (int I = 0; I < Count; ++I) G.SetPixel(X++, 0, Color);
}

// Four colours three times each, one colour only twice (below the threshold).
void FourColours(TDibGraphic& G) {
  // Width 14 is 4 * 3 + 2, so every pixel gets painted.
  G.NewImage(14, 1, ifTrueColor, nullptr, 0, 0);
  int X = 0;
  Paint(G, X, RgbValue(248, 248, 248), 3);
  Paint(G, X, RgbValue(0, 0, 0), 3);
  Paint(G, X, RgbValue(248, 0, 0), 3);
  Paint(G, X, RgbValue(240, 240, 240), 3);
  Paint(G, X, RgbValue(0, 0, 248), 2);
}

TPaletteEntry Entry(uint8_t R, uint8_t G, uint8_t B) {
  return {R, G, B, 0};
}

}  // namespace

TEST(Quantize, FewCandidatesComeInKeyOrder) {
  TDibGraphic G;
  FourColours(G);
  TLogPalette P;
  // Six entries are asked for but there are only four candidates; they come in key order, and the
  // entries past them are zero.
  ASSERT_TRUE(BuildQuantizedPalette(G, 6, P));
  EXPECT_EQ(P.palVersion, 0x300);
  EXPECT_EQ(P.palNumEntries, 6);
  EXPECT_EQ(P.palPalEntry[0], Entry(0, 0, 0));
  EXPECT_EQ(P.palPalEntry[1], Entry(248, 0, 0));
  EXPECT_EQ(P.palPalEntry[2], Entry(240, 240, 240));
  EXPECT_EQ(P.palPalEntry[3], Entry(248, 248, 248));
  EXPECT_EQ(P.palPalEntry[4], Entry(0, 0, 0));  // beyond the candidates: zero
  EXPECT_EQ(P.palPalEntry[5], Entry(0, 0, 0));
}

TEST(Quantize, FarthestPointSelectionStartsNearestWhite) {
  TDibGraphic G;
  FourColours(G);
  TLogPalette P;
  // With two entries, the first is the candidate nearest white and the second is the one picked by
  // the sum noted beside it; a third entry adds red.
  ASSERT_TRUE(BuildQuantizedPalette(G, 2, P));
  EXPECT_EQ(P.palNumEntries, 2);
  EXPECT_EQ(P.palPalEntry[0], Entry(248, 248, 248));
  EXPECT_EQ(P.palPalEntry[1], Entry(0, 0, 0));  // least sum of 2^30 div distance^2
  ASSERT_TRUE(BuildQuantizedPalette(G, 3, P));
  EXPECT_EQ(P.palPalEntry[0], Entry(248, 248, 248));
  EXPECT_EQ(P.palPalEntry[1], Entry(0, 0, 0));
  EXPECT_EQ(P.palPalEntry[2], Entry(248, 0, 0));
}

TEST(Quantize, ThresholdGrowsWithTheNumberOfDistinctColours) {
  // 1250 distinct keys, 6 pixels each, and one more key with 5 pixels: T = 5.
  TDibGraphic G;
  G.NewImage(1251, 6, ifTrueColor, nullptr, 0, 0);
  // Each of the 1250 columns gets its own colour in steps of 8 and repeats it down all 6 rows; the
  // last column has 5 pixels of one blue and 1 of another.
  for (int X = 0; X < 1250; ++X)
    for (int Y = 0; Y < 6; ++Y)
      G.SetPixel(
          X, Y,
          RgbValue(static_cast<uint8_t>((X % 32) * 8), static_cast<uint8_t>((X / 32 % 32) * 8),
                   static_cast<uint8_t>((X / 1024) * 8 + 8)));
  for (int Y = 0; Y < 6; ++Y) G.SetPixel(1250, Y, Y < 5 ? RgbValue(0, 0, 248) : RgbValue(0, 0, 8));
  TLogPalette P;
  // The request for 300 is capped at 256 entries, and the blue with only 5 pixels falls below the
  // threshold, so it never appears.
  ASSERT_TRUE(BuildQuantizedPalette(G, 300, P));  // at most 256
  EXPECT_EQ(P.palNumEntries, 256);
  for (int I = 0; I < 256; ++I) EXPECT_NE(P.palPalEntry[I], Entry(0, 0, 248)) << I;
}

TEST(Quantize, CancelledBuildLeavesThePaletteAlone) {
  TDibGraphic G;
  FourColours(G);
  TLogPalette P;
  // 77 is a marker: a cancelled build returns false and must leave the palette as it was.
  P.palNumEntries = 77;
  std::atomic<bool> Cancel{true};
  EXPECT_FALSE(BuildQuantizedPalette(G, 2, P, &Cancel));
  EXPECT_EQ(P.palNumEntries, 77);
}

TEST(QuantizeThread, BuildsTheDisplayPaletteOfItsImage) {
  TDibGraphic G;
  FourColours(G);
  EXPECT_FALSE(G.HasDisplayPalette());
  // StartQuantizer runs the build on another thread, and WaitForQuantizer blocks until it ends, so
  // HasDisplayPalette can be read afterwards.
  G.StartQuantizer();
  G.WaitForQuantizer();
  ASSERT_TRUE(G.HasDisplayPalette());
  TLogPalette Direct;
  BuildQuantizedPalette(G, 256, Direct);
  const TLogPalette Display = G.DisplayPalette();
  EXPECT_EQ(Display.palNumEntries, Direct.palNumEntries);
  for (int I = 0; I < 256; ++I) EXPECT_EQ(Display.palPalEntry[I], Direct.palPalEntry[I]);
  // Indexed images have their own palette: no thread.
  TDibGraphic Indexed;
  Indexed.NewImage(2, 2, ifColor16, nullptr, 0, 0);
  Indexed.StartQuantizer();
  EXPECT_FALSE(Indexed.HasDisplayPalette());
}

TEST(QuantizeThread, ReleasingOrFreeingTheImageStopsTheThreadFirst) {
  // A large image keeps the thread busy; releasing, re-creating and freeing the
  // image while it runs must neither crash nor race (the sanitizer run checks).
  for (int Round = 0; Round < 3; ++Round) {
    // A heap object lets reset destroy the image while the thread may still be reading it; the
    // rounds release it, re-create it, or only free it.
    auto G = std::make_unique<TDibGraphic>();
    G->NewImage(600, 400, ifTrueColor, nullptr, 0, 0);
    for (int Y = 0; Y < 400; ++Y)
      for (int X = 0; X < 600; ++X)
        G->SetPixel(X, Y,
                    RgbValue(static_cast<uint8_t>(X), static_cast<uint8_t>(Y),
                             static_cast<uint8_t>(X ^ Y)));
    G->StartQuantizer();
    if (Round == 0) G->ReleaseImage();
    if (Round == 1) G->NewImage(3, 3, ifTrueColor, nullptr, 0, 0);
    G.reset();
  }
}

TEST(QuantizeThread, DrawStartsItOnPaletteDisplaysOnly) {
  TDibGraphic G;
  FourColours(G);
  // On a display without a palette, Draw does not start the quantizer, so no palette appears until
  // PaletteDevice is set.
  TBitmap Target(14, 1);
  Target.Canvas().Draw(0, 0, G);
  G.WaitForQuantizer();
  EXPECT_FALSE(G.HasDisplayPalette());
  Display().PaletteDevice = true;
  Target.Canvas().Draw(0, 0, G);
  G.WaitForQuantizer();
  // The shared display flag is reset before the check, so a failed expectation does not leave it
  // set for later tests.
  Display().PaletteDevice = false;
  EXPECT_TRUE(G.HasDisplayPalette());
}
