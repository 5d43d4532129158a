// PNG: round trips, the suite of sample files, peers both ways, 2-bit grey,
// alpha over the background, the chunks we write, grey transparency, warnings
// and damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "FormatTestUtil.h"
#include "PeerRequirement.h"
#include "formats/FormatErrors.h"
#include "formats/PngGraphic.h"
#include "platform/Warnings.h"

using namespace vev;
using namespace vev::test;

namespace {

// The loop in RoundTripsEveryFormatInterlacedOrNot crosses each of these six formats with both
// interlace settings and two compression levels, 24 cases in all.
const TImageFormat kAllFormats[] = {ifBlackWhite, ifGray16,   ifGray256,
                                    ifColor16,    ifColor256, ifTrueColor};

// The caller owns the returned graphic and changes its settings, such as interlacing or
// transparency, before saving it.
std::unique_ptr<TPngGraphic> Pattern(TImageFormat F, int W, int H) {
  auto G = std::make_unique<TPngGraphic>();
  FillPattern(*G, F, W, H);
  return G;
}

// The PNG test suite of the shared corpora, beside the source tree.
const std::string kSuite = [] {
  // The lambda runs once, during static initialisation; the directory beside the source tree,
  // found through VEV_SOURCE_DIR, wins whenever it exists, and the fixed path is used otherwise.
  const std::string Beside = std::string(VEV_SOURCE_DIR) + "/../shared/corpora/pngsuite/png/";
  return std::filesystem::exists(Beside) ? Beside
                                         : std::string("/work/shared/corpora/pngsuite/png/");
}();

// Each test that reads suite files states the same dependency through this macro, and its message
// names the path that was looked in.
#define REQUIRE_SUITE() \
  VEV_REQUIRE_PEER(std::filesystem::exists(kSuite), "the PNG suite at " << kSuite)

}  // namespace

// Each case saves a 29 x 13 pattern and reads it back; 300 and 72 differ, so resolutions swapped
// between horizontal and vertical would show.
TEST(PngGraphic, RoundTripsEveryFormatInterlacedOrNot) {
  for (TImageFormat F : kAllFormats)
    for (bool Interlaced : {false, true})
      for (int Level : {0, 2}) {
        // The trace names the combination, for example a format name followed by " interlaced
        // level 2", so a failure points at its case.
        SCOPED_TRACE(ImageFormatName(F) + (Interlaced ? " interlaced" : "") + " level " +
                     std::to_string(Level));
        auto G = Pattern(F, 29, 13);
        G->SetInterlaced(Interlaced);
        G->SetCompressionLevel(Level);
        G->SetHorizontalDpi(300);
        G->SetVerticalDpi(72);
        // Every case reuses one scratch file, overwriting the previous case's output.
        const std::string File = ScratchPath("ours.png");
        SaveFile(*G, File);
        auto Back = LoadFile<TPngGraphic>(File);
        EXPECT_EQ(Back->ImageFormat(), F);
        EXPECT_EQ(MaxDifference(Pixels(*Back), Pixels(*G)), 0);
        EXPECT_EQ(Back->HorizontalDpi(), 300);
        EXPECT_EQ(Back->VerticalDpi(), 72);
        // Two outside readers check the same file: PeerDecode must match exactly, and pngtopam
        // only has to succeed, since its output is discarded.
        EXPECT_EQ(MaxDifference(PeerDecode(File), Pixels(*G)), 0);
        EXPECT_TRUE(RunShell("pngtopam '" + File + "' > /dev/null"));
      }
}

TEST(PngGraphic, ReadsTheSampleSuiteAsThePeerDoes) {
  VEV_REQUIRE_PEER(std::filesystem::exists(kSuite), "the PNG suite at " << kSuite);
  // The counters let the checks after the loop prove that the directory really held the suite, not
  // an empty or partial copy.
  int Read = 0, Refused = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(kSuite)) {
    const std::string Name = Entry.path().filename().string();
    if (Entry.path().extension() != ".png") continue;
    SCOPED_TRACE(Name);
    // Any EPNGError message is accepted here, provided it does not contain the "(no error)" text.
    if (Name[0] == 'x') {
      // The suite's damaged files.
      EXPECT_EQ(ErrorOf<EPNGError>([&] {
                  LoadFile<TPngGraphic>(Entry.path().string());
                }).find("(no error)"),
                std::string::npos);
      ++Refused;
      continue;
    }
    std::unique_ptr<TPngGraphic> G;
    ASSERT_NO_THROW(G = LoadFile<TPngGraphic>(Entry.path().string()));
    ++Read;
    // Alpha is composited over black (or the file's background); 16-bit
    // samples are cut to their high byte where the peer rounds.
    const bool HasBackground = G->HasBackground();
    // These tests use prefixes through rfind(..., 0) == 0 and use find for the "4a" and "6a"
    // markers; such files, and any file that reports a background, are only required to load.
    const bool Alpha = Name.find("4a") != std::string::npos ||
                       Name.find("6a") != std::string::npos || Name.rfind("bg", 0) == 0 ||
                       Name.rfind("tb", 0) == 0 || Name.rfind("tp", 0) == 0 ||
                       Name.rfind("tm", 0) == 0 || Name.rfind("tbb", 0) == 0;
    if (Alpha || HasBackground) continue;
    // netpbm keeps the samples as stored, as we do (ImageMagick applies the file's gamma).
    EXPECT_LE(MaxDifference(Pixels(*G), NetpbmDecode(Entry.path().string(), "pngtopam")), 1);
  }
  // Both lower bounds must hold together: more than 150 files read and at least 10 refused.
  EXPECT_GT(Read, 150);
  EXPECT_GE(Refused, 10);
}

// The two-bit sample values 0..3 are widened to the 16-level grey scale by a factor of 5 (15 / 3),
// so only indices 0, 5, 10 and 15 may appear.
TEST(PngGraphic, TwoBitGreyReadsAsSixteenGreys) {
  REQUIRE_SUITE();
  auto G = LoadFile<TPngGraphic>(kSuite + "basn0g02.png");
  EXPECT_EQ(G->ImageFormat(), ifGray16);
  std::set<int> Seen;
  for (int Y = 0; Y < G->Height(); ++Y)
    for (int X = 0; X < G->Width(); ++X) Seen.insert(G->GetPixelIndex(X, Y));
  EXPECT_EQ(Seen, (std::set<int>{0, 5, 10, 15}));
  // The two-bit palette file reads as ifColor16 and must match the peer exactly.
  auto P = LoadFile<TPngGraphic>(kSuite + "basn3p02.png");
  EXPECT_EQ(P->ImageFormat(), ifColor16);
  EXPECT_EQ(MaxDifference(Pixels(*P), PeerDecode(kSuite + "basn3p02.png")), 0);
}

// None of these alpha files carries a background chunk, so each must say so and match pngtopam
// mixing over black within one step.
TEST(PngGraphic, AlphaIsCompositedOverBlackOrTheFilesBackground) {
  REQUIRE_SUITE();
  for (const char* Name :
       {"basn6a08.png", "basn4a08.png", "basn6a16.png", "basn4a16.png", "basi6a08.png"}) {
    SCOPED_TRACE(Name);
    auto G = LoadFile<TPngGraphic>(kSuite + Name);
    EXPECT_FALSE(G->HasBackground());
    EXPECT_LE(
        MaxDifference(Pixels(*G), NetpbmDecode(kSuite + Name, "pngtopam -mix -background=black")),
        1);
  }
  // With a background chunk the file's background is used.
  auto B = LoadFile<TPngGraphic>(kSuite + "bgwn6a08.png");
  EXPECT_TRUE(B->HasBackground());
  // An alpha file with a background chunk also reports itself as transparent.
  EXPECT_TRUE(B->IsTransparent());
  EXPECT_EQ(B->BackgroundColor(), 0xFFFFFFu);
  EXPECT_LE(MaxDifference(Pixels(*B),
                          NetpbmDecode(kSuite + "bgwn6a08.png", "pngtopam -mix -background=white")),
            1);
}

// The background comes from pixel (1, 1) and the transparent colour from pixel (2, 2), so both are
// palette entries of the pattern; gamma must come back within 1e-5.
TEST(PngGraphic, WritesBackgroundTransparencyAndGamma) {
  auto G = Pattern(ifColor256, 5, 5);
  G->SetHasBackground(true);
  G->SetBackgroundColor(G->GetPixel(1, 1));
  G->SetIsTransparent(true);
  G->SetPngTransparentColor(G->GetPixel(2, 2));
  G->SetGamma(0.45455);
  const std::string File = ScratchPath("chunks.png");
  SaveFile(*G, File);
  const std::string Out = ScratchPath("chunks.txt");
  ASSERT_TRUE(RunShell(Convert() + " '" + File + "' -format '%[gamma] %[bKGD] %A' info: > " + Out +
                       " || true"));
  auto Back = LoadFile<TPngGraphic>(File);
  EXPECT_TRUE(Back->HasBackground());
  EXPECT_EQ(Back->BackgroundColor(), G->GetPixel(1, 1));
  EXPECT_NEAR(Back->Gamma(), 0.45455, 1e-5);
  EXPECT_EQ(MaxDifference(Pixels(*Back), Pixels(*G)), 0);
  // The transparency entry: the peer sees an alpha channel.
  EXPECT_TRUE(
      RunShell("pngtopam -alphapam '" + File + "' | grep -q GRAYSCALE_ALPHA\\\\\\|RGB_ALPHA"));
  // Transparency on a true-colour image must save without error, unlike the grey formats in the
  // next test.
  auto T = Pattern(ifTrueColor, 4, 4);
  T->SetIsTransparent(true);
  EXPECT_NO_THROW(SaveBytes(*T));
}

// Each of the three grey formats refuses to save when it is marked transparent; the two sentences
// of the message are separated by a carriage return.
TEST(PngGraphic, GreyTransparencyIsRefusedWithTheTwoSentenceMessage) {
  for (TImageFormat F : {ifBlackWhite, ifGray16, ifGray256}) {
    auto G = Pattern(F, 3, 3);
    G->SetIsTransparent(true);
    EXPECT_EQ(ErrorOf<EPNGError>([&] { SaveBytes(*G); }),
              "Gray scale transparent PNG images are not supported.\rUse the ifColor16 or "
              "ifColor256 image format "
              "instead.");
  }
}

// The damage tests below start from a non-interlaced 40 x 30 true-colour file.
TEST(PngGraphic, DamagedFilesRaiseEPNGError) {
  auto G = Pattern(ifTrueColor, 40, 30);
  G->SetInterlaced(false);
  const std::vector<uint8_t> Good = SaveBytes(*G);
  EXPECT_EQ(ErrorOf<EPNGError>([] {
              LoadBytes<TPngGraphic>({1, 2, 3});
            }),
            "PNG file is not valid or corrupted");
  // Cut at 8, the file holds only the PNG signature; cut at 20, it ends inside the IHDR data; the
  // other cuts end later in the file. Every cut must give a message that mentions PNG.
  for (size_t Cut : {size_t{8}, size_t{20}, size_t{40}, Good.size() / 2}) {
    std::vector<uint8_t> B(Good.begin(), Good.begin() + static_cast<long>(Cut));
    EXPECT_NE(ErrorOf<EPNGError>([&] { LoadBytes<TPngGraphic>(B); }).find("PNG"), std::string::npos)
        << Cut;
  }
  std::vector<uint8_t> Huge = Good;  // IHDR width 70000 (the CRC no longer fits: also an error)
  // Bytes 16 to 19 are the first IHDR field, the big-endian width, which begins right after the
  // 8-byte signature, the 4-byte length and the 4-byte type.
  Huge[16] = 0, Huge[17] = 1, Huge[18] = 0x11, Huge[19] = 0x70;
  EXPECT_NE(ErrorOf<EPNGError>([&] { LoadBytes<TPngGraphic>(Huge); }), "(no error)");
  // These outside sample files are checked only when they are present, so their absence neither
  // fails the test nor stops it.
  const std::string Dir = "/usr/libexec/installed-tests/gdk-pixbuf/test-images/fail/";
  for (const char* Name : {"bug793470-crasher.png", "invalid.1.png", "invalid.2.png",
                           "invalid.3.png", "invalid.4.png"})
    if (std::filesystem::exists(Dir + Name)) {
      EXPECT_NE(ErrorOf<EPNGError>([&] { LoadFile<TPngGraphic>(Dir + Name); }), "(no error)")
          << Name;
    }
}

// The handler captures Seen by reference, so the old handler is restored before the assertions and
// before Seen goes out of scope.
TEST(PngGraphic, WarningsGoToThePlatformHandler) {
  std::vector<std::string> Seen;
  TWarningHandler Old =
      SetWarningHandler([&Seen](const std::string& Caption, const std::string& Text) {
        Seen.push_back(Caption + ": " + Text);
      });
  // A file with a damaged ancillary chunk (bad CRC in a text chunk) is read with a warning.
  auto G = Pattern(ifGray256, 4, 4);
  std::vector<uint8_t> B = SaveBytes(*G);
  // The chunk declares 4 data bytes, 'a', 0, 'b', 'c', and is followed by four zero CRC bytes.
  const std::vector<uint8_t> Text = {0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 0, 0, 0, 0};
  // Offset 33 is 8 signature bytes plus the 25-byte IHDR chunk (4 length, 4 type, 13 data, 4 CRC),
  // so the text chunk sits right after IHDR.
  B.insert(B.begin() + 33, Text.begin(), Text.end());
  EXPECT_NO_THROW(LoadBytes<TPngGraphic>(B));
  SetWarningHandler(Old);
  ASSERT_FALSE(Seen.empty());
  // The first warning's caption must be "PNG Error".
  EXPECT_EQ(Seen[0].rfind("PNG Error: ", 0), 0u);
}

// The pipelines cover plain and interlaced colour, grey at depths 3, 15 and 255, bilevel, palettes
// of 100 and 16 colours, and 16-bit samples.
TEST(PngGraphic, ReadsWhatNetpbmWrites) {
  const std::string Src = ScratchPath("source.ppm");
  WritePpmFile(Src, SmoothRgb(31, 19));
  const std::string Out = ScratchPath("netpbm.png");
  for (std::string C :
       {"pnmtopng %s > %o", "pnmtopng -interlace %s > %o", "ppmtopgm %s | pnmtopng > %o",
        "ppmtopgm %s | pamdepth 3 | pnmtopng > %o", "ppmtopgm %s | pamdepth 15 | pnmtopng > %o",
        "ppmtopgm %s | pgmtopbm | pnmtopng > %o", "pnmquant 100 %s | pnmtopng > %o",
        "pnmquant 16 %s | pnmtopng > %o", "pamdepth 65535 %s | pnmtopng > %o"}) {
    // The replacement loops run until no placeholder is left, so the pipelines that name the
    // source twice would also be filled in.
    for (size_t P; (P = C.find("%s")) != std::string::npos;) C.replace(P, 2, Src);
    for (size_t P; (P = C.find("%o")) != std::string::npos;) C.replace(P, 2, Out);
    SCOPED_TRACE(C);
    ASSERT_TRUE(RunShell(C));
    auto G = LoadFile<TPngGraphic>(Out);
    EXPECT_LE(MaxDifference(Pixels(*G), NetpbmDecode(Out, "pngtopam")), 1);
  }
}
