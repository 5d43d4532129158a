/*
 * Turns a caption's settings and a picture's size into pixels: lengths given against reference
 * sizes are scaled to the picture, the font size follows the shorter side, over-wide lines are
 * broken at blanks, and the box is placed at the caption's position. TCaptionLayout holds only a
 * reference to the caption and the two sides, so each result follows the caption's current values.
 */
#include "effects/CaptionLayout.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "raster/Histogram.h"

namespace vev {

namespace {

constexpr double kValueLimit = 1e9;

bool IsUpper(TOffSetLocation P) {
  return P == olUpperLeft || P == olUpperRight || P == olUpperCentered;
}
bool IsLower(TOffSetLocation P) {
  return P == olLowerLeft || P == olLowerRight || P == olLowerCentered;
}
bool IsLeft(TOffSetLocation P) {
  return P == olUpperLeft || P == olLowerLeft;
}
bool IsRight(TOffSetLocation P) {
  return P == olUpperRight || P == olLowerRight;
}

std::vector<std::string> Words(const std::string& Line) {
  std::vector<std::string> Result;
  std::istringstream In(Line);
  for (std::string Word; In >> Word;) Result.push_back(Word);
  return Result;
}

std::string Joined(const std::vector<std::string>& Words, size_t From) {
  std::string Text;
  for (size_t I = From; I < Words.size(); ++I) Text += (I > From ? " " : "") + Words[I];
  return Text;
}

// First takes words while the part and the next word (measured without the
// blank between them) fit; the last word never goes into it. False for a
// line of fewer than two words: it cannot be broken.
bool SplitLine(const std::string& Line, int Available, const TTextMeasure& Width,
               std::string& First, std::string& Rest) {
  const std::vector<std::string> W = Words(Line);
  if (W.size() < 2) return false;
  First = W[0];
  size_t Next = 1;
  while (Next + 1 < W.size() && Width(First + W[Next]) <= Available) First += " " + W[Next++];
  Rest = Joined(W, Next);
  return true;
}

int Limited(int64_t V) {
  return static_cast<int>(std::clamp<int64_t>(V, -1000000000, 1000000000));
}

// MulDiv(Sum, 1, 2): half of Sum, halves away from zero.
int64_t HalfAwayFromZero(int64_t Sum) {
  // 5 gives 3 and −5 gives −3, while 4 and −4 give 2 and −2 exactly.
  return Sum >= 0 ? (Sum + 1) / 2 : (Sum - 1) / 2;
}

}  // namespace

int RoundCaptionValue(double X) {
  if (std::isnan(X)) return 0;
  return static_cast<int>(std::nearbyint(std::clamp(X, -kValueLimit, kValueLimit)));
}

TCaptionLayout::TCaptionLayout(const TImageCaption& Caption, int PictureWidth, int PictureHeight)
    : FCaption(Caption), FWt(PictureWidth), FHt(PictureHeight) {}

int TCaptionLayout::ReferenceWidth() const {
  const int R = FCaption.RelativityWidth();
  return R != 0 ? R : FCaption.RelativityHeight();
}

int TCaptionLayout::ScaleVertical(int V) const {
  const int R = FCaption.RelativityHeight();
  if (!Relative(V) || R <= 0) return V;
  return RoundCaptionValue(static_cast<double>(FHt) / R * V + 0.5);
}

int TCaptionLayout::ScaleHorizontal(int V) const {
  const int R = ReferenceWidth();
  if (!Relative(V) || R <= 0) return V;
  return MulDiv(V, FWt, R);
}

int TCaptionLayout::ScaleAverage(int V) const {
  if (!Relative(V)) return V;
  // Example: a 1200 x 800 picture gives A = 1000, references of 640 x 480 give B = 560, and V = 4
  // becomes round(1000 / 560 * 4 + 0.5) = round(7.64) = 8.
  const int64_t A = HalfAwayFromZero(int64_t{FWt} + FHt);
  const int64_t B = HalfAwayFromZero(int64_t{FCaption.RelativityHeight()} + ReferenceWidth());
  if (B <= 0) return V;
  return RoundCaptionValue(static_cast<double>(A) / B * V + 0.5);
}

int TCaptionLayout::CaptionMargin() const {
  return ScaleAverage(FCaption.CaptionsBorderWidth()) + ScaleAverage(FCaption.CaptionSpacing());
}

bool TCaptionLayout::Sideways() const {
  return FCaption.Rotation() == 90 || FCaption.Rotation() == 270;
}

int TCaptionLayout::FontSize(int S) const {
  // Example: a 600 x 900 picture without rotation scales by its width; turned 90 degrees, the text
  // runs along the height, so the vertical scale is used instead.
  const bool AlongWidth = (FWt < FHt) != Sideways();
  const int Scaled = AlongWidth ? ScaleHorizontal(S) : ScaleVertical(S);
  return std::clamp(Scaled, kMinCaptionFontSize, kMaxCaptionFontSize);
}

int TCaptionLayout::AvailableWidth() const {
  const int64_t Side = Sideways() ? FHt : FWt;
  // A margin wider than half the side gives a negative width, and WrapLines then leaves every line
  // alone.
  return Limited(Side - 2 * int64_t{CaptionMargin()});
}

void TCaptionLayout::WrapLines(std::vector<std::string>& Lines, const TTextMeasure& Width) const {
  const int Available = AvailableWidth();
  if (Available < Width("X")) return;
  for (size_t I = 0; I < Lines.size(); ++I) {
    if (Width(Lines[I]) <= Available) continue;
    std::string First, Rest;
    if (!SplitLine(Lines[I], Available, Width, First, Rest)) continue;
    Lines[I] = First;
    Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(I) + 1, Rest);
  }
}

int TCaptionLayout::TextBlockWidth(const std::vector<std::string>& Lines,
                                   const TTextMeasure& Width) const {
  int TW = -1;
  for (const std::string& Line : Lines) {
    const int W = Width(Line);
    // The test is against the widened maximum: with spacing 0, widths 100 then 101 give 102 after
    // the first line, and 101 is then skipped, so the result stays 102.
    if (W <= TW) continue;
    TW = W;
    if (FCaption.CaptionSpacing() == 0) TW += RoundCaptionValue(TW / 100.0 * 2);
  }
  return TW;
}

TRect TCaptionLayout::CaptionBox(int LineCount, int LineHeight, int TextWidth) const {
  const TOffSetLocation P = FCaption.CaptionsPosition();
  const int64_t M = CaptionMargin();
  const int64_t OY = ScaleVertical(FCaption.CaptionOffsetY());
  const int64_t OX = ScaleHorizontal(FCaption.CaptionOffsetX());
  const int64_t TextHeight = int64_t{LineCount} * LineHeight;
  int64_t Top, Left;
  // Example for a lower position: FHt 600, three lines of 20, M 10 and OY 5 give Top 525 and
  // Bottom 595, so the box ends OY above the picture's foot; centred vertically, Top would be 270
  // + 5 − 10 = 265.
  if (IsUpper(P))
    Top = OY;
  else if (IsLower(P))
    Top = FHt - OY - TextHeight - M;
  else
    Top = (FHt - TextHeight) / 2 + OY - M;
  if (IsLeft(P))
    Left = OX;
  else if (IsRight(P))
    Left = FWt - OX - TextWidth - M;
  else
    Left = (FWt - TextWidth) / 2 + OX - M;
  return Rect(Limited(Left), Limited(Top), Limited(Left + TextWidth + M),
              Limited(Top + TextHeight + M));
}

TRect TCaptionLayout::ResizedBox(const TRect& Box, int Width, int Height) const {
  const TOffSetLocation P = FCaption.CaptionsPosition();
  TRect R = Box;
  // Other positions keep Box's Left and Top, except that right ones keep Right, lower ones keep
  // Bottom, and upper- or lower-centred ones re-centre across the picture's width.
  if (P == olCentered) {
    R.Left = (FWt - Width) / 2;
    R.Top = (FHt - Height) / 2;
  } else {
    if (IsRight(P)) R.Left = Box.Right - Width;
    if (P == olUpperCentered || P == olLowerCentered) R.Left = (FWt - Width) / 2;
    if (IsLower(P)) R.Top = Box.Bottom - Height;
  }
  R.Right = R.Left + Width;
  R.Bottom = R.Top + Height;
  return R;
}

}  // namespace vev
