// Pictures read and written a few rows at a time, as 24-bit rows of blue,
// green and red bytes counted from the top, for the roads that never hold a
// whole picture. The bytes of each row are those the format's whole-image
// class gives (or writes) for the same file (or picture) as a 24-bit raster.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vev {

class TStream;

class TRowReader {
 public:
  virtual ~TRowReader() = default;
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // The next Count rows into Rows (each Width * 3 bytes). A damaged or short
  // file raises the format's error: a streaming reader never fills in the
  // rest of a picture it cannot read.
  virtual void ReadRows(uint8_t* const* Rows, int Count) = 0;

 protected:
  int FWidth = 0;
  int FHeight = 0;
};

class TRowWriter {
 public:
  virtual ~TRowWriter() = default;
  // The next Count rows (each Width * 3 bytes).
  virtual void WriteRows(const uint8_t* const* Rows, int Count) = 0;
  // Completes the file after the last row.
  virtual void Finish() = 0;
};

// A reader of FileName by its extension, its header read and its size
// checked as the whole-image class checks it; null when the format, or this
// file's variant of it, cannot be read row by row (then nothing was raised
// for the variant, and the caller takes the whole-image road). Errors of a
// damaged header raise the format's error.
std::unique_ptr<TRowReader> OpenRowReader(const std::string& FileName);

// Whether pictures can be written row by row in the format of FileName's
// extension.
bool CanWriteRows(const std::string& FileName);

// Whether pictures written to FileName are JPEG files (which carry metadata).
bool WritesJpeg(const std::string& FileName);

// A writer of a Width x Height picture in the format of FileName's extension
// into Stream, as the whole-image class writes a 24-bit raster made without
// a resolution, which has the display's (JPEG at Quality 1..100). JpegHeader, when not empty,
// replaces the start of a JPEG up to its first picture segment (the SOI marker and the kept header
// segments, as the metadata writer builds them).
std::unique_ptr<TRowWriter> CreateRowWriter(const std::string& FileName, TStream& Stream, int Width,
                                            int Height, int Quality,
                                            const std::string& JpegHeader = std::string());

}  // namespace vev
