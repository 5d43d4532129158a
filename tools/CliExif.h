// vev-cli exif FILE: a photo's decoded metadata as a JSON array, one object
// per tag, in the order the reader found them (IFD0 with its EXIF, GPS and
// Interop directories, then IFD1, then the IPTC records):
//
//   {"group": "EXIF", "tag": 33434, "name": "ExposureTime", "type": 5,
//    "count": 1, "raw": [1, 60], "value": "1/60 sec"}
//
// group  "IFD0", "EXIF", "GPS", "Interop", "IFD1", "IPTC"; "MakerNotes" for
//        the entries of the camera maker's note.
// tag    the tag number; IPTC records give "record:dataset" ("2:25").
// type   the TIFF data type (1 byte ... 12 double); IPTC records are texts: 2.
// count  the number of stored elements; 0 for a value the reader derived
//        itself (the 35 mm focal length), whose raw is [].
// raw    the stored value: an array of numbers for the numeric types
//        (rationals as numerator, denominator pairs, flattened; signed types
//        signed; floats as numbers, null when not finite), the text for ASCII
//        (up to its first zero byte), lower-case hex for undefined bytes. IPTC
//        records give their text (repeated datasets joined by ","). Maker-note
//        entries give their stored value the same way, read in the note's own
//        byte order; the settings unpacked from a note's arrays (count 0) give
//        their text.
// value  the formatted text of the reader's tables.
//
// Texts are bytes; bytes that are not valid UTF-8 are written as \u00XX of
// the byte, so that the output always parses.
#pragma once

#include <iosfwd>
#include <string>

#include "metadata/ExifTags.h"

namespace vev {

// Prints FileName's metadata to Out ("[]" when it has none) and the reader's
// warnings about malformed data to Err; exit code 0. A missing or unreadable
// file raises Exception with one line naming it.
int CommandExif(const std::string& FileName, std::ostream& Out, std::ostream& Err);

// A JSON string literal of Bytes (quotes included).
std::string JsonBytesString(const std::string& Bytes);

// The JSON of a decoded tag's stored value ("raw" above); Motorola is the
// byte order of the block the tag came from (a maker-note entry that names
// its own order is read in that).
std::string ExifRawJson(const TTagEntry& Entry, bool Motorola);

// Number of stored elements of a decoded tag.
uint32_t ExifElementCount(const TTagEntry& Entry);

}  // namespace vev
