// The image tags: an image item's file name, photo date, sizes, EXIF and IPTC
// values and user fields as tags of a text template ("%FileName",
// "%yyyy", "%ImageNumber", "%exif:Model", "%iptc:ByLine" ...), and the
// conditional tags that keep text only for images with or without EXIF or
// IPTC ("%EXIFExists" ... "%/EXIFExists").
#pragma once

#include <string>
#include <vector>

namespace vev {

class TImageItem;

// The tag names, in the order their values are computed.
const std::vector<std::string>& ImageTagNames();
// The values of Item, parallel to ImageTagNames().
std::vector<std::string> ImageTagValues(const TImageItem& Item, int NumberOffset, int NumberLength);

// The item's index in its class plus NumberOffset, padded on the left with
// "0" to NumberLength, or when that is 0 (or below) to the digits of its
// class's item count. An item in no class counts as the first of one.
// Padding stops at 255 characters.
std::string ImageNumberText(const TImageItem& Item, int NumberOffset, int NumberLength);

// The image tags of Item substituted into Template ("%exif:" and "%iptc:"
// tags only when the item has a file), conditional blocks removed, blanks
// trimmed and a final CR LF removed.
std::string FillTemplate(const TImageItem& Item, const std::string& Template, int NumberOffset,
                         int NumberLength);

}  // namespace vev
