// Where a camera maker's note keeps its directory and how its values are
// found: chosen from the EXIF make (its first five characters, upper-cased),
// and for Nikon from the EXIF version, the model and the note's own header.
//
//   make    note                                   table        directory  offsets from      order
//   NIKON   "Nikon" 0 version, TIFF header at 10   Nikon newer  18         note byte 10      "MM"
//   at 10: Motorola, else Intel NIKON   plain directory                        Nikon newer  0 EXIF
//   TIFF header  the block's NIKON   "Nikon", older cameras                 Nikon older  8 EXIF
//   TIFF header  the block's OLYMP   8-byte header                          Olympus      8 EXIF
//   TIFF header  the block's CASIO   plain directory                        Casio        0 EXIF
//   TIFF header  the block's FUJIF   "FUJIFILM" and a 32-bit offset         Fuji         12 note
//   byte 0       Intel CANON   plain directory                        Canon        0          EXIF
//   TIFF header  the block's SEIKO   8-byte header                          Seiko        8 EXIF
//   TIFF header  the block's SANYO   8-byte header                          Sanyo        8 EXIF
//   TIFF header  the block's MINOL   plain directory                        Minolta      0 EXIF
//   TIFF header  the block's
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "metadata/MakerNoteTags.h"

namespace vev {

enum class TNoteOffsetBase { obExifHeader, obNote };
enum class TNoteByteOrder { boBlock, boIntel, boMotorola };

struct TMakerNoteLayout {
  TMakerTable Table = TMakerTable::mtCanon;
  uint64_t DirectoryPos = 0;  // in the note
  TNoteOffsetBase Base = TNoteOffsetBase::obExifHeader;
  uint64_t BaseInNote = 0;  // where offsets count from, for obNote
  TNoteByteOrder Order = TNoteByteOrder::boBlock;
};

// What the choice depends on.
struct TMakerNoteFacts {
  std::string Make;
  std::string Model;
  std::string ExifVersion;  // "0220", or empty when the block has none
  std::string Note;
  bool TiffBased = false;
};

// The maker's first five characters, upper-cased ("Nikon Corporation" gives "NIKON").
std::string MakerPrefix(const std::string& Make);

// Whether a Nikon note is of the newer kind: an EXIF version above "0210";
// without a version, a D-series model ("NIKON D70": the character after the
// first space) whose file is TIFF-based or whose note has "MM" at byte 10.
bool IsNewerNikonNote(const TMakerNoteFacts& Facts);

// The layout for the make; none when the make is not recognised.
std::optional<TMakerNoteLayout> ChooseMakerNoteLayout(const TMakerNoteFacts& Facts);

}  // namespace vev
