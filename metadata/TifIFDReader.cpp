/*
 * Fills a TTifIFD from one directory of a TIFF block. ReadIFD opens the directory through the
 * walker, passes each entry that lies inside the bytes to ReadEntry, takes the link, then lets
 * ReadThumbnail fetch what the JPEG interchange tags point at. FBytesLeft and FTotalTags are
 * shared by every directory this reader reads.
 */
#include "metadata/TifIFDReader.h"

#include <string>

namespace vev {

namespace {

const uint8_t* Bytes(const std::string& S) {
  return reinterpret_cast<const uint8_t*>(S.data());
}

}  // namespace

TTifIFDReader::TTifIFDReader(TStream& S, int64_t Base, bool Motorola, uint64_t Budget)
    : FReader(S, Motorola),
      FWalker(FReader, static_cast<uint64_t>(Base), MaxDirectories),
      FBytesLeft(Budget) {}

bool TTifIFDReader::Visited(uint32_t Offset) const {
  return FReader.Visited(FWalker.Base() + Offset);
}

// Readable turns true once Open succeeds. A directory over MaxEntriesPerIFD is readable but gives
// no tags and no link. One cut short still gives its first Inside tags, but its link is 0.
uint32_t TTifIFDReader::ReadIFD(uint32_t Offset, TTifIFD& IFD, bool* Readable) {
  if (Readable) *Readable = false;
  TTiffDirectory Dir;
  if (FWalker.Open(FWalker.Base() + Offset, Dir) != TTiffOpening::toOpened) return 0;
  if (Readable) *Readable = true;
  if (Dir.Count > MaxEntriesPerIFD) return 0;
  for (uint16_t I = 0; I < Dir.Inside; ++I) ReadEntry(FWalker.Entry(Dir, I), IFD);
  const uint32_t Next = FWalker.NextLink(Dir).value_or(0);
  ReadThumbnail(IFD);
  return Next;
}

// A tag of a known type whose value lies inside (and within the budget);
// any other entry is skipped.
void TTifIFDReader::ReadEntry(const TTiffEntry& E, TTifIFD& IFD) {
  // Values of 4 bytes or fewer sit in the entry and cost no budget. With 100 bytes left, a
  // 20-rational value (160 bytes) is dropped, but smaller later values can still be kept.
  if (FTotalTags >= MaxTotalTags || TiffTypeSize(E.Type) == 0) return;
  const bool Outside = E.ValueSize > 4;
  std::string Data;
  if (Outside && E.ValueSize > FBytesLeft) return;
  if (!FWalker.ReadValue(E, Data)) return;
  if (Outside) FBytesLeft -= E.ValueSize;
  const auto Format = static_cast<TTifTagDataFormat>(E.Type);
  // Data must be Intel order. Count is stored as the file declares it.
  if (FReader.Motorola()) ConvertTifTagOrder(E.Tag, Format, Data);
  IFD.Tags()->AddTag(E.Tag, Format, E.Count, std::move(Data));
  ++FTotalTags;
}

void TTifIFDReader::ReadThumbnail(TTifIFD& IFD) {
  const TTifTag* Offset = IFD.FindTag(ttJpegInterchangeFormat);
  const TTifTag* Length = IFD.FindTag(ttJpegInterchangeFormatLength);
  if (!Offset || !Length) return;
  const int64_t Off = Offset->IntValue();
  const int64_t Len = Length->IntValue();
  // The budget is charged only after the bytes are read and start like a JPEG (FF D8) or TIFF
  // (II/MM) stream.
  if (Off <= 0 || Len <= 0 || static_cast<uint64_t>(Len) > FBytesLeft) return;
  std::string Thumb;
  if (!FReader.Read(FWalker.Base() + static_cast<uint64_t>(Off), static_cast<uint64_t>(Len), Thumb))
    return;
  const bool Known =
      Thumb.size() >= 2 && ((Bytes(Thumb)[0] == 0xFF && Bytes(Thumb)[1] == 0xD8) ||
                            Thumb.compare(0, 2, "II") == 0 || Thumb.compare(0, 2, "MM") == 0);
  if (!Known) return;
  FBytesLeft -= static_cast<uint64_t>(Len);
  IFD.SetThumbnail(std::move(Thumb));
}

}  // namespace vev
