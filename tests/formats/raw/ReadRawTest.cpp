// The converter library's entry on DNG files written with libtiff: a Bayer
// mosaic of blocks of known colour, decoded back. The colour matrix makes the
// camera's primaries those of sRGB and its white balance neutral, so the
// centre of each block must be the block's colour through the tone curve
// round(255 * min(1, linear * brightness * scale)^gamma), within 2 levels.
#include "formats/raw/ReadRaw.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "DngFixture.h"
#include "FileBytes.h"

namespace {

namespace fs = std::filesystem;
using namespace vev::test;
using vev::raw::TConversionResult;

// This is the number of 8-bit levels a decoded sample may differ from the tone curve's value.
constexpr int kTolerance = 2;
// Each block of the picture is an 8 x 8 square of sensor pixels.
constexpr int kBlock = 8;

// The colours are given in linear light. Block number (row x blocks per row + column) selects one,
// cycling through all eight, which include black and a near white.
const std::vector<TLinearRgb> kColours = {
    {0.8, 0.1, 0.1}, {0.1, 0.8, 0.1}, {0.1, 0.1, 0.8},   {0.5, 0.5, 0.5},
    {0.2, 0.3, 0.6}, {0.9, 0.9, 0.9}, {0.05, 0.4, 0.25}, {0.0, 0.0, 0.0},
};

struct TPpm {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Samples;
  // Returns the first of the three RGB samples of pixel (X, Y); rows are stored one after another.
  // The caller keeps X and Y inside the picture.
  const uint8_t* At(int X, int Y) const {
    return &Samples[(static_cast<size_t>(Y) * static_cast<size_t>(Width) + static_cast<size_t>(X)) *
                    3];
  }
};

// The converter's own output form: "P6\nW H\n255\n" and the samples.
TPpm ReadPpm(const fs::path& File) {
  const std::string Bytes = ReadFileBytes(File);
  TPpm P;
  int Max = 0, Used = 0;
  // %n is not counted in sscanf's result, so 3 means the width, height and maximum were all read,
  // and Used becomes the length of the header.
  if (std::sscanf(Bytes.c_str(), "P6\n%d %d\n%d\n%n", &P.Width, &P.Height, &Max, &Used) != 3 ||
      Max != 255)
    return {};
  P.Samples.assign(Bytes.begin() + Used, Bytes.end());
  // The samples must be exactly W x H x 3 bytes; for 64 x 48 that is 9216. Any mismatch returns an
  // empty TPpm with width 0, which makes the caller's size assertions fail.
  if (P.Samples.size() != static_cast<size_t>(P.Width) * static_cast<size_t>(P.Height) * 3)
    return {};
  return P;
}

// These are the defaults for every call: full size, no automatic white balance, the custom balance
// with all factors 1, gamma 0.7 and brightness 1.
struct TCall {
  int HalfSize = 0, AutoWB = 0, CustomWB = 1, Quick = 0;
  float Gamma = 0.7f, Brightness = 1.0f, Red = 1.0f, Green = 1.0f, Blue = 1.0f;
};

int32_t Call(const std::string& Raw, const std::string& Ppm, const TCall& C = {}) {
  return read_raw(Raw.c_str(), Ppm.c_str(), C.HalfSize, C.AutoWB, C.CustomWB, C.Quick, C.Gamma,
                  C.Brightness, C.Red, C.Green, C.Blue);
}

// Each test works in its own folder, named after the process id. TearDown removes the whole folder
// after every test.
class ReadRaw : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("vev-read-raw-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }

  // Layout is taken by value, so only this copy receives the block picture. Blocks per row is the
  // width rounded up to whole blocks; for a width of 37 that is 5.
  std::string WritePattern(const std::string& Name, TDngLayout Layout) {
    Layout.Picture = BlockPicture(kColours, kBlock, (Layout.Width + kBlock - 1) / kBlock);
    WriteDng(Path(Name), Layout);
    return Path(Name);
  }

  // Every block's centre (at least 3 pixels from its edges) against Expected.
  template <class TExpected>
  void ExpectBlocks(const TPpm& P, int Scale, int BlocksPerRow, TExpected Expected) {
    // At half size a block is 4 output pixels, so centres fall at 2, 6 and so on, where full size
    // gives 4, 12 and so on.
    const int Block = kBlock / Scale;
    for (int Y = Block / 2; Y < P.Height; Y += Block) {
      for (int X = Block / 2; X < P.Width; X += Block) {
        // Centres too near the right or bottom edge of a partial block are skipped. With a width
        // of 37, the centre at 36 fails because 36 + 3 > 37.
        if (X + 3 > P.Width || Y + 3 > P.Height) continue;
        const TLinearRgb C =
            kColours[static_cast<size_t>((Y / Block) * BlocksPerRow + X / Block) % kColours.size()];
        const uint8_t* Got = P.At(X, Y);
        const std::array<int, 3> Want = Expected(C);
        for (int Channel = 0; Channel < 3; ++Channel)
          EXPECT_NEAR(Got[Channel], Want[static_cast<size_t>(Channel)], kTolerance)
              << "pixel " << X << "," << Y << " channel " << Channel;
      }
    }
  }

  fs::path Dir;
};

// Puts each channel through ExpectedSample with its default curve settings, which match TCall's
// defaults.
std::array<int, 3> DefaultCurve(const TLinearRgb& C) {
  return {ExpectedSample(C.R), ExpectedSample(C.G), ExpectedSample(C.B)};
}

struct TMosaicCase {
  int Width, Height, Bits;
  TBayerOrder Order;
  bool Quick;
};

TEST_F(ReadRaw, DecodesTheMosaicOfEveryLayoutBackIntoItsColours) {
  // The cases cover both Bayer orders, 12- and 16-bit samples, the quick decode, and sizes such as
  // 37 x 29 and 130 x 66 that are not whole blocks.
  const TMosaicCase Cases[] = {
      {64, 48, 16, TBayerOrder::RGGB, false}, {64, 48, 12, TBayerOrder::RGGB, false},
      {64, 48, 16, TBayerOrder::GBRG, false}, {64, 48, 12, TBayerOrder::GBRG, false},
      {37, 29, 12, TBayerOrder::RGGB, false}, {130, 66, 16, TBayerOrder::GBRG, false},
      {64, 48, 16, TBayerOrder::RGGB, true},  {37, 29, 12, TBayerOrder::GBRG, true},
  };
  for (const TMosaicCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Width) + "x" + std::to_string(C.Height) + " " +
                 std::to_string(C.Bits) + " bits " +
                 (C.Order == TBayerOrder::RGGB ? "RGGB" : "GBRG") + (C.Quick ? " quick" : ""));
    TDngLayout Layout;
    Layout.Width = C.Width;
    Layout.Height = C.Height;
    Layout.Bits = C.Bits;
    Layout.Order = C.Order;
    const std::string Raw = WritePattern("mosaic.dng", Layout);
    TCall Options;
    Options.Quick = C.Quick ? 1 : 0;
    ASSERT_EQ(Call(Raw, Path("out.ppm"), Options), vev::raw::crOk);
    const TPpm P = ReadPpm(Path("out.ppm"));
    ASSERT_EQ(P.Width, C.Width);
    ASSERT_EQ(P.Height, C.Height);
    ExpectBlocks(P, 1, (C.Width + kBlock - 1) / kBlock, DefaultCurve);
  }
}

TEST_F(ReadRaw, HalfSizeGivesOnePixelPerSensorBlock) {
  // Half size halves each side, rounding down: 38 x 30 gives 19 x 15. Blocks per row still comes
  // from the sensor width, because the colour indices belong to the sensor picture.
  for (const auto& [W, H] : {std::pair{64, 48}, std::pair{38, 30}}) {
    TDngLayout Layout;
    Layout.Width = W;
    Layout.Height = H;
    const std::string Raw = WritePattern("half.dng", Layout);
    TCall Options;
    Options.HalfSize = 1;
    ASSERT_EQ(Call(Raw, Path("half.ppm"), Options), vev::raw::crOk);
    const TPpm P = ReadPpm(Path("half.ppm"));
    ASSERT_EQ(P.Width, W / 2);
    ASSERT_EQ(P.Height, H / 2);
    ExpectBlocks(P, 2, (W + kBlock - 1) / kBlock, DefaultCurve);
  }
}

// Gamma 1 makes the curve a straight line, so brightness and the channel
// factors show as plain products: red 0.8 x 0.5 x 2 = 0.8, green 0.8 x 0.5.
TEST_F(ReadRaw, GammaBrightnessAndChannelFactorsShapeTheCurve) {
  const std::string Raw = WritePattern("curve.dng", TDngLayout{});
  TCall Options;
  Options.Gamma = 1.0f;
  Options.Brightness = 0.5f;
  Options.Red = 2.0f;
  // Blue's factor of 4 times brightness 0.5 doubles the blue sample: 0.8 becomes 1.6, which the
  // curve clips to 1, giving 255.
  Options.Blue = 4.0f;
  ASSERT_EQ(Call(Raw, Path("curve.ppm"), Options), vev::raw::crOk);
  ExpectBlocks(ReadPpm(Path("curve.ppm")), 1, 8, [](const TLinearRgb& C) {
    return std::array<int, 3>{ExpectedSample(C.R, 1.0), ExpectedSample(C.G * 0.5, 1.0),
                              ExpectedSample(C.B * 2.0, 1.0)};
  });
}

std::string Truncated(const std::string& File, double Share) {
  std::string Bytes = ReadFileBytes(File);
  // Keeps the first Share of the bytes; a 0.05 share of a 10000-byte file keeps 500.
  Bytes.resize(static_cast<size_t>(static_cast<double>(Bytes.size()) * Share));
  return Bytes;
}

// Patches the first directory's ImageWidth and ImageLength (SHORT values of
// a little-endian file) to declare Side x Side pixels.
std::string DeclaringSize(const std::string& File, uint16_t Side) {
  std::string B = ReadFileBytes(File);
  auto U16 = [&B](size_t At) {
    return static_cast<uint16_t>(static_cast<uint8_t>(B[At]) |
                                 (static_cast<uint8_t>(B[At + 1]) << 8));
  };
  // The first directory's offset is the 32-bit value at byte 4, built from two 16-bit halves. Its
  // entries are 12 bytes each and start two bytes past that offset.
  const size_t First = U16(4) | (static_cast<size_t>(U16(6)) << 16);
  for (size_t I = 0; I < U16(First); ++I) {
    const size_t Entry = First + 2 + 12 * I;
    if (U16(Entry) == 256 || U16(Entry) == 257) {
      // Bytes 8 and 9 of an entry hold a SHORT value, so 30000 is written low byte first.
      B[Entry + 8] = static_cast<char>(Side & 0xFF);
      B[Entry + 9] = static_cast<char>(Side >> 8);
    }
  }
  return B;
}

TEST_F(ReadRaw, BadInputIsAnsweredWithItsReasonAndLeavesNoFile) {
  const std::string Good = WritePattern("good.dng", TDngLayout{});
  auto Write = [this](const std::string& Name, const std::string& Bytes) {
    std::ofstream(Path(Name), std::ios::binary) << Bytes;
    return Path(Name);
  };
  const std::string Jpeg =
      ReadFileBytes(std::string(VEV_TEST_DATA) + "/metadata/item/camera-ii.jpg");
  ASSERT_FALSE(Jpeg.empty());
  struct TCase {
    std::string Name, Raw;
    TCall Options;
    std::vector<int32_t> Expected;
  };
  TCall ZeroGamma;
  ZeroGamma.Gamma = 0.0f;
  TCall NaNBrightness;
  NaNBrightness.Brightness = std::numeric_limits<float>::quiet_NaN();
  TCall NegativeRed;
  NegativeRed.Red = -1.0f;
  // Each case lists every code it accepts. A cut file may fail at the open step or at the decode
  // step, depending on where the cut falls.
  const TCase Cases[] = {
      {"missing file", Path("nothing.nef"), {}, {vev::raw::crCannotOpen}},
      {"empty file", Write("empty.nef", ""), {}, {vev::raw::crCannotOpen}},
      {"text",
       Write("text.nef", "This is not a camera file, only words.\n"),
       {},
       {vev::raw::crCannotOpen}},
      {"a JPEG", Write("photo.nef", Jpeg), {}, {vev::raw::crCannotOpen}},
      {"cut after the header",
       Write("head.dng", Truncated(Good, 0.05)),
       {},
       {vev::raw::crCannotOpen, vev::raw::crCannotDecode}},
      {"cut in the sensor data",
       Write("half.dng", Truncated(Good, 0.6)),
       {},
       {vev::raw::crCannotOpen, vev::raw::crCannotDecode}},
      {"declares 30000 x 30000",
       Write("huge.dng", DeclaringSize(Good, 30000)),
       {},
       {vev::raw::crTooLarge}},
      {"gamma 0", Good, ZeroGamma, {vev::raw::crBadArguments}},
      {"brightness NaN", Good, NaNBrightness, {vev::raw::crBadArguments}},
      {"negative red factor", Good, NegativeRed, {vev::raw::crBadArguments}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const int32_t Result = Call(C.Raw, Path("out.ppm"), C.Options);
    EXPECT_NE(std::find(C.Expected.begin(), C.Expected.end(), Result), C.Expected.end())
        << "answer " << Result;
    // Every case writes to the same output path, so this also shows that no earlier failed call
    // left a file there.
    EXPECT_FALSE(fs::exists(Path("out.ppm")));
  }
  // A null input path and an empty output path are both refused as bad arguments, before any file
  // is touched.
  EXPECT_EQ(read_raw(nullptr, Path("out.ppm").c_str(), 0, 0, 1, 0, 0.7f, 1, 1, 1, 1),
            vev::raw::crBadArguments);
  EXPECT_EQ(read_raw(Good.c_str(), "", 0, 0, 1, 0, 0.7f, 1, 1, 1, 1), vev::raw::crBadArguments);
  EXPECT_EQ(Call(Good, Path("no such folder/out.ppm")), vev::raw::crCannotWrite);
}

// The same file twice gives the same bytes: nothing of one call stays for the next.
TEST_F(ReadRaw, RepeatedCallsGiveTheSamePicture) {
  const std::string Raw = WritePattern("again.dng", TDngLayout{});
  ASSERT_EQ(Call(Raw, Path("a.ppm")), vev::raw::crOk);
  // A half-size call comes between the two full-size calls, so a setting kept from it would show
  // as a difference between a.ppm and b.ppm.
  TCall Half;
  Half.HalfSize = 1;
  ASSERT_EQ(Call(Raw, Path("half.ppm"), Half), vev::raw::crOk);
  ASSERT_EQ(Call(Raw, Path("b.ppm")), vev::raw::crOk);
  EXPECT_EQ(ReadFileBytes(Path("a.ppm")), ReadFileBytes(Path("b.ppm")));
}

// The kept files: the fuzz target's seeds decode to their sizes (unturned:
// turning is the caller's), and every file the fuzzer found is answered
// without a crash and without a file left behind when it fails.
TEST_F(ReadRaw, TheKeptFilesAreAnswered) {
  const fs::path Data = fs::path(VEV_TEST_DATA) / "raw";
  for (const auto& [Name, W, H] : {std::tuple{"rggb-12bit-24x24.dng", 24, 24},
                                   std::tuple{"gbrg-16bit-26x22-turned.dng", 26, 22},
                                   std::tuple{"rggb-12bit-24x24-preview.dng", 24, 24}}) {
    SCOPED_TRACE(Name);
    ASSERT_EQ(Call((Data / Name).string(), Path("seed.ppm")), vev::raw::crOk);
    const TPpm P = ReadPpm(Path("seed.ppm"));
    EXPECT_EQ(P.Width, W);
    EXPECT_EQ(P.Height, H);
    // The top left block is red.
    EXPECT_NEAR(P.At(3, 3)[0], ExpectedSample(0.8), kTolerance);
    EXPECT_NEAR(P.At(3, 3)[1], ExpectedSample(0.1), kTolerance);
  }
  if (!fs::is_directory(Data / "fuzz")) return;
  for (const auto& E : fs::directory_iterator(Data / "fuzz")) {
    SCOPED_TRACE(E.path().filename().string());
    // The output is removed before each call, so the existence check below sees only what this
    // call wrote.
    fs::remove(Path("found.ppm"));
    if (Call(E.path().string(), Path("found.ppm")) != vev::raw::crOk) {
      EXPECT_FALSE(fs::exists(Path("found.ppm")));
    }
  }
}

}  // namespace
