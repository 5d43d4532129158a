/*
 * Writes the metadata that TimgData decodes from a file as a JSON array, one object per tag.
 * CommandExif checks that the file exists and opens, then lets TimgData process it. It passes each
 * EXIF tag, each thumbnail tag and each IPTC record through WriteEntry, whose shared First flag
 * decides the separators. ExifRawJson renders stored values by reading the raw bytes element by
 * element in the block's byte order. Every text goes through JsonBytesString, so bytes that are
 * not UTF-8 still give valid JSON.
 */
#include "tools/CliExif.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "metadata/ExifData.h"
#include "metadata/IptcData.h"
#include "model/core/ComponentStream.h"
#include "platform/Exception.h"

namespace vev {

namespace {

// Element Index of Width bytes in the given byte order.
uint64_t ReadUnsigned(const std::string& Raw, size_t Index, size_t Width, bool Motorola) {
  uint64_t V = 0;
  const size_t Pos = Index * Width;
  for (size_t K = 0; K < Width; ++K) {
    // Motorola order takes the bytes as stored, most significant first; the other order reads them
    // back to front. Bytes 01 02 at width 2 give 258 in Motorola order and 513 otherwise. The
    // caller must ensure that (Index+1)*Width bytes exist.
    const uint64_t B = static_cast<unsigned char>(Raw[Pos + (Motorola ? K : Width - 1 - K)]);
    V = (V << 8) | B;
  }
  return V;
}

int64_t ReadSigned(const std::string& Raw, size_t Index, size_t Width, bool Motorola) {
  const uint64_t V = ReadUnsigned(Raw, Index, Width, Motorola);
  // Moving the value to the top of 64 bits and shifting it back copies its top bit down. For width
  // 1, the byte 0xFF becomes 0xFF << 56, and >> 56 then gives -1. Width 8 shifts by 0.
  const unsigned Shift = static_cast<unsigned>(64 - 8 * Width);
  return static_cast<int64_t>(V << Shift) >> Shift;
}

template <class T>
std::string NumberText(T Value) {
  char Buffer[64];
  // to_chars writes the shortest form that reads back to the same value, independent of locale.
  // The end pointer bounds the string, so no terminator is needed.
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  return std::string(Buffer, Result.ptr);
}

template <class F>
std::string FloatText(F Value) {
  // JSON has no NaN or infinity, so such values are written as null.
  return std::isfinite(Value) ? NumberText(Value) : std::string("null");
}

std::string HexText(const std::string& Bytes) {
  static const char Digits[] = "0123456789abcdef";
  std::string Out;
  Out.reserve(Bytes.size() * 2);
  for (unsigned char C : Bytes) {
    Out += Digits[C >> 4];
    Out += Digits[C & 15];
  }
  return Out;
}

std::string TagText(const TTagEntry& Entry) {
  // IPTC tags become quoted "record:dataset" strings; all other tags are plain numbers.
  if (Entry.Group == "IPTC")
    return "\"" + std::to_string(Entry.Record) + ":" + std::to_string(Entry.Tag) + "\"";
  return std::to_string(Entry.Tag);
}

void WriteEntry(std::ostream& Out, const TTagEntry& Entry, bool Motorola, bool& First) {
  // First is shared by all calls for one output, so every object except the first is preceded by a
  // comma.
  Out << (First ? "\n" : ",\n");
  First = false;
  const bool Iptc = Entry.Group == "IPTC";
  // IPTC entries report type 2 and their byte count as the count, since they are texts.
  const int Type = Iptc ? 2 : Entry.DataFormat;
  const uint32_t Count = Iptc ? static_cast<uint32_t>(Entry.Value.size()) : ExifElementCount(Entry);
  Out << "{\"group\": " << JsonBytesString(Entry.Group) << ", \"tag\": " << TagText(Entry)
      << ", \"name\": " << JsonBytesString(Entry.Name) << ", \"type\": " << Type
      << ", \"count\": " << Count
      << ", \"raw\": " << (Iptc ? JsonBytesString(Entry.Value) : ExifRawJson(Entry, Motorola))
      << ", \"value\": " << JsonBytesString(Entry.Value) << "}";
}

}  // namespace

std::string JsonBytesString(const std::string& Bytes) {
  std::string Out = "\"";
  Out.reserve(Bytes.size() + 2);
  for (size_t I = 0; I < Bytes.size();) {
    const unsigned char C = static_cast<unsigned char>(Bytes[I]);
    const size_t Start = I;
    const bool Valid = DecodeUtf8(Bytes, I) >= 0;
    if (Valid && I - Start > 1) {
      Out.append(Bytes, Start, I - Start);
      continue;
    }
    I = Start + 1;
    switch (C) {
      case '"':
        Out += "\\\"";
        break;
      case '\\':
        Out += "\\\\";
        break;
      case '\n':
        Out += "\\n";
        break;
      case '\r':
        Out += "\\r";
        break;
      case '\t':
        Out += "\\t";
        break;
      default:
        if (C < 0x20 || !Valid) {
          // Control characters, and bytes outside any UTF-8 sequence.
          static const char Digits[] = "0123456789abcdef";
          Out += "\\u00";
          Out += Digits[C >> 4];
          Out += Digits[C & 15];
        } else {
          Out += static_cast<char>(C);
        }
    }
  }
  Out += '"';
  return Out;
}

uint32_t ExifElementCount(const TTagEntry& Entry) {
  // A stored count wins. Otherwise the count is the raw length divided by the format's width, or 0
  // when the width is not positive.
  if (Entry.Count != 0) return Entry.Count;
  const int Width = ExifBytesPerFormat(Entry.DataFormat);
  return Width > 0 ? static_cast<uint32_t>(Entry.Raw.size() / static_cast<size_t>(Width)) : 0;
}

std::string ExifRawJson(const TTagEntry& Entry, bool Motorola) {
  const std::string& Raw = Entry.Raw;
  // Settings unpacked from a maker note's arrays hold their text.
  if (Entry.SourceId != 0 && Entry.Count == 0) return JsonBytesString(Raw);
  // A nonzero ByteOrder on the entry overrides the block's order, and only 'M' means Motorola.
  if (Entry.ByteOrder != 0) Motorola = Entry.ByteOrder == 'M';
  switch (Entry.DataFormat) {
    case 2:
      // The text stops at the first zero byte. With no zero byte, find returns npos and the whole
      // raw value is kept.
      return JsonBytesString(Raw.substr(0, Raw.find('\0')));
    case 7:
      return "\"" + HexText(Raw) + "\"";
    default:
      break;
  }
  const int Width = ExifBytesPerFormat(Entry.DataFormat);
  if (Width <= 0) return "\"" + HexText(Raw) + "\"";
  // Trailing bytes that do not fill a whole element are dropped.
  const size_t Elements = Raw.size() / static_cast<size_t>(Width);
  std::string Out = "[";
  for (size_t I = 0; I < Elements; ++I) {
    if (I > 0) Out += ", ";
    switch (Entry.DataFormat) {
      case 1:
      case 3:
      case 4:
        Out += NumberText(ReadUnsigned(Raw, I, static_cast<size_t>(Width), Motorola));
        break;
      case 6:
      case 8:
      case 9:
        Out += NumberText(ReadSigned(Raw, I, static_cast<size_t>(Width), Motorola));
        break;
      // Each rational element takes two 4-byte words, at word index 2I and 2I+1. Numerator and
      // denominator are written next to each other, so the array stays flat.
      case 5:  // two unsigned 32-bit halves
        Out += NumberText(ReadUnsigned(Raw, 2 * I, 4, Motorola)) + ", " +
               NumberText(ReadUnsigned(Raw, 2 * I + 1, 4, Motorola));
        break;
      case 10:
        Out += NumberText(ReadSigned(Raw, 2 * I, 4, Motorola)) + ", " +
               NumberText(ReadSigned(Raw, 2 * I + 1, 4, Motorola));
        break;
      case 11:
        Out += FloatText(
            std::bit_cast<float>(static_cast<uint32_t>(ReadUnsigned(Raw, I, 4, Motorola))));
        break;
      case 12:
        Out += FloatText(std::bit_cast<double>(ReadUnsigned(Raw, I, 8, Motorola)));
        break;
      default:
        break;
    }
  }
  return Out + "]";
}

int CommandExif(const std::string& FileName, std::ostream& Out, std::ostream& Err) {
  namespace fs = std::filesystem;
  std::error_code Ec;
  // With the error_code overload, a failing status does not throw; it reads as not found and gives
  // the "no such file" message.
  const fs::file_status Status = fs::status(FileName, Ec);
  if (!fs::exists(Status)) throw Exception("Cannot read \"" + FileName + "\": no such file");
  if (fs::is_directory(Status)) throw Exception("Cannot read \"" + FileName + "\": it is a folder");
  {
    // Opening the file once before TimgData turns an open failure into a message that carries the
    // system's reason.
    std::ifstream Probe(FileName, std::ios::binary);
    if (!Probe) throw Exception("Cannot read \"" + FileName + "\": " + std::strerror(errno));
  }

  TimgData Data;
  Data.ProcessFile(FileName);
  bool First = true;
  Out << "[";
  if (const TImageInfo* Info = Data.ImageInfo()) {
    for (const TTagEntry& Entry : Info->Tags())
      WriteEntry(Out, Entry, Info->MotorolaOrder(), First);
    for (const TTagEntry& Entry : Info->ThumbnailTags())
      WriteEntry(Out, Entry, Info->MotorolaOrder(), First);
    // Warnings go to Err so that Out stays parseable JSON.
    for (const std::string& Warning : Info->Warnings())
      Err << "vev-cli: " << FileName << ": " << Warning << "\n";
  }
  if (const TIPTCdata* Iptc = Data.IptcData())
    for (const TTagEntry& Entry : Iptc->Records()) WriteEntry(Out, Entry, false, First);
  // An empty array prints as "[]"; otherwise the closing bracket goes on its own line.
  Out << (First ? "]\n" : "\n]\n");
  return 0;
}

}  // namespace vev
