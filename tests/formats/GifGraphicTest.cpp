// GIF: single frames of ImageMagick, netpbm and the sample files read as the
// peers decode them; animations show their middle frame as the peers play it;
// transparency; our files read back by the peers; damaged files refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "FormatTestUtil.h"
#include "PeerRequirement.h"
#include "formats/FormatStreams.h"
#include "formats/GifGraphic.h"
#include "formats/GifWriter.h"
#include "platform/Exception.h"

using namespace vev;
using namespace vev::test;

namespace {

const std::string kSuite = "/usr/libexec/installed-tests/gdk-pixbuf/test-images/gif-test-suite/";
const std::string kPixbuf = "/usr/libexec/installed-tests/gdk-pixbuf/";

// The logical screen's background colour as the file's header gives it.
std::string BackgroundOf(const std::string& File) {
  // The header's byte 10 is the packed screen field. Its 0x80 bit says a global colour table
  // follows the 13-byte header, and byte 11 is the background colour's index into that table.
  // Without a table the result falls back to black.
  const std::vector<uint8_t> B = ReadAll(File);
  if (B.size() < 13 || !(B[10] & 0x80)) return "black";
  // Each table entry is three bytes, so background index 5 starts at 13 + 5 * 3 = 28.
  const size_t At = 13 + size_t{B[11]} * 3;
  // The low three bits of byte 10 give a table of 2 << bits entries; bits 7 give 256. An index
  // past the table, or a file too short to hold the entry, also gives black.
  if (B[11] >= (2 << (B[10] & 7)) || At + 3 > B.size()) return "black";
  return "rgb(" + std::to_string(B[At]) + "," + std::to_string(B[At + 1]) + "," +
         std::to_string(B[At + 2]) + ")";
}

// Frame Index as ImageMagick plays the animation, over the screen's background.
TRgbImage PeerFrame(const std::string& File, int Index) {
  // The counter gives each call its own scratch names, so a later call never reads back an earlier
  // call's frames.
  static int Counter = 0;
  const std::string Miff = ScratchPath("frames-" + std::to_string(++Counter) + ".miff");
  const std::string Out = ScratchPath("frame-" + std::to_string(Counter) + ".ppm");
  // -coalesce turns every frame into the whole composed screen, so taking [Index] afterwards
  // yields the picture a viewer sees. -flatten then fills what is still transparent with the
  // header's background. If either command fails, the result is an empty image, which cannot match
  // ours.
  if (!RunShell(Convert() + " '" + File + "' -coalesce '" + Miff + "'") ||
      !RunShell(Convert() + " '" + Miff + "[" + std::to_string(Index) + "]' -background '" +
                BackgroundOf(File) + "' -flatten -depth 8 ppm:'" + Out + "'"))
    return {};
  return ReadPnmFile(Out);
}

int PeerFrameCount(const std::string& File) {
  const std::string Out = ScratchPath("count.txt");
  // %n prints the frame count once for every frame, so head keeps only the first line. A failed
  // command gives -1.
  if (!RunShell(Convert() + " '" + File + "' -format '%n\\n' info: | head -1 > '" + Out + "'"))
    return -1;
  const std::vector<uint8_t> B = ReadAll(Out);
  // atoi stops at the newline; an empty output file reads as 0.
  return std::atoi(std::string(B.begin(), B.end()).c_str());
}

#define REQUIRE_SAMPLES() VEV_REQUIRE_PEER(std::filesystem::exists(kSuite), "gdk-pixbuf-tests")

}  // namespace

TEST(GifGraphic, TheShownFrameIsTheMiddleOne) {
  // round(N / 2) with ties to even, at least 1; a single frame is frame 0.
  const std::pair<int, int> Cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2},  {5, 2},
                                       {6, 3}, {7, 4}, {9, 4}, {11, 6}, {0, 0}};
  // Worked cases: 4 frames show frame 2, 9 frames give 4.5 and round to the even 4, and 11 frames
  // give 5.5 and round to 6.
  for (auto [Count, Shown] : Cases) EXPECT_EQ(GifShownFrame(Count), Shown) << Count;
}

TEST(GifGraphic, ReadsSingleFramesOfThePeersWithTheirPixels) {
  const std::string Src = ScratchPath("src.ppm");
  WritePpmFile(Src, SmoothRgb(37, 23));
  const std::string Im = ScratchPath("im.gif"), Pbm = ScratchPath("netpbm.gif"),
                    Interlaced = ScratchPath("interlaced.gif");
  // Three encoders with 64, 200 and 7 colours cover different table sizes, and the netpbm
  // -interlace file covers interlaced row order.
  ASSERT_TRUE(RunShell(Convert() + " '" + Src + "' -colors 64 '" + Im + "'"));
  ASSERT_TRUE(RunShell("pnmquant 200 '" + Src + "' | ppmtogif > '" + Pbm + "'"));
  ASSERT_TRUE(RunShell("pnmquant 7 '" + Src + "' | ppmtogif -interlace > '" + Interlaced + "'"));
  for (const std::string& File : {Im, Pbm, Interlaced}) {
    SCOPED_TRACE(File);
    auto G = LoadFile<TGifGraphic>(File);
    EXPECT_EQ(G->GifFrameCount(), 1);
    EXPECT_FALSE(G->Transparent());
    // GIF is lossless, so both peers must agree with us pixel for pixel.
    EXPECT_EQ(MaxDifference(Pixels(*G), PeerDecode(File)), 0);
    EXPECT_EQ(MaxDifference(Pixels(*G), NetpbmDecode(File, "giftopnm")), 0);
  }
}

TEST(GifGraphic, ReadsTheSampleFilesAsImageMagickShowsThem) {
  REQUIRE_SAMPLES();
  const std::string Files[] = {
      kSuite + "interlace.gif",
      kSuite + "local-color-table.gif",
      kSuite + "depth1.gif",
      kSuite + "depth4.gif",
      kSuite + "depth8.gif",
      kSuite + "four-colors.gif",
      kSuite + "image-inside-bg.gif",
      kSuite + "image-overlap-bg.gif",
      kSuite + "image-outside-bg.gif",
      kSuite + "animation.gif",
      kSuite + "dispose-none.gif",
      kSuite + "dispose-restore-background.gif",
      kSuite + "dispose-restore-previous.gif",

      kSuite + "many-clears.gif",
      kSuite + "gif87a-animation.gif",
      kPixbuf + "aero.gif",
      kPixbuf + "1_partyanimsm2.gif",
      "/usr/libexec/installed-tests/SDL2_image/palette.gif",
  };
  for (const std::string& File : Files) {
    SCOPED_TRACE(File);
    std::unique_ptr<TGifGraphic> G;
    ASSERT_NO_THROW(G = LoadFile<TGifGraphic>(File));
    // The frame count comes from ImageMagick. The picture is compared with ImageMagick's composed
    // frame at GifShownFrame of that count.
    const int Count = PeerFrameCount(File);
    EXPECT_EQ(G->GifFrameCount(), Count);
    EXPECT_EQ(MaxDifference(Pixels(*G), PeerFrame(File, GifShownFrame(Count))), 0);
  }
}

TEST(GifGraphic, ATransparentFrameLeavesTheBackgroundAndMarksItTransparent) {
  REQUIRE_SAMPLES();
  const std::string File = kSuite + "transparent.gif";
  auto G = LoadFile<TGifGraphic>(File);
  EXPECT_TRUE(G->Transparent());
  EXPECT_EQ(G->TransparentPixel(), 4);
  // The screen's background colour (entry of the header's index).
  const std::vector<uint8_t> B = ReadAll(File);
  // The background index picks an entry in the global table, packed with red in the high byte.
  const size_t At = 13 + size_t{B[11]} * 3;
  const TColorValue Background = static_cast<TColorValue>(B[At] << 16 | B[At + 1] << 8 | B[At + 2]);
  // A transparent frame reports the screen's background as its transparent colour.
  EXPECT_EQ(G->TransparentColor(), Background);
  EXPECT_EQ(MaxDifference(Pixels(*G), PeerFrame(File, 0)), 0);
}

TEST(GifGraphic, WrittenGifsOpenInThePeersWithTheSamePixels) {
  // A picture of standard palette colours comes back exactly.
  const uint32_t* Palette = GifStandardPalette();
  for (auto [W, H] : {std::pair{37, 23}, std::pair{1, 1}, std::pair{300, 5}}) {
    TGifGraphic G;
    G.NewImage(W, H, ifTrueColor, nullptr, 0, 0);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) G.SetPixel(X, Y, Palette[(X * 7 + Y * 13) % 256]);
    const std::string File = ScratchPath("ours.gif");
    SaveFile(G, File);
    EXPECT_EQ(MaxDifference(PeerDecode(File), Pixels(G)), 0);
    EXPECT_EQ(MaxDifference(NetpbmDecode(File, "giftopnm"), Pixels(G)), 0);
    auto Back = LoadFile<TGifGraphic>(File);
    EXPECT_EQ(MaxDifference(Pixels(*Back), Pixels(G)), 0);
  }
}

TEST(GifGraphic, SignatureIsEitherVersion) {
  for (auto [Text, Expected] : {std::pair{"GIF89a....", true}, std::pair{"GIF87a....", true},
                                std::pair{"GIF88a....", false}, std::pair{"GIF8", false}}) {
    // "GIF8" is shorter than a whole signature, so it must be refused.
    const std::string S = Text;
    TMemoryStream Stream(std::vector<uint8_t>(S.begin(), S.end()));
    TGifGraphic G;
    EXPECT_EQ(G.CanLoadFromStream(Stream), Expected) << Text;
    // Probing must leave the stream at its start, so a later load reads from the first byte.
    EXPECT_EQ(Stream.Position(), 0);
  }
}

TEST(GifGraphic, DamagedFilesAreRefused) {
  TGifGraphic Good;
  Good.NewImage(9, 4, ifTrueColor, nullptr, 0, 0);
  Good.FillWithColor(0x336699);
  // Every case starts from this valid 9 x 4 file of ours and damages one thing in it.
  const std::vector<uint8_t> File = SaveBytes(Good);
  struct TCase {
    const char* Name;
    std::function<void(std::vector<uint8_t>&)> Damage;
    const char* Message;
  } Cases[] = {
      {"not a gif", [](auto& B) { B[0] = 'X'; }, "GIF: Data is not in GIF format"},
      {"huge screen",
       [](auto& B) {
         // Bytes 6 and 8 hold the screen's width and height, little endian. A side of 65535 is
         // within the per-side limit, but 65535 * 65535 is far above 268435456 pixels in all.
         PutLE16(B.data() + 6, 65535);
         PutLE16(B.data() + 8, 65535);
       },
       "The image size 65535 x 65535 is outside the limits of 1 to 65535 pixels a side and "
       "268435456 pixels in all"},
      {"screen beyond its data",
       [](auto& B) {
         // 30000 x 8000 is 240000000 pixels, under the total limit, so this case reaches the check
         // of the screen against the file's size instead.
         PutLE16(B.data() + 6, 30000);
         PutLE16(B.data() + 8, 8000);
       },
       "GIF: a screen of 30000 x 8000 pixels is larger than the file holds"},
      {"empty screen", [](auto& B) { PutLE16(B.data() + 6, 0); },
       "The image size 0 x 4 is outside the limits of 1 to 65535 pixels a side and 268435456 "
       "pixels in all"},
      {"no frame", [](auto& B) { B.resize(13 + 768); }, "GIF: Failed to read from given file"},
      {"frame cut short", [](auto& B) { B.resize(B.size() - 6); },
       "GIF: Failed to read from given file"},
  };
  for (const TCase& C : Cases) {
    std::vector<uint8_t> B = File;
    // Each case damages its own copy. "no frame" keeps the 13-byte header and 768 bytes, the size
    // of a 256-entry table, and drops the rest. "frame cut short" drops the last six bytes.
    C.Damage(B);
    // The exact EInvalidGraphic message is compared, so changing any wording breaks this test.
    EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { LoadBytes<TGifGraphic>(B); }), C.Message) << C.Name;
  }
}

TEST(GifGraphic, SampleFilesWithoutPixelsAreRefusedAsByThePeer) {
  REQUIRE_SAMPLES();
  // ImageMagick refuses each of them too ("negative or zero image size").
  for (const char* Name : {"image-zero-width.gif", "image-zero-height.gif", "image-zero-size.gif",
                           "zero-width.gif", "zero-size.gif"}) {
    const std::string File = kSuite + Name;
    const std::string Error = ErrorOf<EInvalidGraphic>([&] { LoadFile<TGifGraphic>(File); });
    // Either the size-limit message or any message starting with "GIF: " is accepted.
    EXPECT_TRUE(Error.rfind("The image size ", 0) == 0 || Error.rfind("GIF: ", 0) == 0)
        << Name << ": " << Error;
    // ImageMagick must fail as well; its error text is discarded and only the exit status counts.
    EXPECT_FALSE(RunShell(Convert() + " '" + File + "' info: 2>/dev/null")) << Name;
  }
}

TEST(GifGraphic, AScreenWithoutFramesIsItsBackground) {
  REQUIRE_SAMPLES();
  auto G = LoadFile<TGifGraphic>(kSuite + "no-data.gif");
  // no-data.gif declares a screen but holds no image, so there are no frames, yet the graphic
  // still takes the screen's size.
  EXPECT_EQ(G->GifFrameCount(), 0);
  ASSERT_FALSE(G->IsEmpty());
  const std::vector<uint8_t> B = ReadAll(kSuite + "no-data.gif");
  EXPECT_EQ(G->Width(), GetLE16(B.data() + 6));
  EXPECT_EQ(G->Height(), GetLE16(B.data() + 8));
  const size_t At = 13 + size_t{B[11]} * 3;
  // Without a global colour table the expected pixel is 0.
  const TColorValue Background =
      (B[10] & 0x80) ? static_cast<TColorValue>(B[At] << 16 | B[At + 1] << 8 | B[At + 2]) : 0;
  for (int Y = 0; Y < G->Height(); ++Y)
    for (int X = 0; X < G->Width(); ++X) EXPECT_EQ(G->GetPixel(X, Y), Background);
}
