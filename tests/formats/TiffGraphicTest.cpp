// TIFF: compressions per image format, tags, pages, libtiff's tools and
// ImageMagick both ways, resolution units, orientation, foreign compressions,
// fill order and damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include "FormatTestUtil.h"
#include "PeerRequirement.h"
#include "formats/FormatErrors.h"
#include "formats/FormatsLibrary.h"
#include "formats/TiffGraphic.h"
#include "raster/ZazuvazaError.h"

using namespace vev;
using namespace vev::test;

namespace {

// Every test in this suite needs the TIFF tags registered before any read or write, so
// registration happens once, before the first test runs.
class TiffTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterTiffTags(); }
};

// All eight compressions that a TTiffGraphic can be set to. The tests pair each of them with each
// format in kAllFormats, which gives 6 x 8 = 48 pairs.
const TTiffCompression kAll[] = {TTiffCompression::tcNone,      TTiffCompression::tcPackbits,
                                 TTiffCompression::tcGroup3_1d, TTiffCompression::tcGroup3_2d,
                                 TTiffCompression::tcGroup4,    TTiffCompression::tcZLib,
                                 TTiffCompression::tcJPEG,      TTiffCompression::tcLZW};
const TImageFormat kAllFormats[] = {ifBlackWhite, ifGray16,   ifGray256,
                                    ifColor16,    ifColor256, ifTrueColor};

// Returns a new graphic filled by FillPattern with the given format and size. Each call gives a
// separate object, so a test can compare a saved page against a fresh copy of the same pattern.
std::unique_ptr<TTiffGraphic> Pattern(TImageFormat F, int W, int H) {
  auto G = std::make_unique<TTiffGraphic>();
  FillPattern(*G, F, W, H);
  return G;
}

// Answers only from whether SetCompression throws EZazuvazaError for a 1 x 1 image of format F.
// Any other exception goes up to the caller.
bool Accepted(TImageFormat F, TTiffCompression C) {
  TTiffGraphic G;
  G.NewImage(1, 1, F, nullptr, 0, 0);
  try {
    G.SetCompression(C);
    return true;
  } catch (const EZazuvazaError&) {
    return false;
  }
}

// Runs the tiffinfo tool through the shell, sends its output to a scratch file and returns that
// text. Every call overwrites the same scratch file.
std::string TiffInfo(const std::string& File) {
  const std::string Out = ScratchPath("tiffinfo.txt");
  RunShell("tiffinfo '" + File + "' > " + Out);
  const auto B = ReadAll(Out);
  return {B.begin(), B.end()};
}

}  // namespace

// Counts the accepted pairs over all 48 format and compression pairs; the expected total is 7 + 12
// + 10 = 29.
TEST_F(TiffTest, CompressionIsCheckedAgainstTheImageFormat) {
  int Accepts = 0;
  for (TImageFormat F : kAllFormats)
    for (TTiffCompression C : kAll) Accepts += Accepted(F, C);
  // Black and white: 7; the three 4/8-bit palette formats: 4 each; 256 greys and true colour: 5
  // each.
  EXPECT_EQ(Accepts, 7 + 3 * 4 + 2 * 5);
  // A refused compression must leave the one set before it in place: JPEG is rejected for 256
  // colours, and LZW must remain.
  auto G = Pattern(ifColor256, 2, 2);
  G->SetCompression(TTiffCompression::tcLZW);
  EXPECT_EQ(ErrorOf<EZazuvazaError>([&] { G->SetCompression(TTiffCompression::tcJPEG); }),
            "JPEG compression not supported with 256 color images");
  EXPECT_EQ(G->Compression(), TTiffCompression::tcLZW);
  // These are the compressions a graphic holds straight after FillPattern, with no call to
  // SetCompression: Group 4 for black and white, PackBits for true colour.
  EXPECT_EQ(Pattern(ifBlackWhite, 2, 2)->Compression(), TTiffCompression::tcGroup4);
  EXPECT_EQ(Pattern(ifTrueColor, 2, 2)->Compression(), TTiffCompression::tcPackbits);
  EXPECT_EQ(TiffCompressionName(TTiffCompression::tcGroup3_2d), "CCITT Group 3, 2D");
}

// Every accepted pair is saved to a file and loaded back. The picture is 37 x 11, so neither side
// is a round number. The two resolutions differ, so a swap between the axes would show.
TEST_F(TiffTest, RoundTripsEveryFormatWithEveryCompressionItAccepts) {
  for (TImageFormat F : kAllFormats)
    for (TTiffCompression C : kAll) {
      if (!Accepted(F, C)) continue;
      SCOPED_TRACE(ImageFormatName(F) + " " + TiffCompressionName(C));
      auto G = Pattern(F, 37, 11);
      G->SetCompression(C);
      G->SetHorizontalDpi(300);
      G->SetVerticalDpi(150);
      const std::string File = ScratchPath("ours.tif");
      SaveFile(*G, File);
      auto Back = LoadFile<TTiffGraphic>(File);
      EXPECT_EQ(Back->ImageFormat(), F);
      EXPECT_EQ(Back->Compression(), C);
      EXPECT_EQ(Back->HorizontalDpi(), 300);
      EXPECT_EQ(Back->VerticalDpi(), 150);
      // JPEG loses detail, so its pixels are not compared exactly with our own. They are only
      // checked against the peer decoder, within 3 levels.
      const bool Lossy = C == TTiffCompression::tcJPEG;
      if (!Lossy) {
        EXPECT_EQ(MaxDifference(Pixels(*Back), Pixels(*G)), 0);
      }
      // The peers read the same pixels as we do.
      EXPECT_LE(MaxDifference(PeerDecode(File), Pixels(*Back)), Lossy ? 3 : 0);
      // tiffinfo -D also reads the image data, so the command must succeed on the whole file and
      // not only on its header.
      EXPECT_TRUE(RunShell("tiffinfo -D '" + File + "' > /dev/null"));
    }
}

// Writes black and white with Group 3 2D compression. tiffinfo must report the fax compression and
// min-is-white photometric, and both our reader and the peer must get the exact pixels back.
TEST_F(TiffTest, FaxBlackAndWhiteIsStoredMinIsWhiteAndReadsBack) {
  auto G = Pattern(ifBlackWhite, 20, 9);
  G->SetCompression(TTiffCompression::tcGroup3_2d);
  const std::string File = ScratchPath("fax.tif");
  SaveFile(*G, File);
  const std::string Info = TiffInfo(File);
  EXPECT_NE(Info.find("min-is-white"), std::string::npos) << Info;
  EXPECT_NE(Info.find("CCITT Group 3"), std::string::npos) << Info;
  EXPECT_EQ(MaxDifference(Pixels(*LoadFile<TTiffGraphic>(File)), Pixels(*G)), 0);
  EXPECT_EQ(MaxDifference(PeerDecode(File), Pixels(*G)), 0);
}

// The custom tags behave differently by slot. Slot 0 is written and read back without any flag
// being set. Slot 5 is written only when SaveTag is set, and read only when LoadTag is set on the
// reader.
TEST_F(TiffTest, WritesSoftwareDateAndTheTextTags) {
  auto G = Pattern(ifTrueColor, 3, 3);
  G->Artist = "A. Person";
  G->CustomTag(0).Value = "private text";
  G->CustomTag(5).SaveTag = true;
  G->CustomTag(5).Value = "slot five";
  const std::string File = ScratchPath("tags.tif");
  SaveFile(*G, File);
  const std::string Info = TiffInfo(File);
  EXPECT_NE(Info.find("Software: Zazuvaza Image Library"), std::string::npos) << Info;
  EXPECT_NE(Info.find("Artist: A. Person"), std::string::npos) << Info;
  EXPECT_NE(Info.find("DateTime: 20"), std::string::npos) << Info;
  auto Back = LoadFile<TTiffGraphic>(File);
  EXPECT_EQ(Back->Software, "Zazuvaza Image Library");
  // A TIFF DateTime has the form YYYY:MM:DD HH:MM:SS, which is 19 characters with a colon after
  // the year.
  EXPECT_EQ(Back->DateTime.size(), 19u);
  EXPECT_EQ(Back->DateTime[4], ':');
  EXPECT_EQ(Back->Artist, "A. Person");
  EXPECT_EQ(Back->CustomTag(0).Value, "private text");
  EXPECT_EQ(Back->CustomTag(5).Value, "");  // not loaded unless asked for
  // A second reader with LoadTag set on slot 5 gets the text that the default load skipped.
  TTiffGraphic Reader;
  Reader.CustomTag(5).LoadTag = true;
  TFileStream S(File, TFileStream::fmOpenRead);
  Reader.LoadFromStream(S);
  EXPECT_EQ(Reader.CustomTag(5).Value, "slot five");
}

// Three pages of different formats and sizes are appended to one stream, and the page count must
// be 3.
TEST_F(TiffTest, PagesAppendAndCount) {
  TMemoryStream S;
  Pattern(ifTrueColor, 5, 4)->AppendToStream(S);  // empty stream: a plain save
  Pattern(ifBlackWhite, 7, 3)->AppendToStream(S);
  Pattern(ifColor16, 2, 9)->AppendToStream(S);
  TTiffGraphic G;
  // Counting and reading both consume the stream, so the position goes back to 0 before each of
  // them.
  S.SetPosition(0);
  EXPECT_EQ(G.GetImageCount(S), 3);
  S.SetPosition(0);
  // Page numbers start at 1, so page 2 is the 7 x 3 black-and-white pattern.
  G.ReadImage(S, 2);
  EXPECT_EQ(G.ImageFormat(), ifBlackWhite);
  EXPECT_EQ(MaxDifference(Pixels(G), Pixels(*Pattern(ifBlackWhite, 7, 3))), 0);
  const std::string File = ScratchPath("pages.tif");
  WriteAll(File, S.Data());
  // tiffinfo prints one Image Width line per directory, so grep must count 3.
  EXPECT_TRUE(
      RunShell("test $(tiffinfo '" + File + "' 2>/dev/null | grep -c 'Image Width') -eq 3"));
  S.SetPosition(0);
  // There are only three pages, so asking for page 4 must throw ETiffError.
  EXPECT_THROW(G.ReadImage(S, 4), ETiffError);
}

// Each Make call overwrites the same file. tiffset then edits one standard tag in place: 296
// ResolutionUnit, 282 XResolution, 274 Orientation or 259 Compression.
TEST_F(TiffTest, ReadsCentimetresAndOrientation3AndRefusesForeignCompressions) {
  const std::string File = ScratchPath("edge.tif");
  auto Make = [&](TImageFormat F, TTiffCompression C) {
    auto G = Pattern(F, 6, 4);
    G->SetCompression(C);
    SaveFile(*G, File);
    return G;
  };
  // XResolution 118.11 per centimetre reads as 300 dpi.
  Make(ifTrueColor, TTiffCompression::tcNone);
  // A unit of 3 means centimetres, and 118.11 pixels per cm x 2.54 gives 300 dpi after rounding.
  ASSERT_TRUE(RunShell("tiffset -s 296 3 " + File + " && tiffset -s 282 118.11 " + File));
  EXPECT_EQ(LoadFile<TTiffGraphic>(File)->HorizontalDpi(), 300);
  // Orientation 3 turns the picture round; orientation 6 is ignored.
  auto Src = Make(ifTrueColor, TTiffCompression::tcLZW);
  // Orientation 3 turns the picture half a turn, so on a 6 x 4 picture pixel (0, 0) becomes source
  // pixel (5, 3).
  ASSERT_TRUE(RunShell("tiffset -s 274 3 " + File));
  auto Turned = LoadFile<TTiffGraphic>(File);
  EXPECT_EQ(Turned->GetPixel(0, 0), Src->GetPixel(5, 3));
  ASSERT_TRUE(RunShell("tiffset -s 274 6 " + File));
  EXPECT_EQ(LoadFile<TTiffGraphic>(File)->GetPixel(0, 0), Src->GetPixel(0, 0));
  // Compression 6 is not one of ours.
  Make(ifTrueColor, TTiffCompression::tcNone);
  ASSERT_TRUE(RunShell("tiffset -s 259 6 " + File));
  EXPECT_EQ(ErrorOf<ETiffError>([&] { LoadFile<TTiffGraphic>(File); }),
            "ETiffError Unsupported compression tag, 6");
  // A palette file that claims JPEG compression.
  Make(ifColor256, TTiffCompression::tcNone);
  // In the TIFF standard, 7 is JPEG. Read on a palette file, it gives the same refusal that
  // SetCompression gives.
  ASSERT_TRUE(RunShell("tiffset -s 259 7 " + File));
  EXPECT_EQ(ErrorOf<EZazuvazaError>([&] { LoadFile<TTiffGraphic>(File); }),
            "JPEG compression not supported with 256 color images");
}

// Starts from one 45 x 29 uncompressed 8-bit file and makes each variant with tiffcp or
// ImageMagick. Our decode is compared with the peer decode, converted to sRGB, within each case's
// tolerance. The tolerance is 2 for JPEG and CMYK and 1 for 16-bit and palette files, because of
// rounding.
TEST_F(TiffTest, ReadsEveryVariantThePeersWrite) {
  const std::string Src = ScratchPath("source.ppm");
  WritePpmFile(Src, SmoothRgb(45, 29));
  const std::string IM = Convert();
  const std::string Base = ScratchPath("base.tif");
  ASSERT_TRUE(RunShell(IM + " " + Src + " -depth 8 -compress none " + Base));
  struct Case {
    const char* Name;
    std::string Command;
    int Tolerance;
  } Cases[] = {
      {"none", "tiffcp -c none " + Base + " %o", 0},
      {"lzw", "tiffcp -c lzw " + Base + " %o", 0},
      {"lzw predictor", "tiffcp -c lzw:2 " + Base + " %o", 0},
      {"zip", "tiffcp -c zip " + Base + " %o", 0},
      {"packbits", "tiffcp -c packbits " + Base + " %o", 0},
      {"jpeg rgb", "tiffcp -c jpeg " + Base + " %o", 2},
      {"tiled", "tiffcp -t -w 16 -l 16 " + Base + " %o", 0},
      {"planar", "tiffcp -p separate " + Base + " %o", 0},
      {"one strip", "tiffcp -r 1000 " + Base + " %o", 0},
      {"16 bit rgb", IM + " " + Src + " -depth 16 %o", 1},
      {"16 bit grey", IM + " " + Src + " -colorspace gray -depth 16 %o", 1},
      {"8 bit grey", IM + " " + Src + " -colorspace gray -depth 8 %o", 0},
      {"4 bit grey", IM + " " + Src + " -colorspace gray -depth 4 %o", 0},
      {"palette", IM + " " + Src + " -colors 200 -type palette %o",
       1},  // 16-bit map entries rounded apart
      {"16 colours", IM + " " + Src + " -colors 16 -type palette -depth 4 %o", 0},
      {"bilevel g4", IM + " " + Src + " -monochrome -compress group4 %o", 0},
      {"bilevel g3", IM + " " + Src + " -monochrome -compress fax %o", 0},
      {"bilevel min-is-black g4",
       IM + " " + Src + " -monochrome -define quantum:polarity=min-is-black -compress group4 %o",
       0},
      {"min-is-white grey",
       IM + " " + Src + " -colorspace gray -define quantum:polarity=min-is-white %o", 0},
      {"cmyk", IM + " " + Src + " -colorspace cmyk %o", 2},
      {"rgba", IM + " " + Src + " -alpha on -channel A -evaluate set 100% +channel %o", 0},
      {"big-endian", IM + " " + Src + " -endian MSB %o", 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Out = ScratchPath("peer.tif");
    // The old output is removed first, so a command that writes nothing cannot leave the previous
    // case's file to be read.
    std::remove(Out.c_str());
    std::string Command = C.Command;
    // Only the first %o is replaced, and each command has exactly one.
    Command.replace(Command.find("%o"), 2, Out);
    ASSERT_TRUE(RunShell(Command)) << Command;
    std::unique_ptr<TTiffGraphic> G;
    ASSERT_NO_THROW(G = LoadFile<TTiffGraphic>(Out));
    EXPECT_LE(MaxDifference(Pixels(*G), PeerDecode(Out, "-colorspace sRGB")), C.Tolerance);
  }
}

// Needs the Go image package's test files; presence is checked through no_rps.tiff. The peer
// decode puts any alpha onto black, and at most 1 level of difference is allowed.
TEST_F(TiffTest, ReadsTheSampleFiles) {
  const std::string Dir = "/usr/share/gocode/src/golang.org/x/image/testdata/";
  VEV_REQUIRE_PEER(access((Dir + "no_rps.tiff").c_str(), R_OK) == 0, "golang-golang-x-image-dev");
  for (const char* Name :
       {"blue-purple-pink.lzwcompressed.tiff", "bw-deflate.tiff", "bw-gopher_ccittGroup3.tiff",
        "bw-gopher_ccittGroup4.tiff", "bw-packbits.tiff", "bw-uncompressed.tiff",
        "no_compress.tiff", "no_rps.tiff", "video-001-16bit.tiff", "video-001-gray-16bit.tiff",
        "video-001-gray.tiff", "video-001-paletted.tiff", "video-001-strip-64.tiff",
        "video-001-tile-64x64.tiff", "video-001-uncompressed.tiff", "video-001.tiff"}) {
    SCOPED_TRACE(Name);
    std::unique_ptr<TTiffGraphic> G;
    ASSERT_NO_THROW(G = LoadFile<TTiffGraphic>(Dir + Name));
    EXPECT_LE(MaxDifference(Pixels(*G), PeerDecode(Dir + Name, "-background black -alpha remove")),
              1);
  }
}

// A valid LZW file is cut at 3, 8 and 100 bytes and at half its length. Every cut must give an
// ETiffError whose message starts with the class name. rfind with position 0 is a starts-with
// test.
TEST_F(TiffTest, DamagedFilesRaiseETiffError) {
  auto G = Pattern(ifTrueColor, 40, 30);
  G->SetCompression(TTiffCompression::tcLZW);
  const std::vector<uint8_t> Good = SaveBytes(*G);
  for (size_t Cut : {size_t{3}, size_t{8}, size_t{100}, Good.size() / 2}) {
    std::vector<uint8_t> B(Good.begin(), Good.begin() + static_cast<long>(Cut));
    const std::string Message = ErrorOf<ETiffError>([&] { LoadBytes<TTiffGraphic>(B); });
    EXPECT_EQ(Message.rfind("ETiffError ", 0), 0u) << Cut << ": " << Message;
  }
  // The damaged gdk-pixbuf samples are optional, and each one is skipped when it cannot be read.
  const std::string Dir = "/usr/libexec/installed-tests/gdk-pixbuf/test-images/";
  for (const char* Name : {"fail/bug780269.tif", "fail/bug784903-overflow-dimensions.tiff"}) {
    if (access((Dir + Name).c_str(), R_OK) != 0) continue;
    EXPECT_EQ(
        ErrorOf<ETiffError>([&] { LoadFile<TTiffGraphic>(Dir + Name); }).rfind("ETiffError ", 0),
        0u)
        << Name;
  }
  // A little-endian header whose offset field stops after two bytes must already fail at the open
  // step.
  EXPECT_EQ(ErrorOf<ETiffError>([] {
              LoadBytes<TTiffGraphic>({'I', 'I', '*', 0, 1, 2});
            }).rfind("ETiffError TIFFOpen", 0),
            0u);
}

// The TIFF starts after a 6-byte prefix. Loading from position 6 works only if the save wrote
// offsets relative to where the TIFF starts.
TEST_F(TiffTest, SavesAtANonZeroStreamPositionAndReadsFromThere) {
  auto G = Pattern(ifColor16, 9, 5);
  TMemoryStream S;
  S.WriteBuffer("prefix", 6);
  G->SaveToStream(S);
  S.SetPosition(6);
  TTiffGraphic Back;
  Back.LoadFromStream(S);
  EXPECT_EQ(MaxDifference(Pixels(Back), Pixels(*G)), 0);
}

// The directory has seven SHORT entries, each with count 1 and its value in the first two bytes of
// the value field: width and length 2, no compression, photometric 1, strip offset, rows per strip
// 2 and strip byte count 4.
TEST_F(TiffTest, MissingBitsPerSampleIsReported) {
  // A 2 x 2 uncompressed grey TIFF made by hand without BitsPerSample.
  std::vector<uint8_t> B = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const uint16_t Entries[][2] = {{256, 2}, {257, 2}, {259, 1}, {262, 1},
                                 {273, 0}, {278, 2}, {279, 4}};
  B.push_back(7), B.push_back(0);
  // The pixel data follows the header (8), the entry count (2), seven 12-byte entries and the
  // next-directory offset (4), which puts it at offset 98.
  const size_t Data = 8 + 2 + 7 * 12 + 4;
  for (const auto& E : Entries) {
    const uint32_t Value = E[0] == 273 ? static_cast<uint32_t>(Data) : E[1];
    const uint8_t Entry[12] = {
        static_cast<uint8_t>(E[0]),  static_cast<uint8_t>(E[0] >> 8),  3, 0, 1, 0, 0, 0,
        static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8), 0, 0};
    B.insert(B.end(), Entry, Entry + 12);
  }
  // These are four zero bytes for the next-directory offset, which ends the chain, and four zero
  // bytes of pixel data for the 2 x 2 picture.
  for (int I = 0; I < 4 + 4; ++I) B.push_back(0);
  EXPECT_EQ(ErrorOf<ETiffError>([&] { LoadBytes<TTiffGraphic>(B); }),
            "ETiffError Bits per sample not specified");
}

// Uses reverse bit fill order and 4 rows per strip, so the 11 rows are split into strips of 4, 4
// and 3.
TEST_F(TiffTest, ReverseFillOrderAndRowsPerStripAreWrittenAndRead) {
  auto G = Pattern(ifBlackWhite, 19, 11);
  G->SetCompression(TTiffCompression::tcNone);
  G->SetReverseFillOrder(true);
  G->SetRowsPerStrip(4);
  const std::string File = ScratchPath("fill.tif");
  SaveFile(*G, File);
  const std::string Info = TiffInfo(File);
  EXPECT_NE(Info.find("lsb-to-msb"), std::string::npos) << Info;
  EXPECT_NE(Info.find("Rows/Strip: 4"), std::string::npos) << Info;
  auto Back = LoadFile<TTiffGraphic>(File);
  EXPECT_EQ(Back->RowsPerStrip(), 4);
  EXPECT_EQ(MaxDifference(Pixels(*Back), Pixels(*G)), 0);
  EXPECT_EQ(MaxDifference(PeerDecode(File), Pixels(*G)), 0);
  // Assign must carry the strip rows and the compression over to the copy, and not only the
  // pixels.
  TTiffGraphic Copy;
  Copy.Assign(Back.get());
  EXPECT_EQ(Copy.RowsPerStrip(), 4);
  EXPECT_EQ(Copy.Compression(), TTiffCompression::tcNone);
}
