/*
 * Flips, rotates and crops a TDibGraphic into a separate Dest. Each transform first checks
 * EmptySource and returns when it reports true, then creates Dest with NewLike. It copies pixels
 * in their stored form through TPixelMover, so colours are never converted and indexed images keep
 * their palette indices. Row loops are wrapped in BeginProgress, StepProgress and EndProgress.
 * Rotation by a quarter turn or by a free angle hands its rows to ParallelRows.
 */
#include "raster/GeometryTransforms.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "raster/DibGraphic.h"
#include "raster/ParallelRows.h"
#include "raster/ZazuvazaError.h"

namespace vev {

namespace {

// Copies the stored pixel (SX, SY) of Source to (DX, DY) of Dest, both of the
// same format: colour values of true colour, palette indices otherwise.
class TPixelMover {
 public:
  TPixelMover(const TDibGraphic& Source, TDibGraphic& Dest)
      : FSource(Source), FDest(Dest), FBits(BitsPerPixel(Source.ImageFormat())) {}

  void Move(int SX, int SY, int DX, int DY) const {
    // 24-bit pixels copy three bytes and 8-bit pixels one byte; any other bit depth goes through
    // the palette-index accessors, because its pixels do not each fill whole bytes.
    switch (FBits) {
      case 24:
        std::memcpy(FDest.ScanLine(DY) + DX * 3, FSource.ScanLine(SY) + SX * 3, 3);
        break;
      case 8:
        FDest.ScanLine(DY)[DX] = FSource.ScanLine(SY)[SX];
        break;
      default:
        FDest.SetPixelIndex(DX, DY, FSource.GetPixelIndex(SX, SY));
        break;
    }
  }
  // Copies Count pixels of row SY from column SX on to row DY from column DX.
  void MoveRun(int SX, int SY, int DX, int DY, int Count) const {
    // Byte-aligned depths copy the whole run with one memcpy (24-bit with Count 10 copies 30
    // bytes). Other depths fall back to Move for each pixel.
    if (FBits >= 8) {
      const int Bytes = FBits / 8;
      std::memcpy(FDest.ScanLine(DY) + DX * Bytes, FSource.ScanLine(SY) + SX * Bytes,
                  static_cast<size_t>(Count) * static_cast<size_t>(Bytes));
      return;
    }
    for (int I = 0; I < Count; ++I) Move(SX + I, SY, DX + I, DY);
  }

 private:
  const TDibGraphic& FSource;
  TDibGraphic& FDest;
  int FBits;
};

// Dest gets Source's format, palette and dpi at the new size, so stored values copied from Source
// keep their meaning.
void NewLike(const TDibGraphic& Source, TDibGraphic& Dest, int Width, int Height) {
  Dest.NewImage(Width, Height, Source.ImageFormat(), &Source.LogPalette(), Source.HorizontalDpi(),
                Source.VerticalDpi());
}

}  // namespace

// --- Flips ---

void TFlipHorizontalTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  if (EmptySource(Source, Dest)) return;
  const int W = Source.Width(), H = Source.Height();
  // A single column is its own mirror, so Dest is a plain copy.
  if (W <= 1) {
    Dest.Assign(&Source);
    return;
  }
  NewLike(Source, Dest, W, H);
  const TPixelMover Mover(Source, Dest);
  BeginProgress();
  for (int Y = 0; Y < H; ++Y) {
    // Column X lands at W-1-X; with W 5, column 0 goes to 4 and column 4 goes to 0.
    for (int X = 0; X < W; ++X) Mover.Move(X, Y, W - 1 - X, Y);
    StepProgress(Y, H);
  }
  EndProgress();
}

void TFlipVerticalTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  if (EmptySource(Source, Dest)) return;
  const int W = Source.Width(), H = Source.Height();
  if (H <= 1) {
    Dest.Assign(&Source);
    return;
  }
  NewLike(Source, Dest, W, H);
  // Whole rows move: the same pixels as column by column.
  BeginProgress();
  for (int Y = 0; Y < H; ++Y) {
    // Both images have the same format and width, so BytesPerLine matches and each row, padding
    // included, moves with one memcpy from Y to H-1-Y.
    std::memcpy(Dest.ScanLine(H - 1 - Y), Source.ScanLine(Y),
                static_cast<size_t>(Source.BytesPerLine()));
    StepProgress(Y, H);
  }
  EndProgress();
}

// --- Rotate ---

int TRotateTransform::QuarterTurn(double Degrees) {
  // Returns 0, 90, 180 or 270 when Degrees is a whole multiple of 90 within rounding, and -1
  // otherwise or for NaN and infinity.
  if (!std::isfinite(Degrees)) return -1;
  const double D3 = RoundToDecimals(Degrees, 3);
  const double R = std::nearbyint(Degrees);
  // The angle rounded to 3 decimals must lie within 0.005 of the nearest integer: 90.004 gives 90,
  // while 90.006 gives -1.
  if (!(std::fabs(R - D3) < 0.005)) return -1;
  // (R + 360) mod 360 with the sign of the dividend, repeated while negative.
  double A = std::fmod(R + 360, 360);
  while (A < 0) A = std::fmod(A + 360, 360);
  // -450 gives fmod(-90, 360) = -90, and the loop then gives 270.
  if (A == 0) return 0;
  if (A == 90) return 90;
  if (A == 180) return 180;
  if (A == 270) return 270;
  return -1;
}

void TRotateTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  if (EmptySource(Source, Dest)) return;
  const int W = Source.Width(), H = Source.Height();
  const int A = QuarterTurn(FDegrees);
  if (A == 0) {
    Dest.Assign(&Source);
    return;
  }
  // Any angle that is not a quarter turn takes the resampling path.
  if (A < 0) {
    RotateFree(Source, Dest);
    return;
  }
  if (A == 180)
    NewLike(Source, Dest, W, H);
  else
    NewLike(Source, Dest, H, W);
  // Row by row of the result, each row by one thread: the source pixel of
  // result pixel (DX, DY).
  auto From = [A, W, H](int DX, int DY) {
    // For 90, the result is H wide and W high. With W 4 and H 3, result pixel (0,0) reads source
    // (0,2).
    if (A == 90) return std::pair{DY, H - 1 - DX};
    if (A == 180) return std::pair{W - 1 - DX, H - 1 - DY};
    return std::pair{W - 1 - DY, DX};
  };
  const int DW = Dest.Width(), DH = Dest.Height();
  const TPixelMover Mover(Source, Dest);
  BeginProgress();
  ParallelRows(
      DH,
      [&](int DY) {
        // True colour copies its three bytes directly; every other format goes through the mover.
        if (Source.ImageFormat() == ifTrueColor) {
          uint8_t* Out = Dest.ScanLine(DY);
          for (int DX = 0; DX < DW; ++DX) {
            const auto [SX, SY] = From(DX, DY);
            std::memcpy(Out + 3 * DX, Source.ScanLine(SY) + 3 * SX, 3);
          }
          return;
        }
        for (int DX = 0; DX < DW; ++DX) {
          const auto [SX, SY] = From(DX, DY);
          Mover.Move(SX, SY, DX, DY);
        }
      },
      [&](int Done) { StepProgress(Done - 1, DH); });
  EndProgress();
}

// Rotates about the integer centre (W/2, H/2). It sizes the result to the rounded bounding box of
// the four rotated corners, then maps each result pixel back to its nearest source pixel. Result
// pixels that map outside the source get FFillColor.
void TRotateTransform::RotateFree(const TDibGraphic& Source, TDibGraphic& Dest) {
  const int W = Source.Width(), H = Source.Height();
  // Extended precision throughout, rounding ties to even.
  const long double Angle =
      static_cast<long double>(FDegrees) * std::numbers::pi_v<long double> / 180.0L;
  const long double Cos = std::cos(Angle), Sin = std::sin(Angle);
  const int Cx = W / 2, Cy = H / 2;

  const int Corners[4][2] = {{0, 0}, {0, H - 1}, {W - 1, H - 1}, {W - 1, 0}};
  int64_t MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
  for (int I = 0; I < 4; ++I) {
    const long double X = Corners[I][0] - Cx, Y = Corners[I][1] - Cy;
    const int64_t RX = SafeTrunc(std::nearbyint(X * Cos - Y * Sin + Cx));
    const int64_t RY = SafeTrunc(std::nearbyint(X * Sin + Y * Cos + Cy));
    if (I == 0 || RX < MinX) MinX = RX;
    if (I == 0 || RX > MaxX) MaxX = RX;
    if (I == 0 || RY < MinY) MinY = RY;
    if (I == 0 || RY > MaxY) MaxY = RY;
  }
  // With W 4, H 2 and 90 degrees, the corners round to x in 2..3 and y in -1..2, so the result is
  // 2 wide and 4 high.
  const int W2 = static_cast<int>(MaxX - MinX + 1), H2 = static_cast<int>(MaxY - MinY + 1);
  const int Qx = W2 / 2, Qy = H2 / 2;
  NewLike(Source, Dest, W2, H2);

  const bool Indexed = Source.ImageFormat() != ifTrueColor;
  // Indexed results fill with the palette entry nearest the fill colour.
  const int FillIndex = Indexed ? Dest.NearestIndex(FFillColor) : 0;
  // The 0x00RRGGBB fill colour is split into stored byte order: blue, green, red.
  const uint8_t Fill[3] = {static_cast<uint8_t>(FFillColor), static_cast<uint8_t>(FFillColor >> 8),
                           static_cast<uint8_t>(FFillColor >> 16)};
  // The products of each column and row once; every pixel then adds them in
  // the same order as the whole expression, so the bytes do not change.
  std::vector<long double> ColCos(static_cast<size_t>(W2)), ColSin(static_cast<size_t>(W2));
  for (int I = 0; I < W2; ++I) {
    const long double DX = I - Qx;
    ColCos[static_cast<size_t>(I)] = DX * Cos;
    ColSin[static_cast<size_t>(I)] = -DX * Sin;
  }
  const TPixelMover Mover(Source, Dest);
  BeginProgress();
  ParallelRows(
      H2,
      [&](int J) {
        const long double DY = J - Qy;
        const long double RowSin = DY * Sin, RowCos = DY * Cos;
        uint8_t* Out = Dest.ScanLine(J);
        for (int I = 0; I < W2; ++I) {
          // Inverse rotation relative to the result centre (Qx, Qy): SX = DX*Cos + DY*Sin + Cx and
          // SY = -DX*Sin + DY*Cos + Cy.
          int64_t SX = SafeTrunc(std::nearbyint(ColCos[static_cast<size_t>(I)] + RowSin + Cx));
          int64_t SY = SafeTrunc(std::nearbyint(ColSin[static_cast<size_t>(I)] + RowCos + Cy));
          // A coordinate that rounds exactly to W or H is pulled back onto the last column or row,
          // so that edge is not filled.
          if (SX == W) SX = W - 1;
          if (SY == H) SY = H - 1;
          const bool Outside = SX < 0 || SX >= W || SY < 0 || SY >= H;
          if (!Indexed)
            std::memcpy(Out + 3 * I,
                        Outside ? Fill : Source.ScanLine(static_cast<int>(SY)) + 3 * SX, 3);
          else if (Outside)
            Dest.SetPixelIndex(I, J, FillIndex);
          else
            Mover.Move(static_cast<int>(SX), static_cast<int>(SY), I, J);
        }
      },
      [&](int Done) { StepProgress(Done - 1, H2); });
  EndProgress();
}

// --- Crop ---

void TCropTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  if (EmptySource(Source, Dest)) return;
  const int W = Source.Width(), H = Source.Height();
  const int64_t Left = FCropLeft, Top = FCropTop;
  // In rectangle mode, Right and Bottom are coordinates; otherwise they are margins measured from
  // the right and bottom edges. With W 100 and FCropRight 10, Right is 90.
  const int64_t Right = FRectangleMode ? FCropRight : int64_t{W} - FCropRight;
  const int64_t Bottom = FRectangleMode ? FCropBottom : int64_t{H} - FCropBottom;
  // A corner outside the source would read outside the pixels: refused too.
  if (Bottom <= Top || Left >= Right || Left < 0 || Top < 0 || Left >= W || Top >= H)
    throw EZazuvazaError("Invalid crop parameters");
  // The width is clamped to the source: Left 80 with Right 120 on a width of 100 gives CW 20.
  const int CW = static_cast<int>(Right - Left < W - Left ? Right - Left : W - Left);
  const int CH = static_cast<int>(Bottom - Top < H - Top ? Bottom - Top : H - Top);
  NewLike(Source, Dest, CW, CH);
  const TPixelMover Mover(Source, Dest);
  BeginProgress();
  for (int Y = 0; Y < CH; ++Y) {
    // Row Top+Y of the source, starting at column Left, becomes row Y of the crop.
    Mover.MoveRun(static_cast<int>(Left), static_cast<int>(Top) + Y, 0, Y, CW);
    StepProgress(Y, CH);
  }
  EndProgress();
}

}  // namespace vev
