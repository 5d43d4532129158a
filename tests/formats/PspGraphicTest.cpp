// Paint Shop Pro images. No peer program writes them, so the files here are
// built from the format's published layout: header, blocks, the composite
// image bank with raw, run-length, deflate and JPEG composites, paletted,
// grey and 16-bit pictures, layers flattened when no composite is kept, the
// older fixed-length block headers, and damaged files. Expected pixels are
// worked out by hand from the bytes written.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include "FormatTestUtil.h"
#include "formats/FormatStreams.h"
#include "formats/JpegGraphic.h"
#include "formats/PspGraphic.h"
#include "platform/Exception.h"

using namespace vev;
using namespace vev::test;

namespace {

using TBytes = std::vector<uint8_t>;

void Put8(TBytes& B, uint32_t V) {
  B.push_back(static_cast<uint8_t>(V));
}
void Put16(TBytes& B, uint32_t V) {
  Put8(B, V);
  Put8(B, V >> 8);
}
void Put32(TBytes& B, uint32_t V) {
  Put16(B, V);
  Put16(B, V >> 16);
}
TBytes Cat(std::initializer_list<TBytes> Parts) {
  TBytes B;
  for (const TBytes& P : Parts) B.insert(B.end(), P.begin(), P.end());
  return B;
}

// Writes blocks of one version of the format.
struct TPspBuilder {
  int Major = 5;

  TBytes Header() const {
    const char Signature[] = "Paint Shop Pro Image File\n\x1a";
    TBytes B(Signature, Signature + sizeof(Signature) - 1);
    B.resize(32, 0);
    Put16(B, static_cast<uint32_t>(Major));
    Put16(B, 0);
    return B;
  }
  // A chunk: its size (counted in) and the fields.
  TBytes Chunk(const TBytes& Fields) const {
    TBytes B;
    Put32(B, static_cast<uint32_t>(Fields.size() + 4));
    return Cat({B, Fields});
  }
  // A block with its fixed fields and what follows them.
  TBytes Block(uint16_t Id, const TBytes& Fixed, const TBytes& Rest = {}) const {
    TBytes B = {'~', 'B', 'K', 0};
    Put16(B, Id);
    if (Major == 3) {
      Put32(B, static_cast<uint32_t>(Fixed.size()));
      Put32(B, static_cast<uint32_t>(Fixed.size() + Rest.size()));
      return Cat({B, Fixed, Rest});
    }
    const TBytes Body = Cat({Chunk(Fixed), Rest});
    Put32(B, static_cast<uint32_t>(Body.size()));
    return Cat({B, Body});
  }
  // The layer bank: layer blocks alone, without fixed fields.
  TBytes LayerBank(const TBytes& Layers) const {
    TBytes B = {'~', 'B', 'K', 0};
    Put16(B, 3);
    if (Major == 3) Put32(B, 0);
    Put32(B, static_cast<uint32_t>(Layers.size()));
    return Cat({B, Layers});
  }
  TBytes Attributes(uint32_t W, uint32_t H, int Depth, int Compression, bool Grey = false) const {
    TBytes F;
    Put32(F, W);
    Put32(F, H);
    F.insert(F.end(), 8, 0);  // resolution
    Put8(F, 1);
    Put16(F, static_cast<uint32_t>(Compression));
    Put16(F, static_cast<uint32_t>(Depth));
    Put16(F, 1);
    Put32(F, Depth > 8 ? 1u << 24 : 1u << Depth);
    Put8(F, Grey);
    Put32(F, 0);
    Put32(F, 0);
    Put16(F, 1);
    if (Major > 3) Put32(F, 0);
    return Block(0, F);
  }
  TBytes Palette(const std::vector<uint32_t>& Rgb) const {
    TBytes F, Rest;
    Put32(F, static_cast<uint32_t>(Rgb.size()));
    for (uint32_t C : Rgb) Put32(Rest, C);  // blue, green, red, reserved
    return Block(2, F, Rest);
  }
  TBytes Channel(const TBytes& Coded, uint32_t Decoded, int BitmapType, int ChannelType) const {
    TBytes F;
    Put32(F, static_cast<uint32_t>(Coded.size()));
    Put32(F, Decoded);
    Put16(F, static_cast<uint32_t>(BitmapType));
    Put16(F, static_cast<uint32_t>(ChannelType));
    return Block(5, F, Coded);
  }
  TBytes CompositeAttributes(uint32_t W, uint32_t H, int Depth, int Compression, int Type) const {
    TBytes F;
    Put32(F, W);
    Put32(F, H);
    Put16(F, static_cast<uint32_t>(Depth));
    Put16(F, static_cast<uint32_t>(Compression));
    Put16(F, 1);
    Put32(F, 0);
    Put16(F, static_cast<uint32_t>(Type));
    return Block(17, F);
  }
  TBytes CompositeImage(const TBytes& Blocks, int Channels) const {
    TBytes F;
    Put16(F, 1);
    Put16(F, static_cast<uint32_t>(Channels));
    return Block(9, F, Blocks);
  }
  TBytes CompositeBank(int Count, const TBytes& Blocks) const {
    TBytes F;
    Put32(F, static_cast<uint32_t>(Count));
    return Block(16, F, Blocks);
  }
  // A raster layer: saved rectangle at (Left, Top) of the given size.
  TBytes Layer(int Left, int Top, int W, int H, int Opacity, bool Visible, const TBytes& Channels,
               int Type = 1) const {
    TBytes F;
    if (Major == 3)
      F.resize(256, 0);
    else
      Put16(F, 0);  // an empty name
    Put8(F, static_cast<uint32_t>(Type));
    for (int V : {Left, Top, Left + W, Top + H}) Put32(F, static_cast<uint32_t>(V));  // image
    for (int V : {0, 0, W, H}) Put32(F, static_cast<uint32_t>(V));                    // saved
    Put8(F, static_cast<uint32_t>(Opacity));
    Put8(F, 0);
    Put8(F, Visible);
    F.insert(F.end(), 2 + 32 + 3, 0);
    Put16(F, 0);
    TBytes Counts;
    Put16(Counts, 1);
    Put16(Counts, 1);
    if (Major == 3) return Block(4, Cat({F, Counts}), Channels);
    return Block(4, F, Cat({Chunk(Counts), Channels}));
  }
};

// Rows of Width bytes each padded to 4 bytes.
TBytes Padded(const TBytes& Rows, size_t Width) {
  TBytes B;
  for (size_t Y = 0; Y < Rows.size() / Width; ++Y) {
    B.insert(B.end(), Rows.begin() + static_cast<long>(Y * Width),
             Rows.begin() + static_cast<long>((Y + 1) * Width));
    B.resize((B.size() + 3) & ~size_t{3}, 0);
  }
  return B;
}

TBytes Deflate(const TBytes& Data) {
  uLongf Size = compressBound(Data.size());
  TBytes Out(Size);
  EXPECT_EQ(compress(Out.data(), &Size, Data.data(), Data.size()), Z_OK);
  Out.resize(Size);
  return Out;
}

// The format's run-length code: a run of N equal bytes is 128 + N and the
// byte; other bytes go as literal groups.
TBytes RunLength(const TBytes& Data) {
  TBytes Out;
  for (size_t I = 0; I < Data.size();) {
    size_t Run = 1;
    while (I + Run < Data.size() && Data[I + Run] == Data[I] && Run < 127) ++Run;
    if (Run >= 3) {
      Out.push_back(static_cast<uint8_t>(128 + Run));
      Out.push_back(Data[I]);
    } else {
      Out.push_back(static_cast<uint8_t>(Run));
      Out.insert(Out.end(), Data.begin() + static_cast<long>(I),
                 Data.begin() + static_cast<long>(I + Run));
    }
    I += Run;
  }
  return Out;
}

// A 5 x 3 picture: red = 10 x + 1, green = 40 y + 2, blue = 200 on row 1 else 7.
constexpr int kW = 5, kH = 3;
TBytes Plane(int Channel) {
  TBytes B;
  for (int Y = 0; Y < kH; ++Y)
    for (int X = 0; X < kW; ++X)
      B.push_back(static_cast<uint8_t>(Channel == 1   ? 10 * X + 1
                                       : Channel == 2 ? 40 * Y + 2
                                                      : (Y == 1 ? 200 : 7)));
  return B;
}
TColorValue Expected(int X, int Y) {
  return static_cast<TColorValue>((10 * X + 1) << 16 | (40 * Y + 2) << 8 | (Y == 1 ? 200 : 7));
}

// The three channels of the picture, coded.
TBytes RgbChannels(const TPspBuilder& P, int Compression, int BitmapType) {
  TBytes B;
  for (int C = 1; C <= 3; ++C) {
    const TBytes Raw = Padded(Plane(C), kW);
    const TBytes Coded = Compression == 0   ? Raw
                         : Compression == 1 ? RunLength(Plane(C))
                                            : Deflate(Plane(C));
    const uint32_t Decoded = static_cast<uint32_t>(Compression == 0 ? Raw.size() : Plane(C).size());
    B = Cat({B, P.Channel(Coded, Decoded, BitmapType, C)});
  }
  return B;
}

std::unique_ptr<TEnPspGraphic> Load(const TBytes& Bytes) {
  return LoadBytes<TEnPspGraphic>(Bytes);
}

void ExpectPicture(const TDibGraphic& G) {
  ASSERT_EQ(G.Width(), kW);
  ASSERT_EQ(G.Height(), kH);
  for (int Y = 0; Y < kH; ++Y)
    for (int X = 0; X < kW; ++X) EXPECT_EQ(G.GetPixel(X, Y), Expected(X, Y)) << X << "," << Y;
}

// A file with a thumbnail and the composite in one coding, and a layer that
// must not show.
TBytes CompositeFile(int Compression) {
  const TPspBuilder P;
  const TBytes Thumbnail =
      Cat({P.CompositeAttributes(1, 1, 24, 0, 1),
           P.CompositeImage(Cat({P.Channel({9, 0, 0, 0}, 4, 8, 1), P.Channel({9, 0, 0, 0}, 4, 8, 2),
                                 P.Channel({9, 0, 0, 0}, 4, 8, 3)}),
                            3)});
  const TBytes Composite = Cat({P.CompositeAttributes(kW, kH, 24, Compression, 0),
                                P.CompositeImage(RgbChannels(P, Compression, 8), 3)});
  const TBytes Layers =
      P.LayerBank(P.Layer(0, 0, 1, 1, 255, true, P.Channel({0, 0, 0, 0}, 4, 0, 1)));
  return Cat({P.Header(), P.Attributes(kW, kH, 24, Compression), Layers,
              P.CompositeBank(2, Cat({Thumbnail, Composite}))});
}

// Layers without a composite. Bottom: the whole picture. Above it a 2 x 1
// layer at (1, 1), red 250, green 0, blue 0, its mask 255 and 0, at opacity
// 102 (40 %). An invisible layer and (from major 4) a vector layer follow.
TBytes LayeredFile(int Major) {
  TPspBuilder P;
  P.Major = Major;
  auto Mask = [&](TBytes Row) { return P.Channel(Padded(Row, 2), 4, 1, 0); };
  const TBytes Top = Cat({P.Channel({250, 250, 0, 0}, 4, 0, 1), P.Channel({0, 0, 0, 0}, 4, 0, 2),
                          P.Channel({0, 0, 0, 0}, 4, 0, 3), Mask({255, 0})});
  const TBytes Hidden = Cat({P.Channel({1, 1, 0, 0}, 4, 0, 1), P.Channel({1, 1, 0, 0}, 4, 0, 2),
                             P.Channel({1, 1, 0, 0}, 4, 0, 3)});
  TBytes Layers =
      Cat({P.Layer(0, 0, kW, kH, 255, true, RgbChannels(P, 0, 0)),
           P.Layer(1, 1, 2, 1, 102, true, Top), P.Layer(0, 0, 2, 1, 255, false, Hidden)});
  if (Major > 3) Layers = Cat({Layers, P.Layer(0, 0, 2, 1, 255, true, Hidden, 3)});
  return Cat({P.Header(), P.Attributes(kW, kH, 24, 0), P.LayerBank(Layers)});
}

// The pixel at (1, 1) is (250 * 102 + 11 * 153 + 127) / 255 = 107.1 -> 107
// red, (0 * 102 + 42 * 153 + 127) / 255 = 25.7 -> 25 green,
// (0 * 102 + 200 * 153 + 127) / 255 = 120.5 -> 120 blue; (2, 1) is masked
// out, and the other layers change nothing.
void ExpectLayeredPicture(const TDibGraphic& G) {
  ASSERT_EQ(G.Width(), kW);
  ASSERT_EQ(G.Height(), kH);
  for (int Y = 0; Y < kH; ++Y)
    for (int X = 0; X < kW; ++X)
      EXPECT_EQ(G.GetPixel(X, Y), X == 1 && Y == 1 ? 0x6B1978u : Expected(X, Y)) << X << "," << Y;
}

std::string PspError(const TBytes& Bytes) {
  return ErrorOf<EInvalidGraphic>([&] { Load(Bytes); });
}

}  // namespace

TEST(PspGraphic, ReadsTheFullSizeCompositeInEveryCoding) {
  for (int Compression : {0, 1, 2}) {
    SCOPED_TRACE(Compression);
    auto G = Load(CompositeFile(Compression));
    EXPECT_EQ(G->ImageFormat(), ifTrueColor);
    ExpectPicture(*G);
  }
}

TEST(PspGraphic, ReadsPalettedGreyDeepAndJpegComposites) {
  const TPspBuilder P;
  auto Composite = [&](int Depth, const TBytes& Blocks, int Channels, int Compression = 0) {
    return P.CompositeBank(1, Cat({P.CompositeAttributes(3, 1, Depth, Compression, 0),
                                   P.CompositeImage(Blocks, Channels)}));
  };
  // 8 bits with a palette of three entries.
  auto Indexed = Load(Cat(
      {P.Header(), P.Attributes(3, 1, 8, 0),
       Composite(8,
                 Cat({P.Palette({0x102030, 0x405060, 0xA0B0C0}), P.Channel({2, 0, 1, 0}, 4, 8, 0)}),
                 1)}));
  EXPECT_EQ(Indexed->ImageFormat(), ifColor256);
  EXPECT_EQ(Indexed->GetPixel(0, 0), 0xA0B0C0u);
  EXPECT_EQ(Indexed->GetPixel(1, 0), 0x102030u);
  EXPECT_EQ(Indexed->GetPixel(2, 0), 0x405060u);

  // 4-bit greys without a palette: 17 steps; high nibble first.
  auto Grey = Load(Cat({P.Header(), P.Attributes(3, 1, 4, 0, true),
                        Composite(4, P.Channel({0xF3, 0x80, 0, 0}, 4, 8, 0), 1)}));
  EXPECT_EQ(Grey->ImageFormat(), ifGray16);
  EXPECT_EQ(Grey->GetPixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(Grey->GetPixel(1, 0), 0x333333u);
  EXPECT_EQ(Grey->GetPixel(2, 0), 0x888888u);

  // 16-bit little-endian channels to the nearest 8-bit value:
  // 0x3C1C = 15388 -> 59.88 -> 60; 0x8080 -> 128; 0xFFFF -> 255.
  TBytes Deep;
  for (int C = 1; C <= 3; ++C)
    Deep = Cat({Deep, P.Channel({0x1C, 0x3C, 0x80, 0x80, 0xFF, 0xFF, 0, 0}, 8, 8, C)});
  auto Wide = Load(Cat({P.Header(), P.Attributes(3, 1, 48, 0), Composite(48, Deep, 3)}));
  EXPECT_EQ(Wide->GetPixel(0, 0), 0x3C3C3Cu);
  EXPECT_EQ(Wide->GetPixel(1, 0), 0x808080u);
  EXPECT_EQ(Wide->GetPixel(2, 0), 0xFFFFFFu);

  // A JPEG composite reads as the JPEG reader reads those bytes.
  auto Picture = MakePattern(ifTrueColor, 9, 7);
  TJpegGraphic Jpeg;
  Jpeg.Assign(Picture.get());
  const TBytes JpegBytes = SaveBytes(Jpeg);
  TBytes F;
  Put32(F, static_cast<uint32_t>(JpegBytes.size()));
  Put32(F, 9 * 7 * 3);
  Put16(F, 0);
  const TBytes Bank =
      P.CompositeBank(1, Cat({P.CompositeAttributes(9, 7, 24, 3, 0), P.Block(18, F, JpegBytes)}));
  auto FromJpeg = Load(Cat({P.Header(), P.Attributes(9, 7, 24, 0), Bank}));
  EXPECT_EQ(MaxDifference(Pixels(*FromJpeg), Pixels(*LoadBytes<TJpegGraphic>(JpegBytes))), 0);
}

TEST(PspGraphic, TransparentPartsOfTheCompositeShowWhite) {
  const TPspBuilder P;
  // One pixel (100, 50, 0) at alpha 0, 255 and 128:
  // 128: (100 * 128 + 255 * 127 + 127) / 255 = 177.7 -> 177; 50 -> 152; 0 -> 127.
  const TBytes Blocks =
      Cat({P.Channel({100, 100, 100, 0}, 4, 8, 1), P.Channel({50, 50, 50, 0}, 4, 8, 2),
           P.Channel({0, 0, 0, 0}, 4, 8, 3), P.Channel({0, 255, 128, 0}, 4, 9, 0)});
  auto G = Load(Cat({P.Header(), P.Attributes(3, 1, 24, 0),
                     P.CompositeBank(1, Cat({P.CompositeAttributes(3, 1, 24, 0, 0),
                                             P.CompositeImage(Blocks, 4)}))}));
  EXPECT_EQ(G->GetPixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(G->GetPixel(1, 0), 0x643200u);
  EXPECT_EQ(G->GetPixel(2, 0), 0xB1987Fu);
}

TEST(PspGraphic, FlattensTheVisibleRasterLayersWhenNoCompositeIsKept) {
  for (int Major : {3, 5}) {
    SCOPED_TRACE(Major);
    auto G = Load(LayeredFile(Major));
    ExpectLayeredPicture(*G);
  }
}

TEST(PspGraphic, MasksOfLayersOfFewerBitsHaveEightBitsAPixel) {
  const TPspBuilder P;
  // Greys 0, 255 and 136 (4 bits: 0, 15, 8) under the mask 128, 255, 0 over
  // white: (0 * 128 + 255 * 127 + 127) / 255 = 127.5 -> 127, then 255, then white.
  const TBytes Channels = Cat(
      {P.Channel(Padded({0x0F, 0x80}, 2), 4, 0, 0), P.Channel(Padded({128, 255, 0}, 3), 4, 1, 0)});
  auto G = Load(Cat({P.Header(), P.Attributes(3, 1, 4, 0, true),
                     P.LayerBank(P.Layer(0, 0, 3, 1, 255, true, Channels))}));
  EXPECT_EQ(G->GetPixel(0, 0), 0x7F7F7Fu);
  EXPECT_EQ(G->GetPixel(1, 0), 0xFFFFFFu);
  EXPECT_EQ(G->GetPixel(2, 0), 0xFFFFFFu);
}

// Kept copies of the files built here (also the fuzzer's seeds). Run with
// VEV_UPDATE_FIXTURES=1 to write them again after a change of the builders.
TEST(PspGraphic, KeptFilesAreTheFilesBuiltHere) {
  const std::string Dir = std::string(VEV_TEST_DATA) + "/formats/psp/";
  const bool Update = std::getenv("VEV_UPDATE_FIXTURES") != nullptr;
  struct Case {
    const char* Name;
    TBytes Bytes;
    bool Layered;
  } Cases[] = {
      {"composite-raw.pspimage", CompositeFile(0), false},
      {"composite-rle.pspimage", CompositeFile(1), false},
      {"composite-deflate.pspimage", CompositeFile(2), false},
      {"layers-v7.pspimage", LayeredFile(5), true},
      {"layers-v5.psp", LayeredFile(3), true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (Update) WriteAll(Dir + C.Name, C.Bytes);
    EXPECT_EQ(ReadAll(Dir + C.Name), C.Bytes);
    TEnPspGraphic G;
    G.LoadFromFile(Dir + C.Name);
    if (C.Layered)
      ExpectLayeredPicture(G);
    else
      ExpectPicture(G);
  }
}

TEST(PspGraphic, RefusesDamagedFiles) {
  const TPspBuilder P;
  const TBytes Head = P.Header();
  TBytes BadSignature = Head;
  BadSignature[0] = 'p';
  const TBytes Good = Cat({Head, P.Attributes(kW, kH, 24, 0),
                           P.CompositeBank(1, Cat({P.CompositeAttributes(kW, kH, 24, 0, 0),
                                                   P.CompositeImage(RgbChannels(P, 0, 8), 3)}))});
  TBytes Cut = Good;
  Cut.resize(Cut.size() - 1);
  const TBytes TinyRle =
      P.CompositeBank(1, Cat({P.CompositeAttributes(60000, 4000, 24, 1, 0),
                              P.CompositeImage(P.Channel({0xFF, 0}, 240000000, 8, 1), 1)}));
  struct Case {
    TBytes Bytes;
    std::string Message;
  } Cases[] = {
      {BadSignature, "Not a valid PSP file"},
      {TBytes(Head.begin(), Head.begin() + 20), "Not a valid PSP file"},
      {Cat({Head, P.Palette({0})}), "PSP file is not valid"},
      {Cat({Head, P.Attributes(kW, kH, 24, 0)}), "PSP file has no image"},
      {Cut, "PSP file is not valid"},
      {Cat({Head, P.Attributes(70000, 1, 24, 0)}),
       "The image size 70000 x 1 is outside the limits of 1 to 65535 pixels a side and 268435456 "
       "pixels in all"},
      {Cat({Head, P.Attributes(kW, kH, 16, 0)}), "PSP files of 16 bits a pixel are not supported"},
      {Cat({Head, P.Attributes(kW, kH, 24, 0), TinyRle}), "PSP file is truncated"},
      {Cat({Head, P.Attributes(kW, kH, 24, 0),
            P.CompositeBank(1, P.CompositeImage(RgbChannels(P, 0, 8), 3))}),
       "PSP file is not valid"},
  };
  for (const Case& C : Cases) EXPECT_EQ(PspError(C.Bytes), C.Message);
}

TEST(PspGraphic, AMissingFileLeavesTheImageEmptyAndSavingIsRefused) {
  TEnPspGraphic G;
  EXPECT_NO_THROW(G.LoadFromFile(ScratchPath("no-such.pspimage")));
  EXPECT_TRUE(G.IsEmpty());
  TMemoryStream Out;
  EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { G.SaveToStream(Out); }),
            "Paint Shop Pro files cannot be saved");
  const TPspBuilder P;
  TMemoryStream Probe(P.Header());
  EXPECT_TRUE(G.CanLoadFromStream(Probe));
  EXPECT_EQ(Probe.Position(), 0);
}

// Files the fuzzer found, each with what reading it must give.
TEST(PspGraphic, FuzzFindingsReadCleanly) {
  const std::string Dir = std::string(VEV_TEST_DATA) + "/formats/psp/";
  struct Case {
    const char* Name;
    const char* Outcome;
  } Cases[] = {
      // A layer's transparency mask was read with the rows of the layer's
      // own depth and overran them; masks have 8 bits a pixel.
      {"fuzz-layer-mask.pspimage", "PSP file is truncated"},
  };
  for (const Case& C : Cases) {
    TEnPspGraphic G;
    EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { G.LoadFromFile(Dir + C.Name); }), C.Outcome) << C.Name;
  }
}
