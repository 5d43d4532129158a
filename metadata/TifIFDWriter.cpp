/*
 * Appends one directory at the stream's end. Values longer than 4 bytes come first, then the
 * thumbnail, then the entries sorted by tag with a zero link. The caller chains directories by
 * patching LinkPos with Patch32. Every Append lands at an even offset from FBase, below 4 GB.
 */
#include "metadata/TifIFDWriter.h"

#include <algorithm>
#include <vector>

#include "metadata/ByteReader.h"
#include "metadata/TiffDirectory.h"
#include "platform/Exception.h"

namespace vev {

uint32_t TTifIFDWriter::WriteIFD(TTifIFD& IFD, const std::set<uint16_t>& Skip, int64_t& LinkPos) {
  struct TEntry {
    uint16_t Tag;
    uint16_t Type;
    uint32_t Count;
    std::string Value;  // in the stream's order, padded to 4 when inline
    TTifTag* Source;
  };
  std::vector<TEntry> Entries;
  const std::string& Thumb = IFD.Thumbnail();
  // Source JPEG interchange tags are always dropped below. They are rebuilt only when this
  // thumbnail is written.
  const bool WithThumb = Thumb.size() >= 12 && !(FForJpeg && Thumb.size() > 65535);
  for (int I = 0; I < IFD.Tags()->Count(); ++I) {
    TTifTag* T = IFD.Tags()->Tag(I);
    const auto Number = static_cast<uint16_t>(T->TagNumber());
    if (Skip.count(Number) || TiffTypeSize(T->DataFormat()) == 0) continue;
    if (Number == ttJpegInterchangeFormat || Number == ttJpegInterchangeFormatLength) continue;
    if (FForJpeg && Number == ttMakerNote && T->Data().size() > 65535) continue;
    const int Size = TiffTypeSize(T->DataFormat());
    std::string Value = T->Data();
    // Count is rounded up from the stored bytes, not taken from Components. Five bytes of shorts
    // give Count 3 and 6 bytes.
    const uint32_t Count = static_cast<uint32_t>((Value.size() + Size - 1) / Size);
    Value.resize(static_cast<size_t>(Count) * Size, '\0');
    // Only the copy is converted; the tag's Data stays Intel order.
    if (FMotorola) ConvertTifTagOrder(Number, T->DataFormat(), Value);
    Entries.push_back({Number, T->DataFormat(), Count, std::move(Value), T});
  }
  for (TEntry& E : Entries) {
    // DataOffset becomes -1 for inline values and the appended position for longer ones.
    if (E.Value.size() <= 4) {
      E.Value.resize(4, '\0');
      E.Source->SetDataOffset(-1);
      continue;
    }
    const uint32_t Pos = Append(E.Value);
    E.Source->SetDataOffset(Pos);
    E.Value.clear();
    Put32(E.Value, Pos, FMotorola);
  }
  if (WithThumb) {
    const uint32_t Pos = Append(Thumb);
    std::string V1, V2;
    Put32(V1, Pos, FMotorola);
    Put32(V2, static_cast<uint32_t>(Thumb.size()), FMotorola);
    Entries.push_back({ttJpegInterchangeFormat, tdfUnsignedLong, 1, V1, nullptr});
    Entries.push_back({ttJpegInterchangeFormatLength, tdfUnsignedLong, 1, V2, nullptr});
  }
  // Stable, so tags sharing a number keep their stored order.
  std::stable_sort(Entries.begin(), Entries.end(),
                   [](const TEntry& A, const TEntry& B) { return A.Tag < B.Tag; });
  if (Entries.size() > 0xFFFF) throw Exception("Too many tags in one directory.");
  std::string Dir;
  Put16(Dir, static_cast<uint16_t>(Entries.size()), FMotorola);
  for (const TEntry& E : Entries) {
    Put16(Dir, E.Tag, FMotorola);
    Put16(Dir, E.Type, FMotorola);
    Put32(Dir, E.Count, FMotorola);
    Dir += E.Value;
  }
  Dir.append(4, '\0');
  const uint32_t Pos = Append(Dir);
  // Base + directory + 2-byte count + 12 per entry. At base 12, a directory at 100 with 3 entries
  // has its link at 150.
  LinkPos = FBase + Pos + 2 + 12 * static_cast<int64_t>(Entries.size());
  return Pos;
}

void TTifIFDWriter::Patch32(int64_t AbsPos, uint32_t Value) {
  std::string V;
  Put32(V, Value, FMotorola);
  const int64_t End = FS.Size();
  FS.SetPosition(AbsPos);
  FS.WriteBuffer(V.data(), 4);
  FS.SetPosition(End);
}

uint32_t TTifIFDWriter::Append(const std::string& Bytes) {
  FS.Seek(0, TSeekOrigin::soEnd);
  // The padding byte comes before Pos is taken.
  if ((FS.Position() - FBase) % 2) FS.WriteBuffer("", 1);
  const int64_t Pos = FS.Position() - FBase;
  // Entry offsets are 32-bit, so the check raises before anything is written.
  if (Pos < 0 || Pos + static_cast<int64_t>(Bytes.size()) > int64_t{0xFFFFFFFF})
    throw Exception("The TIFF data would exceed 4 GB.");
  if (!Bytes.empty()) FS.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  return static_cast<uint32_t>(Pos);
}

}  // namespace vev
