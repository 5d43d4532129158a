/*
 * Reads and writes TIFF pages through libtiff, with the library's input and output routed to the
 * platform stream and each of its failures raised as ETiffError. Reading selects a directory,
 * gathers its header into a TTiffPage and picks a TTiffRaster (format, palette, inversion,
 * compression). It then creates the raster and fills it one of three ways: 16-bit grey scanlines,
 * the RGBA interface, or strips copied as stored. Only after that does it invert and rotate the
 * picture. Writing derives every tag from the raster's format, compression, text tags and palette,
 * then writes scanlines from the top. The private text tags are known only to files opened after
 * RegisterTiffTags has run.
 */
#include "formats/TiffGraphic.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

#include "formats/FormatErrors.h"
#include "formats/FormatStreams.h"
#include "formats/RawGraphic.h"
#include "platform/ImageLimits.h"
#include "platform/Stream.h"
#include "raster/BasicTransforms.h"
#include "raster/GeometryTransforms.h"
#include "raster/ZazuvazaError.h"

namespace vev {

namespace {

// --- libtiff on the platform stream ---

tmsize_t StreamRead(thandle_t H, void* Buffer, tmsize_t Count) {
  // A stream exception cannot pass through the library's C code, so it becomes -1, which the
  // library takes as a failed read.
  try {
    return static_cast<tmsize_t>(static_cast<TStream*>(H)->Read(Buffer, Count));
  } catch (const std::exception&) {
    return -1;
  }
}
tmsize_t StreamWrite(thandle_t H, void* Buffer, tmsize_t Count) {
  try {
    return static_cast<tmsize_t>(static_cast<TStream*>(H)->Write(Buffer, Count));
  } catch (const std::exception&) {
    return -1;
  }
}
// Each whence value maps onto one seek origin; the unsigned offset cast back to int64_t keeps
// relative seeks that go backwards negative.
toff_t StreamSeek(thandle_t H, toff_t Offset, int Whence) {
  try {
    const TSeekOrigin Origin = Whence == SEEK_SET   ? TSeekOrigin::soBeginning
                               : Whence == SEEK_CUR ? TSeekOrigin::soCurrent
                                                    : TSeekOrigin::soEnd;
    return static_cast<toff_t>(
        static_cast<TStream*>(H)->Seek(static_cast<int64_t>(Offset), Origin));
  } catch (const std::exception&) {
    // The library reads toff_t(-1) as a failed seek.
    return static_cast<toff_t>(-1);
  }
}
// The stream belongs to the caller: closing the TIFF handle never closes it.
int StreamClose(thandle_t) {
  return 0;
}
toff_t StreamSize(thandle_t H) {
  return static_cast<toff_t>(static_cast<TStream*>(H)->Size());
}
// Memory streams are offered to the library as mapped files: its reading of
// uncompressed tiles through the RGBA interface works only that way.
int StreamMap(thandle_t H, void** Base, toff_t* Size) {
  // Any other stream answers 0, and the library then reads it through StreamRead instead.
  auto* Memory = dynamic_cast<TMemoryStream*>(static_cast<TStream*>(H));
  if (!Memory || Memory->Size() == 0) return 0;
  *Base = Memory->Memory();
  *Size = static_cast<toff_t>(Memory->Size());
  return 1;
}
// Nothing to release, since the mapping is the memory stream's own buffer.
void StreamUnmap(thandle_t, void*, toff_t) {}

// The library's messages for one open file: its last error text is added to
// the ETiffError raised when a call fails; warnings are dropped.
int TiffErrorHandler(TIFF*, void* User, const char*, const char* Fmt, va_list Args) {
  // Messages are cut to 511 characters. Each one replaces the last, so only the latest reaches the
  // exception.
  char Text[512];
  std::vsnprintf(Text, sizeof(Text), Fmt, Args);
  *static_cast<std::string*>(User) = Text;
  return 1;
}
int TiffWarningHandler(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// An open TIFF file, closed also when an error passes.
class TTiffFile {
 public:
  // The handlers are set per open file through the options, so the error text lands in this
  // object's FLastError and not in a process-wide slot.
  TTiffFile(TStream& Stream, const char* Mode) {
    TIFFOpenOptions* Options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(Options, TiffErrorHandler, &FLastError);
    TIFFOpenOptionsSetWarningHandlerExtR(Options, TiffWarningHandler, nullptr);
    // No single allocation of the library beyond what the largest image needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(Options, static_cast<tmsize_t>(kMaxImagePixels) * 4);
    FTif = TIFFClientOpenExt("", Mode, static_cast<thandle_t>(&Stream), StreamRead, StreamWrite,
                             StreamSeek, StreamClose, StreamSize, StreamMap, StreamUnmap, Options);
    TIFFOpenOptionsFree(Options);
    // A failed open raises at once, so every constructed TTiffFile holds a usable handle.
    if (!FTif) Fail("TIFFOpen");
  }
  ~TTiffFile() {
    if (FTif) TIFFClose(FTif);
  }
  // Not copyable, because two copies would close the same handle twice.
  TTiffFile(const TTiffFile&) = delete;
  TTiffFile& operator=(const TTiffFile&) = delete;

  TIFF* operator*() const { return FTif; }
  // Raises ETiffError with Text and the library's last message: every library
  // failure of this file becomes an exception here.
  [[noreturn]] void Fail(const std::string& Text) const {
    // The result is Text, then ": " and the recorded message, or Text alone when the library left
    // none.
    throw ETiffError(FLastError.empty() ? Text : Text + ": " + FLastError);
  }
  void Check(int Result, const char* Text) const {
    // The library's setter calls answer 1 on success; any other value raises.
    if (Result != 1) Fail(Text);
  }
  // Writes pending data; raises when the library could not.
  void Flush(const char* Text) {
    if (!TIFFFlush(FTif)) Fail(Text);
  }

 private:
  TIFF* FTif = nullptr;
  std::string FLastError;
};

// --- The private text tags ---

char kTagNames[TTiffGraphic::kCustomTagCount][16];
// These stay static so that they outlive every open file the extender is applied to.
TIFFFieldInfo kTagInfo[TTiffGraphic::kCustomTagCount];
// The extender installed before ours, called after ours so that it still runs.
TIFFExtendProc ParentExtender = nullptr;

// The library calls this for each file it opens, adding the private ASCII tags to that file's
// known fields.
void TagExtender(TIFF* Tif) {
  TIFFMergeFieldInfo(Tif, kTagInfo, TTiffGraphic::kCustomTagCount);
  if (ParentExtender) ParentExtender(Tif);
}

// --- Compressions ---

const char* const kCompressionNames[] = {
    "None", "Packbits", "CCITT Group 3, 1D", "CCITT Group 3, 2D", "CCITT Group 4", "ZLib",
    "JPEG", "LZW"};

// Black and white takes every compression except JPEG. 16 greys, 16 colours and 256 colours take
// only None, Packbits, ZLib and LZW. Every other format (256 greys, true colour) adds JPEG but no
// fax coding.
bool CompressionAccepted(TImageFormat Format, TTiffCompression C) {
  switch (Format) {
    case ifBlackWhite:
      return C != TTiffCompression::tcJPEG;
    case ifGray16:
    case ifColor16:
    case ifColor256:
      return C == TTiffCompression::tcNone || C == TTiffCompression::tcPackbits ||
             C == TTiffCompression::tcZLib || C == TTiffCompression::tcLZW;
    default:
      return C == TTiffCompression::tcNone || C == TTiffCompression::tcPackbits ||
             C == TTiffCompression::tcZLib || C == TTiffCompression::tcJPEG ||
             C == TTiffCompression::tcLZW;
  }
}

// Reading and writing both call this before any pixel is touched; the message carries both names.
void CheckCompression(TImageFormat Format, TTiffCompression C) {
  if (!CompressionAccepted(Format, C))
    throw EZazuvazaError(vev::Format("%s compression not supported with %s images",
                                     TiffCompressionName(C).c_str(),
                                     ImageFormatName(Format).c_str()));
}

// Decides whether writing declares bilevel pictures min-is-white and inverts their bits.
bool IsFax(TTiffCompression C) {
  return C == TTiffCompression::tcGroup3_1d || C == TTiffCompression::tcGroup3_2d ||
         C == TTiffCompression::tcGroup4;
}

// Pairs a standard ASCII tag with the member holding its text, so that reading and writing share
// one table.
struct TTextTag {
  ttag_t Tag;
  std::string TTiffGraphic::*Field;
};
const TTextTag kTextTags[] = {
    {TIFFTAG_DOCUMENTNAME, &TTiffGraphic::DocumentName},
    {TIFFTAG_IMAGEDESCRIPTION, &TTiffGraphic::ImageDescription},
    {TIFFTAG_MAKE, &TTiffGraphic::Make},
    {TIFFTAG_MODEL, &TTiffGraphic::Model},
    {TIFFTAG_PAGENAME, &TTiffGraphic::PageName},
    {TIFFTAG_SOFTWARE, &TTiffGraphic::Software},
    {TIFFTAG_DATETIME, &TTiffGraphic::DateTime},
    {TIFFTAG_ARTIST, &TTiffGraphic::Artist},
    {TIFFTAG_HOSTCOMPUTER, &TTiffGraphic::HostComputer},
};

}  // namespace

// The enum's numeric value indexes the name table; any value past its eight entries gives an empty
// name.
std::string TiffCompressionName(TTiffCompression Compression) {
  const auto I = static_cast<size_t>(Compression);
  return I < std::size(kCompressionNames) ? kCompressionNames[I] : "";
}

// Runs once per process, even when several threads call it. Each private tag becomes a
// variable-length ASCII field named "Private" followed by its tag number.
void RegisterTiffTags() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    for (int I = 0; I < TTiffGraphic::kCustomTagCount; ++I) {
      std::snprintf(kTagNames[I], sizeof(kTagNames[I]), "Private%d",
                    TTiffGraphic::kFirstCustomTag + I);
      // Read and write counts are variable, the type is ASCII and the field is custom. It may be
      // changed after writing starts and is passed without a count.
      kTagInfo[I] = {static_cast<ttag_t>(TTiffGraphic::kFirstCustomTag + I),
                     TIFF_VARIABLE,
                     TIFF_VARIABLE,
                     TIFF_ASCII,
                     FIELD_CUSTOM,
                     1,
                     0,
                     kTagNames[I]};
    }
    // Kept inside the once-block, so the extender is never chained onto itself.
    ParentExtender = TIFFSetTagExtender(TagExtender);
  });
}

// Only the first private tag is loaded and saved by default; the others stay off until a caller
// turns them on.
TTiffGraphic::TTiffGraphic() {
  FCustomTags[0].LoadTag = true;
  FCustomTags[0].SaveTag = true;
}

// An unaccepted value raises and leaves the previous compression in place.
void TTiffGraphic::SetCompression(TTiffCompression Value) {
  CheckCompression(ImageFormat(), Value);
  FCompression = Value;
}

void TTiffGraphic::NewImage(int Width, int Height, TImageFormat Format, const TLogPalette* Palette,
                            int HorizontalDpi, int VerticalDpi) {
  TDibGraphic::NewImage(Width, Height, Format, Palette, HorizontalDpi, VerticalDpi);
  // Every new raster resets the compression to one its format accepts: Group 4 for black and
  // white, Packbits for everything else.
  FCompression = Format == ifBlackWhite ? TTiffCompression::tcGroup4 : TTiffCompression::tcPackbits;
}

// The TIFF settings are taken only after the base copy, because the accepted compressions depend
// on the format just copied. An unaccepted compression keeps the current one.
void TTiffGraphic::Assign(const TPersistent* Source) {
  const auto* Other = dynamic_cast<const TTiffGraphic*>(Source);
  TDibGraphic::Assign(Source);
  if (Other && Other != this) {
    FRowsPerStrip = Other->FRowsPerStrip;
    if (CompressionAccepted(ImageFormat(), Other->FCompression)) FCompression = Other->FCompression;
  }
}

// Big-endian files start with "MM", 0, 42 and little-endian ones with "II", 42, 0 ('*' is 42). The
// stream is then moved back by the bytes actually read.
bool TTiffGraphic::CanLoadFromStream(TStream& Stream) {
  uint8_t B[4];
  const int64_t N = Stream.Read(B, 4);
  Stream.Seek(-N, TSeekOrigin::soCurrent);
  return N == 4 && ((B[0] == 'M' && B[1] == 'M' && B[2] == 0 && B[3] == '*') ||
                    (B[0] == 'I' && B[1] == 'I' && B[2] == '*' && B[3] == 0));
}

// Counts the directories of the whole file, then puts the stream back where the caller had it.
int TTiffGraphic::GetImageCount(TStream& Stream) {
  const int64_t Start = Stream.Position();
  int Count = 0;
  WithStreamFromStart(
      Stream,
      [&Count](TStream& S) {
        S.SetPosition(0);
        TTiffFile File(S, "r");
        Count = TIFFNumberOfDirectories(*File);
      },
      true);
  Stream.SetPosition(Start);
  return Count;
}

// --- Camera DNG files ---

namespace {

// The photometric values that mark DNG sensor data: colour filter array and linear raw.
constexpr uint16_t kPhotometricCfa = 32803;
constexpr uint16_t kPhotometricLinearRaw = 34892;

// A missing subfile type reads as 0, a full-size image. A missing photometric means no sensor
// data.
bool DirectoryHoldsSensorData(TIFF* Tif) {
  uint32_t SubfileType = 0;
  uint16_t Photometric = 0;
  TIFFGetField(Tif, TIFFTAG_SUBFILETYPE, &SubfileType);
  if (!TIFFGetField(Tif, TIFFTAG_PHOTOMETRIC, &Photometric)) return false;
  return (SubfileType & FILETYPE_REDUCEDIMAGE) == 0 &&
         (Photometric == kPhotometricCfa || Photometric == kPhotometricLinearRaw);
}

}  // namespace

// Checks the main directory first, then at most 64 of its sub-directories. Any library error
// counts as no sensor data.
bool HoldsSensorData(TStream& Stream) {
  try {
    Stream.SetPosition(0);
    const TTiffFile File(Stream, "r");
    if (DirectoryHoldsSensorData(*File)) return true;
    uint16_t Count = 0;
    uint64_t* Offsets = nullptr;
    if (!TIFFGetField(*File, TIFFTAG_SUBIFD, &Count, &Offsets) || !Offsets) return false;
    // The offsets are copied first, because switching directories may replace the array the
    // library handed out.
    const std::vector<uint64_t> SubDirectories(Offsets, Offsets + std::min<uint16_t>(Count, 64));
    for (const uint64_t Offset : SubDirectories)
      if (TIFFSetSubDirectory(*File, Offset) && DirectoryHoldsSensorData(*File)) return true;
  } catch (const std::exception&) {
  }
  return false;
}

// Sensor data is looked for only when a converter exists. The check's stream is closed before the
// RAW loaders reopen the file by name. With PreviewOnly, the embedded preview is tried first and
// conversion follows when there is none. Every other file takes the ordinary TIFF road.
void TTiffGraphic::LoadFromFile(const std::string& FileName) {
  if (RawConverterAvailable()) {
    bool Sensor = false;
    {
      TFileStream Stream(FileName, TFileStream::fmOpenRead);
      Sensor = HoldsSensorData(Stream);
    }
    if (Sensor) {
      if (PreviewOnly() && LoadRawPreview(*this, FileName)) return;
      LoadRawFile(*this, FileName, *this);
      return;
    }
  }
  TDibGraphic::LoadFromFile(FileName);
}

// --- Reading one page ---

namespace {

// What a page's directory says about its picture and its storage.
struct TTiffPage {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint16_t Photometric = 0;
  uint16_t CompressionTag = COMPRESSION_NONE;
  uint16_t Bps = 0;
  uint16_t Planar = PLANARCONFIG_CONTIG;
  uint16_t Orientation = ORIENTATION_TOPLEFT;
  bool Fax = false;
  bool Tiled = false;
  int Dpi[2] = {0, 0};
  // Bytes in one decoded row, as the library computes it for this page.
  int64_t ScanlineSize = 0;
  int Samples = 1;
  // False when the tag is absent; RowsPerStrip is then 0.
  bool HasRowsPerStrip = false;
  uint32_t RowsPerStrip = 0;
  // Decoded through the library's RGBA interface rather than strip by strip.
  bool Rgba = false;
};

// The raster the page becomes.
struct TTiffRaster {
  // Stays true colour unless ChooseFormat finds a palette or grey layout it can keep.
  TImageFormat Format = ifTrueColor;
  bool Invert = false;
  bool Sixteen = false;  // 16-bit grey, read by scanline and narrowed to 8 bits
  bool HasPalette = false;
  TLogPalette Palette;
  TTiffCompression Compression = TTiffCompression::tcNone;
};

// Pages are counted from 1 here and from 0 in the library, so 0, negative indexes and indexes past
// the last directory all raise.
void OpenDirectory(const TTiffFile& File, int ImageIndex) {
  if (ImageIndex < 1 || !TIFFSetDirectory(*File, static_cast<tdir_t>(ImageIndex - 1)))
    File.Fail(Format("TIFFSetDirectory %d", ImageIndex));
}

// The size, checked against the limits before anything is allocated.
void ReadSize(const TTiffFile& File, TTiffPage& Page) {
  if (!TIFFGetField(*File, TIFFTAG_IMAGEWIDTH, &Page.Width) ||
      !TIFFGetField(*File, TIFFTAG_IMAGELENGTH, &Page.Height))
    File.Fail("Image size not specified");
  // Raises with the limit's own text, without the library's last message.
  if (!ImageSizeAllowed(Page.Width, Page.Height))
    throw ETiffError(ImageSizeLimitText(Page.Width, Page.Height));
}

bool IsFaxTag(uint16_t Tag) {
  return Tag == COMPRESSION_CCITTRLE || Tag == COMPRESSION_CCITTFAX3 ||
         Tag == COMPRESSION_CCITTFAX4 || Tag == COMPRESSION_CCITTRLEW;
}

// Fax pages may leave bits per sample out: 1.
void ReadSampleLayout(TIFF* Tif, TTiffPage& Page) {
  // A missing photometric leaves 0, which is the min-is-white value.
  TIFFGetField(Tif, TIFFTAG_PHOTOMETRIC, &Page.Photometric);
  // Without the tag the library's default, no compression, applies.
  TIFFGetFieldDefaulted(Tif, TIFFTAG_COMPRESSION, &Page.CompressionTag);
  Page.Fax = IsFaxTag(Page.CompressionTag);
  if (!TIFFGetField(Tif, TIFFTAG_BITSPERSAMPLE, &Page.Bps)) {
    if (!Page.Fax) throw ETiffError("Bits per sample not specified");
    Page.Bps = 1;
  }
  TIFFGetFieldDefaulted(Tif, TIFFTAG_PLANARCONFIG, &Page.Planar);
  // Left at top-left when the tag is absent.
  TIFFGetField(Tif, TIFFTAG_ORIENTATION, &Page.Orientation);
  Page.Tiled = TIFFIsTiled(Tif);
  Page.HasRowsPerStrip = TIFFGetField(Tif, TIFFTAG_ROWSPERSTRIP, &Page.RowsPerStrip);
  if (!Page.HasRowsPerStrip) Page.RowsPerStrip = 0;
}

// Dots per inch from either unit, 0 where missing or beyond 65535.
void ReadResolution(TIFF* Tif, TTiffPage& Page) {
  uint16_t ResUnit = RESUNIT_INCH;
  TIFFGetField(Tif, TIFFTAG_RESOLUTIONUNIT, &ResUnit);
  const ttag_t ResTags[2] = {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION};
  for (int K = 0; K < 2; ++K) {
    float Res = 0;
    // Non-finite or non-positive values leave that axis at 0.
    if (TIFFGetField(Tif, ResTags[K], &Res) && std::isfinite(Res) && Res > 0) {
      // Centimetre values are multiplied by 2.54, so 118.11 dots per cm rounds to 300 dpi. A
      // missing unit counts as inches.
      const double D =
          std::nearbyint(ResUnit == RESUNIT_INCH || ResUnit == RESUNIT_NONE ? Res : Res * 2.54);
      Page.Dpi[K] = D > 65535 ? 0 : static_cast<int>(D);
    }
  }
}

// Samples a pixel from the scanline's size, and whether the strips can be
// copied as they are (1, 4, 8 or 24 bits a pixel, contiguous, not JPEG).
void ReadStorage(const TTiffFile& File, TTiffPage& Page) {
  Page.ScanlineSize = TIFFScanlineSize64(*File);
  if (Page.ScanlineSize <= 0) File.Fail("TIFFScanlineSize");
  // Worked from bytes per row over width: an RGB row of 100 pixels (300 bytes) gives 3. A 1-bit
  // row of 100 pixels (13 bytes) rounds to 0 and becomes 1 through the max.
  Page.Samples = std::max<int>(
      1, static_cast<int>(std::nearbyint(static_cast<double>(Page.ScanlineSize) / Page.Width)));
  const int Bits = Page.Samples * Page.Bps;
  // Anything the strip copier cannot take goes through RGBA. That covers JPEG, tiles, photometrics
  // past palette, samples over 8 bits, separate planes, and pixel widths other than 1, 4, 8 or 24
  // bits. For example, 8-bit RGB with alpha (32 bits) goes through RGBA.
  Page.Rgba = Page.CompressionTag == COMPRESSION_JPEG || Page.Tiled ||
              Page.Photometric > PHOTOMETRIC_PALETTE || Page.Bps > 8 ||
              Page.Planar > PLANARCONFIG_CONTIG ||
              !(Bits == 1 || Bits == 4 || Bits == 8 || Bits == 24);
}

TTiffPage ReadPageHeader(const TTiffFile& File) {
  TTiffPage Page;
  ReadSize(File, Page);
  ReadSampleLayout(*File, Page);
  ReadResolution(*File, Page);
  ReadStorage(File, Page);
  return Page;
}

// A colour map of 1 << Bps entries; 16-bit entries are narrowed unless every
// one fits in 8 bits.
bool ReadColourMap(TIFF* Tif, const TTiffPage& Page, TLogPalette& Pal) {
  uint16_t *Red = nullptr, *Green = nullptr, *Blue = nullptr;
  // Only single-sample palette pages of at most 8 bits qualify.
  if (Page.Photometric != PHOTOMETRIC_PALETTE || Page.Bps > 8 || Page.Samples != 1 ||
      !TIFFGetField(Tif, TIFFTAG_COLORMAP, &Red, &Green, &Blue))
    return false;
  const int N = 1 << Page.Bps;
  bool Wide = false;
  // When any entry exceeds 255, every entry is scaled with rounding: 65535 gives 255 and 32896
  // gives 128. Otherwise the entries are taken as 8-bit values.
  for (int K = 0; K < N; ++K) Wide = Wide || Red[K] > 255 || Green[K] > 255 || Blue[K] > 255;
  auto Scale = [Wide](uint16_t V) {
    return static_cast<uint8_t>(Wide ? (static_cast<uint32_t>(V) + 128) / 257 : V);
  };
  Pal.palVersion = kPaletteVersion;
  Pal.palNumEntries = static_cast<uint16_t>(N);
  for (int K = 0; K < N; ++K)
    Pal.palPalEntry[K] = {Scale(Red[K]), Scale(Green[K]), Scale(Blue[K]), 0};
  return true;
}

// Image format, palette and inversion as the page stores them.
void ChooseFormat(TIFF* Tif, const TTiffPage& Page, TTiffRaster& R) {
  // The cases are tried in order, and a page matching none stays true colour. 16-bit grey
  // qualifies only where scanlines can be read directly.
  const bool Grey =
      Page.Photometric == PHOTOMETRIC_MINISWHITE || Page.Photometric == PHOTOMETRIC_MINISBLACK;
  const bool MinIsWhite = Page.Photometric == PHOTOMETRIC_MINISWHITE;
  if (ReadColourMap(Tif, Page, R.Palette)) {
    R.HasPalette = true;
    // A 1-bit palette gives black and white, 2 to 4 bits give 16 colours and 5 to 8 bits give 256.
    // The palette keeps 1 << Bps entries, so a 2-bit map has 4.
    R.Format = Page.Bps == 1 ? ifBlackWhite : Page.Bps <= 4 ? ifColor16 : ifColor256;
  } else if (Page.Bps == 1 && (Grey || Page.Fax)) {
    R.Format = ifBlackWhite;
    R.Invert = MinIsWhite;
  } else if (Page.Bps == 4 && Grey && Page.Samples == 1) {
    R.Format = ifGray16;
    R.Invert = MinIsWhite;
  } else if (Page.Bps == 8 && Grey && Page.Samples == 1) {
    R.Format = ifGray256;
    R.Invert = MinIsWhite;
  } else if (Page.Bps == 16 && Grey && Page.Samples == 1 && Page.Planar == PLANARCONFIG_CONTIG &&
             !Page.Tiled && Page.CompressionTag != COMPRESSION_JPEG) {
    R.Format = ifGray256;
    R.Sixteen = true;
    R.Invert = MinIsWhite;
  }
}

// Both CCITT run-length forms count as Group 3 1D. For Group 3, T4 option bit 0 marks 2D coding,
// and a missing tag means 1D. An unknown tag raises before any raster is made.
TTiffCompression CompressionOfTag(TIFF* Tif, uint16_t Tag) {
  switch (Tag) {
    case COMPRESSION_NONE:
      return TTiffCompression::tcNone;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
      return TTiffCompression::tcGroup3_1d;
    case COMPRESSION_CCITTFAX3: {
      uint32_t T4 = 0;
      return TIFFGetField(Tif, TIFFTAG_T4OPTIONS, &T4) && (T4 & 1) ? TTiffCompression::tcGroup3_2d
                                                                   : TTiffCompression::tcGroup3_1d;
    }
    case COMPRESSION_CCITTFAX4:
      return TTiffCompression::tcGroup4;
    case COMPRESSION_LZW:
      return TTiffCompression::tcLZW;
    case COMPRESSION_JPEG:
      return TTiffCompression::tcJPEG;
    case COMPRESSION_PACKBITS:
      return TTiffCompression::tcPackbits;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return TTiffCompression::tcZLib;
    default:
      throw ETiffError(vev::Format("Unsupported compression tag, %d", Tag));
  }
}

// Through the library's RGBA interface only true colour, 256 greys and black
// and white are filled; everything else becomes true colour there, and the
// library has already turned min-is-white values round.
void FitToTheRgbaInterface(TIFF* Tif, const TTiffPage& Page, TTiffRaster& R) {
  // Pages read by strips or as 16-bit grey keep the format ChooseFormat picked.
  if (!Page.Rgba || R.Sixteen) return;
  // Palette, 16-grey and 16-colour pages read through RGBA come out as true colour without their
  // palette.
  if (R.Format != ifGray256 && R.Format != ifBlackWhite) {
    R.Format = ifTrueColor;
    R.HasPalette = false;
  }
  R.Invert = false;
  char Message[1024] = "";
  // The library's reason for refusing the page becomes the error text.
  if (!TIFFRGBAImageOK(Tif, Message)) throw ETiffError(Message);
}

// Compression is checked against ChooseFormat's result before the RGBA fitting. So a JPEG page
// that has a colour map raises here, even though RGBA would have made it true colour.
TTiffRaster ChooseRaster(TIFF* Tif, const TTiffPage& Page) {
  TTiffRaster R;
  ChooseFormat(Tif, Page, R);
  R.Compression = CompressionOfTag(Tif, Page.CompressionTag);
  CheckCompression(R.Format, R.Compression);
  FitToTheRgbaInterface(Tif, Page, R);
  return R;
}

// A text tag's value; empty when the tag is missing.
std::string TextOf(TIFF* Tif, ttag_t Tag) {
  const char* Text = nullptr;
  return TIFFGetField(Tif, Tag, &Text) && Text ? Text : "";
}

// The private tags asked for (the others emptied) and the standard text tags.
void ReadTextTags(TIFF* Tif, TTiffGraphic& G) {
  // Private tags not marked for loading are emptied, so a reused object never keeps text from an
  // earlier file.
  for (int I = 0; I < TTiffGraphic::kCustomTagCount; ++I) {
    TCustomTiffTag& Tag = G.CustomTag(I);
    Tag.Value =
        Tag.LoadTag ? TextOf(Tif, static_cast<ttag_t>(TTiffGraphic::kFirstCustomTag + I)) : "";
  }
  for (const TTextTag& T : kTextTags) G.*T.Field = TextOf(Tif, T.Tag);
}

// As the file says; "all rows" (2^32 - 1) is the height; missing, the largest int.
int RowsPerStripOf(const TTiffPage& Page) {
  if (!Page.HasRowsPerStrip) return std::numeric_limits<int32_t>::max();
  if (Page.RowsPerStrip == 0xFFFFFFFFu) return static_cast<int>(Page.Height);
  // Values above INT32_MAX are clipped to it; a 1000-row page whose tag is 2^32 - 1 gives 1000.
  return static_cast<int>(
      std::min<uint32_t>(Page.RowsPerStrip, std::numeric_limits<int32_t>::max()));
}

// Keeps the high byte of each sample, so 0x1234 becomes 0x12. The buffer holds ScanlineSize bytes
// rounded up to whole 16-bit words.
void ReadSixteenBitGreyRows(const TTiffFile& File, const TTiffPage& Page, TTiffGraphic& G,
                            TProgressReporter& P) {
  std::vector<uint16_t> Line(static_cast<size_t>(Page.ScanlineSize + 1) / 2);
  const int Height = static_cast<int>(Page.Height), Width = static_cast<int>(Page.Width);
  for (int Y = 0; Y < Height; ++Y) {
    if (TIFFReadScanline(*File, Line.data(), static_cast<uint32_t>(Y), 0) < 0)
      File.Fail("TIFFReadScanline");
    uint8_t* Dst = G.ScanLine(Y);
    for (int X = 0; X < Width; ++X)
      Dst[X] = static_cast<uint8_t>(Line[static_cast<size_t>(X)] >> 8);
    P.Report(Y, 0, Height);
  }
}

// One row of RGBA values into the raster's row of the given format.
void PutRgbaRow(const uint32_t* Src, int Width, TImageFormat Format, uint8_t* Dst,
                size_t RowBytes) {
  // The library's packed values are spread out as blue, green, red bytes, and grey takes the red
  // channel. For black and white the row is cleared first, padding included, and a bit is set,
  // most significant first, where red is 128 or more.
  if (Format == ifTrueColor) {
    for (int X = 0; X < Width; ++X) {
      Dst[3 * X] = static_cast<uint8_t>(TIFFGetB(Src[X]));
      Dst[3 * X + 1] = static_cast<uint8_t>(TIFFGetG(Src[X]));
      Dst[3 * X + 2] = static_cast<uint8_t>(TIFFGetR(Src[X]));
    }
  } else if (Format == ifGray256) {
    for (int X = 0; X < Width; ++X) Dst[X] = static_cast<uint8_t>(TIFFGetR(Src[X]));
  } else {
    std::memset(Dst, 0, RowBytes);
    for (int X = 0; X < Width; ++X)
      if (TIFFGetR(Src[X]) >= 128) Dst[X >> 3] |= static_cast<uint8_t>(0x80 >> (X & 7));
  }
}

// Bands of 16 to 256 rows (a tile's or a strip's height), in the order they are
// stored; the Orientation tag is applied afterwards.
void ReadRgbaRows(const TTiffFile& File, const TTiffPage& Page, TImageFormat Format,
                  TTiffGraphic& G, TProgressReporter& P) {
  TIFF* Tif = *File;
  TIFFRGBAImage Img;
  char Message[1024] = "";
  if (!TIFFRGBAImageBegin(&Img, Tif, 0, Message)) throw ETiffError(Message);
  // Ends the RGBA reader on every exit, errors included.
  struct TEnd {
    TIFFRGBAImage* I;
    ~TEnd() { TIFFRGBAImageEnd(I); }
  } End{&Img};
  // Orientations 1 to 4 are requested as the file stores them, and any other value falls back to
  // top-left. The library then hands rows over as stored, and FinishPicture does the turning.
  Img.req_orientation =
      Page.Orientation >= ORIENTATION_TOPLEFT && Page.Orientation <= ORIENTATION_BOTLEFT
          ? Page.Orientation
          : static_cast<uint16_t>(ORIENTATION_TOPLEFT);
  // The band is the tile length for tiled pages and the rows per strip otherwise, clamped to
  // 16..256. So 8 gives 16, a missing tag (0) gives 16 and 1000 gives 256.
  uint32_t Band = Page.RowsPerStrip;
  if (Page.Tiled) {
    Band = 0;
    TIFFGetField(Tif, TIFFTAG_TILELENGTH, &Band);
  }
  Band = std::clamp<uint32_t>(Band, 16, 256);
  const uint32_t W = Page.Width, H = Page.Height;
  std::vector<uint32_t> Pixels(static_cast<size_t>(W) * Band);
  for (uint32_t Row = 0; Row < H; Row += Band) {
    const uint32_t N = std::min(Band, H - Row);
    // Each call starts at the band's first row of the page, from its left edge.
    Img.row_offset = static_cast<int>(Row);
    Img.col_offset = 0;
    if (!TIFFRGBAImageGet(&Img, Pixels.data(), W, N)) File.Fail("TIFFRGBAImageGet");
    for (uint32_t K = 0; K < N; ++K)
      PutRgbaRow(Pixels.data() + static_cast<size_t>(K) * W, static_cast<int>(W), Format,
                 G.ScanLine(static_cast<int>(Row + K)), static_cast<size_t>(G.BytesPerLine()));
    P.Report(Row + N, 0, H);
  }
}

// Strip by strip, each row copied straight into the raster (RGB turned to BGR).
void ReadStrips(const TTiffFile& File, const TTiffPage& Page, TTiffGraphic& G,
                TProgressReporter& P) {
  // Used only for contiguous 1, 4, 8 or 24-bit pages. Their decoded rows already have the raster's
  // layout, apart from the RGB order.
  TIFF* Tif = *File;
  const uint32_t H = Page.Height;
  // The strip height is rows per strip capped at the page height, the whole page when the tag is
  // missing, and never below 1.
  const uint32_t StripRows =
      std::max<uint32_t>(1, std::min(Page.RowsPerStrip ? Page.RowsPerStrip : H, H));
  const tmsize_t StripSize = TIFFStripSize(Tif);
  if (StripSize <= 0) File.Fail("TIFFStripSize");
  std::vector<uint8_t> Strip(static_cast<size_t>(StripSize));
  const size_t Row = static_cast<size_t>(Page.ScanlineSize);
  const bool Rgb = Page.Samples == 3;
  // RGB rows copy exactly three bytes a pixel. Other rows copy the shorter of the file's row and
  // the raster's, so neither buffer is overrun.
  const size_t Copy =
      Rgb ? static_cast<size_t>(Page.Width) * 3
          : static_cast<size_t>(std::min<int64_t>(Page.ScanlineSize, G.BytesPerLine()));
  for (uint32_t First = 0; First < H; First += StripRows) {
    const uint32_t N = std::min(StripRows, H - First);
    // Decodes the whole strip (size -1) and requires at least N full rows. The last strip of a
    // 100-row page in 32-row strips must give 4 rows.
    const tmsize_t Got =
        TIFFReadEncodedStrip(Tif, TIFFComputeStrip(Tif, First, 0), Strip.data(), -1);
    if (Got < static_cast<tmsize_t>(N) * Page.ScanlineSize) File.Fail("TIFFReadEncodedStrip");
    for (uint32_t K = 0; K < N; ++K) {
      uint8_t* Dst = G.ScanLine(static_cast<int>(First + K));
      std::memcpy(Dst, Strip.data() + K * Row, Copy);
      if (Rgb) SwapRedBlue(Dst, Copy);
    }
    P.Report(First + N, 0, H);
  }
}

void ReadRows(const TTiffFile& File, const TTiffPage& Page, const TTiffRaster& R, TTiffGraphic& G,
              TProgressReporter& P) {
  // 16-bit grey takes precedence over the RGBA road, which takes precedence over the strip copy.
  if (R.Sixteen)
    ReadSixteenBitGreyRows(File, Page, G, P);
  else if (Page.Rgba)
    ReadRgbaRows(File, Page, R.Format, G, P);
  else
    ReadStrips(File, Page, G, P);
}

// Min-is-white values turned round; orientation 3 (bottom right) turned by
// 180 degrees, the other orientations left as read.
void FinishPicture(const TTiffPage& Page, const TTiffRaster& R, TTiffGraphic& G) {
  if (R.Invert) TNegativeTransform().Apply(G);
  if (Page.Orientation == ORIENTATION_BOTRIGHT) {
    TRotateTransform Rotate;
    Rotate.SetDegrees(180);
    Rotate.Apply(G);
  }
}

}  // namespace

// NewImage must come first, because the text tags and the rows are read into the raster it
// creates. The compression is stored only at the end, since NewImage resets it.
void TTiffGraphic::ReadImage(TStream& Stream, int ImageIndex) {
  TProgressReporter P(this, OnProgress);
  P.Percent(0);
  // In memory: the library maps it (see StreamMap).
  WithStreamFromStart(
      Stream,
      [&](TStream& S) {
        S.SetPosition(0);
        TTiffFile File(S, "r");
        OpenDirectory(File, ImageIndex);
        const TTiffPage Page = ReadPageHeader(File);
        const TTiffRaster R = ChooseRaster(*File, Page);
        NewImage(static_cast<int>(Page.Width), static_cast<int>(Page.Height), R.Format,
                 R.HasPalette ? &R.Palette : nullptr, Page.Dpi[0], Page.Dpi[1]);
        ReadTextTags(*File, *this);
        // Kept so that saving this picture again reuses the page's strip height.
        FRowsPerStrip = RowsPerStripOf(Page);
        ReadRows(File, Page, R, *this, P);
        FinishPicture(Page, R, *this);
        FCompression = R.Compression;
      },
      true);
  P.Percent(100);
}

void TTiffGraphic::SaveToStream(TStream& Stream) {
  // Mode "w" starts a new file in the target WithStreamAtStart... supplies.
  WriteAtStreamStart(Stream, [this](TStream& Target) { Write(Target, "w"); });
}

// An empty stream gets a new file. Otherwise mode "a" adds this picture as a further directory
// after the file's existing ones, reading from position 0.
void TTiffGraphic::AppendToStream(TStream& Stream) {
  if (Stream.Size() == 0) {
    SaveToStream(Stream);
    return;
  }
  Stream.SetPosition(0);
  Write(Stream, "a");
}

void TTiffGraphic::Write(TStream& Stream, const char* Mode) {
  if (IsEmpty()) throw ETiffError("The image is empty");
  const TImageFormat F = ImageFormat();
  // A compression the format cannot carry raises before the file is opened.
  CheckCompression(F, FCompression);
  TProgressReporter P(this, OnProgress);
  P.Percent(0);
  TTiffFile File(Stream, Mode);
  TIFF* Tif = *File;
  // JPEG overrides the strip height with 8 rows. A value of 0 or less leaves the tag unset.
  int Rps = FRowsPerStrip;
  uint16_t Tag = COMPRESSION_NONE;
  switch (FCompression) {
    case TTiffCompression::tcNone:
      Tag = COMPRESSION_NONE;
      break;
    case TTiffCompression::tcPackbits:
      Tag = COMPRESSION_PACKBITS;
      break;
    case TTiffCompression::tcGroup3_1d:
    case TTiffCompression::tcGroup3_2d:
      Tag = COMPRESSION_CCITTFAX3;
      break;
    case TTiffCompression::tcGroup4:
      Tag = COMPRESSION_CCITTFAX4;
      break;
    case TTiffCompression::tcZLib:
      // Written with the Adobe deflate tag; reading accepts both deflate tags.
      Tag = COMPRESSION_ADOBE_DEFLATE;
      break;
    case TTiffCompression::tcJPEG:
      Tag = COMPRESSION_JPEG;
      Rps = 8;
      break;
    case TTiffCompression::tcLZW:
      Tag = COMPRESSION_LZW;
      break;
  }
  const bool Fax = IsFax(FCompression);
  const int W = Width(), H = Height();
  File.Check(TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(W)),
             "TIFFSetField ImageWidth");
  File.Check(TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(H)),
             "TIFFSetField ImageLength");
  uint16_t Bps = 8, Spp = 1, Photometric = PHOTOMETRIC_MINISBLACK;
  switch (F) {
    case ifBlackWhite:
      Bps = 1;
      // Fax-coded black and white is declared min-is-white and its bits are inverted below. Other
      // bilevel output stays min-is-black.
      Photometric = Fax ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
      break;
    case ifGray16:
      Bps = 4;
      break;
    case ifGray256:
      break;
    case ifColor16:
      Bps = 4;
      Photometric = PHOTOMETRIC_PALETTE;
      break;
    case ifColor256:
      Photometric = PHOTOMETRIC_PALETTE;
      break;
    case ifTrueColor:
      Spp = 3;
      Photometric = PHOTOMETRIC_RGB;
      break;
  }
  File.Check(TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, Bps), "TIFFSetField BitsPerSample");
  File.Check(TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, Spp), "TIFFSetField SamplesPerPixel");
  File.Check(TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, Photometric), "TIFFSetField Photometric");
  File.Check(TIFFSetField(Tif, TIFFTAG_COMPRESSION, Tag), "TIFFSetField Compression");
  // Value 4 sets bit 2, fill bits before each end of line; 2D coding adds bit 0, giving 5.
  if (FCompression == TTiffCompression::tcGroup3_1d ||
      FCompression == TTiffCompression::tcGroup3_2d)
    File.Check(
        TIFFSetField(Tif, TIFFTAG_GROUP3OPTIONS,
                     static_cast<uint32_t>(FCompression == TTiffCompression::tcGroup3_2d ? 5 : 4)),
        "TIFFSetField T4Options");
  if (Rps > 0)
    File.Check(TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(Rps)),
               "TIFFSetField RowsPerStrip");
  if (FCompression == TTiffCompression::tcJPEG)
    File.Check(TIFFSetField(Tif, TIFFTAG_JPEGQUALITY, static_cast<int>(FJpegQuality)),
               "TIFFSetField JpegQuality");
  File.Check(TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG),
             "TIFFSetField PlanarConfig");

  // Private tags marked for saving are written even when their text is empty.
  for (int I = 0; I < kCustomTagCount; ++I) {
    const TCustomTiffTag& T = FCustomTags[static_cast<size_t>(I)];
    if (T.SaveTag)
      File.Check(TIFFSetField(Tif, static_cast<ttag_t>(kFirstCustomTag + I), T.Value.c_str()),
                 "TIFFSetField");
  }
  for (const TTextTag& T : kTextTags) {
    std::string Text = this->*T.Field;
    // An empty software text gets a default library name, and an empty date gets the current local
    // time in the TIFF form YYYY:MM:DD HH:MM:SS. Every other empty text is left out.
    if (Text.empty() && T.Tag == TIFFTAG_SOFTWARE) Text = "Zazuvaza Image Library";
    if (Text.empty() && T.Tag == TIFFTAG_DATETIME) {
      const std::time_t Now = std::time(nullptr);
      std::tm Local{};
      localtime_r(&Now, &Local);
      char Buf[32];
      std::strftime(Buf, sizeof(Buf), "%Y:%m:%d %H:%M:%S", &Local);
      Text = Buf;
    }
    if (!Text.empty()) File.Check(TIFFSetField(Tif, T.Tag, Text.c_str()), "TIFFSetField");
  }
  // The resolution is always written in inches, taken from the raster's dpi.
  File.Check(TIFFSetField(Tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH),
             "TIFFSetField ResolutionUnit");
  File.Check(TIFFSetField(Tif, TIFFTAG_XRESOLUTION, static_cast<float>(HorizontalDpi())),
             "TIFFSetField XResolution");
  File.Check(TIFFSetField(Tif, TIFFTAG_YRESOLUTION, static_cast<float>(VerticalDpi())),
             "TIFFSetField YResolution");

  std::vector<uint16_t> Map[3];
  // The map has 1 << Bps entries, so a 16-colour picture has 16. Entries past the palette's length
  // stay black, and 8-bit values are widened by 257, so 255 becomes 65535.
  if (Photometric == PHOTOMETRIC_PALETTE) {
    const size_t N = size_t{1} << Bps;
    const TLogPalette& Pal = LogPalette();
    for (auto& M : Map) M.assign(N, 0);
    for (size_t K = 0; K < N && K < Pal.palNumEntries; ++K) {
      Map[0][K] = static_cast<uint16_t>(Pal.palPalEntry[K].peRed * 257);
      Map[1][K] = static_cast<uint16_t>(Pal.palPalEntry[K].peGreen * 257);
      Map[2][K] = static_cast<uint16_t>(Pal.palPalEntry[K].peBlue * 257);
    }
    File.Check(TIFFSetField(Tif, TIFFTAG_COLORMAP, Map[0].data(), Map[1].data(), Map[2].data()),
               "TIFFSetField ColorMap");
  }
  File.Check(TIFFSetField(Tif, TIFFTAG_SUBFILETYPE, static_cast<uint32_t>(FILETYPE_PAGE)),
             "TIFFSetField NewSubfileType");
  // Top-left, because rows are written from the top of the raster.
  File.Check(TIFFSetField(Tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT),
             "TIFFSetField Orientation");
  File.Check(TIFFSetField(Tif, TIFFTAG_FILLORDER,
                          FReverseFillOrder ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB),
             "TIFFSetField FillOrder");

  // Each row is copied out because it is changed before writing: fax bilevel rows are inverted to
  // min-is-white and true-colour rows are turned from BGR to RGB.
  const size_t Bytes = static_cast<size_t>(RowBytes(W, BitsPerPixel(F)));
  std::vector<uint8_t> Row(Bytes);
  for (int Y = 0; Y < H; ++Y) {
    std::memcpy(Row.data(), ScanLine(Y), Bytes);
    if (F == ifBlackWhite && Fax)
      for (uint8_t& B : Row) B = static_cast<uint8_t>(~B);
    else if (F == ifTrueColor)
      SwapRedBlue(Row.data(), static_cast<size_t>(W) * 3);
    // Rows go out in order from the top, as the library's scanline writer needs for compressed
    // strips.
    if (TIFFWriteScanline(Tif, Row.data(), static_cast<uint32_t>(Y), 0) < 0)
      File.Fail("TIFFWriteScanline");
    P.Report(Y, 0, H);
  }
  // Writes the last strip and the directory now, so that a failure raises. The close in ~TTiffFile
  // would write them too, but without raising.
  File.Flush("TIFFWriteDirectory");
  P.Percent(100);
}

}  // namespace vev
