// libjpeg on the platform's streams: the decompressor and compressor with
// their stream managers, and libjpeg's errors as EJpegError. Shared by the
// whole-image class and the row-by-row reader and writer.
#pragma once

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <memory>

namespace vev {

class TStream;
struct TJpegStreamSource;
struct TJpegStreamDest;

// A decompressor reading Stream, destroyed also when an error passes. Its
// warnings (damaged data decoded around, a file that ends early, the rest
// then grey) go to the program's warning handler; a Strict decompressor
// raises them as errors instead (all but bytes to skip between segments).
struct TJpegDecompressor {
  jpeg_decompress_struct Info{};
  jpeg_error_mgr Err{};
  std::unique_ptr<TJpegStreamSource> Src;
  explicit TJpegDecompressor(TStream& Stream, bool Strict = false);
  ~TJpegDecompressor();
  TJpegDecompressor(const TJpegDecompressor&) = delete;
  TJpegDecompressor& operator=(const TJpegDecompressor&) = delete;
};

struct TJpegCompressor {
  jpeg_compress_struct Info{};
  jpeg_error_mgr Err{};
  std::unique_ptr<TJpegStreamDest> Dst;
  explicit TJpegCompressor(TStream& Stream);
  ~TJpegCompressor();
  TJpegCompressor(const TJpegCompressor&) = delete;
  TJpegCompressor& operator=(const TJpegCompressor&) = delete;
};

// Refuses a size beyond the image limits, or one that the stream's bytes
// cannot hold: every 8 x 8 block of the first component takes at least one bit.
void CheckJpegSize(TStream& Stream, const jpeg_decompress_struct& Info);

// The settings of a 24-bit (BGR) or grey picture's compression as the
// whole-image class makes them; jpeg_start_compress follows.
void SetJpegCompression(jpeg_compress_struct& Info, int Width, int Height, bool Grey, int DpiX,
                        int DpiY, int Quality, bool Progressive, bool OptimizeCoding);

}  // namespace vev
