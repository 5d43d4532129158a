// Icons: files of ImageMagick and netpbm and the sample icons read with the
// peers' pixels (over the background colour), our icons read back by
// ImageMagick (this netpbm reads only icons of up to 8 bits), masks and alpha drawn over the
// background, damaged files refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "FormatTestUtil.h"
#include "PeerRequirement.h"
#include "formats/FormatStreams.h"
#include "formats/IconGraphic.h"
#include "platform/Exception.h"
#include "platform/Icon.h"
#include "raster/GraphicRegistry.h"

using namespace vev;
using namespace vev::test;

namespace {

// Tests that need netpbm skip when ppmtowinicon is not installed.
#define REQUIRE_NETPBM() VEV_REQUIRE_PEER(HaveProgram("ppmtowinicon"), "netpbm")

// A source picture with Colors colours (netpbm's pnmquant), as a PPM file.
std::string SourcePpm(const std::string& Name, int W, int H, int Colors) {
  const std::string Raw = ScratchPath(Name + "-raw.ppm"), Out = ScratchPath(Name + ".ppm");
  WritePpmFile(Raw, SmoothRgb(W, H));
  // A Colors of 0 or less skips pnmquant and returns the unquantized picture. Callers use this as
  // the many-colour case.
  if (Colors <= 0) return Raw;
  EXPECT_TRUE(RunShell("pnmquant " + std::to_string(Colors) + " '" + Raw + "' > '" + Out + "'"));
  return Out;
}

TRgbImage OverWhite(const std::string& File) {
  // Flattened over white, which is also our default background.
  return PeerDecode(File, "-background white -flatten");
}

// The files the system's test packages ship, with the entry we read.
const char* const kSampleIcons[] = {
    "/usr/libexec/installed-tests/SDL2_image/sample.ico",
    "/usr/libexec/installed-tests/gdk-pixbuf/test-images/reftests/squares.ico",
    "/usr/libexec/installed-tests/gdk-pixbuf/test-images/reftests/bug785447.ico",
};

}  // namespace

TEST(IconGraphic, ReadsNetpbmIconsOfEveryDepthAsNetpbmDoes) {
  REQUIRE_NETPBM();
  // ppmtowinicon picks 1, 4 or 8 bits by the number of colours; 24 bits above 256.
  for (int Colors : {2, 16, 200, 0}) {
    SCOPED_TRACE(Colors);
    const std::string Ppm = SourcePpm("netpbm" + std::to_string(Colors), 32, 32, Colors);
    const std::string Ico = ScratchPath("netpbm" + std::to_string(Colors) + ".ico");
    if (Colors == 0) {
      // Too many colours for netpbm: ImageMagick writes the 32-bit entry.
      ASSERT_TRUE(RunShell(Convert() + " '" + Ppm + "' -alpha off ico:'" + Ico + "'"));
    } else {
      ASSERT_TRUE(RunShell("ppmtowinicon '" + Ppm + "' > '" + Ico + "'"));
    }
    auto G = LoadFile<TIconGraphic>(Ico);
    // Whatever depth the file stores, the loaded graphic is true colour.
    EXPECT_EQ(G->ImageFormat(), ifTrueColor);
    EXPECT_EQ(MaxDifference(Pixels(*G), PeerDecode(Ico)), 0);
    // This netpbm's winicontoppm reads 8-bit icons only ("read error" otherwise).
    if (Colors == 200) {
      EXPECT_EQ(MaxDifference(Pixels(*G), NetpbmDecode(Ico, "winicontoppm")), 0);
    }
    TFileStream S(Ico, TFileStream::fmOpenRead);
    // The signature check must accept each produced file.
    EXPECT_TRUE(G->CanLoadFromStream(S));
  }
}

TEST(IconGraphic, MaskedPixelsAreTheBackgroundCombinedWithTheColour) {
  REQUIRE_NETPBM();
  const std::string Ppm = SourcePpm("masked", 16, 16, 16);
  // The and-mask picture: netpbm makes its black pixels transparent (the right half).
  const std::string Mask = ScratchPath("mask.pgm");
  const std::string L = ScratchPath("l.pgm"), R = ScratchPath("r.pgm");
  // pgmmake 1.0 makes the white left half and pgmmake 0 the black right half, each 8 x 16. pnmcat
  // -lr joins them side by side into a 16 x 16 mask.
  ASSERT_TRUE(RunShell("pgmmake 1.0 8 16 > '" + L + "' && pgmmake 0 8 16 > '" + R +
                       "' && pnmcat -lr '" + L + "' '" + R + "' > '" + Mask + "'"));
  const std::string Ico = ScratchPath("masked.ico");
  ASSERT_TRUE(RunShell("ppmtowinicon -andpgms '" + Ppm + "' '" + Mask + "' > '" + Ico + "'"));
  // -alpha off gives the colour bits without the mask applied.
  const TRgbImage Colours = PeerDecode(Ico, "-alpha off");
  ASSERT_EQ(Colours.Width, 16);
  ASSERT_EQ(Colours.Height, 16);
  // Three backgrounds show that masked pixels depend on the background chosen.
  for (TColorValue Background : {0xFFFFFFu, 0x000000u, 0x3366CCu}) {
    TIconGraphic G;
    G.SetBackgroundColor(Background);
    TFileStream S(Ico, TFileStream::fmOpenRead);
    G.LoadFromStream(S);
    ASSERT_EQ(G.Width(), 16);
    for (int Y = 0; Y < 16; ++Y)
      for (int X = 0; X < 16; ++X) {
        const uint8_t* C = &Colours.Rgb[static_cast<size_t>(Y * 16 + X) * 3];
        const TColorValue Colour = static_cast<TColorValue>(C[0] << 16 | C[1] << 8 | C[2]);
        // Where the and-mask is set, the shown pixel is the background XORed with the colour bits.
        // Over black that is just the colour, and over white it is the colour inverted. The left
        // half has no mask and shows the colour alone.
        const TColorValue Expected = X >= 8 ? (Background ^ Colour) : Colour;
        ASSERT_EQ(G.GetPixel(X, Y), Expected) << X << "," << Y;
      }
  }
}

TEST(IconGraphic, AlphaIsBlendedOverTheBackground) {
  // A 2 x 1 32-bit entry by hand: red at alpha 255 and blue at alpha 51.
  std::vector<uint8_t> File(6 + 16 + 40 + 8 + 4, 0);
  uint8_t* P = File.data();
  // Bytes 2 and 4: type 1, one entry.
  PutLE16(P + 2, 1);
  PutLE16(P + 4, 1);
  // Directory entry: width 2, height 1.
  P[6] = 2;
  P[7] = 1;
  // 32 bits per pixel. The entry's data is 40 + 8 + 4 = 52 bytes at offset 22, straight after the
  // directory.
  PutLE16(P + 12, 32);
  PutLE32(P + 14, 40 + 8 + 4);
  PutLE32(P + 18, 22);
  // Bitmap header: size 40 and width 2. The height is 2 because it counts the colour rows and the
  // mask rows together. Then one plane and 32 bits.
  PutLE32(P + 22, 40);
  PutLE32(P + 26, 2);
  PutLE32(P + 30, 2);
  PutLE16(P + 34, 1);
  PutLE16(P + 36, 32);
  // Pixels are stored blue, green, red, alpha at offset 22 + 40 = 62. The first pixel is red at
  // alpha 255, the second blue at alpha 51.
  const uint8_t Pixels2[8] = {0, 0, 255, 255, 255, 0, 0, 51};
  std::copy(Pixels2, Pixels2 + 8, P + 62);
  TIconGraphic G;
  G.SetBackgroundColor(0x00FF00);
  TMemoryStream S(File);
  G.LoadFromStream(S);
  // Full alpha shows the colour with none of the green background.
  EXPECT_EQ(G.GetPixel(0, 0), 0xFF0000u);
  // Blue 255 * 51 / 255 = 51, green 255 * 204 / 255 = 204.
  EXPECT_EQ(G.GetPixel(1, 0), 0x00CC33u);
}

TEST(IconGraphic, ReadsTheSampleIconsAsImageMagickDoes) {
  for (const char* File : kSampleIcons) {
    SCOPED_TRACE(File);
    // Each sample icon is skipped when its package is not installed.
    VEV_REQUIRE_PEER(std::filesystem::exists(File), File);
    auto G = LoadFile<TIconGraphic>(File);
    // Blending rounds differently by at most one step.
    EXPECT_LE(MaxDifference(Pixels(*G), OverWhite(File)), 1);
  }
}

TEST(IconGraphic, ReadsPngEntries) {
  const std::string Ico = ScratchPath("png.ico");
  const std::string Src = ScratchPath("png-src.ppm");
  WritePpmFile(Src, SmoothRgb(256, 256));
  // ImageMagick stores 256-pixel entries as PNG.
  ASSERT_TRUE(RunShell(Convert() + " '" + Src + "' -alpha off ico:'" + Ico + "'"));
  // The entry's data starts at offset 22. A PNG starts with 0x89 then "PNG", so byte 23 must be
  // 'P'.
  ASSERT_EQ(ReadAll(Ico)[22 + 1], 'P');
  auto G = LoadFile<TIconGraphic>(Ico);
  EXPECT_EQ(G->Width(), 256);
  EXPECT_EQ(MaxDifference(Pixels(*G), PeerDecode(Ico)), 0);
}

TEST(IconGraphic, WrittenIconsOpenInThePeersWithTheSamePixels) {
  for (auto [W, H] : {std::pair{32, 32}, std::pair{13, 7}, std::pair{256, 3}}) {
    // Each size is written as true colour, 256 colours and black and white. 256 x 3 sits at the
    // width limit.
    for (TImageFormat F : {ifTrueColor, ifColor256, ifBlackWhite}) {
      SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H) + " " + ImageFormatName(F));
      TIconGraphic G;
      FillPattern(G, F, W, H);
      const std::string Ico = ScratchPath("ours.ico");
      SaveFile(G, Ico);
      EXPECT_EQ(MaxDifference(PeerDecode(Ico), Pixels(G)), 0);
      auto Back = LoadFile<TIconGraphic>(Ico);
      EXPECT_EQ(MaxDifference(Pixels(*Back), Pixels(G)), 0);
    }
  }
}

TEST(IconGraphic, IconsLargerThanTheFormatAllowsAreRefused) {
  TIconGraphic G;
  // 257 pixels is one more than an icon's width allows.
  FillPattern(G, ifTrueColor, 257, 4);
  TMemoryStream S;
  EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { G.SaveToStream(S); }),
            "Icons are at most 256 x 256 pixels");
  // The size is refused before anything reaches the stream.
  EXPECT_EQ(S.Size(), 0);
}

TEST(IconGraphic, SignatureNeedsATypeACountAndAnIconSize) {
  struct TCase {
    uint16_t Type, Count;
    uint8_t Width, Height;
    bool Expected;
  } Cases[] = {{1, 1, 32, 32, true},  {0, 1, 16, 64, true},  {2, 1, 32, 32, false},
               {1, 0, 32, 32, false}, {1, 1, 48, 48, false}, {1, 1, 0, 0, false}};
  for (const TCase& C : Cases) {
    // 22 bytes: the header plus one directory entry, all zero except type, count and the entry's
    // width and height bytes.
    std::vector<uint8_t> B(22, 0);
    PutLE16(B.data() + 2, C.Type);
    PutLE16(B.data() + 4, C.Count);
    B[6] = C.Width;
    B[7] = C.Height;
    TMemoryStream S(B);
    TIconGraphic G;
    // By this table, type 1 at 32 x 32 and type 0 at 16 x 64 pass. Type 2, a count of 0, 48 x 48
    // and 0 x 0 are refused. The + prints the width byte as a number.
    EXPECT_EQ(G.CanLoadFromStream(S), C.Expected) << C.Type << " " << C.Count << " " << +C.Width;
    EXPECT_EQ(S.Position(), 0);
  }
}

TEST(IconGraphic, DamagedFilesAreRefusedBeforeAnythingIsAllocated) {
  TIconGraphic Good;
  FillPattern(Good, ifTrueColor, 8, 8);
  // An 8 x 8 icon of ours. The cases change the entry count (offset 4), data size (14), data
  // offset (18), bitmap width (26), bits per pixel (36) or compression (38). An offset of 6 points
  // inside the directory itself. A width of 200 asks for longer rows than the data holds.
  const std::vector<uint8_t> File = SaveBytes(Good);
  struct TCase {
    const char* Name;
    std::function<void(std::vector<uint8_t>&)> Damage;
    const char* Message;
  } Cases[] = {
      {"no entries", [](auto& B) { PutLE16(B.data() + 4, 0); }, "Not a valid icon file"},
      {"data beyond the end", [](auto& B) { PutLE32(B.data() + 14, 100000); },
       "The icon's image data lies outside the file"},
      {"data inside the directory", [](auto& B) { PutLE32(B.data() + 18, 6); },
       "The icon's image data lies outside the file"},
      {"huge bitmap", [](auto& B) { PutLE32(B.data() + 26, 70000); },
       "The image size 70000 x 8 is outside the limits of 1 to 65535 pixels a side and 268435456 "
       "pixels in all"},
      {"rows cut short", [](auto& B) { PutLE32(B.data() + 26, 200); },
       "The icon's image data is cut short"},
      {"12 bits", [](auto& B) { PutLE16(B.data() + 36, 12); },
       "Icons of 12 bits per pixel are not supported"},
      {"compressed", [](auto& B) { PutLE32(B.data() + 38, 1); },
       "Compressed icon bitmaps are not supported"},
      {"cut", [](auto& B) { B.resize(10); }, "Not a valid icon file"},
  };
  for (const TCase& C : Cases) {
    std::vector<uint8_t> B = File;
    // Each case damages its own copy of the good file.
    C.Damage(B);
    EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { LoadBytes<TIconGraphic>(B); }), C.Message) << C.Name;
  }
}

TEST(IconGraphic, BackgroundStartsAsTheLibraryDefault) {
  EXPECT_EQ(TIconGraphic().BackgroundColor(), 0xFFFFFFu);
  SetDefaultBackgroundColor(0x123456);
  EXPECT_EQ(TIconGraphic().BackgroundColor(), 0x123456u);
  // Puts the default back to white so later tests do not see 0x123456.
  SetDefaultBackgroundColor(0xFFFFFF);
}

TEST(IconGraphic, ReportsProgressAtItsFixedPoints) {
  TIconGraphic G;
  FillPattern(G, ifTrueColor, 5, 5);
  std::vector<int> Heard;
  G.OnProgress = [&](TObject*, uint8_t P) { Heard.push_back(P); };
  const std::vector<uint8_t> B = SaveBytes(G);
  // Saving reports exactly 0, 10 and 100. Loading the same bytes reports 0, 95 and 100.
  EXPECT_EQ(Heard, (std::vector<int>{0, 10, 100}));
  Heard.clear();
  TMemoryStream S(B);
  G.LoadFromStream(S);
  EXPECT_EQ(Heard, (std::vector<int>{0, 95, 100}));
}

// A raster becomes a platform icon through the icon format: the icon holds
// the icon file our writer makes of it, which ImageMagick decodes to the
// raster's pixels; a raster too large for an icon leaves the icon unchanged.
TEST(IconGraphicAssignTo, GivesThePlatformIconTheIconFile) {
  // Registers the ICO class only when no class is registered under that name yet.
  if (!GetDibGraphicClass("ICO"))
    RegisterDibGraphic("ICO", "Windows icon", DibGraphicClassOf<TIconGraphic>());
  for (TImageFormat Format : {ifTrueColor, ifColor256, ifBlackWhite}) {
    SCOPED_TRACE(ImageFormatName(Format));
    auto Picture = MakePattern(Format, 7, 5);
    TIcon Icon;
    Picture->AssignTo(&Icon);
    EXPECT_EQ(Icon.Width(), 7);
    EXPECT_EQ(Icon.Height(), 5);
    // The platform icon's data is a whole icon file, so our reader must recover the raster
    // exactly.
    auto Back = LoadBytes<TIconGraphic>(Icon.Data());
    EXPECT_EQ(MaxDifference(Pixels(*Back), Pixels(*Picture)), 0);
    // The ImageMagick check runs only when convert is available.
    if (HaveProgram(Convert())) {
      const std::string File = ScratchPath("assigned.ico");
      WriteAll(File, Icon.Data());
      EXPECT_EQ(MaxDifference(PeerDecode(File), Pixels(*Picture)), 0);
    }
  }
  // An icon assigns itself the same way.
  auto Small = MakePattern(ifTrueColor, 3, 2);
  TIconGraphic AsIcon;
  AsIcon.Assign(Small.get());
  TIcon Icon;
  AsIcon.AssignTo(&Icon);
  EXPECT_EQ(MaxDifference(Pixels(*LoadBytes<TIconGraphic>(Icon.Data())), Pixels(*Small)), 0);
  auto Wide = MakePattern(ifTrueColor, 300, 2);
  // The 300-pixel-wide raster raises the size error, and the icon keeps its earlier 3 x 2
  // contents.
  EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { Wide->AssignTo(&Icon); }),
            "Icons are at most 256 x 256 pixels");
  EXPECT_EQ(Icon.Width(), 3);
}
