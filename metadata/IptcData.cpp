/*
 * Keeps the IPTC datasets of an owner's APP13 section as a list of named text records, and writes
 * them back. ParseSection finds resource 1028, or scans the raw block, and hands each record 2 or
 * record 8 dataset to AddDataset, which looks it up in the dataset table. The editing methods find
 * records by name with SameText and build new ones from table rows. BuildDatasets and BuildSection
 * reverse this, splitting merged values again, and UpdateOwnerSection stores the result in the
 * owner. ParseSection and ParseOwnerSection clear the records first, so edits made before them are
 * lost.
 */
#include "metadata/IptcData.h"

#include <algorithm>
#include <cctype>

#include "metadata/ByteReader.h"
#include "metadata/ExifData.h"
#include "metadata/IptcResources.h"
#include "model/core/MetaClass.h"
#include "platform/Exception.h"

namespace vev {

namespace {

// Built with an explicit length because the literal holds a zero byte; without it the string would
// stop before the zero and hold 13 bytes. BuildSection searches for all 14 bytes, while
// ParseSection searches only for the 13 characters.
const std::string PhotoshopSignature("Photoshop 3.0\0", 14);

// Raw and Size are taken from the value given here; the setters below later change only Value.
TTagEntry MakeRecord(const TIptcDataset& Row, const std::string& Value) {
  TTagEntry E;
  E.Record = Row.Record;
  E.Tag = Row.Dataset;
  E.Name = Row.Name;
  E.Desc = Row.Desc;
  E.Value = Value;
  E.Raw = Value;
  E.Size = static_cast<int32_t>(Value.size());
  E.DataFormat = 2;
  E.Group = "IPTC";
  return E;
}

}  // namespace

// Owner may be null; then ReadIptcFile returns false and UpdateOwnerSection does nothing.
TIPTCdata::TIPTCdata(TimgData* Owner) : FOwner(Owner) {}

// AddDataset searches this table by record and dataset number, and the editing methods search it
// by name; AddDataset drops any row whose name or description is SKIP.
const std::vector<TIptcDataset>& TIPTCdata::DatasetTable() {
  static const std::vector<TIptcDataset> Table = {
      {2, 0, "SKIP", "Record Version", 64},
      {2, 5, "ObjectName", "Object Name", 64},
      {2, 10, "Urgency", "Rating/Urgency", 1},
      {2, 12, "SubRef", "Lumora Catalog Reference", 236},
      {2, 15, "Category", "Category", 3},
      {2, 20, "SuppCategory", "Supplemental Category", 32},
      {2, 22, "FixtureID", "Fixture ID", 32},
      {2, 25, "Keywords", "Keywords", 32},
      {2, 40, "SpecialInstru", "Special Instructions", 256},
      {2, 55, "DateCreated", "Date Created", 8},
      {2, 60, "TimeCreated", "Time Created", 11},
      {2, 65, "OriginatingProgram", "Originating Program", 32},
      {2, 70, "ProgramVersion", "Program Version", 10},
      {2, 80, "ByLine", "Artist/ByLine", 32},
      {2, 85, "ByLineTitle", "ByLine Title", 32},
      {2, 90, "City", "City", 32},
      {2, 92, "SubLocation", "Sublocation", 32},
      {2, 95, "State", "Province/State", 32},
      {2, 100, "LocationCode", "Country/Primary Location Code", 3},
      {2, 101, "LocationName", "Country/Primary Location Name", 64},
      {2, 103, "TransmissionRef", "Original Transmission Reference", 32},
      {2, 105, "ImageHeadline", "Image headline", 256},
      {2, 110, "ImageCredit", "Image Credit", 32},
      {2, 115, "Source", "Source", 32},
      {2, 116, "Copyright", "Copyright Notice", 128},
      {2, 118, "Contact", "Contact", 128},
      {2, 120, "ImageCaption", "Image Caption", 2000},
      {2, 122, "ImageCaptionWriter", "Image caption writer", 32},
      {2, 130, "ImageType", "Image Type", 2},
      {2, 131, "Orientation", "Image Orientation", 1},
      {2, 135, "LangID", "Language ID", 2},
      {2, 198, "LMIThumb", "LMIThumb", 0},
      {2, 199, "LMIWav", "LMIWav", 0},
      {8, 10, "Subfile", "Subfile", 2},
  };
  return Table;
}

// Only these two datasets are merged into one comma-separated record when read, and split at
// commas again when written.
bool TIPTCdata::IsRepeatable(uint8_t Record, uint8_t Dataset) {
  return Record == 2 && (Dataset == 20 || Dataset == 25);
}

// Linear search; when names repeat, the first record wins, and -1 means there is none.
int TIPTCdata::LookupRecordIndex(const std::string& Name) const {
  for (size_t i = 0; i < FRecords.size(); ++i)
    if (SameText(FRecords[i].Name, Name)) return static_cast<int>(i);
  return -1;
}

void TIPTCdata::RemoveRecord(const std::string& Name) {
  const int I = LookupRecordIndex(Name);
  if (I >= 0) FRecords.erase(FRecords.begin() + I);
}

// Example: with Keywords holding a, SetRecordValue(Keywords, empty) returns its index and keeps a.
// A table name that has no record yet gets a new record at the end, even for an empty value.
int TIPTCdata::SetRecordValue(const std::string& Name, const std::string& Value) {
  const int I = LookupRecordIndex(Name);
  if (I >= 0) {
    if (!Value.empty()) FRecords[static_cast<size_t>(I)].Value = Value;
    return I;
  }
  for (const TIptcDataset& Row : DatasetTable()) {
    if (!SameText(Row.Name, Name)) continue;
    FRecords.push_back(MakeRecord(Row, Value));
    return static_cast<int>(FRecords.size()) - 1;
  }
  return -1;
}

// Example: Keywords holding a, then Append b, gives a,b; an empty Value changes nothing. Works for
// any name, repeatable or not.
int TIPTCdata::AppendRecordValue(const std::string& Name, const std::string& Value) {
  const int I = LookupRecordIndex(Name);
  if (I < 0) return SetRecordValue(Name, Value);
  if (!Value.empty()) FRecords[static_cast<size_t>(I)].Value += "," + Value;
  return I;
}

// A name missing from the table returns -1 without touching the records.
int TIPTCdata::SetOrAppendRecordValue(const std::string& Name, const std::string& Value) {
  for (const TIptcDataset& Row : DatasetTable())
    if (SameText(Row.Name, Name))
      return IsRepeatable(Row.Record, Row.Dataset) ? AppendRecordValue(Name, Value)
                                                   : SetRecordValue(Name, Value);
  return -1;
}

std::string TIPTCdata::GetRecordValue(const std::string& Name, const std::string& Default) const {
  const int I = LookupRecordIndex(Name);
  return I < 0 ? Default : FRecords[static_cast<size_t>(I)].Value;
}

// Clear runs first so that without an owner the records also end empty. Success means at least one
// record was decoded, so a file with an empty IPTC block reports false.
bool TIPTCdata::ReadIptcFile(const std::string& FileName) {
  Clear();
  if (!FOwner) return false;
  FOwner->ProcessFile(FileName, false);
  ParseOwnerSection();
  return !FRecords.empty();
}

void TIPTCdata::ParseOwnerSection() {
  Clear();
  if (FOwner && FOwner->HasIptcSection()) ParseSection(FOwner->IptcSection());
}

// Datasets missing from the table are dropped. A non-repeatable dataset seen twice gives two
// records, and name lookups reach only the first.
void TIPTCdata::AddDataset(uint8_t Record, uint8_t Dataset, const std::string& Value) {
  for (const TIptcDataset& Row : DatasetTable()) {
    if (Row.Record != Record || Row.Dataset != Dataset) continue;
    if (std::string(Row.Name) == "SKIP" || std::string(Row.Desc) == "SKIP") return;
    if (IsRepeatable(Record, Dataset)) {
      AppendRecordValue(Row.Name, Value);
      return;
    }
    FRecords.push_back(MakeRecord(Row, Value));
    return;
  }
}

void TIPTCdata::ParseSection(const std::string& Block) {
  Clear();
  // The datasets: inside resource 1028 when the block holds Photoshop
  // resources, else searched for from the 13th byte on.
  std::string Data;
  size_t Start = 0;
  // When resource 1028 is missing or empty, the datasets are searched for in the whole block from
  // just after the 13 signature characters.
  const size_t Sig = Block.find("Photoshop 3.0");
  if (Sig != std::string::npos) {
    for (TPhotoshopResource& R : ReadPhotoshopResources(Block, Sig + PhotoshopSignature.size()))
      if (R.Code == 1028) {
        Data = std::move(R.Data);
        break;
      }
    if (Data.empty()) {
      Data = Block;
      Start = Sig + 13;
    }
  } else {
    Data = Block;
    Start = std::min<size_t>(12, Block.size());
  }
  // Looks for the first 1C followed by record 2 or 8. If there is none, Pos ends on the last byte
  // and the increment below moves it to the end, so nothing is read.
  size_t Pos = Start;
  for (; Pos + 1 < Data.size(); ++Pos)
    if (Data[Pos] == '\x1C' && (Data[Pos + 1] == 2 || Data[Pos + 1] == 8)) break;
  ++Pos;  // the record-number byte
  const size_t MaxRecords = 4096;
  // Each pass needs four head bytes at Pos. Example: bytes 1C 02 05 00 03 a b c 1C, with Pos on
  // the 02, read dataset 2:5 with value abc, and Next lands on the following 1C. The cap limits
  // how many records are kept.
  while (Pos + 3 < Data.size() && FRecords.size() < MaxRecords) {
    const auto Record = static_cast<uint8_t>(Data[Pos]);
    const auto Dataset = static_cast<uint8_t>(Data[Pos + 1]);
    const uint32_t Length = TByteReader(Data, true).U16(Pos + 2).value_or(0);
    if (Length & 0x8000) break;  // extended length: not supported, nothing reliable follows
    const size_t ValuePos = Pos + 4;
    const std::string Value = Data.substr(ValuePos, Length);  // cut short at the end
    // Datasets of other records are stepped over without being kept.
    if (Record == 2 || Record == 8) AddDataset(Record, Dataset, Value);
    const size_t Next = ValuePos + Length;
    // The walk stops at the end of the data or at any byte that does not start a dataset; whatever
    // follows is ignored.
    if (Next >= Data.size() || Data[Next] != '\x1C') break;
    Pos = Next + 1;
  }
}

// Put clamps each value to 0x7FFF bytes so the length never sets the top bit, which readers take
// as an extended length; longer values are cut.
std::string TIPTCdata::BuildDatasets() const {
  std::string Out;
  auto Put = [&Out](uint8_t Record, uint8_t Dataset, const std::string& Value) {
    const size_t Len = std::min<size_t>(Value.size(), 0x7FFF);
    Out += '\x1C';
    Out += static_cast<char>(Record);
    Out += static_cast<char>(Dataset);
    Put16(Out, static_cast<uint16_t>(Len), true);
    Out.append(Value, 0, Len);
  };
  // The record version dataset 2:0 is always written first with a fixed two-byte value, even when
  // there are no records.
  Put(2, 0, std::string("\x00\x04", 2));
  // Record 2 first, then record 8, each in the order of the records.
  for (uint8_t Rec : {uint8_t{2}, uint8_t{8}}) {
    for (const TTagEntry& E : FRecords) {
      if (E.Record != Rec) continue;
      if (!IsRepeatable(E.Record, static_cast<uint8_t>(E.Tag))) {
        Put(Rec, static_cast<uint8_t>(E.Tag), E.Value);
        continue;
      }
      // A merged value is split at every comma and empty pieces are skipped, so a,,b gives two
      // datasets. A keyword that contains a comma comes back as two keywords.
      size_t Start = 0;
      while (Start <= E.Value.size()) {
        size_t Comma = E.Value.find(',', Start);
        if (Comma == std::string::npos) Comma = E.Value.size();
        const std::string Item = E.Value.substr(Start, Comma - Start);
        if (!Item.empty()) Put(Rec, static_cast<uint8_t>(E.Tag), Item);
        Start = Comma + 1;
      }
    }
  }
  return Out;
}

// Original is searched for the full 14-byte signature; without it no other resources are kept and
// only resource 1028 is written.
std::string TIPTCdata::BuildSection(const std::string& Original) const {
  std::vector<TPhotoshopResource> Resources;
  const size_t Sig = Original.find(PhotoshopSignature);
  if (Sig != std::string::npos)
    Resources = ReadPhotoshopResources(Original, Sig + PhotoshopSignature.size());
  auto It = std::find_if(Resources.begin(), Resources.end(),
                         [](const TPhotoshopResource& R) { return R.Code == 1028; });
  // With no records, resource 1028 is removed. Otherwise its data is replaced in place, or it is
  // appended at the end with an empty name.
  if (FRecords.empty()) {
    if (It != Resources.end()) Resources.erase(It);
  } else if (It != Resources.end()) {
    It->Data = BuildDatasets();
  } else {
    Resources.push_back({1028, "", BuildDatasets()});
  }
  // Empty only when there are no records and Original had no other resources; UpdateOwnerSection
  // takes that as removing the section.
  if (Resources.empty()) return {};
  std::string Body = PhotoshopSignature;
  for (const TPhotoshopResource& R : Resources)
    Body += PhotoshopResourceBlock(R.Code, R.Name, R.Data);
  // The length field counts its own two bytes: a 100-byte body gives 102, so the body may be at
  // most 65533 bytes.
  Enforce<Exception>(Body.size() + 2 <= 0xFFFF, "The IPTC data does not fit into one JPEG segment");
  std::string Section;
  Put16(Section, static_cast<uint16_t>(Body.size() + 2), true);
  return Section + Body;
}

// Rebuilds from the owner's current section so its other resources survive. An Exception from
// BuildSection leaves the owner's section unchanged.
void TIPTCdata::UpdateOwnerSection() {
  if (!FOwner) return;
  const std::string Section = BuildSection(FOwner->IptcSection());
  if (Section.empty())
    FOwner->RemoveIptcSection();
  else
    FOwner->SetIptcSection(Section);
}

}  // namespace vev
