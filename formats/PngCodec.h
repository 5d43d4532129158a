// libpng on the platform's streams for reading: errors as EPNGError, the
// signature, the reader and the header chunk. Shared by the whole-image
// class and the row-by-row reader.
#pragma once

#include <png.h>

#include "raster/DibGraphic.h"

namespace vev {

class TStream;

// The library's read structures, freed also when an error passes.
struct TPngRead {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPngRead() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

// The header chunk, with the raster format it maps to and the number of
// interlace passes the rows come in.
struct TPngHeader {
  png_uint_32 Width = 0;
  png_uint_32 Height = 0;
  int Depth = 0;
  int ColorType = 0;
  int Interlace = 0;
  TImageFormat Format = ifTrueColor;
  int Passes = 1;
};

// Raises "PNG file is not valid or corrupted" unless the stream starts with
// the signature.
void CheckPngSignature(TStream& Stream);
// The library reads the stream after the signature, refusing sides beyond
// the limit before it allocates anything.
void OpenPngReader(TPngRead& R, TStream& Stream);
// The header, its size checked against the limits; 16-bit samples are
// narrowed and true colour comes in the raster's blue, green, red order.
TPngHeader ReadPngHeader(const TPngRead& R);

// libpng's error and warning handlers, and its reading of the stream.
[[noreturn]] void PngError(png_structp, png_const_charp Message);
void PngWarning(png_structp, png_const_charp Message);
void PngRead(png_structp Png, png_bytep Data, size_t Length);

}  // namespace vev
