// Photoshop documents: files ImageMagick writes in every mode, depth and
// coding it offers, read with the pixels ImageMagick decodes from them; small
// files built here for what it does not write (bitmap mode, the resolution
// resource, run-length rows with both kinds of run, the large-document
// variant), damaged files, and the registrations of the document formats.
#include <gtest/gtest.h>

#include "FormatTestUtil.h"
#include "PeerRequirement.h"
#include "formats/EpsGraphic.h"
#include "formats/FormatsLibrary.h"
#include "formats/PsdGraphic.h"
#include "formats/PspGraphic.h"
#include "platform/Exception.h"
#include "raster/GraphicRegistry.h"

using namespace vev;
using namespace vev::test;

namespace {

void Put16(std::vector<uint8_t>& B, uint32_t V) {
  B.push_back(static_cast<uint8_t>(V >> 8));
  B.push_back(static_cast<uint8_t>(V));
}
void Put32(std::vector<uint8_t>& B, uint32_t V) {
  Put16(B, V >> 16);
  Put16(B, V & 0xFFFF);
}
void Append(std::vector<uint8_t>& B, const std::vector<uint8_t>& More) {
  B.insert(B.end(), More.begin(), More.end());
}

struct TPsdSpec {
  int Version = 1;
  int Channels = 3;
  uint32_t Width = 3, Height = 2;
  int Depth = 8;
  int Mode = 3;
  std::vector<uint8_t> ColorModeData;
  std::vector<uint8_t> Resources;
  int Compression = 0;
  std::vector<uint8_t> ImageData;  // after the compression word
};

std::vector<uint8_t> BuildPsd(const TPsdSpec& S) {
  std::vector<uint8_t> B = {'8', 'B', 'P', 'S'};
  Put16(B, static_cast<uint32_t>(S.Version));
  B.insert(B.end(), 6, 0);
  Put16(B, static_cast<uint32_t>(S.Channels));
  Put32(B, S.Height);
  Put32(B, S.Width);
  Put16(B, static_cast<uint32_t>(S.Depth));
  Put16(B, static_cast<uint32_t>(S.Mode));
  Put32(B, static_cast<uint32_t>(S.ColorModeData.size()));
  Append(B, S.ColorModeData);
  Put32(B, static_cast<uint32_t>(S.Resources.size()));
  Append(B, S.Resources);
  if (S.Version == 2) Put32(B, 0);
  Put32(B, 0);  // no layers
  Put16(B, static_cast<uint32_t>(S.Compression));
  Append(B, S.ImageData);
  return B;
}

// The resolution resource with H and V pixels per inch.
std::vector<uint8_t> ResolutionResource(uint32_t H, uint32_t V) {
  std::vector<uint8_t> B = {'8', 'B', 'I', 'M'};
  Put16(B, 1005);
  Put16(B, 0);  // empty name, padded
  Put32(B, 16);
  Put32(B, H << 16);
  Put16(B, 1);
  Put16(B, 1);
  Put32(B, V << 16);
  Put16(B, 1);
  Put16(B, 1);
  return B;
}

std::string PsdError(const std::vector<uint8_t>& Bytes) {
  return ErrorOf<EInvalidGraphic>([&] { LoadBytes<TEnPsdGraphic>(Bytes); });
}

}  // namespace

TEST(PsdGraphic, ReadsWhatImageMagickWritesWithItsPixels) {
  VEV_REQUIRE_PEER(HaveProgram(Convert()), "ImageMagick");
  const std::string Source = ScratchPath("psd-source.ppm");
  WritePpmFile(Source, SmoothRgb(37, 23));
  struct Case {
    const char* Options;
    TImageFormat Format;
    int Tolerance;
    // ImageMagick does not read its own indexed files back: their pixels are
    // then its quantised picture, decoded straight from the source (its
    // palette in the file and in that picture differ by one step at times).
    bool FromSource = false;
  } Cases[] = {
      {"-compress None", ifTrueColor, 0},
      {"-compress RLE", ifTrueColor, 0},
      {"-depth 16 -compress None", ifTrueColor, 0},
      {"-depth 16 -compress RLE", ifTrueColor, 0},
      {"-colorspace gray", ifGray256, 0},
      // ImageMagick truncates 16-bit greys to 8 bits where we round them.
      {"-colorspace gray -depth 16 -compress None", ifGray256, 1},
      {"-colorspace gray -depth 16 -compress RLE", ifGray256, 1},
      {"-colorspace cmyk -compress None", ifTrueColor, 0},
      {"-colorspace cmyk -compress RLE", ifTrueColor, 0},
      // 16-bit inks are brought to 8 bits before they are multiplied: one step apart at most.
      {"-colorspace cmyk -depth 16", ifTrueColor, 1},
      {"-colors 50 -type palette -compress None", ifColor256, 1, true},
      {"-colors 50 -type palette -compress RLE", ifColor256, 1, true},
  };
  int N = 0;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Options);
    const std::string File = ScratchPath("im-" + std::to_string(++N) + ".psd");
    ASSERT_TRUE(RunShell(Convert() + " " + Source + " " + C.Options + " " + File));
    auto G = LoadFile<TEnPsdGraphic>(File);
    EXPECT_EQ(G->ImageFormat(), C.Format);
    const TRgbImage Peer =
        C.FromSource ? PeerDecode(Source, "-colors 50 -type palette") : PeerDecode(File);
    EXPECT_LE(MaxDifference(Pixels(*G), Peer), C.Tolerance);
  }
}

TEST(PsdGraphic, ReadsRawAndRunLengthRowsAndTheResolution) {
  // 3 x 2 RGB; rows of red, then green, then blue.
  const std::vector<uint8_t> Planes = {10, 20, 30, 40, 50, 60, 1, 2, 3, 4, 5, 6, 7, 7, 7, 9, 9, 9};
  TPsdSpec Raw;
  Raw.Resources = ResolutionResource(300, 150);
  Raw.ImageData = Planes;
  // The same rows coded: a literal run of 3, a repeat of 3 (-2 = 0xFE), and a no-op 0x80.
  TPsdSpec Rle = Raw;
  Rle.Compression = 1;
  Rle.ImageData = {0, 4, 0, 5, 0, 4, 0, 4, 0, 2, 0, 2};
  Append(Rle.ImageData,
         {2, 10, 20, 30, 0x80, 2, 40, 50, 60, 2, 1, 2, 3, 2, 4, 5, 6, 0xFE, 7, 0xFE, 9});
  // The large-document variant counts rows with 4 bytes.
  TPsdSpec Large = Rle;
  Large.Version = 2;
  Large.ImageData = {0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 2};
  Append(Large.ImageData, std::vector<uint8_t>(Rle.ImageData.begin() + 12, Rle.ImageData.end()));
  for (const TPsdSpec* S : {&Raw, &Rle, &Large}) {
    auto G = LoadBytes<TEnPsdGraphic>(BuildPsd(*S));
    ASSERT_EQ(G->Width(), 3);
    ASSERT_EQ(G->Height(), 2);
    EXPECT_EQ(G->GetPixel(0, 0), 0x0A0107u);
    EXPECT_EQ(G->GetPixel(2, 0), 0x1E0307u);
    EXPECT_EQ(G->GetPixel(0, 1), 0x280409u);
    EXPECT_EQ(G->GetPixel(2, 1), 0x3C0609u);
    EXPECT_EQ(G->HorizontalDpi(), 300);
    EXPECT_EQ(G->VerticalDpi(), 150);
  }
}

TEST(PsdGraphic, BitmapModeKeepsBlackForSetBitsCmykInksMultiplyAndDeepGreysRound) {
  TPsdSpec Bitmap;
  Bitmap.Mode = 0;
  Bitmap.Channels = 1;
  Bitmap.Depth = 1;
  Bitmap.Width = 10;
  Bitmap.Height = 1;
  Bitmap.ImageData = {0xA0, 0x40};  // 1010000000 01...: black at 0, 2 and 9
  auto B = LoadBytes<TEnPsdGraphic>(BuildPsd(Bitmap));
  EXPECT_EQ(B->ImageFormat(), ifBlackWhite);
  const TColorValue Expected[10] = {0,        0xFFFFFF, 0,        0xFFFFFF, 0xFFFFFF,
                                    0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0};
  for (int X = 0; X < 10; ++X) EXPECT_EQ(B->GetPixel(X, 0), Expected[X]) << X;

  // Stored inverted: 255 is no ink. red = C * K / 255 rounded: 200 * 100 / 255 = 78.4.
  TPsdSpec Cmyk;
  Cmyk.Mode = 4;
  Cmyk.Channels = 5;  // an alpha channel after the inks is not used
  Cmyk.Width = 1;
  Cmyk.Height = 1;
  Cmyk.ImageData = {200, 255, 0, 100, 7};
  auto C = LoadBytes<TEnPsdGraphic>(BuildPsd(Cmyk));
  EXPECT_EQ(C->GetPixel(0, 0), (78u << 16) | (100u << 8) | 0u);

  // Indexed: 256 reds, 256 greens, 256 blues.
  TPsdSpec Indexed;
  Indexed.Mode = 2;
  Indexed.Channels = 1;
  Indexed.Width = 2;
  Indexed.Height = 1;
  Indexed.ColorModeData.assign(768, 0);
  Indexed.ColorModeData[5] = 0x12, Indexed.ColorModeData[256 + 5] = 0x34;
  Indexed.ColorModeData[512 + 5] = 0x56, Indexed.ColorModeData[255] = 0xFF;
  Indexed.ImageData = {5, 255};
  auto I = LoadBytes<TEnPsdGraphic>(BuildPsd(Indexed));
  EXPECT_EQ(I->ImageFormat(), ifColor256);
  EXPECT_EQ(I->GetPixel(0, 0), 0x123456u);
  EXPECT_EQ(I->GetPixel(1, 0), 0xFF0000u);

  // 16-bit greys to the nearest 8-bit value: 15388 * 255 / 65535 = 59.88, 32896 -> 128.0.
  TPsdSpec Grey;
  Grey.Mode = 1;
  Grey.Channels = 1;
  Grey.Depth = 16;
  Grey.Width = 2;
  Grey.Height = 1;
  Grey.ImageData = {0x3C, 0x1C, 0x80, 0x80};
  auto G = LoadBytes<TEnPsdGraphic>(BuildPsd(Grey));
  EXPECT_EQ(G->ImageFormat(), ifGray256);
  EXPECT_EQ(G->GetPixel(0, 0), 0x3C3C3Cu);
  EXPECT_EQ(G->GetPixel(1, 0), 0x808080u);
}

TEST(PsdGraphic, RefusesDamagedAndUnsupportedFilesBeforeAllocating) {
  TPsdSpec Good;
  Good.ImageData = std::vector<uint8_t>(18, 1);
  auto With = [&](auto Change) {
    TPsdSpec S = Good;
    Change(S);
    return BuildPsd(S);
  };
  std::vector<uint8_t> BadSignature = BuildPsd(Good);
  BadSignature[3] = 'X';
  std::vector<uint8_t> Cut = BuildPsd(Good);
  Cut.resize(Cut.size() - 1);
  struct Case {
    std::vector<uint8_t> Bytes;
    std::string Message;
  } Cases[] = {
      {BadSignature, "Not a valid PSD file"},
      {std::vector<uint8_t>(BadSignature.begin(), BadSignature.begin() + 10),
       "PSD file is truncated"},
      {Cut, "PSD file is truncated"},
      {With([](TPsdSpec& S) { S.Width = 30000, S.Height = 30000; }),
       "The image size 30000 x 30000 is outside the limits of 1 to 65535 pixels a side and "
       "268435456 pixels in all"},
      {With([](TPsdSpec& S) { S.Width = 65535, S.Height = 4000; }), "PSD file is truncated"},
      {With([](TPsdSpec& S) { S.Width = 0; }),
       "The image size 0 x 2 is outside the limits of 1 to 65535 pixels a side and 268435456 "
       "pixels in all"},
      {With([](TPsdSpec& S) { S.Depth = 32; }), "PSD files of 32 bits a channel are not supported"},
      {With([](TPsdSpec& S) { S.Mode = 9; }), "PSD colour mode 9 is not supported"},
      {With([](TPsdSpec& S) { S.Channels = 2; }), "PSD file has too few channels for its mode"},
      {With([](TPsdSpec& S) { S.Channels = 0; }), "PSD file has an invalid channel count"},
      {With([](TPsdSpec& S) { S.Compression = 2; }), "PSD compression 2 is not supported"},
      {With([](TPsdSpec& S) { S.Mode = 2, S.Channels = 1; }), "PSD file has no palette"},
      // Row counts promising more bytes than the file has.
      {With([](TPsdSpec& S) {
         S.Compression = 1;
         S.Width = 60000, S.Height = 4000;
         S.ImageData.assign(3 * 4000 * 2, 0xFF);
       }),
       "PSD file is truncated"},
  };
  for (const Case& C : Cases) EXPECT_EQ(PsdError(C.Bytes), C.Message);
}

TEST(PsdGraphic, AMissingFileLeavesTheImageEmptyAndSavingIsRefused) {
  TEnPsdGraphic G;
  EXPECT_NO_THROW(G.LoadFromFile(ScratchPath("no-such.psd")));
  EXPECT_TRUE(G.IsEmpty());
  TMemoryStream Out;
  EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { G.SaveToStream(Out); }),
            "Photoshop files cannot be saved");

  const std::string File = ScratchPath("exists.psd");
  TPsdSpec S;
  S.ImageData = std::vector<uint8_t>(18, 9);
  WriteAll(File, BuildPsd(S));
  G.LoadFromFile(File);
  EXPECT_EQ(G.GetPixel(1, 1), 0x090909u);

  TMemoryStream Probe(BuildPsd(S));
  EXPECT_TRUE(G.CanLoadFromStream(Probe));
  EXPECT_EQ(Probe.Position(), 0);
  TMemoryStream Other(std::vector<uint8_t>{'8', 'B', 'P', 'S', 0, 3});
  EXPECT_FALSE(G.CanLoadFromStream(Other));
}

// The formats library registers EPS previews; the Photoshop and Paint Shop Pro
// documents are the image model's, beside the camera RAW converter.
TEST(FormatsLibrary, RegistersEpsButLeavesPhotoshopAndPaintShopProToTheImageModel) {
  RegisterFormats();
  EXPECT_EQ(GetDibGraphicClass("a.eps"), DibGraphicClassOf<TEPSGraphic>());
  for (const char* Name : {"a.PSD", "a.pdd", "a.psp", "a.pspimage"})
    EXPECT_EQ(GetDibGraphicClass(Name), nullptr) << Name;
}
