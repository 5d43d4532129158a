// Enhanced metafiles (EMF): a header record, then records of a 32-bit type
// and a 32-bit size (a multiple of 4, the header included), ended by an EOF
// record. The picture is the header's frame (hundredths of a millimetre) at
// 96 pixels per inch; the reference device's size in pixels and millimetres
// gives the device units' resolution.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/MetaFilePlayer.h"

namespace vev {

struct TEmfHeader {
  int Width = 0, Height = 0;           // the picture in pixels
  double FrameLeft = 0, FrameTop = 0;  // the frame's corner in device units
  double FrameWidth = 1, FrameHeight = 1;
  double PxPerMmX = 1, PxPerMmY = 1;  // device units per millimetre
};

// True when Data starts with an EMF header record (type 1, " EMF" at offset 40).
bool IsEmf(const uint8_t* Data, size_t Size);
// The header of an EMF; EInvalidGraphic for a damaged header or a picture
// outside the image limits.
TEmfHeader ReadEmfHeader(const std::vector<uint8_t>& Data);
// Plays the records after the header (up to kMaxMetaFileRecords).
void PlayEmf(const std::vector<uint8_t>& Data, TMetaFilePlayer& Player);

}  // namespace vev
