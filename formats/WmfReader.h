// Placeable Windows metafiles (WMF): a 22-byte placeable header (key
// 9AC6CDD7, the picture's bounding box in logical units and the units per
// inch), the 18-byte metafile header (the size of the object table), then
// records of a 32-bit size in 16-bit words, a 16-bit function and its
// parameters, ended by a record of function 0. The picture is the bounding
// box at 96 pixels per inch.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/MetaFilePlayer.h"

namespace vev {

struct TWmfHeader {
  int Width = 0, Height = 0;  // the picture in pixels
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  uint16_t Objects = 0;
  size_t RecordsAt = 0;
};

bool IsPlaceableWmf(const uint8_t* Data, size_t Size);
// The headers of a placeable WMF; EInvalidGraphic for damaged headers or a
// picture outside the image limits.
TWmfHeader ReadWmfHeader(const std::vector<uint8_t>& Data);
// Plays the records (up to kMaxMetaFileRecords) on a player whose device
// units are the raster's pixels.
void PlayWmf(const std::vector<uint8_t>& Data, const TWmfHeader& Header, TMetaFilePlayer& Player);

}  // namespace vev
