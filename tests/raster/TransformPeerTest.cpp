// The pixel-moving transforms and the negative checked against ImageMagick
// on a noise image of odd size (skipped when the convert tool is missing).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <unistd.h>

#include "PeerRequirement.h"
#include "raster/BasicTransforms.h"
#include "raster/GeometryTransforms.h"
#include "raster/TransformTestUtil.h"

using namespace vev;
using namespace vev::test;

namespace {

// Returns true when the convert tool runs and exits with status 0; its output is discarded.
bool HaveConvert() {
  return std::system("convert -version > /dev/null 2>&1") == 0;
}

// Writes a binary PPM: a P6 header, then red, green and blue bytes per pixel, taken from bits 16,
// 8 and 0 of GetPixel.
void WritePpm(const TDibGraphic& G, const std::string& Path) {
  std::ofstream Out(Path, std::ios::binary);
  Out << "P6\n" << G.Width() << " " << G.Height() << "\n255\n";
  for (int Y = 0; Y < G.Height(); ++Y)
    for (int X = 0; X < G.Width(); ++X) {
      const uint32_t C = G.GetPixel(X, Y);
      const char Rgb[3] = {static_cast<char>(C >> 16), static_cast<char>(C >> 8),
                           static_cast<char>(C)};
      Out.write(Rgb, 3);
    }
}

// Reads a binary PPM of 8-bit samples into colour values; false when it is not one.
bool ReadPpm(const std::string& Path, int& W, int& H, std::vector<uint32_t>& Pixels) {
  std::ifstream In(Path, std::ios::binary);
  std::string Magic;
  int Max = 0;
  In >> Magic >> W >> H >> Max;
  // Consumes the single whitespace byte after the maximum value, so the pixel bytes start at the
  // next read.
  In.get();
  if (Magic != "P6" || Max != 255) return false;
  std::vector<unsigned char> Bytes((std::istreambuf_iterator<char>(In)),
                                   std::istreambuf_iterator<char>());
  // Bytes beyond W x H x 3 are ignored; fewer bytes than that is a failure.
  if (Bytes.size() < static_cast<size_t>(W) * H * 3) return false;
  Pixels.clear();
  for (size_t I = 0; I < static_cast<size_t>(W) * H; ++I)
    Pixels.push_back(RgbValue(Bytes[I * 3], Bytes[I * 3 + 1], Bytes[I * 3 + 2]));
  return true;
}

}  // namespace

TEST(TransformPeer, MatchesImageMagick) {
  VEV_REQUIRE_PEER(HaveConvert(), "ImageMagick's convert");
  const std::filesystem::path Dir =
      std::filesystem::temp_directory_path() / ("vev-transform-peer-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  const std::string In = (Dir / "in.ppm").string(), Out = (Dir / "out.ppm").string();
  TDibGraphic S;
  MakeNoise(S, 13, 7, 77);
  WritePpm(S, In);

  struct TCase {
    const char* Args;
    std::function<void(TDibGraphic&)> Ours;
  } Cases[] = {
      {"-flop", [](TDibGraphic& G) { TFlipHorizontalTransform().Apply(G); }},
      {"-flip", [](TDibGraphic& G) { TFlipVerticalTransform().Apply(G); }},
      {"-rotate 90",
       [](TDibGraphic& G) {
         TRotateTransform T;
         T.SetDegrees(90);
         T.Apply(G);
       }},
      {"-rotate 180",
       [](TDibGraphic& G) {
         TRotateTransform T;
         T.SetDegrees(180);
         T.Apply(G);
       }},
      {"-rotate 270",
       [](TDibGraphic& G) {
         // ImageMagick's -rotate 270 is matched by -90 degrees here.
         TRotateTransform T;
         T.SetDegrees(-90);
         T.Apply(G);
       }},
      {"-negate", [](TDibGraphic& G) { TNegativeTransform().Apply(G); }},
      {"-crop 5x3+4+2 +repage",
       [](TDibGraphic& G) {
         // Right and bottom are exclusive: 4 + 5 = 9 and 2 + 3 = 5 match the 5x3+4+2 geometry.
         // +repage drops the page offset, so the output is a plain 5 x 3 image.
         TCropTransform T;
         T.SetRectangleMode(true);
         T.SetCropLeft(4);
         T.SetCropTop(2);
         T.SetCropRight(9);
         T.SetCropBottom(5);
         T.Apply(G);
       }},
  };
  for (const TCase& C : Cases) {
    // -depth 8 keeps the samples at 8 bits, which ReadPpm requires. The paths are single-quoted
    // for the shell.
    const std::string Command =
        "convert '" + In + "' " + C.Args + " -depth 8 'ppm:" + Out + "' 2>/dev/null";
    ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
    int W = 0, H = 0;
    std::vector<uint32_t> Theirs;
    ASSERT_TRUE(ReadPpm(Out, W, H, Theirs)) << C.Args;
    TDibGraphic G;
    // Each case starts from a fresh copy of the noise image, so the transforms do not stack.
    G.Assign(&S);
    C.Ours(G);
    ASSERT_EQ(G.Width(), W) << C.Args;
    ASSERT_EQ(G.Height(), H) << C.Args;
    EXPECT_EQ(Values(G), Theirs) << C.Args;
  }
  std::filesystem::remove_all(Dir);
}
