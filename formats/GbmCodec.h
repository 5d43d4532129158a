// The bitmap codec and its bridge to the raster image: BMP, PCX and Targa
// pixel data, palettes and run-length coding as the published formats define
// them.
//
//   BMP    1, 4, 8 and 24 bits, RLE4 and RLE8, bottom-up and top-down rows;
//          16- and 32-bit files (plain or with bit fields) read as true colour.
//   PCX    1 bit in 1 to 4 planes, 4 and 8 bits in one plane, 8 bits in 3 or 4
//          planes (the fourth, alpha, is skipped); written as 1 bit x 1 plane,
//          1 bit x 4 planes, 8 bits with the 256-entry palette at the end, or
//          8 bits x 3 planes.
//   Targa  types 1, 2, 3, 9, 10 and 11 with 8, 15/16, 24 or 32-bit pixels,
//          colour maps of 15/16, 24 or 32-bit entries, all four origins
//          (descriptor bit 5: top row first; bit 4: right to left); written
//          uncompressed (type 1, 2 or 3), top row first with bit 5 set.
//
// Every header value is checked before anything is allocated: images are at
// most 65535 pixels a side and 2^28 pixels in all, palettes no longer than
// the depth allows, uncompressed pixel data no longer than the stream, and
// run-length runs never cross the end of the image.
#pragma once

#include <string>

#include "platform/Object.h"
#include "platform/Stream.h"

namespace vev {

class TDibGraphic;

// Decodes one BMP, PCX or Targa image at the stream's position into Graphic.
// The type is taken from FileName's extension (".bmp", ".pcx", ".tga");
// Options steers the header reader ("inv" for BMP is the usual reading).
// Failures raise EGbmError: "gbm_guess_filetype failed.",
// "gbm_read_header failed.", "gbm_read_data failed." (followed by the reason)
// or "Internal error: Invalid image format". A 1-bit image whose second palette
// entry is black comes out with the palette black, white and its pixels inverted.
void GbmReadImage(TStream& Stream, TDibGraphic& Graphic, const std::string& FileName,
                  const TProgressEvent& OnProgress, const std::string& Options);

// Encodes Graphic as the type FileName's extension names. Failures raise
// EGbmError "gbm_guess_filetype failed.", "gbm_write failed." (with the reason)
// or "Internal error: Invalid image format".
void GbmWriteImage(TStream& Stream, const TDibGraphic& Graphic, const std::string& FileName,
                   const TProgressEvent& OnProgress);

// The BMP writer: 14-byte file header, the raster's 40-byte information
// header, its colour table and its rows as stored. Progress 5 % after the file
// header and 10 % after the information header.
void WriteBmpStream(TStream& Stream, const TDibGraphic& Graphic, const TProgressEvent& OnProgress);

}  // namespace vev
