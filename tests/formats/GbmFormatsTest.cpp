// BMP, PCX, DCX and Targa: round trips, peers both ways, the messages and
// hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "FormatTestUtil.h"
#include "PeerRequirement.h"
#include "formats/BitmapGraphic.h"
#include "formats/DcxGraphic.h"
#include "formats/FormatErrors.h"
#include "formats/FormatStreams.h"
#include "formats/GbmCodec.h"
#include "formats/PcxGraphic.h"
#include "formats/TgaGraphic.h"
#include "platform/Exception.h"

using namespace vev;
using namespace vev::test;

namespace {

const TImageFormat kAllFormats[] = {ifBlackWhite, ifGray16,   ifGray256,
                                    ifColor16,    ifColor256, ifTrueColor};
const TImageFormat kTgaFormats[] = {ifGray256, ifColor256, ifTrueColor};

struct TSize {
  int W, H;
};
// Widths such as 13 and 33 do not fill whole bytes at 1 and 4 bits per pixel, and 1 x 1 is the
// smallest picture, so partial bytes and row padding get exercised.
const TSize kSizes[] = {{1, 1}, {13, 7}, {33, 5}, {4, 9}};

// A graphic of class T holding the test pattern.
template <class T>
std::unique_ptr<T> Pattern(TImageFormat Format, int W, int H) {
  auto G = std::make_unique<T>();
  FillPattern(*G, Format, W, H);
  return G;
}

template <class T>
void ExpectRoundTrip(const std::vector<TImageFormat>& Formats) {
  for (TImageFormat F : Formats)
    for (TSize S : kSizes) {
      SCOPED_TRACE(ImageFormatName(F) + " " + std::to_string(S.W) + "x" + std::to_string(S.H));
      auto Source = Pattern<T>(F, S.W, S.H);
      // Different horizontal and vertical values catch a reader that swaps the two axes.
      Source->SetHorizontalDpi(150);
      Source->SetVerticalDpi(300);
      auto Back = LoadBytes<T>(SaveBytes(*Source));
      EXPECT_EQ(Back->ImageFormat(), F);
      EXPECT_EQ(MaxDifference(Pixels(*Back), Pixels(*Source)), 0);
      // A Targa header has no resolution field, so only the other classes must bring the dots per
      // inch back.
      if (!std::is_same_v<T, TTgaGraphic>) {
        EXPECT_EQ(Back->HorizontalDpi(), 150);
        EXPECT_EQ(Back->VerticalDpi(), 300);
      }
    }
}

}  // namespace

TEST(BitmapGraphic, RoundTripsEveryFormat) {
  ExpectRoundTrip<TBitmapGraphic>({std::begin(kAllFormats), std::end(kAllFormats)});
}
TEST(PcxGraphic, RoundTripsEveryFormat) {
  ExpectRoundTrip<TPcxGraphic>({std::begin(kAllFormats), std::end(kAllFormats)});
}
TEST(DcxGraphic, RoundTripsEveryFormat) {
  ExpectRoundTrip<TDcxGraphic>({std::begin(kAllFormats), std::end(kAllFormats)});
}
TEST(TgaGraphic, RoundTripsTheFormatsItWrites) {
  ExpectRoundTrip<TTgaGraphic>({std::begin(kTgaFormats), std::end(kTgaFormats)});
}

// --- Our files read by the peer ---

TEST(GbmPeers, PeerReadsWhatWeWrite) {
  struct Case {
    const char* Ext;
    std::function<std::unique_ptr<TDibGraphic>()> Make;
    std::vector<TImageFormat> Formats;
  } Cases[] = {
      {".bmp",
       [] { return std::make_unique<TBitmapGraphic>(); },
       {std::begin(kAllFormats), std::end(kAllFormats)}},
      {".pcx",
       [] { return std::make_unique<TPcxGraphic>(); },
       {std::begin(kAllFormats), std::end(kAllFormats)}},
      {".tga",
       [] { return std::make_unique<TTgaGraphic>(); },
       {std::begin(kTgaFormats), std::end(kTgaFormats)}},
  };
  // Each writer is checked against a peer decoder for every format it can save, using a 37 x 11
  // picture whose odd width needs row padding.
  for (const Case& C : Cases)
    for (TImageFormat F : C.Formats) {
      SCOPED_TRACE(std::string(C.Ext) + " " + ImageFormatName(F));
      auto G = C.Make();
      FillPattern(*G, F, 37, 11);
      const std::string File = ScratchPath("ours" + std::string(C.Ext));
      SaveFile(*G, File);
      // ImageMagick's 1-bit PCX reader disagrees with the format's palette;
      // netpbm's follows it.
      const std::string Ext = C.Ext;
      // Targa and PCX files go to the netpbm tools; BMP files go to the default peer decoder.
      const TRgbImage Peer = Ext == ".tga"   ? NetpbmDecode(File, "tgatoppm")
                             : Ext == ".pcx" ? NetpbmDecode(File, "pcxtoppm")
                                             : PeerDecode(File);
      EXPECT_EQ(MaxDifference(Peer, Pixels(*G)), 0);
      // ImageMagick takes Targa rows as stored unless told to orient them:
      // only a file that says its top row comes first shows upright there.
      if (Ext == ".tga" || (Ext == ".pcx" && F != ifBlackWhite)) {
        EXPECT_EQ(MaxDifference(PeerDecode(File), Pixels(*G)), 0);
      }
    }
}

TEST(GbmPeers, NetpbmReadsWhatWeWrite) {
  struct Case {
    const char* Ext;
    const char* Tool;
  } Cases[] = {{".bmp", "bmptopnm"}, {".pcx", "pcxtoppm"}, {".tga", "tgatoppm"}};
  // Only the 256-colour and true-colour formats are handed to the netpbm tools here.
  for (const Case& C : Cases)
    for (TImageFormat F : {ifColor256, ifTrueColor}) {
      SCOPED_TRACE(std::string(C.Ext) + " " + ImageFormatName(F));
      std::unique_ptr<TDibGraphic> G;
      if (std::string(C.Ext) == ".bmp") G = std::make_unique<TBitmapGraphic>();
      if (std::string(C.Ext) == ".pcx") G = std::make_unique<TPcxGraphic>();
      if (std::string(C.Ext) == ".tga") G = std::make_unique<TTgaGraphic>();
      FillPattern(*G, F, 19, 7);
      const std::string File = ScratchPath("netpbm" + std::string(C.Ext));
      SaveFile(*G, File);
      const std::string Out = ScratchPath("netpbm.ppm");
      // The tool writes a PPM to Out, which is read back and compared with our own pixels.
      ASSERT_TRUE(RunShell(std::string(C.Tool) + " " + File + " > " + Out));
      EXPECT_EQ(MaxDifference(ReadPnmFile(Out), Pixels(*G)), 0);
    }
}

// --- Peer files read by us ---

namespace {

struct TPeerCase {
  const char* Name;
  std::string Command;  // %s: source PPM, %o: output file
  int Tolerance = 0;    // 5- and 6-bit channels are widened with different rounding
};

// Every "%s" is replaced by Src and then every "%o" by Out. For example, "ppmtobmp -bpp 24 %s >
// %o" becomes "ppmtobmp -bpp 24 <Src> > <Out>".
std::string Fill(std::string Command, const std::string& Src, const std::string& Out) {
  for (size_t P; (P = Command.find("%s")) != std::string::npos;) Command.replace(P, 2, Src);
  for (size_t P; (P = Command.find("%o")) != std::string::npos;) Command.replace(P, 2, Out);
  return Command;
}

// Writes the source picture, lets each peer command make a file and checks
// that we read the pixels the peer itself reads.
template <class T>
void ExpectReadsPeerFiles(const std::vector<TPeerCase>& Cases, const char* Ext,
                          const std::string& Decoder = "") {
  // One smooth 45 x 29 source picture serves every command, so the results differ only in how each
  // peer encodes it.
  const std::string Src = ScratchPath("source.ppm");
  WritePpmFile(Src, SmoothRgb(45, 29));
  for (const TPeerCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Out = ScratchPath(std::string("peer-file") + Ext);
    // The old output is deleted first, so a command that writes nothing cannot leave the file from
    // the previous case to be read.
    std::remove(Out.c_str());
    ASSERT_TRUE(RunShell(Fill(C.Command, Src, Out))) << Fill(C.Command, Src, Out);
    std::unique_ptr<T> G;
    // The load must not throw. The pixels are then compared with what the peer decoder makes of
    // the same file, not with the source, because palette variants are quantised.
    ASSERT_NO_THROW(G = LoadFile<T>(Out));
    EXPECT_LE(
        MaxDifference(Pixels(*G), Decoder.empty() ? PeerDecode(Out) : NetpbmDecode(Out, Decoder)),
        C.Tolerance);
  }
}

}  // namespace

TEST(BitmapGraphic, ReadsEveryVariantThePeersWrite) {
  const std::string IM = Convert();
  ExpectReadsPeerFiles<TBitmapGraphic>(
      {
          {"IM 24 bit", IM + " %s bmp3:%o"},
          {"IM 8 bit", IM + " %s -colors 200 -type palette bmp3:%o"},
          {"IM 4 bit", IM + " %s -colors 12 -type palette bmp3:%o"},
          {"IM 1 bit", IM + " %s -monochrome bmp3:%o"},
          {"IM RLE8", IM + " %s -colors 200 -type palette -compress rle bmp3:%o"},
          {"IM 16 bit RGB565", IM + " %s -define bmp:subtype=RGB565 bmp:%o", 1},
          {"IM 16 bit RGB555", IM + " %s -define bmp:subtype=RGB555 bmp:%o", 1},
          {"IM 32 bit with alpha",
           IM + " %s -alpha on -channel A -evaluate set 100% +channel bmp:%o"},
          {"IM v5 24 bit", IM + " %s bmp:%o"},
          {"IM OS/2 core header", IM + " %s bmp2:%o"},
          {"netpbm 24 bit", "ppmtobmp -bpp 24 %s > %o"},
          {"netpbm OS/2", "ppmtobmp -os2 %s > %o"},
          {"netpbm 8 bit", "pnmquant 100 %s | ppmtobmp -bpp 8 > %o"},
          {"netpbm 4 bit", "pnmquant 16 %s | ppmtobmp -bpp 4 > %o"},
          {"netpbm 1 bit", "ppmtopgm %s | pgmtopbm | ppmtobmp -bpp 1 > %o"},
      },
      ".bmp");
}

TEST(PcxGraphic, ReadsEveryVariantThePeersWrite) {
  const std::string IM = Convert();
  ExpectReadsPeerFiles<TPcxGraphic>(
      {
          {"IM 24 bit", IM + " %s pcx:%o"},
          {"IM 8 bit", IM + " %s -colors 200 -type palette pcx:%o"},
          {"IM 1 bit", IM + " %s -monochrome pcx:%o"},
          {"IM 16 colours", IM + " %s -colors 16 -type palette pcx:%o"},
          {"netpbm 24 bit", "ppmtopcx -24bit %s > %o"},
          {"netpbm 8 bit", "pnmquant 100 %s | ppmtopcx -8bit > %o"},
          {"netpbm 16 colours in 4 planes", "pnmquant 16 %s | ppmtopcx > %o"},
          {"netpbm 16 colours packed", "pnmquant 16 %s | ppmtopcx -packed > %o"},
          {"netpbm 4 colours in 2 planes", "pnmquant 4 %s | ppmtopcx -planes=2 > %o"},
          {"netpbm 8 colours in 3 planes", "pnmquant 8 %s | ppmtopcx -planes=3 > %o"},
          {"netpbm 1 bit", "ppmtopgm %s | pgmtopbm | ppmtopcx > %o"},
      },
      ".pcx", "pcxtoppm");
}

TEST(TgaGraphic, ReadsEveryVariantThePeersWrite) {
  const std::string IM = Convert();
  ExpectReadsPeerFiles<TTgaGraphic>(
      {
          {"IM 24 bit", IM + " %s -compress none tga:%o"},
          {"IM 24 bit RLE", IM + " %s -compress rle tga:%o"},
          {"IM colour map", IM + " %s -colors 200 -type palette -compress none tga:%o"},
          {"IM colour map RLE", IM + " %s -colors 200 -type palette -compress rle tga:%o"},
          {"IM grey", IM + " %s -colorspace gray -compress none tga:%o"},
          {"IM grey RLE", IM + " %s -colorspace gray -compress rle tga:%o"},
          {"netpbm RGB", "ppmtotga -rgb -norle %s > %o"},
          {"netpbm RGB RLE", "ppmtotga -rgb %s > %o"},
          {"netpbm colour map", "pnmquant 100 %s | ppmtotga -cmap -norle > %o"},
          {"netpbm colour map RLE", "pnmquant 100 %s | ppmtotga -cmap > %o"},
          {"netpbm grey", "ppmtopgm %s | ppmtotga -mono -norle > %o"},
          {"pamtotga RGB", "pamtotga -rgb -norle %s > %o"},
          {"pamtotga RGB RLE", "pamtotga -rgb %s > %o"},
          {"pamtotga colour map RLE", "pnmquant 100 %s | pamtotga -cmap > %o"},
          {"pamtotga grey RLE", "ppmtopgm %s | pamtotga -mono > %o"},
      },
      ".tga", "tgatoppm");
}

namespace {

// The Targa files the peers write from the source picture, with the picture a
// reader that honours the origin bits must show. netpbm stores the bottom row
// first and says so: the source itself. ImageMagick also says "bottom row
// first" but stores the top row first; its own reader, told to honour the
// origin (-auto-orient), shows such a file upside down like every other reader.
struct TTgaPeerFile {
  const char* Name;
  std::string Command;  // %s: source PPM, %o: output file
  // Set when the file shows the source flipped top to bottom once a reader honours its origin
  // bits.
  bool UpsideDown;
};

// Copies source row Y to row Height - 1 - Y, with each row being Width * 3 bytes. For Height 17,
// row 0 goes to row 16 and row 8 stays in place.
TRgbImage FlippedVertically(const TRgbImage& Image) {
  TRgbImage Out = Image;
  const size_t Row = static_cast<size_t>(Image.Width) * 3;
  for (int Y = 0; Y < Image.Height; ++Y)
    std::copy_n(Image.Rgb.begin() + static_cast<std::ptrdiff_t>(Y * Row), Row,
                Out.Rgb.begin() + static_cast<std::ptrdiff_t>((Image.Height - 1 - Y) * Row));
  return Out;
}

}  // namespace

TEST(TgaGraphic, ShowsPeerFilesTheWayTheirOriginBitsSay) {
  VEV_REQUIRE_PEER(HaveProgram("pamtotga"), "netpbm");
  const std::string IM = Convert();
  const TRgbImage Source = SmoothRgb(23, 17);
  const std::string Src = ScratchPath("origin-source.ppm");
  WritePpmFile(Src, Source);
  // Only the ImageMagick cases are expected upside down; see the struct comment above.
  const TTgaPeerFile Cases[] = {
      {"netpbm RGB", "ppmtotga -rgb -norle %s > %o", false},
      {"netpbm RGB RLE", "ppmtotga -rgb %s > %o", false},
      {"pamtotga RGB", "pamtotga -rgb -norle %s > %o", false},
      {"pamtotga RGB RLE", "pamtotga -rgb %s > %o", false},
      {"IM 24 bit", IM + " %s -compress none tga:%o", true},
      {"IM 24 bit RLE", IM + " %s -compress rle tga:%o", true},
  };
  for (const TTgaPeerFile& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Out = ScratchPath("origin-peer.tga");
    ASSERT_TRUE(RunShell(Fill(C.Command, Src, Out)));
    const TRgbImage Ours = Pixels(*LoadFile<TTgaGraphic>(Out));
    // Our reader must honour the origin bits and show the picture that the bits describe.
    EXPECT_EQ(MaxDifference(Ours, C.UpsideDown ? FlippedVertically(Source) : Source), 0);
    // Both peers, ImageMagick told to auto-orient and tgatoppm, must agree with our reading.
    EXPECT_EQ(MaxDifference(Ours, PeerDecode(Out, "-auto-orient")), 0);
    EXPECT_EQ(MaxDifference(Ours, NetpbmDecode(Out, "tgatoppm")), 0);
  }
}

namespace {

// A 24-bit Targa of Width x Height whose pixel (X, Y), counted from the top
// left, is OriginColour(X, Y); stored as the descriptor's origin bits say,
// uncompressed or one run-length raw packet a row.
TColorValue OriginColour(int X, int Y) {
  // Each channel depends on X and Y, so a mirrored or flipped read gives different colours. For
  // example, (1, 1) gives 90, 100, 17.
  return RgbValue(static_cast<uint8_t>(40 + 50 * X), static_cast<uint8_t>(30 + 70 * Y),
                  static_cast<uint8_t>(X * 16 + Y));
}

std::vector<uint8_t> OriginFile(int Width, int Height, uint8_t Descriptor, bool Rle) {
  // The 18-byte Targa header, zeroed. Byte 2 is the image type (2 uncompressed true colour, 10
  // run-length true colour), bytes 12 and 14 are the little-endian width and height, byte 16 is
  // the depth and byte 17 is the descriptor.
  std::vector<uint8_t> B(18, 0);
  B[2] = Rle ? 10 : 2;
  PutLE16(&B[12], static_cast<uint32_t>(Width));
  PutLE16(&B[14], static_cast<uint32_t>(Height));
  B[16] = 24;
  B[17] = Descriptor;
  // Descriptor bit 0x20 puts the top row first and bit 0x10 puts the rightmost column first; with
  // neither set, rows start at the bottom left.
  const bool TopFirst = Descriptor & 0x20, RightFirst = Descriptor & 0x10;
  for (int Row = 0; Row < Height; ++Row) {
    // A packet header with the high bit clear is a raw packet of count + 1 pixels, so Width - 1
    // covers exactly one row.
    if (Rle) B.push_back(static_cast<uint8_t>(Width - 1));
    for (int Column = 0; Column < Width; ++Column) {
      // Stored position (Column, Row) maps back to picture coordinates. With Width 3, Height 2 and
      // descriptor 0x10, the first stored pixel is OriginColour(2, 1).
      const TColorValue C =
          OriginColour(RightFirst ? Width - 1 - Column : Column, TopFirst ? Row : Height - 1 - Row);
      // Each pixel is written as C's low, middle and high byte in that order.
      B.insert(B.end(), {static_cast<uint8_t>(C), static_cast<uint8_t>(C >> 8),
                         static_cast<uint8_t>(C >> 16)});
    }
  }
  return B;
}

}  // namespace

TEST(TgaGraphic, HonoursAllFourOriginsOfAHandMadeFile) {
  const int W = 3, H = 2;
  // All four origin combinations, each uncompressed and run-length coded, make eight files of 3 x
  // 2.
  for (uint8_t Descriptor : {0x00, 0x10, 0x20, 0x30})
    for (bool Rle : {false, true}) {
      SCOPED_TRACE(std::to_string(Descriptor) + (Rle ? " RLE" : ""));
      const std::vector<uint8_t> File = OriginFile(W, H, Descriptor, Rle);
      auto G = LoadBytes<TTgaGraphic>(File);
      ASSERT_EQ(G->Width(), W);
      ASSERT_EQ(G->Height(), H);
      for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) EXPECT_EQ(G->GetPixel(X, Y), OriginColour(X, Y)) << X << Y;
      // ImageMagick, told to honour the origin, sees the same picture.
      const std::string Path = ScratchPath("origin.tga");
      WriteAll(Path, File);
      EXPECT_EQ(MaxDifference(Pixels(*G), PeerDecode(Path, "-auto-orient")), 0);
    }
}

TEST(TgaGraphic, WritesTheTopRowFirstAndSaysSoInTheDescriptor) {
  for (TImageFormat F : kTgaFormats) {
    SCOPED_TRACE(ImageFormatName(F));
    auto G = Pattern<TTgaGraphic>(F, 5, 4);
    const std::vector<uint8_t> B = SaveBytes(*G);
    // 0x20 in the descriptor means top row first with columns left to right.
    EXPECT_EQ(B[17], 0x20);
    const size_t Pixel = F == ifTrueColor ? 3 : 1;
    // Byte 1 is the colour map type. When a map is present, 256 entries of 3 bytes come before the
    // pixels; no image ID is expected between.
    const size_t Data = 18 + (B[1] ? 3 * 256 : 0);
    // The data is uncompressed with no row padding. For true colour: 18 + 5 * 4 * 3 = 78 bytes.
    ASSERT_EQ(B.size(), Data + 5 * 4 * Pixel);
    for (int Y = 0; Y < 4; ++Y)
      EXPECT_TRUE(std::equal(G->ScanLine(Y), G->ScanLine(Y) + 5 * Pixel,
                             B.begin() + static_cast<std::ptrdiff_t>(Data + Y * 5 * Pixel)))
          << Y;
  }
}

TEST(TgaGraphic, ReadsAllOriginsDepthsAndCodingsOfTheSampleSet) {
  const std::string Dir = "/usr/libexec/installed-tests/gdk-pixbuf/test-images/reftests/tga/";
  // The test only goes on when the gdk-pixbuf installed tests are present.
  VEV_REQUIRE_PEER(HaveProgram("/usr/libexec/installed-tests/gdk-pixbuf"), "gdk-pixbuf-tests");
  int Count = 0;
  for (const char* Kind :
       {"16bpp", "24bpp", "32bpp", "cmap-8bpp", "cmap-rle-8bpp", "gray-8bpp", "gray-16bpp",
        "gray-rle-8bpp", "gray-rle-16bpp", "rle-24bpp", "rle-32bpp"})
    for (const char* Origin : {"bottom-left", "bottom-right", "top-left", "top-right"}) {
      // Eleven kinds times four origins, checked against the count at the end.
      const std::string File = Dir + "gtk-logo-" + Kind + "-" + Origin + ".tga";
      SCOPED_TRACE(File);
      auto G = LoadFile<TTgaGraphic>(File);
      // The reference picture, alpha dropped as our reader drops it.
      const TRgbImage Reference = PeerDecode(File + ".ref.png", "-alpha off");
      // Any kind whose name contains "16bpp", including the grey ones, gets a tolerance of 8; all
      // others must match exactly.
      const int Tolerance = std::string(Kind).find("16bpp") != std::string::npos ? 8 : 0;
      EXPECT_LE(MaxDifference(Pixels(*G), Reference), Tolerance);
      // Written again by us, both peers show the same picture upright.
      const std::string Ours = ScratchPath("sample-again.tga");
      SaveFile(*G, Ours);
      // Our saved copy must look the same to both peer decoders within the same tolerance.
      EXPECT_LE(MaxDifference(PeerDecode(Ours), Reference), Tolerance);
      EXPECT_LE(MaxDifference(NetpbmDecode(Ours, "tgatoppm"), Reference), Tolerance);
      ++Count;
    }
  // 11 kinds * 4 origins = 44, which shows that no iteration was skipped.
  EXPECT_EQ(Count, 44);
}

// --- Stream position, row order, palette inversion, progress and headers ---

TEST(BitmapGraphic, DecodesAtANonZeroStreamPositionWithItsResolution) {
  auto G = Pattern<TBitmapGraphic>(ifTrueColor, 5, 3);
  std::vector<uint8_t> Bmp = SaveBytes(*G);
  // Offsets 38 and 42 hold the horizontal and vertical pixels per metre. 3780 per metre is 3780 *
  // 0.0254 ≈ 96 dots per inch, which the reader must report.
  PutLE32(Bmp.data() + 38, 3780);
  PutLE32(Bmp.data() + 42, 3780);
  // Seventeen filler bytes come before the BMP, and the stream is positioned at 17, so the reader
  // must take offsets relative to where it starts, not to byte 0.
  std::vector<uint8_t> Wrapped(17, 0xAB);
  Wrapped.insert(Wrapped.end(), Bmp.begin(), Bmp.end());
  TMemoryStream S(Wrapped);
  S.SetPosition(17);
  TBitmapGraphic Back;
  Back.LoadFromStream(S);
  EXPECT_EQ(MaxDifference(Pixels(Back), Pixels(*G)), 0);
  EXPECT_EQ(Back.HorizontalDpi(), 96);
  EXPECT_EQ(Back.VerticalDpi(), 96);
}

TEST(BitmapGraphic, ReadsTopDownRows) {
  auto G = Pattern<TBitmapGraphic>(ifColor256, 6, 5);
  std::vector<uint8_t> Bmp = SaveBytes(*G);
  const uint32_t Off = GetLE32(Bmp.data() + 10);
  // A 6-pixel row at 8 bits is 6 bytes, padded to a multiple of 4, which gives 8.
  const size_t Bpl = 8;
  std::vector<uint8_t> Flipped(Bmp.begin(), Bmp.begin() + Off);
  // The pixel rows are copied in reverse order after the unchanged headers and palette.
  for (int Y = 4; Y >= 0; --Y)
    Flipped.insert(Flipped.end(), Bmp.begin() + Off + Y * Bpl, Bmp.begin() + Off + (Y + 1) * Bpl);
  // A negative height at offset 22 marks a BMP whose rows are stored top first; after the reversal
  // the picture must be unchanged.
  PutLE32(Flipped.data() + 22, static_cast<uint32_t>(-5));
  EXPECT_EQ(MaxDifference(Pixels(*LoadBytes<TBitmapGraphic>(Flipped)), Pixels(*G)), 0);
}

namespace {

// A 1-bit BMP of 8 x 2 pixels with the palette (white, black).
std::vector<uint8_t> WhiteBlackBmp() {
  // 14-byte file header, 40-byte info header, two 4-byte palette entries, then two rows of 1 byte
  // each padded to 4.
  std::vector<uint8_t> B(14 + 40 + 8 + 8, 0);
  B[0] = 'B', B[1] = 'M';
  PutLE32(&B[2], static_cast<uint32_t>(B.size()));
  // The pixel data starts at 14 + 40 + 8 = 62.
  PutLE32(&B[10], 62);
  PutLE32(&B[14], 40);
  PutLE32(&B[18], 8);
  PutLE32(&B[22], 2);
  // Offset 26 is the plane count and offset 28 is the bit count: one plane at 1 bit per pixel.
  PutLE16(&B[26], 1);
  PutLE16(&B[28], 1);
  B[54] = B[55] = B[56] = 255;  // entry 0 white, entry 1 black
  B[62] = 0xF0;                 // bottom row: four black, four white
  B[66] = 0x0F;                 // top row
  return B;
}

}  // namespace

TEST(GbmCodec, OneBitImageWithWhiteBlackPaletteIsNormalisedAndInverted) {
  // A 1-bit file whose palette is (white, black) must come out with the palette (black, white) and
  // its indexes inverted, so colours are unchanged.
  auto G = LoadBytes<TBitmapGraphic>(WhiteBlackBmp());
  ASSERT_EQ(G->ImageFormat(), ifBlackWhite);
  EXPECT_EQ(G->LogPalette().palPalEntry[0], (TPaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(G->LogPalette().palPalEntry[1], (TPaletteEntry{255, 255, 255, 0}));
  // Colours as the file shows them: top row white then black.
  EXPECT_EQ(G->GetPixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(G->GetPixel(7, 0), 0u);
  EXPECT_EQ(G->GetPixel(0, 1), 0u);
  // The bottom-left pixel is stored as index 1 (black) and is read back as index 0 under the
  // normalised palette.
  EXPECT_EQ(G->GetPixelIndex(0, 1), 0);

  // The same for a PCX whose header palette is (white, black).
  auto P = Pattern<TPcxGraphic>(ifBlackWhite, 8, 2);
  std::vector<uint8_t> Pcx = SaveBytes(*P);
  // Header palette entry 0 (bytes 16 to 18) is set to white and entry 1 (bytes 19 to 21) to black,
  // the reverse of what was written.
  std::memset(&Pcx[16], 255, 3);
  std::memset(&Pcx[19], 0, 3);
  auto Back = LoadBytes<TPcxGraphic>(Pcx);
  EXPECT_EQ(Back->LogPalette().palPalEntry[1], (TPaletteEntry{255, 255, 255, 0}));
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 8; ++X) EXPECT_EQ(Back->GetPixelIndex(X, Y), 1 - P->GetPixelIndex(X, Y));
}

TEST(BitmapGraphic, FallsBackToThePlatformReaderWithItsProgressPoints) {
  // A palette count beyond what 8 bits allow: the codec refuses, the platform reads.
  auto G = Pattern<TBitmapGraphic>(ifColor256, 7, 3);
  std::vector<uint8_t> Bmp = SaveBytes(*G);
  // Offset 46 is the count of colours used. 300 is more than 8 bits allow, so the codec refuses
  // and the platform reader takes over.
  PutLE32(&Bmp[46], 300);
  std::vector<int> Seen;
  TBitmapGraphic Back;
  Back.OnProgress = [&Seen](TObject*, uint8_t P) { Seen.push_back(P); };
  TMemoryStream S(Bmp);
  Back.LoadFromStream(S);
  EXPECT_EQ(MaxDifference(Pixels(Back), Pixels(*G)), 0);
  // Progress points 5 and 95 must still be reported even though the platform reader did the
  // decoding.
  EXPECT_NE(std::find(Seen.begin(), Seen.end(), 5), Seen.end());
  EXPECT_NE(std::find(Seen.begin(), Seen.end(), 95), Seen.end());
}

TEST(BitmapGraphic, WriterReportsItsProgressPoints) {
  // 300 rows give the writer enough steps to report intermediate points.
  auto G = Pattern<TBitmapGraphic>(ifTrueColor, 7, 300);
  std::vector<int> Seen;
  G->OnProgress = [&Seen](TObject*, uint8_t P) { Seen.push_back(P); };
  SaveBytes(*G);
  ASSERT_GE(Seen.size(), 4u);
  EXPECT_EQ(Seen.front(), 0);
  // The sequence must start 0, 5, 10 and end at 100.
  EXPECT_EQ(Seen[1], 5);
  EXPECT_EQ(Seen[2], 10);
  EXPECT_EQ(Seen.back(), 100);
}

TEST(BitmapGraphic, WritesFileSizeAndPixelOffsetAfterTheColourTable) {
  // 16 colours and 5 x 3 pixels: 54 header bytes, a 16 * 4 = 64 byte palette and rows of 5 nibbles
  // = 3 bytes padded to 4.
  auto G = Pattern<TBitmapGraphic>(ifColor16, 5, 3);
  const std::vector<uint8_t> B = SaveBytes(*G);
  EXPECT_EQ(B[0], 'B');
  // Pixel data offset 54 + 64 = 118, and file size 118 + 3 * 4 = 130, matching the stream length.
  EXPECT_EQ(GetLE32(&B[10]), 54u + 64u);
  EXPECT_EQ(GetLE32(&B[2]), 54u + 64u + 3u * 4u);
  EXPECT_EQ(B.size(), 54u + 64u + 12u);
}

TEST(TgaGraphic, RefusesToSaveFormatsItCannotHold) {
  for (TImageFormat F : {ifBlackWhite, ifGray16, ifColor16}) {
    auto G = Pattern<TTgaGraphic>(F, 3, 3);
    EXPECT_EQ(ErrorOf<ETgaError>([&] { SaveBytes(*G); }),
              "TARGA image must be true color or 8 bit with palette");
  }
}

TEST(GbmFormats, SignatureTestsLeaveThePositionAndTellFormatsApart) {
  auto Bmp = SaveBytes(*Pattern<TBitmapGraphic>(ifColor16, 3, 3));
  auto Pcx = SaveBytes(*Pattern<TPcxGraphic>(ifTrueColor, 3, 3));
  auto Dcx = SaveBytes(*Pattern<TDcxGraphic>(ifTrueColor, 3, 3));
  auto Tga = SaveBytes(*Pattern<TTgaGraphic>(ifTrueColor, 3, 3));
  const std::vector<uint8_t>* Files[] = {&Bmp, &Pcx, &Dcx, &Tga};
  std::unique_ptr<TDibGraphic> Classes[] = {
      std::make_unique<TBitmapGraphic>(), std::make_unique<TPcxGraphic>(),
      std::make_unique<TDcxGraphic>(), std::make_unique<TTgaGraphic>()};
  // Every class is tried on every file, 16 pairs; a class must accept only its own file.
  for (size_t I = 0; I < 4; ++I)
    for (size_t J = 0; J < 4; ++J) {
      TMemoryStream S(*Files[J]);
      S.SetPosition(0);
      // The Targa test looks at a header without magic; only the other files must not pass as
      // theirs.
      if (I != 3 || J == 3) {
        EXPECT_EQ(Classes[I]->CanLoadFromStream(S), I == J) << I << " " << J;
      }
      // Whatever the answer, the signature test must leave the stream where it found it.
      EXPECT_EQ(S.Position(), 0);
    }
}

// --- DCX ---

TEST(DcxGraphic, PagesAppendUpToTheTableAndReadBack) {
  TMemoryStream S;
  auto First = Pattern<TDcxGraphic>(ifColor16, 5, 4);
  First->AppendToStream(S);  // an empty stream gets a plain save
  // The header is a 4-byte magic and a table of 1024 four-byte offsets, so the first page starts
  // at 4 + 4096 = 4100.
  EXPECT_EQ(GetLE32(S.Memory() + 4), 4100u);
  TDcxGraphic Page;
  // Pages 2 to 1023 are appended with formats and widths derived from the index, so they can be
  // rebuilt for comparison.
  for (int I = 2; I <= 1023; ++I) {
    FillPattern(Page, I % 2 ? ifBlackWhite : ifTrueColor, 1 + I % 5, 2);
    Page.AppendToStream(S);
  }
  // With 1023 pages written, the next append is refused.
  EXPECT_EQ(ErrorOf<EDcxError>([&] { Page.AppendToStream(S); }), "The DCX file header is full");
  S.SetPosition(0);
  TDcxGraphic Reader;
  EXPECT_EQ(Reader.GetImageCount(S), 1023);
  // Page indexes count from 1; the first, second, a middle and the last page are read back.
  for (int Index : {1, 2, 512, 1023}) {
    S.SetPosition(0);
    // The stream is set to 0 before each read, so ReadImage finds the page through the table from
    // the start.
    Reader.ReadImage(S, Index);
    if (Index == 1) {
      EXPECT_EQ(MaxDifference(Pixels(Reader), Pixels(*First)), 0);
    } else {
      FillPattern(Page, Index % 2 ? ifBlackWhite : ifTrueColor, 1 + Index % 5, 2);
      EXPECT_EQ(MaxDifference(Pixels(Reader), Pixels(Page)), 0) << Index;
    }
  }
}

TEST(DcxGraphic, LoadAllImagesReadsEveryPage) {
  TMemoryStream S;
  // Three pages of widths 3, 4 and 5, each appended to the same stream.
  for (int I = 0; I < 3; ++I) Pattern<TDcxGraphic>(ifGray256, 3 + I, 2)->AppendToStream(S);
  S.SetPosition(0);
  TDcxGraphic G;
  // With this set, LoadFromStream keeps every page as a frame; the third frame has width 5.
  G.SetLoadAllImages(true);
  G.LoadFromStream(S);
  ASSERT_EQ(G.FrameCount(), 3);
  EXPECT_EQ(G.Frames()[2]->Width(), 5);
}

TEST(DcxGraphic, DamagedTablesGiveTheHeaderMessage) {
  auto Good = SaveBytes(*Pattern<TDcxGraphic>(ifTrueColor, 4, 3));
  auto Page = [](std::vector<uint8_t> B, int Index) {
    TDcxGraphic G;
    TMemoryStream S(std::move(B));
    G.ReadImage(S, Index);
  };
  auto Count = [](std::vector<uint8_t> B) {
    TDcxGraphic G;
    TMemoryStream S(std::move(B));
    return G.GetImageCount(S);
  };
  const std::string NotValid = "The DCX file header is not valid";
  std::vector<uint8_t> BadMagic = Good;
  // Flipping one bit of the first magic byte is enough to be refused.
  BadMagic[0] ^= 1;
  EXPECT_EQ(ErrorOf<EDcxError>([&] { Page(BadMagic, 1); }), NotValid);
  std::vector<uint8_t> PastEnd = Good;
  // The first table entry points far past the end of the stream.
  PutLE32(&PastEnd[4], 1u << 30);
  EXPECT_EQ(ErrorOf<EDcxError>([&] { Page(PastEnd, 1); }), NotValid);
  // The file has one page, so index 2 is missing and index 0 is below the first index of 1.
  EXPECT_EQ(ErrorOf<EDcxError>([&] { Page(Good, 2); }), NotValid);
  EXPECT_EQ(ErrorOf<EDcxError>([&] { Page(Good, 0); }), NotValid);
  // A table that is not terminated before the end of the file.
  std::vector<uint8_t> Open(Good.begin(), Good.begin() + 12);
  PutLE32(&Open[8], 77);
  EXPECT_EQ(ErrorOf<EDcxError>([&] { Count(Open); }), NotValid);
  // Two bytes are too few for the header.
  EXPECT_EQ(ErrorOf<EDcxError>([&] { Count({0xB1, 0x68}); }), NotValid);
  // The last page ends at the end of the stream.
  EXPECT_EQ(Count(Good), 1);
  EXPECT_NO_THROW(Page(Good, 1));
  // A table of non-zero entries right up to the first page is full.
  std::vector<uint8_t> Full = Good;
  // Entries 2 to 1024 fill offsets 8 to 4096 with non-zero values, so no slot is left before the
  // page at 4100.
  for (int I = 2; I <= 1024; ++I) PutLE32(&Full[4 * I], 4100);
  TMemoryStream FullStream(Full);
  EXPECT_EQ(ErrorOf<EDcxError>(
                [&] { Pattern<TDcxGraphic>(ifTrueColor, 2, 2)->AppendToStream(FullStream); }),
            "The DCX file header is full");
}

TEST(DcxGraphic, ReadsTheCommittedFixture) {
  // Two pages made by hand: a 1-bit PCX and a 24-bit PCX of 3 x 2 pixels.
  auto G = LoadFile<TDcxGraphic>(std::string(VEV_TEST_DATA) + "/formats/two-pages.dcx");
  TFileStream S(std::string(VEV_TEST_DATA) + "/formats/two-pages.dcx", TFileStream::fmOpenRead);
  EXPECT_EQ(G->GetImageCount(S), 2);
  EXPECT_EQ(G->ImageFormat(), ifBlackWhite);
  EXPECT_EQ(G->Width(), 3);
  S.SetPosition(0);
  // Page 2 is read from the same object, which then takes that page's format and pixels.
  G->ReadImage(S, 2);
  EXPECT_EQ(G->ImageFormat(), ifTrueColor);
  EXPECT_EQ(G->GetPixel(0, 0), 0xFF0000u);
  EXPECT_EQ(G->GetPixel(2, 1), 0x0000FFu);
}

// --- Hostile input ---

namespace {

template <class T>
std::string LoadError(const std::vector<uint8_t>& Bytes) {
  // Each exception type is turned into a prefixed message, with the first matching clause winning;
  // a load that throws nothing gives "(no error)".
  try {
    LoadBytes<T>(Bytes);
  } catch (const EGbmError& E) {
    return std::string("EGbmError: ") + E.what();
  } catch (const EInvalidGraphic& E) {
    return std::string("EInvalidGraphic: ") + E.what();
  } catch (const std::exception& E) {
    return std::string("other: ") + E.what();
  }
  return "(no error)";
}

}  // namespace

TEST(GbmCodec, RefusesHostileBitmaps) {
  // Each case damages a fresh copy of a valid 9 x 4 BMP at 8 bits.
  const auto Good8 = SaveBytes(*Pattern<TBitmapGraphic>(ifColor256, 9, 4));
  struct Case {
    const char* Name;
    std::function<void(std::vector<uint8_t>&)> Damage;
  } Cases[] = {
      {"huge width", [](auto& B) { PutLE32(&B[18], 70000); }},
      {"huge area", [](auto& B) { PutLE32(&B[18], 60000), PutLE32(&B[22], 60000); }},
      {"zero height", [](auto& B) { PutLE32(&B[22], 0); }},
      {"truncated pixels", [](auto& B) { B.resize(B.size() - 3); }},
      {"truncated header", [](auto& B) { B.resize(30); }},
      {"unknown compression", [](auto& B) { PutLE32(&B[30], 4); }},
      {"two bits", [](auto& B) { PutLE16(&B[28], 2); }},
  };
  for (const Case& C : Cases) {
    std::vector<uint8_t> B = Good8;
    C.Damage(B);
    // Every case must end in the same invalid-graphic message, not in another exception or a
    // successful load.
    EXPECT_EQ(LoadError<TBitmapGraphic>(B), "EInvalidGraphic: Bitmap image is not valid") << C.Name;
  }
}

TEST(GbmCodec, RunLengthRunsNeverLeaveTheImage) {
  // An RLE8 bitmap of 4 x 2 pixels with the given coded data.
  auto Rle8 = [](std::vector<uint8_t> Data) {
    // Headers plus a zeroed palette of 256 four-byte entries, so every index up to 255 is valid.
    std::vector<uint8_t> B(14 + 40 + 1024, 0);
    B[0] = 'B', B[1] = 'M';
    PutLE32(&B[10], 14 + 40 + 1024);
    PutLE32(&B[14], 40);
    PutLE32(&B[18], 4);
    PutLE32(&B[22], 2);
    PutLE16(&B[26], 1);
    PutLE16(&B[28], 8);
    // Compression 1 is RLE8 under the BMP format.
    PutLE32(&B[30], 1);
    B.insert(B.end(), Data.begin(), Data.end());
    PutLE32(&B[2], static_cast<uint32_t>(B.size()));
    return B;
  };
  // Decoded as: run of 4 of index 7; end of line; absolute run of 3 bytes (3, 9, 5) plus one pad
  // byte to an even length; end of bitmap.
  TMemoryStream Ok(Rle8({4, 7, 0, 0, 0, 3, 3, 9, 5, 0, 0, 1}));
  TDibGraphic G;
  // GbmReadImage is given the raw stream with a name whose extension selects the codec.
  GbmReadImage(Ok, G, "File.bmp", nullptr, "");
  EXPECT_EQ(G.GetPixelIndex(3, 1), 7);  // first coded row is the bottom one
  EXPECT_EQ(G.GetPixelIndex(1, 0), 9);  // absolute run
  struct Case {
    const char* Name;
    std::vector<uint8_t> Data;
    const char* Message;
  } Cases[] = {
      {"run past the row", {5, 7, 0, 1}, "gbm_read_data failed. A run crosses the end of a row"},
      {"absolute run past the row",
       {0, 5, 1, 2, 3, 4, 5, 0, 0, 1},
       "gbm_read_data failed. A run crosses the end of a row"},
      {"delta out of the image",
       {0, 2, 9, 9, 0, 1},
       "gbm_read_data failed. A delta moves outside the image"},
      {"rows past the last",
       {0, 0, 0, 0, 0, 0, 1, 1},
       "gbm_read_data failed. The run-length data runs past the last row"},
      {"ends inside an absolute run",
       {0, 4, 1},
       "gbm_read_data failed. The file ends inside the pixel data"},
  };
  for (const Case& C : Cases) {
    TMemoryStream S(Rle8(C.Data));
    EXPECT_EQ(ErrorOf<EGbmError>([&] { GbmReadImage(S, G, "File.bmp", nullptr, ""); }), C.Message)
        << C.Name;
  }
}

TEST(GbmCodec, RefusesHostileHeadersWithTheStepsMessage) {
  TDibGraphic G;
  auto Read = [&G](std::vector<uint8_t> B, const char* Name) {
    TMemoryStream S(std::move(B));
    GbmReadImage(S, G, Name, nullptr, "");
  };
  auto Bmp8 = SaveBytes(*Pattern<TBitmapGraphic>(ifColor256, 9, 4));
  PutLE32(&Bmp8[46], 300);
  EXPECT_EQ(
      ErrorOf<EGbmError>([&] { Read(Bmp8, "File.bmp"); }),
      "gbm_read_header failed. The palette has 300 entries, more than 8 bits per pixel allow");
  // The type comes from the name, so the same bytes named .gif fail at the type-guessing step.
  EXPECT_EQ(ErrorOf<EGbmError>([&] { Read(Bmp8, "File.gif"); }), "gbm_guess_filetype failed.");

  auto Pcx = SaveBytes(*Pattern<TPcxGraphic>(ifTrueColor, 9, 4));
  std::vector<uint8_t> B = Pcx;
  // Bytes 8 and 10 are xmax and ymax; with xmin and ymin at 0 the size is xmax + 1 by ymax + 1,
  // for example 60001 x 60001.
  PutLE16(&B[8], 60000), PutLE16(&B[10], 60000);
  EXPECT_EQ(ErrorOf<EGbmError>([&] {
              Read(B, "File.pcx");
            }).rfind("gbm_read_header failed. The image size 60001 x 60001", 0),
            0u);
  B = Pcx;
  // 8000 x 8000 with 8002 bytes per line needs far more data than the file holds.
  PutLE16(&B[8], 8000), PutLE16(&B[10], 8000), PutLE16(&B[66], 8002);
  EXPECT_EQ(ErrorOf<EGbmError>([&] { Read(B, "File.pcx"); }),
            "gbm_read_header failed. The file is too short for its pixel data");
  B = Pcx;
  // Bytes per line at offset 66; 2 bytes cannot hold 9 pixels.
  PutLE16(&B[66], 2);
  EXPECT_EQ(ErrorOf<EGbmError>([&] { Read(B, "File.pcx"); }),
            "gbm_read_header failed. 2 bytes per line are too few for a width of 9");
  B = Pcx;
  // Offset 65 is the plane count.
  B[65] = 7;
  EXPECT_EQ(ErrorOf<EGbmError>([&] { Read(B, "File.pcx"); }),
            "gbm_read_header failed. 8 bits per plane in 7 planes are not supported");
  B = Pcx;
  // The header survives at 140 bytes, so the failure comes at the data step.
  B.resize(140);
  EXPECT_EQ(ErrorOf<EGbmError>([&] { Read(B, "File.pcx"); }).rfind("gbm_read_data failed.", 0), 0u);
  B = Pcx;
  PutLE16(&B[4], 10);  // xmin beyond xmax
  EXPECT_EQ(ErrorOf<EGbmError>([&] {
              Read(B, "File.pcx");
            }).rfind("gbm_read_header failed. The image size", 0),
            0u);

  auto Tga = SaveBytes(*Pattern<TTgaGraphic>(ifColor256, 9, 4));
  B = Tga;
  // Offset 3 is the first colour map index; entries 100 to 355 cannot all be reached by 8-bit
  // indexes.
  PutLE16(&B[3], 100);  // first map entry 100 of 256 entries
  EXPECT_EQ(ErrorOf<EGbmError>([&] { Read(B, "File.tga"); }),
            "gbm_read_header failed. The colour map has 256 entries from 100, more than 8 bits per "
            "pixel allow");
  B = Tga;
  // The largest 16-bit width and height must be refused as an image size.
  PutLE16(&B[12], 65535), PutLE16(&B[14], 65535);
  EXPECT_EQ(ErrorOf<EGbmError>([&] {
              Read(B, "File.tga");
            }).rfind("gbm_read_header failed. The image size", 0),
            0u);
  B = Tga;
  B[2] = 9;  // run-length coded, but far too short for 36 pixels? no: packets may cover them
  // Type 9 is run-length colour-mapped. Header, a 768-byte map and 2 bytes of packets are too few
  // for 9 * 4 pixels.
  B.resize(18 + 768 + 2);
  EXPECT_EQ(ErrorOf<EGbmError>([&] { Read(B, "File.tga"); }),
            "gbm_read_data failed. The file ends inside the pixel data");
  B = Tga;
  // Image type 32 is outside the types the codec reads.
  B[2] = 32;
  EXPECT_EQ(ErrorOf<EGbmError>([&] { Read(B, "File.tga"); }),
            "gbm_read_header failed. Image type 32 is not supported");
  B = Tga;
  // 100 bytes end inside the colour map for an uncompressed file.
  B.resize(100);
  EXPECT_EQ(ErrorOf<EGbmError>([&] { Read(B, "File.tga"); }),
            "gbm_read_header failed. The file is too short for its pixel data");
}

TEST(GbmCodec, BrokenSampleFilesFailCleanly) {
  const std::string Dir = "/usr/libexec/installed-tests/gdk-pixbuf/test-images/";
  VEV_REQUIRE_PEER(HaveProgram(Dir + "fail"), "gdk-pixbuf-tests");
  for (const char* Name :
       {"fail/DoS.tga", "fail/androstanRezeptor.tga", "fail/colormap-image-without-colormap.tga",
        "fail/empty-file.tga", "fail/overflow.tga"}) {
    // Every broken Targa sample must fail with a message from the codec's steps.
    const std::string Message = ErrorOf<EGbmError>([&] { LoadFile<TTgaGraphic>(Dir + Name); });
    EXPECT_EQ(Message.rfind("gbm_", 0), 0u) << Name << ": " << Message;
  }
  for (const char* Name :
       {"fail/bug776694.bmp", "fail/bug777315.bmp", "fail/invalid.1.bmp",
        "randomly-modified/decodecolormap.bmp", "randomly-modified/bmp-line-overflow.bmp",
        "randomly-modified/bug775242.bmp"}) {
    const std::string Message =
        ErrorOf<EInvalidGraphic>([&] { LoadFile<TBitmapGraphic>(Dir + Name); });
    // The damaged BMP samples may be refused with the invalid-bitmap message or read without
    // error, but may not fail in any other way.
    EXPECT_TRUE(Message == "Bitmap image is not valid" || Message == "(no error)")
        << Name << ": " << Message;
  }
  // This randomly modified sample must still load.
  for (const char* Name : {"randomly-modified/valid.1.bmp"})
    EXPECT_NO_THROW(LoadFile<TBitmapGraphic>(Dir + Name)) << Name;
}

TEST(GbmCodec, WriteFailuresCarryTheWriteMessage) {
  auto G = Pattern<TPcxGraphic>(ifColor16, 3, 3);
  TMemoryStream S;
  // The writer is chosen by the name, so a 16-colour picture named .tga fails at the Targa step
  // and an unknown extension fails at type guessing.
  EXPECT_EQ(ErrorOf<EGbmError>([&] { GbmWriteImage(S, *G, "File.tga", nullptr); }),
            "gbm_write failed. Targa images are written with 8 or 24 bits per pixel only");
  EXPECT_EQ(ErrorOf<EGbmError>([&] { GbmWriteImage(S, *G, "File.xyz", nullptr); }),
            "gbm_guess_filetype failed.");
}
