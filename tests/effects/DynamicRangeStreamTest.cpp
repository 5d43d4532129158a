/*
 * Checks that TDynamicRangeStream, which combines a dark and a light version of a picture row by
 * row from TRowReader sources into a TRowWriter, gives exactly the bytes of TEffectProcessor's
 * whole-image DynamicRange and of its step-by-step variant. TRasterReader and TRasterWriter adapt
 * 24-bit rasters to the row interfaces and can throw at a chosen row. That lets the tests check
 * that errors reach the caller and that the writer is never completed. Seeded noisy pictures
 * across many sizes, methods and values drive the comparisons. A null light reader makes the
 * stream derive both versions from one photo.
 */
#include "effects/DynamicRangeStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "effects/EffectProcessor.h"
#include "formats/RowStreams.h"
#include "model/ImageItem.h"

using namespace vev;

namespace {

// Rows of a 24-bit raster, optionally failing before row FailAt.
class TRasterReader : public TRowReader {
 public:
  // The default FailAt of -1 never equals a row index, so the reader does not fail unless asked.
  explicit TRasterReader(const TDibGraphic& G, int FailAt = -1) : FG(G), FFailAt(FailAt) {
    FWidth = G.Width();
    FHeight = G.Height();
  }
  void ReadRows(uint8_t* const* Rows, int Count) override {
    // FNext carries over between calls, so each ReadRows continues where the last one stopped. A
    // throw leaves FNext at the failing row.
    for (int K = 0; K < Count; ++K, ++FNext) {
      if (FNext == FFailAt) throw std::runtime_error("damaged at row " + std::to_string(FNext));
      // Copies Width * 3 bytes, the 24-bit pixel data of the row.
      std::memcpy(Rows[K], FG.ScanLine(FNext), static_cast<size_t>(FWidth) * 3);
    }
  }

 private:
  const TDibGraphic& FG;
  int FFailAt;
  int FNext = 0;
};

// Collects the rows into a 24-bit raster; fails at row FailAt when asked.
class TRasterWriter : public TRowWriter {
 public:
  TRasterWriter(int W, int H, int FailAt = -1) : FFailAt(FailAt) {
    G.NewImage(W, H, ifTrueColor, nullptr, 0, 0);
  }
  void WriteRows(const uint8_t* const* Rows, int Count) override {
    for (int K = 0; K < Count; ++K, ++FNext) {
      if (FNext == FFailAt) throw std::runtime_error("disk full");
      // A row beyond the raster's height fails the test instead of being written past the end.
      ASSERT_LT(FNext, G.Height());
      std::memcpy(G.ScanLine(FNext), Rows[K], static_cast<size_t>(G.Width()) * 3);
    }
  }
  // Finished is true only if every row was written before Finish. The error tests expect it to
  // stay false.
  void Finish() override { Finished = FNext == G.Height(); }
  TDibGraphic G;
  bool Finished = false;

 private:
  int FFailAt;
  int FNext = 0;
};

// A picture with smooth areas, hard edges and noise, so that every value
// range of the mask and both sides of any threshold occur.
void Picture(TDibGraphic& G, int W, int H, unsigned Seed) {
  std::mt19937 Rng(Seed);
  G.NewImage(W, H, ifTrueColor, nullptr, 0, 0);
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* P = G.ScanLine(Y);
    for (int X = 0; X < W; ++X, P += 3) {
      // Base mixes a diagonal ramp with a checkerboard of 5 x 4 cells that adds 90. For (5, 0)
      // that gives (35 % 256 + 90) % 256 = 125.
      const int Base = ((X * 7 + Y * 3) % 256 + ((X / 5 + Y / 4) % 2) * 90) % 256;
      for (int C = 0; C < 3; ++C)
        P[C] = static_cast<uint8_t>(
            std::clamp(Base + static_cast<int>(Rng() % 41) - 20 + C * 9, 0, 255));
    }
  }
}

std::vector<uint8_t> Pixels(const TDibGraphic& G) {
  std::vector<uint8_t> V;
  for (int Y = 0; Y < G.Height(); ++Y)
    V.insert(V.end(), G.ScanLine(Y), G.ScanLine(Y) + static_cast<size_t>(G.Width()) * 3);
  return V;
}

struct TCaseSize {
  int W, H;
};

// Sizes: single pixels and lines, smaller than the 7 x 7 blur, odd and
// prime, taller than several bands, wide enough for a "Heavy" extent of
// more than a band.
const TCaseSize kSizes[] = {{1, 1},   {1, 9},   {9, 1},     {1, 70},   {70, 1},   {5, 5},
                            {6, 9},   {7, 7},   {8, 6},     {13, 7},   {31, 17},  {97, 61},
                            {3, 131}, {53, 96}, {2003, 67}, {4099, 5}, {5501, 90}};
// The literal 7 adds a method given by number rather than by one of the named constants.
const uint8_t kMethods[] = {vmLight, vmHeavy, vmNone, 7};
const uint8_t kValues[] = {0, 64, 200, 255};

// Runs the processor on whole images held in TImageItem copies. Stepwise selects
// DynamicRangeStepwise instead of DynamicRange.
std::vector<uint8_t> Reference(const TDibGraphic& DarkG, const TDibGraphic& LightG, uint8_t Value,
                               uint8_t Method, bool Stepwise) {
  TImageItem Dark, Light, Result;
  Dark.Graphic()->Assign(&DarkG);
  Light.Graphic()->Assign(&LightG);
  TEffectProcessor P;
  if (Stepwise)
    P.DynamicRangeStepwise(Result, Dark, Light, Value, Method);
  else
    P.DynamicRange(Result, Dark, Light, Value, Method);
  return Pixels(*Result.Graphic());
}

std::vector<uint8_t> Streamed(const TDibGraphic& DarkG, const TDibGraphic* LightG, uint8_t Value,
                              uint8_t Method) {
  TRasterReader Dark(DarkG);
  std::unique_ptr<TRasterReader> Light;
  if (LightG) Light = std::make_unique<TRasterReader>(*LightG);
  TRasterWriter Out(DarkG.Width(), DarkG.Height());
  // When LightG is null, the stream gets a null light reader, which is the one-photo mode.
  TDynamicRangeStream Stream(Value, Method);
  Stream.Run(Dark, Light.get(), Out);
  // EXPECT rather than ASSERT, so the pixels are still returned for the byte comparison.
  EXPECT_TRUE(Out.Finished);
  return Pixels(Out.G);
}

}  // namespace

TEST(DynamicRangeStream, GivesTheBytesOfTheWholeImageRoad) {
  for (const TCaseSize& S : kSizes)
    for (const uint8_t Method : kMethods)
      for (const uint8_t Value : kValues) {
        TDibGraphic Dark, Light;
        Picture(Dark, S.W, S.H, 1);
        Picture(Light, S.W, S.H, 2);
        // Seeds 1 and 2 make the two versions differ at every size.
        const std::vector<uint8_t> Want = Reference(Dark, Light, Value, Method, false);
        ASSERT_EQ(Streamed(Dark, &Light, Value, Method), Want)
            << S.W << " x " << S.H << " method " << int(Method) << " value " << int(Value);
      }
}

TEST(DynamicRangeStream, GivesTheBytesOfTheStepByStepRoad) {
  // The step-by-step road on 24-bit working copies, on a few sizes.
  const TCaseSize Sizes[] = {{1, 1}, {6, 9}, {31, 17}, {1283, 40}};
  for (const TCaseSize& S : Sizes)
    for (const uint8_t Method : kMethods) {
      TDibGraphic Dark, Light;
      Picture(Dark, S.W, S.H, 3);
      Picture(Light, S.W, S.H, 4);
      ASSERT_EQ(Streamed(Dark, &Light, 90, Method), Reference(Dark, Light, 90, Method, true))
          << S.W << " x " << S.H << " method " << int(Method);
    }
}

TEST(DynamicRangeStream, OnePhotoGivesTheBytesOfDerivingBothVersions) {
  const TCaseSize Sizes[] = {{1, 1}, {13, 7}, {97, 61}};
  for (const TCaseSize& S : Sizes)
    for (const uint8_t Method : {vmLight, vmHeavy, vmNone}) {
      TDibGraphic Photo;
      Picture(Photo, S.W, S.H, 5);
      // As the command line derives them: darkened once, lightened twice.
      TImageItem Dark, Light, Result;
      Dark.Graphic()->Assign(&Photo);
      Light.Graphic()->Assign(&Photo);
      TEffectProcessor P;
      // The reference darkens one copy once and lightens the other twice, all at 100. The stream
      // must match that when it is given only the photo.
      P.DarkenBackground(Dark, 100);
      P.FillFlash(Light, 100);
      P.FillFlash(Light, 100);
      P.DynamicRange(Result, Dark, Light, 64, Method);
      ASSERT_EQ(Streamed(Photo, nullptr, 64, Method), Pixels(*Result.Graphic()))
          << S.W << " x " << S.H << " method " << int(Method);
    }
}

TEST(DynamicRangeStream, ReaderAndWriterErrorsReachTheCaller) {
  TDibGraphic Dark, Light;
  Picture(Dark, 40, 300, 6);
  Picture(Light, 40, 300, 7);
  struct TCase {
    int DarkFail, LightFail, WriteFail;
    const char* Message;
  };
  // A value of -1 disables a failure. Each case fails one side at the first, a middle or the last
  // of the 300 rows, and the caller must get that exact message.
  const TCase Cases[] = {{0, -1, -1, "damaged at row 0"},
                         {150, -1, -1, "damaged at row 150"},
                         {-1, 299, -1, "damaged at row 299"},
                         {-1, 17, -1, "damaged at row 17"},
                         {-1, -1, 0, "disk full"},
                         {-1, -1, 200, "disk full"}};
  for (const TCase& C : Cases)
    for (const uint8_t Method : {vmLight, vmHeavy, vmNone}) {
      TRasterReader D(Dark, C.DarkFail), L(Light, C.LightFail);
      TRasterWriter Out(40, 300, C.WriteFail);
      TDynamicRangeStream Stream(64, Method);
      try {
        Stream.Run(D, &L, Out);
        ADD_FAILURE() << "no error for " << C.Message;
      } catch (const std::exception& E) {
        EXPECT_STREQ(E.what(), C.Message);
      }
      // In no case may the writer count as finished, whatever the method.
      EXPECT_FALSE(Out.Finished);
    }
}

TEST(DynamicRangeStream, RefusesVersionsOfDifferentSizes) {
  TDibGraphic Dark, Light;
  Picture(Dark, 10, 10, 8);
  Picture(Light, 10, 11, 9);
  TRasterReader D(Dark), L(Light);
  TRasterWriter Out(10, 10);
  TDynamicRangeStream Stream(64, vmLight);
  // Light has one row more than Dark, and Run must throw instead of combining them.
  EXPECT_THROW(Stream.Run(D, &L, Out), std::exception);
}
