// A caption: lines of text painted onto a picture in a chosen font, at one of
// seven positions with an offset, optionally in a filled and bordered box,
// outlined, rotated, or screen-blended as a light watermark. Captions are
// stored settings (effect lists, frame designs, web templates keep them).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/FontObject.h"
#include "model/Options.h"
#include "model/core/StringList.h"
#include "model/core/XOMObject.h"
#include "platform/Graphic.h"

namespace vev {

class TImageCaption : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }

  // Every setting at its initial value; RelativityHeight is the screen's height.
  TImageCaption();
  ~TImageCaption() override;

  TStringList* CaptionText() const { return FCaptionText.get(); }
  // Font name "Arial", colour white, the platform's default size and style.
  TFontObject* CaptionsFont() const { return FCaptionsFont.get(); }
  // Fill of the box; clNone: no fill.
  int32_t CaptionsColor() const { return FCaptionsColor; }
  void SetCaptionsColor(int32_t V) { FCaptionsColor = V; }
  TOffSetLocation CaptionsPosition() const { return FCaptionsPosition; }
  void SetCaptionsPosition(TOffSetLocation V) { FCaptionsPosition = V; }
  TBorderStyle CaptionsBorder() const { return FCaptionsBorder; }
  void SetCaptionsBorder(TBorderStyle V) { FCaptionsBorder = V; }
  int32_t CaptionsBorderWidth() const { return FCaptionsBorderWidth; }
  void SetCaptionsBorderWidth(int32_t V) { FCaptionsBorderWidth = V; }
  int32_t CaptionsBorderColor() const { return FCaptionsBorderColor; }
  void SetCaptionsBorderColor(int32_t V) { FCaptionsBorderColor = V; }
  int32_t CaptionOffsetX() const { return FCaptionOffsetX; }
  void SetCaptionOffsetX(int32_t V) { FCaptionOffsetX = V; }
  int32_t CaptionOffsetY() const { return FCaptionOffsetY; }
  void SetCaptionOffsetY(int32_t V) { FCaptionOffsetY = V; }
  // Inner spacing between the border and the text.
  int32_t CaptionSpacing() const { return FCaptionSpacing; }
  void SetCaptionSpacing(int32_t V) { FCaptionSpacing = V; }
  // Sizes scaled to the picture against RelativityHeight and RelativityWidth
  // (0: RelativityHeight).
  bool RelativeSizes() const { return FRelativeSizes; }
  void SetRelativeSizes(bool V) { FRelativeSizes = V; }
  int32_t RelativityHeight() const { return FRelativityHeight; }
  void SetRelativityHeight(int32_t V) { FRelativityHeight = V; }
  int32_t RelativityWidth() const { return FRelativityWidth; }
  void SetRelativityWidth(int32_t V) { FRelativityWidth = V; }
  // Degrees, clockwise.
  double Rotation() const { return FRotation; }
  void SetRotation(double V) { FRotation = V; }
  bool Watermarked() const { return FWatermarked; }
  void SetWatermarked(bool V) { FWatermarked = V; }
  bool Outlined() const { return FOutlined; }
  void SetOutlined(bool V) { FOutlined = V; }
  int32_t OutlineColor() const { return FOutlineColor; }
  void SetOutlineColor(int32_t V) { FOutlineColor = V; }
  int32_t OutlineWidth() const { return FOutlineWidth; }
  void SetOutlineWidth(int32_t V) { FOutlineWidth = V; }
  // The glyphs are not filled (only their outline, if any, is drawn).
  bool TransparentFont() const { return FTransparentFont; }
  void SetTransparentFont(bool V) { FTransparentFont = V; }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool V) { FWordWrap = V; }

  // Paints the caption onto Graphic: a raster image or a working bitmap is
  // drawn on directly, any other graphic through a 24-bit copy that is
  // assigned back. Nothing happens without a graphic, on an empty one or
  // for blank text.
  void DrawCaption(TGraphic* Graphic) const;

 private:
  std::unique_ptr<TStringList> FCaptionText;
  std::unique_ptr<TFontObject> FCaptionsFont;
  int32_t FCaptionsColor = clNone;
  TOffSetLocation FCaptionsPosition = olUpperRight;
  TBorderStyle FCaptionsBorder = bsNone;
  int32_t FCaptionsBorderWidth = 1;
  int32_t FCaptionsBorderColor = clWhite;
  int32_t FCaptionOffsetX = 10;
  int32_t FCaptionOffsetY = 10;
  int32_t FCaptionSpacing = 10;
  bool FRelativeSizes = false;
  int32_t FRelativityHeight = 0;
  int32_t FRelativityWidth = 0;
  double FRotation = 0;
  bool FWatermarked = false;
  bool FOutlined = false;
  int32_t FOutlineColor = clBlack;
  int32_t FOutlineWidth = 2;
  bool FTransparentFont = false;
  bool FWordWrap = true;
};

// A collection of captions, drawn in order.
class TImageCaptions : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit TImageCaptions(TPersistent* Owner = nullptr, const std::string& Name = "Captions");

  TImageCaption* Caption(int Index) const { return static_cast<TImageCaption*>(GetItem(Index)); }
  TImageCaption* AddCaption() { return static_cast<TImageCaption*>(Add()); }
  void DrawCaptions(TGraphic* Graphic) const;
};

// The web templates' caption parts: installed at start-up, removed at the end
// (other parts of the templates are left as they are).
void InstallCaptionTemplateParts();
void RemoveCaptionTemplateParts();

}  // namespace vev
