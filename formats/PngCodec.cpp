#include "formats/PngCodec.h"

#include "formats/FormatErrors.h"
#include "formats/FormatStreams.h"
#include "platform/ImageLimits.h"
#include "platform/Stream.h"
#include "platform/Warnings.h"

namespace vev {

// libpng's errors become EPNGError here, and only here; its warnings go to
// the platform's warning handler under the caption "PNG Error".
[[noreturn]] void PngError(png_structp, png_const_charp Message) {
  throw EPNGError(Message);
}
void PngWarning(png_structp, png_const_charp Message) {
  ShowWarning("PNG Error", Message);
}

void PngRead(png_structp Png, png_bytep Data, size_t Length) {
  auto* Stream = static_cast<TStream*>(png_get_io_ptr(Png));
  if (Stream->Read(Data, static_cast<int64_t>(Length)) != static_cast<int64_t>(Length))
    throw EPNGError("PNG file is not valid or corrupted: the file ends early");
}

void CheckPngSignature(TStream& Stream) {
  uint8_t Sig[8];
  if (Stream.Read(Sig, 8) != 8 || png_sig_cmp(Sig, 0, 8) != 0)
    throw EPNGError("PNG file is not valid or corrupted");
}

// The library reads the stream after the signature, refusing sides beyond
// the limit before it allocates anything.
void OpenPngReader(TPngRead& R, TStream& Stream) {
  R.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!R.Png) throw EPNGError("png_create_read_struct failed");
  R.Info = png_create_info_struct(R.Png);
  if (!R.Info) throw EPNGError("png_create_info_struct failed");
  png_set_read_fn(R.Png, &Stream, PngRead);
  png_set_sig_bytes(R.Png, 8);
  png_set_user_limits(R.Png, kMaxImageSide, kMaxImageSide);
}

namespace {
TImageFormat FormatOf(int Depth, int ColorType) {
  switch (Depth) {
    case 1:
      if (ColorType != PNG_COLOR_TYPE_GRAY && ColorType != PNG_COLOR_TYPE_PALETTE)
        throw EPNGError("Invalid color type for bit depth");
      return ifBlackWhite;
    case 2:
    case 4:
      if (ColorType == PNG_COLOR_TYPE_GRAY) return ifGray16;
      if (ColorType == PNG_COLOR_TYPE_PALETTE) return ifColor16;
      throw EPNGError("Invalid color type for bit depth");
    case 8:
    case 16:
      if (ColorType == PNG_COLOR_TYPE_GRAY || ColorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        return ifGray256;
      if (ColorType == PNG_COLOR_TYPE_RGB || ColorType == PNG_COLOR_TYPE_RGB_ALPHA)
        return ifTrueColor;
      if (ColorType == PNG_COLOR_TYPE_PALETTE) return ifColor256;
      throw EPNGError("Invalid color type for bit depth");
    default:
      throw EPNGError("Invalid bit depth");
  }
}

}  // namespace

// The header, its size checked against the limits; 16-bit samples are
// narrowed and true colour comes in the raster's blue, green, red order.
TPngHeader ReadPngHeader(const TPngRead& R) {
  png_read_info(R.Png, R.Info);
  TPngHeader H;
  png_get_IHDR(R.Png, R.Info, &H.Width, &H.Height, &H.Depth, &H.ColorType, &H.Interlace, nullptr,
               nullptr);
  if (!ImageSizeAllowed(H.Width, H.Height)) throw EPNGError(ImageSizeLimitText(H.Width, H.Height));
  H.Format = FormatOf(H.Depth, H.ColorType);
  if (H.Depth == 16) png_set_strip_16(R.Png);
  if (H.Format == ifTrueColor) png_set_bgr(R.Png);
  return H;
}

}  // namespace vev
