#include "effects/Feathering.h"

#include <cstring>
#include <memory>

#include "platform/Exception.h"

namespace vev {

namespace {

// A 24-bit view of Source: itself when it is 24-bit, else a converted copy.
const TBitmap& As24(const TBitmap& Source, std::unique_ptr<TBitmap>& Holder) {
  if (Source.PixelFormat() == TPixelFormat::pf24bit) return Source;
  Holder = std::make_unique<TBitmap>();
  Holder->Assign(&Source);
  Holder->SetPixelFormat(TPixelFormat::pf24bit);
  return *Holder;
}

// One row: d = (w * t + (255 - w) * b) div 255, with w the red (third) byte of
// each mask pixel; w = 255 copies the top pixel, which the formula also gives.
// Written with 16-bit products so that the compiler can vectorise it; the
// quotient by 255 is exact for every value below 65536.
void FeatherRow(const uint8_t* T, const uint8_t* B, const uint8_t* M, uint8_t* D, int Width) {
  for (int X = 0; X < Width; ++X) {
    const unsigned W = M[3 * X + 2];
    const unsigned InvW = 255 - W;
    for (int C = 0; C < 3; ++C) {
      const unsigned Sum = W * T[3 * X + C] + InvW * B[3 * X + C];  // at most 65025
      D[3 * X + C] = static_cast<uint8_t>(Sum / 255);
    }
  }
}

}  // namespace

void TFeathering::FeatherBlend(const TBitmap& TopIn, const TBitmap& BottomIn, TBitmap& Dest,
                               const TBitmap& MaskIn) {
  const int W = TopIn.Width(), H = TopIn.Height();
  if (BottomIn.Width() < W || BottomIn.Height() < H || MaskIn.Width() < W || MaskIn.Height() < H)
    throw EInvalidGraphic(Format("Feather blend: the bottom (%d x %d) and mask (%d x %d) must be at least as large "
                                 "as the top (%d x %d)",
                                 BottomIn.Width(), BottomIn.Height(), MaskIn.Width(), MaskIn.Height(), W, H));
  std::unique_ptr<TBitmap> TopHolder, BottomHolder, MaskHolder;
  const TBitmap& Top = As24(TopIn, TopHolder);
  const TBitmap& Bottom = As24(BottomIn, BottomHolder);
  const TBitmap& Mask = As24(MaskIn, MaskHolder);

  if (&Dest != &Top && &Dest != &Bottom) {
    if (Dest.PixelFormat() != TPixelFormat::pf24bit || Dest.Width() != W || Dest.Height() != H) {
      Dest.SetSize(0, 0);
      Dest.SetPixelFormat(TPixelFormat::pf24bit);
    }
  }
  Dest.SetSize(W, H);
  for (int Y = 0; Y < H; ++Y) FeatherRow(Top.ScanLine(Y), Bottom.ScanLine(Y), Mask.ScanLine(Y), Dest.ScanLine(Y), W);
}

}  // namespace vev
