/*
 * Blends two images byte by byte, where each of the 28 modes is a function of base byte A and
 * layer byte B, picked from a table by mode number. Blend turns both inputs into 24-bit working
 * copies of the larger size. At full strength on all channels with no key, it runs a per-row
 * kernel; otherwise it builds a 65536-entry lookup of the final byte with strength folded in, and
 * an identity table stands in for unselected channels. Rows run in parallel, and progress goes
 * through OnBlendProgress. GradientFill paints stepped strips that Polarize multiplies over a
 * source, and BlendResizedLayer screens a resized layer with white keyed out.
 */
#include "effects/Blender.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "raster/DibGraphic.h"
#include "raster/ParallelRows.h"
#include "raster/RasterRoutines.h"
#include "raster/ResizeTransform.h"

namespace vev {

namespace {

inline uint8_t B8(int V) {
  return static_cast<uint8_t>(V);
}
inline int Min255(int V) {
  return V < 255 ? V : 255;
}
inline int Max0(int V) {
  return V > 0 ? V : 0;
}

// T[i] = round(63 - 63 cos(i pi / 255)), ties to even; T[0] = 0, T[255] = 126.
const std::array<uint8_t, 256>& InterpolationTable() {
  // Built once on first use; C++ guarantees a single, thread-safe initialisation of a
  // function-local static.
  static const std::array<uint8_t, 256> Table = [] {
    std::array<uint8_t, 256> T{};
    for (int I = 0; I < 256; ++I)
      T[static_cast<size_t>(I)] = B8(
          static_cast<int>(std::nearbyint(63.0 - 63.0 * std::cos(I * std::numbers::pi / 255.0))));
    return T;
  }();
  return Table;
}

uint8_t Normal(int, int B) {
  return B8(B);
}
uint8_t Average(int A, int B) {
  return B8((A + B) >> 1);
}
uint8_t Multiply(int A, int B) {
  return B8((A * B) >> 8);
}
uint8_t Screen(int A, int B) {
  return B8(255 - (((255 - A) * (255 - B)) >> 8));
}
uint8_t Darken(int A, int B) {
  return B8(A < B ? A : B);
}
uint8_t Lighten(int A, int B) {
  return B8(A > B ? A : B);
}
uint8_t Difference(int A, int B) {
  return B8(std::abs(A - B));
}
uint8_t Negation(int A, int B) {
  return B8(255 - std::abs(255 - A - B));
}
// Divisor 127, not 128: (255, 255) wraps to 254, (255, 254) and (254, 255) to 255.
uint8_t Exclusion(int A, int B) {
  return B8((A + B - (A * B) / 127) & 0xFF);
}
uint8_t Overlay(int A, int B) {
  return B8(A < 128 ? (A * B) >> 7 : 255 - (((255 - A) * (255 - B)) >> 7));
}
uint8_t HardLight(int A, int B) {
  return B8(B < 128 ? (A * B) >> 7 : 255 - ((255 - A) * (255 - B)) / 127);
}
uint8_t MidtoneDarken(int A, int B) {
  // Layer bytes of 128 and up leave A; below that, A drops by a parabola peaking at A = 128. A 128
  // with B 0 gives 128 - (16384·128 >> 15) = 64, while A 0 and A 255 stay put for every B.
  return B8(B >= 128 ? A : A - (((16384 - (128 - A) * (128 - A)) * (128 - B)) >> 15));
}
uint8_t SoftLight(int A, int B) {
  const int M = (A * B) >> 8;
  const int S = 255 - (((255 - A) * (255 - B)) >> 8);
  return B8(M + (((S - M) * A) >> 8));
}
uint8_t ColorDodge(int A, int B) {
  // The B == 255 test keeps 255 - B from being zero. A 100 with B 155 gives 25600 / 100 = 256,
  // clamped to 255.
  return B8(B == 255 ? 255 : Min255((A * 256) / (255 - B)));
}
uint8_t ColorBurn(int A, int B) {
  // B == 0 is caught before the division. A 200 with B 100 gives 255 - 55·256 / 100 = 255 - 140 =
  // 115.
  return B8(B == 0 ? 0 : Max0(255 - ((255 - A) * 256) / B));
}
uint8_t InverseColorDodge(int A, int B) {
  return B8(A == 255 ? 255 : Min255((B * 256) / (255 - A)));
}
uint8_t InverseColorBurn(int A, int B) {
  return B8(A == 0 ? 0 : Max0(255 - ((255 - B) * 256) / A));
}
uint8_t SoftDodge(int A, int B) {
  // Each branch divides by something nonzero: the first meets B = 255 only with A = 0 and catches
  // it, and the second has A + B ≥ 256, so A ≥ 1.
  if (A + B < 256) return B8(B == 255 ? 255 : Min255((A * 128) / (255 - B)));
  return B8(Max0(255 - ((255 - B) * 128) / A));
}
uint8_t SoftBurn(int A, int B) {
  // SoftDodge with A and B swapped; the second branch has B ≥ 1 since A ≤ 255.
  if (A + B < 256) return B8(A == 255 ? 255 : Min255((B * 128) / (255 - A)));
  return B8(Max0(255 - ((255 - A) * 128) / B));
}
uint8_t Reflect(int A, int B) {
  return B8(B == 255 ? 255 : Min255((A * A) / (255 - B)));
}
uint8_t Glow(int A, int B) {
  return B8(A == 255 ? 255 : Min255((B * B) / (255 - A)));
}
uint8_t Freeze(int A, int B) {
  return B8(B == 0 ? 0 : Max0(255 - ((255 - A) * (255 - A)) / B));
}
uint8_t Heat(int A, int B) {
  return B8(A == 0 ? 0 : Max0(255 - ((255 - B) * (255 - B)) / A));
}
uint8_t Additive(int A, int B) {
  return B8(Min255(A + B));
}
uint8_t Subtractive(int A, int B) {
  // The largest result is 255 + 255 - 256 = 254, so only the lower bound needs clamping.
  return B8(Max0(A + B - 256));
}
uint8_t Interpolation(int A, int B) {
  const auto& T = InterpolationTable();
  // Each entry is at most 126, so the sum stays within 252.
  return B8(T[static_cast<size_t>(A)] + T[static_cast<size_t>(B)]);
}
uint8_t Stamp(int A, int B) {
  // A 128 with B 128 gives 128 + 256 - 256 = 128.
  return B8(ClampInt(A + 2 * B - 256, 0, 255));
}
uint8_t ExclusiveOr(int A, int B) {
  return B8(A ^ B);
}

// Indexed by mode number, so the order must match the TBlendMode enumerators and hold
// kBlendModeCount entries.
constexpr TBlender::TBlendFunction kFunctions[kBlendModeCount] = {
    Normal,
    Average,
    Multiply,
    Screen,
    Darken,
    Lighten,
    Difference,
    Negation,
    Exclusion,
    Overlay,
    HardLight,
    MidtoneDarken,
    SoftLight,
    ColorDodge,
    ColorBurn,
    InverseColorDodge,
    InverseColorBurn,
    SoftDodge,
    SoftBurn,
    Reflect,
    Glow,
    Freeze,
    Heat,
    Additive,
    Subtractive,
    Interpolation,
    Stamp,
    ExclusiveOr,
};

// Table of A (high byte of the index) and B: the base byte itself.
const uint8_t* IdentityTable() {
  static const std::unique_ptr<uint8_t[]> Table = [] {
    auto T = std::make_unique<uint8_t[]>(65536);
    // Row A is all A, so a lookup at (A << 8) | B returns A and leaves the base byte unchanged.
    for (int A = 0; A < 256; ++A) std::memset(T.get() + A * 256, A, 256);
    return T;
  }();
  return Table.get();
}

// The 24-bit working copy of a graphic: the graphic itself when it already is a
// 24-bit bitmap of the wanted size, else a converted copy of that size with the
// graphic at its top-left corner (the rest black).
const TBitmap& WorkingCopy(const TGraphic& Source, int Width, int Height,
                           std::unique_ptr<TBitmap>& Holder) {
  // Returning Source itself avoids a copy. Otherwise Holder owns the converted bitmap, so the
  // returned reference is valid only while the caller's Holder lives.
  const auto* Bitmap = dynamic_cast<const TBitmap*>(&Source);
  if (Bitmap && Bitmap->PixelFormat() == TPixelFormat::pf24bit && Bitmap->Width() == Width &&
      Bitmap->Height() == Height)
    return *Bitmap;
  Holder = std::make_unique<TBitmap>();
  if (Source.Width() == Width && Source.Height() == Height) {
    Holder->Assign(&Source);
    if (Holder->PixelFormat() != TPixelFormat::pf24bit)
      Holder->SetPixelFormat(TPixelFormat::pf24bit);
  } else {
    Holder->SetSize(Width, Height);
    Holder->Canvas().Draw(0, 0, Source);
  }
  return *Holder;
}

// Whole-row kernels for the modes whose formula needs no division by a pixel
// value: at full strength on all channels without a key colour every byte is
// f(A, B), which the compiler vectorises when f is inlined. Other cases go
// through the per-call table; both give the same bytes.
template <uint8_t (*F)(int, int)>
void DirectRow(const uint8_t* A, const uint8_t* L, uint8_t* D, int Count) {
  // Count is in bytes, not pixels: the caller passes W * 3, so the three channels are treated
  // alike.
  for (int I = 0; I < Count; ++I) D[I] = F(A[I], L[I]);
}

using TDirectRow = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int);

// Receives the mode already reduced modulo 128; modes left out here return nullptr and take the
// table path.
TDirectRow DirectKernel(int Mode) {
  switch (Mode) {
    case bmNormal:
      return DirectRow<Normal>;
    case bmAverage:
      return DirectRow<Average>;
    case bmMultiply:
      return DirectRow<Multiply>;
    case bmScreen:
      return DirectRow<Screen>;
    case bmDarken:
      return DirectRow<Darken>;
    case bmLighten:
      return DirectRow<Lighten>;
    case bmDifference:
      return DirectRow<Difference>;
    case bmNegation:
      return DirectRow<Negation>;
    case bmOverlay:
      return DirectRow<Overlay>;
    case bmSoftLight:
      return DirectRow<SoftLight>;
    case bmAdditive:
      return DirectRow<Additive>;
    case bmSubtractive:
      return DirectRow<Subtractive>;
    case bmStamp:
      return DirectRow<Stamp>;
    case bmExclusiveOr:
      return DirectRow<ExclusiveOr>;
    default:
      return nullptr;
  }
}

}  // namespace

uint8_t TBlender::MixByStrength(int A, int F, int Strength) {
  // Division truncates toward zero. A 100, F 200, Strength 128 gives 150; A 200, F 100, Strength 1
  // gives 200 + (-100 / 256) = 200.
  return Strength >= 256 ? B8(F) : B8(A + ((F - A) * Strength) / 256);
}

uint8_t TBlender::BlendValue(uint8_t Mode, int A, int B, int Strength) {
  const TBlendFunction Function = GetBlendFunction(Mode);
  return Function ? MixByStrength(A, Function(A, B), ClampInt(Strength, 0, 256)) : B8(A);
}

TBlender::TBlendFunction TBlender::GetBlendFunction(uint8_t Mode) {
  const int M = Mode % 128;
  // Modes 128 and up wrap around: 130 picks Multiply, like 2.
  return M < kBlendModeCount ? kFunctions[M] : nullptr;
}

void TBlender::Blend(uint8_t Mode, const TGraphic& Base, const TGraphic& Layer, TBitmap& Dest,
                     int32_t KeyColor, int32_t ReplaceColor, uint8_t Channels, int Strength) {
  const TBlendFunction Function = GetBlendFunction(Mode);
  // An unknown mode leaves Dest untouched and reports no progress.
  if (!Function) return;
  Strength = ClampInt(Strength, 0, 256);

  FLastPercent = 255;
  // Each ReportProgress result is stored back into FLastPercent and passed to the next call.
  FLastPercent = ReportProgress(this, 0, 0, FLastPercent, 100, OnBlendProgress);

  // Both inputs are padded to the larger width and height: a 100×50 base with an 80×60 layer gives
  // 100×60.
  const int W = std::max(Base.Width(), Layer.Width());
  const int H = std::max(Base.Height(), Layer.Height());
  std::unique_ptr<TBitmap> BaseHolder, LayerHolder;
  // BaseHolder and LayerHolder live until Blend returns, so both working-copy references stay
  // valid through the row passes.
  const TBitmap& BaseCopy = WorkingCopy(Base, W, H, BaseHolder);
  // A self blend (base and layer the same graphic) converts it once.
  const TBitmap& LayerCopy = &Layer == &Base ? BaseCopy : WorkingCopy(Layer, W, H, LayerHolder);

  // Dest may be the base or the layer itself: each pixel is read before it is
  // written, so then it is blended in place.
  if (&Dest != &BaseCopy && &Dest != &LayerCopy) {
    // Only a separate Dest is reset and set to 24 bits. An aliased Dest is a working copy, already
    // 24-bit at W×H, whose pixels are still needed as input.
    Dest.SetSize(0, 0);
    Dest.SetPixelFormat(TPixelFormat::pf24bit);
  }
  Dest.SetSize(W, H);

  // Rows are blended on every core; progress counts the rows done.
  auto RowProgress = [&](int Done) {
    // Done rows out of H map onto 0..H-1, with the last row reporting H - 1.
    FLastPercent = ReportProgress(this, Done - 1, 0, FLastPercent, H - 1, OnBlendProgress);
  };
  const bool Keyed = KeyColor != kNoColor;
  // The direct kernels ignore strength, channel choice and key, so they run only when none of
  // these would change the bytes.
  if (const TDirectRow Direct = DirectKernel(Mode % 128);
      Direct && Strength == 256 && (Channels & kAllChannels) == kAllChannels && !Keyed) {
    ParallelRows(
        H,
        [&](int Y) {
          // W * 3 bytes, since 24-bit rows hold three bytes per pixel.
          Direct(BaseCopy.ScanLine(Y), LayerCopy.ScanLine(Y), Dest.ScanLine(Y), W * 3);
        },
        RowProgress);
    FLastPercent = ReportProgress(this, 100, 0, FLastPercent, 100, OnBlendProgress);
    return;
  }

  // One table of the final byte for every (A, B): the mode and the strength
  // applied once per call, not once per pixel.
  std::unique_ptr<uint8_t[]> Table = std::make_unique<uint8_t[]>(65536);
  // For Multiply at Strength 128, A 200 and B 100: f = 20000 >> 8 = 78, and the stored byte is 200
  // + (-122·128) / 256 = 139.
  for (int A = 0; A < 256; ++A) {
    uint8_t* Row = Table.get() + A * 256;
    for (int B = 0; B < 256; ++B) Row[B] = MixByStrength(A, Function(A, B), Strength);
  }
  // Unselected channels look up the identity table and keep the base byte.
  const uint8_t* Identity = IdentityTable();
  // Bytes are blue, green, red; channel bits are red 1, green 2, blue 4.
  const uint8_t* TBlue = (Channels & kChannelBlue) ? Table.get() : Identity;
  const uint8_t* TGreen = (Channels & kChannelGreen) ? Table.get() : Identity;
  const uint8_t* TRed = (Channels & kChannelRed) ? Table.get() : Identity;

  // Keyed only tests KeyColor != -1, and a pixel can match only a non-negative key, so any other
  // negative key runs the keyed loop without matching.
  const bool KeyMatches = KeyColor >= 0;
  // Stored as blue, green, red so it can be copied straight into a 24-bit pixel.
  const uint8_t Replace[3] = {GetBValue(ReplaceColor), GetGValue(ReplaceColor),
                              GetRValue(ReplaceColor)};

  auto Row = [&](int Y) {
    const uint8_t* A = BaseCopy.ScanLine(Y);
    const uint8_t* L = LayerCopy.ScanLine(Y);
    uint8_t* D = Dest.ScanLine(Y);
    if (!Keyed) {
      for (int X = 0; X < W; ++X, A += 3, L += 3, D += 3) {
        const uint8_t A0 = A[0], A1 = A[1], A2 = A[2];
        D[0] = TBlue[(A0 << 8) | L[0]];
        D[1] = TGreen[(A1 << 8) | L[1]];
        D[2] = TRed[(A2 << 8) | L[2]];
      }
      return;
    }
    for (int X = 0; X < W; ++X, A += 3, L += 3, D += 3) {
      // Packs the layer pixel like a platform colour, with red in the low byte, to compare it with
      // KeyColor; white is 0xFFFFFF either way.
      const int32_t LayerColor = L[2] | (L[1] << 8) | (L[0] << 16);
      if (KeyMatches && LayerColor == KeyColor) {
        // A keyed pixel skips the blend entirely, so strength and channel choice do not apply to
        // it.
        if (ReplaceColor == kNoColor) {
          // When Dest is the base, D equals A and the pixel already holds the base; memcpy also
          // needs distinct buffers.
          if (D != A) std::memcpy(D, A, 3);
        } else {
          std::memcpy(D, Replace, 3);
        }
        continue;
      }
      const uint8_t A0 = A[0], A1 = A[1], A2 = A[2];
      D[0] = TBlue[(A0 << 8) | L[0]];
      D[1] = TGreen[(A1 << 8) | L[1]];
      D[2] = TRed[(A2 << 8) | L[2]];
    }
  };
  // Each row reads and writes only its own scanlines, so rows can run on separate cores.
  ParallelRows(H, Row, RowProgress);
  FLastPercent = ReportProgress(this, 100, 0, FLastPercent, 100, OnBlendProgress);
}

void TBlender::BlendInto(uint8_t Mode, const TGraphic& Base, const TGraphic& Layer, TBitmap& Dest,
                         int32_t KeyColor, int32_t ReplaceColor, uint8_t Channels, int Strength) {
  TBitmap Fresh;
  // Going through Fresh means Dest receives the result even when it is Base or Layer. An unknown
  // mode assigns the empty Fresh to Dest.
  Blend(Mode, Base, Layer, Fresh, KeyColor, ReplaceColor, Channels, Strength);
  Dest.Assign(&Fresh);
}

void TBlender::BlendScreenKeyed(const TGraphic& Base, const TBitmap& Layer, int32_t KeyColor,
                                TBitmap& Dest) {
  Blend(bmScreen, Base, Layer, Dest, KeyColor, kNoColor, kAllChannels, 256);
}

void TBlender::GradientFill(TCanvas& Canvas, TColor StartColor, TColor EndColor, const TRect& R,
                            uint8_t Kind, int Steps) {
  // Steps 0 would divide by zero in 50.0 / Steps below.
  if (Steps == 0) Steps = 1;
  const int W = R.Width(), H = R.Height();
  StartColor &= 0xFFFFFF;
  EndColor &= 0xFFFFFF;
  const int S[3] = {GetRValue(StartColor), GetGValue(StartColor), GetBValue(StartColor)};
  const int D[3] = {GetRValue(EndColor) - S[0], GetGValue(EndColor) - S[1],
                    GetBValue(EndColor) - S[2]};

  // With Steps ≤ 50 the strips may not reach the far edge, so the rest is pre-filled with
  // EndColor. Steps 25 with width 200 gives Rw = 100, and the right half stays EndColor.
  Canvas.Brush.Color = Steps <= 50 ? EndColor : StartColor;
  Canvas.FillRect(R);

  const int Rw = static_cast<int>(std::nearbyint(W / (50.0 / Steps)));
  const int Rh = static_cast<int>(std::nearbyint(H / (50.0 / Steps)));
  if (Kind > 2) return;
  for (int I = 0; I < 256; ++I) {
    Canvas.Brush.Color =
        RGB(B8(S[0] + (I * D[0]) / 255), B8(S[1] + (I * D[1]) / 255), B8(S[2] + (I * D[2]) / 255));
    TRect Strip = R;
    switch (Kind) {
      case 0:
        Strip.Left = R.Left + (I * Rw) / 256;
        Strip.Right = R.Left + ((I + 1) * Rw) / 256;
        break;
      case 1:
        Strip.Top = R.Top + (I * Rh) / 256;
        Strip.Bottom = R.Top + ((I + 1) * Rh) / 256;
        break;
      default: {
        // Frames shrink inward and each is drawn over the previous one, so only a ring of one
        // step's width stays visible per colour.
        const int Dx = (I * Rw) / 256, Dy = (I * Rh) / 256;
        Strip = Rect(R.Left + Dx, R.Top + Dy, R.Right - Dx, R.Bottom - Dy);
        break;
      }
    }
    Canvas.FillRect(Strip);
  }
}

void TBlender::Polarize(const TGraphic* Source, TGraphic* Dest, TColor StartColor, TColor EndColor,
                        uint8_t Kind, int Steps) {
  if (!Source || !Dest) return;
  if (StartColor == clNone) StartColor = RGB(97, 148, 231);
  // The gradient matches Source's size, so the multiply blend needs no padding.
  TBitmap Gradient(Source->Width(), Source->Height(), TPixelFormat::pf24bit);
  GradientFill(Gradient.Canvas(), StartColor, EndColor,
               Rect(0, 0, Gradient.Width(), Gradient.Height()), Kind, Steps);
  TBitmap Result;
  // Blending into Result before assigning lets Dest be the same graphic as Source.
  Blend(bmMultiply, *Source, Gradient, Result, kNoColor, kNoColor, kAllChannels, 256);
  Dest->Assign(&Result);
}

void TBlender::BlendResizedLayer(const TBitmap& Base, const TBitmap& Layer, TColor Color,
                                 TBitmap& Dest) {
  TDibGraphic Raster;
  Raster.Assign(&Layer);
  // An empty base skips resizing; Blend then pads the output to the layer's size.
  if (!Base.Empty() && (Raster.Width() != Base.Width() || Raster.Height() != Base.Height())) {
    TResizeTransform Resize;
    Resize.SetWidth(Base.Width());
    Resize.SetHeight(Base.Height());
    Resize.Apply(Raster);
  }
  Blend(bmScreen, Base, Raster, Dest, 0xFFFFFF, Color, kAllChannels, 256);
}

}  // namespace vev
