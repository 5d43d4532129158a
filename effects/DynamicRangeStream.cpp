/*
 * Blends a dark and a light version of a picture band by band while producer threads decode rows
 * ahead. Each TProducer reads chunks into a TRowRing; with a single photo, one thread fills both
 * rings through byte tables. Run takes 64-row bands and has TMaskBands compute each band's grey
 * weights from dark rows reaching Lag() rows below it. It then feathers the dark and light rows by
 * those weights, writes the band and releases its rows. TMaskBands keeps row cursors between
 * calls, so bands must be requested in order from the top.
 */
#include "effects/DynamicRangeStream.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "effects/BandSplit.h"
#include "effects/Blender.h"
#include "effects/EffectProcessor.h"
#include "effects/Feathering.h"
#include "effects/RowRing.h"
#include "effects/VevMask.h"
#include "formats/RowStreams.h"
#include "platform/Exception.h"
#include "raster/ConvolutionTransforms.h"
#include "raster/RasterRoutines.h"
#include "raster/ToneTransforms.h"

namespace vev {

namespace {

constexpr int kBand = 64;   // rows made and written together
constexpr int kChunk = 16;  // rows a reader decodes at a time

// The softened mask, band by band, from the dark rows in order. A band's
// mask needs Lag() dark rows below the band.
class TMaskBands {
 public:
  TMaskBands(uint8_t Value, uint8_t Method, int Width, int Height, TBandSplit& Split)
      : FMask(Value), FWidth(Width), FHeight(Height), FSplit(Split) {
    // Light softens the mask by Gaussian convolution only on pictures at least 7 pixels each way;
    // smaller pictures, and methods other than light and heavy, keep the raw mask.
    if (Method == vmLight && Width >= 7 && Height >= 7) {
      FConv = std::make_unique<TConvolutionRows>(TBlurGaussianTransform(), Width, 1);
      FLag = FConv->Radius();
    } else if (Method == vmHeavy) {
      // The radius grows by 4 per 640 pixels of the longer side, so 1280 x 960 gives 8.0; only a
      // side of 0 yields 0, which is replaced by 0.01.
      double R = std::max(Width, Height) / 640.0 * 4.0;
      if (R == 0) R = 0.01;
      FBlur = std::make_unique<TSeparableBlurRows>(R, true, Width, 1);
      FHelperBlur = std::make_unique<TSeparableBlurRows>(R, true, Width, 1);
      FLag = FBlur->Extent();
      // A band of Count rows reads sums from Y0 − FLag to Y0 + Count − 1 + FLag, which is Count +
      // 2·FLag rows; this ring holds them all without overwriting any that are still needed.
      FSumsCapacity = 2 * FLag + kBand;
      FSums.resize(static_cast<size_t>(FSumsCapacity) * static_cast<size_t>(Width));
      FInputs.resize(static_cast<size_t>(kBand) * static_cast<size_t>(FBlur->Taps()));
    }
    FRawCapacity = kBand + 2 * FLag + 1;
    FRaw.resize(static_cast<size_t>(FRawCapacity) * static_cast<size_t>(Width));
  }

  int Lag() const { return FLag; }

  // Mask rows Y0 .. Y0 + Count - 1 into Out (Width bytes each).
  void Band(int Y0, int Count, const std::function<const uint8_t*(int)>& Dark,
            uint8_t* const* Out) {
    // FNext persists between calls, so each dark row is masked exactly once and in order (and, for
    // heavy, blurred across), up to FLag rows below the band or up to the last row.
    const int Need = std::min(FHeight - 1, Y0 + Count - 1 + FLag);
    for (; FNext <= Need; ++FNext) {
      FMask.Row(Dark(FNext), Raw(FNext), FWidth);
      if (FBlur) FBlur->Horizontal(Raw(FNext), Sums(FNext));
    }
    if (FBlur) {
      BlurBand(Y0, Count, Out);
      return;
    }
    for (int B = 0; B < Count; ++B) {
      const int Y = Y0 + B;
      std::memcpy(Out[B], Raw(Y), static_cast<size_t>(FWidth));
      // Out first gets the raw mask; interior rows then have it replaced by the convolved row once
      // rows through Y + FLag have been put, with FNextPut persisting like FNext.
      if (!FConv || Y < FLag || Y > FHeight - 1 - FLag) continue;  // the border keeps its mask
      for (; FNextPut <= Y + FLag; ++FNextPut) FConv->Put(FNextPut, Raw(FNextPut));
      FConv->Filter(Y, Out[B]);
    }
  }

 private:
  uint8_t* Raw(int Y) {
    return FRaw.data() + static_cast<size_t>(Y % FRawCapacity) * static_cast<size_t>(FWidth);
  }
  float* Sums(int Y) {
    return FSums.data() + static_cast<size_t>(Y % FSumsCapacity) * static_cast<size_t>(FWidth);
  }
  // The vertical pass of the band, its chunks shared between two cores
  // (each side with its own blur object, whose sums are its scratch).
  void BlurBand(int Y0, int Count, uint8_t* const* Out) {
    const int N = FLag, Taps = FBlur->Taps();
    for (int B = 0; B < Count; ++B)
      for (int I = -N; I <= N; ++I)
        FInputs[static_cast<size_t>(B * Taps + I + N)] =
            Sums(std::clamp(Y0 + B + I, 0, FHeight - 1));
    constexpr int kChunkRows = TSeparableBlurRows::kBand;
    const int Chunks = (Count + kChunkRows - 1) / kChunkRows;
    FSplit.Run(Chunks, 1, [&](int First, int End) {
      // The range that starts at chunk 0 without reaching the end uses the helper blur, and any
      // other range uses FBlur, so when the chunks are split in two the sides never share a blur
      // object.
      TSeparableBlurRows& Blur = First == 0 && End < Chunks ? *FHelperBlur : *FBlur;
      for (int K = First; K < End; ++K) {
        const int C0 = K * kChunkRows, C = std::min(kChunkRows, Count - C0);
        Blur.Vertical(FInputs.data() + static_cast<size_t>(C0 * Taps), C, Out + C0);
      }
    });
  }

  TVevMask FMask;
  int FWidth, FHeight;
  TBandSplit& FSplit;
  int FLag = 0;
  std::unique_ptr<TConvolutionRows> FConv;
  std::unique_ptr<TSeparableBlurRows> FBlur, FHelperBlur;
  std::vector<uint8_t> FRaw;
  int FRawCapacity = 1;
  std::vector<float> FSums;
  int FSumsCapacity = 1;
  std::vector<const float*> FInputs;
  int FNext = 0;
  int FNextPut = 0;
};

// The byte tables of the two versions derived from one photo.
struct TSingleTables {
  uint8_t Dark[256];
  uint8_t Light[256];
  TSingleTables() {
    for (int V = 0; V < 256; ++V) {
      Dark[V] = TBlender::BlendValue(bmMultiply, V, V, 100);
      const uint8_t Once = TBlender::BlendValue(bmScreen, V, V, 100);
      Light[V] = TBlender::BlendValue(bmScreen, Once, Once, 100);
    }
  }
};

// Decodes every row of Reader into Ring; with Tables (one photo) the light
// version goes into LightRing and the dark one into Ring.
void Produce(TRowReader& Reader, TRowRing& Ring, TRowRing* LightRing, const TSingleTables* Tables) {
  const int H = Reader.Height();
  const size_t Bytes = static_cast<size_t>(Reader.Width()) * 3;
  uint8_t* Rows[kChunk];
  uint8_t* LightRows[kChunk];
  for (int Y0 = 0; Y0 < H; Y0 += kChunk) {
    const int N = std::min(kChunk, H - Y0);
    if (!Ring.Claim(Y0, N, Rows)) return;
    if (Tables && !LightRing->Claim(Y0, N, LightRows)) return;
    Reader.ReadRows(Rows, N);
    if (Tables)
      for (int K = 0; K < N; ++K)
        for (size_t J = 0; J < Bytes; ++J) {
          // Light is taken from the decoded byte before Dark overwrites it in place; the other
          // order would derive the light version from the darkened byte.
          LightRows[K][J] = Tables->Light[Rows[K][J]];
          Rows[K][J] = Tables->Dark[Rows[K][J]];
        }
    Ring.Publish(Y0 + N);
    if (Tables) LightRing->Publish(Y0 + N);
  }
}

// A producer thread whose error goes to its rings; the rings are cancelled
// and the thread joined when this ends, also when an error passes.
class TProducer {
 public:
  TProducer(TRowReader& Reader, TRowRing& Ring, TRowRing* LightRing, const TSingleTables* Tables)
      : FRing(Ring), FLightRing(LightRing) {
    FThread = std::thread([&Reader, &Ring, LightRing, Tables] {
      try {
        Produce(Reader, Ring, LightRing, Tables);
      } catch (...) {
        // The error is handed to the rings instead of leaving the thread, where an uncaught
        // exception would end the program.
        Ring.Fail(std::current_exception());
        if (LightRing) LightRing->Fail(std::current_exception());
      }
    });
  }
  ~TProducer() {
    // Cancelling before the join lets a producer that is still running stop when Run leaves early,
    // as on a write error, rather than the join waiting on it.
    FRing.Cancel();
    if (FLightRing) FLightRing->Cancel();
    FThread.join();
  }
  TProducer(const TProducer&) = delete;
  TProducer& operator=(const TProducer&) = delete;

 private:
  TRowRing& FRing;
  TRowRing* FLightRing;
  std::thread FThread;
};

}  // namespace

TDynamicRangeStream::TDynamicRangeStream(uint8_t Value, uint8_t Method)
    : FValue(Value), FMethod(Method) {}

void TDynamicRangeStream::Run(TRowReader& Dark, TRowReader* Light, TRowWriter& Out) {
  const int W = Dark.Width(), H = Dark.Height();
  if (Light && (Light->Width() != W || Light->Height() != H))
    throw Exception("The two versions differ in size");
  TBandSplit Split;
  TMaskBands Masks(FValue, FMethod, W, H, Split);
  const size_t RowBytes = static_cast<size_t>(W) * 3;
  // The ring holds the band being feathered plus the Lag() rows below it that its mask reads, with
  // room for another band and a chunk so the producer can decode ahead.
  const int Capacity = 2 * kBand + Masks.Lag() + kChunk;
  TRowRing DarkRing(RowBytes, Capacity), LightRing(RowBytes, Capacity);
  const TSingleTables* Tables = nullptr;
  std::unique_ptr<TSingleTables> SingleTables;
  // Without a light file, the dark producer also fills LightRing from the tables, and no second
  // thread starts.
  if (!Light) {
    SingleTables = std::make_unique<TSingleTables>();
    Tables = SingleTables.get();
  }
  // Declared after the rings: the threads end before the rings go.
  TProducer DarkProducer(Dark, DarkRing, Light ? nullptr : &LightRing, Tables);
  std::unique_ptr<TProducer> LightProducer;
  if (Light) LightProducer = std::make_unique<TProducer>(*Light, LightRing, nullptr, nullptr);

  std::vector<uint8_t> Weights(static_cast<size_t>(kBand) * static_cast<size_t>(W));
  std::vector<uint8_t> Mixed(static_cast<size_t>(kBand) * RowBytes);
  uint8_t* WeightRows[kBand];
  const uint8_t* MixedRows[kBand];
  for (int B = 0; B < kBand; ++B) {
    WeightRows[B] = Weights.data() + static_cast<size_t>(B) * static_cast<size_t>(W);
    MixedRows[B] = Mixed.data() + static_cast<size_t>(B) * RowBytes;
  }
  const std::function<const uint8_t*(int)> DarkRow = [&DarkRing](int Y) { return DarkRing.Row(Y); };
  uint8_t LastPercent = ReportProgress(this, 0, 0, 255, 100, OnProgress);
  for (int Y0 = 0; Y0 < H; Y0 += kBand) {
    const int Count = std::min(kBand, H - Y0);
    Masks.Band(Y0, Count, DarkRow, WeightRows);
    const uint8_t* DarkRows[kBand];
    const uint8_t* LightRows[kBand];
    for (int B = 0; B < Count; ++B) {
      DarkRows[B] = DarkRing.Row(Y0 + B);
      LightRows[B] = LightRing.Row(Y0 + B);
    }
    Split.Run(Count, 8, [&](int First, int End) {
      for (int B = First; B < End; ++B)
        TFeathering::FeatherRowGrey(DarkRows[B], LightRows[B], WeightRows[B],
                                    const_cast<uint8_t*>(MixedRows[B]), W);
    });
    Out.WriteRows(MixedRows, Count);
    // Release reaches only the band's end, keeping the rows below it for the next band's
    // feathering.
    DarkRing.Release(Y0 + Count);
    LightRing.Release(Y0 + Count);
    // Progress runs over row indices 0 .. H − 1, and each call is given the value the previous
    // call returned; a last call reports completion after Finish.
    LastPercent = ReportProgress(this, Y0 + Count - 1, 0, LastPercent, H - 1, OnProgress);
  }
  Out.Finish();
  ReportProgress(this, 100, 0, LastPercent, 100, OnProgress);
}

}  // namespace vev
