/*
 * Registers the caption's published properties with the object model, builds a caption with its
 * initial font, and paints one caption or a whole collection onto a graphic through
 * TCaptionPainter. The two template functions edit only the caption factories in the web
 * templates' shared parts. Each reads the current parts, changes its two entries and writes the
 * full set back.
 */
#include "effects/ImageCaption.h"

#include "effects/CaptionPainter.h"
#include "model/HTMLTemplate.h"
#include "platform/Display.h"

namespace vev {

const TMetaClass& TImageCaption::StaticClass() {
  using T = TImageCaption;
  // The class description is built once, on the first call, and every instance shares it.
  // CaptionText and CaptionsFont are registered with a getter only, because they hand out owned
  // objects that are changed in place rather than replaced.
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TImageCaption")
          .Prop("CaptionText", &T::CaptionText)
          .Prop("CaptionsFont", &T::CaptionsFont)
          .Prop("CaptionsColor", &T::CaptionsColor, &T::SetCaptionsColor)
          .Prop("CaptionsPosition", &T::CaptionsPosition, &T::SetCaptionsPosition,
                {"olUpperLeft", "olLowerLeft", "olUpperRight", "olLowerRight", "olCentered",
                 "olUpperCentered", "olLowerCentered"})
          .Prop("CaptionsBorder", &T::CaptionsBorder, &T::SetCaptionsBorder,
                {"bsRounded", "bsRectangle", "bsEllipse", "bsNone"})
          .Prop("CaptionsBorderWidth", &T::CaptionsBorderWidth, &T::SetCaptionsBorderWidth)
          .Prop("CaptionsBorderColor", &T::CaptionsBorderColor, &T::SetCaptionsBorderColor)
          .Prop("CaptionOffsetX", &T::CaptionOffsetX, &T::SetCaptionOffsetX)
          .Prop("CaptionOffsetY", &T::CaptionOffsetY, &T::SetCaptionOffsetY)
          .Prop("CaptionSpacing", &T::CaptionSpacing, &T::SetCaptionSpacing)
          .Prop("RelativeSizes", &T::RelativeSizes, &T::SetRelativeSizes)
          .Prop("RelativityHeight", &T::RelativityHeight, &T::SetRelativityHeight)
          .Prop("RelativityWidth", &T::RelativityWidth, &T::SetRelativityWidth)
          .Prop("Rotation", &T::Rotation, &T::SetRotation)
          .Prop("Watermarked", &T::Watermarked, &T::SetWatermarked)
          .Prop("Outlined", &T::Outlined, &T::SetOutlined)
          .Prop("OutlineColor", &T::OutlineColor, &T::SetOutlineColor)
          .Prop("OutlineWidth", &T::OutlineWidth, &T::SetOutlineWidth)
          .Prop("TransparentFont", &T::TransparentFont, &T::SetTransparentFont)
          .Prop("WordWrap", &T::WordWrap, &T::SetWordWrap);
  return Class;
}

// The text list and the font are owned by the caption and live as long as it does.
// RelativityHeight starts at the screen height read when the caption is built, not at a fixed
// number.
TImageCaption::TImageCaption()
    : FCaptionText(std::make_unique<TStringList>()),
      FCaptionsFont(std::make_unique<TFontObject>()),
      FRelativityHeight(Display().ScreenHeight) {
  FCaptionsFont->SetName("Arial");
  FCaptionsFont->SetColor(clWhite);
}

TImageCaption::~TImageCaption() = default;

void TImageCaption::DrawCaption(TGraphic* Graphic) const {
  // A null graphic is ignored. A new painter is built on each call from this caption's settings,
  // so no drawing state outlives the call.
  if (Graphic) TCaptionPainter(*this).Draw(*Graphic);
}

// --- TImageCaptions ---

const TMetaClass& TImageCaptions::StaticClass() {
  static const TMetaClass Class = TClassDecl<TImageCaptions, TXOMClass>("TImageCaptions");
  return Class;
}

TImageCaptions::TImageCaptions(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TImageCaption::StaticClass(), Owner, 0, Name) {}

void TImageCaptions::DrawCaptions(TGraphic* Graphic) const {
  // Captions are drawn in index order, so a later caption paints over an earlier one where they
  // overlap. Each caption ignores a null graphic on its own.
  for (int I = 0; I < Count(); ++I) Caption(I)->DrawCaption(Graphic);
}

// --- The web templates' parts ---

void InstallCaptionTemplateParts() {
  // Setting an empty set hands back the current parts. They are changed and written back, so the
  // other template parts are kept.
  THTMLTemplateParts Parts = SetHTMLTemplateParts({});
  Parts.CreateImageCaption = []() -> std::unique_ptr<TPublishedObject> {
    return std::make_unique<TImageCaption>();
  };
  Parts.CreateImageCaptions = []() -> std::unique_ptr<TPublishedObject> {
    return std::make_unique<TImageCaptions>();
  };
  SetHTMLTemplateParts(std::move(Parts));
}

void RemoveCaptionTemplateParts() {
  THTMLTemplateParts Parts = SetHTMLTemplateParts({});
  // Only the two caption factories are cleared; every other part goes back unchanged.
  Parts.CreateImageCaption = nullptr;
  Parts.CreateImageCaptions = nullptr;
  SetHTMLTemplateParts(std::move(Parts));
}

}  // namespace vev
