/*
 * Reads and writes PNG pictures through libpng on the platform's streams, keeping gamma,
 * background, transparency and resolution in the graphic's fields. Reading checks the signature,
 * gets the header from the shared codec, collects the optional chunks and palette, sizes the
 * raster with NewImage and fills it by one of three row paths: two-bit unpacking, alpha
 * compositing, or rows decoded straight into scan lines. Saving maps the raster format to a colour
 * type, writes header and chunks, then every row per interlace pass.
 */
#include "formats/PngGraphic.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "formats/FormatErrors.h"
#include "formats/FormatStreams.h"
#include "formats/PngCodec.h"
#include "platform/ImageLimits.h"
#include "platform/Warnings.h"
#include "raster/ZazuvazaError.h"

namespace vev {

namespace {

// The io pointer is the stream passed to png_set_write_fn in SaveToStream.
void PngWrite(png_structp Png, png_bytep Data, size_t Length) {
  static_cast<TStream*>(png_get_io_ptr(Png))->WriteBuffer(Data, static_cast<int64_t>(Length));
}

void PngFlush(png_structp) {}

// The library's write structures, freed also when an error passes.
struct TPngWrite {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPngWrite() { png_destroy_write_struct(&Png, Info ? &Info : nullptr); }
};

// Red, green and blue from bits 16, 8 and 0, weighted 299, 587 and 114 per thousand, each term
// truncated: white gives 76 + 149 + 29 = 254.
uint8_t Luminance(TColorValue C) {
  return static_cast<uint8_t>(((C >> 16) & 255) * 299 / 1000 + ((C >> 8) & 255) * 587 / 1000 +
                              (C & 255) * 114 / 1000);
}

}  // namespace

bool TPngGraphic::CanLoadFromStream(TStream& Stream) {
  uint8_t Sig[8];
  const int64_t N = Stream.Read(Sig, 8);
  Stream.Seek(-N, TSeekOrigin::soCurrent);
  return N == 8 && png_sig_cmp(Sig, 0, 8) == 0;
}

// PNG settings are copied only from another PNG graphic other than this one; the pixels come
// through the base class in every case.
void TPngGraphic::Assign(const TPersistent* Source) {
  if (const auto* Other = dynamic_cast<const TPngGraphic*>(Source); Other && Other != this) {
    FGamma = Other->FGamma;
    FBackgroundColor = Other->FBackgroundColor;
    FPngTransparentColor = Other->FPngTransparentColor;
    FUseBackgroundColor = Other->FUseBackgroundColor;
    FCompressionLevel = Other->FCompressionLevel;
    FInterlaced = Other->FInterlaced;
    FHasBackground = Other->FHasBackground;
    FTransparent = Other->FTransparent;
  }
  TDibGraphic::Assign(Source);
}

// --- Reading ---

namespace {

// The samples are kept as stored: a display correction here would change the
// pixels that a later save writes back under the same gamma. The file's gamma
// is kept in Gamma so that saving writes it again.
void ReadGamma(const TPngRead& R, const TPngHeader& H, TPngGraphic& G) {
  int Intent = 0;
  // Gamma is set only without an sRGB chunk and with more than two bits per sample; a missing or
  // non-positive gAMA value falls back to 0.5.
  if (!png_get_sRGB(R.Png, R.Info, &Intent) && H.Depth > 2) {
    double FileGamma = 0;
    G.SetGamma(png_get_gAMA(R.Png, R.Info, &FileGamma) && FileGamma > 0 ? FileGamma : 0.5);
  }
}

// The colour of a background chunk: a palette entry, a colour or a grey
// scaled from the file's depth.
bool FileBackgroundColour(const TPngRead& R, const TPngHeader& H, TColorValue& Colour) {
  png_color_16p B = nullptr;
  if (!png_get_bKGD(R.Png, R.Info, &B) || !B) return false;
  // Sixteen-bit samples are narrowed to eight bits by ReadPngHeader, so the chunk's values are
  // shifted down to match.
  const int Shift = H.Depth == 16 ? 8 : 0;
  if (H.ColorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp Plte = nullptr;
    int N = 0;
    // An index outside the palette leaves Colour as it was, yet the function still reports a
    // background.
    if (png_get_PLTE(R.Png, R.Info, &Plte, &N) && B->index < N)
      Colour = RgbValue(Plte[B->index].red, Plte[B->index].green, Plte[B->index].blue);
  } else if (H.ColorType & PNG_COLOR_MASK_COLOR) {
    Colour =
        RgbValue(static_cast<uint8_t>(B->red >> Shift), static_cast<uint8_t>(B->green >> Shift),
                 static_cast<uint8_t>(B->blue >> Shift));
  } else {
    // Greys are stretched from the file's range to 0..255, clamped first: at depth 4 a grey of 10
    // gives 10 * 255 / 15 = 170.
    const int Max = (1 << (H.Depth == 16 ? 8 : H.Depth)) - 1;
    const uint8_t Grey = static_cast<uint8_t>(std::min(Max, B->gray >> Shift) * 255 / Max);
    Colour = RgbValue(Grey, Grey, Grey);
  }
  return true;
}

// A background chunk becomes BackgroundColor and marks the picture as
// transparent. Returns the colour alpha is composited over: the file's
// background unless UseBackgroundColor asks for BackgroundColor as it was,
// which is also the colour used without a background chunk.
TColorValue ReadBackground(const TPngRead& R, const TPngHeader& H, TPngGraphic& G) {
  // Captured before a chunk overwrites BackgroundColor, so UseBackgroundColor can still pick the
  // previous colour.
  const TColorValue Mine = G.BackgroundColor();
  TColorValue Colour = Mine;
  if (FileBackgroundColour(R, H, Colour)) {
    G.SetBackgroundColor(Colour);
    G.SetHasBackground(true);
    G.SetIsTransparent(true);
  }
  return G.HasBackground() && !G.UseBackgroundColor() ? G.BackgroundColor() : Mine;
}

// Dots per inch from pixels per metre; 0 without a physical-size chunk in
// metres or beyond 65535.
void ReadResolution(const TPngRead& R, int (&Dpi)[2]) {
  png_uint_32 Ppm[2] = {0, 0};
  int Unit = 0;
  if (png_get_pHYs(R.Png, R.Info, &Ppm[0], &Ppm[1], &Unit) && Unit == PNG_RESOLUTION_METER)
    for (int K = 0; K < 2; ++K) {
      // One inch is 0.0254 metres: 3780 pixels per metre gives 96.012, rounded to 96.
      const double D = std::nearbyint(Ppm[K] * 0.0254);
      Dpi[K] = D > 65535 ? 0 : static_cast<int>(D);
    }
}

void StartRows(const TPngRead& R, TPngHeader& H) {
  // libpng gives the number of Adam7 passes; any interlace value other than none or Adam7 is
  // refused.
  if (H.Interlace == PNG_INTERLACE_ADAM7)
    H.Passes = png_set_interlace_handling(R.Png);
  else if (H.Interlace != PNG_INTERLACE_NONE)
    throw EPNGError("Interlace type not valid");
  // Must follow the transforms set in ReadPngHeader and here, so that png_get_rowbytes later
  // reports the transformed row size.
  png_read_update_info(R.Png, R.Info);
}

bool ReadPalette(const TPngRead& R, const TPngHeader& H, TLogPalette& Pal) {
  if (H.ColorType != PNG_COLOR_TYPE_PALETTE) return false;
  png_colorp Plte = nullptr;
  int N = 0;
  if (!png_get_PLTE(R.Png, R.Info, &Plte, &N) || N < 1) throw EPNGError("png_get_PLTE failed");
  Pal.palVersion = kPaletteVersion;
  // At most 256 entries are taken; the fourth byte of each entry is 0.
  Pal.palNumEntries = static_cast<uint16_t>(std::min(N, 256));
  for (int K = 0; K < Pal.palNumEntries; ++K)
    Pal.palPalEntry[K] = {Plte[K].red, Plte[K].green, Plte[K].blue, 0};
  return true;
}

// Every pass of rows through Row(Y), which gives the buffer row Y is read into;
// After(Y) runs on each row of a file that is not interlaced.
template <class TRowOf, class TAfter>
void ReadPasses(const TPngRead& R, const TPngHeader& H, TProgressReporter& P, TRowOf Row,
                TAfter After) {
  const int Height = static_cast<int>(H.Height);
  const int64_t Total = static_cast<int64_t>(Height) * H.Passes;
  for (int Pass = 0; Pass < H.Passes; ++Pass)
    for (int Y = 0; Y < Height; ++Y) {
      png_read_row(R.Png, Row(Y), nullptr);
      // After runs only with one pass, because an interlaced row is incomplete until the last pass
      // has been read.
      if (H.Passes == 1) After(Y);
      P.Report(static_cast<int64_t>(Pass) * Height + Y, 0, Total);
    }
}

// Two-bit rows are unpacked into the 4-bit raster: grey v becomes 5 v (0, 5,
// 10, 15 of the 16 greys), palette indices stay.
void ReadTwoBitRows(const TPngRead& R, const TPngHeader& H, TDibGraphic& G, TProgressReporter& P) {
  const size_t RowBytes = png_get_rowbytes(R.Png, R.Info);
  // The packed rows are buffered in full and unpacked after all passes, since a row is complete
  // only after the last pass.
  std::vector<uint8_t> Image(RowBytes * H.Height);
  auto RowOf = [&](int Y) { return Image.data() + RowBytes * static_cast<size_t>(Y); };
  ReadPasses(R, H, P, RowOf, [](int) {});
  const int Mul = H.ColorType == PNG_COLOR_TYPE_GRAY ? 5 : 1;
  for (int Y = 0; Y < static_cast<int>(H.Height); ++Y) {
    const uint8_t* Src = RowOf(Y);
    uint8_t* Dst = G.ScanLine(Y);
    for (png_uint_32 X = 0; X < H.Width; ++X) {
      // Pixel X lies in byte X / 4, highest bits first: X = 5 takes bits 5..4 of byte 1; a grey of
      // 3 becomes 15, and even X fills the high nibble of the output byte.
      const int V = ((Src[X >> 2] >> (6 - 2 * (X & 3))) & 3) * Mul;
      uint8_t& B = Dst[X >> 1];
      B = (X & 1) ? static_cast<uint8_t>((B & 0xF0) | V)
                  : static_cast<uint8_t>((B & 0x0F) | (V << 4));
    }
  }
}

// Rows with alpha (blue, green, red, alpha or grey, alpha) are read into a
// buffer, the whole image when interlaced, and composited over Under into the
// raster.
void ReadAlphaRows(const TPngRead& R, const TPngHeader& H, TColorValue Under, TDibGraphic& G,
                   TProgressReporter& P) {
  const int Channels = H.Format == ifTrueColor ? 3 : 1;
  const size_t RowBytes = png_get_rowbytes(R.Png, R.Info);
  // The row must hold exactly one alpha byte beyond the colour channels per pixel, because Compose
  // steps through Src by that count.
  if (RowBytes != static_cast<size_t>(H.Width) * (Channels + 1))
    throw EPNGError("PNG file is not valid or corrupted");
  // Without interlacing one row buffer is reused; interlaced files need the whole image, as passes
  // fill each row in parts.
  std::vector<uint8_t> Buffer(RowBytes * (H.Passes > 1 ? H.Height : 1));
  auto RowOf = [&](int Y) {
    return Buffer.data() + (H.Passes > 1 ? RowBytes * static_cast<size_t>(Y) : 0);
  };
  // Under is split into the raster's blue, green, red byte order; grey images use its luminance
  // instead.
  uint8_t Bg[3] = {static_cast<uint8_t>(Under), static_cast<uint8_t>(Under >> 8),
                   static_cast<uint8_t>(Under >> 16)};
  if (Channels == 1) Bg[0] = Luminance(Under);
  auto Compose = [&](int Y) {
    const uint8_t* Src = RowOf(Y);
    uint8_t* Dst = G.ScanLine(Y);
    for (png_uint_32 X = 0; X < H.Width; ++X, Src += Channels + 1) {
      const unsigned A = Src[Channels];
      for (int C = 0; C < Channels; ++C)
        Dst[X * Channels + C] = static_cast<uint8_t>((Src[C] * A + Bg[C] * (255 - A) + 127) / 255);
    }
  };
  ReadPasses(R, H, P, RowOf, Compose);
  if (H.Passes > 1)
    for (int Y = 0; Y < static_cast<int>(H.Height); ++Y) Compose(Y);
}

// Rows without alpha are decoded straight into the raster's rows.
void ReadPlainRows(const TPngRead& R, const TPngHeader& H, TDibGraphic& G, TProgressReporter& P) {
  // libpng writes rows straight into the scan lines, so a row longer than the raster line is
  // refused.
  if (png_get_rowbytes(R.Png, R.Info) > static_cast<size_t>(G.BytesPerLine()))
    throw EPNGError("PNG file is not valid or corrupted");
  ReadPasses(
      R, H, P, [&G](int Y) { return G.ScanLine(Y); }, [](int) {});
}

}  // namespace

void TPngGraphic::ReadImage(TStream& Stream, int) {
  TProgressReporter P(this, OnProgress);
  P.Percent(0);
  CheckPngSignature(Stream);
  TPngRead R;
  OpenPngReader(R, Stream);
  TPngHeader H = ReadPngHeader(R);
  ReadGamma(R, H, *this);
  const TColorValue Under = ReadBackground(R, H, *this);
  int Dpi[2] = {0, 0};
  ReadResolution(R, Dpi);
  StartRows(R, H);
  TLogPalette Pal;
  const bool HasPalette = ReadPalette(R, H, Pal);
  NewImage(static_cast<int>(H.Width), static_cast<int>(H.Height), H.Format,
           HasPalette ? &Pal : nullptr, Dpi[0], Dpi[1]);
  if (H.Depth == 2)
    ReadTwoBitRows(R, H, *this, P);
  else if (H.ColorType & PNG_COLOR_MASK_ALPHA)
    ReadAlphaRows(R, H, Under, *this, P);
  else
    ReadPlainRows(R, H, *this, P);
  P.Percent(100);
}

void TPngGraphic::SaveToStream(TStream& Stream) {
  if (IsEmpty()) throw EPNGError("Cannot save an empty image");
  const TImageFormat F = ImageFormat();
  int ColorType;
  switch (F) {
    case ifBlackWhite:
    case ifGray16:
    case ifGray256:
      ColorType = PNG_COLOR_TYPE_GRAY;
      break;
    case ifColor16:
    case ifColor256:
      ColorType = PNG_COLOR_TYPE_PALETTE;
      break;
    case ifTrueColor:
      ColorType = PNG_COLOR_TYPE_RGB;
      break;
    default:
      throw EZazuvazaError("Internal error: Invalid image format");
  }
  if (FTransparent && ColorType == PNG_COLOR_TYPE_GRAY)
    throw EPNGError(
        "Gray scale transparent PNG images are not supported.\rUse the ifColor16 or ifColor256 "
        "image format "
        "instead.");
  TProgressReporter P(this, OnProgress);
  P.Percent(0);
  TPngWrite Wr;
  Wr.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!Wr.Png) throw EPNGError("png_create_write_struct failed");
  Wr.Info = png_create_info_struct(Wr.Png);
  if (!Wr.Info) throw EPNGError("png_create_info_struct failed");
  png_set_write_fn(Wr.Png, &Stream, PngWrite, PngFlush);
  // The bit depth is the raster's bits per pixel capped at 8.
  const int Depth = std::min(BitsPerPixel(F), 8);
  png_set_IHDR(Wr.Png, Wr.Info, static_cast<png_uint_32>(Width()),
               static_cast<png_uint_32>(Height()), Depth, ColorType,
               FInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const TLogPalette& Pal = LogPalette();
  png_color Plte[256];
  // Only as many palette entries as the depth can index are written, for example 16 at depth 4.
  const int Entries = std::min<int>(Pal.palNumEntries, 1 << Depth);
  if (ColorType == PNG_COLOR_TYPE_PALETTE) {
    for (int K = 0; K < Entries; ++K)
      Plte[K] = {Pal.palPalEntry[K].peRed, Pal.palPalEntry[K].peGreen, Pal.palPalEntry[K].peBlue};
    png_set_PLTE(Wr.Png, Wr.Info, Plte, Entries);
  }
  // Dots per inch become pixels per metre: 96 / 0.0254 = 3779.53, rounded to 3780.
  png_set_pHYs(Wr.Png, Wr.Info, static_cast<png_uint_32>(std::nearbyint(HorizontalDpi() / 0.0254)),
               static_cast<png_uint_32>(std::nearbyint(VerticalDpi() / 0.0254)),
               PNG_RESOLUTION_METER);
  if (FGamma > 0) png_set_gAMA(Wr.Png, Wr.Info, FGamma);
  if (FHasBackground) {
    png_color_16 B{};
    // The background is written as the colour type takes it: a palette index, an 8-bit RGB triple,
    // or for grey the value NearestIndex gives.
    if (ColorType == PNG_COLOR_TYPE_PALETTE) {
      B.index = static_cast<png_byte>(NearestIndex(FBackgroundColor));
    } else if (ColorType == PNG_COLOR_TYPE_RGB) {
      B.red = static_cast<png_uint_16>((FBackgroundColor >> 16) & 255);
      B.green = static_cast<png_uint_16>((FBackgroundColor >> 8) & 255);
      B.blue = static_cast<png_uint_16>(FBackgroundColor & 255);
    } else {
      B.gray = NearestIndex(FBackgroundColor);
    }
    png_set_bKGD(Wr.Png, Wr.Info, &B);
  }
  png_byte Alpha[256];
  // One colour is transparent: an RGB triple for true colour, or an alpha table with only that
  // colour's index at 0; an index beyond the written entries writes no tRNS chunk.
  if (FTransparent) {
    if (ColorType == PNG_COLOR_TYPE_RGB) {
      png_color_16 T{};
      T.red = static_cast<png_uint_16>((FPngTransparentColor >> 16) & 255);
      T.green = static_cast<png_uint_16>((FPngTransparentColor >> 8) & 255);
      T.blue = static_cast<png_uint_16>(FPngTransparentColor & 255);
      png_set_tRNS(Wr.Png, Wr.Info, nullptr, 0, &T);
    } else {
      std::memset(Alpha, 255, sizeof(Alpha));
      const int Index = NearestIndex(FPngTransparentColor);
      if (Index < Entries) {
        Alpha[Index] = 0;
        png_set_tRNS(Wr.Png, Wr.Info, Alpha, Entries, nullptr);
      }
    }
  }
  // CompressionLevel indexes this table, so it must lie in 0..2.
  static const int kLevels[3] = {1, 5, 9};
  png_set_compression_level(Wr.Png, kLevels[FCompressionLevel]);
  png_write_info(Wr.Png, Wr.Info);
  // The raster's rows are blue, green, red, so libpng swaps them back as it writes.
  if (ColorType == PNG_COLOR_TYPE_RGB) png_set_bgr(Wr.Png);
  // With Adam7 every row is handed over once per pass, and libpng takes from it the pixels that
  // pass needs.
  const int Passes = FInterlaced ? png_set_interlace_handling(Wr.Png) : 1;
  const int Height = this->Height();
  const int64_t Total = static_cast<int64_t>(Height) * Passes;
  for (int Pass = 0; Pass < Passes; ++Pass)
    for (int Y = 0; Y < Height; ++Y) {
      png_write_row(Wr.Png, ScanLine(Y));
      P.Report(static_cast<int64_t>(Pass) * Height + Y, 0, Total);
    }
  png_write_end(Wr.Png, Wr.Info);
  P.Percent(100);
}

}  // namespace vev
