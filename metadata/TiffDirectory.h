// The one walker over TIFF image file directories, shared by the container
// editor (TTif) and the EXIF reader (TImageInfo).
//
// Directory at Pos: count (16), count x 12-byte entries, next-directory link (32).
// Entry: tag (16), data type (16), component count (32), then the value when
// it fits 4 bytes, else its offset (32) counted from the block's base.
//
// The walker reads through a TByteReader: every position is checked before it
// is read, a directory already opened is not opened again (the reader's
// visited set), and the number of directories opened is capped. It decides
// nothing about the values: its callers keep, convert or skip them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "metadata/ByteReader.h"

namespace vev {

// Bytes of one component of a TIFF data type (1 to 12): 1, 1, 2, 4, 8, 1, 1,
// 2, 4, 8, 4, 8; 0 for any other number.
int TiffTypeSize(int Type);

struct TTiffEntry {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  uint64_t Pos = 0;        // of the 12-byte entry
  uint64_t ValueSize = 0;  // Count x the type's size (0 for an unknown type)
  uint64_t ValuePos = 0;   // inside the entry when ValueSize <= 4, else base + offset
};

struct TTiffDirectory {
  uint64_t Pos = 0;
  uint16_t Count = 0;   // entries the directory declares
  uint16_t Inside = 0;  // of them, those lying wholly inside the bytes
  bool Complete() const { return Inside == Count; }
};

enum class TTiffOpening {
  toOpened,   // the count is inside; Inside entries can be read
  toVisited,  // the directory was opened before
  toTooMany,  // the cap on directories is reached
  toOutside   // its count does not lie inside the bytes
};

class TTiffDirectoryWalker {
 public:
  // Offsets of values count from Base; at most MaxDirectories are opened.
  TTiffDirectoryWalker(TByteReader& Reader, uint64_t Base, int MaxDirectories);

  TByteReader& Reader() const { return FReader; }
  uint64_t Base() const { return FBase; }

  // Opens the directory at the absolute position Pos: checks the cap, then
  // the visited set, then that its count lies inside.
  TTiffOpening Open(uint64_t Pos, TTiffDirectory& Dir);
  // Entry Index (below Dir.Inside) of an opened directory.
  TTiffEntry Entry(const TTiffDirectory& Dir, uint16_t Index) const;
  // The link after a complete directory; none when the directory is cut short
  // or the link lies outside.
  std::optional<uint32_t> NextLink(const TTiffDirectory& Dir) const;
  // The value's bytes; false when they do not all lie inside.
  bool ReadValue(const TTiffEntry& Entry, std::string& Out) const;

 private:
  TByteReader& FReader;
  uint64_t FBase;
  int FMaxDirectories;
  int FOpened = 0;
};

}  // namespace vev
