// The image item's metadata work, done with this layer's readers and writers:
// single EXIF values read through the container editor and the EXIF table,
// EXIF removed or a number in it changed, IPTC records read and written, and
// a source file's metadata carried into a saved picture. InitializeMetadata
// installs these as the image item's hooks and the IPTC services.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/IPTCTags.h"
#include "model/MetadataServices.h"

namespace vev {

// The text of the EXIF tag of that name, formatted as the EXIF table says:
// the tag's value text, then its formatter, its decode table ("code:text"
// pairs) or its format pattern. For a missing ISO speed of a camera whose
// make is "NIKON CORPORATION" the maker note's ISO entry is used.
bool ReadExifTagText(const std::string& FileName, const std::string& TagName, std::string& Text);
bool FileHasExif(const std::string& FileName);
// The EXIF summary line of the file; empty without EXIF or when it cannot be read.
std::string FileExifSummaryLine(const std::string& FileName);
// Strips the EXIF data and writes the file back; false when there was none
// or it could not be written (the file is then unchanged).
bool RemoveFileExif(const std::string& FileName);
// Sets the 16- or 32-bit EXIF tag of that name in a JPEG or TIFF file, the
// rest of the metadata left as it was; false when the tag is absent or of
// another width, or the file could not be written.
bool SetFileExifNumber(const std::string& FileName, const std::string& TagName, int Value);
// The file's EXIF thumbnail through the container editor (see MetadataServices.h).
bool ReadFileExifThumbnail(const std::string& FileName, std::string& Jpeg);
bool WriteFileExifThumbnail(const std::string& FileName, const std::string& Jpeg);
// Tag 274 of the file (see MetadataServices.h).
bool ReadFileOrientation(const std::string& FileName, int& Value);
bool WriteFileOrientation(const std::string& FileName, int Value);
// The EXIF and IPTC of a file, ready to go with a saved picture; none when it
// has neither.
std::unique_ptr<TMetadataCarrier> ReadFileMetadata(const std::string& FileName);

// The IPTC dataset table as the image model's IPTC tags know it (record 2).
std::vector<TIPTCTableEntry> IptcTableForTags();
// A file's IPTC record (repeated datasets merged with ","); false when the
// file cannot be read.
bool ReadFileIptc(const std::string& FileName, std::vector<TIPTCFileTag>& Tags);
// Replaces a file's IPTC record (values of the repeatable datasets split at
// ","), keeping the file's last-write time; false when nothing was written.
bool WriteFileIptc(const std::string& FileName, const std::vector<TIPTCFileTag>& Tags);

}  // namespace vev
