#include "formats/StnGraphic.h"

namespace vev {

namespace {

constexpr int kFraction = 16;
constexpr int64_t kOne = int64_t{1} << kFraction;
constexpr int kMaxSteps = 255;

TLogPalette StnPalette() {
  TLogPalette P{};
  P.palVersion = 0x300;
  P.palNumEntries = 256;
  for (int I = 0; I < 255; ++I) {
    // Dark blue to orange over the first half, orange to white over the second.
    const int T = I < 128 ? I * 2 : (I - 128) * 2;
    auto& E = P.palPalEntry[I];
    if (I < 128) {
      E.peRed = static_cast<uint8_t>(T);
      E.peGreen = static_cast<uint8_t>(T / 2);
      E.peBlue = static_cast<uint8_t>(96 - T * 96 / 255);
    } else {
      E.peRed = 255;
      E.peGreen = static_cast<uint8_t>(127 + T / 2);
      E.peBlue = static_cast<uint8_t>(T);
    }
  }
  P.palPalEntry[255] = {0, 0, 0, 0};
  return P;
}

// Steps until |z| exceeds 2, at most kMaxSteps, for c = (Cx, Cy) in fixed point.
int EscapeSteps(int64_t Cx, int64_t Cy) {
  int64_t Zx = 0, Zy = 0;
  for (int Step = 0; Step < kMaxSteps; ++Step) {
    const int64_t Xx = Zx * Zx >> kFraction, Yy = Zy * Zy >> kFraction;
    if (Xx + Yy > 4 * kOne) return Step;
    Zy = (2 * Zx * Zy >> kFraction) + Cy;
    Zx = Xx - Yy + Cx;
  }
  return kMaxSteps;
}

}  // namespace

void DrawStnPicture(TDibGraphic& Graphic) {
  const TLogPalette Palette = StnPalette();
  Graphic.NewImage(kStnPictureSide, kStnPictureSide, ifColor256, &Palette, 0, 0);
  // 2.8 units across 140 pixels: 0.02 a pixel.
  const int64_t Step = kOne * 2 / 100;
  for (int Y = 0; Y < kStnPictureSide; ++Y) {
    uint8_t* Row = Graphic.ScanLine(Y);
    const int64_t Cy = -kOne * 14 / 10 + Step * Y;
    for (int X = 0; X < kStnPictureSide; ++X)
      Row[X] = static_cast<uint8_t>(EscapeSteps(-kOne * 21 / 10 + Step * X, Cy));
  }
}

void TStnGraphic::LoadFromFile(const std::string&) {
  DrawStnPicture(*this);
  Changed();
}

}  // namespace vev
