// Metafiles: EMF and placeable WMF files built here record by record from the
// published layouts, with the pixels each record must paint worked out by
// hand; WMF files compared with libwmf's renderer (wmf2gd); the EMF we write
// read back; EPS files whose preview is a metafile.
#include <gtest/gtest.h>

#include <cstdlib>

#include "FormatTestUtil.h"
#include "MetaFileBuilder.h"
#include "PeerRequirement.h"
#include "formats/EpsGraphic.h"
#include "formats/FormatStreams.h"
#include "formats/MetaFileGraphic.h"
#include "formats/MetaFilePlayer.h"
#include "platform/Exception.h"
#include "platform/Warnings.h"

using namespace vev;
using namespace vev::test;

namespace {

// EMF record types and WMF functions used below.
enum : uint32_t {
  emrPolyBezier = 2,
  emrPolyline16 = 87,
  emrPolygon16 = 86,
  emrSetWindowExt = 9,
  emrSetWindowOrg = 10,
  emrSetViewportExt = 11,
  emrSetMapMode = 17,
  emrSetBkMode = 18,
  emrSetTextAlign = 22,
  emrSetTextColor = 24,
  emrIntersectClip = 30,
  emrSaveDc = 33,
  emrRestoreDc = 34,
  emrSelectObject = 37,
  emrCreatePen = 38,
  emrCreateBrush = 39,
  emrEllipse = 42,
  emrRectangle = 43,
  emrBitBlt = 76,
  emrStretchBlt = 77,
  emrStretchDIBits = 81,
  emrExtCreateFont = 82,
  emrExtTextOutW = 84,
};
enum : uint16_t {
  wmrSetWindowOrg = 0x020B,
  wmrSetWindowExt = 0x020C,
  wmrCreateBrush = 0x02FC,
  wmrCreatePen = 0x02FA,
  wmrSelectObject = 0x012D,
  wmrRectangle = 0x041B,
  wmrEllipse = 0x0418,
  wmrPolygon = 0x0324,
  wmrStretchDib = 0x0F43,
};
constexpr int64_t kNullPen = 0x80000008, kBlackPen = 0x80000007;
constexpr TColorValue kGrey = 0x808080, kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
// COLORREF values: red in the low byte.
constexpr int64_t kRefRed = 0x0000FF, kRefBlue = 0xFF0000;

std::unique_ptr<TMetaFileGraphic> Play(const std::vector<uint8_t>& Bytes) {
  auto G = std::make_unique<TMetaFileGraphic>();
  G->SetBackgroundColor(kGrey);
  TMemoryStream S(Bytes);
  G->LoadFromStream(S);
  return G;
}

// The colour every pixel must have: Inside for those in [X0, X1) x [Y0, Y1), Outside elsewhere.
void ExpectBox(const TDibGraphic& G, int X0, int Y0, int X1, int Y1, TColorValue Inside,
               TColorValue Outside) {
  int Wrong = 0;
  for (int Y = 0; Y < G.Height(); ++Y)
    for (int X = 0; X < G.Width(); ++X) {
      const bool In = X >= X0 && X < X1 && Y >= Y0 && Y < Y1;
      if (G.GetPixel(X, Y) != (In ? Inside : Outside) && ++Wrong <= 5)
        ADD_FAILURE() << "pixel (" << X << ", " << Y << ") is " << std::hex << G.GetPixel(X, Y);
    }
  EXPECT_EQ(Wrong, 0);
}

// Red brush and no pen: shapes show their filled inside only.
TEmfBuilder RedFill(int W, int H) {
  TEmfBuilder B(W, H);
  B.Add(emrCreateBrush, {1, 0, kRefRed, 0})
      .Add(emrSelectObject, {1})
      .Add(emrSelectObject, {kNullPen});
  return B;
}

std::vector<std::string> CaptureWarnings(const std::function<void()>& Fn) {
  std::vector<std::string> Texts;
  TWarningHandler Old = SetWarningHandler(
      [&](const std::string&, const std::string& Text) { Texts.push_back(Text); });
  Fn();
  SetWarningHandler(Old);
  return Texts;
}

// The pixels of A for which B has no pixel of nearly the same colour (each
// channel within 64) in the 3 x 3 neighbourhood at the same place.
int PixelsWithoutMatch(const TRgbImage& A, const TRgbImage& B) {
  auto Near = [&](size_t I, int X, int Y) {
    if (X < 0 || Y < 0 || X >= B.Width || Y >= B.Height) return false;
    const size_t J =
        (static_cast<size_t>(Y) * static_cast<size_t>(B.Width) + static_cast<size_t>(X)) * 3;
    for (size_t C = 0; C < 3; ++C)
      if (std::abs(A.Rgb[I + C] - B.Rgb[J + C]) > 64) return false;
    return true;
  };
  int Missing = 0;
  for (int Y = 0; Y < A.Height; ++Y)
    for (int X = 0; X < A.Width; ++X) {
      const size_t I =
          (static_cast<size_t>(Y) * static_cast<size_t>(A.Width) + static_cast<size_t>(X)) * 3;
      bool Found = false;
      for (int Dy = -1; Dy <= 1 && !Found; ++Dy)
        for (int Dx = -1; Dx <= 1 && !Found; ++Dx) Found = Near(I, X + Dx, Y + Dy);
      Missing += !Found;
    }
  return Missing;
}

}  // namespace

TEST(MetaFileGraphic, KnowsBothSignatures) {
  TMetaFileGraphic G;
  for (const auto& Bytes :
       {TEmfBuilder(24, 24).Bytes(), TWmfBuilder(0, 0, 10, 10, 96, 0).Bytes()}) {
    TMemoryStream S(Bytes);
    EXPECT_TRUE(G.CanLoadFromStream(S));
    EXPECT_EQ(S.Position(), 0);
  }
  std::vector<uint8_t> NotEmf = TEmfBuilder(24, 24).Bytes();
  NotEmf[40] = 'X';
  TMemoryStream S(NotEmf);
  EXPECT_FALSE(G.CanLoadFromStream(S));
}

// A GDI rectangle's 1-pixel pen paints columns Left .. Right - 1 and rows
// Top .. Bottom - 1; the brush fills what lies inside that frame.
TEST(MetaFileGraphic, DrawsRectanglesWithPenAndBrush) {
  TEmfBuilder B(24, 24);
  B.Add(emrCreateBrush, {1, 0, kRefRed, 0}).Add(emrSelectObject, {1});
  B.Add(emrRectangle, {2, 3, 10, 8});
  auto G = Play(B.Bytes());
  ASSERT_EQ(G->Width(), 24);
  ASSERT_EQ(G->Height(), 24);
  for (int Y = 0; Y < 24; ++Y)
    for (int X = 0; X < 24; ++X) {
      const bool Frame = X >= 2 && X <= 9 && Y >= 3 && Y <= 7;
      const bool Inside = X >= 3 && X <= 8 && Y >= 4 && Y <= 6;
      const TColorValue Want = Inside ? kRed : Frame ? 0 : kGrey;
      ASSERT_EQ(G->GetPixel(X, Y), Want) << X << "," << Y;
    }
}

// The window and viewport map logical units to the device's pixels:
// device = (logical - window origin) * viewport extent / window extent.
TEST(MetaFileGraphic, MapsLogicalUnitsToPixels) {
  struct Case {
    const char* Name;
    std::vector<std::pair<uint32_t, std::vector<int64_t>>> Setup;
    int64_t L, T, R, Bottom;
    int X0, Y0, X1, Y1;
  } Cases[] = {
      {"text mode", {}, 4, 5, 9, 20, 4, 5, 9, 20},
      {"anisotropic, origin 100,100, ten units a pixel",
       {{emrSetMapMode, {8}},
        {emrSetWindowExt, {240, 240}},
        {emrSetViewportExt, {24, 24}},
        {emrSetWindowOrg, {100, 100}}},
       120,
       140,
       200,
       220,
       2,
       4,
       10,
       12},
      {"anisotropic, y up, x twice y",
       {{emrSetMapMode, {8}}, {emrSetWindowExt, {12, -48}}, {emrSetViewportExt, {24, 24}}},
       1,
       -2,
       5,
       -10,
       2,
       1,
       10,
       5},
      // Isotropic keeps the smaller scale on both axes (here 1 pixel a unit).
      {"isotropic",
       {{emrSetMapMode, {7}}, {emrSetWindowExt, {24, 12}}, {emrSetViewportExt, {24, 24}}},
       3,
       3,
       7,
       9,
       3,
       3,
       7,
       9},
      // 0.1 mm units, y up, at 960 pixels on 254 mm: 26 units = 9.83 pixels.
      {"lometric", {{emrSetMapMode, {2}}}, 0, 0, 26, -53, 0, 0, 10, 20},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TEmfBuilder B = RedFill(24, 24);
    for (const auto& [Type, Fields] : C.Setup) {
      std::vector<uint8_t> Body;
      for (int64_t F : Fields) Put32(Body, static_cast<uint32_t>(F));
      B.AddRaw(Type, Body);
    }
    B.Add(emrRectangle, {C.L, C.T, C.R, C.Bottom});
    ExpectBox(*Play(B.Bytes()), C.X0, C.Y0, C.X1, C.Y1, kRed, kGrey);
  }
}

TEST(MetaFileGraphic, ClipsAndRestoresTheClipWithTheSavedState) {
  TEmfBuilder B = RedFill(24, 24);
  B.Add(emrSaveDc, {}).Add(emrIntersectClip, {4, 5, 12, 14}).Add(emrRectangle, {0, 0, 24, 24});
  B.Add(emrRestoreDc, {-1}).Add(emrCreateBrush, {2, 0, kRefBlue, 0}).Add(emrSelectObject, {2});
  B.Add(emrRectangle, {20, 20, 24, 24});
  auto G = Play(B.Bytes());
  for (int Y = 0; Y < 24; ++Y)
    for (int X = 0; X < 24; ++X) {
      const TColorValue Want = X >= 20 && Y >= 20                     ? kBlue
                               : X >= 4 && X < 12 && Y >= 5 && Y < 14 ? kRed
                                                                      : kGrey;
      ASSERT_EQ(G->GetPixel(X, Y), Want) << X << "," << Y;
    }
}

// The triangle (0,0) (20,0) (0,20) covers the pixels whose centres lie inside:
// x + y <= 18. Pixels on the edge's line are left out of the check.
TEST(MetaFileGraphic, FillsPolygons) {
  TEmfBuilder B = RedFill(24, 24);
  std::vector<uint8_t> Body;
  for (int V : {0, 0, 20, 20, 3}) Put32(Body, static_cast<uint32_t>(V));
  for (int V : {0, 0, 20, 0, 0, 20}) Put16(Body, static_cast<uint32_t>(V));
  B.AddRaw(emrPolygon16, Body);
  auto G = Play(B.Bytes());
  for (int Y = 0; Y < 24; ++Y)
    for (int X = 0; X < 24; ++X) {
      if (X + Y == 19) continue;
      ASSERT_EQ(G->GetPixel(X, Y), X + Y <= 18 ? kRed : kGrey) << X << "," << Y;
    }
}

// A polyline paints every pixel of its path but the last point's.
TEST(MetaFileGraphic, DrawsPolylinesWithoutTheirLastPoint) {
  TEmfBuilder B(24, 24);
  std::vector<uint8_t> Body;
  for (int V : {0, 0, 24, 24, 3}) Put32(Body, static_cast<uint32_t>(V));
  for (int V : {2, 5, 20, 5, 20, 15}) Put16(Body, static_cast<uint32_t>(V));
  B.AddRaw(emrPolyline16, Body);
  auto G = Play(B.Bytes());
  for (int Y = 0; Y < 24; ++Y)
    for (int X = 0; X < 24; ++X) {
      const bool On = (Y == 5 && X >= 2 && X <= 20) || (X == 20 && Y >= 5 && Y <= 14);
      ASSERT_EQ(G->GetPixel(X, Y), On ? 0u : kGrey) << X << "," << Y;
    }
}

// One 2 x 2 picture (top row red, green; bottom row blue, white) in each
// stored form, drawn 4 times enlarged at (4, 4) by StretchDIBits, and 1:1
// by BitBlt and StretchBlt.
TEST(MetaFileGraphic, DrawsBitmapsInEveryStoredForm) {
  struct Form {
    const char* Name;
    int Bits;
    bool TopDown;
    uint32_t Compression;
    std::vector<uint8_t> Table, Rows;  // Rows as stored, padded
  } Forms[] = {
      {"24-bit", 24, false, 0, {}, {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}},
      {"32-bit top-down",
       32,
       true,
       0,
       {},
       {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0}},
      {"8-bit palette",
       8,
       false,
       0,
       {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0},
       {2, 3, 0, 0, 0, 1, 0, 0}},
      {"4-bit palette",
       4,
       false,
       0,
       {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0},
       {0x23, 0, 0, 0, 0x01, 0, 0, 0}},
      {"16-bit 5-5-5", 16, false, 0, {}, {0x1F, 0, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03}},
      {"16-bit 5-6-5 masks",
       16,
       false,
       3,
       {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0},
       {0x1F, 0, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07}},
  };
  for (const Form& F : Forms) {
    SCOPED_TRACE(F.Name);
    std::vector<uint8_t> Info;
    for (uint32_t V : {40u, 2u, F.TopDown ? static_cast<uint32_t>(-2) : 2u}) Put32(Info, V);
    Put16(Info, 1);
    Put16(Info, static_cast<uint32_t>(F.Bits));
    Put32(Info, F.Compression);
    for (int I = 0; I < 3; ++I) Put32(Info, 0);
    Put32(Info, F.Bits <= 8 ? 4 : 0);  // colours used
    Put32(Info, 0);
    Info.insert(Info.end(), F.Table.begin(), F.Table.end());
    const uint32_t InfoAt = 80, BitsAt = 80 + static_cast<uint32_t>(Info.size());
    std::vector<uint8_t> Stretch;
    for (int64_t V : std::initializer_list<int64_t>{
             0, 0, 23, 23, 4, 4, 0, 0, 2, 2, InfoAt, static_cast<int64_t>(Info.size()), BitsAt,
             static_cast<int64_t>(F.Rows.size()), 0, 0xCC0020, 8, 8})
      Put32(Stretch, static_cast<uint32_t>(V));
    Stretch.insert(Stretch.end(), Info.begin(), Info.end());
    Stretch.insert(Stretch.end(), F.Rows.begin(), F.Rows.end());
    // BitBlt at (16, 16) and StretchBlt at (16, 2), both 2 x 2 from (0, 0).
    auto Blt = [&](bool Stretched, int X, int Y) {
      std::vector<uint8_t> Body;
      const uint32_t At = Stretched ? 108 : 100;
      for (int64_t V : std::initializer_list<int64_t>{0,
                                                      0,
                                                      23,
                                                      23,
                                                      X,
                                                      Y,
                                                      2,
                                                      2,
                                                      0xCC0020,
                                                      0,
                                                      0,
                                                      0x3F800000,
                                                      0,
                                                      0,
                                                      0x3F800000,
                                                      0,
                                                      0,
                                                      0xFFFFFF,
                                                      0,
                                                      At,
                                                      static_cast<int64_t>(Info.size()),
                                                      At + static_cast<int64_t>(Info.size()),
                                                      static_cast<int64_t>(F.Rows.size())})
        Put32(Body, static_cast<uint32_t>(V));
      if (Stretched) Put32(Body, 2), Put32(Body, 2);
      Body.insert(Body.end(), Info.begin(), Info.end());
      Body.insert(Body.end(), F.Rows.begin(), F.Rows.end());
      return Body;
    };
    TEmfBuilder B(24, 24);
    B.AddRaw(emrStretchDIBits, Stretch).AddRaw(emrBitBlt, Blt(false, 16, 16));
    B.AddRaw(emrStretchBlt, Blt(true, 16, 2));
    auto G = Play(B.Bytes());
    const TColorValue Quadrant[2][2] = {{kRed, 0x00FF00}, {kBlue, kWhite}};
    for (int Y = 0; Y < 24; ++Y)
      for (int X = 0; X < 24; ++X) {
        TColorValue Want = kGrey;
        if (X >= 4 && X < 12 && Y >= 4 && Y < 12) Want = Quadrant[(Y - 4) / 4][(X - 4) / 4];
        if (X >= 16 && X < 18 && Y >= 16 && Y < 18) Want = Quadrant[Y - 16][X - 16];
        if (X >= 16 && X < 18 && Y >= 2 && Y < 4) Want = Quadrant[Y - 2][X - 16];
        ASSERT_EQ(G->GetPixel(X, Y), Want) << X << "," << Y;
      }
  }
}

// Text in the selected font and colour: with the top alignment the glyph's
// ink starts at the reference point's row or below; with the baseline
// alignment an "H" (no descender) ends on the row above the reference point.
TEST(MetaFileGraphic, WritesTextAtItsAlignment) {
  for (const int Align : {0, 24}) {
    SCOPED_TRACE(Align);
    TEmfBuilder B(48, 48);
    B.AddRaw(emrExtCreateFont, EmfFont(1, -20, "DejaVu Sans")).Add(emrSelectObject, {1});
    B.Add(emrSetTextColor, {kRefBlue}).Add(emrSetBkMode, {1}).Add(emrSetTextAlign, {Align});
    B.AddRaw(emrExtTextOutW, EmfText(10, 30, "H"));
    auto G = Play(B.Bytes());
    int Top = 99, Bottom = -1, Left = 99, Ink = 0;
    for (int Y = 0; Y < 48; ++Y)
      for (int X = 0; X < 48; ++X) {
        const TColorValue C = G->GetPixel(X, Y);
        if (C == kGrey) continue;
        EXPECT_LT(C >> 16, 0x80u) << "blue ink over grey: " << X << "," << Y;
        if ((C & 255) < 0xC0) continue;
        ++Ink, Top = std::min(Top, Y), Bottom = std::max(Bottom, Y), Left = std::min(Left, X);
      }
    // A 20-pixel font's capital is about 14 pixels high.
    EXPECT_GT(Ink, 30);
    EXPECT_GE(Left, 10);
    EXPECT_NEAR(Bottom - Top, 14, 2);
    if (Align == 0) {
      EXPECT_GE(Top, 30);
    } else {
      EXPECT_EQ(Bottom, 29);
    }
  }
}

TEST(MetaFileGraphic, CountsTheRecordsItDoesNotDraw) {
  TEmfBuilder B = RedFill(24, 24);
  B.Add(emrPolyBezier, {0, 0, 10, 10, 4, 0, 0, 5, 5, 10, 0, 10, 10});
  B.Add(emrPolyBezier, {0, 0, 10, 10, 4, 0, 0, 5, 5, 10, 0, 10, 10});
  B.Add(emrEllipse, {0, 0, 24, 24});
  std::unique_ptr<TMetaFileGraphic> G;
  const auto Texts = CaptureWarnings([&] { G = Play(B.Bytes()); });
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_EQ(Texts[0], "2 metafile records of kinds this program does not draw were left out");
  EXPECT_EQ(G->GetPixel(12, 12), kRed);  // the records after them are drawn
}

TEST(MetaFileGraphic, PlaysAtMostAMillionRecords) {
  TEmfBuilder B = RedFill(24, 24);
  for (int64_t I = 0; I < kMaxMetaFileRecords; ++I) B.Add(emrSetBkMode, {2});
  B.Add(emrRectangle, {0, 0, 24, 24});
  std::unique_ptr<TMetaFileGraphic> G;
  const auto Texts = CaptureWarnings([&] { G = Play(B.Bytes()); });
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_EQ(Texts[0], "The metafile has more than 1000000 records; the rest are left out");
  EXPECT_EQ(G->GetPixel(12, 12), kGrey);
}

TEST(MetaFileGraphic, RefusesDamagedHeadersAndHugePictures) {
  std::vector<uint8_t> HugeFrame = TEmfBuilder(24, 24).Bytes();
  HugeFrame[32] = 0, HugeFrame[33] = 0, HugeFrame[34] = 0x80;  // 83886 mm: 317050 pixels
  std::vector<uint8_t> NoDevice = TEmfBuilder(24, 24).Bytes();
  NoDevice[72] = NoDevice[73] = 0;
  std::vector<uint8_t> ShortEmf = TEmfBuilder(24, 24).Bytes();
  ShortEmf.resize(80);
  std::vector<uint8_t> NoInch = TWmfBuilder(0, 0, 10, 10, 96, 0).Bytes();
  NoInch[14] = 0;
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::string Message;
  } Cases[] = {
      {"huge EMF frame", HugeFrame,
       "The metafile's picture is too large: " + ImageSizeLimitText(317050, 24)},
      {"no reference device", NoDevice, "The enhanced metafile names no reference device"},
      {"short EMF", ShortEmf, "Not a valid enhanced metafile"},
      {"WMF without units", NoInch, "Not a valid Windows metafile"},
      {"huge WMF", TWmfBuilder(-32000, 0, 32000, 10, 1, 0).Bytes(),
       "The metafile's picture is too large or empty: " + ImageSizeLimitText(6144000, 960)},
      {"empty WMF", TWmfBuilder(5, 5, 5, 5, 96, 0).Bytes(),
       "The metafile's picture is too large or empty: " + ImageSizeLimitText(0, 0)},
      {"neither", std::vector<uint8_t>(120, 1), "Not a valid Windows metafile"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { Play(C.Bytes); }), C.Message);
  }
}

// Records whose sizes, counts or offsets reach beyond the record or the file
// are left out; what comes before them is drawn.
TEST(MetaFileGraphic, LeavesOutRecordsThatReachBeyondThemselves) {
  TEmfBuilder Good = RedFill(24, 24);
  Good.Add(emrRectangle, {0, 0, 4, 4});
  const std::vector<uint8_t> Base = Good.Bytes();
  std::vector<std::vector<uint8_t>> Bad;
  Bad.push_back(TEmfBuilder(Good).Add(emrPolygon16, {0, 0, 1, 1, 1000000, 0}).Bytes());
  Bad.push_back(
      TEmfBuilder(Good)
          .Add(emrStretchDIBits, {0, 0, 1, 1, 0, 0, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0xCC0020, 8, 8})
          .Bytes());
  Bad.push_back(
      TEmfBuilder(Good).Add(emrExtTextOutW, {0, 0, 0, 0, 1, 0, 0, 1, 1, 1000, 0x7FFFFFF0}).Bytes());
  std::vector<uint8_t> Oversized = Base;
  Oversized[Base.size() - 20 + 4] = 0xFF;  // the EOF record claims more than the file
  Bad.push_back(Oversized);
  for (size_t I = 0; I < Bad.size(); ++I) {
    SCOPED_TRACE(I);
    std::unique_ptr<TMetaFileGraphic> G;
    CaptureWarnings([&] { G = Play(Bad[I]); });
    EXPECT_EQ(G->GetPixel(1, 1), kRed);
    EXPECT_EQ(G->GetPixel(10, 10), kGrey);
  }
}

// The EMF we write holds the raster pixel for pixel.
TEST(MetaFileGraphic, ReadsBackTheMetafileItWrites) {
  for (auto [Format, W, H] : {std::tuple{ifTrueColor, 7, 5}, std::tuple{ifColor256, 33, 3},
                              std::tuple{ifBlackWhite, 9, 2}, std::tuple{ifTrueColor, 1, 1}}) {
    SCOPED_TRACE(ImageFormatName(Format));
    auto Picture = MakePattern(Format, W, H);
    TMetaFileGraphic Out;
    Out.Assign(Picture.get());
    const std::vector<uint8_t> Bytes = SaveBytes(Out);
    ASSERT_GE(Bytes.size(), 88u + 120u + 20u);
    EXPECT_EQ(GetLE32(&Bytes[48]), Bytes.size());
    EXPECT_EQ(GetLE32(&Bytes[52]), 3u);
    EXPECT_EQ(GetLE32(&Bytes[88]), 81u);  // one StretchDIBits record
    auto Back = LoadBytes<TMetaFileGraphic>(Bytes);
    EXPECT_EQ(MaxDifference(Pixels(*Back), Pixels(*Picture)), 0);
  }
}

// WMF: the bounding box's logical units at the file's units per inch give
// the picture's size at 96 pixels per inch; the window may move and scale.
TEST(MetaFileGraphic, PlaysPlaceableWindowsMetafiles) {
  // 1440 units an inch: 15 units a pixel; a 32 x 16 picture.
  TWmfBuilder B(0, 0, 480, 240, 1440, 4);
  B.Add(wmrCreateBrush, {0, kRefRed & 0xFFFF, 0, 0}).Add(wmrSelectObject, {0});
  B.Add(wmrCreatePen, {5, 0, 0, 0, 0}).Add(wmrSelectObject, {1});
  B.Add(wmrRectangle, {150, 300, 30, 60});  // bottom, right, top, left: pixels 4..19 x 2..9
  auto G = Play(B.Bytes());
  ASSERT_EQ(G->Width(), 32);
  ASSERT_EQ(G->Height(), 16);
  ExpectBox(*G, 4, 2, 20, 10, kRed, kGrey);
  // The window moved and halved: logical (10, 10)-(18, 14) is pixels (4, 8)-(20, 16).
  TWmfBuilder M(0, 0, 480, 240, 1440, 4);
  M.Add(wmrSetWindowOrg, {8, 8}).Add(wmrSetWindowExt, {8, 16});
  M.Add(wmrCreateBrush, {0, kRefRed & 0xFFFF, 0, 0}).Add(wmrSelectObject, {0});
  M.Add(wmrCreatePen, {5, 0, 0, 0, 0}).Add(wmrSelectObject, {1});
  M.Add(wmrRectangle, {12, 18, 10, 10});
  ExpectBox(*Play(M.Bytes()), 4, 4, 20, 8, kRed, kGrey);
}

// The same WMF drawn by libwmf's renderer: shapes with pens and brushes and a
// bitmap drawn 1:1 (libwmf smooths enlarged bitmaps). libwmf scales the
// extent of what is drawn to the picture, so a background rectangle without
// a pen covers the bounding box exactly. Neither renderer smooths edges, but
// they place the pixels of slanted and curved edges differently: the check
// accepts a pixel when the peer has its colour (within 64 a channel) at most
// one pixel away, and allows 1 % of the pixels without such a match (the
// ellipse's outline, which the two trace differently).
TEST(MetaFileGraphic, DrawsWindowsMetafilesAsLibwmfDoes) {
  VEV_REQUIRE_PEER(HaveProgram("wmf2gd"), "libwmf-bin (wmf2gd)");
  VEV_REQUIRE_PEER(HaveProgram(Convert()), "ImageMagick");
  TWmfBuilder B(0, 0, 960, 640, 960, 6);  // 96 x 64 pixels, 10 units a pixel
  B.Add(wmrCreatePen, {5, 0, 0, 0, 0}).Add(wmrSelectObject, {0});
  B.Add(wmrCreateBrush, {0, 0xFFFF, 0xFF, 0}).Add(wmrSelectObject, {1});
  B.Add(wmrRectangle, {640, 960, 0, 0});
  B.Add(wmrCreatePen, {0, 30, 0, 0, 0}).Add(wmrSelectObject, {2});
  B.Add(wmrCreateBrush, {0, kRefRed & 0xFFFF, 0, 0}).Add(wmrSelectObject, {3});
  B.Add(wmrRectangle, {300, 400, 50, 50});
  B.Add(wmrCreateBrush, {0, 0xFF00, 0, 0}).Add(wmrSelectObject, {4});
  B.Add(wmrPolygon, {3, 500, 50, 900, 50, 700, 250});
  B.Add(wmrCreateBrush, {1, 0, 0, 0}).Add(wmrSelectObject, {5});
  B.Add(wmrEllipse, {600, 900, 300, 450});
  // 20 x 20, 24 bits, quadrants of 10 x 10: top red, green; bottom blue, black.
  std::vector<uint8_t> Dib;
  for (uint32_t V : {40u, 20u, 20u}) Put32(Dib, V);
  Put16(Dib, 1), Put16(Dib, 24);
  for (int I = 0; I < 6; ++I) Put32(Dib, 0);
  for (int Row = 0; Row < 20; ++Row) {  // bottom-up
    for (int X = 0; X < 20; ++X) {
      const uint8_t Bgr[4][3] = {{255, 0, 0}, {0, 0, 0}, {0, 0, 255}, {0, 255, 0}};
      const uint8_t* C = Bgr[(Row >= 10) * 2 + (X >= 10)];
      Dib.insert(Dib.end(), C, C + 3);
    }
  }
  std::vector<uint8_t> Body;
  for (int32_t V : {0x0020, 0x00CC, 0, 20, 20, 0, 0, 200, 200, 380, 80})
    Put16(Body, static_cast<uint16_t>(V));
  Body.insert(Body.end(), Dib.begin(), Dib.end());
  B.AddRaw(wmrStretchDib, Body);
  const std::string Wmf = ScratchPath("shapes.wmf"), Png = ScratchPath("shapes-peer.png");
  WriteAll(Wmf, B.Bytes());
  // wmf2gd works at 72 pixels per inch; it is asked for our 96.
  ASSERT_TRUE(
      RunShell("wmf2gd -t png --maxwidth=96 --maxheight=64 --maxsize -o " + Png + " " + Wmf));
  const TRgbImage Peer = PeerDecode(Png);
  const TRgbImage Ours = Pixels(*LoadBytes<TMetaFileGraphic>(B.Bytes()));
  ASSERT_EQ(Peer.Width, Ours.Width);
  ASSERT_EQ(Peer.Height, Ours.Height);
  EXPECT_LE(PixelsWithoutMatch(Ours, Peer), Ours.Width * Ours.Height / 100);
}

// An EPS whose only preview is a metafile shows the metafile's picture.
TEST(MetaFileGraphic, IsThePreviewOfEpsFilesWithoutTiff) {
  TWmfBuilder B(0, 0, 480, 240, 1440, 4);
  B.Add(wmrCreateBrush, {0, kRefRed & 0xFFFF, 0, 0}).Add(wmrSelectObject, {0});
  B.Add(wmrRectangle, {150, 300, 30, 60});
  const std::vector<uint8_t> Wmf = B.Bytes();
  std::vector<uint8_t> Eps(28, 0);
  PutLE32(&Eps[0], 0xC6D3D0C5);
  PutLE32(&Eps[12], 28);
  PutLE32(&Eps[16], static_cast<uint32_t>(Wmf.size()));
  Eps.insert(Eps.end(), Wmf.begin(), Wmf.end());
  auto Preview = LoadBytes<TEPSGraphic>(Eps);
  auto Direct = LoadBytes<TMetaFileGraphic>(Wmf);
  EXPECT_EQ(Preview->Width(), 32);
  EXPECT_EQ(MaxDifference(Pixels(*Preview), Pixels(*Direct)), 0);
}
