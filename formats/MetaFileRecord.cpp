/*
 * Turns metafile text into UTF-8, joining UTF-16 little-endian surrogate pairs and looking up
 * Windows-1252 bytes 0x80 to 0x9F in a table; both conversions stop at a zero unit and share one
 * encoder.
 */
#include "formats/MetaFileRecord.h"

namespace vev {

namespace {

// Encodes one code point in one to four bytes by its range: 0xE9 becomes 0xC3 0xA9, its upper bits
// in the lead byte and its lower six after 0x80.
void AppendUtf8(std::string& Out, uint32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | C >> 6);
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | C >> 12);
    Out += static_cast<char>(0x80 | (C >> 6 & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | C >> 18);
    Out += static_cast<char>(0x80 | (C >> 12 & 0x3F));
    Out += static_cast<char>(0x80 | (C >> 6 & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

// Windows-1252's characters 0x80 to 0x9F (0 where none is defined).
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::string Utf16LeToUtf8(const uint8_t* P, size_t Count) {
  std::string Out;
  for (size_t I = 0; I < Count; ++I) {
    uint32_t C = GetLE16(P + 2 * I);
    if (C == 0) break;
    // A high surrogate joins the next unit only when that unit is a low surrogate: D83D then DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (C >= 0xD800 && C < 0xDC00 && I + 1 < Count) {
      const uint32_t Low = GetLE16(P + 2 * (I + 1));
      if (Low >= 0xDC00 && Low < 0xE000) {
        C = 0x10000 + ((C - 0xD800) << 10) + (Low - 0xDC00);
        ++I;
      }
    }
    AppendUtf8(Out, C >= 0xD800 && C < 0xE000 ? 0xFFFD : C);
  }
  return Out;
}

std::string AnsiToUtf8(const uint8_t* P, size_t Count) {
  std::string Out;
  for (size_t I = 0; I < Count && P[I] != 0; ++I) {
    const uint8_t C = P[I];
    // Bytes from 0xA0 up keep their value as the code point; table entries of 0 become U+FFFD
    // below.
    const uint32_t U = C >= 0x80 && C < 0xA0 ? kCp1252High[C - 0x80] : C;
    AppendUtf8(Out, U == 0 ? 0xFFFD : U);
  }
  return Out;
}

}  // namespace vev
