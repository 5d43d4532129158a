/*
 * Opens a JPEG file, picks an output colour space from the file's own one, starts decompression,
 * and then hands out rows in order as callers ask for them. Three-component output goes straight
 * into the caller's rows. Grey and CMYK output pass one row at a time through a scratch row and
 * are expanded to three bytes per pixel by ReadRow. Rows must be requested top to bottom, and the
 * decompressor is finished once the last scanline has been read.
 */
#include "formats/JpegRowReader.h"

#include "formats/FormatErrors.h"
#include "formats/JpegCodec.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace vev {

TJpegRowReader::TJpegRowReader(const std::string& FileName)
    : FStream(std::make_unique<TFileStream>(FileName, TFileStream::fmOpenRead)),
      FDecoder(std::make_unique<TJpegDecompressor>(*FStream, true)) {
  jpeg_decompress_struct& Info = FDecoder->Info;
  jpeg_read_header(&Info, TRUE);
  // RGB and YCbCr are decoded as BGR so rows come out in the 24-bit byte order. CMYK and YCCK come
  // out as CMYK for ReadRow to convert.
  switch (Info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      Info.out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_RGB:
    case JCS_YCbCr:
      Info.out_color_space = JCS_EXT_BGR;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      Info.out_color_space = JCS_CMYK;
      break;
    default:
      // Any other colour space fails; a component count other than 1, 3 or 4 gets the more
      // specific message.
      if (Info.num_components != 1 && Info.num_components != 3 && Info.num_components != 4)
        throw EJpegError(Format("Invalid number of samples, %d", Info.num_components));
      throw EJpegError("Unsupported color space");
  }
  CheckJpegSize(*FStream, Info);
  jpeg_start_decompress(&Info);
  FComponents = Info.output_components;
  const bool Cmyk = Info.out_color_space == JCS_CMYK;
  // CMYK output needs exactly four components and the other spaces one or three, since ReadRows
  // and ReadRow handle only those layouts.
  if (Cmyk ? FComponents != 4 : FComponents != 1 && FComponents != 3)
    throw EJpegError(Format("Invalid number of samples, %d", FComponents));
  FWidth = static_cast<int>(Info.output_width);
  FHeight = static_cast<int>(Info.output_height);
  // Width × components bytes: a 100-pixel CMYK row needs 400.
  if (FComponents != 3)
    FScratch.resize(static_cast<size_t>(FWidth) * static_cast<size_t>(FComponents));
}

TJpegRowReader::~TJpegRowReader() = default;

void TJpegRowReader::ReadRows(uint8_t* const* Rows, int Count) {
  jpeg_decompress_struct& Info = FDecoder->Info;
  if (FComponents == 3) {
    // jpeg_read_scanlines may return fewer rows than asked, so each batch of up to 16 is repeated
    // until full; Count 40 runs as 16, 16 and 8.
    JSAMPROW Samples[16];
    for (int K0 = 0; K0 < Count; K0 += 16) {
      const int N = std::min(16, Count - K0);
      for (int K = 0; K < N; ++K) Samples[K] = Rows[K0 + K];
      int Done = 0;
      while (Done < N)
        Done += static_cast<int>(
            jpeg_read_scanlines(&Info, Samples + Done, static_cast<JDIMENSION>(N - Done)));
    }
  } else {
    for (int K = 0; K < Count; ++K) ReadRow(Rows[K]);
  }
  // Finishing only after the last scanline lets later ReadRows calls continue the same
  // decompression.
  if (Info.output_scanline == Info.output_height) jpeg_finish_decompress(&Info);
}

// A grey or CMYK row through the scratch row: grey repeated on the three
// channels; inverted CMYK samples (s = 255 - ink) as the light the ink and
// the black ink let through, as TJpegGraphic converts them.
void TJpegRowReader::ReadRow(uint8_t* Row) {
  JSAMPROW Samples[1] = {FScratch.data()};
  while (jpeg_read_scanlines(&FDecoder->Info, Samples, 1) != 1) {
  }
  const uint8_t* S = FScratch.data();
  if (FComponents == 1) {
    for (int X = 0; X < FWidth; ++X) Row[3 * X] = Row[3 * X + 1] = Row[3 * X + 2] = S[X];
    return;
  }
  for (int X = 0; X < FWidth; ++X, S += 4) {
    const unsigned K = S[3];
    // Sample × black / 255, rounded: 200 with K 128 gives (25600 + 127) / 255 = 100.
    Row[3 * X + 2] = static_cast<uint8_t>((S[0] * K + 127) / 255);
    Row[3 * X + 1] = static_cast<uint8_t>((S[1] * K + 127) / 255);
    Row[3 * X] = static_cast<uint8_t>((S[2] * K + 127) / 255);
  }
}

}  // namespace vev
