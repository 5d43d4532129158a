/*
 * Opens a greymap or pixmap file and hands it out as 24-bit rows. Open parses and checks the
 * header as the whole-image reader does and returns null for bitmaps. For the byte forms it sizes
 * one raw row buffer. ReadRows then decodes rows in order, with the buffered reader, scale and
 * buffer kept between calls.
 */
#include "formats/PpmRowReader.h"

#include "formats/FormatStreams.h"
#include "formats/PpmText.h"
#include "platform/ImageLimits.h"

namespace vev {

std::unique_ptr<TPpmRowReader> TPpmRowReader::Open(const std::string& FileName) {
  std::unique_ptr<TPpmRowReader> R(new TPpmRowReader());
  R->FStream = std::make_unique<TFileStream>(FileName, TFileStream::fmOpenRead);
  R->FReader = std::make_unique<TPpmReader>(*R->FStream);
  TPpmReader& In = *R->FReader;
  if (In.Byte() != 'P') PpmNotValid();
  const int Kind = In.Byte() - '0';
  if (Kind < 1 || Kind > 6) PpmNotValid();
  // Bitmaps are left before the rest of the header is read; the stream is released along with R.
  if (Kind == 1 || Kind == 4) return nullptr;
  const uint32_t W = In.Number();
  const uint32_t H = In.Number();
  const uint32_t MaxValue = In.Number();
  if (MaxValue < 1 || MaxValue > 65535) PpmNotValid();
  if (!ImageSizeAllowed(W, H))
    throw EZazuvazaError(std::string(kPpmNotValid) + ". " + ImageSizeLimitText(W, H));
  // As the whole-image class: the raw forms need their bytes in the file,
  // the text forms at least one character a sample.
  const int64_t Samples = static_cast<int64_t>(W) * H * (Kind == 3 || Kind == 6 ? 3 : 1);
  R->FSampleBytes = MaxValue > 255 ? 2 : 1;
  // For example, P3 at 4 by 4 needs 48 characters; P5 at 4 by 4 with maximum 1000 needs 32 bytes.
  const int64_t Need = Kind > 4 ? Samples * R->FSampleBytes : Samples;
  if (In.Available() + 1 < Need) PpmNotValid();
  R->FKind = Kind;
  R->FWidth = static_cast<int>(W);
  R->FHeight = static_cast<int>(H);
  R->FScale = std::make_unique<TSampleScale>(MaxValue);
  if (Kind > 4)
    R->FRaw.resize(static_cast<size_t>(W) * (Kind == 6 ? 3 : 1) *
                   static_cast<size_t>(R->FSampleBytes));
  return R;
}

TPpmRowReader::~TPpmRowReader() = default;

void TPpmRowReader::ReadRows(uint8_t* const* Rows, int Count) {
  for (int K = 0; K < Count; ++K) ReadRow(Rows[K]);
}

// Samples red, green, blue (or one grey) scaled to 0..255 from the file's
// maximum; the row holds blue, green, red.
void TPpmRowReader::ReadRow(uint8_t* Row) {
  const TSampleScale& Scale = *FScale;
  const int W = FWidth;
  // In text forms a greymap sample is copied to all three bytes, and a pixmap's channel order is
  // reversed.
  if (FKind == 2 || FKind == 3) {
    for (int X = 0; X < W; ++X)
      if (FKind == 2) {
        Row[3 * X] = Row[3 * X + 1] = Row[3 * X + 2] = Scale(FReader->Number());
      } else {
        Row[3 * X + 2] = Scale(FReader->Number());
        Row[3 * X + 1] = Scale(FReader->Number());
        Row[3 * X] = Scale(FReader->Number());
      }
    return;
  }
  // Byte forms read exactly one row into FRaw, which Open sized to width times channels times
  // sample bytes.
  FReader->Read(FRaw.data(), FRaw.size());
  const uint8_t* Raw = FRaw.data();
  auto Sample = [&](size_t K) -> uint32_t {
    return FSampleBytes == 2 ? (Raw[2 * K] << 8) | Raw[2 * K + 1] : Raw[K];
  };
  for (int X = 0; X < W; ++X) {
    const size_t P = static_cast<size_t>(X);
    if (FKind == 5) {
      Row[3 * X] = Row[3 * X + 1] = Row[3 * X + 2] = Scale(Sample(P));
    } else {
      Row[3 * X + 2] = Scale(Sample(3 * P));
      Row[3 * X + 1] = Scale(Sample(3 * P + 1));
      Row[3 * X] = Scale(Sample(3 * P + 2));
    }
  }
}

}  // namespace vev
