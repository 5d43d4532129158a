// Every transform on tiny images of every format (1 x 1, single rows and
// columns, sizes below the kernels, odd and prime sizes): no crash, no read
// outside the pixels (the sanitizer run checks), a sensible result.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "raster/BasicTransforms.h"
#include "raster/ConvolutionTransforms.h"
#include "raster/DespeckleTransform.h"
#include "raster/GeometryTransforms.h"
#include "raster/LightnessTransforms.h"
#include "raster/ResizeTransform.h"
#include "raster/ToneTransforms.h"
#include "raster/TransformTestUtil.h"
#include "raster/VarenneTransforms.h"
#include "raster/ZazuvazaError.h"

using namespace vev;
using namespace vev::test;

namespace {

// Name labels the traces and is looked up by later tests, and Make returns a new transform on each
// call. HasApplyOnDest says whether ApplyOnDest must produce an image or throw EZazuvazaError.
struct TFactory {
  const char* Name;
  std::function<std::unique_ptr<TImageTransform>()> Make;
  bool HasApplyOnDest;
};

// Builds a default-constructed transform, for entries that need no settings.
template <class T>
std::unique_ptr<TImageTransform> Make() {
  return std::make_unique<T>();
}

// Built once, on first use. The lambdas set non-default options: anti-alias 2 x 3, a 33-degree
// rotation, Lanczos resampling to 3 x 2, and a Varenne mode and filter.
const std::vector<TFactory>& Factories() {
  static const std::vector<TFactory> F = {
      {"AntiAlias", Make<TAntiAliasTransform>, true},
      {"AntiAliasHalf",
       [] {
         auto T = std::make_unique<TAntiAliasTransform>();
         T->SetWidth(2);
         T->SetHeight(3);
         return std::unique_ptr<TImageTransform>(std::move(T));
       },
       true},
      {"Convolution", Make<TConvolutionTransform>, true},
      {"Emboss", Make<TEmbossTransform>, true},
      {"FlipH", Make<TFlipHorizontalTransform>, true},
      {"FlipV", Make<TFlipVerticalTransform>, true},
      {"Rotate90", Make<TRotateTransform>, true},
      {"Rotate33",
       [] {
         auto T = std::make_unique<TRotateTransform>();
         T->SetDegrees(33);
         return std::unique_ptr<TImageTransform>(std::move(T));
       },
       true},
      {"Negative", Make<TNegativeTransform>, true},
      {"Contrast", Make<TContrastTransform>, true},
      {"Brightness", Make<TBrightnessTransform>, true},
      {"Gamma", Make<TGammaTransform>, true},
      {"ConvertToGray", Make<TConvertToGrayTransform>, true},
      {"Resize", Make<TResizeTransform>, true},
      {"ResizeLanczos",
       [] {
         auto T = std::make_unique<TResizeTransform>();
         T->SetInterpolated(true);
         T->SetFilter(ifLanczos3);
         T->SetWidth(3);
         T->SetHeight(2);
         return std::unique_ptr<TImageTransform>(std::move(T));
       },
       true},
      {"Crop", Make<TCropTransform>, true},
      {"BlurGaussian", Make<TBlurGaussianTransform>, true},
      {"Blur", Make<TBlurTransform>, true},
      {"UnSharpMask", Make<TUnSharpMaskTransform>, true},
      {"Despeckle", Make<TDespeckleTransform>, true},
      {"Mask", Make<TMaskTransform>, false},
      {"GaussianBlur", Make<TGaussianBlurTransform>, false},
      {"AutoContrast", Make<TAutoContrastTransform>, true},
      {"AutoLevel", Make<TAutoLevelTransform>, false},
      {"Sephia", Make<TSephiaTransform>, false},
      {"ColorBalance", Make<TColorBalanceTransform>, false},
      {"VarenneColor",
       [] {
         auto T = std::make_unique<TVarenneColorTransform>();
         T->SetMode(1);
         T->SetColorFilter(3);
         return std::unique_ptr<TImageTransform>(std::move(T));
       },
       true},
      {"ICS", Make<TICSTransform>, false},
  };
  return F;
}

}  // namespace

TEST(TransformSweep, TinyImagesOfEveryFormat) {
  const TImageFormat Formats[] = {ifBlackWhite, ifGray16,   ifGray256,
                                  ifColor16,    ifColor256, ifTrueColor};
  const std::pair<int, int> Sizes[] = {{1, 1}, {1, 5}, {5, 1}, {2, 2},
                                       {3, 7}, {7, 3}, {6, 6}, {13, 11}};
  for (const TFactory& F : Factories())
    for (TImageFormat Format : Formats)
      for (auto [W, H] : Sizes) {
        SCOPED_TRACE(std::string(F.Name) + " format " + std::to_string(Format) + " " +
                     std::to_string(W) + "x" + std::to_string(H));
        TDibGraphic S;
        std::vector<uint32_t> V;
        // Seeding by size makes each run repeat the same values.
        TNoise N(static_cast<uint32_t>(W * 31 + H));
        // Indexed formats get indices below their colour count and true colour gets any 24-bit
        // value, so every value is valid for its format.
        const uint32_t Count =
            Format == ifTrueColor ? 0x1000000u : static_cast<uint32_t>(FormatColorCount(Format));
        for (int I = 0; I < W * H; ++I) V.push_back(N.Next() % Count);
        MakeImage(S, W, H, Format, V);
        const std::vector<uint32_t> Before = Values(S);

        auto T = F.Make();
        TDibGraphic D;
        if (F.HasApplyOnDest) {
          // When supported, ApplyOnDest must fill D and leave S unchanged; otherwise it must
          // throw.
          T->ApplyOnDest(S, D);
          EXPECT_FALSE(D.IsEmpty());
          EXPECT_EQ(Values(S), Before);  // the source is left alone
        } else {
          EXPECT_THROW(T->ApplyOnDest(S, D), EZazuvazaError);
        }
        TDibGraphic InPlace;
        // Apply runs on a copy, so S stays the source for both paths and the two results can be
        // compared.
        InPlace.Assign(&S);
        T->Apply(InPlace);
        EXPECT_FALSE(InPlace.IsEmpty());
        if (F.HasApplyOnDest) {
          EXPECT_EQ(Colors(InPlace), Colors(D));  // Apply and ApplyOnDest agree
        }
      }
}

TEST(TransformSweep, EmptyImages) {
  for (const TFactory& F : Factories()) {
    SCOPED_TRACE(F.Name);
    auto T = F.Make();
    TDibGraphic Empty, D;
    // The Lanczos resize rejects an empty source as too small, so Apply is skipped for it.
    if (std::string(F.Name) == "ResizeLanczos") {
      EXPECT_THROW(T->ApplyOnDest(Empty, D), EZazuvazaError);  // "Source graphic too small"
      continue;
    }
    T->Apply(Empty);
    EXPECT_TRUE(Empty.IsEmpty());
    if (F.HasApplyOnDest) {
      T->ApplyOnDest(Empty, D);
      EXPECT_TRUE(D.IsEmpty());
    }
  }
}

TEST(TransformSweep, InPlaceTransformsSignalTheChange) {
  // Each name is matched against Factories by exact string; a name with no match would check
  // nothing.
  for (const char* Name :
       {"Negative", "Contrast", "Brightness", "Mask", "GaussianBlur", "AutoContrast", "AutoLevel",
        "Sephia", "ColorBalance", "VarenneColor", "Gamma", "Rotate90"}) {
    SCOPED_TRACE(Name);
    for (const TFactory& F : Factories()) {
      if (std::string(F.Name) != Name) continue;
      TDibGraphic G;
      MakeNoise(G, 5, 4, 3);
      int Changes = 0;
      // OnChange counts the notifications, and Apply must raise at least one.
      G.OnChange = [&](TObject*) { ++Changes; };
      F.Make()->Apply(G);
      EXPECT_GE(Changes, 1);
    }
  }
}

TEST(TransformSweep, SourceAndDestOneObject) {
  for (const TFactory& F : Factories()) {
    if (!F.HasApplyOnDest) continue;
    SCOPED_TRACE(F.Name);
    TDibGraphic G, Copy;
    MakeNoise(G, 9, 8, 4);
    Copy.Assign(&G);
    auto T = F.Make();
    // With one object as both source and destination, ApplyOnDest must either behave like Apply,
    // checked against a fresh transform on a copy, or throw the exact message and leave the pixels
    // untouched.
    try {
      T->ApplyOnDest(G, G);
      // Transforms that work in place: the same as Apply.
      F.Make()->Apply(Copy);
      EXPECT_EQ(Values(G), Values(Copy));
    } catch (const EZazuvazaError& E) {
      EXPECT_STREQ(E.what(), "Source and destination must be different images");
      EXPECT_EQ(Values(G), Values(Copy));  // untouched
    }
  }
}
