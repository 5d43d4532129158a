#include "metadata/MakerNotes.h"

#include <cctype>
#include <exception>

#include "metadata/ByteReader.h"
#include "metadata/MakerNoteFormatters.h"
#include "metadata/TiffDirectory.h"
#include "platform/Exception.h"

namespace vev {

namespace {

// The position of the EXIF TIFF header in the block: a JPEG section starts
// with its length and "Exif" 0 0.
uint64_t ExifHeaderPos(bool TiffBased) {
  return TiffBased ? 0 : 8;
}

bool MotorolaFor(TNoteByteOrder Order, bool BlockMotorola) {
  switch (Order) {
    case TNoteByteOrder::boIntel:
      return false;
    case TNoteByteOrder::boMotorola:
      return true;
    case TNoteByteOrder::boBlock:
      break;
  }
  return BlockMotorola;
}

// The value before formatting: texts and undefined bytes quoted, numbers
// through the row's decode table and pattern (all elements for the Canon
// arrays, which are unpacked from it).
std::string ValueText(const TTagEntry& E, bool Motorola, bool AllElements) {
  if (E.DataFormat == 2) return "\"" + E.Raw.substr(0, E.Raw.find('\0')) + "\"";
  if (E.DataFormat == 7) return "\"" + E.Raw + "\"";
  return FormatTagValue(E.Raw, E.DataFormat, E.DecodeTable, E.FormatString, Motorola,
                        AllElements ? 65536 : 8);
}

// The value as kept in the entry: texts without their quotes.
std::string StoredValue(const TTagEntry& E, const std::string& Text) {
  if (E.DataFormat == 2) return PrintableText(Text.substr(1, Text.size() - 2), std::string::npos);
  return PrintableText(Text, std::string::npos);
}

}  // namespace

TmsInfo::TmsInfo(bool TiffBased, TImageInfo& Info) : FTiffBased(TiffBased), FInfo(Info) {}

bool TmsInfo::Decode() {
  TMakerNoteFacts Facts{FInfo.CameraMake(), FInfo.CameraModel(), FInfo.ExifVersion(),
                        FInfo.MakerNote(), FTiffBased};
  const std::optional<TMakerNoteLayout> Layout = ChooseMakerNoteLayout(Facts);
  if (!Layout) return false;
  FMake = Facts.Make;
  for (char& C : FMake) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  try {
    return Locate(*Layout) && DecodeDirectory(*Layout);
  } catch (const std::exception& E) {
    // What was decoded stays; the rest of the EXIF block is not affected.
    FInfo.AddWarning(std::string("Maker note: Error Detected = ") + E.what());
    return false;
  }
}

// The note's place in the block, where its offsets count from, its byte order.
bool TmsInfo::Locate(const TMakerNoteLayout& Layout) {
  const uint64_t NoteSize = FInfo.MakerNote().size();
  const int Offset = FInfo.MakerNoteOffset();
  if (Offset <= 0 || uint64_t(Offset) - 1 > FInfo.Block().size() ||
      NoteSize > FInfo.Block().size() - (uint64_t(Offset) - 1)) {
    FInfo.AddWarning("Maker note outside the EXIF block; skipped");
    return false;
  }
  FNotePos = uint64_t(Offset) - 1;
  FOrigin = Layout.Base == TNoteOffsetBase::obNote ? FNotePos + Layout.BaseInNote
                                                   : ExifHeaderPos(FTiffBased);
  FMotorola = MotorolaFor(Layout.Order, FInfo.MotorolaOrder());
  return true;
}

bool TmsInfo::DecodeDirectory(const TMakerNoteLayout& Layout) {
  const std::string& Note = FInfo.MakerNote();
  // The note alone: a directory may not reach past its end.
  const std::string_view NoteView =
      std::string_view(FInfo.Block()).substr(0, FNotePos + Note.size());
  TByteReader Reader(NoteView, FMotorola);
  TTiffDirectoryWalker W(Reader, FOrigin, 1);
  TTiffDirectory Dir;
  const uint64_t DirPos = FNotePos + Layout.DirectoryPos;
  if (W.Open(DirPos, Dir) != TTiffOpening::toOpened || !Dir.Complete()) {
    FInfo.AddWarning(
        Format("Maker note of %s: directory outside the note; skipped", FMake.c_str()));
    return false;
  }
  TByteReader BlockReader(FInfo.Block(), FMotorola);
  TTiffDirectoryWalker Values(BlockReader, FOrigin, 1);
  for (uint16_t i = 0; i < Dir.Count; ++i) DecodeEntry(Values, W.Entry(Dir, i), Layout.Table);
  return true;
}

void TmsInfo::DecodeEntry(TTiffDirectoryWalker& W, const TTiffEntry& Entry, TMakerTable Table) {
  const TTagEntry* Row = FindMakerNoteRow(Table, Entry.Tag);
  if ((Row && IsSkippedRow(*Row)) || Entry.ValueSize == 0) return;
  std::string Raw;
  if (!W.ReadValue(Entry, Raw)) {
    FInfo.AddWarning(Format("Maker note tag %04X: value outside the block; skipped", Entry.Tag));
    return;
  }
  TTagEntry E = MakeEntry(Entry, Row, std::move(Raw));
  const bool Canon = Table == TMakerTable::mtCanon && CanonArrayOfTag(Entry.Tag);
  const std::string Text = ValueText(E, FMotorola, Canon);
  if (Canon) {
    FInfo.AddMakerNoteDump(ExpandCanonEntry(E, Text) + "\r\n" + E.Name + " = " + Text);
  } else {
    const std::string Shown =
        Row && Row->Formatter ? Row->Formatter(Text) : PrintableText(Text, 50);
    FInfo.AddMakerNoteDump("\r\n" + E.Name + " = " + Shown);
  }
  if (!Row) return;
  E.Value = StoredValue(E, Text);
  FInfo.AddMakerNoteEntry(std::move(E));
}

TTagEntry TmsInfo::MakeEntry(const TTiffEntry& Entry, const TTagEntry* Row, std::string Raw) const {
  TTagEntry E;
  if (Row) {
    E = *Row;
  } else {
    E.Name = E.Desc = "Unknown";
  }
  E.SourceId = 1;
  E.Tag = Entry.Tag;
  E.DataFormat = Entry.Type;
  E.Count = Entry.Count;
  E.Raw = std::move(Raw);
  E.RawOffset = static_cast<int32_t>(Entry.ValuePos + 1);
  E.Size = static_cast<int32_t>(Entry.ValueSize);
  E.Group = "MakerNotes";
  E.ByteOrder = FMotorola ? 'M' : 'I';
  return E;
}

// The named settings of a Canon array as entries of their own, and their lines.
std::string TmsInfo::ExpandCanonEntry(const TTagEntry& E, const std::string& Text) {
  std::string Lines;
  for (const TCanonItem& Item : ExpandCanonArray(*CanonArrayOfTag(E.Tag), Text)) {
    FInfo.AddTag(Item.Name, Item.Text, 2);
    Lines += "\r\n" + Item.Name + " = " + Item.Text;
  }
  return Lines;
}

bool DecodeMakerNote(TImageInfo& Info) {
  return TmsInfo(Info.TiffBased(), Info).Decode();
}

void InstallMakerNoteDecoder() {
  TImageInfo::SetMakerNoteDecoder(DecodeMakerNote);
}

void RemoveMakerNoteDecoder() {
  TImageInfo::SetMakerNoteDecoder({});
}

}  // namespace vev
