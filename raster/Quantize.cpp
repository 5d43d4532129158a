/*
 * Builds a palette of up to 256 colours for an image and can run that build on a background
 * thread. BuildQuantizedPalette counts the image's colours in a 15-bit histogram and keeps keys
 * that occur often enough. It then reorders those candidates so that the first N are spread apart,
 * and copies them into the palette. TQuantizeThread runs the build on its own thread against the
 * image it was given, and passes a completed palette back to that image through SetDisplayPalette.
 */
#include "raster/Quantize.h"

#include <cstring>
#include <vector>

#include "raster/DibGraphic.h"
#include "raster/RasterRoutines.h"

namespace vev {

namespace {

struct TCandidate {
  uint8_t Blue, Green, Red;
};

int64_t SquaredDistance(const TCandidate& A, const TCandidate& B) {
  const int Db = A.Blue - B.Blue, Dg = A.Green - B.Green, Dr = A.Red - B.Red;
  return static_cast<int64_t>(Db) * Db + static_cast<int64_t>(Dg) * Dg +
         static_cast<int64_t>(Dr) * Dr;
}

bool Cancelled(const std::atomic<bool>* Cancel) {
  return Cancel && Cancel->load(std::memory_order_relaxed);
}

}  // namespace

bool BuildQuantizedPalette(const TDibGraphic& Image, int WantedCount, TLogPalette& Palette,
                           const std::atomic<bool>* Cancel, TObject* Sender,
                           const TProgressEvent& Progress) {
  // Requests outside 0..256 are clamped, so palNumEntries always fits the 256-entry record.
  const int N = ClampInt(WantedCount, 0, 256);

  // Histogram over 15-bit keys with saturating 16-bit counters.
  std::vector<uint16_t> Counts(32768, 0);
  int Distinct = 0;
  const int W = Image.Width(), H = Image.Height();
  for (int Y = 0; Y < H; ++Y) {
    if (Cancelled(Cancel)) return false;
    for (int X = 0; X < W; ++X) {
      const TColorValue C = Image.GetPixel(X, Y);
      const unsigned R = (C >> 16) & 0xFF, G = (C >> 8) & 0xFF, B = C & 0xFF;
      // Five bits per channel, with red lowest and blue highest; the candidate loop below unpacks
      // keys in the same layout.
      const unsigned Key = (R >> 3) | ((G >> 3) << 5) | ((B >> 3) << 10);
      // Counts stop at 65535 rather than wrapping to 0, so a busy colour never drops below the
      // threshold.
      if (Counts[Key] < 65535) {
        if (++Counts[Key] == 1) ++Distinct;
      }
    }
  }

  // The more distinct keys there are, the more pixels a key needs to qualify. For example, 3000
  // distinct keys give T = 10, so only keys counted 11 or more times become candidates.
  const int T = Distinct < 1250    ? 2
                : Distinct < 2500  ? 5
                : Distinct < 5000  ? 10
                : Distinct < 10000 ? 15
                                   : 20;

  std::vector<TCandidate> Candidates;
  for (unsigned Key = 0; Key < 32768; ++Key) {
    if (Counts[Key] > T)
      Candidates.push_back({static_cast<uint8_t>(((Key >> 10) & 31) << 3),
                            static_cast<uint8_t>(((Key >> 5) & 31) << 3),
                            static_cast<uint8_t>((Key & 31) << 3)});
  }
  const int C = static_cast<int>(Candidates.size());

  // When there are no more candidates than wanted, all of them are kept in key order, and any
  // palette entries past C stay black.
  if (C > N && N > 0) {
    // Farthest-point selection, reordering the candidates in place.
    const TCandidate White{255, 255, 255};
    int Picked = 0;
    // The first pick is the candidate nearest to white.
    int64_t Best = SquaredDistance(Candidates[0], White);
    for (int J = 1; J < C; ++J) {
      const int64_t D = SquaredDistance(Candidates[J], White);
      if (D < Best) {
        Best = D;
        Picked = J;
      }
    }
    uint8_t LastPercent = 255;
    constexpr int64_t kOne = int64_t{1} << 30;
    for (int I = 0; I < N; ++I) {
      if (Cancelled(Cancel)) return false;
      // Passing 255 as the first LastPercent forces a report for step 0.
      LastPercent = ReportProgress(Sender, I, 0, LastPercent, N, Progress);
      std::swap(Candidates[I], Candidates[Picked]);
      if (I + 1 >= C) break;
      // The next pick minimises the sum of kOne / distance to every colour already picked, so
      // colours close to any earlier pick score high. A zero distance scores kOne, which can never
      // beat the starting BestSum.
      int64_t BestSum = kOne;
      Picked = I + 1;
      for (int J = I + 1; J < C; ++J) {
        int64_t Sum = 0;
        for (int K = 0; K <= I; ++K) {
          const int64_t D = SquaredDistance(Candidates[J], Candidates[K]);
          if (D == 0) {
            Sum = kOne;
            break;
          }
          Sum += kOne / D;
        }
        if (Sum < BestSum) {
          BestSum = Sum;
          Picked = J;
        }
      }
    }
  }

  // Reached only when the build was not cancelled, so a cancelled build returns without touching
  // Palette.
  Palette = TLogPalette{};
  Palette.palVersion = kPaletteVersion;
  Palette.palNumEntries = static_cast<uint16_t>(N);
  for (int I = 0; I < N && I < C; ++I)
    Palette.palPalEntry[I] = {Candidates[static_cast<size_t>(I)].Red,
                              Candidates[static_cast<size_t>(I)].Green,
                              Candidates[static_cast<size_t>(I)].Blue, 0};
  return true;
}

TQuantizeThread::TQuantizeThread(TDibGraphic& Image, int WantedCount)
    : FImage(Image), FWantedCount(WantedCount) {}

// Cancelling before joining makes a running build return at its next cancel check instead of
// finishing the full selection.
TQuantizeThread::~TQuantizeThread() {
  Cancel();
  WaitFor();
}

void TQuantizeThread::Start() {
  // FFinished stops a thread from being started again after it has run and been joined.
  if (!FThread.joinable() && !FFinished) FThread = std::thread([this] { Execute(); });
}

void TQuantizeThread::WaitFor() {
  if (FThread.joinable()) FThread.join();
}

void TQuantizeThread::Execute() {
  TLogPalette Palette;
  // A cancelled build leaves the image's display palette unchanged, but FFinished is still set.
  if (BuildQuantizedPalette(FImage, FWantedCount, Palette, &FCancel))
    FImage.SetDisplayPalette(Palette);
  FFinished = true;
}

}  // namespace vev
