#include "formats/BmpRowWriter.h"

#include <cstring>

#include "formats/FormatStreams.h"
#include "raster/DibGraphic.h"

namespace vev {

TBmpRowWriter::TBmpRowWriter(TStream& Stream, int Width, int Height)
    : FStream(Stream), FHeight(Height) {
  // The headers of a raster of this size made as the whole-image road makes
  // its result (the display's resolution): those of a one-row raster of the
  // width, with the height and the image size of the whole picture.
  TDibGraphic Row;
  Row.NewImage(Width, 1, ifTrueColor, nullptr, 0, 0);
  const TBitmapInfoHeader& I = Row.Header();
  const uint32_t Bpl = static_cast<uint32_t>(Row.BytesPerLine());
  const uint32_t SizeImage = Bpl * static_cast<uint32_t>(Height);
  uint8_t F[14] = {'B', 'M'};
  PutLE32(F + 2, SizeImage + 54);
  PutLE32(F + 10, 54);
  Stream.WriteBuffer(F, 14);
  uint8_t B[40];
  PutLE32(B, I.biSize);
  PutLE32(B + 4, static_cast<uint32_t>(I.biWidth));
  PutLE32(B + 8, static_cast<uint32_t>(Height));
  PutLE16(B + 12, I.biPlanes);
  PutLE16(B + 14, I.biBitCount);
  PutLE32(B + 16, I.biCompression);
  PutLE32(B + 20, SizeImage);
  PutLE32(B + 24, static_cast<uint32_t>(I.biXPelsPerMeter));
  PutLE32(B + 28, static_cast<uint32_t>(I.biYPelsPerMeter));
  PutLE32(B + 32, I.biClrUsed);
  PutLE32(B + 36, I.biClrImportant);
  Stream.WriteBuffer(B, 40);
  FStart = Stream.Position();
  FRow.assign(Bpl, 0);
  FPixelBytes = static_cast<size_t>(Width) * 3;
}

void TBmpRowWriter::WriteRows(const uint8_t* const* Rows, int Count) {
  const size_t Bytes = FRow.size();
  for (int K = 0; K < Count; ++K, ++FNext) {
    std::memcpy(FRow.data(), Rows[K], FPixelBytes);  // the padding stays 0
    FStream.SetPosition(FStart +
                        static_cast<int64_t>(FHeight - 1 - FNext) * static_cast<int64_t>(Bytes));
    FStream.WriteBuffer(FRow.data(), static_cast<int64_t>(Bytes));
  }
}

void TBmpRowWriter::Finish() {
  FStream.SetPosition(FStart + int64_t{FHeight} * static_cast<int64_t>(FRow.size()));
}

}  // namespace vev
