// One record of a metafile as a bounded view: every read checks its offset
// against the record's size and gives 0 beyond it, so a short record can
// never lead outside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/FormatStreams.h"

namespace vev {

struct TMetaRecord {
  const uint8_t* Data = nullptr;
  size_t Size = 0;

  // True when N bytes from Offset lie within the record.
  bool Has(size_t Offset, size_t N) const { return Offset <= Size && N <= Size - Offset; }
  uint32_t U32(size_t Offset) const { return Has(Offset, 4) ? GetLE32(Data + Offset) : 0; }
  int32_t I32(size_t Offset) const { return static_cast<int32_t>(U32(Offset)); }
  uint16_t U16(size_t Offset) const { return Has(Offset, 2) ? GetLE16(Data + Offset) : 0; }
  int16_t I16(size_t Offset) const { return static_cast<int16_t>(U16(Offset)); }
  uint8_t U8(size_t Offset) const { return Has(Offset, 1) ? Data[Offset] : 0; }
};

// UTF-8 of Count UTF-16 little-endian code units at P (unpaired surrogates
// become U+FFFD).
std::string Utf16LeToUtf8(const uint8_t* P, size_t Count);
// UTF-8 of Count bytes of Windows-1252 text at P, up to the first 0.
std::string AnsiToUtf8(const uint8_t* P, size_t Count);

}  // namespace vev
