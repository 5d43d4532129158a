/*
 * Writes rows to a libjpeg compressor that is set up once in the constructor, optionally after a
 * caller-supplied header written directly to the stream. The compressor's output passes through
 * TAfterHeader, which drops the encoder's first two bytes when a header was given, so the file
 * holds a single SOI. Callers write rows top to bottom with WriteRows and then call Finish.
 */
#include "formats/JpegRowWriter.h"

#include <algorithm>

#include "formats/JpegCodec.h"
#include "platform/Stream.h"

namespace vev {

// The stream the encoder writes to: with a header of its own given, the
// encoder's SOI marker (its first two bytes) is dropped, as the header
// starts with one.
class TJpegRowWriter::TAfterHeader : public TStream {
 public:
  TAfterHeader(TStream& Target, int64_t Skip) : FTarget(Target), FSkip(Skip) {}
  int64_t Read(void*, int64_t) override { return 0; }
  // FSkip counts down across calls, so the bytes are dropped even if they arrive in separate
  // writes; the full Count is always reported as written.
  int64_t Write(const void* Buffer, int64_t Count) override {
    const auto* P = static_cast<const uint8_t*>(Buffer);
    const int64_t Dropped = std::min(FSkip, Count);
    FSkip -= Dropped;
    FTarget.WriteBuffer(P + Dropped, Count - Dropped);
    return Count;
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return FTarget.Position(); }
  int64_t Size() const override { return FTarget.Size(); }
  void SetSize(int64_t) override {}

 private:
  TStream& FTarget;
  int64_t FSkip;
};

TJpegRowWriter::TJpegRowWriter(TStream& Stream, int Width, int Height, int Quality, int DpiX,
                               int DpiY, const std::string& Header)
    : FOut(std::make_unique<TAfterHeader>(Stream, Header.empty() ? 0 : 2)),
      FEncoder(std::make_unique<TJpegCompressor>(*FOut)) {
  // The header must reach the stream before jpeg_start_compress emits the encoder's first bytes
  // through FOut.
  if (!Header.empty()) Stream.WriteBuffer(Header.data(), static_cast<int64_t>(Header.size()));
  jpeg_compress_struct& Info = FEncoder->Info;
  SetJpegCompression(Info, Width, Height, false, DpiX, DpiY, std::clamp(Quality, 1, 100), false,
                     false);
  // With a supplied header, the encoder's own JFIF segment is left out.
  if (!Header.empty()) Info.write_JFIF_header = FALSE;
  jpeg_start_compress(&Info, TRUE);
}

TJpegRowWriter::~TJpegRowWriter() = default;

void TJpegRowWriter::WriteRows(const uint8_t* const* Rows, int Count) {
  // Rows go to the encoder in batches of at most 16 pointers.
  JSAMPROW Samples[16];
  for (int K0 = 0; K0 < Count; K0 += 16) {
    const int N = std::min(16, Count - K0);
    for (int K = 0; K < N; ++K) Samples[K] = const_cast<JSAMPROW>(Rows[K0 + K]);
    jpeg_write_scanlines(&FEncoder->Info, Samples, static_cast<JDIMENSION>(N));
  }
}

void TJpegRowWriter::Finish() {
  jpeg_finish_compress(&FEncoder->Info);
}

}  // namespace vev
