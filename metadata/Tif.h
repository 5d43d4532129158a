// The editable metadata structure of a TIFF-based or JPEG file: the TIFF
// directories and their tags, the EXIF, interoperability and maker-note
// directories, the IPTC datasets as a directory of their own, and the
// Photoshop image resources. Reads TIFF files, TIFF-based RAW files and the
// APP1/APP13 segments of JPEG files; writes back into a JPEG by rebuilding its
// segments and into a TIFF by appending new directories.
//
// Layout of a TIFF block (offsets count from its first byte, "B"):
//   0  "II" (Intel, little-endian) or "MM" (Motorola, big-endian)
//   2  42 (16 bits)                     4  offset of the first directory (32)
// Directory: count (16), count x 12-byte entries, next-directory offset (32).
// Entry: tag (16), data type (16), component count (32), then the value when
// it fits 4 bytes, else the offset of the value.
//
// The tags and directories are in TifIFD.h, the JPEG segments in
// JpgMarkers.h, the Photoshop resources and IPTC datasets in IptcResources.h;
// directories are read by TTifIFDReader and written by TTifIFDWriter.
//
// Reading never trusts the file: every offset and count is checked against the
// stream before anything is allocated or read, directory chains that come back
// to a directory already read stop, and the number of directories and tags is
// capped. A bad entry is skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "metadata/IptcResources.h"
#include "metadata/JpgMarkers.h"
#include "metadata/TifIFD.h"
#include "metadata/TifIFDReader.h"
#include "model/core/XOMObject.h"
#include "platform/Stream.h"

namespace vev {

// The metadata structure of one file.
class TTif : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TTif();
  ~TTif() override;

  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  TTifByteOrder ByteOrder() const { return FByteOrder; }
  void SetByteOrder(TTifByteOrder Value) { FByteOrder = Value; }
  TTifIFDs* IFDs() const { return FIFDs.get(); }
  TTifIFD* ExifIFD() const { return FExifIFD.get(); }
  TTifIFD* ExifInterIFD() const { return FExifInterIFD.get(); }
  TTifIFD* ExifMarkerNotesIFD() const { return FExifMarkerNotesIFD.get(); }
  TTifIFD* IPTCIFD() const { return FIPTCIFD.get(); }
  // The GPS directory (tag 34853), read and written like the EXIF directory.
  TTifIFD* GPSIFD() const { return FGPSIFD.get(); }
  TIPTCResources* IPTCResources() const { return FIPTCResources.get(); }

  // Reads the file named by FileName; a missing file changes nothing. Quiet
  // swallows errors ("Invalid TIF file.", "Invalid JPG file.", I/O errors),
  // keeping what was read before the error.
  void LoadFromFile(bool Quiet = true);
  // Reads a whole file's bytes from a stream; Ext (".jpg", ".crw", ...) picks
  // the special cases that a file name's extension picks in LoadFromFile.
  // Raises on a bad header; bad entries inside are skipped.
  void LoadFromStream(TStream& S, const std::string& Ext);
  // Reads a TIFF block that starts at Base in S (offsets count from Base).
  void LoadTiffFromStream(TStream& S, int64_t Base);
  // Writes the structure back into the file through a temporary file renamed
  // over it; the original stays untouched and the error is raised on failure.
  // Files that cannot take it (RAW kinds, read-only, neither JPEG nor TIFF)
  // raise Exception and are not touched.
  void SaveToFile();
  // What SaveToFile writes: the whole file Original (a JPEG or a TIFF) with
  // this structure written into it, put into Out. Raises when it cannot.
  void WriteIntoFile(TStream& Original, TStream& Out);
  // A complete TIFF block in the given order (tboUnknown counts as Intel).
  // UpdateIPTC writes IPTCIFD into tag 33723 first.
  void WriteTiffBlock(TStream& S, TTifByteOrder Order, bool UpdateIPTC);
  // Carries the EXIF directories, IPTC, thumbnail and the camera tags into Target.
  void CopyMetadataTo(TTif& Target);

  // Main directories in order, then ExifIFD, ExifInterIFD, ExifMarkerNotesIFD,
  // IPTCIFD and GPSIFD; none when absent.
  TTifTag* FindTag(uint16_t Number) const;
  std::string CameraMake() const;
  bool HasExif() const;
  bool HasIptc() const;
  bool HasThumbnail() const;
  std::string GetThumbnail() const;
  // The first tag of that number in the main directories only.
  TTifTag* FindMainTag(uint16_t Number) const;
  // Decodes the maker note (or the given tag) into ExifMarkerNotesIFD.
  void LoadMakerNotes(uint16_t Tag = ttMakerNote);
  void StripExif();
  // Empties every directory and resource.
  void ClearAll();

  // Limits of reading, against hostile files.
  static constexpr int MaxIFDs = TTifIFDReader::MaxIFDs;
  static constexpr int MaxEntriesPerIFD = TTifIFDReader::MaxEntriesPerIFD;
  static constexpr int MaxTotalTags = TTifIFDReader::MaxTotalTags;

 private:
  std::string FFileName;
  TTifByteOrder FByteOrder = tboUnknown;
  std::unique_ptr<TTifIFDs> FIFDs;
  std::unique_ptr<TTifIFD> FExifIFD, FExifInterIFD, FExifMarkerNotesIFD, FIPTCIFD, FGPSIFD;
  std::unique_ptr<TIPTCResources> FIPTCResources;
};

// The text written into the Software tag when a file is saved.
inline constexpr const char* TifSoftwareText = "lumora - Image Manager and Web Publisher";

}  // namespace vev
