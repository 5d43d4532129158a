// The small pictures that windows share: glyphs of lists and menus and two
// cursors. Their pixels are kept in the program as text pictures, one letter a
// pixel; the background letter is fuchsia, the colour drawn as see-through.
#pragma once

#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace vev {

constexpr TColor clGlyphBackground = RGB(255, 0, 255);

struct TSharedGlyph {
  std::string Name;
  TBitmap Bitmap;            // 24-bit
  bool Transparent = false;  // drawn without its background (clGlyphBackground)
};

struct TSharedCursor {
  int Slot = 0;  // place in the program's cursor table
  std::string Name;
  TBitmap Bitmap;  // 24-bit; clGlyphBackground pixels are not drawn
  int HotSpotX = 0, HotSpotY = 0;
};

// The glyphs in their fixed order: "SELECTED", "UNSELECTED", "RESOURCEFILE",
// "CATALOG", "RATINGSTAR_0" ... "RATINGSTAR_5", "MENUBUMP", "FOLDER",
// "FOLDERUP", "LOCK", "CHECK", "SPEAKER", "PREVIEW", "VERSION", "OFFLINE",
// "ONLINE"; only the last is transparent.
std::vector<TSharedGlyph> LoadSharedGlyphs();

// "FOOTPRINT" for slot 31 and "NOCURSOR" (nothing visible) for slot 30.
std::vector<TSharedCursor> LoadSharedCursors();

// A bitmap from a text picture (rows of equal length; letters as in the glyphs'
// source). Raises EInvalidGraphic for ragged rows or an unknown letter.
TBitmap BitmapFromText(const std::string& Name, const std::vector<std::string>& Rows);

}  // namespace vev
