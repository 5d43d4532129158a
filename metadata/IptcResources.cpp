/*
 * Reads and writes the Photoshop resource blocks of an APP13 body and the IPTC datasets inside
 * resource 1028. ReadPhotoshopResources is the block walker used both here and by the IPTC record
 * code, and PhotoshopResourceBlock writes one block in the same layout. ParseDatasets walks the
 * datasets. Record 2 datasets with a nonzero number become ASCII tags named by their dataset
 * number, and RebuildIptcDatasets writes them back after the datasets the directory does not
 * carry.
 */
#include "metadata/IptcResources.h"

#include <vector>

#include "metadata/ByteReader.h"

namespace vev {

namespace {

// Sized 14 so the array keeps the closing zero; both the check and WriteAPP13 use all 14 bytes.
const char PhotoshopSignature[14] = "Photoshop 3.0";  // with its closing zero: 14 bytes

const uint8_t* Bytes(const std::string& S) {
  return reinterpret_cast<const uint8_t*>(S.data());
}

struct TDataset {
  uint8_t Record = 0, Number = 0;
  std::string Raw;   // the whole dataset as it was stored
  std::string Data;  // its value
};

// Walks the datasets (1C record number length data). Bytes between datasets
// that do not start one are passed over. Lengths beyond the data are cut.
std::vector<TDataset> ParseDatasets(const std::string& D, bool BigEndian) {
  std::vector<TDataset> Out;
  size_t I = 0;
  // Five bytes are the shortest dataset head: 1C, record, number and a two-byte length.
  while (I + 5 <= D.size()) {
    if (static_cast<uint8_t>(D[I]) != 0x1C) {
      ++I;
      continue;
    }
    const uint8_t* P = Bytes(D) + I;
    size_t Head = 5;
    uint64_t Len = Get16(P + 3, BigEndian);
    if (Len & 0x8000) {  // extended dataset: the next (Len & 0x7FFF) bytes hold the length
      const size_t N = Len & 0x7FFF;
      // A count of zero or of more than four length bytes, or length bytes past the end, ends the
      // walk. Example: 0x8004 means four bytes follow, read most significant first whatever
      // BigEndian says.
      if (N == 0 || N > 4 || I + 5 + N > D.size()) break;
      Len = 0;
      for (size_t K = 0; K < N; ++K) Len = Len << 8 | P[5 + K];
      Head += N;
    }
    const size_t Start = I + Head;
    const size_t Avail = D.size() - Start;
    if (Len > Avail) Len = Avail;
    TDataset Set;
    Set.Record = P[1];
    Set.Number = P[2];
    Set.Data = D.substr(Start, static_cast<size_t>(Len));
    // Raw keeps the head together with the data so RebuildIptcDatasets can copy the dataset
    // unchanged.
    Set.Raw = D.substr(I, Head + static_cast<size_t>(Len));
    Out.push_back(std::move(Set));
    I = Start + static_cast<size_t>(Len);
  }
  return Out;
}

// Record 2 from number 1 on; the record version 2:0 and all other records are carried over through
// Raw.
bool IsEditableDataset(const TDataset& D) {
  return D.Record == 2 && D.Number >= 1;
}

// Always writes record 2 with big-endian lengths. Example: 40000 bytes of data exceed 0x7FFF, so
// the head is 1C 02 number 80 04, followed by 00 00 9C 40.
std::string DatasetBytes(uint8_t Number, const std::string& Data) {
  std::string Out("\x1C\x02", 2);
  Out += static_cast<char>(Number);
  if (Data.size() <= 0x7FFF) {
    Put16(Out, static_cast<uint16_t>(Data.size()), true);
  } else {  // extended length: four length bytes follow
    Put16(Out, 0x8004, true);
    Put32(Out, static_cast<uint32_t>(Data.size()), true);
  }
  return Out + Data;
}

}  // namespace

bool IsPhotoshopAPP13(const std::string& Body) {
  // A body shorter than 14 bytes compares unequal and is rejected.
  return Body.compare(0, 14, PhotoshopSignature, 14) == 0;
}

std::vector<TPhotoshopResource> ReadPhotoshopResources(const std::string& Body, size_t Pos) {
  const TByteReader R(Body, true);
  std::vector<TPhotoshopResource> List;
  uint64_t P = Pos;
  // 12 bytes is the shortest block head: signature, code, an empty name with its pad byte, and the
  // size.
  while (R.Inside(P, 12) && Body.compare(static_cast<size_t>(P), 4, "8BIM") == 0) {
    TPhotoshopResource Res;
    Res.Code = R.U16(P + 4).value_or(0);
    const uint8_t NameLen = R.U8(P + 6).value_or(0);
    // The name field is the length byte plus the name, padded to an even size: a name length of 0
    // gives Q = P + 8, and a length of 3 gives P + 10.
    uint64_t Q = P + 7 + NameLen + (NameLen + 1) % 2;  // the name padded to an even size
    const std::optional<uint32_t> Size = R.U32(Q);
    // A size, data or name that runs past the body ends the walk; the blocks read so far are still
    // returned.
    if (!Size || !R.Read(Q + 4, *Size, Res.Data) || !R.Read(P + 7, NameLen, Res.Name)) break;
    Q += 4 + uint64_t{*Size};
    // Odd data has one pad byte, which is skipped only when the next byte is not '8'. A block
    // whose writer left out the pad is therefore still followed by the next 8BIM.
    if (*Size % 2 && R.Inside(Q, 1) && Body[static_cast<size_t>(Q)] != '8') ++Q;
    List.push_back(std::move(Res));
    P = Q;
  }
  return List;
}

std::string PhotoshopResourceBlock(uint16_t Code, const std::string& Name,
                                   const std::string& Data) {
  std::string Out = "8BIM";
  Put16(Out, Code, true);
  // Cut to 255 so the length fits its byte; a pad byte follows when the length byte plus the name
  // is odd, matching the reader.
  const std::string Short = Name.substr(0, 255);
  Out += static_cast<char>(Short.size());
  Out += Short;
  if ((1 + Short.size()) % 2) Out += '\0';
  Put32(Out, static_cast<uint32_t>(Data.size()), true);
  Out += Data;
  if (Data.size() % 2) Out += '\0';
  return Out;
}

const TMetaClass& TIPTCResource::StaticClass() {
  using T = TIPTCResource;
  // Registers Code and ResourceName as named properties, each with its getter and setter.
  static const TMetaClass Class = TClassDecl<T, TTifDataObject>("TIPTCResource")
                                      .Prop("Code", &T::Code, &T::SetCode)
                                      .Prop("ResourceName", &T::ResourceName, &T::SetResourceName);
  return Class;
}

void TIPTCResource::AssignObject(const TPersistent* Source) {
  TTifDataObject::AssignObject(Source);
  // The base part is copied first; the fields here are copied only from another TIPTCResource, and
  // not when Source is this object.
  if (const auto* R = dynamic_cast<const TIPTCResource*>(Source); R && R != this) {
    FCode = R->FCode;
    FResourceName = R->FResourceName;
  }
}

const TMetaClass& TIPTCResources::StaticClass() {
  static const TMetaClass Class = TClassDecl<TIPTCResources, TXOMClass>("TIPTCResources");
  return Class;
}

TIPTCResources::TIPTCResources(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TIPTCResource::StaticClass(), Owner, 0, Name) {}

TIPTCResource* TIPTCResources::FindResource(int32_t Code) const {
  for (int I = 0; I < Count(); ++I)
    if (Resource(I)->Code() == Code) return Resource(I);
  return nullptr;
}

// The collection is constructed with TIPTCResource's class, which the static cast relies on.
TIPTCResource* TIPTCResources::AddResource(int32_t Code, const std::string& Name,
                                           std::string Data) {
  auto* R = static_cast<TIPTCResource*>(AddObject());
  R->SetCode(Code);
  R->SetResourceName(Name);
  R->SetData(std::move(Data));
  return R;
}

// Each block: "8BIM", code (16), name as a length byte and its characters
// padded to an even size, data size (32), data padded to an even size; all
// numbers big-endian. Blocks written without the data padding are read too.
void TIPTCResources::ReadFromAPP13(const std::string& Body) {
  if (!IsPhotoshopAPP13(Body)) return;
  // Starts at 14, just past the signature; the resources read are appended to those already held.
  for (TPhotoshopResource& R : ReadPhotoshopResources(Body, 14))
    AddResource(R.Code, R.Name, std::move(R.Data));
}

std::string TIPTCResources::WriteAPP13() const {
  // Only the body is built; no segment length field is written here. Codes are cut to 16 bits.
  std::string Out(PhotoshopSignature, 14);
  for (int I = 0; I < Count(); ++I) {
    const TIPTCResource* R = Resource(I);
    Out += PhotoshopResourceBlock(static_cast<uint16_t>(R->Code()), R->ResourceName(), R->Data());
  }
  return Out;
}

void IptcDatasetsToIFD(const std::string& Data, TTifIFD& IFD, bool BigEndian) {
  for (const TDataset& D : ParseDatasets(Data, BigEndian)) {
    // Empty values and non-editable datasets become no tag; the dataset number is used as the tag
    // number.
    if (!IsEditableDataset(D) || D.Data.empty()) continue;
    IFD.Tags()->AddTag(D.Number, tdfAsciiString, static_cast<uint32_t>(D.Data.size()), D.Data);
  }
}

std::string IFDToIptcDatasets(const TTifIFD& IFD) {
  std::string Out;
  for (int I = 0; I < IFD.Tags()->Count(); ++I) {
    const TTifTag* T = IFD.Tags()->Tag(I);
    // Only ASCII tags numbered 1 to 255 fit a dataset number byte; all other tags are skipped.
    if (T->DataFormat() != tdfAsciiString || T->TagNumber() < 1 || T->TagNumber() > 255) continue;
    Out += DatasetBytes(static_cast<uint8_t>(T->TagNumber()), T->Data());
  }
  return Out;
}

std::string RebuildIptcDatasets(const std::string& Old, const TTifIFD& IFD) {
  std::string Out;
  for (const TDataset& D : ParseDatasets(Old, true))
    if (!IsEditableDataset(D)) Out += D.Raw;
  return Out + IFDToIptcDatasets(IFD);
}

}  // namespace vev
