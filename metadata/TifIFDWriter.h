// Writes directories of the editable structure at the end of a stream, each
// after its values and thumbnail, in the stream's byte order; the caller links
// them. Positions count from the block's base and stay below 4 GB.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "metadata/TifIFD.h"
#include "platform/Stream.h"

namespace vev {

class TTifIFDWriter {
 public:
  // ForJpeg leaves out what an APP1 segment cannot hold (values and
  // thumbnails over 64 KiB).
  TTifIFDWriter(TStream& S, int64_t Base, bool Motorola, bool ForJpeg)
      : FS(S), FBase(Base), FMotorola(Motorola), FForJpeg(ForJpeg) {}

  // Writes the values, the thumbnail and then the directory itself, leaving
  // out the tags in Skip; returns the directory's position and, in LinkPos,
  // the absolute position of its next-directory link.
  uint32_t WriteIFD(TTifIFD& IFD, const std::set<uint16_t>& Skip, int64_t& LinkPos);
  // Writes Value at the absolute position AbsPos, then goes back to the end.
  void Patch32(int64_t AbsPos, uint32_t Value);
  // Appends bytes at an even position; returns that position counted from Base.
  uint32_t Append(const std::string& Bytes);

 private:
  TStream& FS;
  int64_t FBase;
  bool FMotorola;
  bool FForJpeg;
};

}  // namespace vev
