/*
 * Walks TIFF directories through a TByteReader that checks every read. Open must fill Dir first:
 * it checks the cap and visited set, reads the count and works out how many entries fit. Entry
 * decodes one entry and locates its value, NextLink reads the link, and ReadValue fetches the
 * bytes.
 */
#include "metadata/TiffDirectory.h"

#include <algorithm>

namespace vev {

namespace {

constexpr uint64_t kEntrySize = 12;

}  // namespace

int TiffTypeSize(int Type) {
  static constexpr int Sizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return Type >= 1 && Type <= 12 ? Sizes[Type] : 0;
}

TTiffDirectoryWalker::TTiffDirectoryWalker(TByteReader& Reader, uint64_t Base, int MaxDirectories)
    : FReader(Reader), FBase(Base), FMaxDirectories(MaxDirectories) {}

TTiffOpening TTiffDirectoryWalker::Open(uint64_t Pos, TTiffDirectory& Dir) {
  if (FOpened >= FMaxDirectories) return TTiffOpening::toTooMany;
  // A visited directory does not count against the cap, but one whose count lies outside does.
  if (!FReader.FirstVisit(Pos)) return TTiffOpening::toVisited;
  ++FOpened;
  const std::optional<uint16_t> Count = FReader.U16(Pos);
  if (!Count) return TTiffOpening::toOutside;
  // The count was read, so Pos + 2 lies within Size. A count at 100 in 150 bytes gives Room
  // (150-100-2)/12 = 4, so 10 declared entries give Inside 4.
  const uint64_t Room = (FReader.Size() - Pos - 2) / kEntrySize;
  Dir.Pos = Pos;
  Dir.Count = *Count;
  Dir.Inside = static_cast<uint16_t>(std::min<uint64_t>(*Count, Room));
  return TTiffOpening::toOpened;
}

TTiffEntry TTiffDirectoryWalker::Entry(const TTiffDirectory& Dir, uint16_t Index) const {
  TTiffEntry E;
  E.Pos = Dir.Pos + 2 + kEntrySize * Index;
  E.Tag = FReader.U16(E.Pos).value_or(0);
  E.Type = FReader.U16(E.Pos + 2).value_or(0);
  E.Count = FReader.U32(E.Pos + 4).value_or(0);
  // Computed in 64 bits so a huge Count cannot overflow. A value over 4 bytes lies at FBase plus
  // the offset; a shorter one is the entry's last 4 bytes.
  E.ValueSize = uint64_t{E.Count} * static_cast<uint64_t>(TiffTypeSize(E.Type));
  E.ValuePos = E.ValueSize > 4 ? FBase + FReader.U32(E.Pos + 8).value_or(0) : E.Pos + 8;
  return E;
}

std::optional<uint32_t> TTiffDirectoryWalker::NextLink(const TTiffDirectory& Dir) const {
  if (!Dir.Complete()) return std::nullopt;
  return FReader.U32(Dir.Pos + 2 + kEntrySize * Dir.Count);
}

bool TTiffDirectoryWalker::ReadValue(const TTiffEntry& Entry, std::string& Out) const {
  return FReader.Read(Entry.ValuePos, Entry.ValueSize, Out);
}

}  // namespace vev
