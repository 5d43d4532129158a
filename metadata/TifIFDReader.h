// Reads the directories of one TIFF block into the editable structure's
// directories, through the TIFF directory walker. It keeps the tags of known
// types whose values lie inside, converts them to Intel order, reads the
// thumbnail a directory points at, and caps what a hostile file can make it
// read: entries per directory, tags in all, and value bytes (a budget).
#pragma once

#include <cstdint>

#include "metadata/ByteReader.h"
#include "metadata/TifIFD.h"
#include "metadata/TiffDirectory.h"
#include "platform/Stream.h"

namespace vev {

class TTifIFDReader {
 public:
  // Limits of reading, against hostile files.
  static constexpr int MaxIFDs = 64;
  static constexpr int MaxEntriesPerIFD = 2048;
  static constexpr int MaxTotalTags = 16384;
  // Directories opened by one reader at most: the main chain, and the EXIF,
  // GPS and interoperability directories each main directory may point at.
  static constexpr int MaxDirectories = 4 * MaxIFDs;

  // Offsets count from Base in S; Budget caps the value bytes read in all.
  TTifIFDReader(TStream& S, int64_t Base, bool Motorola, uint64_t Budget);

  // True when the directory at Base + Offset was read already.
  bool Visited(uint32_t Offset) const;
  // Reads the directory at Base + Offset into IFD; returns the next-directory
  // link (0 when there is none or the directory could not be read).
  // Readable tells whether a directory was found there at all.
  uint32_t ReadIFD(uint32_t Offset, TTifIFD& IFD, bool* Readable = nullptr);

 private:
  void ReadEntry(const TTiffEntry& E, TTifIFD& IFD);
  void ReadThumbnail(TTifIFD& IFD);

  TByteReader FReader;
  TTiffDirectoryWalker FWalker;
  uint64_t FBytesLeft;
  int FTotalTags = 0;
};

}  // namespace vev
