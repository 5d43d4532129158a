// Numbers in either byte order, and the one bounds-checked reader every
// container walker of this folder reads through.
//
// A TByteReader sees a block of bytes (a string's, or a whole stream's) as
// positions 0 to Size(). Every position and count is checked with 64-bit
// arithmetic before anything is read or allocated, so that an offset plus a
// count taken from a hostile file can neither wrap around nor reach past the
// end. It also keeps the set of positions already visited, against chains of
// offsets that lead back to where they started.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/Stream.h"

namespace vev {

// Numbers at P, big-endian ("Motorola") or little-endian ("Intel").
uint16_t Get16(const uint8_t* P, bool Motorola);
uint32_t Get32(const uint8_t* P, bool Motorola);
// Appends a number in that order.
void Put16(std::string& Out, uint16_t Value, bool Motorola);
void Put32(std::string& Out, uint32_t Value, bool Motorola);

class TByteReader {
 public:
  // The bytes must outlive the reader.
  explicit TByteReader(std::string_view Bytes, bool Motorola = false);
  // The whole stream, position 0 to its size when the reader is made.
  explicit TByteReader(TStream& Stream, bool Motorola = false);

  uint64_t Size() const { return FSize; }
  bool Motorola() const { return FMotorola; }
  void SetMotorola(bool Value) { FMotorola = Value; }

  // True when Count bytes from Pos lie wholly inside.
  bool Inside(uint64_t Pos, uint64_t Count) const { return Pos <= FSize && Count <= FSize - Pos; }
  // Count bytes at Pos into Out; false (Out untouched) when they are not all inside.
  bool Read(uint64_t Pos, uint64_t Count, std::string& Out) const;
  // The byte or number at Pos, in the reader's order; none when outside.
  std::optional<uint8_t> U8(uint64_t Pos) const;
  std::optional<uint16_t> U16(uint64_t Pos) const;
  std::optional<uint32_t> U32(uint64_t Pos) const;

  // Marks Pos visited; false when it already was.
  bool FirstVisit(uint64_t Pos) { return FVisited.insert(Pos).second; }
  bool Visited(uint64_t Pos) const { return FVisited.count(Pos) > 0; }

 private:
  std::string_view FBytes;
  TStream* FStream = nullptr;
  uint64_t FSize = 0;
  bool FMotorola = false;
  std::set<uint64_t> FVisited;
};

}  // namespace vev
