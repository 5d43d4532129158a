// The image item's window on a file's EXIF and IPTC. The readers and writers
// live in the metadata layer above this one, which fills these hooks at
// start-up; without them an item finds no metadata and saves plainly.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "raster/DibGraphic.h"

namespace vev {

// The metadata of one source file, read before a save and written with the
// saved picture.
class TMetadataCarrier {
 public:
  virtual ~TMetadataCarrier() = default;
  virtual bool ExifRead() const = 0;
  virtual bool IptcRead() const = 0;
  // Writes Instance, a graphic of Destination's format holding the picture,
  // to Destination with the EXIF (KeepEXIF, its size fields following the
  // picture) and the IPTC (KeepIPTC) read. Raises when the format cannot carry
  // them; the caller then saves plainly.
  virtual void Write(TDibGraphic& Instance, bool KeepIPTC, bool KeepEXIF,
                     const std::string& Destination) = 0;
  // What Write puts in front of a JPEG picture's own segments (SOI, the kept
  // EXIF or APP0, IPTC and comment), for a picture of Width x Height written
  // elsewhere; false when Write would not write a plain JPEG this way.
  virtual bool JpegHeader(bool KeepIPTC, bool KeepEXIF, int Width, int Height,
                          std::string& Header) {
    (void)KeepIPTC, (void)KeepEXIF, (void)Width, (void)Height, (void)Header;
    return false;
  }
};

struct TMetadataServices {
  // The formatted text of the EXIF tag of that name (the EXIF table's name);
  // false when the file or the tag cannot be read.
  std::function<bool(const std::string& FileName, const std::string& TagName, std::string& Text)>
      ReadExifText;
  std::function<bool(const std::string& FileName)> HasExif;
  // The EXIF summary line of the file (camera, date, exposure); empty
  // without EXIF.
  std::function<std::string(const std::string& FileName)> ExifSummaryLine;
  // Removes the EXIF data from the file; false when nothing was written.
  std::function<bool(const std::string& FileName)> RemoveExif;
  // The metadata of a file, or none when it has no EXIF.
  std::function<std::unique_ptr<TMetadataCarrier>(const std::string& FileName)> ReadMetadata;
  // Sets the EXIF tag of that name (a 16- or 32-bit number) in a JPEG file;
  // false when the tag is absent or nothing was written.
  std::function<bool(const std::string& FileName, const std::string& TagName, int Value)>
      SetExifNumber;
  // The JPEG bytes of the file's EXIF thumbnail; false when it has none.
  std::function<bool(const std::string& FileName, std::string& Jpeg)> ReadExifThumbnail;
  // Puts Jpeg in place of the EXIF thumbnail of a JPEG or TIFF file that has
  // EXIF (a thumbnail directory is added when there is none) and writes the
  // file back; false when nothing was written.
  std::function<bool(const std::string& FileName, const std::string& Jpeg)> WriteExifThumbnail;
  // The value of tag 274 (Orientation); false when the file has none.
  std::function<bool(const std::string& FileName, int& Value)> ReadOrientation;
  // Sets tag 274 (added to the first directory when missing) and writes the
  // file back; false when nothing was written.
  std::function<bool(const std::string& FileName, int Value)> WriteOrientation;
};

// Installs the hooks; returns the previous ones.
TMetadataServices SetMetadataServices(TMetadataServices Services);
// A copy of the hooks in place.
TMetadataServices MetadataServices();

}  // namespace vev
