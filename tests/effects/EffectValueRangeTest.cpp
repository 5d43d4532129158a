// Values beyond an effect's range: each gives the same picture as the value
// it is clamped to (or, where the operation takes every value, as one that
// means the same), with no arithmetic running over.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "effects/EffectList.h"
#include "effects/EffectProcessor.h"
#include "raster/DibGraphic.h"

using namespace vev;

namespace {

constexpr double kLargest = 2147483647;

struct TResult {
  int W = 0, H = 0;
  std::vector<uint8_t> Bytes;
  friend bool operator==(const TResult&, const TResult&) = default;
};

// The entry run on a 7 x 5 picture of pseudo-random colours.
TResult RunEntry(TEffect Effect, double Value) {
  TImageItem Item;
  TDibGraphic& G = *Item.Graphic();
  G.NewImage(7, 5, ifTrueColor, nullptr, 0, 0);
  std::mt19937 Rng(11);
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 21; ++X) G.ScanLine(Y)[X] = static_cast<uint8_t>(Rng());
  TEffectObject Entry;
  Entry.SetEffect(Effect);
  Entry.SetEffectValue(Value);
  Entry.Execute(&Item, nullptr);
  const TDibGraphic& Out = *Item.Graphic();  // some effects replace the raster
  return {Out.Width(), Out.Height(),
          std::vector<uint8_t>(Out.Bits(), Out.Bits() + Out.ImageSize())};
}

struct TCase {
  TEffect Effect;
  double Beyond;
  double Same;       // gives the same picture
  double Different;  // and one that must not (the value is not ignored)
};

const TCase kCases[] = {
    {efBrightness, 500, 100, 50},
    {efBrightness, -kLargest, -100, -50},
    {efContrast, kLargest, 100, 50},
    {efContrast, -500, -100, -50},
    {efGamma, 0, 0.1, 0.5},
    {efGamma, -3, 0.1, 0.5},
    {efGamma, 1e300, 7, 3},
    {efLighten, 50, 5, -1},  // the strength only chooses lighter or darker
    {efLighten, -kLargest, -5, 1},
    {efSaturate, kLargest, 5, 1},
    {efFillFlash, kLargest, 256, 100},
    {efFillFlash, -kLargest, 0, 100},
    {efDarkenBackground, 1000, 256, 100},
    {efAutoColorCorrection, kLargest, 256, 100},
    {efAutoColorCorrection, -1000, 0, 100},
    // Grey: blend strength Amount * 20 + 128, limited to 0 .. 256.
    {efGray, kLargest, 7, 2},
    {efGray, -kLargest, -7, 0},
    // Shadow enriching tones at 255 - Amount percent: from 25500 % on every
    // grey but black is 255.
    {efEnrichShadow, -kLargest, -25245, 0},
    {efHighKey, kLargest, 25500, 100},
    // Glamour: the blur radius stops at 99 (here from Amount 45260 on), the
    // contrast at -100, the overlay at full strength.
    {efGlamour, kLargest, 50000, 100},
    {efGaussianBlur, 1e300, 1e7, 100},
    {efGaussianBlur, -5, -1, 0},
    {efSharpen, kLargest, 2000, 10},
    {efSmooth, -kLargest, -2000, -10},
    // De-noise: rules 0 and 2 are special, every other level is rule 1.
    {efDenoise, 258, 1, 2},
    {efDenoise, 256, 1, 2},
    {efDenoise, -kLargest, 1, 2},
};

}  // namespace

TEST(EffectValues, BeyondTheRangeCountsAsTheNearestMeaningfulValue) {
  for (const TCase& C : kCases) {
    SCOPED_TRACE(EffectValueNames()[C.Effect] + " " + std::to_string(C.Beyond));
    const TResult Beyond = RunEntry(C.Effect, C.Beyond);
    EXPECT_TRUE(Beyond == RunEntry(C.Effect, C.Same)) << "as " << C.Same;
    EXPECT_FALSE(Beyond == RunEntry(C.Effect, C.Different)) << "unlike " << C.Different;
  }
}

TEST(EffectValues, ValuesBeyondWholeNumbersAreRefusedByName) {
  for (TEffect Effect : {efBrightness, efGray, efDenoise, efGlamour}) {
    try {
      RunEntry(Effect, 3e9);
      ADD_FAILURE() << EffectValueNames()[Effect] << ": no error";
    } catch (const std::exception& E) {
      EXPECT_STREQ(E.what(), "EffectValue must be a number within the range of whole numbers");
    }
  }
}
