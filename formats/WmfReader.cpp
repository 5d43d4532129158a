/*
 * Reads placeable Windows metafiles and replays their drawing records onto a TMetaFilePlayer.
 * ReadWmfHeader must run first: it checks the 22-byte placeable header and the 18-byte standard
 * header, turns the bounding box into a pixel size at 96 dpi, and finds where the records begin.
 * PlayWmf then maps the bounding box onto that pixel size, sizes the object table and walks the
 * records one by one. PlayRecord hands each record to its handler in the Players table. Object
 * records that are never drawn with still take a table slot, and records with no handler are
 * reported to the player unless they are on the ignorable list.
 */
#include "formats/WmfReader.h"

#include <uemf.h>
#include <uwmf.h>

#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "formats/MetaFileRecord.h"
#include "platform/Exception.h"
#include "platform/ImageLimits.h"
#include "platform/Warnings.h"

namespace vev {

namespace {

// First four bytes of a placeable metafile, compared by IsPlaceableWmf.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// ReadWmfHeader requires both headers, 22 + 18 = 40 bytes, before it reads any field.
constexpr size_t kPlaceableSize = 22, kHeaderSize = 18;
const char* const kNotAWmf = "Not a valid Windows metafile";

// A point stored as y, x (the order of most records) or as x, y.
TMetaPoint YX(const TMetaRecord& R, size_t Offset) {
  // The word at Offset becomes Y and the word at Offset + 2 becomes X, so y = 10 followed by x =
  // 20 gives the point (20, 10).
  return {static_cast<double>(R.I16(Offset + 2)), static_cast<double>(R.I16(Offset))};
}

TMetaPoint XY(const TMetaRecord& R, size_t Offset) {
  return {static_cast<double>(R.I16(Offset)), static_cast<double>(R.I16(Offset + 2))};
}

std::vector<TMetaPoint> Points(const TMetaRecord& R, size_t Offset, uint32_t Count) {
  std::vector<TMetaPoint> Out;
  // A record too short for all Count points yields no points at all rather than a partial list;
  // Count * 4 is computed in size_t, so it cannot wrap.
  if (!R.Has(Offset, size_t{Count} * 4)) return Out;
  for (uint32_t I = 0; I < Count; ++I) Out.push_back(XY(R, Offset + 4 * size_t{I}));
  return Out;
}

TColor Color(const TMetaRecord& R, size_t Offset) {
  // Only the low three bytes of the 32-bit value are kept, so 0x01FF0000 becomes 0xFF0000.
  return static_cast<TColor>(R.U32(Offset) & 0xFFFFFF);
}

// --- Records ---

using TPlay = void (*)(const TMetaRecord&, TMetaFilePlayer&);

// Rectangles are stored bottom, right, top, left.
void Box(const TMetaRecord& R, TMetaPoint& A, TMetaPoint& B, size_t Offset) {
  // B takes bottom and right, giving (right, bottom), and A takes top and left from the next four
  // bytes, giving (left, top).
  B = YX(R, Offset);
  A = YX(R, Offset + 4);
}

void PolyPolygon(const TMetaRecord& R, TMetaFilePlayer& P) {
  const uint16_t Polys = R.U16(6);
  // The point counts are one word per polygon starting at 8, and the points follow them, so two
  // polygons put the counts at 8 and 10 and the first point at 12.
  size_t At = 8 + size_t{Polys} * 2;
  std::vector<std::vector<TMetaPoint>> Rings;
  for (uint16_t I = 0; I < Polys; ++I) {
    const uint16_t N = R.U16(8 + 2 * size_t{I});
    // If any ring runs past the record, the whole record is skipped and none of its rings are
    // drawn.
    if (!R.Has(At, size_t{N} * 4)) return P.Skip();
    Rings.push_back(Points(R, At, N));
    At += size_t{N} * 4;
  }
  P.PolyPolygon(Rings);
}

void TextOut(const TMetaRecord& R, TMetaFilePlayer& P) {
  const int16_t Count = R.I16(6);
  // The string is padded to an even length (5 bytes become 6), and the y, x position follows it. A
  // negative count is treated as 0 here so that the padding stays small.
  const size_t Padded = (static_cast<size_t>(std::max<int16_t>(Count, 0)) + 1) & ~size_t{1};
  // The length check covers the padded string plus the four bytes of the position.
  if (Count <= 0 || !R.Has(8, Padded + 4)) return P.Skip();
  P.TextOut(YX(R, 8 + Padded), AnsiToUtf8(R.Data + 8, static_cast<size_t>(Count)));
}

void ExtTextOut(const TMetaRecord& R, TMetaFilePlayer& P) {
  const int16_t Count = R.I16(10);
  const uint16_t Options = R.U16(12);
  // When either flag 2 or flag 4 is set, an 8-byte rectangle sits at 14 and the string starts at
  // 22; otherwise the string starts at 14.
  const size_t At = Options & 6 ? 22 : 14;
  if (Count < 0 || !R.Has(At, static_cast<size_t>(Count))) return P.Skip();
  if (Options & 2) {  // opaque: the rectangle in the background colour
    // The selected brush is saved and put back, so the background fill does not change how later
    // records fill.
    const TMetaBrush Saved = P.Dc().Brush;
    P.Dc().Brush = {TBrushStyle::bsSolid, P.Dc().BkColor};
    // Unlike the text position, the rectangle corners are stored x first.
    P.PatBlt(XY(R, 14), XY(R, 18), 0xF00021);
    P.Dc().Brush = Saved;
  }
  P.TextOut(YX(R, 6), AnsiToUtf8(R.Data + At, static_cast<size_t>(Count)));
}

void CreateFont(const TMetaRecord& R, TMetaFilePlayer& P) {
  TMetaFont F;
  // Height is at 6, weight at 14, and the italic, underline and strike-out bytes at 16 to 18.
  F.Height = R.I16(6);
  F.Weight = R.I16(14);
  F.Italic = R.U8(16) != 0, F.Underline = R.U8(17) != 0, F.StrikeOut = R.U8(18) != 0;
  // The face name starts at 24 and is limited to 32 bytes or to whatever the record holds,
  // whichever is less.
  if (R.Size > 24) F.Family = AnsiToUtf8(R.Data + 24, std::min<size_t>(32, R.Size - 24));
  P.AddObject(F);
}

void CreatePen(const TMetaRecord& R, TMetaFilePlayer& P) {
  static const TPenStyle kStyles[] = {TPenStyle::psSolid, TPenStyle::psDash, TPenStyle::psDot,
                                      TPenStyle::psDash,  TPenStyle::psDot,  TPenStyle::psClear};
  // Only the low four bits choose the style. Values 3 and 4 map to dash and dot, and any value
  // from 6 up draws solid. The width is read from 8 and the colour from 12.
  const uint16_t Style = R.U16(6) & 0xF;
  P.AddObject(TMetaPen{Style < 6 ? kStyles[Style] : TPenStyle::psSolid, R.I16(8), Color(R, 12)});
}

void CreateBrush(const TMetaRecord& R, TMetaFilePlayer& P) {
  // A null brush style fills with nothing; every other style fills solid in the colour at 8.
  P.AddObject(
      TMetaBrush{R.U16(6) == U_BS_NULL ? TBrushStyle::bsClear : TBrushStyle::bsSolid, Color(R, 8)});
}

// A bitmap packed after Offset over the destination rectangle.
void Dib(const TMetaRecord& R, TMetaFilePlayer& P, size_t Offset, TMetaPoint Dest, TMetaPoint Size,
         int SrcX, int SrcY, int SrcW, int SrcH, bool FromBottom) {
  // Forty bytes is the smallest bitmap header accepted.
  if (!R.Has(Offset, 40)) return P.Skip();
  const uint8_t* D = R.Data + Offset;
  const size_t N = R.Size - Offset;
  const uint32_t InfoSize = GetLE32(D);
  if (InfoSize < 40 || InfoSize > N) return P.Skip();
  // The header, the colour table and the rows follow each other.
  const uint16_t Bits = GetLE16(D + 14);
  // Bits per pixel is at 14 and the used-colour count at 32.
  const uint32_t Used = GetLE32(D + 32), Max = Bits <= 8 ? 1u << Bits : 0;
  // At 8 bits a used count of 16 gives a 64-byte table, while a count of 0 gives the full 256
  // entries, which is 1024 bytes. Above 8 bits there is no table.
  size_t Table = Bits <= 8 ? (Used > 0 && Used < Max ? Used : Max) * size_t{4} : 0;
  // Compression value 3 with a 40-byte header means three four-byte entries follow the header in
  // place of a palette.
  if (GetLE32(D + 16) == 3 && InfoSize == 40) Table = 12;
  if (InfoSize + Table > N) return P.Skip();
  // Header and table go as one block and the remaining bytes as the pixel data.
  P.StretchDib(Dest, {Dest.X + Size.X, Dest.Y + Size.Y}, SrcX, SrcY, SrcW, SrcH, FromBottom, D,
               InfoSize + Table, D + InfoSize + Table, N - InfoSize - Table);
}

void StretchDib(const TMetaRecord& R, TMetaFilePlayer& P) {
  if (R.U16(10) != 0) return P.Skip();  // palette-index colours
  // The bitmap starts at 28. Destination and size are stored y, x at 24 and 20, and source x, y,
  // width and height at 18 down to 12. Rows are read bottom-up.
  Dib(R, P, 28, YX(R, 24), YX(R, 20), R.I16(18), R.I16(16), R.I16(14), R.I16(12), true);
}

// Without a bitmap (a record of the function's size plus one word) the
// record fills with the brush.
void DibStretchBlt(const TMetaRecord& R, TMetaFilePlayer& P) {
  // 28 bytes (14 words) is the size of this record when it carries no bitmap.
  if (R.Size == 2 * (0x0B + 3)) return P.PatBlt(YX(R, 24), YX(R, 20), R.U32(6));
  Dib(R, P, 26, YX(R, 22), YX(R, 18), R.I16(16), R.I16(14), R.I16(12), R.I16(10), false);
}

void DibBitBlt(const TMetaRecord& R, TMetaFilePlayer& P) {
  // 24 bytes (12 words) is the size of this record when it carries no bitmap; the fill covers the
  // corner A to A plus the size S.
  if (R.Size == 2 * (0x09 + 3)) {
    const TMetaPoint A = YX(R, 20), S = YX(R, 16);
    return P.PatBlt(A, {A.X + S.X, A.Y + S.Y}, R.U32(6));
  }
  const TMetaPoint S = YX(R, 14);
  // This record stores no source size, so the destination size also serves as the source extent.
  Dib(R, P, 22, YX(R, 18), S, R.I16(12), R.I16(10), static_cast<int>(S.X), static_cast<int>(S.Y),
      false);
}

const std::unordered_map<uint32_t, TPlay>& Players() {
  using R = const TMetaRecord&;
  using P = TMetaFilePlayer&;
  // Built on the first call and shared by every later call.
  static const std::unordered_map<uint32_t, TPlay> kPlayers = {
      {U_WMR_SETWINDOWORG, [](R r, P p) { p.Dc().WinOrgX = r.I16(8), p.Dc().WinOrgY = r.I16(6); }},
      {U_WMR_SETWINDOWEXT, [](R r, P p) { p.Dc().WinExtX = r.I16(8), p.Dc().WinExtY = r.I16(6); }},
      {U_WMR_OFFSETWINDOWORG,
       [](R r, P p) { p.Dc().WinOrgX += r.I16(8), p.Dc().WinOrgY += r.I16(6); }},
      {U_WMR_SETBKCOLOR, [](R r, P p) { p.Dc().BkColor = Color(r, 6); }},
      {U_WMR_SETBKMODE, [](R r, P p) { p.Dc().OpaqueBackground = r.U16(6) == U_OPAQUE; }},
      {U_WMR_SETPOLYFILLMODE, [](R r, P p) { p.Dc().Winding = r.U16(6) == U_WINDING; }},
      {U_WMR_SETTEXTCOLOR, [](R r, P p) { p.Dc().TextColor = Color(r, 6); }},
      {U_WMR_SETTEXTALIGN, [](R r, P p) { p.Dc().TextAlign = r.U16(6); }},
      {U_WMR_SAVEDC, [](R, P p) { p.SaveDc(); }},
      {U_WMR_RESTOREDC, [](R r, P p) { p.RestoreDc(r.I16(6)); }},
      {U_WMR_MOVETO, [](R r, P p) { p.MoveTo(YX(r, 6)); }},
      {U_WMR_LINETO, [](R r, P p) { p.LineTo(YX(r, 6)); }},
      {U_WMR_RECTANGLE,
       [](R r, P p) {
         TMetaPoint A, B;
         Box(r, A, B, 6);
         p.Rectangle(A, B);
       }},
      {U_WMR_ELLIPSE,
       [](R r, P p) {
         TMetaPoint A, B;
         Box(r, A, B, 6);
         p.Ellipse(A, B);
       }},
      {U_WMR_ROUNDRECT,
       [](R r, P p) {
         TMetaPoint A, B;
         Box(r, A, B, 10);
         p.RoundRect(A, B, r.I16(8), r.I16(6));
       }},
      {U_WMR_INTERSECTCLIPRECT,
       [](R r, P p) {
         TMetaPoint A, B;
         Box(r, A, B, 6);
         p.IntersectClip(A, B);
       }},
      {U_WMR_POLYGON, [](R r, P p) { p.PolyPolygon({Points(r, 8, r.U16(6))}); }},
      {U_WMR_POLYLINE, [](R r, P p) { p.Polyline(Points(r, 8, r.U16(6))); }},
      {U_WMR_POLYPOLYGON, PolyPolygon},
      {U_WMR_SETPIXEL, [](R r, P p) { p.SetPixel(YX(r, 10), Color(r, 6)); }},
      {U_WMR_PATBLT,
       [](R r, P p) {
         const TMetaPoint A = YX(r, 14), S = YX(r, 10);
         p.PatBlt(A, {A.X + S.X, A.Y + S.Y}, r.U32(6));
       }},
      {U_WMR_TEXTOUT, TextOut},
      {U_WMR_EXTTEXTOUT, ExtTextOut},
      {U_WMR_CREATEPENINDIRECT, CreatePen},
      {U_WMR_CREATEBRUSHINDIRECT, CreateBrush},
      {U_WMR_CREATEFONTINDIRECT, CreateFont},
      {U_WMR_SELECTOBJECT, [](R r, P p) { p.SelectObject(r.U16(6)); }},
      {U_WMR_DELETEOBJECT, [](R r, P p) { p.DeleteObject(r.U16(6)); }},
      {U_WMR_STRETCHDIB, StretchDib},
      {U_WMR_DIBSTRETCHBLT, DibStretchBlt},
      {U_WMR_DIBBITBLT, DibBitBlt},
  };
  return kPlayers;
}

// Objects that take a slot in the table but are not drawn with.
bool CreatesOther(uint32_t Function) {
  return Function == U_WMR_CREATEPALETTE || Function == U_WMR_CREATEPATTERNBRUSH ||
         Function == U_WMR_DIBCREATEPATTERNBRUSH || Function == U_WMR_CREATEREGION ||
         Function == U_WMR_CREATEBITMAPINDIRECT || Function == U_WMR_CREATEBITMAP;
}

// Records that change only state this rendering does not use, or that the
// placeable picture's own mapping overrides.
bool Ignorable(uint32_t Function) {
  switch (Function) {
    case U_WMR_SETMAPMODE:
    case U_WMR_SETVIEWPORTORG:
    case U_WMR_SETVIEWPORTEXT:
    case U_WMR_SETROP2:
    case U_WMR_SETRELABS:
    case U_WMR_SETSTRETCHBLTMODE:
    case U_WMR_SETTEXTCHAREXTRA:
    case U_WMR_SETMAPPERFLAGS:
    case U_WMR_SELECTPALETTE:
    case U_WMR_REALIZEPALETTE:
    case U_WMR_ESCAPE:
      return true;
    default:
      return false;
  }
}

void PlayRecord(const TMetaRecord& R, TMetaFilePlayer& Player) {
  // The function number is the word at 4, masked with U_WMR_MASK before the lookup.
  const uint32_t Function = R.U16(4) & U_WMR_MASK;
  const auto It = Players().find(Function);
  if (It != Players().end()) {
    It->second(R, Player);
  } else if (CreatesOther(Function)) {
    // An empty object keeps the slot numbering, so later select and delete indices still refer to
    // the right objects.
    Player.AddObject(TMetaOther{});
    Player.Skip();
  } else if (!Ignorable(Function)) {
    Player.Skip();
  }
}

}  // namespace

bool IsPlaceableWmf(const uint8_t* Data, size_t Size) {
  return Size >= 4 && GetLE32(Data) == kPlaceableKey;
}

TWmfHeader ReadWmfHeader(const std::vector<uint8_t>& Data) {
  Enforce<EInvalidGraphic>(
      IsPlaceableWmf(Data.data(), Data.size()) && Data.size() >= kPlaceableSize + kHeaderSize,
      kNotAWmf);
  const TMetaRecord R{Data.data(), Data.size()};
  TWmfHeader H;
  // The bounding box is at 6 to 12, followed by the units-per-inch word at 14.
  H.Left = R.I16(6), H.Top = R.I16(8), H.Right = R.I16(10), H.Bottom = R.I16(12);
  // The standard header's size in words sits at its offset 2 and must be at least the nine words
  // of an 18-byte header.
  const uint16_t Inch = R.U16(14), HeaderWords = R.U16(kPlaceableSize + 2);
  Enforce<EInvalidGraphic>(Inch > 0 && HeaderWords >= 9, kNotAWmf);
  // A box from 0 to 1440 at 1440 units per inch gives 96 pixels. The absolute value lets a
  // reversed box give a positive size.
  const double W = std::round(std::abs(H.Right - H.Left) * 96.0 / Inch);
  const double Hh = std::round(std::abs(H.Bottom - H.Top) * 96.0 / Inch);
  Enforce<EInvalidGraphic>(
      ImageSizeAllowed(static_cast<int64_t>(W), static_cast<int64_t>(Hh)),
      "The metafile's picture is too large or empty: " +
          ImageSizeLimitText(static_cast<int64_t>(W), static_cast<int64_t>(Hh)));
  H.Width = static_cast<int>(W), H.Height = static_cast<int>(Hh);
  // The object count is at offset 10 of the standard header.
  H.Objects = R.U16(kPlaceableSize + 10);
  // A nine-word header puts the first record at 22 + 18 = 40.
  H.RecordsAt = kPlaceableSize + size_t{HeaderWords} * 2;
  return H;
}

void PlayWmf(const std::vector<uint8_t>& Data, const TWmfHeader& Header, TMetaFilePlayer& Player) {
  TDcState& Dc = Player.Dc();
  // The window is the bounding box and the viewport extent is the pixel size, so box coordinates
  // scale to pixels.
  Dc.MapMode = mmAnisotropic;
  Dc.WinOrgX = Header.Left, Dc.WinOrgY = Header.Top;
  Dc.WinExtX = Header.Right - Header.Left, Dc.WinExtY = Header.Bottom - Header.Top;
  Dc.VpExtX = Header.Width, Dc.VpExtY = Header.Height;
  Player.SetObjectTableSize(Header.Objects);
  size_t At = Header.RecordsAt;
  // Six bytes hold a record's word count and function.
  for (int64_t Count = 0; At + 6 <= Data.size(); ++Count) {
    const uint64_t Size = uint64_t{GetLE32(Data.data() + At)} * 2;
    // Playback stops at a size below six bytes, at a record that overruns the data, or at function
    // 0, the end record.
    if (Size < 6 || Size > Data.size() - At || GetLE16(Data.data() + At + 4) == 0) break;
    // Records past kMaxMetaFileRecords are left out after one warning.
    if (Count == kMaxMetaFileRecords) {
      ShowWarning("Metafile",
                  Format("The metafile has more than %lld records; the rest are left out",
                         static_cast<long long>(kMaxMetaFileRecords)));
      break;
    }
    PlayRecord({Data.data() + At, static_cast<size_t>(Size)}, Player);
    At += static_cast<size_t>(Size);
  }
}

}  // namespace vev
