// The VEV operation from files to a file without holding the pictures: both
// versions are read and the result written a band of rows at a time
// (TDynamicRangeStream), the result through a temporary file renamed over
// OutFile only when it is complete. A JPEG result carries the dark file's
// EXIF and IPTC as the image item's save writes them; the other formats the
// band road writes (PPM) carry none, as there.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Object.h"

namespace vev {

struct TDynamicRangeFiles {
  std::string DarkFile;
  std::string LightFile;  // empty: both versions derived from DarkFile
  std::string OutFile;
  uint8_t Value = 64;
  uint8_t Method = 0;
  int Quality = 90;  // of a JPEG result, 1..100
  TProgressEvent OnProgress;

  // Writes the result and returns true; returns false, having read no
  // pixel and written nothing, when this road does not apply: a version in
  // a format (or a variant of it) that cannot be read row by row, versions
  // of different sizes, a result format without a row writer, or metadata
  // only the whole-image save can write. Errors raise with one line naming
  // the file: "Cannot read "F": ..." or "Cannot write "F": ...".
  bool Run();
};

}  // namespace vev
