// One frame layer on small pictures of odd sizes: border widths, opening
// shapes, fills and shadows, each pixel compared with the value worked out
// from the layer's geometry by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/EffectList.h"
#include "effects/Feathering.h"
#include "effects/Framer.h"
#include "formats/FormatsLibrary.h"
#include "platform/Warnings.h"
#include "raster/DibGraphic.h"
#include "raster/GraphicRegistry.h"
#include "raster/RasterLibrary.h"
#include "services/VectorGraphicsListLibrary.h"

using namespace vev;

namespace {

TBitmap Uniform(int W, int H, TColor C) {
  TBitmap B(W, H);
  B.Canvas().Brush.Color = C;
  B.Canvas().FillRect(Rect(0, 0, W, H));
  return B;
}

// Pixel (X, Y) = RGB(X * 7 + Y, Y * 11, X ^ Y): every pixel tells where it came from.
TBitmap Pattern(int W, int H) {
  TBitmap B(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      B.SetPixel(X, Y,
                 RGB(static_cast<uint8_t>(X * 7 + Y), static_cast<uint8_t>(Y * 11),
                     static_cast<uint8_t>(X ^ Y)));
  return B;
}

// The file formats, registered when another test has not left them registered.
void NeedFormats() {
  if (GetDibGraphicClass("x.bmp")) return;
  InitializeRasterLibrary();
  RegisterFormats();
}

std::vector<uint8_t> BmpBytes(const TBitmap& B) {
  NeedFormats();
  std::unique_ptr<TDibGraphic> File = CreateDibGraphic("x.bmp");
  File->Assign(&B);
  TMemoryStream S;
  File->SaveToStream(S);
  return S.Data();
}

// Counts the first wrong pixel and reports it with its coordinates.
void ExpectPixels(const TBitmap& Out, const std::function<TColor(int, int)>& Expected) {
  int Wrong = 0;
  for (int Y = 0; Y < Out.Height(); ++Y)
    for (int X = 0; X < Out.Width(); ++X)
      if (Out.Pixel(X, Y) != Expected(X, Y) && Wrong++ == 0)
        ADD_FAILURE() << "pixel (" << X << ", " << Y << ") is " << std::hex << Out.Pixel(X, Y)
                      << ", expected " << Expected(X, Y);
  EXPECT_EQ(Wrong, 0);
}

struct TWarningCatcher {
  std::vector<std::string> Texts;
  TWarningHandler Previous;
  TWarningCatcher() {
    Previous = SetWarningHandler(
        [this](const std::string&, const std::string& Text) { Texts.push_back(Text); });
  }
  ~TWarningCatcher() { SetWarningHandler(Previous); }
};

constexpr TColor kPicture = RGB(10, 200, 30);
constexpr TColor kFrame = RGB(200, 20, 40);

// Whether pixel (X, Y) lies in the opening: rectangle L, T, R, B (right and
// bottom excluded) with corners cut by quarter ellipses of Cw x Ch pixels,
// tested at the pixel's centre (Cw = R - L, Ch = B - T gives the ellipse).
bool InOpening(int X, int Y, int L, int T, int R, int B, double Cw, double Ch) {
  if (X < L || X >= R || Y < T || Y >= B) return false;
  const double Px = X + 0.5, Py = Y + 0.5, Rx = Cw / 2, Ry = Ch / 2;
  if (Rx <= 0 || Ry <= 0) return true;
  const double Cx = Px < L + Rx ? L + Rx : Px > R - Rx ? R - Rx : Px;
  const double Cy = Py < T + Ry ? T + Ry : Py > B - Ry ? B - Ry : Py;
  const double Dx = (Px - Cx) / Rx, Dy = (Py - Cy) / Ry;
  return Dx * Dx + Dy * Dy <= 1;
}

struct TShapeCase {
  const char* Name;
  TFrameStyle Style;
  int W, H;
  double Size;
  TFrameUnit Unit;
  int OutW, OutH;  // the framed size
  int L, T, R, B;  // the opening
  double Cw, Ch;   // its corner ellipse (0: none)
};

// Worked out by hand: z from the unit, limited to W div 4 and H div 4;
// s = round(z) (halves to even); the canvas W + 2s by H + 2s;
// the opening (s, s, width - s, height - s), for the square styles the
// centred square of its shorter side; rounded corners s x s.
const TShapeCase kShapes[] = {
    // z = 23 * 10 / 100 = 2.3: s = 2, canvas 37 + 4 = 41 by 27.
    {"RectanglePercent", fsRectangle, 37, 23, 10, fuPercent, 41, 27, 2, 2, 39, 25, 0, 0},
    // z = 6.5: s = round(6.5) = 6, canvas 41 + 12 by 29 + 12.
    {"RoundedRectangle", fsRoundedRectangle, 41, 29, 6.5, fuPixels, 53, 41, 6, 6, 47, 35, 6, 6},
    // z = 23 * 12 / 100 = 2.76: s = 3.
    {"RoundUp", fsRectangle, 37, 23, 12, fuPercent, 43, 29, 3, 3, 40, 26, 0, 0},
    // Opening 41 x 23 at (3, 3) becomes the square 23 x 23 moved right by (41 - 23) div 2 = 9.
    {"SquareLandscape", fsSquare, 41, 23, 3, fuPixels, 47, 29, 12, 3, 35, 26, 0, 0},
    {"RoundedSquarePortrait", fsRoundedSquare, 23, 41, 4, fuPixels, 31, 49, 4, 13, 27, 36, 4, 4},
    {"CircleLandscape", fsCircle, 41, 23, 3, fuPixels, 47, 29, 12, 3, 35, 26, 23, 23},
    {"Ellipse", fsEllipse, 37, 23, 5, fuPixels, 47, 33, 5, 5, 42, 28, 37, 23},
    // 50 % of 23 = 11.5, limited to min(41 div 4, 23 div 4) = 5.
    {"HalfIsLimitedToAQuarter", fsRectangle, 41, 23, 50, fuPercent, 51, 33, 5, 5, 46, 28, 0, 0},
    {"WiderThanThePicture", fsEllipse, 9, 7, 1000, fuPixels, 11, 9, 1, 1, 10, 8, 9, 7},
    {"NegativeSizeIsNone", fsRectangle, 13, 11, -4, fuPixels, 13, 11, 0, 0, 13, 11, 0, 0},
    {"ZeroSize", fsCircle, 13, 11, 0, fuPercent, 13, 11, 1, 0, 12, 11, 11, 11},
};

class FramerShape : public testing::TestWithParam<TShapeCase> {};

TEST_P(FramerShape, BorderOfTheShapeAroundThePicture) {
  const TShapeCase& C = GetParam();
  TFramer Layer;
  Layer.SetFrameStyle(C.Style);
  Layer.SetFrameSize(C.Size);
  Layer.SetFrameUnit(C.Unit);
  Layer.SetFrameColor(kFrame);
  TBitmap Out;
  RenderFramerLayer(Layer, Uniform(C.W, C.H, kPicture), Out, 0, true);
  ASSERT_EQ(Out.Width(), C.OutW);
  ASSERT_EQ(Out.Height(), C.OutH);
  ExpectPixels(Out, [&](int X, int Y) {
    return InOpening(X, Y, C.L, C.T, C.R, C.B, C.Cw, C.Ch) ? kPicture : kFrame;
  });
}

INSTANTIATE_TEST_SUITE_P(Styles, FramerShape, testing::ValuesIn(kShapes),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Framer, PictureShowsUnchangedInsideAWholePixelBorder) {
  TFramer Layer;
  Layer.SetFrameUnit(fuPixels);
  Layer.SetFrameSize(3);
  Layer.SetFrameColor(kFrame);
  const TBitmap Picture = Pattern(13, 15);
  TBitmap Out;
  RenderFramerLayer(Layer, Picture, Out, 0, true);
  ASSERT_EQ(Out.Width(), 19);
  ASSERT_EQ(Out.Height(), 21);
  ExpectPixels(Out, [&](int X, int Y) {
    const bool In = X >= 3 && X < 16 && Y >= 3 && Y < 18;
    return In ? Picture.Pixel(X - 3, Y - 3) : kFrame;
  });
}

TEST(Framer, FractionalBordersLeaveThePictureUnresampled) {
  for (const double Size : {2.5, 2.7, 3.4}) {
    TFramer Layer;
    Layer.SetFrameUnit(fuPixels);
    Layer.SetFrameSize(Size);
    const TBitmap Picture = Pattern(17, 14);
    TBitmap Out;
    RenderFramerLayer(Layer, Picture, Out, 0, true);
    const int S = Size < 2.6 ? 2 : 3;  // round(2.5) = 2 (halves to even), then 3, 3
    ASSERT_EQ(Out.Width(), 17 + 2 * S) << Size;
    ExpectPixels(Out, [&](int X, int Y) {
      const bool In = X >= S && X < 17 + S && Y >= S && Y < 14 + S;
      return In ? Picture.Pixel(X - S, Y - S) : TColor{8421504};
    });
  }
}

TEST(Framer, OutputMayBeTheSource) {
  TFramer Layer;
  Layer.SetFrameUnit(fuPixels);
  Layer.SetFrameSize(2);
  TBitmap Work = Pattern(9, 9);
  const TBitmap Picture = Pattern(9, 9);
  RenderFramerLayer(Layer, Work, Work, 0, true);
  ASSERT_EQ(Work.Width(), 13);
  EXPECT_EQ(Work.Pixel(2, 2), Picture.Pixel(0, 0));
  EXPECT_EQ(Work.Pixel(10, 10), Picture.Pixel(8, 8));
  EXPECT_EQ(Work.Pixel(0, 0), TColor{8421504});
}

TEST(Framer, TextureIsTiledFromTheTopLeftCornerOverTheBorder) {
  TBitmap Tex = Pattern(3, 2);
  TFramer Layer;
  Layer.SetFrameUnit(fuPixels);
  Layer.SetFrameSize(2);
  Layer.SetFrameFillStyle(ffsTexture);
  Layer.SetFrameTexture(BmpBytes(Tex), ".bmp");
  ASSERT_FALSE(Layer.FrameTexture()->Empty());
  TBitmap Out;
  RenderFramerLayer(Layer, Uniform(9, 11, kPicture), Out, 0, true);
  ASSERT_EQ(Out.Width(), 13);
  ASSERT_EQ(Out.Height(), 15);
  ExpectPixels(Out, [&](int X, int Y) {
    const bool In = X >= 2 && X < 11 && Y >= 2 && Y < 13;
    return In ? kPicture : Tex.Pixel(X % 3, Y % 2);
  });
}

TEST(Framer, UnreadableTextureFallsBackToTheColourWithAWarning) {
  NeedFormats();
  for (const bool Missing : {false, true}) {
    TWarningCatcher Warnings;
    TFramer Layer;
    Layer.SetFramerName("Wood");
    Layer.SetFrameUnit(fuPixels);
    Layer.SetFrameSize(1);
    Layer.SetFrameColor(kFrame);
    Layer.SetFrameFillStyle(ffsTexture);
    if (Missing)
      Layer.LoadFrameTexture("/nonexistent/wood.png");
    else
      Layer.SetFrameTexture({'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}, ".png");
    TBitmap Out;
    RenderFramerLayer(Layer, Uniform(5, 5, kPicture), Out, 0, true);
    ExpectPixels(
        Out, [](int X, int Y) { return X >= 1 && X < 6 && Y >= 1 && Y < 6 ? kPicture : kFrame; });
    ASSERT_EQ(Warnings.Texts.size(), 1u) << Missing;
    EXPECT_NE(Warnings.Texts[0].find(Missing ? "wood.png" : "\"Wood\""), std::string::npos)
        << Warnings.Texts[0];
  }
}

TEST(Framer, EffectFillShowsTheEffectVersionOfThePictureInTheBorder) {
  TFramer Layer;
  Layer.SetFrameUnit(fuPixels);
  Layer.SetFrameSize(2);
  Layer.SetFrameStyle(fsEllipse);
  Layer.SetFrameFillStyle(ffsEffect);
  Layer.Effect()->SetEffect(efNegative);
  TBitmap Out;
  RenderFramerLayer(Layer, Uniform(11, 9, kPicture), Out, 0, true);
  ASSERT_EQ(Out.Width(), 15);
  ExpectPixels(Out, [](int X, int Y) {
    return InOpening(X, Y, 2, 2, 13, 11, 11, 9) ? kPicture : RGB(245, 55, 225);
  });
}

TEST(Framer, AFileEffectFillsWithThePictureItself) {
  TFramer Layer;
  Layer.SetFrameUnit(fuPixels);
  Layer.SetFrameSize(1);
  Layer.SetFrameFillStyle(ffsEffect);
  Layer.Effect()->SetEffect(efLoad);
  Layer.Effect()->SaveSettings()->SetFileName("/etc/passwd");
  TBitmap Out;
  RenderFramerLayer(Layer, Uniform(5, 5, kPicture), Out, 0, true);
  ExpectPixels(Out, [](int, int) { return kPicture; });
}

// Screen blend of picture channel A with frame channel B.
uint8_t Screen(int A, int B) {
  return static_cast<uint8_t>(255 - (((255 - A) * (255 - B)) >> 8));
}

TEST(Framer, TransparentBorderLightensThePictureAndKeepsItsSize) {
  TFramer Layer;
  Layer.SetTransparantFrame(true);
  Layer.SetFrameUnit(fuPixels);
  Layer.SetFrameSize(2);
  Layer.SetFrameStyle(fsRoundedRectangle);
  Layer.SetFrameColor(RGB(100, 0, 50));
  const TBitmap Picture = Pattern(11, 9);
  TBitmap Out;
  RenderFramerLayer(Layer, Picture, Out, 0, true);
  ASSERT_EQ(Out.Width(), 11);
  ASSERT_EQ(Out.Height(), 9);
  ExpectPixels(Out, [&](int X, int Y) {
    const TColor P = Picture.Pixel(X, Y);
    if (InOpening(X, Y, 2, 2, 9, 7, 2, 2)) return P;
    return RGB(Screen(GetRValue(P), 100), Screen(GetGValue(P), 0), Screen(GetBValue(P), 50));
  });
}

TEST(Framer, CustomMaskWhiteTakesTheFrameColourBlackKeepsThePicture) {
  TBitmap Mask(6, 4);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 6; ++X)
      Mask.SetPixel(X, Y, X < 2 ? clWhite : X < 4 ? clBlack : RGB(60, 60, 60));
  TFramer Layer;
  Layer.SetFrameStyle(fsCustomMask);
  Layer.SetFrameSize(25);  // no border for custom masks
  Layer.SetFrameColor(kFrame);
  Layer.SetCustomMask(BmpBytes(Mask), ".BMP");
  const TBitmap Picture = Pattern(6, 4);
  TBitmap Out;
  RenderFramerLayer(Layer, Picture, Out, 0, true);
  ASSERT_EQ(Out.Width(), 6);
  ExpectPixels(Out, [&](int X, int Y) {
    const TColor P = Picture.Pixel(X, Y);
    if (X < 2) return kFrame;
    if (X < 4) return P;
    return RGB(Screen(GetRValue(P), 60), Screen(GetGValue(P), 60), Screen(GetBValue(P), 60));
  });
}

TEST(Framer, CustomMaskEffectFillsTheNearlyWhitePartsOnly) {
  TBitmap Mask(4, 3);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 4; ++X)
      Mask.SetPixel(X, Y, X == 0 ? RGB(242, 242, 242) : X == 1 ? RGB(241, 255, 255) : clBlack);
  TFramer Layer;
  Layer.SetFrameStyle(fsCustomMask);
  Layer.SetFrameFillStyle(ffsEffect);
  Layer.SetFrameColor(kFrame);
  Layer.SetCustomMask(BmpBytes(Mask), ".bmp");
  const TBitmap Picture = Pattern(4, 3);
  TBitmap Out;
  RenderFramerLayer(Layer, Picture, Out, 0, true);
  ExpectPixels(Out, [&](int X, int Y) { return X == 0 ? kFrame : Picture.Pixel(X, Y); });
}

TEST(Framer, UnreadableCustomMaskKeepsThePictureWithAWarning) {
  NeedFormats();
  TWarningCatcher Warnings;
  TFramer Layer;
  Layer.SetFrameStyle(fsCustomMask);
  Layer.SetCustomMask({1, 2, 3}, ".png");
  const TBitmap Picture = Pattern(5, 3);
  TBitmap Out;
  RenderFramerLayer(Layer, Picture, Out, 0, true);
  ExpectPixels(Out, [&](int X, int Y) { return Picture.Pixel(X, Y); });
  EXPECT_EQ(Warnings.Texts.size(), 1u);
}

// Shadow colour C fading into back colour B: at k pixels (Chebyshev) outside
// the shadow's rectangle the weight is MulDiv(255, d - k, d), so the pixel is
// (w * C + (255 - w) * B) div 255 per channel; from k = d on it is B.
TColor Faded(TColor C, TColor B, int K, int D) {
  const int Wt = K <= 0 ? 255 : K >= D ? 0 : (255 * (D - K) * 2 + D) / (2 * D);
  auto Mix = [Wt](int A, int Bk) { return static_cast<uint8_t>((Wt * A + (255 - Wt) * Bk) / 255); };
  return RGB(Mix(GetRValue(C), GetRValue(B)), Mix(GetGValue(C), GetGValue(B)),
             Mix(GetBValue(C), GetBValue(B)));
}

int Outside(int X, int Y, int L, int T, int R, int B) {
  const int Dx = X < L ? L - X : X >= R ? X - R + 1 : 0;
  const int Dy = Y < T ? T - Y : Y >= B ? Y - B + 1 : 0;
  return std::max(Dx, Dy);
}

constexpr TColor kShadow = RGB(20, 40, 60);
constexpr TColor kBack = RGB(250, 240, 230);

void SetShadow(TFramer& Layer, int D, TWindDirection Dir, TShadowPosition Pos) {
  Layer.SetDropShadow(true);
  Layer.SetShadowUnit(fuPixels);
  Layer.SetShadowSize(D);
  Layer.SetShadowDirection(Dir);
  Layer.SetShadowPosition(Pos);
  Layer.SetShadowColor(kShadow);
  Layer.SetShadowBackColor(kBack);
}

// Renders a shadow-only layer.
TBitmap Shadowed(const TBitmap& Picture, int D, TWindDirection Dir, TShadowPosition Pos) {
  TFramer Layer;
  SetShadow(Layer, D, Dir, Pos);
  TBitmap Out;
  RenderFramerLayer(Layer, Picture, Out, 0, true);
  return Out;
}

struct TShadowCase {
  const char* Name;
  TWindDirection Dir;
  int OffX, OffY;  // where the picture lands
};

// Straight directions grow the picture by 2d; the shadow's rectangle is
// (d, d) to (width - d, height - d) and the picture moves away from the
// side the shadow falls on.
const TShadowCase kOuterShadows[] = {
    {"Centre", wdCenter, 4, 4}, {"North", wdN, 4, 8}, {"East", wdE, 0, 4},
    {"South", wdS, 4, 0},       {"West", wdW, 8, 4},
};

class FramerOuterShadow : public testing::TestWithParam<TShadowCase> {};

TEST_P(FramerOuterShadow, FadesOverItsSizeBesideThePicture) {
  const TShadowCase& C = GetParam();
  const int D = 4, W = 19, H = 13;
  const TBitmap Out = Shadowed(Uniform(W, H, kPicture), D, C.Dir, spOuter);
  ASSERT_EQ(Out.Width(), W + 2 * D);
  ASSERT_EQ(Out.Height(), H + 2 * D);
  ExpectPixels(Out, [&](int X, int Y) {
    if (X >= C.OffX && X < C.OffX + W && Y >= C.OffY && Y < C.OffY + H) return kPicture;
    return Faded(kShadow, kBack, Outside(X, Y, D, D, W + D, H + D), D);
  });
}

INSTANTIATE_TEST_SUITE_P(Directions, FramerOuterShadow, testing::ValuesIn(kOuterShadows),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Framer, DiagonalShadowGrowsByItsSizeAndFallsBehindTheCorner) {
  // South-east: picture at (0, 0), the shadow's rounded rectangle (d, d) to
  // (W, H); its corner min(d, round((W + H) / 2 * 0.05)) = 1 only touches
  // the corners, so the middle of each edge fades as a straight edge does.
  const int D = 5, W = 21, H = 15;
  const TBitmap Out = Shadowed(Uniform(W, H, kPicture), D, wdSE, spOuter);
  ASSERT_EQ(Out.Width(), W + D);
  ASSERT_EQ(Out.Height(), H + D);
  EXPECT_EQ(Out.Pixel(W - 1, H - 1), kPicture);
  for (int K = 1; K <= D; ++K) {
    EXPECT_EQ(Out.Pixel(W - 1 + K, H / 2), Faded(kShadow, kBack, K, D)) << K;
    EXPECT_EQ(Out.Pixel(W / 2, H - 1 + K), Faded(kShadow, kBack, K, D)) << K;
  }
  EXPECT_EQ(Out.Pixel(W + 1, 0), kBack);  // d rows above the shadow's top edge
  EXPECT_EQ(Out.Pixel(W + 1, D), Faded(kShadow, kBack, 2, D));
}

TEST(Framer, InnerShadowFadesThePictureEdgeIntoTheShadowColour) {
  // South: the picture stays in (0, d) to (W, H); the top d rows fade into C.
  const int D = 3, W = 9, H = 7;
  const TBitmap Out = Shadowed(Uniform(W, H, kPicture), D, wdS, spInner);
  ASSERT_EQ(Out.Width(), W);
  ASSERT_EQ(Out.Height(), H);
  ExpectPixels(Out, [&](int, int Y) { return Faded(kPicture, kShadow, Y < D ? D - Y : 0, D); });
}

TEST(Framer, ShadowSizeInPercentIsLimitedAndZeroDrawsNone) {
  struct {
    int Size;
    TFrameUnit Unit;
    int W, H, OutW, OutH;
  } const Cases[] = {
      {0, fuPixels, 9, 7, 9, 7},
      {-3, fuPixels, 9, 7, 9, 7},
      {10, fuPercent, 40, 25, 40 + 6, 25 + 6},  // MulDiv(25, 10, 100) = 2.5 -> 3, grows by 2d
      {1000, fuPixels, 9, 7, 9 + 6, 7 + 6},     // limited to 7 div 2 = 3
  };
  for (const auto& C : Cases) {
    TFramer Layer;
    SetShadow(Layer, C.Size, wdCenter, spOuter);
    Layer.SetShadowUnit(C.Unit);
    TBitmap Out;
    RenderFramerLayer(Layer, Uniform(C.W, C.H, kPicture), Out, 0, true);
    EXPECT_EQ(Out.Width(), C.OutW) << C.Size;
    EXPECT_EQ(Out.Height(), C.OutH) << C.Size;
  }
}

TEST(Framer, AutomaticColoursComeFromThePicture) {
  TFramer Layer;
  Layer.SetFrameUnit(fuPixels);
  Layer.SetFrameSize(1);
  Layer.SetFrameColor(kAutomaticColor);
  TBitmap Out;
  RenderFramerLayer(Layer, Uniform(5, 5, kPicture), Out, RGB(3, 30, 7), true);
  EXPECT_EQ(Out.Pixel(0, 0), RGB(3, 30, 7));
  EXPECT_EQ(Out.Pixel(3, 3), kPicture);
}

TEST(Framer, AutomaticShadowBackColourMovesTheValueBy30) {
  // Value on 0..100: round(max * 100 / 255); the largest channel becomes
  // round(value' * 255 / 100) and the others keep their share of it.
  struct {
    TColor In, Out;
  } const Cases[] = {
      {RGB(128, 128, 128), RGB(204, 204, 204)},  // 50 -> 80
      {RGB(200, 100, 50), RGB(122, 61, 31)},     // 78 -> 48: 122, 61, 30.5 -> 31
      {RGB(0, 0, 0), RGB(77, 77, 77)},           // 0 -> 30: 76.5 -> 77
      {RGB(255, 255, 255), RGB(179, 179, 179)},  // 100 -> 70: 178.5 -> 179
      {RGB(0, 179, 0), RGB(0, 255, 0)},          // 70 -> 100
  };
  for (const auto& C : Cases) EXPECT_EQ(AutomaticShadowBackColor(C.In), C.Out) << std::hex << C.In;
}

TEST(Framer, TilePictureCoversTheCanvasAndIgnoresAnEmptyPicture) {
  TBitmap Canvas = Uniform(7, 5, kFrame);
  TilePicture(Canvas, TBitmap());
  ExpectPixels(Canvas, [](int, int) { return kFrame; });
  const TBitmap Tex = Pattern(2, 3);
  TilePicture(Canvas, Tex);
  ExpectPixels(Canvas, [&](int X, int Y) { return Tex.Pixel(X % 2, Y % 3); });
}

TEST(Framer, EmptyPictureStaysEmpty) {
  TFramer Layer;
  Layer.SetFrameSize(10);
  Layer.SetDropShadow(true);
  TBitmap Out = Uniform(3, 3, kFrame);
  RenderFramerLayer(Layer, TBitmap(), Out, 0, true);
  EXPECT_TRUE(Out.Empty());
}

}  // namespace

namespace {

// The drop shadow drawn the long way: the picture and the shadow colour
// through TFeathering::FeatherShape of a rectangle or rounded rectangle
// node, as the shadow is defined.
TBitmap ReferenceShadow(const TBitmap& Picture, bool Inner, TWindDirection Dir, int D) {
  const int W = Picture.Width(), H = Picture.Height();
  const bool Diagonal = Dir == wdNE || Dir == wdSE || Dir == wdSW || Dir == wdNW;
  const TColor P = Inner ? kBack : kShadow, Q = Inner ? kShadow : kBack;
  const int Grow = Inner ? 0 : Diagonal ? D : 2 * D;
  TBitmap Out = Uniform(W + Grow, H + Grow, P);
  const int Ow = Out.Width(), Oh = Out.Height();
  TRect S;
  if (!Inner) {
    S = Diagonal ? Rect(D, D, W, H) : Rect(D, D, Ow - D, Oh - D);
  } else {
    const TRect Inners[] = {
        Rect(D, D, Ow - D, Oh - D), Rect(0, 0, Ow, Oh - D), Rect(D, 0, Ow, Oh),
        Rect(0, D, Ow, Oh),         Rect(0, 0, Ow - D, Oh), Rect(D, 0, Ow - D, Oh - D),
        Rect(D, D, Ow, Oh),         Rect(0, D, Ow - D, Oh), Rect(0, 0, Ow - D, Oh - D)};
    S = Inners[Dir];
  }
  std::unique_ptr<TVectorGraphicsNode> Node;
  if (Diagonal) {
    auto R = std::make_unique<TRoundRectangleNode>(
        0xFFFFFF - P, TPenStyle::psSolid, 1, TPoint{S.Left, S.Top}, TPoint{S.Right, S.Bottom});
    R->CornerSize = std::min(D, static_cast<int>(std::nearbyint((W + H) / 2.0 * 0.05)));
    Node = std::move(R);
  } else {
    Node = std::make_unique<TRectangleNode>(0xFFFFFF - P, TPenStyle::psSolid, 1,
                                            TPoint{S.Left, S.Top}, TPoint{S.Right, S.Bottom});
  }
  TVectorGraphicsList Shapes;
  Shapes.Add(Node.get());
  const TPoint Offsets[] = {{D, D}, {D, 2 * D}, {0, D}, {D, 0}, {2 * D, D},
                            {0, D}, {0, 0},     {D, 0}, {D, D}};
  const TPoint At = Inner ? TPoint{0, 0} : Offsets[Dir];
  if (Inner) Out.Canvas().Draw(0, 0, Picture);
  TFeathering::FeatherShape(Shapes, Out, D, Q, &Out);
  if (!Inner) Out.Canvas().Draw(At.X, At.Y, Picture);
  return Out;
}

TEST(FramerShadow, EveryDirectionAndPositionGivesTheFeatheredShapesPixels) {
  // 213 x 187 gives rounded corners of min(d, round(200 * 0.05)) = 10 for
  // diagonal shadows; d = 9 keeps them at 9, d = 31 at 10. The narrow
  // picture's shadow is hardly wider than its corners.
  struct {
    int W, H, D;
  } const Cases[] = {{213, 187, 1}, {213, 187, 9}, {213, 187, 31}, {7, 120, 1}, {7, 120, 3}};
  for (const auto& [W, H, D] : Cases)
    for (const TShadowPosition Pos : {spOuter, spInner})
      for (int Dir = wdCenter; Dir <= wdNW; ++Dir) {
        SCOPED_TRACE(std::to_string(W) + " x " + std::to_string(H) + " d " + std::to_string(D) +
                     " inner " + std::to_string(Pos) + " direction " + std::to_string(Dir));
        const TBitmap Picture = Pattern(W, H);
        TBitmap Out;
        FeatherFrame(Picture, Out, true, Pos, TWindDirection(Dir), kShadow, kBack, D);
        const TBitmap Expected = ReferenceShadow(Picture, Pos == spInner, TWindDirection(Dir), D);
        ASSERT_EQ(Out.Width(), Expected.Width());
        ASSERT_EQ(Out.Height(), Expected.Height());
        ExpectPixels(Out, [&](int X, int Y) { return Expected.Pixel(X, Y); });
      }
}

}  // namespace
