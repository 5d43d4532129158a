/*
 * Declares TFrameDesign's published properties, a collection of designs looked up by name, and a
 * model owning that collection. It also renders a frame design. RenderFramers copies the picture
 * to 24 bits and first checks that every layer keeps the image within the size limits. It then
 * draws each layer onto the same work bitmap in turn and, for frFit, resizes the result back to
 * the picture's size. RenderFrameDesign then adds captions, either through an effect processor on
 * a copy of the item or straight onto the bitmap.
 */
#include "effects/FrameDesign.h"

#include <algorithm>

#include "effects/EffectProcessor.h"
#include "effects/FramerGeometry.h"
#include "model/ImageItem.h"
#include "platform/ImageLimits.h"
#include "platform/Translation.h"
#include "raster/DibGraphic.h"
#include "raster/Histogram.h"

namespace vev {

const TMetaClass& TFrameDesign::StaticClass() {
  using T = TFrameDesign;
  // Built once, on the first call. FramingStyle is published with the names frFit and frAdditive.
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TFrameDesign")
          .Prop("FrameName", &T::FrameName, &T::SetFrameName)
          .Prop("FramingStyle", &T::FramingStyle, &T::SetFramingStyle, {"frFit", "frAdditive"})
          .Prop("Framers", &T::Framers)
          .Prop("Category", &T::Category, &T::SetCategory)
          .Prop("Captions", &T::Captions);
  return Class;
}

// A new design gets the translated default name and owns its framer and caption collections.
TFrameDesign::TFrameDesign()
    : FFrameName(Translate("(new frame)")),
      FFramers(std::make_unique<TFramers>(this, "Framers")),
      FCaptions(std::make_unique<TImageCaptions>(this, "Captions")) {}

TFrameDesign::~TFrameDesign() = default;

// The design and both of its collections get the same GUID.
void TFrameDesign::SetDesignGUID(const std::string& GUID) {
  SetGUID(GUID);
  FFramers->SetGUID(GUID);
  FCaptions->SetGUID(GUID);
}

// --- TFrameDesigns ---

const TMetaClass& TFrameDesigns::StaticClass() {
  static const TMetaClass Class = TClassDecl<TFrameDesigns, TXOMClass>("TFrameDesigns");
  return Class;
}

TFrameDesigns::TFrameDesigns(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TFrameDesign::StaticClass(), Owner, 0, Name) {}

// Returns the first design whose name matches by SameText, so with duplicate names the earlier one
// wins; returns null when no name matches.
TFrameDesign* TFrameDesigns::FindByName(const std::string& Name) const {
  for (int I = 0; I < Count(); ++I)
    if (SameText(Design(I)->FrameName(), Name)) return Design(I);
  return nullptr;
}

// --- TFrameDesignModel ---

const TMetaClass& TFrameDesignModel::StaticClass() {
  static const TMetaClass Class = TClassDecl<TFrameDesignModel, TXOMModel>("TFrameDesignModel")
                                      .Prop("Designs", &TFrameDesignModel::Designs);
  return Class;
}

TFrameDesignModel::TFrameDesignModel() : FDesigns(std::make_unique<TFrameDesigns>(this)) {}

TFrameDesignModel::~TFrameDesignModel() = default;

// --- Rendering ---

namespace {

// True as soon as any layer uses the automatic colour for its frame, shadow or shadow back; an
// empty list gives false.
bool HasAutomaticColor(const TFramers& Layers) {
  for (int I = 0; I < Layers.Count(); ++I) {
    const TFramer& L = *Layers.Framer(I);
    if (L.FrameColor() == kAutomaticColor || L.ShadowColor() == kAutomaticColor ||
        L.ShadowBackColor() == kAutomaticColor)
      return true;
  }
  return false;
}

uint8_t Median(TBitmap& Bitmap, uint8_t Plane) {
  THistogram Histogram;
  GetHistogram(Bitmap, Plane, Histogram);
  int32_t Count;
  uint8_t Min, Mid, Mode, Max;
  double Mean, StdDev, Skewness, Kurtosis;
  Histogram.GetStatistics(Count, Min, Mid, Mode, Max, Mean, StdDev, Skewness, Kurtosis);
  return Mid;
}

// Refuses a stack of layers whose result would exceed the image limits,
// before anything is drawn.
void CheckFramedSize(const TFramers& Layers, int Width, int Height) {
  // The sizes are carried in 64 bits, and each layer grows them in turn. The check after every
  // layer throws at the first layer that would pass the limits, before any pixel is drawn.
  int64_t W = Width, H = Height;
  for (int I = 0; I < Layers.Count(); ++I) {
    FramedSize(*Layers.Framer(I), W, H, true);
    if (!ImageSizeAllowed(W, H))
      throw EOutOfResources(
          Format("The framed picture would be too large (more than %d pixels "
                 "a side or %lld pixels in all)",
                 kMaxImageSide, static_cast<long long>(kMaxImagePixels)));
  }
}

}  // namespace

void RenderFramers(const TFramers& Layers, const TGraphic& Picture, TBitmap& Output,
                   TFramingStyle FramingStyle) {
  TBitmap Work;
  Work.Assign(&Picture);
  Work.SetPixelFormat(TPixelFormat::pf24bit);
  const int W = Work.Width(), H = Work.Height();
  // An empty picture is returned as it is, with no size check and no layers drawn.
  if (Work.Empty()) {
    Output = std::move(Work);
    return;
  }
  CheckFramedSize(Layers, W, H);
  // The automatic colour is the median red, green and blue of the unframed picture. It is computed
  // only when some layer asks for it, and is 0 otherwise.
  const TColor AutoColor =
      HasAutomaticColor(Layers)
          ? RGB(Median(Work, hpRed), Median(Work, hpGreen), Median(Work, hpBlue))
          : 0;
  // Work is both source and target of every layer, so each layer frames the result of the one
  // before it, in list order.
  for (int I = 0; I < Layers.Count(); ++I)
    RenderFramerLayer(*Layers.Framer(I), Work, Work, AutoColor, true);
  // Only frFit restores the original size, and only when the layers changed it. The resize goes
  // through an effect processor on a temporary item, and the result is set back to 24 bits.
  if (FramingStyle == frFit && (Work.Width() != W || Work.Height() != H)) {
    TImageItem Item;
    auto Raster = std::make_unique<TDibGraphic>();
    Raster->Assign(&Work);
    Item.ReplaceGraphic(std::move(Raster));
    TResizeSettings Settings;
    Settings.SetWidth(W);
    Settings.SetHeight(H);
    Settings.SetProportional(true);
    TEffectProcessor Processor;
    Processor.Resize(Item, Settings);
    Work.Assign(Item.Graphic());
    Work.SetPixelFormat(TPixelFormat::pf24bit);
  }
  Output = std::move(Work);
}

void RenderFrameDesign(const TFrameDesign& Design, const TGraphic& Picture, TBitmap& Output,
                       const TImageItem* Item) {
  TBitmap Framed;
  RenderFramers(*Design.Framers(), Picture, Framed, Design.FramingStyle());
  // With an item, a copy of it is given the framed raster before the processor draws the captions,
  // so the caller's item is left unchanged. Without an item, the captions are drawn straight onto
  // Framed.
  if (Design.Captions()->Count() > 0) {
    if (Item) {
      TImageItem Temporary;
      Temporary.AssignObject(Item);
      auto Raster = std::make_unique<TDibGraphic>();
      Raster->Assign(&Framed);
      Temporary.ReplaceGraphic(std::move(Raster));
      TEffectProcessor Processor;
      Processor.Caption(Temporary, *Design.Captions(), nullptr);
      Framed.Assign(Temporary.Graphic());
      Framed.SetPixelFormat(TPixelFormat::pf24bit);
    } else {
      Design.Captions()->DrawCaptions(&Framed);
    }
  }
  Output = std::move(Framed);
}

}  // namespace vev
