// The camera makers' notes (EXIF tag 927C). TmsInfo recognises the maker from
// the EXIF make, picks the note's layout and tag table (MakerNoteLayouts.h,
// MakerNoteTags.h) and decodes the note's directory: each entry of the table
// becomes a TTagEntry of the decoder (SourceId 1, group "MakerNotes") and a
// line of its maker-note dump; the Canon setting arrays add one entry per
// named setting.
//
// The note is read inside the EXIF block: every position and count is checked
// before it is read. A directory that does not lie wholly inside the note is
// skipped, as is an entry whose value lies outside the block; each skip leaves
// a warning with the decoder. Nothing raises.
#pragma once

#include <cstdint>
#include <string>

#include "metadata/ExifData.h"
#include "metadata/MakerNoteLayouts.h"

namespace vev {

class TByteReader;
class TTiffDirectoryWalker;
struct TTiffEntry;

class TmsInfo {
 public:
  TmsInfo(bool TiffBased, TImageInfo& Info);

  // Decodes Info's maker note; true when the make was recognised and the
  // note's directory decoded.
  bool Decode();

  // The upper-cased make once recognised ("NIKON CORPORATION").
  const std::string& Make() const { return FMake; }

 private:
  bool Locate(const TMakerNoteLayout& Layout);
  bool DecodeDirectory(const TMakerNoteLayout& Layout);
  void DecodeEntry(TTiffDirectoryWalker& W, const TTiffEntry& Entry, TMakerTable Table);
  TTagEntry MakeEntry(const TTiffEntry& Entry, const TTagEntry* Row, std::string Raw) const;
  std::string ExpandCanonEntry(const TTagEntry& E, const std::string& Text);

  bool FTiffBased;
  TImageInfo& FInfo;
  std::string FMake;
  uint64_t FNotePos = 0;   // of the note in the block
  uint64_t FOrigin = 0;    // where the note's value offsets count from
  bool FMotorola = false;  // the note's byte order
};

// The decoder as the EXIF reader calls it at tag 927C.
bool DecodeMakerNote(TImageInfo& Info);

// Installs DecodeMakerNote into the EXIF reader, and removes it again.
void InstallMakerNoteDecoder();
void RemoveMakerNoteDecoder();

}  // namespace vev
