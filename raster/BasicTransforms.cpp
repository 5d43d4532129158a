/*
 * Implements five image transforms on TDibGraphic: 1-bit anti-aliasing to grey, 3 x 3 convolution
 * with an emboss kernel, negative, gamma correction and conversion to grey. Most work through
 * ApplyOnDest, which returns early when EmptySource reports an empty source, builds Dest from the
 * source, and fills it row by row between BeginProgress and EndProgress. Convolution and grey
 * conversion spread rows over ParallelRows with a separate progress callback. The negative
 * overrides Apply and changes the graphic in place.
 */
#include "raster/BasicTransforms.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "raster/DibGraphic.h"
#include "raster/ParallelRows.h"
#include "raster/ZazuvazaError.h"

namespace vev {

// --- Anti-alias ---

void TAntiAliasTransform::Apply(TDibGraphic& Graphic) {
  // Only 1-bit images are anti-aliased; any other format is left as it is.
  if (Graphic.IsEmpty() || Graphic.ImageFormat() != ifBlackWhite) return;
  TImageTransform::Apply(Graphic);
}

void TAntiAliasTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  if (EmptySource(Source, Dest)) return;
  if (Source.ImageFormat() != ifBlackWhite) {
    Dest.Assign(&Source);
    return;
  }
  const int SW = Source.Width(), SH = Source.Height();
  // A zero FWidth or FHeight keeps the source's size; any other value scales the output to it.
  const int W = FWidth ? FWidth : SW;
  const int H = FHeight ? FHeight : SH;
  Dest.NewImage(W, H, ifGray256, nullptr, Source.HorizontalDpi(), Source.VerticalDpi());

  // Column starts (the end of column i is the start of column i + 1,
  // excluded) and row starts (the end row included).
  std::vector<int> Cx(static_cast<size_t>(W) + 1), Ry(static_cast<size_t>(H) + 1);
  const double XRatio = static_cast<double>(SW) / W, YRatio = static_cast<double>(SH) / H;
  // With SW 10 and W 4 the ratio is 2.5 and Cx becomes 0, 2, 5, 7, 10, so the columns are 0-1,
  // 2-4, 5-6 and 7-9.
  for (int I = 0; I < W; ++I) Cx[static_cast<size_t>(I)] = static_cast<int>(SafeTrunc(XRatio * I));
  Cx[static_cast<size_t>(W)] = SW;
  for (int K = 0; K < H; ++K) Ry[static_cast<size_t>(K)] = static_cast<int>(SafeTrunc(YRatio * K));
  // Row ranges include their end, so neighbouring output rows share a boundary source row, and the
  // last range ends at SH - 1 to stay inside the image.
  Ry[static_cast<size_t>(H)] = SH - 1;

  BeginProgress();
  for (int K = 0; K < H; ++K) {
    uint8_t* Out = Dest.ScanLine(K);
    const int Y0 = Ry[static_cast<size_t>(K)], Y1 = Ry[static_cast<size_t>(K) + 1];
    for (int I = 0; I < W; ++I) {
      const int X0 = Cx[static_cast<size_t>(I)];
      // Every output pixel covers at least one source column.
      const int X1 = IntMax(Cx[static_cast<size_t>(I) + 1], X0 + 1);
      int U = 0, Z = 0;
      for (int Y = Y0; Y <= Y1; ++Y) {
        const uint8_t* Row = Source.ScanLine(Y);
        for (int X = X0; X < X1; ++X) {
          ++U;
          if (((Row[X >> 3] >> (7 - (X & 7))) & 1) == 0) ++Z;
        }
      }
      int Grey;
      // Bits are read most significant first, and Z counts the 0 bits among the U covered pixels.
      // Fewer than an eighth 1 bits gives 0 and fewer than an eighth 0 bits gives 255. Anything
      // else is the 1-bit share: U 16 and Z 8 give 8 * 255 / 16 = 127, while Z 1 gives 255.
      if (Z == 0)
        Grey = 255;
      else if (Z == U || U / 8 > U - Z)
        Grey = 0;
      else if (U / 8 > Z)
        Grey = 255;
      else
        Grey = (U - Z) * 255 / U;
      Out[I] = static_cast<uint8_t>(Grey);
    }
    StepProgress(K, H);
  }
  EndProgress();
}

// --- 3 x 3 convolution ---

TConvolutionTransform::TConvolutionTransform() : FKernel{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}} {}

TEmbossTransform::TEmbossTransform() {
  const int8_t Emboss[3][3] = {{-1, -1, 0}, {-1, 1, 1}, {0, 1, 1}};
  // The emboss weights add up to 1, so a flat area keeps its value, and with divisor 1 the sum is
  // clamped straight to 0 .. 255.
  std::memcpy(FKernel, Emboss, sizeof FKernel);
  FKernelDivisor = 1;
}

void TConvolutionTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  if (EmptySource(Source, Dest)) return;
  const int W = Source.Width(), H = Source.Height();
  // Below 3 x 3 there is no inner pixel to filter, so the source is copied.
  if (W < 3 || H < 3) {
    Dest.Assign(&Source);
    return;
  }
  // Colour values of the source as true-colour rows; the border is copied
  // with them and the inner pixels replaced below.
  ExpandToTrueColor(Source, Dest);
  TDibGraphic Holder;
  const TDibGraphic& In = TrueColorOf(Source, Holder);
  // A zero divisor is taken as 1 instead of dividing by zero.
  const int Divisor = FKernelDivisor == 0 ? 1 : FKernelDivisor;

  FLastPercent = 255;
  FLastPercent = ReportProgress(this, 0, 0, FLastPercent, 100, OnProgress);
  int Kernel[3][3];
  for (int R = 0; R < 3; ++R)
    for (int C = 0; C < 3; ++C) Kernel[R][C] = FKernel[R][C];
  // Inner rows 1 .. H - 2, each on its own of the source rows.
  ParallelRows(
      H - 2,
      [&](int Inner) {
        const int Y = Inner + 1;
        // Neighbours are read from In, never from Dest, so no row sees already filtered values,
        // and each task writes only its own Dest row.
        const uint8_t* Rows[3] = {In.ScanLine(Y - 1), In.ScanLine(Y), In.ScanLine(Y + 1)};
        uint8_t* Out = Dest.ScanLine(Y);
        // J walks the bytes of pixels 1 .. W - 2. A neighbour pixel lies 3 bytes away, so each
        // colour channel is filtered on its own. W 5 gives J 3 .. 11, which covers pixels 1 to 3.
        for (int J = 3; J < (W - 1) * 3; ++J) {
          int S = 0;
          for (int R = 0; R < 3; ++R)
            for (int C = 0; C < 3; ++C) S += Kernel[R][C] * Rows[R][J + (C - 1) * 3];
          // A negative divisor makes every non-negative sum 0 or less: black.
          Out[J] = static_cast<uint8_t>(S < 0 ? 0 : ClampInt(S / Divisor, 0, 255));
        }
      },
      [&](int Done) {
        FLastPercent = ReportProgress(this, Done, 1, FLastPercent, H - 2, OnProgress);
      });
  EndProgress();
}

// --- Negative ---

void TNegativeTransform::Apply(TDibGraphic& Graphic) {
  if (Graphic.IsEmpty()) return;
  const int H = Graphic.Height();
  BeginProgress();
  switch (Graphic.ImageFormat()) {
    case ifBlackWhite:
    case ifGray16:
    case ifGray256:
    case ifTrueColor: {
      // Every stored byte complemented: palette indices of the grey formats,
      // 255 - component of true colour.
      const size_t Bytes = static_cast<size_t>(Graphic.BytesPerLine());
      for (int Y = 0; Y < H; ++Y) {
        uint8_t* Row = Graphic.ScanLine(Y);
        for (size_t I = 0; I < Bytes; ++I) Row[I] = static_cast<uint8_t>(~Row[I]);
        StepProgress(Y, H);
      }
      break;
    }
    case ifColor16:
    case ifColor256: {
      // Indexed colour keeps its pixels and complements the palette instead.
      TLogPalette Palette = Graphic.LogPalette();
      for (int I = 0; I < Palette.palNumEntries; ++I) {
        TPaletteEntry& E = Palette.palPalEntry[I];
        E.peRed = static_cast<uint8_t>(255 - E.peRed);
        E.peGreen = static_cast<uint8_t>(255 - E.peGreen);
        E.peBlue = static_cast<uint8_t>(255 - E.peBlue);
      }
      // NewImage replaces the pixel data, so the bits are saved before it and copied back after.
      std::vector<uint8_t> Pixels(Graphic.Bits(), Graphic.Bits() + Graphic.ImageSize());
      const int HDpi = Graphic.HorizontalDpi(), VDpi = Graphic.VerticalDpi();
      Graphic.NewImage(Graphic.Width(), H, Graphic.ImageFormat(), &Palette, HDpi, VDpi);
      std::memcpy(Graphic.Bits(), Pixels.data(), Pixels.size());
      break;
    }
  }
  EndProgress();
  NotifyChanged(Graphic);
}

// --- Gamma ---

void TGammaTransform::SetGammaValue(double Value) {
  FGammaValue = static_cast<double>(ClampFloat(Value, 0.1L, 7.0L));
}

std::array<uint8_t, 256> TGammaTransform::GammaTable(double Gamma) {
  std::array<uint8_t, 256> T{};
  const long double Exponent = 1.0L / Gamma;
  // T[0] stays 0 from the zero-initialised table. For gamma 2, entry 64 is (64 / 255) ^ 0.5 * 255
  // = 127.75, rounded to 128.
  for (int I = 1; I < 256; ++I) {
    const long double V =
        std::nearbyint(Power(static_cast<long double>(I) / 255.0L, Exponent) * 255.0L);
    T[static_cast<size_t>(I)] = static_cast<uint8_t>(ClampFloat(V, 0, 255));
  }
  return T;
}

void TGammaTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  if (EmptySource(Source, Dest)) return;
  const std::array<uint8_t, 256> T = GammaTable(FGammaValue);
  ExpandToTrueColor(Source, Dest);
  const int W = Dest.Width(), H = Dest.Height();
  BeginProgress();
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Row = Dest.ScanLine(Y);
    // Only the W * 3 pixel bytes of each row are mapped; any bytes after them are left alone.
    for (int J = 0; J < W * 3; ++J) Row[J] = T[Row[J]];
    StepProgress(Y, H);
  }
  EndProgress();
}

// --- Convert to grey ---

TGreyWeights::TGreyWeights(double Red, double Green, double Blue) {
  // Weights are scaled by 1000 and rounded, and each table holds the weight times every byte
  // value: red 0.299 gives 299, and FRed[200] is 59800.
  const int64_t Wr = SafeTrunc(std::nearbyint(Red * 1000));
  const int64_t Wg = SafeTrunc(std::nearbyint(Green * 1000));
  const int64_t Wb = SafeTrunc(std::nearbyint(Blue * 1000));
  for (int V = 0; V < 256; ++V) {
    FRed[V] = Wr * V;
    FGreen[V] = Wg * V;
    FBlue[V] = Wb * V;
  }
}

void TGreyWeights::Row(const uint8_t* Bgr, uint8_t* Out, int Width) const {
  // Rows are stored blue, green, red, so byte 2 is passed as red and byte 0 as blue.
  for (int X = 0; X < Width; ++X, Bgr += 3) Out[X] = Grey(Bgr[2], Bgr[1], Bgr[0]);
}

void TConvertToGrayTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  if (EmptySource(Source, Dest)) return;
  const int W = Source.Width(), H = Source.Height();
  Dest.NewImage(W, H, FTargetFormat, nullptr, Source.HorizontalDpi(), Source.VerticalDpi());

  const TGreyWeights Weights(FRedWeight, FGreenWeight, FBlueWeight);
  auto Grey = [&Weights](unsigned R, unsigned G, unsigned B) { return Weights.Grey(R, G, B); };
  // Grey of each palette entry of an indexed source.
  uint8_t PaletteGrey[256] = {};
  // Every format other than true colour is read through its palette with GetPixelIndex.
  const bool Indexed = Source.ImageFormat() != ifTrueColor;
  if (Indexed) {
    const TLogPalette& P = Source.LogPalette();
    for (int I = 0; I < P.palNumEntries; ++I)
      PaletteGrey[I] =
          Grey(P.palPalEntry[I].peRed, P.palPalEntry[I].peGreen, P.palPalEntry[I].peBlue);
  }
  // The stored value of each grey in the target: the nearest palette index.
  uint8_t Target[256];
  // Target maps each grey level to Dest's nearest palette index; 24-bit targets skip it and store
  // the grey in all three bytes.
  for (int G = 0; G < 256; ++G)
    Target[G] = static_cast<uint8_t>(Dest.NearestIndex(
        RgbValue(static_cast<uint8_t>(G), static_cast<uint8_t>(G), static_cast<uint8_t>(G))));
  const int TargetBits = BitsPerPixel(FTargetFormat);

  BeginProgress();
  ParallelRows(
      H,
      [&](int Y) {
        std::vector<uint8_t> Line(static_cast<size_t>(W));
        if (Indexed) {
          for (int X = 0; X < W; ++X)
            Line[static_cast<size_t>(X)] = PaletteGrey[Source.GetPixelIndex(X, Y)];
        } else {
          Weights.Row(Source.ScanLine(Y), Line.data(), W);
        }
        uint8_t* D = Dest.ScanLine(Y);
        if (TargetBits == 24) {
          for (int X = 0; X < W; ++X, D += 3) D[0] = D[1] = D[2] = Line[static_cast<size_t>(X)];
        } else if (TargetBits == 8) {
          for (int X = 0; X < W; ++X) D[X] = Target[Line[static_cast<size_t>(X)]];
        } else {
          // Formats below 8 bits pack several pixels into a byte, so they are set one by one
          // through SetPixelIndex.
          for (int X = 0; X < W; ++X)
            Dest.SetPixelIndex(X, Y, Target[Line[static_cast<size_t>(X)]]);
        }
      },
      [&](int Done) { StepProgress(Done - 1, H); });
  EndProgress();
}

}  // namespace vev
