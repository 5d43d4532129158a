/*
 * Copies the image into Dest and, for black-and-white images only, flips each inner pixel that the
 * chosen rule calls a speck, counting the flips in FChangedCount. Other formats are copied
 * unchanged, and the count stays 0.
 */
#include "raster/DespeckleTransform.h"

#include "raster/DibGraphic.h"

namespace vev {

void TDespeckleTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  FChangedCount = 0;
  if (EmptySource(Source, Dest)) return;
  Dest.Assign(&Source);
  if (Source.ImageFormat() != ifBlackWhite) return;
  const int W = Source.Width(), H = Source.Height();
  // Bit X of a 1-bit row, leftmost pixel in bit 7: X = 10 reads bit 5 of byte 1.
  auto Bit = [](const uint8_t* Row, int X) { return (Row[X >> 3] >> (7 - (X & 7))) & 1; };
  BeginProgress();
  for (int Y = 0; Y < H; ++Y) {
    // Border rows and columns lack a full ring of neighbours and are never changed, but every row
    // still counts toward progress.
    if (Y >= 1 && Y <= H - 2) {
      // Neighbours come from Source, so flips already written to Dest do not change the tests for
      // later pixels in the same pass.
      const uint8_t* Up = Source.ScanLine(Y - 1);
      const uint8_t* Row = Source.ScanLine(Y);
      const uint8_t* Down = Source.ScanLine(Y + 1);
      for (int X = 1; X <= W - 2; ++X) {
        const int V = Bit(Row, X);
        const int Same4 = (Bit(Row, X - 1) == V) + (Bit(Row, X + 1) == V) + (Bit(Up, X) == V) +
                          (Bit(Down, X) == V);
        const int Same8d = (Bit(Up, X - 1) == V) + (Bit(Up, X + 1) == V) + (Bit(Down, X - 1) == V) +
                           (Bit(Down, X + 1) == V);
        bool Speck;
        switch (FNeighbourRule) {
          case 0:
            Speck = Same4 == 0 && Same8d == 0;
            break;
          case 2:
            Speck = Same4 <= 2;
            break;
          default:
            Speck = Same4 == 0;
            break;
        }
        if (Speck) {
          Dest.SetPixelIndex(X, Y, 1 - V);
          ++FChangedCount;
        }
      }
    }
    StepProgress(Y, H);
  }
  EndProgress();
}

}  // namespace vev
