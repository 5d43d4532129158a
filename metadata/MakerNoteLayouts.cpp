/*
 * Picks where a maker's note keeps its directory, where its value offsets count from and its byte
 * order. The choice is keyed on the upper-cased first five characters of the EXIF make, and only
 * Nikon needs more facts. For Nikon, the note's own header, the EXIF version and the model tell
 * the newer note kinds from the older one. Each layout starts from Layout's defaults: offsets from
 * the EXIF header, in the block's byte order.
 */
#include "metadata/MakerNoteLayouts.h"

#include <cctype>

namespace vev {

namespace {

bool StartsWith(const std::string& Text, const char* Prefix) {
  // rfind starting at position 0 can only match at the very start, so this is a prefix test that
  // never scans the rest of the text.
  return Text.rfind(Prefix, 0) == 0;
}

// "MM" at note bytes 10 and 11.
bool MotorolaAt10(const std::string& Note) {
  // The size test comes first, so compare never starts past the end of a note shorter than 12
  // bytes.
  return Note.size() >= 12 && Note.compare(10, 2, "MM") == 0;
}

// Only the table and directory position are set here; Base stays obExifHeader and Order stays
// boBlock from the struct's defaults.
TMakerNoteLayout Layout(TMakerTable Table, uint64_t DirectoryPos) {
  TMakerNoteLayout L;
  L.Table = Table;
  L.DirectoryPos = DirectoryPos;
  return L;
}

// "Nikon" 0, a version, and a TIFF header of its own at byte 10.
TMakerNoteLayout EmbeddedNikonLayout(const std::string& Note) {
  // The directory sits at 18: the embedded TIFF header starts at byte 10 and is 8 bytes long.
  // Value offsets count from that header, in the order it names.
  TMakerNoteLayout L = Layout(TMakerTable::mtNikonNewer, 18);
  L.Base = TNoteOffsetBase::obNote;
  L.BaseInNote = 10;
  L.Order = MotorolaAt10(Note) ? TNoteByteOrder::boMotorola : TNoteByteOrder::boIntel;
  return L;
}

TMakerNoteLayout NikonLayout(const TMakerNoteFacts& Facts) {
  const bool NikonHeader = StartsWith(Facts.Note, "Nikon");
  // A note without the "Nikon" text is read as a bare directory at byte 0, with the newer table.
  if (!NikonHeader) return Layout(TMakerTable::mtNikonNewer, 0);
  if (IsNewerNikonNote(Facts)) return EmbeddedNikonLayout(Facts.Note);
  return Layout(TMakerTable::mtNikonOlder, 8);
}

TMakerNoteLayout FujiLayout() {
  TMakerNoteLayout L = Layout(TMakerTable::mtFuji, 12);
  L.Base = TNoteOffsetBase::obNote;
  L.BaseInNote = 0;
  L.Order = TNoteByteOrder::boIntel;
  return L;
}

}  // namespace

std::string MakerPrefix(const std::string& Make) {
  std::string P = Make.substr(0, 5);
  for (char& C : P) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return P;
}

bool IsNewerNikonNote(const TMakerNoteFacts& Facts) {
  // This compares equal-length, zero-padded texts, so the comparison follows the numbers: "0220"
  // is newer, "0210" and "0200" are not.
  if (!Facts.ExifVersion.empty()) return Facts.ExifVersion > "0210";
  const size_t Space = Facts.Model.find(' ');
  // With no space the model's first character is tested, so "D70" and "NIKON D70" (space at 5, At
  // 6) both reach a 'D'.
  const size_t At = Space == std::string::npos ? 0 : Space + 1;
  // At < size guards a model that ends in its first space.
  const bool DSeries = At < Facts.Model.size() && Facts.Model[At] == 'D';
  return DSeries && (Facts.TiffBased || MotorolaAt10(Facts.Note));
}

std::optional<TMakerNoteLayout> ChooseMakerNoteLayout(const TMakerNoteFacts& Facts) {
  const std::string P = MakerPrefix(Facts.Make);
  // The prefixes are all distinct, so the order of these tests does not change the result; any
  // other make gives no layout.
  if (P == "NIKON") return NikonLayout(Facts);
  if (P == "OLYMP") return Layout(TMakerTable::mtOlympus, 8);
  if (P == "CASIO") return Layout(TMakerTable::mtCasio, 0);
  if (P == "FUJIF") return FujiLayout();
  if (P == "CANON") return Layout(TMakerTable::mtCanon, 0);
  if (P == "SEIKO") return Layout(TMakerTable::mtSeiko, 8);
  if (P == "SANYO") return Layout(TMakerTable::mtSanyo, 8);
  if (P == "MINOL") return Layout(TMakerTable::mtMinolta, 0);
  return std::nullopt;
}

}  // namespace vev
