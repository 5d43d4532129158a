// PBM, PGM and PPM: both forms, netpbm both ways, the header and line layout
// we write, the kind chosen by image format, sample scaling, text that ends
// at the end of the file, and damaged files.
#include <gtest/gtest.h>

#include "FormatTestUtil.h"
#include "formats/PpmGraphic.h"
#include "raster/ZazuvazaError.h"

using namespace vev;
using namespace vev::test;

namespace {

// This helper turns literal header text into the byte vector that LoadBytes takes.
std::vector<uint8_t> Bytes(const std::string& Text) {
  return {Text.begin(), Text.end()};
}

// Raw chooses the binary form (P4 to P6) over the text form (P1 to P3) when the graphic is saved.
std::unique_ptr<TPpmGraphic> Pattern(TImageFormat Format, int W, int H, bool Raw) {
  auto G = std::make_unique<TPpmGraphic>();
  FillPattern(*G, Format, W, H);
  G->SetRawFormat(Raw);
  return G;
}

std::string Text(const std::vector<uint8_t>& B) {
  return {B.begin(), B.end()};
}

}  // namespace

// Magic is indexed by the bool Raw, text at 0 and raw at 1. ReadAs is the format the reader
// reports: grey files come back as ifGray256, and colour files as ifTrueColor even when they were
// saved from a palette.
TEST(PpmGraphic, RoundTripsBothFormsOfEveryKind) {
  struct Case {
    TImageFormat Format;
    TImageFormat ReadAs;
    const char* Magic[2];
  } Cases[] = {
      {ifBlackWhite, ifBlackWhite, {"P1", "P4"}}, {ifGray16, ifGray256, {"P2", "P5"}},
      {ifGray256, ifGray256, {"P2", "P5"}},       {ifColor16, ifTrueColor, {"P3", "P6"}},
      {ifColor256, ifTrueColor, {"P3", "P6"}},    {ifTrueColor, ifTrueColor, {"P3", "P6"}},
  };
  for (const Case& C : Cases)
    for (bool Raw : {false, true})
      for (int W : {1, 9, 31}) {
        SCOPED_TRACE(ImageFormatName(C.Format) + (Raw ? " raw " : " text ") + std::to_string(W));
        auto G = Pattern(C.Format, W, 5, Raw);
        const std::vector<uint8_t> B = SaveBytes(*G);
        EXPECT_EQ(Text(B).substr(0, 2), C.Magic[Raw]);
        auto Back = LoadBytes<TPpmGraphic>(B);
        EXPECT_EQ(Back->ImageFormat(), C.ReadAs);
        EXPECT_EQ(Back->RawFormat(), Raw);
        EXPECT_EQ(MaxDifference(Pixels(*Back), Pixels(*G)), 0);
      }
}

// Thirty text pixels give 90 numbers on a row, so the writer must wrap them. Every line after the
// maximum value must have at most 70 characters, and the file must end with a newline.
TEST(PpmGraphic, WritesTheCommentedHeaderAndTextLinesOfAtMost70Characters) {
  auto G = Pattern(ifTrueColor, 30, 2, false);
  const std::string T = Text(SaveBytes(*G));
  EXPECT_EQ(T.rfind("P3\n# Created By Zazuvaza Image Library\n30 2\n255\n", 0), 0u);
  size_t Start = T.find("255\n") + 4;
  for (size_t End; (End = T.find('\n', Start)) != std::string::npos; Start = End + 1)
    EXPECT_LE(End - Start, 70u);
  EXPECT_EQ(T.back(), '\n');
  // Bilevel files have no maximum-value line, so no "255" may appear.
  auto Bw = Pattern(ifBlackWhite, 3, 1, false);
  EXPECT_EQ(Text(SaveBytes(*Bw)).find("255"), std::string::npos);
}

// The ".pgm" name is ignored: a raw true-colour image is still written as P6.
TEST(PpmGraphic, KindFollowsTheImageFormatNotTheName) {
  auto G = Pattern(ifTrueColor, 4, 4, true);
  const std::string File = ScratchPath("colour.pgm");
  SaveFile(*G, File);
  EXPECT_EQ(Text(ReadAll(File)).substr(0, 2), "P6");
}

// Samples scale as v * 255 / max, rounded: 5 * 255 / 15 = 85 (0x55), and 0x8000 * 255 / 65535 =
// 127.5, which becomes 128 (0x80).
TEST(PpmGraphic, ReadsSamplesOnTheFilesScale) {
  // Maximum 15: values are scaled to 0..255 (15 -> 255, 5 -> 85).
  auto G = LoadBytes<TPpmGraphic>(Bytes("P2 3 1 15\n0 5 15\n"));
  EXPECT_EQ(G->GetPixel(0, 0), 0u);
  EXPECT_EQ(G->GetPixel(1, 0), 0x555555u);
  EXPECT_EQ(G->GetPixel(2, 0), 0xFFFFFFu);
  // 16-bit raw samples, big-endian.
  std::vector<uint8_t> B = Bytes("P5 2 1 65535\n");
  for (uint8_t V : {0xFF, 0xFF, 0x80, 0x00}) B.push_back(V);
  auto Wide = LoadBytes<TPpmGraphic>(B);
  EXPECT_EQ(Wide->GetPixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(Wide->GetPixel(1, 0), 0x808080u);
  // A sample above the maximum is damage.
  EXPECT_EQ(ErrorOf<EZazuvazaError>([] { LoadBytes<TPpmGraphic>(Bytes("P2 1 1 15\n16\n")); }),
            "Not a valid PPM file");
}

// The last sample has no whitespace after it, and the comment line ends with CR LF; both must
// still read.
TEST(PpmGraphic, TextEndingAtTheEndOfTheFileReadsCompletely) {
  auto G = LoadBytes<TPpmGraphic>(Bytes("P3\n# comment\r\n2 1\n255\n1 2 3 4 5 6"));
  EXPECT_EQ(G->GetPixel(1, 0), 0x040506u);
  // The index is the inverse of the digit: '0' at x 0 reads as index 1, and '1' at x 1 and x 4
  // reads as index 0.
  auto Bits = LoadBytes<TPpmGraphic>(Bytes("P1 5 1 01101"));  // plain PBM digits need no spaces
  EXPECT_EQ(Bits->GetPixelIndex(0, 0), 1);
  EXPECT_EQ(Bits->GetPixelIndex(1, 0), 0);
  EXPECT_EQ(Bits->GetPixelIndex(4, 0), 0);
}

// Only the prefix is compared, so detail may follow it. The sizes exceed the limits: 70000 is
// wider than 65535, and 60000 x 60000 is 3.6e9 pixels.
TEST(PpmGraphic, DamagedFilesRaiseTheFormatsMessage) {
  const char* Cases[] = {
      "",                            // empty
      "P7 1 1 255\n",                // unknown kind
      "Q3 1 1 255\n1 2 3",           // no magic
      "P3 2 1 255\n1 2 3 4",         // cut inside the pixels
      "P6 2 2 255\n\x01\x02\x03",    // raw data shorter than the size
      "P5 70000 1 255\n",            // too wide
      "P5 60000 60000 255\n",        // too many pixels
      "P2 1 1 0\n0",                 // maximum 0
      "P2 1 1 70000\n0",             // maximum beyond 16 bits
      "P1 2 1 0 2",                  // not a bit
      "P3 1 1 255\n1 x 2 3",         // junk between numbers
      "P2 1 1 255\n99999999999999",  // number overflow
  };
  for (const char* C : Cases) {
    const std::string Message = ErrorOf<EZazuvazaError>([&] { LoadBytes<TPpmGraphic>(Bytes(C)); });
    EXPECT_EQ(Message.rfind("Not a valid PPM file", 0), 0u) << C << ": " << Message;
  }
}

// Each file is read by netpbm through "cat" and by PeerDecode, and both must match exactly.
TEST(PpmGraphic, NetpbmReadsWhatWeWrite) {
  for (TImageFormat F : {ifBlackWhite, ifGray16, ifGray256, ifColor256, ifTrueColor})
    for (bool Raw : {false, true}) {
      SCOPED_TRACE(ImageFormatName(F) + (Raw ? " raw" : " text"));
      auto G = Pattern(F, 23, 7, Raw);
      const std::string File = ScratchPath("ours.pnm");
      SaveFile(*G, File);
      EXPECT_EQ(MaxDifference(NetpbmDecode(File, "cat"), Pixels(*G)), 0);
      EXPECT_EQ(MaxDifference(PeerDecode(File), Pixels(*G)), 0);
    }
}

// The tolerance is 0, so scaling from maxima such as 1000 and 65535 must agree exactly with the
// values pamdepth 255 produces.
TEST(PpmGraphic, ReadsWhatNetpbmWrites) {
  const std::string Src = ScratchPath("source.ppm");
  WritePpmFile(Src, SmoothRgb(41, 17));
  const std::string Out = ScratchPath("netpbm.pnm");
  const std::string Commands[] = {
      "cp %s %o",
      "pnmtoplainpnm %s > %o",
      "ppmtopgm %s > %o",
      "ppmtopgm %s | pnmtoplainpnm > %o",
      "ppmtopgm %s | pgmtopbm > %o",
      "ppmtopgm %s | pgmtopbm | pnmtoplainpnm > %o",
      "pamdepth 65535 %s > %o",
      "pamdepth 1000 %s | pnmtoplainpnm > %o",
      "ppmtopgm %s | pamdepth 15 > %o",
  };
  for (std::string C : Commands) {
    for (size_t P; (P = C.find("%s")) != std::string::npos;) C.replace(P, 2, Src);
    for (size_t P; (P = C.find("%o")) != std::string::npos;) C.replace(P, 2, Out);
    SCOPED_TRACE(C);
    ASSERT_TRUE(RunShell(C));
    auto G = LoadFile<TPpmGraphic>(Out);
    EXPECT_LE(MaxDifference(Pixels(*G), NetpbmDecode(Out, "pamdepth 255")), 0);
  }
}
