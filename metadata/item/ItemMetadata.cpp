/*
 * Provides file-level EXIF and IPTC operations through two readers. TTif, the editable structure,
 * serves tag text, stripping, number edits, thumbnails, orientation and IPTC. TimgData, alone or
 * wrapped in TImgDataCarrier, serves summaries, in-place JPEG number edits and carrying metadata
 * onto a newly written image. Every public function catches std::exception and returns false or
 * empty instead. Tag text is driven by the EXIF table row, which gives the tag number plus a
 * formatter, a decode table or a format pattern.
 */
#include "metadata/item/ItemMetadata.h"

#include <algorithm>
#include <filesystem>

#include "formats/JpegGraphic.h"
#include "formats/TiffGraphic.h"
#include "metadata/ExifData.h"
#include "metadata/ExifTags.h"
#include "metadata/IptcData.h"
#include "metadata/Tif.h"
#include "model/ImageModelGlobals.h"
#include "model/core/MetaClass.h"
#include "platform/Exception.h"
#include "platform/SafeFile.h"
#include "platform/Translation.h"
#include "raster/GraphicRegistry.h"

namespace vev {

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kIsoSpeedTag = 34855;
constexpr uint16_t kUserCommentTag = 37510;

// A text that is a plain number or a fraction ("300", "-1.5", "28/10").
bool NumberOfText(const std::string& Text, double& Value) {
  const std::string T = TrimText(Text);
  // Only digits, signs, dots, slashes and spaces pass, and there must be a digit. "28/10" goes to
  // ParseFraction; "f/2.8" fails on its letter.
  if (T.empty() || T.find_first_not_of("0123456789+-./ ") != std::string::npos) return false;
  if (T.find_first_of("0123456789") == std::string::npos) return false;
  Value = ParseFraction(T);
  return true;
}

// A tag's value as the EXIF decoder shows it before the table's own steps:
// text without its closing zero, undefined bytes between quotes, numbers
// joined by ", " (the container keeps every value in Intel order).
std::string ValueText(const TTifTag& Tag) {
  const std::string& Data = Tag.Data();
  switch (Tag.DataFormat()) {
    case tdfAsciiString:
      return Tag.GetTagValue();
    case tdfUndefined:
      // Undefined bytes are quoted raw, without conversion.
      return "\"" + Data + "\"";
    default:
      return FormatTagValue(Data, Tag.DataFormat(), "", "", false);
  }
}

// The table's steps: formatter, then decode table or format pattern.
std::string ApplyRow(const TTagEntry& Row, std::string Text) {
  if (Row.Formatter) Text = Row.Formatter(Text);
  // Matching is case-blind on trimmed keys, and the first match wins. Table "1:Normal,3:Rotated"
  // turns "3" into "Rotated". When a table exists, an unmatched text is returned as is and the
  // pattern is never tried.
  if (!Row.DecodeTable.empty()) {
    size_t Start = 0;
    // After a trailing comma, Start reaches size() and yields one empty pair that cannot match.
    while (Start <= Row.DecodeTable.size()) {
      size_t End = Row.DecodeTable.find(',', Start);
      if (End == std::string::npos) End = Row.DecodeTable.size();
      const std::string Pair = Row.DecodeTable.substr(Start, End - Start);
      const size_t Colon = Pair.find(':');
      if (Colon != std::string::npos && SameText(TrimText(Pair.substr(0, Colon)), TrimText(Text)))
        return TrimText(Pair.substr(Colon + 1));
      Start = End + 1;
    }
    return Text;
  }
  if (!Row.FormatString.empty()) {
    double Number = 0;
    // A %s pattern takes the text. Any other pattern applies only to numeric text; otherwise the
    // text is returned unformatted.
    if (Row.FormatString.find("%s") != std::string::npos)
      return FormatWithPattern(Row.FormatString, Text);
    if (NumberOfText(Text, Number)) return FormatWithPattern(Row.FormatString, Number);
  }
  return Text;
}

// Loads a file's structure quietly; false when it holds nothing.
bool LoadTif(TTif& Tif, const std::string& FileName) {
  std::error_code Ec;
  // True for any regular file, whatever the load found in it.
  if (!fs::is_regular_file(FileName, Ec)) return false;
  Tif.SetFileName(FileName);
  Tif.LoadFromFile(true);
  return true;
}

class TImgDataCarrier : public TMetadataCarrier {
 public:
  bool Read(const std::string& FileName) {
    FData.ProcessFile(FileName);
    return FData.HasExifSection() || FData.HasIptcSection();
  }
  bool ExifRead() const override { return FData.HasExifSection(); }
  bool IptcRead() const override { return FData.HasIptcSection(); }

  void Write(TDibGraphic& Instance, bool KeepIPTC, bool KeepEXIF,
             const std::string& Destination) override {
    // KeepSections removes dropped sections first, so both writers see only what is kept. A JPEG
    // graphic uses WriteTiffWithMetadata when EXIF stays and the source was read as TIFF.
    const bool Exif = KeepSections(KeepIPTC, KeepEXIF);
    if (dynamic_cast<TJpegGraphic*>(&Instance)) {
      if (Exif && FData.ReadingTiff())
        FData.WriteTiffWithMetadata(Instance, Destination);
      else
        FData.WriteJpegWithMetadata(Instance, Destination, Instance.Width(), Instance.Height());
      return;
    }
    // A TIFF graphic takes the source's DateTime first. A TIFF without kept EXIF, and any other
    // graphic, raises.
    if (auto* Tiff = dynamic_cast<TTiffGraphic*>(&Instance); Tiff && Exif) {
      if (const TImageInfo* Info = FData.ImageInfo()) Tiff->DateTime = Info->DateTime();
      FData.WriteTiffWithMetadata(Instance, Destination);
      return;
    }
    throw Exception(Format(Translate("Can not write Exif to this file type %s").c_str(),
                           ExtractFileExt(Destination).c_str()));
  }

  bool JpegHeader(bool KeepIPTC, bool KeepEXIF, int Width, int Height,
                  std::string& Header) override {
    const bool Exif = KeepSections(KeepIPTC, KeepEXIF);
    // False exactly where Write would take the TIFF path, so no header is produced.
    if (Exif && FData.ReadingTiff()) return false;  // Write makes a TIFF then
    Header = FData.JpegMetadataHeader(Width, Height);
    return true;
  }

 private:
  // Drops the sections not kept; whether EXIF stays.
  bool KeepSections(bool KeepIPTC, bool KeepEXIF) {
    const bool Exif = FData.HasExifSection() && KeepEXIF;
    if (!Exif) FData.RemoveExifSection();
    if (FData.HasIptcSection() && KeepIPTC) {
      if (TIPTCdata* Iptc = FData.IptcData()) Iptc->UpdateOwnerSection();
    } else {
      FData.RemoveIptcSection();
    }
    return Exif;
  }
  TimgData FData;
};

}  // namespace

bool ReadExifTagText(const std::string& FileName, const std::string& TagName, std::string& Text) {
  Text.clear();
  try {
    const int Index = LookupExifTagByName(TagName);
    // An unknown name or a row with tag 0 gives false.
    if (Index < 0) return false;
    const TTagEntry& Row = ExifTagRow(Index);
    if (Row.Tag == 0) return false;
    TTif Tif;
    if (!LoadTif(Tif, FileName)) return false;
    if (const TTifTag* Tag = Tif.FindTag(Row.Tag)) {
      // A user comment is the text after its 8-byte character-code header.
      if (Row.Tag == kUserCommentTag)
        Text = TrimText(Tag->Data().size() > 8 ? Tag->Data().substr(8) : std::string());
      else
        Text = ApplyRow(Row, ValueText(*Tag));
    }
    // Nikon ISO fallback, used only when no text was found: maker-note tag 2 is read. Of "a, b",
    // the first part is kept unless it is "0". So "0, 200" gives "200" and "100, 0" gives "100".
    if (Text.empty() && Row.Tag == kIsoSpeedTag && Tif.CameraMake() == "NIKON CORPORATION") {
      Tif.LoadMakerNotes();
      if (const TTifTag* Iso = Tif.ExifMarkerNotesIFD()->FindTag(2)) {
        Text = ApplyRow(Row, ValueText(*Iso));
        if (const size_t Comma = Text.find(','); Comma != std::string::npos) {
          const std::string First = TrimText(Text.substr(0, Comma));
          Text = First == "0" ? TrimText(Text.substr(Comma + 1)) : First;
        }
      }
    }
    return !Text.empty();
  } catch (const std::exception&) {
    Text.clear();
    return false;
  }
}

bool FileHasExif(const std::string& FileName) {
  try {
    TTif Tif;
    return LoadTif(Tif, FileName) && Tif.HasExif();
  } catch (const std::exception&) {
    return false;
  }
}

std::string FileExifSummaryLine(const std::string& FileName) {
  try {
    TimgData Data;
    // Empty when ProcessFile fails.
    if (!Data.ProcessFile(FileName)) return {};
    return Data.SummaryLine();
  } catch (const std::exception&) {
    return {};
  }
}

bool RemoveFileExif(const std::string& FileName) {
  try {
    TTif Tif;
    // Without EXIF nothing is written.
    if (!LoadTif(Tif, FileName) || !Tif.HasExif()) return false;
    Tif.StripExif();
    Tif.SaveToFile();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool SetFileExifNumber(const std::string& FileName, const std::string& TagName, int Value) {
  try {
    const int Index = LookupExifTagByName(TagName);
    if (Index < 0 || ExifTagRow(Index).Tag == 0) return false;
    if (IsJpegFile(FileName)) {
      // The value is changed where it stands; every other byte of the
      // metadata stays as it was.
      TimgData Data;
      if (!Data.ProcessFile(FileName) || !Data.ImageInfo() || !Data.HasExifSection() ||
          Data.ReadingTiff())
        return false;
      // The section is captured before and after SetTagValue. The edit must keep its size, and the
      // first verbatim match of the old bytes in the file is overwritten; otherwise nothing is
      // written.
      const std::string Before = Data.ExifSection();
      if (!Data.ImageInfo()->SetTagValue(TagName, Value)) return false;
      const std::string After = Data.ExifSection();
      TMemoryStream File;
      File.LoadFromFile(FileName);
      std::string Bytes(reinterpret_cast<const char*>(File.Memory()),
                        static_cast<size_t>(File.Size()));
      const size_t At = Bytes.find(Before);
      if (At == std::string::npos || After.size() != Before.size()) return false;
      Bytes.replace(At, After.size(), After);
      WriteFileSafely(FileName,
                      [&Bytes](TStream& Out) { Out.WriteBuffer(Bytes.data(), Bytes.size()); });
      return true;
    }
    TTif Tif;
    if (!LoadTif(Tif, FileName)) return false;
    TTifTag* Tag = Tif.FindTag(ExifTagRow(Index).Tag);
    // A tag that is missing, multi-valued or non-integer gives false. An exception from
    // AssignValue also ends in false through the catch.
    if (!Tag || Tag->Components() != 1) return false;
    switch (Tag->DataFormat()) {
      case tdfUnsignedShort:
      case tdfSignedShort:
      case tdfUnsignedLong:
      case tdfSignedLong:
        Tag->AssignValue(std::to_string(Value));  // raises when the value does not fit
        break;
      default:
        return false;
    }
    Tif.SaveToFile();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadFileExifThumbnail(const std::string& FileName, std::string& Jpeg) {
  Jpeg.clear();
  try {
    TTif Tif;
    if (!LoadTif(Tif, FileName)) return false;
    Jpeg = Tif.GetThumbnail();
  } catch (const std::exception&) {
    Jpeg.clear();
  }
  return !Jpeg.empty();
}

namespace {

// The directory that holds the thumbnail, or the one that describes it, or a
// new one after the first directory with the tags readers require of it.
TTifIFD* ThumbnailDirectory(TTif& Tif) {
  // Order of choice: the EXIF directory's thumbnail, then any directory holding one, then the
  // second directory even without one. With fewer than two, an empty first directory is added if
  // needed, then a new one with JPEG compression, 72/1 resolutions and inches, in Intel order.
  if (!Tif.ExifIFD()->Thumbnail().empty()) return Tif.ExifIFD();
  TTifIFDs& IFDs = *Tif.IFDs();
  for (int I = 0; I < IFDs.Count(); ++I)
    if (!IFDs.IFD(I)->Thumbnail().empty()) return IFDs.IFD(I);
  if (IFDs.Count() >= 2) return IFDs.IFD(1);
  if (IFDs.Count() == 0) IFDs.AddIFD();
  TTifIFD* Into = IFDs.AddIFD();
  const auto Short = [](uint16_t V) { return std::string{char(V & 0xFF), char(V >> 8)}; };
  const std::string Res{72, 0, 0, 0, 1, 0, 0, 0};
  Into->Tags()->AddTag(259, tdfUnsignedShort, 1, Short(6));  // Compression: JPEG
  Into->Tags()->AddTag(282, tdfUnsignedRational, 1, Res);
  Into->Tags()->AddTag(283, tdfUnsignedRational, 1, Res);
  Into->Tags()->AddTag(296, tdfUnsignedShort, 1, Short(2));  // ResolutionUnit: inches
  return Into;
}

}  // namespace

bool WriteFileExifThumbnail(const std::string& FileName, const std::string& Jpeg) {
  try {
    TTif Tif;
    // Under 12 bytes is refused, as the writer would leave it out. Files without EXIF get no
    // thumbnail.
    if (Jpeg.size() < 12 || !LoadTif(Tif, FileName) || !Tif.HasExif()) return false;
    ThumbnailDirectory(Tif)->SetThumbnail(Jpeg);
    Tif.SaveToFile();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadFileOrientation(const std::string& FileName, int& Value) {
  try {
    TTif Tif;
    if (!LoadTif(Tif, FileName)) return false;
    const TTifTag* Tag = Tif.FindMainTag(ttOrientation);
    if (!Tag || Tag->Components() < 1) return false;
    // Only the first element is read.
    Value = static_cast<int>(Tag->IntValue());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool WriteFileOrientation(const std::string& FileName, int Value) {
  // Only orientations 1 to 8. If the in-place change fails for any reason, every Orientation tag
  // of the first directory is replaced by one unsigned short (low byte first), and the file is
  // saved.
  if (Value < 1 || Value > 8) return false;
  if (SetFileExifNumber(FileName, "Orientation", Value)) return true;
  try {
    // No tag to change where it stands: the structure gets one.
    TTif Tif;
    if (!LoadTif(Tif, FileName)) return false;
    if (Tif.IFDs()->Count() == 0) Tif.IFDs()->AddIFD();
    TTifTags& Tags = *Tif.IFDs()->IFD(0)->Tags();
    Tags.DeleteTag(ttOrientation);
    Tags.AddTag(ttOrientation, tdfUnsignedShort, 1, std::string{char(Value), 0});
    Tif.SaveToFile();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::unique_ptr<TMetadataCarrier> ReadFileMetadata(const std::string& FileName) {
  auto Carrier = std::make_unique<TImgDataCarrier>();
  // Null when neither EXIF nor IPTC was found.
  if (!Carrier->Read(FileName)) return nullptr;
  return Carrier;
}

std::vector<TIPTCTableEntry> IptcTableForTags() {
  std::vector<TIPTCTableEntry> Table;
  for (const TIptcDataset& Row : TIPTCdata::DatasetTable()) {
    // Only record 2 datasets, without SKIP placeholders.
    if (Row.Record != 2 || std::string(Row.Name) == "SKIP") continue;
    Table.push_back({Row.Dataset, Row.Name, Row.Desc, Row.MaxLength});
  }
  return Table;
}

bool ReadFileIptc(const std::string& FileName, std::vector<TIPTCFileTag>& Tags) {
  Tags.clear();
  try {
    TTif Tif;
    if (!LoadTif(Tif, FileName)) return false;
    const TTifTags& List = *Tif.IPTCIFD()->Tags();
    for (int I = 0; I < List.Count(); ++I) {
      const TTifTag& Tag = *List.Tag(I);
      std::string Value = Tag.Data();
      while (!Value.empty() && Value.back() == '\0') Value.pop_back();
      const int Number = Tag.TagNumber();
      auto Same = std::find_if(Tags.begin(), Tags.end(),
                               [Number](const TIPTCFileTag& T) { return T.Number == Number; });
      // A repeatable dataset's values are joined with commas onto its first entry. Other
      // duplicates stay separate entries.
      if (Same != Tags.end() && TIPTCdata::IsRepeatable(2, static_cast<uint8_t>(Number))) {
        Same->Value += "," + Value;
      } else {
        Tags.push_back({Number, Value});
      }
    }
    return true;
  } catch (const std::exception&) {
    Tags.clear();
    return false;
  }
}

bool WriteFileIptc(const std::string& FileName, const std::vector<TIPTCFileTag>& Tags) {
  try {
    TTif Tif;
    if (!LoadTif(Tif, FileName)) return false;
    TTifTags& List = *Tif.IPTCIFD()->Tags();
    // Clearing first drops every IPTC tag not in Tags.
    List.Clear();
    for (const TIPTCFileTag& T : Tags) {
      // Numbers outside 1 to 255 and empty values are skipped. Repeatable values split on every
      // comma, dropping empty pieces: "a,,b" gives "a" and "b".
      if (T.Number < 1 || T.Number > 255 || T.Value.empty()) continue;
      std::vector<std::string> Values{T.Value};
      if (TIPTCdata::IsRepeatable(2, static_cast<uint8_t>(T.Number))) {
        Values.clear();
        size_t Start = 0;
        for (size_t Comma; (Comma = T.Value.find(',', Start)) != std::string::npos;
             Start = Comma + 1)
          Values.push_back(T.Value.substr(Start, Comma - Start));
        Values.push_back(T.Value.substr(Start));
      }
      for (const std::string& V : Values)
        if (!V.empty())
          List.AddTag(static_cast<uint16_t>(T.Number), tdfAsciiString,
                      static_cast<uint32_t>(V.size()), V);
    }
    // The file keeps its last-write time.
    std::error_code Ec;
    // The time is read before saving and restored only when reading it worked.
    const auto Time = fs::last_write_time(FileName, Ec);
    Tif.SaveToFile();
    if (!Ec) fs::last_write_time(FileName, Time, Ec);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vev
