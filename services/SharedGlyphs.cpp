/*
 * Builds the shared glyph and cursor bitmaps from text pictures in which each letter is one pixel,
 * mapped to a colour by LetterColor. LoadSharedGlyphs adds the pictures in a fixed order: a ticked
 * box and its empty form, the glyphs before the stars, six rating rows, then the glyphs after the
 * stars. Variants are made by copying a picture and swapping letters (Recolored), and the rating
 * rows are assembled from one star picture. BitmapFromText checks every row and letter and raises
 * EInvalidGraphic on the first bad one, so no half-converted glyph is returned. LoadSharedCursors
 * builds the two cursors with their slots and hot spots.
 */
#include "services/SharedGlyphs.h"

#include <string>
#include <vector>

#include "platform/Exception.h"

namespace vev {

namespace {

// Letters of the text pictures.
TColor LetterColor(char Letter) {
  // An unknown letter yields clNone, which BitmapFromText turns into an error naming the glyph.
  switch (Letter) {
    case '.':
      return clGlyphBackground;
    case 'K':
      return clBlack;
    case 'W':
      return clWhite;
    case 'g':
      return RGB(128, 128, 128);
    case 's':
      return RGB(192, 192, 192);
    case 'y':
      return RGB(255, 210, 0);
    case 'o':
      return RGB(205, 150, 40);
    case 'b':
      return RGB(30, 80, 200);
    case 'l':
      return RGB(170, 210, 255);
    case 'r':
      return RGB(210, 30, 30);
    case 'n':
      return RGB(20, 160, 40);
    default:
      return clNone;
  }
}

using TPicture = std::vector<std::string>;

// Name is both the lookup key of SharedGlyph and the name shown in conversion errors.
struct TGlyphSource {
  const char* Name;
  TPicture Rows;
};

// clang-format off
// A ticked box; the unticked one is the same box empty.
const TPicture kSelected = {
  "................",
  "................",
  "..KKKKKKKKKKKK..",
  "..KWWWWWWWWWWK..",
  "..KWWWWWWWWnWK..",
  "..KWWWWWWWnnWK..",
  "..KWWWWWWnnnWK..",
  "..KWnWWWnnnWWK..",
  "..KWnnWnnnWWWK..",
  "..KWnnnnnWWWWK..",
  "..KWWnnnWWWWWK..",
  "..KWWWnWWWWWWK..",
  "..KWWWWWWWWWWK..",
  "..KKKKKKKKKKKK..",
  "................",
  "................",
};

// Their order fixes their place in the list LoadSharedGlyphs returns, between "UNSELECTED" and
// "RATINGSTAR_0".
const TGlyphSource kGlyphsBeforeStars[] = {
  {"RESOURCEFILE", {
      "................",
      "...KKKKKKKK.....",
      "...KWWWWWWKK....",
      "...KWWWWWWKWK...",
      "...KWWWWWWKKKK..",
      "...KWggggWWWWK..",
      "...KWWWWWWWWWK..",
      "...KWggggggWWK..",
      "...KWWWWWWWWWK..",
      "...KWggggggWWK..",
      "...KWWWWWWWWWK..",
      "...KWggggWWWWK..",
      "...KWWWWWWWWWK..",
      "...KWWWWWWWWWK..",
      "...KKKKKKKKKKK..",
      "................",
  }},
  {"CATALOG", {
      "................",
      "..KKKKKKKKKKK...",
      "..KbbbbbbbbbKK..",
      "..KbWWWWWWWbKsK.",
      "..KbbbbbbbbbKsK.",
      "..KbWWWWWWWbKsK.",
      "..KbbbbbbbbbKsK.",
      "..KbWWWWWWWbKsK.",
      "..KbbbbbbbbbKsK.",
      "..KbWWWWWWWbKsK.",
      "..KbbbbbbbbbKsK.",
      "..KbWWWWWWWbKsK.",
      "..KbbbbbbbbbKsK.",
      "..KKKKKKKKKKKsK.",
      "...KssssssssssK.",
      "....KKKKKKKKKKK.",
  }},
};

// Their order fixes the end of the glyph list; the last entry, "ONLINE", is the one marked
// transparent.
const TGlyphSource kGlyphsAfterStars[] = {
  {"MENUBUMP", {
      "................",
      "................",
      "................",
      "................",
      "......K.........",
      "......KK........",
      "......KKK.......",
      "......KKKK......",
      "......KKK.......",
      "......KK........",
      "......K.........",
      "................",
      "................",
      "................",
      "................",
      "................",
  }},
  {"FOLDER", {
      "................",
      "................",
      "..KKKKK.........",
      ".KoooooK........",
      ".KooooooKKKKKKK.",
      ".KoooooooooooooK",
      ".KyyyyyyyyyyyyyK",
      ".KyoooooooooooyK",
      ".KyoooooooooooyK",
      ".KyoooooooooooyK",
      ".KyoooooooooooyK",
      ".KyoooooooooooyK",
      ".KyoooooooooooyK",
      ".KKKKKKKKKKKKKKK",
      "................",
      "................",
  }},
  {"FOLDERUP", {
      "................",
      "................",
      "..KKKKK.........",
      ".KoooooK........",
      ".KooooooKKKKKKK.",
      ".KoooooooooooooK",
      ".KyyyyyyKyyyyyyK",
      ".KyoooooKKoooKyK",
      ".KyooKKKKKKooKyK",
      ".KyooKoooKKoooyK",
      ".KyooKoooKoooyyK",
      ".KyooKooooooooyK",
      ".KyooKooooooooyK",
      ".KKKKKKKKKKKKKKK",
      "................",
      "................",
  }},
  {"LOCK", {
      "................",
      ".....KKKKKK.....",
      "....KgggggK.....",
      "...KgK....KgK...",
      "...KgK....KgK...",
      "...KgK....KgK...",
      "..KKKKKKKKKKKK..",
      "..KyyyyyyyyyyK..",
      "..KyooooooooyK..",
      "..KyoooKKoooyK..",
      "..KyoooKKoooyK..",
      "..KyooooKoooyK..",
      "..KyooooKoooyK..",
      "..KyyyyyyyyyyK..",
      "..KKKKKKKKKKKK..",
      "................",
  }},
  {"CHECK", {
      "................",
      "................",
      "............nn..",
      "...........nnn..",
      "..........nnn...",
      ".........nnn....",
      "..nn....nnn.....",
      "..nnn..nnn......",
      "...nnnnnn.......",
      "....nnnn........",
      ".....nn.........",
      "................",
      "................",
      "................",
      "................",
      "................",
  }},
  {"SPEAKER", {
      "................",
      ".......KK.......",
      "......KgK...K...",
      ".....KggK....K..",
      ".KKKKgggK.K...K.",
      ".KssKgggK..K..K.",
      ".KssKgggK..K..K.",
      ".KssKgggK..K..K.",
      ".KssKgggK..K..K.",
      ".KKKKgggK.K...K.",
      ".....KggK....K..",
      "......KgK...K...",
      ".......KK.......",
      "................",
      "................",
      "................",
  }},
  {"PREVIEW", {
      "................",
      "....KKKKK.......",
      "...KlllllK......",
      "..KlWWlllK......",
      ".KlWllllllK.....",
      ".KlWllllllK.....",
      ".KllllllllK.....",
      ".KllllllllK.....",
      "..KllllllK......",
      "...KlllllKK.....",
      "....KKKKKKgK....",
      ".........KggK...",
      "..........KggK..",
      "...........KggK.",
      "............KK..",
      "................",
  }},
  {"VERSION", {
      "................",
      ".KKKKKKKK.......",
      ".KWWWWWWK.......",
      ".KWggggWKKKKKK..",
      ".KWWWWWKWWWWWK..",
      ".KWggggKWggggK..",
      ".KWWWWWKWWWWWK..",
      ".KWggggKWggggK..",
      ".KWWWWWKWWWWWK..",
      ".KKKKKKKWggggK..",
      ".......KWWWWWK..",
      ".......KWggggK..",
      ".......KWWWWWK..",
      ".......KKKKKKK..",
      "................",
      "................",
  }},
  {"OFFLINE", {
      "................",
      ".....KKKKKK.....",
      "....KrrrrrrK....",
      "...KrrrrrrrrK...",
      "..KrrWrrrrWrrK..",
      "..KrrrWrrWrrrK..",
      "..KrrrrWWrrrrK..",
      "..KrrrrWWrrrrK..",
      "..KrrrWrrWrrrK..",
      "..KrrWrrrrWrrK..",
      "...KrrrrrrrrK...",
      "....KrrrrrrK....",
      ".....KKKKKK.....",
      "................",
      "................",
      "................",
  }},
  {"ONLINE", {
      "................",
      ".....KKKKKK.....",
      "....KnnnnnnK....",
      "...KnnnnnnnnK...",
      "..KnnnnnnnnWnK..",
      "..KnnnnnnnWWnK..",
      "..KnnnnnnWWnnK..",
      "..KnWnnnWWnnnK..",
      "..KnWWnWWnnnnK..",
      "..KnnWWWnnnnnK..",
      "...KnnWnnnnnK...",
      "....KnnnnnnK....",
      ".....KKKKKK.....",
      "................",
      "................",
      "................",
  }},
};

// One rating star; an unearned one is drawn hollow.
const TPicture kStar = {
      "....K....",
      "...KyK...",
      "KKKKyKKKK",
      "KyyyyyyyK",
      ".KyyyyyK.",
      "..KyyyK..",
      ".KyyKyyK.",
      ".KyK.KyK.",
      ".KK...KK.",
};

// 16 x 16; LoadSharedCursors gives it the hot spot (8, 1).
const TPicture kFootprint = {
      "................",
      "......KK.KK.....",
      ".....KWWKWWK....",
      "....KKWKKWKKK...",
      "...KWWKKKKWWWK..",
      "...KWWWWWWWWWK..",
      "...KWWWWWWWWWK..",
      "....KWWWWWWWK...",
      "....KWWWWWWWK...",
      ".....KWWWWWK....",
      ".....KWWWWWK....",
      ".....KWWWWWK....",
      "......KWWWK.....",
      "......KWWWK.....",
      ".......KKK......",
      "................",
};
// clang-format on

// The picture with every letter From drawn as To.
TPicture Recolored(TPicture Rows, char From, char To) {
  // Rows is taken by value, so the source picture stays unchanged and the changed copy is
  // returned.
  for (std::string& Row : Rows)
    for (char& Letter : Row)
      if (Letter == From) Letter = To;
  return Rows;
}

// "RATINGSTAR_n": five stars in a row, the first Filled of them earned.
TPicture RatingStars(int Filled) {
  // Built once on first use. Yellow becomes white and black becomes grey. The two swaps do not
  // overlap, so their order does not matter.
  static const TPicture kHollowStar = Recolored(Recolored(kStar, 'y', 'W'), 'K', 'g');
  const int Gap = 1, Margin = 1;
  const size_t StarWidth = kStar[0].size();
  // Eleven rows by 51 columns for the 9 x 9 star: 5 * (9 + 1) + 1 wide and 9 + 2 * 1 high, all
  // background.
  TPicture Rows(kStar.size() + 2 * Margin, std::string(5 * (StarWidth + Gap) + Gap, '.'));
  for (int Star = 0; Star < 5; ++Star)
    for (size_t Y = 0; Y < kStar.size(); ++Y)
      for (size_t X = 0; X < StarWidth; ++X) {
        // Filled 0 gives five hollow stars and Filled 5 five earned ones; Filled 2 makes stars 0
        // and 1 earned.
        const TPicture& Source = Star < Filled ? kStar : kHollowStar;
        // Star n starts at column 1 + n * 10, e.g. star 4 at column 41, leaving one background
        // column at the right edge.
        Rows[Y + Margin][Gap + Star * (StarWidth + Gap) + X] = Source[Y][X];
      }
  return Rows;
}

}  // namespace

TBitmap BitmapFromText(const std::string& Name, const std::vector<std::string>& Rows) {
  // Checked first so that Rows[0] can be read safely below.
  Enforce<EInvalidGraphic>(!Rows.empty() && !Rows[0].empty(), "Glyph " + Name + " is empty");
  // The first row sets the width that every other row must match.
  const int Width = static_cast<int>(Rows[0].size());
  const int Height = static_cast<int>(Rows.size());
  TBitmap Bitmap(Width, Height, TPixelFormat::pf24bit);
  for (int Y = 0; Y < Height; ++Y) {
    // Each row is checked before its pixels are set, so a ragged row is reported with its index,
    // e.g. row 3.
    Enforce<EInvalidGraphic>(static_cast<int>(Rows[Y].size()) == Width,
                             Format("Glyph %s: row %d is not %d wide", Name.c_str(), Y, Width));
    for (int X = 0; X < Width; ++X) {
      const TColor Color = LetterColor(Rows[Y][X]);
      Enforce<EInvalidGraphic>(Color != clNone,
                               Format("Glyph %s: unknown letter '%c'", Name.c_str(), Rows[Y][X]));
      // Background '.' pixels are painted fuchsia like any other colour; transparency is left to
      // whoever draws the glyph.
      Bitmap.SetPixel(X, Y, Color);
    }
  }
  return Bitmap;
}

std::vector<TSharedGlyph> LoadSharedGlyphs() {
  std::vector<TSharedGlyph> Glyphs;
  const auto Add = [&](const std::string& Name, const TPicture& Rows) {
    // Every glyph starts opaque; only the final line of this function changes that.
    Glyphs.push_back({Name, BitmapFromText(Name, Rows), false});
  };
  Add("SELECTED", kSelected);
  // Swapping the tick's green for white leaves the empty box.
  Add("UNSELECTED", Recolored(kSelected, 'n', 'W'));
  for (const TGlyphSource& G : kGlyphsBeforeStars) Add(G.Name, G.Rows);
  // Six rows, "RATINGSTAR_0" to "RATINGSTAR_5", each with that many earned stars.
  for (int Stars = 0; Stars <= 5; ++Stars)
    Add("RATINGSTAR_" + std::to_string(Stars), RatingStars(Stars));
  for (const TGlyphSource& G : kGlyphsAfterStars) Add(G.Name, G.Rows);
  // The last glyph added, "ONLINE", is the only transparent one; the list is never empty here.
  Glyphs.back().Transparent = true;
  return Glyphs;
}

std::vector<TSharedCursor> LoadSharedCursors() {
  std::vector<TSharedCursor> Cursors;
  // Slot 31, hot spot at column 8, row 1.
  Cursors.push_back({31, "FOOTPRINT", BitmapFromText("FOOTPRINT", kFootprint), 8, 1});
  Cursors.push_back(
      {30, "NOCURSOR", BitmapFromText("NOCURSOR", TPicture(16, std::string(16, '.'))), 0, 0});
  return Cursors;
}

}  // namespace vev
