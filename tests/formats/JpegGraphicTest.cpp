// JPEG: round trips, djpeg/cjpeg and ImageMagick both ways, CMYK, the
// signature, formats it refuses, two-component files, progress, damaged files
// and lossless transforms.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FormatTestUtil.h"
#include "PeerRequirement.h"
#include "formats/FormatErrors.h"
#include "formats/JpegGraphic.h"
#include "platform/Warnings.h"

using namespace vev;
using namespace vev::test;

namespace {

// Builds a W x H graphic of format F at 96 dpi from the smooth test picture. True colour takes
// each RGB pixel. Any other format takes the red byte as the pixel index.
std::unique_ptr<TJpegGraphic> Smooth(TImageFormat F, int W, int H) {
  auto G = std::make_unique<TJpegGraphic>();
  const TRgbImage Rgb = SmoothRgb(W, H);
  G->NewImage(W, H, F, nullptr, 96, 96);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const uint8_t* P = &Rgb.Rgb[(static_cast<size_t>(Y) * W + X) * 3];
      if (F == ifTrueColor)
        G->SetPixel(X, Y, RgbValue(P[0], P[1], P[2]));
      else
        G->SetPixelIndex(X, Y, P[0]);
    }
  return G;
}

std::string Fill(std::string C, const std::string& Src, const std::string& Out) {
  // Replaces every %s with Src and every %o with Out; for example, "cjpeg %s > %o" becomes "cjpeg
  // src.ppm > peer.jpg".
  for (size_t P; (P = C.find("%s")) != std::string::npos;) C.replace(P, 2, Src);
  for (size_t P; (P = C.find("%o")) != std::string::npos;) C.replace(P, 2, Out);
  return C;
}

}  // namespace

TEST(JpegGraphic, WritesWhatDjpegAndThePeerReadAsWeDo) {
  // 2 formats x 2 progressive settings x 2 Huffman settings give eight files.
  for (TImageFormat F : {ifGray256, ifTrueColor})
    for (bool Progressive : {false, true})
      for (bool Optimize : {false, true}) {
        SCOPED_TRACE(ImageFormatName(F) + (Progressive ? " progressive" : "") +
                     (Optimize ? " optimised" : ""));
        auto G = Smooth(F, 61, 37);
        G->SetProgressive(Progressive);
        G->SetOptimizeCoding(Optimize);
        G->SetQuality(90);
        G->SetHorizontalDpi(300);
        G->SetVerticalDpi(300);
        const std::string File = ScratchPath("ours.jpg");
        SaveFile(*G, File);
        auto Back = LoadFile<TJpegGraphic>(File);
        EXPECT_EQ(Back->ImageFormat(), F);
        EXPECT_EQ(Back->HorizontalDpi(), 300);
        // Lossy coding at quality 90 may move a channel by up to 16 levels.
        EXPECT_LE(MaxDifference(Pixels(*Back), Pixels(*G)), 16);
        // The same library decodes the same bytes to the same pixels.
        EXPECT_EQ(MaxDifference(Pixels(*Back), NetpbmDecode(File, "djpeg")), 0);
        EXPECT_LE(MaxDifference(Pixels(*Back), PeerDecode(File)), 2);
      }
}

TEST(JpegGraphic, ReadsEveryVariantThePeersWrite) {
  const std::string Src = ScratchPath("source.ppm");
  WritePpmFile(Src, SmoothRgb(53, 35));
  const std::string IM = Convert();
  struct Case {
    const char* Name;
    std::string Command;
  } Cases[] = {
      {"baseline", "cjpeg %s > %o"},
      {"grey", "cjpeg -grayscale %s > %o"},
      {"progressive", "cjpeg -progressive %s > %o"},
      {"optimised", "cjpeg -optimize %s > %o"},
      {"arithmetic", "cjpeg -arithmetic %s > %o"},
      {"restart markers", "cjpeg -restart 1 %s > %o"},
      {"4:4:4", "cjpeg -sample 1x1 %s > %o"},
      {"4:2:2", "cjpeg -sample 2x1 %s > %o"},
      {"RGB colour space", "cjpeg -rgb %s > %o"},
      {"quality 5", "cjpeg -quality 5 %s > %o"},
      {"IM with EXIF-less JFIF", IM + " %s jpg:%o"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Out = ScratchPath("peer.jpg");
    // Every case writes the same scratch file, overwriting the previous case's output.
    ASSERT_TRUE(RunShell(Fill(C.Command, Src, Out)));
    std::unique_ptr<TJpegGraphic> G;
    ASSERT_NO_THROW(G = LoadFile<TJpegGraphic>(Out));
    EXPECT_EQ(MaxDifference(Pixels(*G), NetpbmDecode(Out, "djpeg")), 0);
  }
}

TEST(JpegGraphic, CmykFilesReadWithTheirColours) {
  const std::string Src = ScratchPath("source.ppm");
  WritePpmFile(Src, SmoothRgb(40, 24));
  const std::string File = ScratchPath("cmyk.jpg");
  // Writes a CMYK JPEG at quality 95.
  ASSERT_TRUE(RunShell(Convert() + " " + Src + " -colorspace cmyk -quality 95 " + File));
  auto G = LoadFile<TJpegGraphic>(File);
  EXPECT_EQ(G->ImageFormat(), ifTrueColor);
  // Within 3 levels of ImageMagick's own sRGB conversion, and within 16 of the source picture.
  EXPECT_LE(MaxDifference(Pixels(*G), PeerDecode(File, "-colorspace sRGB")), 3);
  EXPECT_LE(MaxDifference(Pixels(*G), ReadPnmFile(Src)), 16);
}

TEST(JpegGraphic, TheSignatureWantsJfifFirstButLoadingDoesNot) {
  auto G = Smooth(ifTrueColor, 16, 16);
  std::vector<uint8_t> Jfif = SaveBytes(*G);
  TJpegGraphic Probe;
  {
    TMemoryStream S(Jfif);
    // Our files start with a JFIF segment, which the signature check accepts.
    EXPECT_TRUE(Probe.CanLoadFromStream(S));
    EXPECT_EQ(S.Position(), 0);
  }
  // Replace the JFIF segment by a small EXIF segment.
  const size_t App0 = 4 + (Jfif[4] << 8 | Jfif[5]);
  // SOI, then an APP1 marker of length 8: the two length bytes plus "Exif" and two zero bytes.
  std::vector<uint8_t> Exif = {0xFF, 0xD8, 0xFF, 0xE1, 0, 8, 'E', 'x', 'i', 'f', 0, 0};
  Exif.insert(Exif.end(), Jfif.begin() + static_cast<long>(App0), Jfif.end());
  TMemoryStream S(Exif);
  // With no JFIF segment first, the probe answers no, yet loading the same bytes gives the same
  // pixels as the JFIF file.
  EXPECT_FALSE(Probe.CanLoadFromStream(S));
  EXPECT_EQ(
      MaxDifference(Pixels(*LoadBytes<TJpegGraphic>(Exif)), Pixels(*LoadBytes<TJpegGraphic>(Jfif))),
      0);
}

TEST(JpegGraphic, RefusesFormatsItCannotWrite) {
  // Each of these formats raises EJpegError with the same message when saved.
  for (TImageFormat F : {ifBlackWhite, ifGray16, ifColor16, ifColor256}) {
    TJpegGraphic G;
    FillPattern(G, F, 3, 3);
    EXPECT_EQ(ErrorOf<EJpegError>([&] { SaveBytes(G); }),
              "JPEG image must be gray scale or true color");
  }
}

TEST(JpegGraphic, TwoComponentFilesRaiseInvalidNumberOfSamples) {
  // Written here with libjpeg itself: no peer makes such files.
  std::vector<uint8_t> Bytes;
  {
    jpeg_compress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err);
    jpeg_create_compress(&Info);
    // jpeg_mem_dest allocates Mem and sets Size during compression. The bytes are copied out
    // before libjpeg is destroyed and the buffer freed.
    unsigned char* Mem = nullptr;
    unsigned long Size = 0;
    jpeg_mem_dest(&Info, &Mem, &Size);
    Info.image_width = 8;
    Info.image_height = 8;
    Info.input_components = 2;
    // JCS_UNKNOWN lets libjpeg store two components with no colour conversion.
    Info.in_color_space = JCS_UNKNOWN;
    jpeg_set_defaults(&Info);
    jpeg_start_compress(&Info, TRUE);
    // Each row is 8 pixels of 2 samples, so 16 bytes, all 100.
    std::vector<uint8_t> Row(16, 100);
    JSAMPROW Rows[1] = {Row.data()};
    for (int Y = 0; Y < 8; ++Y) jpeg_write_scanlines(&Info, Rows, 1);
    jpeg_finish_compress(&Info);
    Bytes.assign(Mem, Mem + Size);
    jpeg_destroy_compress(&Info);
    std::free(Mem);
  }
  EXPECT_EQ(ErrorOf<EJpegError>([&] { LoadBytes<TJpegGraphic>(Bytes); }),
            "Invalid number of samples, 2");
}

TEST(JpegGraphic, DamagedFilesRaiseEJpegErrorOrDecodeAsFarAsTheyGo) {
  auto G = Smooth(ifTrueColor, 64, 48);
  const std::vector<uint8_t> Good = SaveBytes(*G);
  // A lone SOI marker, and bytes that are not JPEG at all, must each raise some error.
  EXPECT_NE(ErrorOf<EJpegError>([] { LoadBytes<TJpegGraphic>({0xFF, 0xD8}); }), "(no error)");
  EXPECT_NE(ErrorOf<EJpegError>([] { LoadBytes<TJpegGraphic>({1, 2, 3, 4}); }), "(no error)");
  // Cut inside the entropy-coded data: the rest decodes grey, without an error.
  std::vector<uint8_t> Cut(Good.begin(), Good.begin() + static_cast<long>(Good.size() * 2 / 3));
  EXPECT_NO_THROW(LoadBytes<TJpegGraphic>(Cut));
  // A frame header that declares a huge picture in a tiny file.
  std::vector<uint8_t> Huge = Good;
  // Finds the SOF0 marker FF C0. It is followed by the 2-byte length and 1-byte precision, then
  // height at I+5..6 and width at I+7..8, big endian: 0x4E20 is 20000 high and 0x2710 is 10000
  // wide.
  for (size_t I = 2; I + 8 < Huge.size(); ++I)
    if (Huge[I] == 0xFF && Huge[I + 1] == 0xC0) {
      Huge[I + 5] = 0x4E, Huge[I + 6] = 0x20, Huge[I + 7] = 0x27,
               Huge[I + 8] = 0x10;  // 10000 x 20000
      break;
    }
  // The declared picture needs far more data than the file holds, so loading must fail with a
  // message starting "The JPEG file is too short".
  EXPECT_EQ(ErrorOf<EJpegError>([&] {
              LoadBytes<TJpegGraphic>(Huge);
            }).rfind("The JPEG file is too short", 0),
            0u);
  const std::string Dir = "/usr/libexec/installed-tests/gdk-pixbuf/test-images/";
  // Runs only when gdk-pixbuf's images are installed. The failing sample must raise, and the
  // randomly modified one must still load.
  if (std::filesystem::exists(Dir + "fail/CVE-2017-2862.jpg")) {
    EXPECT_NE(ErrorOf<EJpegError>([&] { LoadFile<TJpegGraphic>(Dir + "fail/CVE-2017-2862.jpg"); }),
              "(no error)");
    EXPECT_NO_THROW(LoadFile<TJpegGraphic>(Dir + "randomly-modified/valid.1.jpeg"));
  }
}

// A file that ends early decodes as far as it goes and says so, once, in the
// words djpeg uses for it; a whole file says nothing.
TEST(JpegGraphic, AFileThatEndsEarlyRaisesOneWarningAsDjpegDoes) {
  VEV_REQUIRE_PEER(HaveProgram("djpeg"), "djpeg");
  auto G = Smooth(ifTrueColor, 320, 240);  // 30 % of it ends inside the picture data
  const std::vector<uint8_t> Good = SaveBytes(*G);
  const std::vector<uint8_t> Cut(Good.begin(),
                                 Good.begin() + static_cast<long>(Good.size() * 3 / 10));
  const std::string CutFile = ScratchPath("cut.jpg"), Said = ScratchPath("djpeg.txt");
  WriteAll(CutFile, Cut);
  // djpeg's error output is kept for comparing text; its exit status is ignored.
  RunShell("(djpeg '" + CutFile + "' >/dev/null 2>'" + Said + "')");
  std::stringstream Peer;
  Peer << std::ifstream(Said).rdbuf();
  std::vector<std::string> Seen;
  // Warnings are collected here. The old handler goes back right after loading, before any ASSERT
  // can return early and leave a handler that refers to Seen.
  const TWarningHandler Old =
      SetWarningHandler([&](const std::string&, const std::string& Text) { Seen.push_back(Text); });
  LoadBytes<TJpegGraphic>(Good);
  // The whole file must raise no warning, so the count is taken after loading it.
  const size_t AfterGood = Seen.size();
  LoadBytes<TJpegGraphic>(Cut);
  SetWarningHandler(Old);
  EXPECT_EQ(AfterGood, 0u);
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0], "Premature end of JPEG file");
  // Our warning text must appear in what djpeg printed.
  EXPECT_NE(Peer.str().find(Seen[0]), std::string::npos) << Peer.str();
}

TEST(JpegGraphic, ReportsProgressFromZeroToHundred) {
  auto G = Smooth(ifTrueColor, 32, 200);
  std::vector<int> Seen;
  G->OnProgress = [&Seen](TObject*, uint8_t P) { Seen.push_back(P); };
  const std::vector<uint8_t> B = SaveBytes(*G);
  ASSERT_FALSE(Seen.empty());
  EXPECT_EQ(Seen.front(), 0);
  EXPECT_EQ(Seen.back(), 100);
  // Progress values never go down between calls.
  EXPECT_TRUE(std::is_sorted(Seen.begin(), Seen.end()));
}

TEST(JpegTransform, MatchesJpegtranForEveryCodeAndCopiesMarkers) {
  const std::string Src = ScratchPath("source.ppm");
  WritePpmFile(Src, SmoothRgb(53, 35));  // not a whole number of MCUs either way
  // The array index is the TJpegTransformation code passed to TransformJpeg, so the order of these
  // options must match that enumeration.
  const char* Jpegtran[] = {"-flip horizontal", "-flip vertical", "-transpose", "-transverse",
                            "-rotate 90",       "-rotate 180",    "-rotate 270"};
  for (const char* Sampling : {"2x2", "1x1", "2x1"})
    for (bool Grey : {false, true}) {
      const std::string In = ScratchPath("transform-in.jpg");
      // wrjpgcom adds a comment marker to each input; the transformed file must still carry it.
      ASSERT_TRUE(RunShell(std::string("cjpeg -sample ") + Sampling +
                           (Grey ? " -grayscale " : " ") + Src +
                           " | wrjpgcom -comment 'kept comment' > " + In));
      for (int Code = 0; Code <= 6; ++Code) {
        SCOPED_TRACE(std::string(Sampling) + (Grey ? " grey " : " colour ") + Jpegtran[Code]);
        const std::string Ours = ScratchPath("transform-ours.jpg"),
                          Theirs = ScratchPath("transform-theirs.jpg");
        {
          // The streams live in their own block, so Ours is closed and complete before djpeg and
          // rdjpgcom read it.
          TFileStream I(In, TFileStream::fmOpenRead);
          TFileStream O(Ours, TFileStream::fmCreate);
          TransformJpeg(I, O, static_cast<TJpegTransformation>(Code));
        }
        // -trim drops edge blocks that cannot be moved losslessly, and -copy all keeps the
        // markers, so jpegtran's output is the reference.
        ASSERT_TRUE(RunShell(std::string("jpegtran -copy all -trim ") + Jpegtran[Code] + " " + In +
                             " > " + Theirs));
        // Both results must decode to identical pixels.
        EXPECT_EQ(MaxDifference(NetpbmDecode(Ours, "djpeg"), NetpbmDecode(Theirs, "djpeg")), 0);
        EXPECT_TRUE(RunShell("rdjpgcom " + Ours + " | grep -q 'kept comment'"));
      }
    }
}
