// EPS files with a binary header: the TIFF preview ImageMagick puts in its
// files shows the picture it was made from; files built here with our own
// TIFF preview, inside another stream too; and every way a file can lack a
// usable preview.
#include <gtest/gtest.h>

#include "FormatTestUtil.h"
#include "PeerRequirement.h"
#include "formats/EpsGraphic.h"
#include "formats/FormatStreams.h"
#include "formats/TiffGraphic.h"
#include "platform/Exception.h"

using namespace vev;
using namespace vev::test;

namespace {

const std::string kPostScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 7 5\nshowpage\n";

// The 28-byte header, the PostScript, then Tiff; Metafile adds that many
// bytes of a metafile preview.
std::vector<uint8_t> BuildEps(const std::vector<uint8_t>& Tiff, uint32_t MetafileLength = 0) {
  uint8_t H[28] = {};
  PutLE32(H, 0xC6D3D0C5);
  PutLE32(H + 4, 28);
  PutLE32(H + 8, static_cast<uint32_t>(kPostScript.size()));
  std::vector<uint8_t> Body(kPostScript.begin(), kPostScript.end());
  if (MetafileLength) {
    PutLE32(H + 12, static_cast<uint32_t>(28 + Body.size()));
    PutLE32(H + 16, MetafileLength);
    Body.resize(Body.size() + MetafileLength);
  }
  if (!Tiff.empty()) {
    PutLE32(H + 20, static_cast<uint32_t>(28 + Body.size()));
    PutLE32(H + 24, static_cast<uint32_t>(Tiff.size()));
    Body.insert(Body.end(), Tiff.begin(), Tiff.end());
  }
  std::string Out(reinterpret_cast<const char*>(H), sizeof(H));
  Out.append(Body.begin(), Body.end());
  return {Out.begin(), Out.end()};
}

std::vector<uint8_t> TiffOf(TDibGraphic& Picture) {
  TTiffGraphic Tiff;
  Tiff.Assign(&Picture);
  return SaveBytes(Tiff);
}

std::string EpsError(const std::vector<uint8_t>& Bytes) {
  return ErrorOf<EInvalidGraphic>([&] { LoadBytes<TEPSGraphic>(Bytes); });
}

}  // namespace

class EpsGraphic : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterTiffTags(); }
};

// ImageMagick's preview is a 16-colour TIFF of the picture: the picture must
// be that TIFF as ImageMagick decodes it (its 16-bit colour map may come to
// 8 bits one step apart from the TIFF reader's rounding).
TEST_F(EpsGraphic, ShowsTheTiffPreviewImageMagickWrites) {
  VEV_REQUIRE_PEER(HaveProgram(Convert()), "ImageMagick");
  const std::string Source = ScratchPath("eps-source.ppm");
  WritePpmFile(Source, SmoothRgb(31, 17));
  for (const char* Coder : {"ept2", "ept3"}) {
    SCOPED_TRACE(Coder);
    const std::string File = ScratchPath(std::string(Coder) + ".eps");
    ASSERT_TRUE(RunShell(Convert() + " " + Source + " " + Coder + ":" + File));
    auto G = LoadFile<TEPSGraphic>(File);
    const std::vector<uint8_t> Eps = ReadAll(File);
    ASSERT_GE(Eps.size(), 28u);
    const uint32_t Offset = GetLE32(&Eps[20]), Length = GetLE32(&Eps[24]);
    ASSERT_LE(uint64_t{Offset} + Length, Eps.size());
    const std::string Preview = ScratchPath(std::string(Coder) + "-preview.tif");
    WriteAll(Preview, std::vector<uint8_t>(Eps.begin() + Offset, Eps.begin() + Offset + Length));
    EXPECT_LE(MaxDifference(Pixels(*G), PeerDecode(Preview)), 1);
  }
}

TEST_F(EpsGraphic, ReadsItsPreviewAlsoFromInsideAnotherStream) {
  for (TImageFormat Format : {ifTrueColor, ifColor256, ifGray256, ifBlackWhite}) {
    SCOPED_TRACE(ImageFormatName(Format));
    auto Picture = MakePattern(Format, 7, 5);
    const std::vector<uint8_t> Eps = BuildEps(TiffOf(*Picture));
    auto G = LoadBytes<TEPSGraphic>(Eps);
    EXPECT_EQ(G->ImageFormat(), Format);
    EXPECT_EQ(MaxDifference(Pixels(*G), Pixels(*Picture)), 0);

    std::vector<uint8_t> Wrapped = {'j', 'u', 'n', 'k'};
    Wrapped.insert(Wrapped.end(), Eps.begin(), Eps.end());
    TMemoryStream S(Wrapped);
    S.SetPosition(4);
    TEPSGraphic Inner;
    Inner.LoadFromStream(S);
    EXPECT_EQ(MaxDifference(Pixels(Inner), Pixels(*Picture)), 0);
  }
}

TEST_F(EpsGraphic, NamesWhatIsMissing) {
  auto Picture = MakePattern(ifTrueColor, 3, 2);
  const std::vector<uint8_t> Good = BuildEps(TiffOf(*Picture));
  std::vector<uint8_t> BadMagic = Good;
  BadMagic[0] = 0;
  std::vector<uint8_t> Short = Good;
  Short.resize(Short.size() - 1);
  std::vector<uint8_t> FarOffset = Good;
  PutLE32(&FarOffset[20], 0xFFFFFFF0);
  struct Case {
    std::vector<uint8_t> Bytes;
    std::string Message;
  } Cases[] = {
      {BadMagic, "EPS file does not have a preview"},
      {std::vector<uint8_t>(Good.begin(), Good.begin() + 27), "EPS file does not have a preview"},
      {Short, "EPS file does not have a preview"},
      {FarOffset, "EPS file does not have a preview"},
      {BuildEps({}), "EPS file does not have a preview"},
      {BuildEps({}, 40), "Not a valid Windows metafile"},
  };
  for (const Case& C : Cases) EXPECT_EQ(EpsError(C.Bytes), C.Message);
  // A damaged preview fails with the TIFF reader's message.
  std::vector<uint8_t> Damaged = BuildEps(std::vector<uint8_t>(20, 0x49));
  EXPECT_ANY_THROW(LoadBytes<TEPSGraphic>(Damaged));
}

TEST_F(EpsGraphic, KnowsItsSignatureAndRefusesToSave) {
  TEPSGraphic G;
  TMemoryStream Eps(BuildEps({}));
  EXPECT_TRUE(G.CanLoadFromStream(Eps));
  EXPECT_EQ(Eps.Position(), 0);
  TMemoryStream Text(std::vector<uint8_t>(kPostScript.begin(), kPostScript.end()));
  EXPECT_FALSE(G.CanLoadFromStream(Text));
  TMemoryStream Out;
  EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { G.SaveToStream(Out); }), "EPS files cannot be saved");
  EXPECT_EQ(Out.Size(), 0);
}
