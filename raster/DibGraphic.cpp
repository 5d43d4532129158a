/*
 * Holds a device-independent bitmap: a header, a palette and colour table for indexed formats, and
 * one zero-filled pixel buffer whose rows are read and written through per-depth functions that
 * NewImage picks. NewImage sets size, format, palette and dpi, and ReleaseImage undoes all of it.
 * Loading fills either the image itself or a list of frame copies, one of which SelectFrame copies
 * in. Assign and AssignTo move images between this class, platform bitmaps, graphics, the
 * clipboard and icons. Draw copies rows to a canvas directly or through a stretch callback, and on
 * palette devices it starts a background quantizer whose display palette is guarded by a mutex.
 */
#include "raster/DibGraphic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/Clipboard.h"
#include "platform/Display.h"
#include "platform/Icon.h"
#include "platform/ImageLimits.h"
#include "raster/GraphicRegistry.h"
#include "raster/Quantize.h"
#include "raster/ZazuvazaError.h"

namespace vev {

namespace {

// Stored value of pixel X of a row, per depth. True colour gives the three
// bytes read as a little-endian number: 0x00RRGGBB.
uint32_t Read1(const uint8_t* Row, int X) {
  // Bit 7 of each byte is the leftmost pixel: X = 9 is bit 6 of byte 1.
  return (Row[X >> 3] >> (7 - (X & 7))) & 1u;
}
uint32_t Read4(const uint8_t* Row, int X) {
  // Even X is the high nibble and odd X the low one: X = 5 is the low nibble of byte 2.
  return (X & 1) ? (Row[X >> 1] & 0x0Fu) : (Row[X >> 1] >> 4);
}
uint32_t Read8(const uint8_t* Row, int X) {
  return Row[X];
}
uint32_t Read24(const uint8_t* Row, int X) {
  const uint8_t* P = Row + X * 3;
  return P[0] | (static_cast<uint32_t>(P[1]) << 8) | (static_cast<uint32_t>(P[2]) << 16);
}

void Write1(uint8_t* Row, int X, uint32_t V) {
  // Only the bit of pixel X changes; the low bit of V decides whether it is set or cleared.
  const uint8_t Mask = static_cast<uint8_t>(0x80 >> (X & 7));
  if (V & 1)
    Row[X >> 3] |= Mask;
  else
    Row[X >> 3] &= static_cast<uint8_t>(~Mask);
}
void Write4(uint8_t* Row, int X, uint32_t V) {
  uint8_t& B = Row[X >> 1];
  // Only the nibble of pixel X changes; a V above 15 is cut to its low four bits.
  B = (X & 1) ? static_cast<uint8_t>((B & 0xF0) | (V & 0x0F))
              : static_cast<uint8_t>((B & 0x0F) | ((V & 0x0F) << 4));
}
void Write8(uint8_t* Row, int X, uint32_t V) {
  Row[X] = static_cast<uint8_t>(V);
}
void Write24(uint8_t* Row, int X, uint32_t V) {
  // The inverse of Read24: the low byte of V is stored first, so 0x00RRGGBB lands as blue, green,
  // red.
  uint8_t* P = Row + X * 3;
  P[0] = static_cast<uint8_t>(V);
  P[1] = static_cast<uint8_t>(V >> 8);
  P[2] = static_cast<uint8_t>(V >> 16);
}

constexpr TColor ToPlatformColor(TColorValue V) {
  // Splits a 0x00RRGGBB value into its three bytes and rebuilds it with the platform's RGB.
  return RGB(static_cast<uint8_t>(V >> 16), static_cast<uint8_t>(V >> 8), static_cast<uint8_t>(V));
}
constexpr TColorValue FromPlatformColor(TColor C) {
  return RgbValue(GetRValue(C), GetGValue(C), GetBValue(C));
}

int32_t DpiToPelsPerMeter(int Dpi) {
  // The product is rounded to the nearest integer in the current rounding mode.
  return static_cast<int32_t>(std::nearbyint(Dpi * kInchesPerMetre));
}

uint16_t PelsPerMeterToDpi(int32_t Ppm) {
  // Clamped before the cast, so a negative or huge header value gives 0 or 65535 rather than
  // wrapping.
  const double Dpi = std::nearbyint(Ppm / kInchesPerMetre);
  return static_cast<uint16_t>(Dpi < 0 ? 0 : Dpi > 65535 ? 65535 : Dpi);
}

}  // namespace

TDibGraphic::TDibGraphic() = default;

TDibGraphic::~TDibGraphic() {
  // ReleaseImage cancels and joins any quantizer thread before the pixel buffer goes.
  FreeFrames();
  ReleaseImage();
}

// --- Operations of format classes ---

bool TDibGraphic::CanLoadFromStream(TStream&) {
  // Defaults for format classes: no stream is recognised, one image is counted, and reading does
  // nothing.
  return false;
}

int TDibGraphic::GetImageCount(TStream&) {
  return 1;
}

void TDibGraphic::ReadImage(TStream&, int) {}

void TDibGraphic::AppendToStream(TStream&) {
  throw EZazuvazaError(
      Format("The %s format does not support multiple images", ClassName().c_str()));
}

void TDibGraphic::SaveImagesToStream(TStream& Stream, int Count, const TGetImageFunc& GetImage) {
  for (int Index = 1; Index <= Count; ++Index) {
    bool FreeIt = false;
    // GetImage may pass ownership through FreeIt. Each image is copied into this object and freed
    // before writing; index 1 starts the stream and the rest are appended.
    TDibGraphic* Image = GetImage(Index, FreeIt);
    std::unique_ptr<TDibGraphic> Owned(FreeIt ? Image : nullptr);
    Assign(Image);
    Owned.reset();
    if (Index == 1)
      SaveToStream(Stream);
    else
      AppendToStream(Stream);
  }
}

void TDibGraphic::NewImage(int Width, int Height, TImageFormat Format, const TLogPalette* Palette,
                           int HorizontalDpi, int VerticalDpi) {
  // The old image goes first. Any failure below releases again and rethrows, so the object is
  // never left half-built.
  ReleaseImage();
  try {
    const int Bits = BitsPerPixel(Format);  // raises for an invalid format
    if (Width < 1 || Height < 1)
      throw EZazuvazaError(vev::Format(
          "Invalid image size %d x %d: width and height must be at least 1", Width, Height));
    if (!ImageSizeAllowed(Width, Height))
      throw EZazuvazaError(vev::Format(
          "Image size %d x %d exceeds the limit of %d pixels a side and %lld pixels in all", Width,
          Height, kMaxImageSide, static_cast<long long>(kMaxImagePixels)));
    const bool Indexed = IsIndexedFormat(Format);
    // An indexed format without a palette takes the format's default one.
    if (Indexed && !Palette) Palette = &DefaultPalette(Format);
    if (Indexed && Palette->palNumEntries > 256)
      throw EZazuvazaError(vev::Format("Invalid palette: %d entries, at most 256 are allowed",
                                       static_cast<int>(Palette->palNumEntries)));
    // A palette longer than the format has colours keeps only the reachable entries.
    const int Entries = Indexed ? IntMin(Palette->palNumEntries, FormatColorCount(Format)) : 0;

    FImageFormat = Format;
    // Rows are FBytesPerLine apart, padding included, and Size covers Height of them.
    FBytesPerLine = static_cast<int>(RowBytes(Width, Bits));
    const size_t Size = static_cast<size_t>(FBytesPerLine) * static_cast<size_t>(Height);

    TBitmapInfoHeader H;
    H.biSize = 40;
    H.biWidth = Width;
    H.biHeight = Height;
    H.biPlanes = 1;
    H.biBitCount = static_cast<uint16_t>(Bits);
    H.biCompression = 0;
    H.biSizeImage = static_cast<uint32_t>(Size);
    H.biClrUsed = static_cast<uint32_t>(Entries);
    H.biClrImportant = 0;
    // A dpi of 0 or below takes the display's logical pixels per inch.
    H.biXPelsPerMeter = DpiToPelsPerMeter(HorizontalDpi > 0 ? HorizontalDpi : Display().LogPixelsX);
    H.biYPelsPerMeter = DpiToPelsPerMeter(VerticalDpi > 0 ? VerticalDpi : Display().LogPixelsY);

    std::fill(std::begin(FColorTable), std::end(FColorTable), TRGBQuad{});
    FLogPalette = TLogPalette{};
    if (Indexed) {
      for (int I = 0; I < Entries; ++I) {
        const TPaletteEntry& E = Palette->palPalEntry[I];
        // The colour table is blue first and is used by drawing; FLogPalette keeps red-first
        // entries for GetPixel and the converter.
        FColorTable[I] = {E.peBlue, E.peGreen, E.peRed, 0};
      }
      std::copy(Palette->palPalEntry, Palette->palPalEntry + Entries, FLogPalette.palPalEntry);
      FLogPalette.palVersion = kPaletteVersion;
      FLogPalette.palNumEntries = static_cast<uint16_t>(Entries);
    }

    // calloc: large blocks come zeroed from the system without a pass over them.
    FBits.reset(static_cast<uint8_t*>(std::calloc(Size, 1)));
    // A failed allocation throws, and the catch below leaves the object released.
    if (!FBits) throw EOutOfResources("Out of resources");
    FHeader = H;

    // Any other depth gets 24-bit access; BitsPerPixel has already rejected invalid formats.
    switch (Bits) {
      case 1:
        FPixelReader = Read1;
        FPixelWriter = Write1;
        break;
      case 4:
        FPixelReader = Read4;
        FPixelWriter = Write4;
        break;
      case 8:
        FPixelReader = Read8;
        FPixelWriter = Write8;
        break;
      default:
        FPixelReader = Read24;
        FPixelWriter = Write24;
        break;
    }
    // Only indexed images get a converter, which SetPixel uses to map colours to indices.
    if (Indexed) FConverter = std::make_unique<TRgbToPaletteConverter>(FLogPalette);
  } catch (...) {
    ReleaseImage();
    throw;
  }
}

void TDibGraphic::ReleaseImage() {
  // The quantizer was started on this object, so it is stopped before anything it may use is
  // cleared.
  StopQuantizer();
  FCanvas.reset();
  FConverter.reset();
  FHasDisplayPalette = false;
  FQuantizerStarted = false;
  FBits.reset();
  FHeader = TBitmapInfoHeader{};
  FBytesPerLine = 0;
  FLogPalette = TLogPalette{};
  std::fill(std::begin(FColorTable), std::end(FColorTable), TRGBQuad{});
  FPixelReader = nullptr;
  FPixelWriter = nullptr;
}

void TDibGraphic::SetWidth(int) {
  throw EZazuvazaError("Dimensions must be change with the NewImage method");
}

void TDibGraphic::SetHeight(int) {
  throw EZazuvazaError("Dimensions must be change with the NewImage method");
}

// --- Pixels ---

TColorValue TDibGraphic::GetPixel(int X, int Y) const {
  // X and Y must lie inside a non-empty image. For indexed formats the stored value indexes
  // FLogPalette directly.
  const uint32_t V = FPixelReader(ScanLine(Y), X);
  if (FImageFormat == ifTrueColor) return V;
  const TPaletteEntry& E = FLogPalette.palPalEntry[V];
  return RgbValue(E.peRed, E.peGreen, E.peBlue);
}

void TDibGraphic::SetPixel(int X, int Y, TColorValue Color) {
  // Indexed formats store the converter's nearest palette index instead of the colour.
  if (FImageFormat == ifTrueColor)
    FPixelWriter(ScanLine(Y), X, Color);
  else
    FPixelWriter(ScanLine(Y), X, FConverter->NearestIndex(Color));
}

uint16_t TDibGraphic::NearestIndex(TColorValue Color) const {
  // Returns 0 when there is no converter, as for true colour or a released image.
  return FConverter ? FConverter->NearestIndex(Color) : 0;
}

int TDibGraphic::GetPixelIndex(int X, int Y) const {
  if (!IsIndexedFormat(FImageFormat) || IsEmpty())
    throw EZazuvazaError("The image does not have a palette");
  return static_cast<int>(FPixelReader(ScanLine(Y), X));
}

void TDibGraphic::SetPixelIndex(int X, int Y, int Index) {
  if (!IsIndexedFormat(FImageFormat) || IsEmpty())
    throw EZazuvazaError("The image does not have a palette");
  // The index is checked against the format's colour count, not the palette length, which may be
  // shorter.
  const int Colors = FormatColorCount(FImageFormat);
  if (Index < 0 || Index >= Colors)
    throw EZazuvazaError(Format("Palette index %d is out of range: a %s image has %d colors", Index,
                                ImageFormatName(FImageFormat).c_str(), Colors));
  FPixelWriter(ScanLine(Y), X, static_cast<uint32_t>(Index));
}

void TDibGraphic::FillWithColor(TColorValue Color) {
  if (IsEmpty()) return;
  const int W = Width(), H = Height();
  // Only the first row is set pixel by pixel; its bytes, padding included, are then copied into
  // every other row.
  for (int X = 0; X < W; ++X) SetPixel(X, 0, Color);
  const uint8_t* First = ScanLine(0);
  for (int Y = 1; Y < H; ++Y) std::memcpy(ScanLine(Y), First, static_cast<size_t>(FBytesPerLine));
}

uint16_t TDibGraphic::HorizontalDpi() const {
  return PelsPerMeterToDpi(FHeader.biXPelsPerMeter);
}
uint16_t TDibGraphic::VerticalDpi() const {
  return PelsPerMeterToDpi(FHeader.biYPelsPerMeter);
}
void TDibGraphic::SetHorizontalDpi(uint16_t Value) {
  FHeader.biXPelsPerMeter = DpiToPelsPerMeter(Value);
}
void TDibGraphic::SetVerticalDpi(uint16_t Value) {
  FHeader.biYPelsPerMeter = DpiToPelsPerMeter(Value);
}

TCanvas& TDibGraphic::Canvas() {
  // Created on first use and drawing onto this image as its surface; ReleaseImage discards it.
  if (!FCanvas) FCanvas = std::make_unique<TCanvas>(static_cast<TCanvasSurface&>(*this));
  return *FCanvas;
}

uint8_t* TDibGraphic::SurfaceRow24(int Y) {
  // Direct rows exist only for a true-colour image with pixels; otherwise this returns null.
  return FImageFormat == ifTrueColor && FBits ? ScanLine(Y) : nullptr;
}
TColor TDibGraphic::ReadPixel(int X, int Y) const {
  return ToPlatformColor(GetPixel(X, Y));
}
void TDibGraphic::WritePixel(int X, int Y, TColor Color) {
  SetPixel(X, Y, FromPlatformColor(Color));
}

void TDibGraphic::Progress(int64_t Current, int64_t Min, int64_t Max) {
  // The last reported percent is kept, so ReportProgress can compare against it on the next call.
  FLastPercent = ReportProgress(this, Current, Min, FLastPercent, Max, OnProgress);
}

// --- Loading and frames ---

void TDibGraphic::LoadFromStream(TStream& Stream) {
  int64_t Start = 0;
  int Count = 1;
  // With FLoadAllImages, the images are counted from the current position. With one image or fewer
  // the flag is turned off for good, the stream is rewound, and the single image is read as usual.
  if (FLoadAllImages) {
    Start = Stream.Position();
    Count = GetImageCount(Stream);
    if (Count <= 1) {
      FLoadAllImages = false;
      Stream.SetPosition(Start);
    }
  }
  if (FLoadAllImages) {
    FreeFrames();
    for (int I = 1; I <= Count; ++I) {
      std::unique_ptr<TDibGraphic> Frame = NewInstance();
      // Each frame reads from the same start position, with its 1-based index.
      Stream.SetPosition(Start);
      Frame->ReadImage(Stream, I);
      FFrames.push_back(std::move(Frame));
    }
    // FreeFrames set FCurrentFrame to -1, so selecting frame 1 is never skipped and always copies
    // it in.
    SelectFrame(1);
  } else {
    ReadImage(Stream, FImageToLoad);
  }
}

void TDibGraphic::SaveToStream(TStream&) {}

void TDibGraphic::SelectFrame(int Index) {
  // Selecting the current frame does nothing: the raster is not copied again.
  if (Index == FCurrentFrame) return;
  if (Index < 1 || Index > FrameCount())
    throw EZazuvazaError(Format("Frame %d does not exist", Index));
  AssignRaster(*FFrames[static_cast<size_t>(Index - 1)]);
  FCurrentFrame = Index;
  Changed();
  ProcessMessages();
}

void TDibGraphic::FreeFrames() {
  FFrames.clear();
  FCurrentFrame = -1;
}

// --- Conversions ---

void TDibGraphic::AssignRaster(const TDibGraphic& Source) {
  // An empty source leaves this image as it was.
  if (Source.Width() < 1 || Source.Height() < 1) return;
  NewImage(Source.Width(), Source.Height(), Source.ImageFormat(), &Source.FLogPalette,
           Source.HorizontalDpi(), Source.VerticalDpi());
  // The exact pels-per-metre values are copied back, because the round trip through dpi in
  // NewImage can change them.
  FHeader.biXPelsPerMeter = Source.FHeader.biXPelsPerMeter;
  FHeader.biYPelsPerMeter = Source.FHeader.biYPelsPerMeter;
  std::memcpy(FBits.get(), Source.FBits.get(), ImageSize());
}

void TDibGraphic::AssignFrames(const TDibGraphic& Source) {
  FreeFrames();
  // Frames are copied as raster only; a copy's own frames are not copied.
  for (const auto& Frame : Source.FFrames) {
    auto Copy = std::make_unique<TDibGraphic>();
    Copy->AssignRaster(*Frame);
    FFrames.push_back(std::move(Copy));
  }
  FCurrentFrame = Source.FCurrentFrame;
}

void TDibGraphic::AssignBitmap(const TBitmap& Bitmap) {
  if (Bitmap.Empty()) {
    ReleaseImage();
    return;
  }
  TImageFormat Format = ifTrueColor;
  switch (Bitmap.PixelFormat()) {
    case TPixelFormat::pf1bit:
      Format = ifBlackWhite;
      break;
    case TPixelFormat::pf4bit:
      Format = ifColor16;
      break;
    case TPixelFormat::pf8bit:
      Format = ifColor256;
      break;
    case TPixelFormat::pf24bit:
    case TPixelFormat::pf32bit:
      Format = ifTrueColor;
      break;  // 32 bits read as 24
  }
  TLogPalette Palette;
  const TLogPalette* UsePalette = nullptr;
  const size_t Used = Bitmap.Palette().size();
  // A palette is kept only with 1 to 256 entries; otherwise NewImage uses the format's default
  // one.
  if (Format != ifTrueColor && Used >= 1 && Used <= 256) {
    Palette.palVersion = kPaletteVersion;
    Palette.palNumEntries = static_cast<uint16_t>(Used);
    for (size_t I = 0; I < Used; ++I) {
      const TRGBQuad& Q = Bitmap.Palette()[I];
      Palette.palPalEntry[I] = {Q.Red, Q.Green, Q.Blue, 0};
    }
    UsePalette = &Palette;
  }
  // Unlike PelsPerMeterToDpi, a value out of range gives 0, which NewImage then replaces by the
  // display dpi.
  auto Dpi = [](int Ppm) {
    if (Ppm <= 0) return 0;
    const double D = std::nearbyint(Ppm / kInchesPerMetre);
    return D > 65535 ? 0 : static_cast<int>(D);
  };
  NewImage(Bitmap.Width(), Bitmap.Height(), Format, UsePalette, Dpi(Bitmap.XPelsPerMeter),
           Dpi(Bitmap.YPelsPerMeter));
  const int W = Bitmap.Width();
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    const uint8_t* Src = Bitmap.ScanLine(Y);
    uint8_t* Dst = ScanLine(Y);
    // For 32-bit pixels the first three bytes of each four-byte pixel are kept.
    if (Bitmap.PixelFormat() == TPixelFormat::pf32bit) {
      for (int X = 0; X < W; ++X) std::memcpy(Dst + X * 3, Src + X * 4, 3);
    } else {
      // At most the shorter row is copied, so neither row is overrun when their paddings differ.
      std::memcpy(Dst, Src, static_cast<size_t>(IntMin(FBytesPerLine, Bitmap.BytesPerLine())));
    }
  }
}

void TDibGraphic::AssignGraphic(const TGraphic& Graphic) {
  if (Graphic.Empty()) {
    ReleaseImage();
    return;
  }
  NewImage(Graphic.Width(), Graphic.Height(), ifTrueColor, nullptr, 0, 0);
  // The image starts all zero, black, before the graphic is drawn on it through the canvas.
  std::memset(FBits.get(), 0, ImageSize());
  Graphic.Draw(Canvas(), Rect(0, 0, Width(), Height()));
}

void TDibGraphic::Assign(const TPersistent* Source) {
  // A null source clears both the image and its frames.
  if (!Source) {
    ReleaseImage();
    FreeFrames();
    Changed();
    return;
  }
  // Assigning to itself is skipped, because AssignRaster would release the source's buffer before
  // copying it.
  if (Source == this) return;
  if (const auto* Dib = dynamic_cast<const TDibGraphic*>(Source)) {
    AssignRaster(*Dib);
    AssignFrames(*Dib);
    Changed();
    return;
  }
  // A clipboard source reads the system clipboard, whatever the Source object holds, and closes it
  // on both success and failure.
  if (dynamic_cast<const TClipboard*>(Source)) {
    FreeFrames();
    TClipboard& Board = Clipboard();
    Board.Open();
    try {
      TBitmap Data;
      Board.GetBitmap(Data);
      LoadFromClipboardFormat(CF_BITMAP, &Data);
    } catch (...) {
      Board.Close();
      throw;
    }
    Board.Close();
    Changed();
    return;
  }
  if (const auto* Bitmap = dynamic_cast<const TBitmap*>(Source)) {
    FreeFrames();
    AssignBitmap(*Bitmap);
    Changed();
    return;
  }
  if (const auto* Graphic = dynamic_cast<const TGraphic*>(Source)) {
    FreeFrames();
    AssignGraphic(*Graphic);
    Changed();
    return;
  }
  // Any other source is passed to the base class.
  TGraphic::Assign(Source);
}

void TDibGraphic::AssignTo(TPersistent* Dest) const {
  if (auto* Dib = dynamic_cast<TDibGraphic*>(Dest)) {
    Dib->Assign(this);
    return;
  }
  if (auto* Bitmap = dynamic_cast<TBitmap*>(Dest)) {
    Bitmap->Clear();
    Bitmap->Palette().clear();
    // The bitmap always becomes 24-bit and gets the pixels by drawing, whatever this image's
    // format.
    Bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    Bitmap->SetSize(Width(), Height());
    if (!IsEmpty()) {
      Bitmap->XPelsPerMeter = FHeader.biXPelsPerMeter;
      Bitmap->YPelsPerMeter = FHeader.biYPelsPerMeter;
      Draw(Bitmap->Canvas(), Rect(0, 0, Width(), Height()));
    }
    return;
  }
  if (auto* Icon = dynamic_cast<TIcon*>(Dest)) {
    AssignToIcon(*Icon);
    return;
  }
  throw EZazuvazaError(Format("Cannot assign a %s to a %s", "TDibGraphic",
                              Dest ? Dest->ClassName().c_str() : "nil"));
}

// The image written as an icon file by the class registered for icons (a
// copy of this image, or of this icon), which the icon then loads.
void TDibGraphic::AssignToIcon(TIcon& Icon) const {
  // If this class is the one registered for icons, a new instance of it writes the file; otherwise
  // the registered icon class is created.
  const TDibGraphicClass* IconClass = GetDibGraphicClass("ICO");
  std::unique_ptr<TDibGraphic> Copy =
      IconClass && IconClass->Name == ClassName() ? NewInstance() : CreateDibGraphic("ICO");
  Copy->Assign(this);
  TMemoryStream S;
  Copy->SaveToStream(S);
  S.SetPosition(0);
  Icon.LoadFromStream(S);
}

void TDibGraphic::LoadFromClipboardFormat(uint16_t Format, const TBitmap* Data) {
  if (Format != CF_BITMAP || !Data)
    throw EInvalidGraphic(vev::Format("Unknown clipboard format, %d", Format));
  // On a palette device the bitmap is drawn into a true-colour image; otherwise its rows are
  // copied in its own format.
  if (Display().PaletteDevice)
    AssignGraphic(*Data);
  else
    AssignBitmap(*Data);
}

void TDibGraphic::SaveToClipboardFormat(uint16_t& Format, TBitmap& Data) const {
  Format = CF_BITMAP;
  try {
    Data.Clear();
    // Black-and-white images stay 1-bit with a black-then-white palette, and every other format
    // becomes 24-bit.
    if (FImageFormat == ifBlackWhite && !IsEmpty()) {
      Data.SetPixelFormat(TPixelFormat::pf1bit);
      Data.Palette() = {TRGBQuad{0, 0, 0, 0}, TRGBQuad{255, 255, 255, 0}};
    } else {
      Data.SetPixelFormat(TPixelFormat::pf24bit);
    }
    Data.SetSize(Width(), Height());
  } catch (const EOutOfResources&) {
    throw EZazuvazaError("CopyBitmap: CreateBitmap failed");
  }
  if (!IsEmpty()) Draw(Data.Canvas(), Rect(0, 0, Width(), Height()));
}

// --- Drawing ---

TColorValue TDibGraphic::DrawTransparentColor() const {
  const int W = Width(), H = Height();
  // Values 0 to 3 pick the top-left, top-right, bottom-left and bottom-right pixel, and 4 picks
  // the fixed colour.
  switch (FTransparentPixel) {
    case 0:
      return GetPixel(0, 0);
    case 1:
      return GetPixel(W - 1, 0);
    case 2:
      return GetPixel(0, H - 1);
    case 3:
      return GetPixel(W - 1, H - 1);
    case 4:
      return FTransparentColor;
    default:
      break;
  }
  throw Exception("Invalid TransparentPixel");
}

// SrcX gives the source column of each of the Count output pixels, and Out receives blue, green,
// red triplets.
void TDibGraphic::ReadRowBgr(int Y, const int* SrcX, int Count, uint8_t* Out) const {
  const uint8_t* Row = ScanLine(Y);
  if (FImageFormat == ifTrueColor) {
    for (int I = 0; I < Count; ++I, Out += 3) std::memcpy(Out, Row + SrcX[I] * 3, 3);
    return;
  }
  for (int I = 0; I < Count; ++I, Out += 3) {
    // The stored value indexes the blue-first colour table built by NewImage.
    const TRGBQuad& Q = FColorTable[FPixelReader(Row, SrcX[I])];
    Out[0] = Q.Blue;
    Out[1] = Q.Green;
    Out[2] = Q.Red;
  }
}

void TDibGraphic::Draw(TCanvas& Canvas, const TRect& R) const {
  if (IsEmpty()) return;
  // Draw is const, so the cast lets it start the quantizer for a true-colour image on a palette
  // device when no display palette is set yet.
  if (Display().PaletteDevice && FImageFormat == ifTrueColor && !HasDisplayPalette())
    const_cast<TDibGraphic*>(this)->StartQuantizer();
  const bool IsTransparent = Transparent();
  const TColor Key = IsTransparent ? ToPlatformColor(DrawTransparentColor()) : clNone;
  // The common case of the working bitmap: a true-colour image copied 1:1.
  if (!IsTransparent && FImageFormat == ifTrueColor && R == Rect(0, 0, Width(), Height()) &&
      Canvas.Width() >= Width() && Canvas.Height() >= Height() && Canvas.Row24(0)) {
    // Only the pixel bytes are copied; the padding at the end of each row is left alone.
    const size_t Bytes = static_cast<size_t>(Width()) * 3;
    for (int Y = 0; Y < Height(); ++Y) std::memcpy(Canvas.Row24(Y), ScanLine(Y), Bytes);
    return;
  }
  // Every other case goes through StretchRows, which asks ReadRowBgr for the source columns it
  // needs and applies the transparent key.
  Canvas.StretchRows(
      R, Width(), Height(),
      [this](int Y, const int* SrcX, int Count, uint8_t* Out) { ReadRowBgr(Y, SrcX, Count, Out); },
      IsTransparent, Key);
}

// --- Display palette ---

void TDibGraphic::StartQuantizer() {
  // The quantizer starts at most once per image, since ReleaseImage is the only place shown that
  // clears FQuantizerStarted.
  if (FQuantizerStarted || IsEmpty() || FImageFormat != ifTrueColor || HasDisplayPalette()) return;
  FQuantizerStarted = true;
  FQuantizer = std::make_unique<TQuantizeThread>(*this);
  FQuantizer->Start();
}

void TDibGraphic::WaitForQuantizer() {
  if (FQuantizer) FQuantizer->WaitFor();
}

void TDibGraphic::StopQuantizer() {
  if (!FQuantizer) return;
  FQuantizer->Cancel();
  FQuantizer->WaitFor();
  FQuantizer.reset();
}

void TDibGraphic::SetDisplayPalette(const TLogPalette& Palette) {
  // The same mutex guards DisplayPalette, so the palette is never read while it is being written.
  std::lock_guard<std::mutex> Guard(FDisplayPaletteLock);
  FDisplayPalette = Palette;
  FHasDisplayPalette = true;
}

TLogPalette TDibGraphic::DisplayPalette() const {
  // Returns a copy taken under the lock, not a reference into the object.
  std::lock_guard<std::mutex> Guard(FDisplayPaletteLock);
  return FDisplayPalette;
}

}  // namespace vev
