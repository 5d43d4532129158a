/*
 * Applies a fixed per-pixel tone or colour adjustment and then an optional convolution filter to a
 * picture, working on a 24-bit copy held in FWorkingBitmap. Apply copies the graphic into that
 * bitmap and runs AdjustPixels when a mode is set. It then loads the chosen kernel with
 * LoadColorFilter, runs FilterPixels when the load succeeds, and copies the result back. The
 * kernel is a 5 x 5 grid written by LoadColorFilter and the public setters and read only by
 * FilterPixels, so whichever wrote it last decides the filter. Both passes walk each pixel as
 * three bytes: blue, green, red.
 */
#include "raster/VarenneTransforms.h"

#include <cstring>
#include <vector>

#include "platform/Bitmap.h"
#include "raster/DibGraphic.h"
#include "raster/ParallelRows.h"

namespace vev {

namespace {

// A ready-made kernel; with Size 3 only the first nine entries of K are used, row by row.
struct TColorFilterKernel {
  int Size;  // 3 or 5
  int32_t Divisor;
  int32_t K[25];
};

// Kernels of colour filters 1 .. 12, rows from the top.
const TColorFilterKernel kColorFilters[12] = {
    {3, 4, {0, 0, 0, 0, 1, 1, 0, 1, 1}},
    {3, 32, {1, 2, 1, 2, 20, 2, 1, 2, 1}},
    {5, 84, {1, 2, 4, 2, 1, 2, 4, 6, 4, 2, 4, 6, 8, 6, 4, 2, 4, 6, 4, 2, 1, 2, 4, 2, 1}},
    {3, 16, {-1, -2, -1, -2, 28, -2, -1, -2, -1}},
    {3, 2, {0, -1, 0, -1, 6, -1, 0, -1, 0}},
    {3, 2, {-5, -5, -5, -5, 42, -5, -5, -5, -5}},
    {3, 1, {-1, -1, -1, -1, 9, -1, -1, -1, -1}},
    {3, 1, {0, -1, 0, -1, 1, 1, 0, 1, 0}},
    {3, 1, {0, 0, 0, 0, 1, 0, 0, 0, 0}},
    {3, 1, {1, 1, 1, 1, -8, 1, 1, 1, 1}},
    {3, 1, {4, 4, 4, 4, -33, 4, 4, 4, 4}},
    {3, 1, {0, -1, -1, 0, 2, 0, 0, 0, 0}},
};

// Keeps an int in 0 .. 255, e.g. 264 becomes 255 and -10 becomes 0.
inline uint8_t Clamp255(int V) {
  return static_cast<uint8_t>(V < 0 ? 0 : V > 255 ? 255 : V);
}

}  // namespace

// The working bitmap is created once and reused by every later Apply.
TRvbVarenneTransform::TRvbVarenneTransform() : FWorkingBitmap(std::make_unique<TBitmap>()) {}

// Defined here rather than in the header because the header only forward-declares TBitmap, and the
// unique_ptr needs the complete type to destroy it.
TRvbVarenneTransform::~TRvbVarenneTransform() = default;

// Clears the grid first, so a rejected filter leaves all 25 coefficients at zero.
bool TRvbVarenneTransform::LoadColorFilter(uint8_t Filter) {
  std::memset(FKernel, 0, sizeof FKernel);
  if (Filter == 0) {
    // Index 12 is row 2, column 2, the centre, so filter 0 copies each pixel unchanged.
    FKernel[12] = 1;
    FKernelDivisor = 1;
    return true;
  }
  if (Filter > 12) return false;
  const TColorFilterKernel& F = kColorFilters[Filter - 1];
  if (F.Size == 5) {
    // sizeof FKernel is 25 int32_t, the same size as F.K, so all five rows are copied.
    std::memcpy(FKernel, F.K, sizeof FKernel);
  } else {
    // Shifts the 3 x 3 kernel one row and one column in, e.g. entry (0, 0) lands at index 6. The
    // outer ring stays zero, which lets FilterPixels use radius 1.
    for (int R = 0; R < 3; ++R)
      for (int C = 0; C < 3; ++C) FKernel[(R + 1) * 5 + (C + 1)] = F.K[R * 3 + C];
  }
  FKernelDivisor = F.Divisor;
  return true;
}

void TRvbVarenneTransform::AdjustPixels(int S) {
  TBitmap& B = *FWorkingBitmap;
  const int W = B.Width(), H = B.Height();
  // Modes 3 to 6 change each component on its own: one table.
  uint8_t Table[256];
  for (int C = 0; C < 256; ++C) {
    int V = C;
    switch (FMode) {
      case 3:
        // Pushes values away from 128, e.g. C = 255 gives 255 + 9 = 264, clamped to 255, and C = 0
        // gives 0 - 10, clamped to 0.
        V = C + ((C - 128) * 20) / 256;
        break;
      case 4:
        // Pulls values toward 128, e.g. C = 255 gives 246 and C = 0 gives 10.
        V = C - ((C - 128) * 20) / 256;
        break;
      case 5:
        // Lifts and compresses, e.g. C = 0 gives 62 and C = 255 gives 253.
        V = (3 * C + 250) / 4;
        break;
      case 6:
        // Darkens by one sixteenth, e.g. 255 gives 239.
        V = (15 * C) / 16;
        break;
      default:
        break;
    }
    Table[C] = Clamp255(V);
  }
  // Modes 7 .. 12 mix one eighth of another channel into one channel:
  // {changed byte, mixed-in byte} (bytes are blue 0, green 1, red 2).
  static constexpr int kMix[6][2] = {{1, 2}, {0, 2}, {2, 1}, {0, 1}, {2, 0}, {1, 0}};
  const int Mode = FMode;
  // The mode is chosen once per row, each row on its own.
  auto Row = [&](int Y) {
    uint8_t* P = B.ScanLine(Y);
    if (Mode == 1 || Mode == 2) {
      const int Sign = Mode == 1 ? 1 : -1;
      for (int X = 0; X < W; ++X, P += 3) {
        const int Bl = P[0], G = P[1], R = P[2];
        // K is the mid-point of the largest and smallest channel. Mode 1 moves each channel away
        // from it, scaled by S, and mode 2 moves it toward it. For B = 100, G = 150, R = 200 and S
        // = 1, K = 150; mode 1 gives R = 200 + 800 / 128 = 206 and B = 100 - 6 = 94.
        const int K = (IntMax(R, IntMax(G, Bl)) + IntMin(R, IntMin(G, Bl))) / 2;
        for (int C = 0; C < 3; ++C) P[C] = Clamp255(P[C] + Sign * ((S * (P[C] - K) * 16) / 128));
      }
    } else if (Mode >= 3 && Mode <= 6) {
      // W * 3 bytes: every channel goes through the same table.
      for (int X = 0; X < W * 3; ++X) P[X] = Table[P[X]];
    } else if (Mode >= 7 && Mode <= 12) {
      const int T = kMix[Mode - 7][0], O = kMix[Mode - 7][1];
      // E.g. mode 7 changes green using red: G = 80, R = 160 gives (560 + 160) / 8 = 90.
      for (int X = 0; X < W; ++X, P += 3) P[T] = Clamp255((7 * P[T] + P[O]) / 8);
    }
  };
  BeginProgress();
  // Row reads and writes only scanline Y, and Table is only read, so rows do not depend on each
  // other. Done - 1 is passed to give StepProgress the same zero-based form FilterPixels uses with
  // Y.
  ParallelRows(H, Row, [&](int Done) { StepProgress(Done - 1, H); });
  EndProgress();
}

void TRvbVarenneTransform::FilterPixels() {
  TBitmap& B = *FWorkingBitmap;
  const int W = B.Width(), H = B.Height();
  // A zero divisor, as left by a rejected filter or SetKernelDivisor(0), is read as 1.
  const int32_t Divisor = FKernelDivisor == 0 ? 1 : FKernelDivisor;
  // The whole grid when its outer ring holds a coefficient, else the centre 3 x 3.
  bool Outer = false;
  for (int R = 0; R < 5; ++R)
    for (int C = 0; C < 5; ++C)
      if ((R == 0 || R == 4 || C == 0 || C == 4) && FKernel[R * 5 + C] != 0) Outer = true;
  // Radius 1 skips the 16 outer cells, which are all zero, e.g. for every 3 x 3 kernel
  // LoadColorFilter places.
  const int Rad = Outer ? 2 : 1;
  TBitmap Copy;
  // Neighbours are read from this copy, so pixels already written in this pass never feed later
  // ones.
  Copy.Assign(&B);
  BeginProgress();
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Out = B.ScanLine(Y);
    for (int X = 0; X < W; ++X) {
      int64_t S[3] = {0, 0, 0};
      for (int DY = -Rad; DY <= Rad; ++DY)
        for (int DX = -Rad; DX <= Rad; ++DX) {
          const int32_t K = FKernel[(DY + 2) * 5 + (DX + 2)];
          // Zero coefficients add nothing, so they are skipped.
          if (K == 0) continue;
          int NX = X + DX, NY = Y + DY;
          // Both coordinates fall back to the centre, even when only one is out of range, e.g. at
          // X = 0 with DX = -1, DY = 1.
          if (NX < 0 || NX >= W || NY < 0 || NY >= H)
            NX = X, NY = Y;  // the pixel stands for a missing neighbour
          const uint8_t* P = Copy.ScanLine(NY) + NX * 3;
          for (int C = 0; C < 3; ++C) S[C] += K * P[C];
        }
      for (int C = 0; C < 3; ++C) {
        // Integer division truncates toward zero before clamping, and the 64-bit sums keep large
        // coefficients from overflowing.
        const int64_t V = S[C] / Divisor;
        Out[X * 3 + C] = static_cast<uint8_t>(V < 0 ? 0 : V > 255 ? 255 : V);
      }
    }
    StepProgress(Y, H);
  }
  EndProgress();
}

void TVarenneColorTransform::Apply(TDibGraphic& Graphic) {
  // An empty graphic is left as it is.
  if (Graphic.IsEmpty()) return;
  FWorkingBitmap->Assign(&Graphic);
  // Both passes assume three bytes a pixel, so the copy is forced to 24 bits.
  FWorkingBitmap->SetPixelFormat(TPixelFormat::pf24bit);
  // Only the magnitude of the strength is used, e.g. -3 acts as 3; modes other than 1 and 2 ignore
  // it.
  if (FMode != 0) AdjustPixels(FStrength < 0 ? -FStrength : FStrength);
  // The kernel is reloaded from FColorFilter on every call, so a grid set through SetKernel is
  // replaced here; with FColorFilter 0 no filter runs.
  if (FColorFilter != 0 && LoadColorFilter(FColorFilter)) FilterPixels();
  Graphic.Assign(FWorkingBitmap.get());
}

}  // namespace vev
