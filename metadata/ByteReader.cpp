/*
 * Builds and reads fixed-width numbers one byte at a time, so the host's own byte order plays no
 * part. TByteReader reads either from a borrowed string view or from a stream. Every read passes
 * through Inside, so that no byte past Size is touched and a failure yields none instead of a
 * partial value.
 */
#include "metadata/ByteReader.h"

#include <algorithm>

namespace vev {

uint16_t Get16(const uint8_t* P, bool Motorola) {
  // Example: the bytes 12 34 read as 0x1234 in Motorola order and as 0x3412 in Intel order.
  return Motorola ? static_cast<uint16_t>(P[0] << 8 | P[1])
                  : static_cast<uint16_t>(P[1] << 8 | P[0]);
}

uint32_t Get32(const uint8_t* P, bool Motorola) {
  return Motorola ? (uint32_t{P[0]} << 24 | uint32_t{P[1]} << 16 | uint32_t{P[2]} << 8 | P[3])
                  : (uint32_t{P[3]} << 24 | uint32_t{P[2]} << 16 | uint32_t{P[1]} << 8 | P[0]);
}

void Put16(std::string& Out, uint16_t Value, bool Motorola) {
  const char High = static_cast<char>(Value >> 8);
  const char Low = static_cast<char>(Value & 0xFF);
  Out += Motorola ? High : Low;
  Out += Motorola ? Low : High;
}

void Put32(std::string& Out, uint32_t Value, bool Motorola) {
  // Each half goes through Put16 in the same order: 0x11223344 becomes 11 22 33 44 in Motorola
  // order and 44 33 22 11 in Intel order.
  const auto High = static_cast<uint16_t>(Value >> 16);
  const auto Low = static_cast<uint16_t>(Value & 0xFFFF);
  Put16(Out, Motorola ? High : Low, Motorola);
  Put16(Out, Motorola ? Low : High, Motorola);
}

TByteReader::TByteReader(std::string_view Bytes, bool Motorola)
    : FBytes(Bytes), FSize(Bytes.size()), FMotorola(Motorola) {}

TByteReader::TByteReader(TStream& Stream, bool Motorola)
    : FStream(&Stream),
      FSize(static_cast<uint64_t>(std::max<int64_t>(Stream.Size(), 0))),
      FMotorola(Motorola) {}

bool TByteReader::Read(uint64_t Pos, uint64_t Count, std::string& Out) const {
  if (!Inside(Pos, Count)) return false;
  if (!FStream) {
    Out.assign(FBytes.substr(static_cast<size_t>(Pos), static_cast<size_t>(Count)));
    return true;
  }
  // The stream is read into a temporary buffer, so Out keeps its old contents when the read comes
  // back short; a read moves the stream's position.
  std::string Bytes(static_cast<size_t>(Count), '\0');
  // A zero count yields an empty string without seeking the stream.
  if (Count > 0) {
    FStream->SetPosition(static_cast<int64_t>(Pos));
    if (FStream->Read(Bytes.data(), static_cast<int64_t>(Count)) != static_cast<int64_t>(Count))
      return false;
  }
  Out = std::move(Bytes);
  return true;
}

std::optional<uint8_t> TByteReader::U8(uint64_t Pos) const {
  std::string B;
  if (!Read(Pos, 1, B)) return std::nullopt;
  return static_cast<uint8_t>(B[0]);
}

std::optional<uint16_t> TByteReader::U16(uint64_t Pos) const {
  std::string B;
  if (!Read(Pos, 2, B)) return std::nullopt;
  return Get16(reinterpret_cast<const uint8_t*>(B.data()), FMotorola);
}

std::optional<uint32_t> TByteReader::U32(uint64_t Pos) const {
  std::string B;
  if (!Read(Pos, 4, B)) return std::nullopt;
  return Get32(reinterpret_cast<const uint8_t*>(B.data()), FMotorola);
}

}  // namespace vev
