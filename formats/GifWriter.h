// Saving an image as a GIF file: the colours are reduced to a fixed standard
// palette (a 6 by 6 by 6 colour cube and 40 greys), each pixel taking the
// nearest palette colour, and giflib codes the indices into one GIF89a image.
#pragma once

#include <string>

#include "platform/Stream.h"
#include "raster/DibGraphic.h"

namespace vev {

// The 256 colours of the standard palette as 0x00RRGGBB.
const uint32_t* GifStandardPalette();
// Writes Graphic (any pixel format, not empty) to Stream.
void WriteGif(const TDibGraphic& Graphic, TStream& Stream);
// Writes through a temporary file that replaces FileName only when complete.
void SaveGifFile(const TDibGraphic& Graphic, const std::string& FileName);

}  // namespace vev
