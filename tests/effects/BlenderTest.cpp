#include "effects/Blender.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "raster/DibGraphic.h"

using namespace vev;

namespace {

// Base bytes A and layer bytes B of the formula table below.
const int kPairs[][2] = {{0, 0},     {0, 255},   {255, 0},   {255, 255}, {255, 254},
                         {254, 255}, {127, 128}, {128, 127}, {128, 128}, {200, 128},
                         {10, 50},   {200, 100}, {10, 100},  {1, 254},   {254, 1},
                         {64, 192},  {100, 200}, {50, 10},   {1, 1},     {127, 127}};
constexpr int kPairCount = sizeof kPairs / sizeof kPairs[0];

// The result of every mode for every pair, worked out from the modes' formulas
// independently of the blender's code.
const int kExpected[kBlendModeCount][kPairCount] = {
    {0,  255, 0,   255, 254, 255, 128, 127, 128, 128,
     50, 100, 100, 254, 1,   192, 200, 10,  1,   127},  // 0 normal
    {0,  127, 127, 255, 254, 254, 127, 127, 128, 164,
     30, 150, 55,  127, 127, 128, 150, 30,  1,   127},                            // 1 average
    {0, 0, 0, 254, 253, 253, 63, 63, 64, 100, 1, 78, 3, 0, 0, 48, 78, 1, 0, 63},  // 2 multiply
    {1,  255, 255, 255, 255, 255, 192, 192, 192, 228,
     59, 222, 107, 255, 255, 208, 222, 59,  3,   191},  // 3 screen
    {0,  0,   0,  255, 254, 254, 127, 127, 128, 128,
     10, 100, 10, 1,   1,   64,  100, 10,  1,   127},  // 4 darken
    {0,  255, 255, 255, 255, 255, 128, 128, 128, 200,
     50, 200, 100, 254, 254, 192, 200, 50,  1,   127},                               // 5 lighten
    {0, 255, 255, 0, 1, 1, 1, 1, 0, 72, 40, 100, 90, 253, 253, 128, 100, 40, 0, 0},  // 6 difference
    {0,  255, 255, 0,   1,   1,   255, 255, 254, 182,
     60, 210, 110, 255, 255, 254, 210, 60,  2,   254},  // 7 negation
    {0,  255, 255, 254, 255, 255, 127, 127, 127, 127,
     57, 143, 103, 253, 253, 160, 143, 57,  2,   127},  // 8 exclusion
    {0, 0,   255, 255, 255, 255, 127, 128, 129, 201,
     3, 189, 7,   1,   254, 96,  156, 3,   0,   126},  // 9 overlay
    {0, 255, 0, 255, 255, 255, 127, 127, 128, 200,
     3, 156, 7, 253, 1,   161, 188, 3,   0,   126},  // 10 hard light
    {0, 0,   255, 255, 255, 254, 127, 128, 128, 200,
     5, 191, 8,   1,   253, 64,  100, 13,  1,   127},  // 11 midtone darken
    {0, 0,   254, 254, 254, 254, 126, 127, 128, 200,
     3, 190, 7,   0,   253, 88,  134, 12,  0,   126},  // 12 soft light
    {0,  255, 255, 255, 255, 255, 255, 255, 255, 255,
     12, 255, 16,  255, 255, 255, 255, 52,  1,   254},                        // 13 colour dodge
    {0, 0, 0, 255, 255, 254, 0, 0, 1, 145, 0, 115, 0, 0, 0, 1, 57, 0, 0, 0},  // 14 colour burn
    {0,  255, 255, 255, 255, 255, 255, 255, 255, 255,
     52, 255, 104, 255, 255, 255, 255, 12,  1,   254},                       // 15 inv. dodge
    {0, 0, 0, 255, 254, 255, 0, 0, 1, 93, 0, 57, 0, 0, 0, 3, 115, 0, 0, 0},  // 16 inv. burn
    {0, 255, 128, 255, 255, 255, 128, 128, 128, 174,
     6, 156, 8,   128, 128, 129, 185, 26,  0,   127},  // 17 soft dodge
    {0,  128, 255, 255, 255, 255, 128, 128, 128, 200,
     26, 185, 52,  128, 128, 128, 156, 6,   0,   127},  // 18 soft burn
    {0, 255, 255, 255, 255, 255, 127, 128, 129, 255,
     0, 255, 0,   1,   254, 65,  181, 10,  0,   126},  // 19 reflect
    {0,  255, 255, 255, 255, 255, 128, 127, 129, 255,
     10, 181, 40,  254, 1,   193, 255, 0,   0,   126},  // 20 glow
    {0, 0,   0, 255, 255, 255, 127, 128, 129, 232,
     0, 225, 0, 1,   254, 65,  135, 0,   0,   126},  // 21 freeze
    {0, 0,   0, 255, 255, 255, 128, 127, 129, 175,
     0, 135, 0, 254, 1,   193, 225, 0,   0,   126},  // 22 heat
    {0,  255, 255, 255, 255, 255, 255, 255, 255, 255,
     60, 255, 110, 255, 255, 255, 255, 60,  2,   254},                      // 23 additive
    {0, 0, 0, 254, 253, 253, 0, 0, 0, 72, 0, 44, 0, 0, 0, 0, 44, 0, 0, 0},  // 24 subtractive
    {0,  126, 126, 252, 252, 252, 126, 126, 126, 175,
     12, 154, 42,  126, 126, 127, 154, 12,  0,   126},  // 25 interpolation
    {0, 254, 0, 255, 255, 255, 127, 126, 128, 200,
     0, 144, 0, 253, 0,   192, 244, 0,   0,   125},  // 26 stamp
    {0, 255, 255, 0, 1, 1, 255, 255, 0, 72, 56, 172, 110, 255, 255, 128, 172, 56, 0, 0},  // 27 xor
};

// A one-row bitmap whose pixel i has all three bytes equal to Values[i].
TBitmap GreyRow(const std::vector<int>& Values) {
  TBitmap B(static_cast<int>(Values.size()), 1);
  for (size_t I = 0; I < Values.size(); ++I)
    for (int C = 0; C < 3; ++C) B.ScanLine(0)[I * 3 + C] = static_cast<uint8_t>(Values[I]);
  return B;
}

// A bitmap holding every (A, B) pair: pixel x of row y has A = x in the base
// and B = y in the layer, on all three channels.
struct AllPairs {
  TBitmap Base{256, 256}, Layer{256, 256};
  AllPairs() {
    for (int Y = 0; Y < 256; ++Y)
      for (int X = 0; X < 256; ++X)
        for (int C = 0; C < 3; ++C) {
          Base.ScanLine(Y)[X * 3 + C] = static_cast<uint8_t>(X);
          Layer.ScanLine(Y)[X * 3 + C] = static_cast<uint8_t>(Y);
        }
  }
};

void SetPixelBgr(TBitmap& B, int X, int Y, uint8_t Blue, uint8_t Green, uint8_t Red) {
  uint8_t* P = B.ScanLine(Y) + X * 3;
  P[0] = Blue;
  P[1] = Green;
  P[2] = Red;
}

std::vector<uint8_t> Pixel(const TBitmap& B, int X, int Y) {
  const uint8_t* P = B.ScanLine(Y) + X * 3;
  return {P[0], P[1], P[2]};
}

}  // namespace

TEST(BlendFunction, EveryModeMatchesItsFormulaOnTheTableOfPairs) {
  for (int Mode = 0; Mode < kBlendModeCount; ++Mode) {
    const auto F = TBlender::GetBlendFunction(static_cast<uint8_t>(Mode));
    ASSERT_NE(F, nullptr) << "mode " << Mode;
    for (int P = 0; P < kPairCount; ++P)
      EXPECT_EQ(F(kPairs[P][0], kPairs[P][1]), kExpected[Mode][P])
          << "mode " << Mode << " A=" << kPairs[P][0] << " B=" << kPairs[P][1];
  }
}

TEST(BlendFunction, ModeNumberIsTakenModulo128) {
  for (int Mode = 0; Mode < 256; ++Mode) {
    const auto F = TBlender::GetBlendFunction(static_cast<uint8_t>(Mode));
    if (Mode % 128 < kBlendModeCount)
      EXPECT_EQ(F, TBlender::GetBlendFunction(static_cast<uint8_t>(Mode % 128))) << Mode;
    else
      EXPECT_EQ(F, nullptr) << Mode;
  }
}

TEST(BlendFunction, NamedEdgeCases) {
  auto F = [](int Mode, int A, int B) {
    return TBlender::GetBlendFunction(static_cast<uint8_t>(Mode))(A, B);
  };
  EXPECT_EQ(F(bmColorDodge, 200, 128), 255);  // limited, not 147
  EXPECT_EQ(F(bmColorBurn, 10, 50), 0);       // limited, never wrapped
  EXPECT_EQ(F(bmAdditive, 200, 100), 255);
  EXPECT_EQ(F(bmSubtractive, 200, 100), 44);
  EXPECT_EQ(F(bmStamp, 10, 100), 0);
  EXPECT_EQ(F(bmExclusion, 0, 0), 0);
  EXPECT_EQ(F(bmExclusion, 255, 0), 255);
  // Divisor 127: these pairs wrap.
  EXPECT_EQ(F(bmExclusion, 255, 255), 254);
  EXPECT_EQ(F(bmExclusion, 255, 254), 255);
  EXPECT_EQ(F(bmExclusion, 254, 255), 255);
  // Interpolation: T[0] = 0, T[255] = 126, the sum never exceeds 252.
  EXPECT_EQ(F(bmInterpolation, 0, 0), 0);
  EXPECT_EQ(F(bmInterpolation, 255, 0), 126);
  EXPECT_EQ(F(bmInterpolation, 255, 255), 252);
}

TEST(Blend, FullStrengthGivesTheFunctionForEveryPairInEveryMode) {
  // Covers both the whole-row kernels and the table path (the keyed blend with
  // a key that matches nothing goes through the table).
  AllPairs P;
  TBlender Blender;
  for (int Mode = 0; Mode < kBlendModeCount; ++Mode) {
    const auto F = TBlender::GetBlendFunction(static_cast<uint8_t>(Mode));
    TBitmap Plain, Keyed;
    Blender.Blend(static_cast<uint8_t>(Mode), P.Base, P.Layer, Plain, kNoColor, kNoColor,
                  kAllChannels, 256);
    Blender.Blend(static_cast<uint8_t>(Mode), P.Base, P.Layer, Keyed, -2, kNoColor, kAllChannels,
                  256);
    for (int B = 0; B < 256; ++B)
      for (int A = 0; A < 256; ++A) {
        const uint8_t Want = F(A, B);
        ASSERT_EQ(Plain.ScanLine(B)[A * 3 + 1], Want)
            << "mode " << Mode << " A=" << A << " B=" << B;
        ASSERT_EQ(Keyed.ScanLine(B)[A * 3 + 1], Want)
            << "mode " << Mode << " A=" << A << " B=" << B;
      }
  }
}

TEST(Blend, StrengthMixesTowardsTheResultTruncatingTowardsZero) {
  // Mode 0 (normal): f = B. v + ((f - v) * S) div 256 with v = A.
  struct Case {
    int Strength, A, B, Want;
  } Cases[] = {
      {256, 200, 0, 0},   {300, 200, 0, 0},    // above 256 counts as 256
      {0, 200, 0, 200},   {-5, 200, 0, 200},   // negative counts as 0
      {128, 200, 0, 100}, {100, 200, 0, 122},  // -78.125 truncates to -78, not -79
      {100, 0, 200, 78},  {1, 254, 255, 254},  // 254 + 1/256 -> 254
      {255, 0, 255, 254},
  };
  TBlender Blender;
  for (const Case& C : Cases) {
    TBitmap Base = GreyRow({C.A}), Layer = GreyRow({C.B}), Dest;
    Blender.Blend(bmNormal, Base, Layer, Dest, kNoColor, kNoColor, kAllChannels, C.Strength);
    EXPECT_EQ(Dest.ScanLine(0)[0], C.Want)
        << "strength " << C.Strength << " A=" << C.A << " B=" << C.B;
  }
}

TEST(Blend, StrengthZeroReturnsTheBaseInEveryMode) {
  AllPairs P;
  TBlender Blender;
  for (int Mode = 0; Mode < kBlendModeCount; ++Mode) {
    TBitmap Dest;
    Blender.Blend(static_cast<uint8_t>(Mode), P.Base, P.Layer, Dest, kNoColor, kNoColor,
                  kAllChannels, 0);
    for (int Y = 0; Y < 256; Y += 17)
      ASSERT_EQ(0, std::memcmp(Dest.ScanLine(Y), P.Base.ScanLine(Y), 256 * 3)) << "mode " << Mode;
  }
}

TEST(Blend, ChannelSetLeavesOtherChannelsAtTheBase) {
  TBitmap Base(1, 1), Layer(1, 1);
  SetPixelBgr(Base, 0, 0, 10, 20, 30);  // blue 10, green 20, red 30
  SetPixelBgr(Layer, 0, 0, 200, 210, 220);
  TBlender Blender;
  struct Case {
    uint8_t Channels;
    std::vector<uint8_t> Want;  // blue, green, red
  } Cases[] = {
      {1, {10, 20, 220}},  {2, {10, 210, 30}}, {4, {200, 20, 30}},
      {5, {200, 20, 220}}, {0, {10, 20, 30}},  {7, {200, 210, 220}},
  };
  for (const Case& C : Cases) {
    TBitmap Dest;
    Blender.Blend(bmNormal, Base, Layer, Dest, kNoColor, kNoColor, C.Channels, 256);
    EXPECT_EQ(Pixel(Dest, 0, 0), C.Want) << "channels " << int(C.Channels);
  }
}

TEST(Blend, KeyColourKeepsTheBaseOrPutsTheReplacement) {
  TBitmap Base(3, 1), Layer(3, 1);
  for (int X = 0; X < 3; ++X) SetPixelBgr(Base, X, 0, 10, 20, 30);
  SetPixelBgr(Layer, 0, 0, 255, 255, 255);  // white: the key
  SetPixelBgr(Layer, 1, 0, 0, 0, 0);
  SetPixelBgr(Layer, 2, 0, 0x33, 0x22, 0x11);  // red 0x11, green 0x22, blue 0x33
  TBlender Blender;

  TBitmap Dest;
  Blender.Blend(bmScreen, Base, Layer, Dest, 0xFFFFFF, kNoColor, kAllChannels, 256);
  EXPECT_EQ(Pixel(Dest, 0, 0), (std::vector<uint8_t>{10, 20, 30}));  // base kept
  // Screen with black: 255 - ((255 - A) * 255 shr 8) lifts each byte by one.
  EXPECT_EQ(Pixel(Dest, 1, 0), (std::vector<uint8_t>{11, 21, 31}));
  // Replacement colour: platform colour, red in the low byte.
  Blender.Blend(bmNormal, Base, Layer, Dest, 0xFFFFFF, RGB(1, 2, 3), kAllChannels, 256);
  EXPECT_EQ(Pixel(Dest, 0, 0), (std::vector<uint8_t>{3, 2, 1}));
  EXPECT_EQ(Pixel(Dest, 1, 0), (std::vector<uint8_t>{0, 0, 0}));
  // The key is compared as a platform colour too: red + green * 256 + blue * 65536.
  Blender.Blend(bmNormal, Base, Layer, Dest, 0x332211, kNoColor, kAllChannels, 256);
  EXPECT_EQ(Pixel(Dest, 2, 0), (std::vector<uint8_t>{10, 20, 30}));
  EXPECT_EQ(Pixel(Dest, 0, 0), (std::vector<uint8_t>{255, 255, 255}));
  // A negative key other than -1 matches nothing.
  Blender.Blend(bmNormal, Base, Layer, Dest, -2, RGB(1, 2, 3), kAllChannels, 256);
  EXPECT_EQ(Pixel(Dest, 0, 0), (std::vector<uint8_t>{255, 255, 255}));
  // BlendScreenKeyed is screen at full strength with the key and no replacement.
  TBitmap Keyed;
  Blender.BlendScreenKeyed(Base, Layer, 0xFFFFFF, Keyed);
  Blender.Blend(bmScreen, Base, Layer, Dest, 0xFFFFFF, kNoColor, kAllChannels, 256);
  for (int X = 0; X < 3; ++X) EXPECT_EQ(Pixel(Keyed, X, 0), Pixel(Dest, X, 0));
}

TEST(Blend, ModeWithoutFunctionLeavesDestUntouchedOrEmpty) {
  TBitmap Base = GreyRow({1, 2}), Layer = GreyRow({3, 4});
  TBitmap Dest = GreyRow({9, 9, 9});
  TBlender Blender;
  bool Reported = false;
  Blender.OnBlendProgress = [&](TObject*, uint8_t) { Reported = true; };
  Blender.Blend(30, Base, Layer, Dest, kNoColor, kNoColor, kAllChannels, 256);
  EXPECT_EQ(Dest.Width(), 3);
  EXPECT_EQ(Dest.ScanLine(0)[0], 9);
  EXPECT_FALSE(Reported);
  for (uint8_t Mode : {uint8_t{30}, uint8_t{158}, uint8_t{127}}) {
    TBitmap Into = GreyRow({9, 9, 9});
    Blender.BlendInto(Mode, Base, Layer, Into, kNoColor, kNoColor, kAllChannels, 256);
    EXPECT_TRUE(Into.Empty()) << int(Mode);
  }
  // Mode 130 is mode 2.
  TBitmap Into;
  Blender.BlendInto(130, Base, Layer, Into, kNoColor, kNoColor, kAllChannels, 256);
  EXPECT_EQ(Into.ScanLine(0)[0], (1 * 3) >> 8);
  EXPECT_EQ(Into.Width(), 2);
}

TEST(Blend, ReportsToItsOwnEventFromZeroToHundred) {
  TBitmap Base(4, 201), Layer(4, 201), Dest;
  TBlender Blender;
  std::vector<int> Own, Inherited;
  Blender.OnBlendProgress = [&](TObject* Sender, uint8_t P) {
    EXPECT_EQ(Sender, &Blender);
    Own.push_back(P);
  };
  Blender.OnProgress = [&](TObject*, uint8_t P) { Inherited.push_back(P); };
  Blender.Blend(bmMultiply, Base, Layer, Dest, kNoColor, kNoColor, kAllChannels, 256);
  ASSERT_FALSE(Own.empty());
  EXPECT_EQ(Own.front(), 0);
  EXPECT_EQ(Own.back(), 100);
  EXPECT_EQ(Own.size(), 101u);  // every whole percentage once
  for (size_t I = 1; I < Own.size(); ++I) EXPECT_GT(Own[I], Own[I - 1]);
  EXPECT_TRUE(Inherited.empty());
}

TEST(Blend, ConvertsOtherGraphicsAndMayWriteOverItsBase) {
  // A palette raster as base: converted to 24 bits through its palette.
  TDibGraphic Indexed;
  Indexed.NewImage(2, 1, ifGray256, nullptr, 0, 0);
  Indexed.SetPixelIndex(0, 0, 40);
  Indexed.SetPixelIndex(1, 0, 250);
  TBitmap Layer = GreyRow({100, 100});
  TBlender Blender;
  TBitmap Dest;
  Blender.Blend(bmAverage, Indexed, Layer, Dest, kNoColor, kNoColor, kAllChannels, 256);
  EXPECT_EQ(Dest.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Pixel(Dest, 0, 0), (std::vector<uint8_t>{70, 70, 70}));
  EXPECT_EQ(Pixel(Dest, 1, 0), (std::vector<uint8_t>{175, 175, 175}));

  // Dest being the base itself gives the same bytes as a separate Dest.
  AllPairs P;
  TBitmap Separate;
  Blender.Blend(bmOverlay, P.Base, P.Layer, Separate, kNoColor, kNoColor, kAllChannels, 200);
  Blender.Blend(bmOverlay, P.Base, P.Layer, P.Base, kNoColor, kNoColor, kAllChannels, 200);
  for (int Y = 0; Y < 256; ++Y)
    ASSERT_EQ(0, std::memcmp(Separate.ScanLine(Y), P.Base.ScanLine(Y), 256 * 3));
}

TEST(Blend, UnequalSizesBlendOnTheLargerSizeWithBlackOutside) {
  TBitmap Base = GreyRow({100, 100, 100}), Layer(1, 2), Dest;
  SetPixelBgr(Layer, 0, 0, 50, 50, 50);
  SetPixelBgr(Layer, 0, 1, 50, 50, 50);
  TBlender Blender;
  Blender.Blend(bmLighten, Base, Layer, Dest, kNoColor, kNoColor, kAllChannels, 256);
  ASSERT_EQ(Dest.Width(), 3);
  ASSERT_EQ(Dest.Height(), 2);
  EXPECT_EQ(Pixel(Dest, 0, 0)[0], 100);
  EXPECT_EQ(Pixel(Dest, 0, 1)[0], 50);  // base is black there
  EXPECT_EQ(Pixel(Dest, 2, 1)[0], 0);   // both black
}

TEST(GradientFill, StepsAndKinds) {
  const TColor Start = RGB(0, 100, 255), End = RGB(255, 0, 0);
  auto ColorAt = [](TBitmap& B, int X, int Y) { return B.Pixel(X, Y); };
  // Colour of strip I: S + I * D div 255 per component.
  auto StripColor = [](int I) {
    return RGB(static_cast<uint8_t>(I), static_cast<uint8_t>(100 + (I * -100) / 255),
               static_cast<uint8_t>(255 + (I * -255) / 255));
  };
  // Steps 50, kind 0: 256 strips of one column each, colour S + i * D div 255.
  TBitmap B(256, 3);
  TBlender::GradientFill(B.Canvas(), Start, End, Rect(0, 0, 256, 3), 0, 50);
  for (int I = 0; I < 256; ++I) ASSERT_EQ(ColorAt(B, I, 1), StripColor(I)) << I;
  // Kind 1 runs down the rows.
  TBitmap V(3, 256);
  TBlender::GradientFill(V.Canvas(), Start, End, Rect(0, 0, 3, 256), 1, 50);
  EXPECT_EQ(ColorAt(V, 1, 0), Start);
  EXPECT_EQ(ColorAt(V, 1, 255), End);
  EXPECT_EQ(ColorAt(V, 1, 128), RGB(128, 100 - 50, 255 - 128));
  // Steps 25: the gradient takes the first half; the rest keeps the end colour.
  // Strips are half a column wide: column 0 is left with strip 1.
  TBitmap Half(256, 1);
  TBlender::GradientFill(Half.Canvas(), Start, End, Rect(0, 0, 256, 1), 0, 25);
  EXPECT_EQ(ColorAt(Half, 0, 0), StripColor(1));
  EXPECT_EQ(ColorAt(Half, 127, 0), RGB(255, 0, 0));  // strip 255 covers column 127
  EXPECT_EQ(ColorAt(Half, 200, 0), End);
  // Steps 0 behaves as 1.
  TBitmap S0(100, 2), S1(100, 2);
  TBlender::GradientFill(S0.Canvas(), Start, End, Rect(0, 0, 100, 2), 0, 0);
  TBlender::GradientFill(S1.Canvas(), Start, End, Rect(0, 0, 100, 2), 0, 1);
  for (int X = 0; X < 100; ++X) EXPECT_EQ(ColorAt(S0, X, 0), ColorAt(S1, X, 0));
  // Kind 3 only fills: with the end colour up to 50 steps, else the start colour.
  TBitmap K3(10, 10);
  TBlender::GradientFill(K3.Canvas(), Start, End, Rect(0, 0, 10, 10), 3, 50);
  EXPECT_EQ(ColorAt(K3, 0, 0), End);
  EXPECT_EQ(ColorAt(K3, 9, 9), End);
  TBlender::GradientFill(K3.Canvas(), Start, End, Rect(0, 0, 10, 10), 3, 51);
  EXPECT_EQ(ColorAt(K3, 5, 5), Start);
  // Kind 2: concentric frames, each painted over the previous. On 9 x 9 strips
  // 0..28 are inset by 0 (the last of them stays on the border) and strip 142
  // is the last one not empty (inset 4: the centre).
  TBitmap K2(9, 9);
  TBlender::GradientFill(K2.Canvas(), Start, End, Rect(0, 0, 9, 9), 2, 50);
  EXPECT_EQ(ColorAt(K2, 0, 4), StripColor(28));
  EXPECT_EQ(ColorAt(K2, 8, 8), StripColor(28));
  EXPECT_EQ(ColorAt(K2, 1, 4), StripColor(56));
  EXPECT_EQ(ColorAt(K2, 4, 4), StripColor(142));
  // Only Rect is painted; on 3 columns, column 2 keeps strip 85.
  TBitmap Outside(10, 1);
  TBlender::GradientFill(Outside.Canvas(), Start, End, Rect(2, 0, 5, 1), 0, 50);
  EXPECT_EQ(ColorAt(Outside, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(ColorAt(Outside, 5, 0), RGB(0, 0, 0));
  EXPECT_EQ(ColorAt(Outside, 2, 0), StripColor(85));
}

TEST(Polarize, MultipliesWithTheGradient) {
  TBitmap Source(256, 2), Dest;
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 256; ++X) SetPixelBgr(Source, X, Y, 200, 200, 200);
  TBlender Blender;
  Blender.Polarize(&Source, &Dest, clNone, RGB(255, 255, 255), 0, 50);
  ASSERT_EQ(Dest.Width(), 256);
  // Column 0 has the default start colour RGB(97, 148, 231).
  EXPECT_EQ(Pixel(Dest, 0, 0),
            (std::vector<uint8_t>{(200 * 231) >> 8, (200 * 148) >> 8, (200 * 97) >> 8}));
  EXPECT_EQ(Pixel(Dest, 255, 1),
            (std::vector<uint8_t>{(200 * 255) >> 8, (200 * 255) >> 8, (200 * 255) >> 8}));
  // Into a raster image, and nothing at all when a graphic is missing.
  TDibGraphic Raster;
  Blender.Polarize(&Source, &Raster, RGB(0, 0, 0), RGB(0, 0, 0), 0, 50);
  EXPECT_EQ(Raster.ImageFormat(), ifTrueColor);
  EXPECT_EQ(Raster.GetPixel(10, 1), 0u);
  Blender.Polarize(nullptr, &Raster, RGB(0, 0, 0), RGB(0, 0, 0), 0, 50);
  Blender.Polarize(&Source, nullptr, RGB(0, 0, 0), RGB(0, 0, 0), 0, 50);
  EXPECT_EQ(Raster.Width(), 256);
}

TEST(Blend, SelfBlendOfARasterFollowsTheFillFlashAndDarkenFormulas) {
  TDibGraphic Raster;
  Raster.NewImage(256, 1, ifGray256, nullptr, 0, 0);
  for (int V = 0; V < 256; ++V) Raster.SetPixelIndex(V, 0, V);
  TBlender Blender;
  for (int Amount : {0, 1, 100, 255, 256}) {
    TBitmap Screen, Multiply;
    Blender.BlendInto(bmScreen, Raster, Raster, Screen, kNoColor, kNoColor, kAllChannels, Amount);
    Blender.BlendInto(bmMultiply, Raster, Raster, Multiply, kNoColor, kNoColor, kAllChannels,
                      Amount);
    for (int V = 0; V < 256; ++V) {
      const int FScreen = 255 - (((255 - V) * (255 - V)) >> 8), FMultiply = (V * V) >> 8;
      ASSERT_EQ(Screen.ScanLine(0)[V * 3 + 2], V + (FScreen - V) * Amount / 256)
          << V << " " << Amount;
      ASSERT_EQ(Multiply.ScanLine(0)[V * 3], V + (FMultiply - V) * Amount / 256)
          << V << " " << Amount;
    }
  }
}
