// The platform's own reader of bitmap (BMP) streams into a working bitmap.
// It is the lenient second reader behind the BMP format class: uncompressed
// and bit-field bitmaps of 1, 4, 8, 16, 24 and 32 bits with any header
// version, a colour table longer than the depth allows cut to its reachable
// entries, and a bits offset that points into the headers replaced by the
// position right after the colour table.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Stream.h"

namespace vev {

// Reads the bitmap file at the stream's position into Bitmap (1, 4, 8 bits
// with their colour table; 16 bits as 24; 24 and 32 bits as they are).
// Fails with EInvalidGraphic "Bitmap image is not valid" for anything it
// cannot read; Bitmap is then left unchanged.
void ReadBitmapStream(TStream& Stream, TBitmap& Bitmap);

}  // namespace vev
