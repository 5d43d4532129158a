// The formatters of the makers' note tables: the Nikon colour mode and lens
// texts, and the Canon setting arrays, whose elements each become one named
// entry of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vev {

// A quoted mode text ("MODE1   ") as its description: "MODE1" gives
// "Mode1 (sRGB)", "MODE2" "Mode 2 (Adobe RGB)", "MODE3" "Mode 3 (sRGB): higher
// saturation"; other modes stay as their five characters.
std::string FormatNikonColorMode(const std::string& Text);

// Four fractions "a/b, c/d, e/f, g/h" (shortest and longest focal length,
// their apertures) as "%0.1f-%0.1f(mm)  F%0.1f-F%0.1f".
std::string FormatNikonLens(const std::string& Text);

enum class TCanonArray { caCameraSettings, caShotSettings, caCustomFunctions };

// The array a Canon note tag holds: 0001, 0004 and 000F; none for the others.
std::optional<TCanonArray> CanonArrayOfTag(uint16_t Tag);

struct TCanonItem {
  std::string Name;
  std::string Text;
};

// The named settings of an array given as its numbers "n0, n1, ..." (element i
// counts from 0): each item's element through its decode table, the number
// itself where the item has no table; items whose text is blank, and elements
// that are not whole numbers, are left out.
std::vector<TCanonItem> ExpandCanonArray(TCanonArray Kind, const std::string& Numbers);

}  // namespace vev
