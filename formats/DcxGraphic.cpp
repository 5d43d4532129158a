/*
 * Reads and writes multi-page DCX files on top of the PCX code. Reading checks the magic, walks
 * the offset table to find one page's byte range, copies that range into a memory stream and gives
 * it to the PCX reader. Saving writes a 1024-entry table holding one offset. Appending overwrites
 * the table's ending 0 with the new page's offset and writes a fresh 0 after it.
 */
#include "formats/DcxGraphic.h"

#include <vector>

#include "formats/FormatErrors.h"
#include "formats/FormatStreams.h"

namespace vev {

namespace {

constexpr uint32_t kDcxMagic = 987654321;
constexpr int kTableEntries = 1024;
constexpr int64_t kHeaderSize = 4 + 4 * kTableEntries;

const char* const kNotValid = "The DCX file header is not valid";

// Reads one little-endian 32-bit value; false when it cannot be read in full.
bool ReadEntry(TStream& Stream, uint32_t& Value) {
  uint8_t B[4];
  if (Stream.Read(B, 4) != 4) return false;
  Value = GetLE32(B);
  return true;
}

void CheckHeader(TStream& Stream) {
  uint32_t Magic = 0;
  if (!ReadEntry(Stream, Magic) || Magic != kDcxMagic) throw EDcxError(kNotValid);
}

void WriteEntry(TStream& Stream, uint32_t Value) {
  uint8_t B[4];
  PutLE32(B, Value);
  Stream.WriteBuffer(B, 4);
}

}  // namespace

bool TDcxGraphic::CanLoadFromStream(TStream& Stream) {
  uint32_t Magic = 0;
  const int64_t Start = Stream.Position();
  const bool Ok = ReadEntry(Stream, Magic) && Magic == kDcxMagic;
  Stream.SetPosition(Start);
  return Ok;
}

int TDcxGraphic::GetImageCount(TStream& Stream) {
  CheckHeader(Stream);
  // The table ends with a 0; a table of more entries than the format has is damaged.
  for (int Count = 0; Count < kTableEntries; ++Count) {
    uint32_t Entry;
    if (!ReadEntry(Stream, Entry)) throw EDcxError(kNotValid);
    if (Entry == 0) return Count;
  }
  throw EDcxError(kNotValid);
}

void TDcxGraphic::ReadImage(TStream& Stream, int ImageIndex) {
  const int64_t Base = Stream.Position();
  CheckHeader(Stream);
  // Pages count from 1; an index at or past the table's length cannot name an entry.
  if (ImageIndex < 1 || ImageIndex >= kTableEntries) throw EDcxError(kNotValid);
  uint32_t Begin = 0;
  for (int I = 1; I <= ImageIndex; ++I)
    if (!ReadEntry(Stream, Begin) || Begin == 0) throw EDcxError(kNotValid);
  uint32_t Next = 0;
  const int64_t Size = Stream.Size() - Base;
  // A page ends where the next entry begins, or at the end of the data for the last page; offsets
  // count from where the DCX data starts (Base).
  const int64_t End = ReadEntry(Stream, Next) && Next != 0 ? Next : Size;
  // E.g. Begin 4100, no next entry and 9000 bytes of data give a 4900-byte page; an End at or
  // before Begin, or past the data, is refused.
  if (Begin < 8 || End <= Begin || End > Size) throw EDcxError(kNotValid);
  TMemoryStream Page;
  Stream.SetPosition(Base + Begin);
  const int64_t Length = End - Begin;
  Page.SetSize(Length);
  if (Stream.Read(Page.Memory(), Length) != Length) throw EDcxError(kNotValid);
  Page.SetPosition(0);
  TPcxGraphic::ReadImage(Page, 1);
}

void TDcxGraphic::SaveToStream(TStream& Stream) {
  WriteAtStreamStart(Stream, [this](TStream& Target) {
    std::vector<uint8_t> Header(kHeaderSize, 0);
    PutLE32(Header.data(), kDcxMagic);
    // The first page starts right after the table, at 4100; the zero entries after it end the
    // table.
    PutLE32(Header.data() + 4, kHeaderSize);
    Target.WriteBuffer(Header.data(), kHeaderSize);
    TPcxGraphic::SaveToStream(Target);
  });
}

void TDcxGraphic::AppendToStream(TStream& Stream) {
  if (Stream.Size() == 0) {
    SaveToStream(Stream);
    return;
  }
  const int64_t NewOffset = Stream.Size();
  Stream.SetPosition(0);
  CheckHeader(Stream);
  uint32_t First = 0;
  if (!ReadEntry(Stream, First) || First == 0) throw EDcxError(kNotValid);
  for (;;) {
    uint32_t Entry;
    if (!ReadEntry(Stream, Entry)) throw EDcxError(kNotValid);
    if (Entry == 0) break;
    // Once the read position reaches the first page's offset, the table has no room left for
    // another entry.
    if (Stream.Position() >= First) throw EDcxError("The DCX file header is full");
  }
  if (Stream.Position() >= First) throw EDcxError("The DCX file header is full");
  // Table entries are 32-bit, so a page cannot start past that range.
  if (NewOffset > 0xFFFFFFFFll) throw EDcxError("The DCX file is too large for another page");
  // Steps back onto the ending 0 so the new offset replaces it.
  Stream.Seek(-4, TSeekOrigin::soCurrent);
  WriteEntry(Stream, static_cast<uint32_t>(NewOffset));
  WriteEntry(Stream, 0);
  Stream.Seek(0, TSeekOrigin::soEnd);
  TPcxGraphic::SaveToStream(Stream);
}

}  // namespace vev
