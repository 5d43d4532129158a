/*
 * Opens a PNG file for reading a few rows at a time into 24-bit rows. Open checks the signature
 * and reads the header through libpng. It returns null for palette, alpha, interlaced or sub-8-bit
 * files. ReadRows then reads one libpng row per destination row, spreading each grey sample over
 * three bytes through a scratch row.
 */
#include "formats/PngRowReader.h"

#include "formats/FormatErrors.h"
#include "formats/PngCodec.h"
#include "platform/Stream.h"

namespace vev {

std::unique_ptr<TPngRowReader> TPngRowReader::Open(const std::string& FileName) {
  std::unique_ptr<TPngRowReader> R(new TPngRowReader());
  R->FStream = std::make_unique<TFileStream>(FileName, TFileStream::fmOpenRead);
  R->FPng = std::make_unique<TPngRead>();
  CheckPngSignature(*R->FStream);
  OpenPngReader(*R->FPng, *R->FStream);
  const TPngHeader H = ReadPngHeader(*R->FPng);
  const bool Plain = H.ColorType == PNG_COLOR_TYPE_RGB || H.ColorType == PNG_COLOR_TYPE_GRAY;
  if (!Plain || H.Interlace != PNG_INTERLACE_NONE || H.Depth < 8) return nullptr;
  png_read_update_info(R->FPng->Png, R->FPng->Info);
  R->FGrey = H.ColorType == PNG_COLOR_TYPE_GRAY;
  R->FWidth = static_cast<int>(H.Width);
  R->FHeight = static_cast<int>(H.Height);
  const size_t Bytes = static_cast<size_t>(H.Width) * (R->FGrey ? 1 : 3);
  // After png_read_update_info, libpng's row size must match one or three bytes a pixel. For
  // example, a 100-wide RGB file must give 300, otherwise EPNGError is raised.
  if (png_get_rowbytes(R->FPng->Png, R->FPng->Info) != Bytes)
    throw EPNGError("PNG file is not valid or corrupted");
  if (R->FGrey) R->FScratch.resize(Bytes);
  return R;
}

TPngRowReader::~TPngRowReader() = default;

void TPngRowReader::ReadRows(uint8_t* const* Rows, int Count) {
  for (int K = 0; K < Count; ++K) {
    uint8_t* Row = Rows[K];
    if (!FGrey) {
      png_read_row(FPng->Png, Row, nullptr);
      continue;
    }
    png_read_row(FPng->Png, FScratch.data(), nullptr);
    for (int X = 0; X < FWidth; ++X)
      Row[3 * X] = Row[3 * X + 1] = Row[3 * X + 2] = FScratch[static_cast<size_t>(X)];
  }
}

}  // namespace vev
