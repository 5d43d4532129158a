/*
 * Turns EMF bytes into calls on a TMetaFilePlayer. ReadEmfHeader checks the header and works out
 * the picture's pixel size and the frame in device units. PlayEmf then walks the records that
 * follow the header and sends each known type to a small decoder from a static table. Each decoder
 * reads little-endian fields at fixed offsets inside its record. Records without a decoder, or
 * that fail the library's record check, go to Player.Skip unless they only set state the rendering
 * does not use.
 */
#include "formats/EmfReader.h"

#include <uemf.h>
#include <uemf_safe.h>

#include <cmath>
#include <unordered_map>

#include "formats/MetaFileRecord.h"
#include "platform/Exception.h"
#include "platform/ImageLimits.h"
#include "platform/Warnings.h"

namespace vev {

namespace {

constexpr uint32_t kEmfSignature = 0x464D4520;
constexpr size_t kHeaderSize = 88;
const char* const kNotAnEmf = "Not a valid enhanced metafile";

TMetaPoint Pt(const TMetaRecord& R, size_t Offset) {
  return {static_cast<double>(R.I32(Offset)), static_cast<double>(R.I32(Offset + 4))};
}

TMetaPoint Pt16(const TMetaRecord& R, size_t Offset) {
  return {static_cast<double>(R.I16(Offset)), static_cast<double>(R.I16(Offset + 2))};
}

// Count points of Width bytes (8: two 32-bit, 4: two 16-bit values) at Offset.
std::vector<TMetaPoint> Points(const TMetaRecord& R, size_t Offset, uint32_t Count, int Width) {
  std::vector<TMetaPoint> Out;
  // All Count points must fit in the record or none are returned; the 64-bit product keeps a huge
  // count from wrapping. E.g. 3 points of width 4 at offset 28 need bytes 28 to 39.
  if (!R.Has(Offset, uint64_t{Count} * Width)) return Out;
  Out.reserve(Count);
  for (uint32_t I = 0; I < Count; ++I)
    Out.push_back(Width == 8 ? Pt(R, Offset + 8 * size_t{I}) : Pt16(R, Offset + 4 * size_t{I}));
  return Out;
}

TPenStyle PenStyle(uint32_t Style) {
  // Only the low four bits count: 1 and 3 give dashes, 2 and 4 dots, 5 a clear pen, any other
  // value solid.
  switch (Style & 0xF) {
    case 1:
    case 3:
      return TPenStyle::psDash;
    case 2:
    case 4:
      return TPenStyle::psDot;
    case 5:
      return TPenStyle::psClear;
    default:
      return TPenStyle::psSolid;
  }
}

// --- Records ---

using TPlay = void (*)(const TMetaRecord&, TMetaFilePlayer&);

void PolyPolygon(const TMetaRecord& R, TMetaFilePlayer& P, int Width) {
  // The polygon count sits at 24 and the total point count at 28, followed by one 32-bit count per
  // polygon and then all the points packed; e.g. 2 polygons put the counts at 32 and 36 and the
  // points at 40.
  const uint32_t Polys = R.U32(24), Total = R.U32(28);
  const size_t PointsAt = 32 + size_t{Polys} * 4;
  if (!R.Has(32, size_t{Polys} * 4) || !R.Has(PointsAt, uint64_t{Total} * Width)) return P.Skip();
  const std::vector<TMetaPoint> All = Points(R, PointsAt, Total, Width);
  std::vector<std::vector<TMetaPoint>> Rings;
  size_t Next = 0;
  for (uint32_t I = 0; I < Polys; ++I) {
    const uint32_t N = R.U32(32 + 4 * size_t{I});
    // Comparing with the points left, rather than Next + N, cannot overflow; counts that disagree
    // with the total skip the whole record instead of drawing part of it.
    if (N > All.size() - Next) return P.Skip();
    Rings.emplace_back(All.begin() + static_cast<ptrdiff_t>(Next),
                       All.begin() + static_cast<ptrdiff_t>(Next + N));
    Next += N;
  }
  P.PolyPolygon(Rings);
}

void PolyLineTo(const TMetaRecord& R, TMetaFilePlayer& P, int Width) {
  // Each point continues from the current position; points that do not fit yield none, so nothing
  // is drawn and nothing is skipped.
  for (const TMetaPoint& Q : Points(R, 28, R.U32(24), Width)) P.LineTo(Q);
}

void ExtCreateFont(const TMetaRecord& R, TMetaFilePlayer& P) {
  // The 92 bytes from 12 cover height through the face name at 40, whose 32 UTF-16 units end at
  // byte 104.
  if (!R.Has(12, 92)) return P.Skip();
  TMetaFont F;
  F.Height = R.I32(12);
  F.Weight = R.I32(28);
  F.Italic = R.U8(32) != 0, F.Underline = R.U8(33) != 0, F.StrikeOut = R.U8(34) != 0;
  F.Family = Utf16LeToUtf8(R.Data + 40, 32);
  P.CreateObject(R.U32(8), F);
}

void ExtTextOut(const TMetaRecord& R, TMetaFilePlayer& P, bool Wide) {
  // The character count is at 44 and the text's offset from the record start at 48; wide text
  // takes two bytes a character.
  const uint32_t Chars = R.U32(44), At = R.U32(48);
  if (!R.Has(At, uint64_t{Chars} * (Wide ? 2 : 1))) return P.Skip();
  const std::string Text =
      Wide ? Utf16LeToUtf8(R.Data + At, Chars) : AnsiToUtf8(R.Data + At, Chars);
  // ETO_OPAQUE: the rectangle is filled with the background colour first.
  if (R.U32(52) & 2) {
    TMetaBrush Saved = P.Dc().Brush;
    P.Dc().Brush = {TBrushStyle::bsSolid, P.Dc().BkColor};
    // The opaque rectangle's corners are at 56 and 64; swapping the brush makes the fill use the
    // background colour, and restoring it leaves later fills unchanged.
    P.PatBlt(Pt(R, 56), Pt(R, 64), 0xF00021);
    P.Dc().Brush = Saved;
  }
  // The text goes at the reference point stored at 36.
  P.TextOut(Pt(R, 36), Text);
}

// The bitmap of a BitBlt or StretchBlt record: its header and bits by
// offsets from the record's start. Without one the record fills with the brush.
void Blt(const TMetaRecord& R, TMetaFilePlayer& P, bool Stretch) {
  // The destination corner at 24 plus the size at 32 gives the far corner; e.g. (10,20) and size
  // (100,50) give (110,70).
  const TMetaPoint A = Pt(R, 24), Size = Pt(R, 32);
  const TMetaPoint B = {A.X + Size.X, A.Y + Size.Y};
  const uint32_t InfoAt = R.U32(84), InfoSize = R.U32(88), BitsAt = R.U32(92), BitsSize = R.U32(96);
  // With no bitmap info the record paints with the current brush, using the operation code at 40.
  if (InfoSize == 0) return P.PatBlt(A, B, R.U32(40));
  if (!R.Has(InfoAt, InfoSize) || !R.Has(BitsAt, BitsSize)) return P.Skip();
  // BitBlt stores no source size, so the destination size serves; StretchBlt keeps it at 100 and
  // 104.
  const int SrcW = Stretch ? R.I32(100) : static_cast<int>(Size.X);
  const int SrcH = Stretch ? R.I32(104) : static_cast<int>(Size.Y);
  P.StretchDib(A, B, R.I32(44), R.I32(48), SrcW, SrcH, false, R.Data + InfoAt, InfoSize,
               R.Data + BitsAt, BitsSize);
}

void StretchDIBits(const TMetaRecord& R, TMetaFilePlayer& P) {
  const uint32_t InfoAt = R.U32(48), InfoSize = R.U32(52), BitsAt = R.U32(56), BitsSize = R.U32(60);
  // Only a zero usage value at 64 is played; other values, or header or bits lying outside the
  // record, skip it.
  if (R.U32(64) != 0 || !R.Has(InfoAt, InfoSize) || !R.Has(BitsAt, BitsSize)) return P.Skip();
  const TMetaPoint A = Pt(R, 24);
  // The destination size at 72 and 76 gives the far corner; the source origin and size come from
  // 32 to 44.
  const TMetaPoint B = {A.X + R.I32(72), A.Y + R.I32(76)};
  P.StretchDib(A, B, R.I32(32), R.I32(36), R.I32(40), R.I32(44), true, R.Data + InfoAt, InfoSize,
               R.Data + BitsAt, BitsSize);
}

void ExtSelectClipRgn(const TMetaRecord& R, TMetaFilePlayer& P) {
  const uint32_t Bytes = R.U32(8), Mode = R.U32(12);
  // Copy mode with no region data clears the clip.
  if (Mode == U_RGN_COPY && Bytes == 0) return P.ResetClip();
  // Only copy and intersect are handled, and the region data must be at least 32 bytes and fit in
  // the record.
  if ((Mode != U_RGN_COPY && Mode != U_RGN_AND) || Bytes < 32 || !R.Has(16, Bytes)) return P.Skip();
  // The region's bounding rectangle stands for the region.
  P.SetDeviceClip(Pt(R, 32), Pt(R, 40), Mode == U_RGN_AND);
}

void SelectObject(uint32_t Handle, TMetaFilePlayer& P) {
  // A handle with the stock-object bit names a stock object; the bit is cleared before the index
  // is passed on.
  if (Handle & U_STOCK_OBJECT)
    P.SelectStockObject(Handle & ~U_STOCK_OBJECT);
  else
    P.SelectObject(Handle);
}

TMetaPen Pen(uint32_t Style, int32_t Width, uint32_t Color) {
  // Only the low 24 bits of the colour are kept.
  return {PenStyle(Style), Width, static_cast<TColor>(Color & 0xFFFFFF)};
}

TMetaBrush Brush(uint32_t Style, uint32_t Color) {
  // Only the null style gives a clear brush; every other style is drawn solid in the colour.
  return {Style == U_BS_NULL ? TBrushStyle::bsClear : TBrushStyle::bsSolid,
          static_cast<TColor>(Color & 0xFFFFFF)};
}

const std::unordered_map<uint32_t, TPlay>& Players() {
  using R = const TMetaRecord&;
  using P = TMetaFilePlayer&;
  // Built on the first call as a function-local static and shared afterwards; it maps each record
  // type to a decoder that reads the record's fixed fields.
  static const std::unordered_map<uint32_t, TPlay> kPlayers = {
      {U_EMR_SETWINDOWEXTEX,
       [](R r, P p) { p.Dc().WinExtX = r.I32(8), p.Dc().WinExtY = r.I32(12); }},
      {U_EMR_SETWINDOWORGEX,
       [](R r, P p) { p.Dc().WinOrgX = r.I32(8), p.Dc().WinOrgY = r.I32(12); }},
      {U_EMR_SETVIEWPORTEXTEX,
       [](R r, P p) { p.Dc().VpExtX = r.I32(8), p.Dc().VpExtY = r.I32(12); }},
      {U_EMR_SETVIEWPORTORGEX,
       [](R r, P p) { p.Dc().VpOrgX = r.I32(8), p.Dc().VpOrgY = r.I32(12); }},
      {U_EMR_SETMAPMODE,
       [](R r, P p) {
         // Map modes outside the known range leave the current mode unchanged.
         if (r.U32(8) >= mmText && r.U32(8) <= mmAnisotropic) p.Dc().MapMode = r.I32(8);
       }},
      {U_EMR_SETBKMODE, [](R r, P p) { p.Dc().OpaqueBackground = r.U32(8) == U_OPAQUE; }},
      {U_EMR_SETPOLYFILLMODE, [](R r, P p) { p.Dc().Winding = r.U32(8) == U_WINDING; }},
      {U_EMR_SETTEXTALIGN, [](R r, P p) { p.Dc().TextAlign = r.U32(8); }},
      {U_EMR_SETTEXTCOLOR, [](R r, P p) { p.Dc().TextColor = r.I32(8) & 0xFFFFFF; }},
      {U_EMR_SETBKCOLOR, [](R r, P p) { p.Dc().BkColor = r.I32(8) & 0xFFFFFF; }},
      {U_EMR_MOVETOEX, [](R r, P p) { p.MoveTo(Pt(r, 8)); }},
      {U_EMR_LINETO, [](R r, P p) { p.LineTo(Pt(r, 8)); }},
      {U_EMR_SAVEDC, [](R, P p) { p.SaveDc(); }},
      {U_EMR_RESTOREDC, [](R r, P p) { p.RestoreDc(r.I32(8)); }},
      {U_EMR_SELECTOBJECT, [](R r, P p) { SelectObject(r.U32(8), p); }},
      {U_EMR_DELETEOBJECT, [](R r, P p) { p.DeleteObject(r.U32(8)); }},
      {U_EMR_CREATEPEN,
       [](R r, P p) { p.CreateObject(r.U32(8), Pen(r.U32(12), r.I32(16), r.U32(24))); }},
      {U_EMR_EXTCREATEPEN,
       [](R r, P p) { p.CreateObject(r.U32(8), Pen(r.U32(28), r.I32(32), r.U32(40))); }},
      {U_EMR_CREATEBRUSHINDIRECT,
       [](R r, P p) { p.CreateObject(r.U32(8), Brush(r.U32(12), r.U32(16))); }},
      {U_EMR_CREATEPALETTE, [](R r, P p) { p.CreateObject(r.U32(8), TMetaOther{}); }},
      {U_EMR_EXTCREATEFONTINDIRECTW, ExtCreateFont},
      {U_EMR_RECTANGLE, [](R r, P p) { p.Rectangle(Pt(r, 8), Pt(r, 16)); }},
      {U_EMR_ELLIPSE, [](R r, P p) { p.Ellipse(Pt(r, 8), Pt(r, 16)); }},
      {U_EMR_ROUNDRECT, [](R r, P p) { p.RoundRect(Pt(r, 8), Pt(r, 16), r.I32(24), r.I32(28)); }},
      {U_EMR_POLYGON, [](R r, P p) { p.PolyPolygon({Points(r, 28, r.U32(24), 8)}); }},
      {U_EMR_POLYGON16, [](R r, P p) { p.PolyPolygon({Points(r, 28, r.U32(24), 4)}); }},
      {U_EMR_POLYLINE, [](R r, P p) { p.Polyline(Points(r, 28, r.U32(24), 8)); }},
      {U_EMR_POLYLINE16, [](R r, P p) { p.Polyline(Points(r, 28, r.U32(24), 4)); }},
      {U_EMR_POLYLINETO, [](R r, P p) { PolyLineTo(r, p, 8); }},
      {U_EMR_POLYLINETO16, [](R r, P p) { PolyLineTo(r, p, 4); }},
      {U_EMR_POLYPOLYGON, [](R r, P p) { PolyPolygon(r, p, 8); }},
      {U_EMR_POLYPOLYGON16, [](R r, P p) { PolyPolygon(r, p, 4); }},
      {U_EMR_SETPIXELV, [](R r, P p) { p.SetPixel(Pt(r, 8), r.I32(16) & 0xFFFFFF); }},
      {U_EMR_EXTTEXTOUTW, [](R r, P p) { ExtTextOut(r, p, true); }},
      {U_EMR_EXTTEXTOUTA, [](R r, P p) { ExtTextOut(r, p, false); }},
      {U_EMR_BITBLT, [](R r, P p) { Blt(r, p, false); }},
      {U_EMR_STRETCHBLT, [](R r, P p) { Blt(r, p, true); }},
      {U_EMR_STRETCHDIBITS, StretchDIBits},
      {U_EMR_INTERSECTCLIPRECT, [](R r, P p) { p.IntersectClip(Pt(r, 8), Pt(r, 16)); }},
      {U_EMR_EXTSELECTCLIPRGN, ExtSelectClipRgn},
  };
  return kPlayers;
}

// Records that only change state this rendering does not use.
bool Ignorable(uint32_t Type) {
  // PlayEmf passes these types over without calling Skip, unlike any other type that has no
  // decoder.
  switch (Type) {
    case U_EMR_HEADER:
    case U_EMR_SETSTRETCHBLTMODE:
    case U_EMR_SETROP2:
    case U_EMR_SETMITERLIMIT:
    case U_EMR_SETICMMODE:
    case U_EMR_SETLAYOUT:
    case U_EMR_COMMENT:
    case U_EMR_SETMAPPERFLAGS:
    case U_EMR_SETBRUSHORGEX:
    case U_EMR_REALIZEPALETTE:
    case U_EMR_SELECTPALETTE:
    case U_EMR_SETCOLORADJUSTMENT:
    case U_EMR_SETARCDIRECTION:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsEmf(const uint8_t* Data, size_t Size) {
  // At least 44 bytes are needed to read the signature at offset 40.
  return Size >= 44 && GetLE32(Data) == U_EMR_HEADER && GetLE32(Data + 40) == kEmfSignature;
}

TEmfHeader ReadEmfHeader(const std::vector<uint8_t>& Data) {
  // IsEmf checks only the first 44 bytes, so the full 88-byte fixed header is checked here.
  Enforce<EInvalidGraphic>(IsEmf(Data.data(), Data.size()) && Data.size() >= kHeaderSize,
                           kNotAnEmf);
  const TMetaRecord R{Data.data(), Data.size()};
  const uint32_t Size = R.U32(4);
  // The header record's size must cover the fixed header and lie within the data, since PlayEmf
  // starts reading records there.
  Enforce<EInvalidGraphic>(Size >= kHeaderSize && Size <= Data.size(), kNotAnEmf);
  TEmfHeader H;
  const double DevW = R.I32(72), DevH = R.I32(76), MmW = R.I32(80), MmH = R.I32(84);
  Enforce<EInvalidGraphic>(DevW > 0 && DevH > 0 && MmW > 0 && MmH > 0,
                           "The enhanced metafile names no reference device");
  // E.g. a reference device 1920 pixels and 508 mm wide gives about 3.78 device units per
  // millimetre.
  H.PxPerMmX = DevW / MmW, H.PxPerMmY = DevH / MmH;
  const double FrameW = static_cast<double>(R.I32(32)) - R.I32(24);
  const double FrameH = static_cast<double>(R.I32(36)) - R.I32(28);
  Enforce<EInvalidGraphic>(FrameW > 0 && FrameH > 0, "The enhanced metafile's frame is empty");
  // The frame is in hundredths of a millimetre and an inch is 2540 of them; e.g. a frame 21000
  // wide gives 21000 * 96 / 2540, about 793.7, rounded to 794 pixels.
  const double W = std::round(FrameW * 96 / 2540), H2 = std::round(FrameH * 96 / 2540);
  Enforce<EInvalidGraphic>(
      ImageSizeAllowed(static_cast<int64_t>(W), static_cast<int64_t>(H2)),
      "The metafile's picture is too large: " +
          ImageSizeLimitText(static_cast<int64_t>(W), static_cast<int64_t>(H2)));
  H.Width = static_cast<int>(W), H.Height = static_cast<int>(H2);
  // Dividing by 100 turns hundredths of a millimetre into millimetres before scaling to device
  // units.
  H.FrameLeft = R.I32(24) * H.PxPerMmX / 100, H.FrameTop = R.I32(28) * H.PxPerMmY / 100;
  H.FrameWidth = FrameW * H.PxPerMmX / 100, H.FrameHeight = FrameH * H.PxPerMmY / 100;
  return H;
}

void PlayEmf(const std::vector<uint8_t>& Data, TMetaFilePlayer& Player) {
  // Data must already have passed ReadEmfHeader: the reads at 4 and 56 are not bounds-checked
  // here.
  Player.SetObjectTableSize(GetLE16(Data.data() + 56));
  size_t At = GetLE32(Data.data() + 4);
  for (int64_t Count = 0; At + 8 <= Data.size(); ++Count) {
    const uint32_t Type = GetLE32(Data.data() + At), Size = GetLE32(Data.data() + At + 4);
    // A size under 8, not a multiple of 4, or running past the data stops playback, as the EOF
    // record does; since At + 8 fits, the subtraction cannot wrap.
    if (Size < 8 || Size % 4 != 0 || Size > Data.size() - At || Type == U_EMR_EOF) break;
    // The cap is checked only when another valid record follows, so a file of exactly
    // kMaxMetaFileRecords records plays fully without a warning.
    if (Count == kMaxMetaFileRecords) {
      ShowWarning("Metafile",
                  Format("The metafile has more than %lld records; the rest are left out",
                         static_cast<long long>(kMaxMetaFileRecords)));
      break;
    }
    const TMetaRecord R{Data.data() + At, Size};
    const auto It = Players().find(Type);
    // The library's safety check sees only the record's start, so it goes by the record's own size
    // field.
    if (It != Players().end() && U_emf_record_safe(reinterpret_cast<const char*>(R.Data)))
      It->second(R, Player);
    else if (!Ignorable(Type))
      Player.Skip();
    // Records are contiguous, so each next record starts right after the current one's checked
    // size.
    At += Size;
  }
}

}  // namespace vev
