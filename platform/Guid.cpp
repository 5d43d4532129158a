#include "platform/Guid.h"

#include <array>
#include <cstdint>
#include <random>

namespace vev {

std::string CreateGuidString() {
  // A new device each time: no state to share between threads or to copy into a forked child.
  std::random_device Device;
  std::array<uint8_t, 16> Bytes{};
  for (size_t I = 0; I < Bytes.size(); I += 4) {
    const uint32_t R = Device();
    for (size_t K = 0; K < 4; ++K) Bytes[I + K] = static_cast<uint8_t>(R >> (8 * K));
  }
  Bytes[6] = static_cast<uint8_t>((Bytes[6] & 0x0F) | 0x40);  // version 4
  Bytes[8] = static_cast<uint8_t>((Bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char kHex[] = "0123456789ABCDEF";
  std::string Result = "{";
  for (size_t I = 0; I < Bytes.size(); ++I) {
    if (I == 4 || I == 6 || I == 8 || I == 10) Result += '-';
    Result += kHex[Bytes[I] >> 4];
    Result += kHex[Bytes[I] & 0x0F];
  }
  return Result + "}";
}

}  // namespace vev
