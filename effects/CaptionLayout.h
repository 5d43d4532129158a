// The arithmetic of a caption on a picture of a given size: sizes relative to
// the picture, the font size, word wrap and the caption box. Text is measured
// through a function, so that the rules can be followed with any font.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "effects/ImageCaption.h"
#include "platform/Graphic.h"

namespace vev {

// The width in pixels of a text in the caption's font.
using TTextMeasure = std::function<int(const std::string& Text)>;

// The largest caption font size in points (three times it stays within the
// canvas's largest font); larger sizes are drawn at it.
constexpr int kMaxCaptionFontSize = 1000;
// The smallest caption font size in points.
constexpr int kMinCaptionFontSize = 7;

class TCaptionLayout {
 public:
  TCaptionLayout(const TImageCaption& Caption, int PictureWidth, int PictureHeight);

  // V scaled by the picture's height against RelativityHeight:
  // round(Ht / RelativityHeight * V + 0.5), ties to even. V itself without
  // relative sizes, for V = 0 and for a reference height of 0 or less.
  int ScaleVertical(int V) const;
  // MulDiv(V, Wt, RelativityWidth, or RelativityHeight when that is 0).
  int ScaleHorizontal(int V) const;
  // V scaled by the picture's mean side against the references' mean side.
  int ScaleAverage(int V) const;
  // The scaled border width plus the scaled spacing.
  int CaptionMargin() const;

  // True for a rotation of exactly 90 or 270 degrees: the text runs along the height.
  bool Sideways() const;
  // The caption font's size S scaled so that horizontal text follows the
  // picture's shorter side; at least 7, at most kMaxCaptionFontSize.
  int FontSize(int S) const;

  // The width lines may take: the picture's width (its height when Sideways)
  // less twice the margin.
  int AvailableWidth() const;
  // Breaks lines wider than AvailableWidth at blanks; lines made by a break
  // are examined in turn. A line's first word always stays; its last word
  // always moves when the line is broken; a single word is never broken.
  void WrapLines(std::vector<std::string>& Lines, const TTextMeasure& Width) const;

  // The widest line's width (widened by 2 % at each new maximum when the
  // spacing is 0); -1 without lines.
  int TextBlockWidth(const std::vector<std::string>& Lines, const TTextMeasure& Width) const;
  // The box of LineCount lines of LineHeight, TextWidth wide, in picture coordinates.
  TRect CaptionBox(int LineCount, int LineHeight, int TextWidth) const;
  // Box resized to Width x Height, keeping the edges its position anchors to
  // (centred positions centre on the picture instead).
  TRect ResizedBox(const TRect& Box, int Width, int Height) const;

  int PictureWidth() const { return FWt; }
  int PictureHeight() const { return FHt; }

 private:
  bool Relative(int V) const { return FCaption.RelativeSizes() && V != 0; }
  int ReferenceWidth() const;

  const TImageCaption& FCaption;
  int FWt;
  int FHt;
};

// round(X) to the nearest integer, ties to even, limited to +-1 000 000 000.
int RoundCaptionValue(double X);

}  // namespace vev
