// A small JPEG file whose EXIF block carries a given camera make, model, EXIF
// version and maker note, for the maker-note tests and the fuzz target.
//
// TIFF header offsets (the EXIF block's TIFF header is at section byte 8):
//   0    "II"/"MM", 42, 8
//   8    IFD0: Make, Model, EXIF pointer (50); next 0
//   50   EXIF IFD: ExifVersion (when given), MakerNote; next 0
//   80   make (32 bytes, zero-padded), 112 model (32 bytes)
//   144  the note (NoteOffset)
#pragma once

#include <cstdint>
#include <string>

namespace vev::test {

struct TMakerNoteFile {
  std::string Make;
  std::string Model;
  std::string ExifVersion;  // 4 characters, or empty for none
  std::string Note;
  bool Motorola = false;

  static constexpr uint32_t NoteOffset = 144;

  std::string U16(uint16_t V) const {
    return Motorola ? std::string{char(V >> 8), char(V & 0xFF)}
                    : std::string{char(V & 0xFF), char(V >> 8)};
  }
  std::string U32(uint32_t V) const {
    return Motorola ? U16(uint16_t(V >> 16)) + U16(uint16_t(V & 0xFFFF))
                    : U16(uint16_t(V & 0xFFFF)) + U16(uint16_t(V >> 16));
  }
  std::string Entry(uint16_t Tag, uint16_t Type, uint32_t Count, const std::string& Value) const {
    return U16(Tag) + U16(Type) + U32(Count) + Value;
  }
  static std::string Padded(std::string S, size_t Size) {
    S.resize(Size, '\0');
    return S;
  }

  // The TIFF structure, from its header on.
  std::string Tiff() const {
    std::string T = Motorola ? std::string("MM\0\x2A", 4) : std::string("II\x2A\0", 4);
    T += U32(8);
    T += U16(3) + Entry(0x010F, 2, 32, U32(80)) + Entry(0x0110, 2, 32, U32(112)) +
         Entry(0x8769, 4, 1, U32(50)) + U32(0);
    const bool Version = !ExifVersion.empty();
    T += U16(Version ? 2 : 1);
    if (Version) T += Entry(0x9000, 7, 4, Padded(ExifVersion, 4));
    T += Entry(0x927C, 7, static_cast<uint32_t>(Note.size()), U32(NoteOffset)) + U32(0);
    T = Padded(T, 80) + Padded(Make.substr(0, 31), 32) + Padded(Model.substr(0, 31), 32);
    return T + Note;
  }

  // The file a fuzz input stands for: its first byte chooses the make (one
  // of nine), the model (bit 4: "NIKON D70", else "E950"), the EXIF version
  // (bit 5: "0220", else bit 6: "0210", else none) and the byte order (bit 7:
  // Motorola); the rest is the note.
  static TMakerNoteFile FromFuzzInput(const std::string& Input) {
    static const char* const Makes[] = {
        "NIKON",  "Nikon Corporation", "OLYMPUS", "CASIO", "FUJIFILM", "Canon", "SEIKO", "SANYO",
        "MINOLTA"};
    TMakerNoteFile F;
    const auto Choice = static_cast<uint8_t>(Input.empty() ? 0 : Input[0]);
    F.Make = Makes[Choice % 9];
    F.Model = (Choice & 0x10) ? "NIKON D70" : "E950";
    F.ExifVersion = (Choice & 0x20) ? "0220" : (Choice & 0x40) ? "0210" : "";
    F.Motorola = (Choice & 0x80) != 0;
    F.Note = Input.empty() ? std::string() : Input.substr(1, 60000);
    return F;
  }

  std::string Jpeg() const {
    const std::string Body = std::string("Exif\0\0", 6) + Tiff();
    const size_t L = Body.size() + 2;
    return std::string("\xFF\xD8\xFF\xE1", 4) + char(L >> 8) + char(L & 0xFF) + Body +
           std::string("\xFF\xD9", 2);
  }
};

}  // namespace vev::test
