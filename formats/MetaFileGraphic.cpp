/*
 * Loads placeable WMF and EMF files by reading the whole stream into memory. It sizes a
 * true-colour raster from the header, fills it with the background colour and plays the records
 * through TMetaFilePlayer. Saving builds one EMF in a zeroed buffer: a header record, a
 * StretchDIBits record carrying the raster as a bottom-up 24-bit bitmap, and an end record. The
 * buffer is written in one call. The Put helpers fill fixed offsets, so any field they do not set
 * stays zero.
 */
#include "formats/MetaFileGraphic.h"

#include <cmath>

#include "formats/EmfReader.h"
#include "formats/FormatStreams.h"
#include "formats/IconGraphic.h"
#include "formats/WmfReader.h"
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "platform/Warnings.h"

namespace vev {

namespace {

constexpr int kSignatureBytes = 100;
constexpr uint32_t kHeaderSize = 88, kStretchSize = 80, kInfoSize = 40, kEofSize = 20;

std::vector<uint8_t> ReadAll(TStream& S) {
  // Always reads from position 0, whatever the stream's current position.
  S.SetPosition(0);
  std::vector<uint8_t> Data(static_cast<size_t>(S.Size()));
  S.ReadBuffer(Data.data(), static_cast<int64_t>(Data.size()));
  return Data;
}

void PutRect(uint8_t* P, int Left, int Top, int Right, int Bottom) {
  PutLE32(P, static_cast<uint32_t>(Left));
  PutLE32(P + 4, static_cast<uint32_t>(Top));
  PutLE32(P + 8, static_cast<uint32_t>(Right));
  PutLE32(P + 12, static_cast<uint32_t>(Bottom));
}

// The header record: bounds in pixels, the frame in hundredths of a
// millimetre at 96 pixels per inch, a reference device of 96 pixels per inch.
void PutHeader(uint8_t* P, int W, int H, uint32_t Bytes) {
  PutLE32(P, 1);
  PutLE32(P + 4, kHeaderSize);
  PutRect(P + 8, 0, 0, W - 1, H - 1);
  // At 96 pixels per inch a pixel is 2540/96 hundredths of a millimetre: 200 pixels give
  // lround(5291.67) = 5292.
  PutRect(P + 24, 0, 0, static_cast<int>(std::lround(W * 2540.0 / 96)),
          static_cast<int>(std::lround(H * 2540.0 / 96)));
  PutLE32(P + 40, 0x464D4520);
  PutLE32(P + 44, 0x10000);
  PutLE32(P + 48, Bytes);
  PutLE32(P + 52, 3);    // records
  PutLE16(P + 56, 1);    // handles (the reserved one)
  PutLE32(P + 72, 960);  // reference device: 960 pixels ...
  PutLE32(P + 76, 960);
  PutLE32(P + 80, 254);  // ... on 254 millimetres
  PutLE32(P + 84, 254);
}

void PutStretchDIBits(uint8_t* P, int W, int H, uint32_t BitsSize) {
  PutLE32(P, 81);
  // The record size covers the 80-byte record, the 40-byte info header and the pixel bytes. The
  // offsets at 48 and 56 place the info header right after the record body and the bits right
  // after that.
  PutLE32(P + 4, kStretchSize + kInfoSize + BitsSize);
  PutRect(P + 8, 0, 0, W - 1, H - 1);
  PutLE32(P + 40, static_cast<uint32_t>(W));
  PutLE32(P + 44, static_cast<uint32_t>(H));
  PutLE32(P + 48, kStretchSize);
  PutLE32(P + 52, kInfoSize);
  PutLE32(P + 56, kStretchSize + kInfoSize);
  PutLE32(P + 60, BitsSize);
  PutLE32(P + 68, 0x00CC0020);  // SRCCOPY
  PutLE32(P + 72, static_cast<uint32_t>(W));
  PutLE32(P + 76, static_cast<uint32_t>(H));
  // The embedded info header has a positive height, so the rows are bottom-up. It has one plane
  // and 24 bits, and its compression field is left at zero.
  uint8_t* Info = P + kStretchSize;
  PutLE32(Info, kInfoSize);
  PutLE32(Info + 4, static_cast<uint32_t>(W));
  PutLE32(Info + 8, static_cast<uint32_t>(H));
  PutLE16(Info + 12, 1);
  PutLE16(Info + 14, 24);
  PutLE32(Info + 20, BitsSize);
}

void PutEof(uint8_t* P) {
  PutLE32(P, 14);
  PutLE32(P + 4, kEofSize);
  PutLE32(P + 12, 16);
  PutLE32(P + 16, kEofSize);
}

}  // namespace

TMetaFileGraphic::TMetaFileGraphic() : FBackgroundColor(DefaultBackgroundColor()) {}

bool TMetaFileGraphic::CanLoadFromStream(TStream& Stream) {
  uint8_t B[kSignatureBytes];
  const int64_t N = Stream.Read(B, kSignatureBytes);
  // The stream moves back by exactly what was read, so a later load starts where this test began.
  Stream.Seek(-N, TSeekOrigin::soCurrent);
  return IsEmf(B, static_cast<size_t>(N)) || IsPlaceableWmf(B, static_cast<size_t>(N));
}

void TMetaFileGraphic::ReadImage(TStream& Stream, int) {
  TProgressReporter Reporter(this, OnProgress);
  Reporter.Percent(0);
  int64_t Skipped = 0;
  WithStreamFromStart(Stream, [&](TStream& S) {
    const std::vector<uint8_t> Data = ReadAll(S);
    Reporter.Percent(95);
    if (IsEmf(Data.data(), Data.size())) {
      const TEmfHeader H = ReadEmfHeader(Data);
      NewImage(H.Width, H.Height, ifTrueColor, nullptr, 0, 0);
      FillWithColor(FBackgroundColor);
      // The frame is mapped onto the raster: the scale is raster size over frame size, and the
      // offset moves the frame's top-left corner to pixel 0. Width 400 over a frame 200 wide
      // starting at 50 gives scale 2 and offset -100.
      TMetaFilePlayer Player(*this, H.Width / H.FrameWidth, H.Height / H.FrameHeight,
                             -H.FrameLeft * H.Width / H.FrameWidth,
                             -H.FrameTop * H.Height / H.FrameHeight);
      Player.SetDeviceResolution(H.PxPerMmX, H.PxPerMmY);
      PlayEmf(Data, Player);
      Skipped = Player.Skipped();
      return;
    }
    const TWmfHeader H = ReadWmfHeader(Data);
    NewImage(H.Width, H.Height, ifTrueColor, nullptr, 0, 0);
    FillWithColor(FBackgroundColor);
    // WMF records are played with unit scale and no offset.
    TMetaFilePlayer Player(*this, 1, 1, 0, 0);
    PlayWmf(Data, H, Player);
    Skipped = Player.Skipped();
  });
  // The warning comes after the stream callback has returned, and only when at least one record
  // was skipped.
  if (Skipped > 0)
    ShowWarning("Metafile", Format("%lld metafile records of kinds this program does not draw "
                                   "were left out",
                                   static_cast<long long>(Skipped)));
  Reporter.Percent(100);
}

void TMetaFileGraphic::SaveToStream(TStream& Stream) {
  TProgressReporter Reporter(this, OnProgress);
  Reporter.Percent(0);
  Enforce<EInvalidGraphic>(!IsEmpty(), "Cannot save an empty image as a metafile");
  const int W = Width(), H = Height();
  // 24-bit rows padded to four bytes: 5 pixels take 15 bytes, rounded up to 16.
  const size_t Stride = (static_cast<size_t>(W) * 3 + 3) / 4 * 4;
  const size_t BitsSize = Stride * static_cast<size_t>(H);
  const size_t Total = kHeaderSize + kStretchSize + kInfoSize + BitsSize + kEofSize;
  // The file's size fields are 32 bits, so the whole file must fit in UINT32_MAX bytes.
  Enforce<EInvalidGraphic>(Total <= UINT32_MAX, "The picture is too large for a metafile");
  std::vector<uint8_t> Out(Total, 0);
  PutHeader(Out.data(), W, H, static_cast<uint32_t>(Total));
  PutStretchDIBits(Out.data() + kHeaderSize, W, H, static_cast<uint32_t>(BitsSize));
  Reporter.Percent(5);
  uint8_t* Rows = Out.data() + kHeaderSize + kStretchSize + kInfoSize;
  for (int Y = 0; Y < H; ++Y) {
    // Raster row Y is stored at the bottom-up position H − 1 − Y.
    uint8_t* Row = Rows + Stride * static_cast<size_t>(H - 1 - Y);
    for (int X = 0; X < W; ++X) {
      const TColorValue C = GetPixel(X, Y);
      Row[X * 3] = C & 255, Row[X * 3 + 1] = C >> 8 & 255, Row[X * 3 + 2] = C >> 16 & 255;
    }
    Reporter.Report(Y + 1, 0, H);
  }
  // The end record fills the last 20 bytes; its final field repeats the record size.
  PutEof(Out.data() + Total - kEofSize);
  Stream.WriteBuffer(Out.data(), static_cast<int64_t>(Out.size()));
  Reporter.Percent(100);
}

}  // namespace vev
