/*
 * Holds the TIFF-structured metadata of an image: the chain of main directories plus the Exif,
 * interoperability, maker-note, IPTC and GPS sub-directories, and the Photoshop IPTC resources.
 * LoadFromStream tells JPEG, Fuji and Minolta RAW and plain TIFF apart, then LoadTiffFromStream
 * walks the directory chain and follows the Exif, GPS and interoperability pointers. Maker notes
 * are read only when LoadMakerNotes is called. SaveToFile checks the file and sets the Software
 * tag, then WriteIntoFile either rebuilds a JPEG's APP1 and APP13 segments or appends a new
 * directory chain to a TIFF. Every load starts with ClearAll, so no data from an earlier file is
 * carried over.
 */
#include "metadata/Tif.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "metadata/ByteReader.h"
#include "metadata/TifIFDWriter.h"
#include "platform/Exception.h"
#include "platform/SafeFile.h"

namespace vev {

namespace {

// Gives four little-endian bytes; 72 becomes 48 00 00 00.
std::string Intel32(uint32_t V) {
  std::string S;
  Put32(S, V, false);
  return S;
}

const uint8_t* Bytes(const std::string& S) {
  return reinterpret_cast<const uint8_t*>(S.data());
}

// Reads Count bytes at Pos when they lie inside the stream; false otherwise.
bool ReadAt(TStream& S, int64_t Pos, uint64_t Count, std::string& Out) {
  // A negative position is rejected before the cast; cast to unsigned, -1 would otherwise become a
  // huge offset.
  return Pos >= 0 && TByteReader(S).Read(static_cast<uint64_t>(Pos), Count, Out);
}

std::string LowerExt(const std::string& Ext) {
  std::string E = Ext;
  for (char& C : E) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  // "JPG" and ".jpg" both become ".jpg", and an empty extension stays empty.
  if (!E.empty() && E[0] != '.') E.insert(E.begin(), '.');
  return E;
}

struct TBlockOptions {
  bool Motorola = false;
  bool UpdateIPTC = false;
  bool ForJpeg = false;  // a block of its own in an APP1 segment
  bool Append = false;   // directories appended to a whole TIFF file (base 0, its header)
};

// The tags readers require in the first directory of a JPEG's EXIF block,
// given to a directory this code creates there.
void AddRequiredJpegTags(TTifIFD& IFD) {
  // The resolution 72/1 as an unsigned rational: two longs, in Intel order like the JPEG block
  // this goes into.
  const std::string Res = Intel32(72) + Intel32(1);
  std::string Unit, Positioning;
  Put16(Unit, 2, false);         // inches
  Put16(Positioning, 1, false);  // centred
  // These are TIFF tags 282 and 283 (X and Y resolution), 296 (resolution unit) and 531 (YCbCr
  // positioning).
  IFD.Tags()->AddTag(282, tdfUnsignedRational, 1, Res);
  IFD.Tags()->AddTag(283, tdfUnsignedRational, 1, Res);
  IFD.Tags()->AddTag(296, tdfUnsignedShort, 1, Unit);
  IFD.Tags()->AddTag(531, tdfUnsignedShort, 1, Positioning);
}

// The file's own write permission decides (also for a user who could override it).
bool ReadOnlyFile(const std::string& FileName) {
  std::error_code Ec;
  const auto Perms = std::filesystem::status(FileName, Ec).permissions();
  // A failed status counts as read-only, so a file whose status cannot be read is never saved;
  // only the owner write bit is checked.
  return Ec || (Perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

}  // namespace

const TMetaClass& TTif::StaticClass() {
  using T = TTif;
  // Registers the published properties for the meta-class system, with the names listed for
  // ByteOrder's values.
  static const TMetaClass Class = TClassDecl<T, TXOMObject>("TTif")
                                      .Prop("FileName", &T::FileName, &T::SetFileName)
                                      .Prop("ByteOrder", &T::ByteOrder, &T::SetByteOrder,
                                            {"tboUnknown", "tboIntel", "tboMotorola"})
                                      .Prop("IFDs", &T::IFDs)
                                      .Prop("ExifIFD", &T::ExifIFD)
                                      .Prop("ExifInterIFD", &T::ExifInterIFD)
                                      .Prop("ExifMarkerNotesIFD", &T::ExifMarkerNotesIFD)
                                      .Prop("IPTCIFD", &T::IPTCIFD)
                                      .Prop("GPSIFD", &T::GPSIFD)
                                      .Prop("IPTCResources", &T::IPTCResources);
  return Class;
}

// Every sub-directory object is created here and afterwards only cleared, never replaced, so the
// accessors always have an object to return.
TTif::TTif()
    : FIFDs(std::make_unique<TTifIFDs>(this, "IFDs")),
      FExifIFD(std::make_unique<TTifIFD>()),
      FExifInterIFD(std::make_unique<TTifIFD>()),
      FExifMarkerNotesIFD(std::make_unique<TTifIFD>()),
      FIPTCIFD(std::make_unique<TTifIFD>()),
      FGPSIFD(std::make_unique<TTifIFD>()),
      FIPTCResources(std::make_unique<TIPTCResources>(this, "IPTCResources")) {
  FExifIFD->SetName("Exif IFD");
  FExifInterIFD->SetName("Exif Interoperability IFD");
  FExifMarkerNotesIFD->SetName("Exif Marker Notes IFD");
  FIPTCIFD->SetName("Iptc IFD");
  FGPSIFD->SetName("GPS IFD");
}

TTif::~TTif() = default;

void TTif::ClearAll() {
  // The objects are emptied, not freed, so pointers to them held elsewhere stay valid.
  FIFDs->Clear();
  for (TTifIFD* D : {FExifIFD.get(), FExifInterIFD.get(), FExifMarkerNotesIFD.get(), FIPTCIFD.get(),
                     FGPSIFD.get()})
    D->ClearIFD();
  FIPTCResources->Clear();
}

TTifTag* TTif::FindMainTag(uint16_t Number) const {
  // The first main directory that holds the tag wins.
  for (int I = 0; I < FIFDs->Count(); ++I)
    if (TTifTag* T = FIFDs->IFD(I)->FindTag(Number)) return T;
  return nullptr;
}

TTifTag* TTif::FindTag(uint16_t Number) const {
  // The main directories are searched first, so a tag in IFD0 hides a tag with the same number in
  // a sub-directory.
  if (TTifTag* T = FindMainTag(Number)) return T;
  for (const TTifIFD* D : {FExifIFD.get(), FExifInterIFD.get(), FExifMarkerNotesIFD.get(),
                           FIPTCIFD.get(), FGPSIFD.get()})
    if (TTifTag* T = D->FindTag(Number)) return T;
  return nullptr;
}

std::string TTif::CameraMake() const {
  const TTifTag* T = FindTag(ttMake);
  return T ? T->GetTagValue() : std::string();
}

bool TTif::HasExif() const {
  return FindTag(ttExifOffset) != nullptr;
}

bool TTif::HasIptc() const {
  // True for either form of IPTC data: the raw tag 33723, or datasets already decoded into
  // FIPTCIFD.
  return FindTag(ttIptcNaa) != nullptr || FIPTCIFD->Tags()->Count() > 0;
}

std::string TTif::GetThumbnail() const {
  // The Exif IFD's thumbnail comes first, then the first main directory that has one.
  if (!FExifIFD->Thumbnail().empty()) return FExifIFD->Thumbnail();
  for (int I = 0; I < FIFDs->Count(); ++I)
    if (!FIFDs->IFD(I)->Thumbnail().empty()) return FIFDs->IFD(I)->Thumbnail();
  return {};
}

bool TTif::HasThumbnail() const {
  return !GetThumbnail().empty();
}

void TTif::LoadFromFile(bool Quiet) {
  std::error_code Ec;
  // A missing or non-regular file returns before ClearAll, so the structure keeps whatever it held
  // before.
  if (FFileName.empty() || !std::filesystem::is_regular_file(FFileName, Ec)) return;
  try {
    TFileStream S(FFileName, TFileStream::fmOpenRead);
    LoadFromStream(S, std::filesystem::path(FFileName).extension().string());
  } catch (const std::exception&) {
    // With Quiet, every std::exception is swallowed, including a failure to open the file.
    if (!Quiet) throw;
  }
}

void TTif::LoadFromStream(TStream& S, const std::string& Ext) {
  // Clearing first means the early returns for CRW and X3F leave an empty structure.
  ClearAll();
  const std::string E = LowerExt(Ext);
  // The .crw test comes before the size check, while .x3f comes after it, so a short .x3f stream
  // still throws.
  if (E == ".crw") return;
  const int64_t Start = S.Position();
  if (S.Size() - Start < 8) throw Exception("Invalid TIF file.");
  if (E == ".x3f") return;
  std::string Head;
  // At least 8 bytes remain after the size check, so both header bytes are there.
  ReadAt(S, Start, 2, Head);
  const uint8_t* H = Bytes(Head);
  int64_t Jpeg = -1;
  if (H[0] == 0xFF && H[1] == 0xD8) {
    Jpeg = Start;
  } else if (Head == "FU") {
    // A Fuji RAW file: its metadata sits in the JPEG preview inside.
    std::string Chunk;
    const int64_t Size = S.Size();
    // The search reads 64 KiB chunks, and each step back by one byte means an FF D8 pair split
    // across a chunk border is still found. For example, a chunk of 65536 bytes at 0 is followed
    // by one at 65535. The loop stops at Size-1, since a pair needs two bytes, and every chunk
    // read has at least two bytes, so P always moves forward.
    for (int64_t P = Start; P < Size - 1 && Jpeg < 0;) {
      const uint64_t N = static_cast<uint64_t>(std::min<int64_t>(Size - P, 1 << 16));
      if (!ReadAt(S, P, N, Chunk)) break;
      for (size_t I = 0; I + 1 < Chunk.size(); ++I)
        if (Bytes(Chunk)[I] == 0xFF && Bytes(Chunk)[I + 1] == 0xD8) {
          Jpeg = P + static_cast<int64_t>(I);
          break;
        }
      P += static_cast<int64_t>(Chunk.size()) - 1;
    }
    // A Fuji file with no embedded JPEG loads nothing, without an error.
    if (Jpeg < 0) return;
  }
  if (Jpeg >= 0) {
    std::string Soi;
    // A JPEG found inside a Fuji file is checked again at its own position; a stream that starts
    // FF D8 passes at Start.
    if (!ReadAt(S, Jpeg, 2, Soi) || Soi != "\xFF\xD8") throw Exception("Invalid JPG file.");
    TJpgMarkers Markers;
    S.SetPosition(Jpeg + 2);
    Markers.ReadFromStream(S);
    if (const TJpgMarker* App1 = Markers.FindExifMarker()) {
      TMemoryStream Block(std::vector<uint8_t>(App1->Data().begin(), App1->Data().end()));
      try {
        // Base 6 skips the six-byte EXIF signature that starts the APP1 data, so TIFF offsets
        // count from the block's own header.
        LoadTiffFromStream(Block, 6);
      } catch (const Exception&) {
        // A damaged EXIF block leaves the rest of the file readable.
      }
    }
    // Only the first Photoshop APP13 segment is read; the break stops after it.
    for (int I = 0; I < Markers.Count(); ++I) {
      const TJpgMarker* M = Markers.Marker(I);
      if (M->AppCode() != jmAPP13 || !IsPhotoshopAPP13(M->Data())) continue;
      FIPTCResources->ReadFromAPP13(M->Data());
      if (const TIPTCResource* R = FIPTCResources->FindResource(IptcResourceCode))
        IptcDatasetsToIFD(R->Data(), *FIPTCIFD, true);
      break;
    }
    return;
  }
  // A Minolta RAW file holds its TIFF block 48 bytes in.
  LoadTiffFromStream(S, H[0] == 0 && H[1] == 'M' ? Start + 48 : Start);
}

void TTif::LoadTiffFromStream(TStream& S, int64_t Base) {
  std::string Head;
  // The TIFF header: 2 bytes of byte order, a 2-byte check value and the 4-byte offset of the
  // first directory.
  if (!TByteReader(S).Read(static_cast<uint64_t>(Base), 8, Head))
    throw Exception("Invalid TIF file.");
  if (Head.compare(0, 2, "II") == 0)
    FByteOrder = tboIntel;
  else if (Head.compare(0, 2, "MM") == 0)
    FByteOrder = tboMotorola;
  else {
    // Without "II" or "MM" the stream loads no directories and raises nothing.
    FByteOrder = tboUnknown;
    return;
  }
  const bool M = FByteOrder == tboMotorola;
  const uint8_t* H = Bytes(Head);
  // The check value may be 42 or the text "RO"; anything else throws.
  if (Get16(H + 2, M) != 42 && Head.compare(2, 2, "RO") != 0) throw Exception("Invalid TIF file.");
  uint32_t Offset = Get32(H + 4, M);
  // An offset with its top bit set is treated as having no directories.
  if (Offset & 0x80000000u) return;

  // The reader's byte budget is twice the stream size plus 1 MiB, capped at 2^29 bytes (512 MiB).
  // A 10 MB stream gives about 21 MB.
  const uint64_t Budget =
      static_cast<uint64_t>(std::min<int64_t>(2 * S.Size() + (1 << 20), int64_t{1} << 29));
  TTifIFDReader R(S, Base, M, Budget);
  // The chain is followed until a zero offset, MaxIFDs directories or an offset already visited,
  // so a loop in the links cannot repeat forever.
  for (int N = 0; Offset != 0 && N < MaxIFDs; ++N) {
    if (R.Visited(Offset)) break;
    TTifIFD* IFD = FIFDs->AddIFD();
    bool Readable = false;
    Offset = R.ReadIFD(Offset, *IFD, &Readable);
    // A directory that cannot be read is removed again, and the chain goes on from the offset
    // ReadIFD returned.
    if (!Readable) FIFDs->Delete(FIFDs->Count() - 1);
  }
  // Into is filled only while it is still empty, so the first main directory with the pointer
  // wins; offsets that are zero or negative are ignored.
  auto ReadSub = [&](const TTifIFD& From, uint16_t Pointer, TTifIFD& Into) {
    const TTifTag* T = From.FindTag(Pointer);
    if (!T || Into.Tags()->Count() > 0) return;
    const int64_t Off = T->IntValue();
    if (Off > 0) R.ReadIFD(static_cast<uint32_t>(Off), Into);
  };
  for (int I = 0; I < FIFDs->Count(); ++I) {
    ReadSub(*FIFDs->IFD(I), ttExifOffset, *FExifIFD);
    ReadSub(*FIFDs->IFD(I), ttGPSOffset, *FGPSIFD);
  }
  // The interoperability pointer lives in the Exif IFD, so this read must come after the Exif IFD
  // is read.
  ReadSub(*FExifIFD, ttInteropOffset, *FExifInterIFD);
  if (const TTifTag* Iptc = FindMainTag(ttIptcNaa))
    IptcDatasetsToIFD(Iptc->Data(), *FIPTCIFD, true);
}

void TTif::LoadMakerNotes(uint16_t Tag) {
  // Clearing first means a note that cannot be read leaves the maker-note directory empty rather
  // than stale.
  FExifMarkerNotesIFD->ClearIFD();
  std::string Make = CameraMake();
  while (!Make.empty() && (Make.back() == ' ' || Make.back() == '\0')) Make.pop_back();
  if (Make.empty() || Make == "Canon") return;
  const TTifTag* Note = FindTag(Tag);
  if (!Note || Note->Data().empty()) return;
  TMemoryStream S(std::vector<uint8_t>(Note->Data().begin(), Note->Data().end()));
  // The exact make "NIKON CORPORATION" is read as a TIFF of its own, with its header at note byte
  // 10. Only its first directory is copied, and an exception leaves the maker-note directory
  // empty.
  if (Make == "NIKON CORPORATION") {
    TTif Inner;
    try {
      Inner.LoadTiffFromStream(S, 10);
    } catch (const Exception&) {
      return;
    }
    if (Inner.IFDs()->Count() > 0) FExifMarkerNotesIFD->CopyFrom(*Inner.IFDs()->IFD(0));
    return;
  }
  // Any other make is read as one directory at note byte 0, in the file's byte order, with offsets
  // counted from the start of the note.
  TTifIFDReader R(S, 0, FByteOrder == tboMotorola, static_cast<uint64_t>(2 * S.Size() + (1 << 20)));
  R.ReadIFD(0, *FExifMarkerNotesIFD);
}

void TTif::StripExif() {
  if (!HasExif()) return;
  static constexpr uint16_t Strip[] = {
      ttExifOffset, ttInteropOffset, ttMakerNote, ttIptcNaa,   ttImageDescription, ttMake,
      ttModel,      ttOrientation,   ttDateTime,  ttCopyright, ttGPSOffset};
  for (int I = 0; I < FIFDs->Count(); ++I) {
    for (uint16_t T : Strip) FIFDs->IFD(I)->Tags()->DeleteTag(T);
    FIFDs->IFD(I)->SetThumbnail({});
  }
  for (TTifIFD* D : {FExifIFD.get(), FExifInterIFD.get(), FExifMarkerNotesIFD.get(), FIPTCIFD.get(),
                     FGPSIFD.get()})
    D->ClearIFD();
}

namespace {

// Writes the sub-directory Sub when the pointer tag exists in one of the main
// directories and Sub has tags, and points the tag at it; a pointer without
// its directory is left out of the block.
void WriteSubIFD(TTifIFDWriter& W, TTifIFD& Sub, TTifTag* Pointer, std::set<uint16_t>& Skip,
                 const std::set<uint16_t>& SubSkip) {
  // With no pointer tag, Sub is not written at all.
  if (!Pointer) return;
  const auto Number = static_cast<uint16_t>(Pointer->TagNumber());
  if (Sub.Tags()->Count() == 0) {
    // An empty sub-directory puts its pointer into the parent's skip set, so the parent never
    // points at a directory that is not there.
    Skip.insert(Number);
    return;
  }
  int64_t Link = 0;
  // Sub-directories are written before their parent, so their positions are known when the pointer
  // is set; Link is not used because a sub-directory has no chain of its own.
  const uint32_t Pos = W.WriteIFD(Sub, SubSkip, Link);
  Pointer->SetDataFormat(tdfUnsignedLong);
  Pointer->SetComponents(1);
  Pointer->SetData(Intel32(Pos));
}

}  // namespace

namespace {

void WriteBlock(TTif& Tif, TStream& S, const TBlockOptions& O) {
  const bool M = O.Motorola;
  int64_t Base = 0;
  int64_t HeaderLink = 4;
  // A new block gets its own TIFF header at the end of the stream, and its offsets count from
  // Base. Its first-directory field is written as zero and patched through HeaderLink. When
  // appending, Base is 0 and the existing file header at offset 4 is patched instead.
  if (!O.Append) {
    S.Seek(0, TSeekOrigin::soEnd);
    Base = S.Position();
    std::string Header = M ? "MM" : "II";
    Put16(Header, 42, M);
    Header.append(4, '\0');
    S.WriteBuffer(Header.data(), 8);
    HeaderLink = Base + 4;
  }
  TTifIFDWriter W(S, Base, M, O.ForJpeg);

  if (O.UpdateIPTC && Tif.IPTCIFD()->Tags()->Count() > 0) {
    // Tag 33723 holds the IPTC datasets themselves, padded to whole longs.
    TTifTag* Tag = Tif.FindMainTag(ttIptcNaa);
    if (!Tag) {
      // If the structure has no main directory, IFD0 is created to carry the tag.
      if (Tif.IFDs()->Count() == 0) Tif.IFDs()->AddIFD();
      Tag = Tif.IFDs()->IFD(0)->Tags()->AddTag(ttIptcNaa, tdfUnsignedLong, 0, {});
    }
    std::string Data = RebuildIptcDatasets(Tag->Data(), *Tif.IPTCIFD());
    // The data is rounded up to whole longs: 10 bytes become 12, which is 3 components.
    Data.resize((Data.size() + 3) / 4 * 4, '\0');
    Tag->SetDataFormat(tdfUnsignedLong);
    Tag->SetComponents(static_cast<uint32_t>(Data.size() / 4));
    Tag->SetData(std::move(Data));
  }

  std::set<uint16_t> MainSkip;
  // A JPEG block leaves out the strip, sub-image and raw IPTC tags; its IPTC data goes into APP13
  // instead.
  if (O.ForJpeg) MainSkip = {ttIptcNaa, ttSubIFDs, ttStripOffsets, ttStripByteCounts};
  if (!O.Append) MainSkip.insert(ttSubIFDs);  // sub-images are not carried into a new block
  std::set<uint16_t> ExifSkip;
  if (TTifTag* Exif = Tif.FindMainTag(ttExifOffset)) {
    // The interoperability directory is written first, so its position, or its place in ExifSkip
    // when it is empty, is known before the Exif IFD that points to it is written.
    if (Tif.ExifIFD()->FindTag(ttInteropOffset))
      WriteSubIFD(W, *Tif.ExifInterIFD(), Tif.ExifIFD()->FindTag(ttInteropOffset), ExifSkip, {});
    WriteSubIFD(W, *Tif.ExifIFD(), Exif, MainSkip, ExifSkip);
  }
  if (TTifTag* Gps = Tif.FindMainTag(ttGPSOffset)) WriteSubIFD(W, *Tif.GPSIFD(), Gps, MainSkip, {});

  // The main chain comes last. Each directory's position is patched into the previous link, the
  // first one into the header's link.
  int64_t Link = HeaderLink;
  for (int I = 0; I < Tif.IFDs()->Count(); ++I) {
    // In a JPEG the directories after the first only describe the thumbnail:
    // without one that can be written they are left out.
    const size_t Thumb = Tif.IFDs()->IFD(I)->Thumbnail().size();
    // The thumbnail must be 12 to 65535 bytes long. A directory that is left out does not break
    // the chain, since Link only moves on when a directory is written.
    if (O.ForJpeg && I > 0 && (Thumb < 12 || Thumb > 65535)) continue;
    int64_t NextLink = 0;
    const uint32_t Pos = W.WriteIFD(*Tif.IFDs()->IFD(I), MainSkip, NextLink);
    W.Patch32(Link, Pos);
    Link = NextLink;
  }
}

}  // namespace

void TTif::WriteTiffBlock(TStream& S, TTifByteOrder Order, bool UpdateIPTC) {
  TBlockOptions O;
  // Only tboMotorola gives Motorola order; tboUnknown is written in Intel order.
  O.Motorola = Order == tboMotorola;
  O.UpdateIPTC = UpdateIPTC;
  WriteBlock(*this, S, O);
}

void TTif::SaveToFile() {
  const std::string E = LowerExt(std::filesystem::path(FFileName).extension().string());
  // These file kinds are refused before any check on the file itself.
  if (E == ".srf" || E == ".mrw" || E == ".raf" || E == ".crw" || E == ".x3f")
    throw Exception("Metadata cannot be written into this kind of file.");
  std::error_code Ec;
  if (!std::filesystem::is_regular_file(FFileName, Ec))
    throw Exception(Format("The file \"%s\" does not exist.", FFileName.c_str()));
  if (ReadOnlyFile(FFileName))
    throw Exception(Format("The file \"%s\" is read-only.", FFileName.c_str()));

  // The Software tag is set in the in-memory structure before writing, so it stays set even if the
  // write later throws.
  if (FIFDs->Count() > 0) {
    TTifTag* Soft = FIFDs->IFD(0)->FindTag(ttSoftware);
    if (!Soft) Soft = FIFDs->IFD(0)->Tags()->AddTag(ttSoftware, tdfAsciiString, 0, {});
    Soft->SetDataFormat(tdfAsciiString);
    Soft->AssignValue(TifSoftwareText);
  }

  TFileStream Original(FFileName, TFileStream::fmOpenRead);
  WriteFileSafely(FFileName, [&](TStream& Out) { WriteIntoFile(Original, Out); });
}

void TTif::WriteIntoFile(TStream& Original, TStream& Out) {
  std::string Head;
  // Head can be shorter than 4 bytes, which is why the tests below check its size.
  ReadAt(Original, 0, 4, Head);
  const uint8_t* H = Bytes(Head);
  if (Head.size() >= 2 && H[0] == 0xFF && H[1] == 0xD8) {
    TJpgMarkers Markers;
    std::string Scan;
    Original.SetPosition(2);
    // Scan receives the bytes after the markers, and WriteToStream writes them back unchanged.
    Markers.ReadFromStream(Original, &Scan);

    // The EXIF segment: always written in Intel order.
    if (FIFDs->Count() == 0) {
      // A structure with no main directory gets an IFD0 with the tags JPEG readers require, plus
      // Software.
      TTifIFD* IFD0 = FIFDs->AddIFD();
      AddRequiredJpegTags(*IFD0);
      IFD0->Tags()->AddTag(ttSoftware, tdfAsciiString, 0, {})->AssignValue(TifSoftwareText);
    }
    TJpgMarker* App1 = Markers.FindExifMarker();
    if (!App1) {
      App1 = Markers.AddMarker(jmAPP1, {});
      // A new APP1 segment is moved to the front of the marker list.
      Markers.Move(Markers.Count() - 1, 0);
    }
    TMemoryStream Block;
    TBlockOptions O;
    O.ForJpeg = true;
    WriteBlock(*this, Block, O);
    // The segment body is the 6-byte signature followed by the block. The block starts with its
    // own header at offset 0 of the empty memory stream.
    std::string Body(JpgExifSignature, 6);
    Body.append(reinterpret_cast<const char*>(Block.Memory()), static_cast<size_t>(Block.Size()));
    // Both size checks throw before Markers.WriteToStream, so nothing has been written to Out yet.
    if (Body.size() > JpgMaxSegmentBody)
      throw Exception("The EXIF data is too large for a JPEG segment; the file was not changed.");
    App1->SetData(std::move(Body));

    if (FIPTCIFD->Tags()->Count() > 0) {
      TIPTCResource* R = FIPTCResources->FindResource(IptcResourceCode);
      if (!R) R = FIPTCResources->AddResource(IptcResourceCode, "", {});
      R->SetData(RebuildIptcDatasets(R->Data(), *FIPTCIFD));
      TJpgMarker* App13 = nullptr;
      for (int I = 0; I < Markers.Count() && !App13; ++I)
        if (Markers.Marker(I)->AppCode() == jmAPP13 && IsPhotoshopAPP13(Markers.Marker(I)->Data()))
          App13 = Markers.Marker(I);
      if (!App13) {
        App13 = Markers.AddMarker(jmAPP13, {});
        // A new APP13 segment is placed directly after APP1.
        Markers.Move(Markers.Count() - 1, Markers.IndexOf(App1) + 1);
      }
      std::string Resources = FIPTCResources->WriteAPP13();
      if (Resources.size() > JpgMaxSegmentBody)
        throw Exception("The IPTC data is too large for a JPEG segment; the file was not changed.");
      App13->SetData(std::move(Resources));
    }
    Markers.WriteToStream(Out, Scan);
    return;
  }
  // The first four bytes must be exactly a little-endian or big-endian TIFF header.
  const bool Intel = Head.size() == 4 && H[0] == 'I' && H[1] == 'I' && H[2] == 42 && H[3] == 0;
  const bool Motorola = Head.size() == 4 && H[0] == 'M' && H[1] == 'M' && H[2] == 0 && H[3] == 42;
  if (!Intel && !Motorola)
    throw Exception(
        "Metadata can only be written into JPEG and TIFF files; the file was not changed.");
  Original.SetPosition(0);
  // The whole original is copied, then the new chain is appended. Patching offset 4 repoints the
  // header, and the old directories remain in the file unreferenced.
  Out.CopyFrom(Original, Original.Size());
  TBlockOptions O;
  O.Motorola = Motorola;
  O.UpdateIPTC = true;
  O.Append = true;
  WriteBlock(*this, Out, O);
}

void TTif::CopyMetadataTo(TTif& Target) {
  const TTifTag* Exif = FindTag(ttExifOffset);
  // Nothing is copied when there is no Exif pointer, or when Target is this same object.
  if (!Exif || &Target == this) return;
  auto FirstMain = [&Target]() {
    // Target's first main directory is created with the required JPEG tags when it has none.
    if (Target.IFDs()->Count() == 0) AddRequiredJpegTags(*Target.IFDs()->AddIFD());
    return Target.IFDs()->IFD(0);
  };
  // Copies a tag of this structure into Target's first main directory,
  // replacing Target's own wherever it is.
  auto CopyTag = [&](const TTifTag& T) {
    const auto N = static_cast<uint16_t>(T.TagNumber());
    // The tag is removed from every main directory of Target, then added to the first one only.
    for (int I = 0; I < Target.IFDs()->Count(); ++I) Target.IFDs()->IFD(I)->Tags()->DeleteTag(N);
    FirstMain()->Tags()->AddTag(N, T.DataFormat(), T.Components(), T.Data());
  };
  CopyTag(*Exif);
  if (const TTifTag* Gps = FindMainTag(ttGPSOffset)) CopyTag(*Gps);
  Target.ExifIFD()->CopyFrom(*FExifIFD);
  Target.ExifInterIFD()->CopyFrom(*FExifInterIFD);
  Target.IPTCIFD()->CopyFrom(*FIPTCIFD);
  Target.GPSIFD()->CopyFrom(*FGPSIFD);
  // The Exif IFD's thumbnail is cleared in Target; the single thumbnail is placed in a main
  // directory below.
  Target.ExifIFD()->SetThumbnail({});

  const std::string Thumb = GetThumbnail();
  for (int I = 0; I < Target.IFDs()->Count(); ++I) Target.IFDs()->IFD(I)->SetThumbnail({});
  if (!Thumb.empty()) {
    TTifIFD* Into = nullptr;
    for (int I = 0; I < Target.IFDs()->Count() && !Into; ++I)
      if (Target.IFDs()->IFD(I)->FindTag(ttJpegInterchangeFormat)) Into = Target.IFDs()->IFD(I);
    // If no directory holds a JPEG thumbnail offset, the second directory is used, but only when
    // there are more than two; otherwise a new directory is appended.
    if (!Into && Target.IFDs()->Count() > 2) Into = Target.IFDs()->IFD(1);
    if (!Into) {
      // A new thumbnail directory with the tags readers require of one.
      FirstMain();
      Into = Target.IFDs()->AddIFD();
      std::string Res = Intel32(72) + Intel32(1);
      std::string Short;
      Put16(Short, 6, false);
      Into->Tags()->AddTag(259, tdfUnsignedShort, 1, Short);  // Compression: JPEG
      Into->Tags()->AddTag(282, tdfUnsignedRational, 1, Res);
      Into->Tags()->AddTag(283, tdfUnsignedRational, 1, Res);
      Short.clear();
      Put16(Short, 2, false);
      Into->Tags()->AddTag(296, tdfUnsignedShort, 1, Short);  // ResolutionUnit: inches
      // The thumbnail's offset and length are written as zero here.
      Into->Tags()->AddTag(ttJpegInterchangeFormat, tdfUnsignedLong, 1, Intel32(0));
      Into->Tags()->AddTag(ttJpegInterchangeFormatLength, tdfUnsignedLong, 1, Intel32(0));
    }
    Into->SetThumbnail(Thumb);
  }
  // Each of these descriptive tags that this structure has replaces Target's copy of it.
  for (uint16_t N : {ttImageDescription, ttMake, ttModel, ttOrientation, ttDateTime, ttCopyright})
    if (const TTifTag* T = FindMainTag(N)) CopyTag(*T);
}

}  // namespace vev
