#include "formats/EpsGraphic.h"

#include "formats/FormatStreams.h"
#include "formats/MetaFileGraphic.h"
#include "formats/TiffGraphic.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

// The 28-byte binary header, all values little-endian; offsets count from
// the header's first byte:
//
// | offset | size | field                                    |
// |--------|------|------------------------------------------|
// | 0      | 4    | magic C5 D0 D3 C6                        |
// | 4, 8   | 4, 4 | PostScript offset and length             |
// | 12, 16 | 4, 4 | metafile preview offset and length       |
// | 20, 24 | 4, 4 | TIFF preview offset and length           |
//
// (Two bytes of checksum may follow; nothing here reads them.)

namespace vev {

namespace {

constexpr uint32_t kEpsMagic = 0xC6D3D0C5;
constexpr int kHeaderSize = 28;
const char* const kNoPreview = "EPS file does not have a preview";

struct TEpsHeader {
  uint32_t MetafileOffset = 0, MetafileLength = 0;
  uint32_t TiffOffset = 0, TiffLength = 0;
};

TEpsHeader ReadHeader(TStream& S) {
  uint8_t B[kHeaderSize];
  if (S.Read(B, kHeaderSize) != kHeaderSize || GetLE32(B) != kEpsMagic)
    throw EInvalidGraphic(kNoPreview);
  return {GetLE32(B + 12), GetLE32(B + 16), GetLE32(B + 20), GetLE32(B + 24)};
}

// The preview's bytes; a preview reaching past the end of the file is no preview.
TMemoryStream CopyPreview(TStream& S, uint32_t Offset, uint32_t Length) {
  if (uint64_t{Offset} + Length > static_cast<uint64_t>(S.Size()))
    throw EInvalidGraphic(kNoPreview);
  TMemoryStream Preview;
  S.SetPosition(Offset);
  if (Preview.CopyFrom(S, Length) != Length) throw EInvalidGraphic(kNoPreview);
  Preview.SetPosition(0);
  return Preview;
}

}  // namespace

bool TEPSGraphic::CanLoadFromStream(TStream& Stream) {
  uint8_t B[4];
  const int64_t N = Stream.Read(B, 4);
  Stream.Seek(-N, TSeekOrigin::soCurrent);
  return N == 4 && GetLE32(B) == kEpsMagic;
}

void TEPSGraphic::ReadImage(TStream& Stream, int) {
  WithStreamFromStart(Stream, [this](TStream& S) {
    S.SetPosition(0);
    const TEpsHeader H = ReadHeader(S);
    if (H.TiffLength != 0)
      LoadPreview<TTiffGraphic>(CopyPreview(S, H.TiffOffset, H.TiffLength));
    else if (H.MetafileLength != 0)
      LoadPreview<TMetaFileGraphic>(CopyPreview(S, H.MetafileOffset, H.MetafileLength));
    else
      throw EInvalidGraphic(kNoPreview);
  });
}

template <class TPreview>
void TEPSGraphic::LoadPreview(TMemoryStream Preview) {
  TPreview G;
  G.OnProgress = OnProgress;
  G.LoadFromStream(Preview);
  Assign(&G);
}

void TEPSGraphic::SaveToStream(TStream&) {
  throw EInvalidGraphic("EPS files cannot be saved");
}

}  // namespace vev
