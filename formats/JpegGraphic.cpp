#include "formats/JpegGraphic.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "formats/FormatErrors.h"
#include "formats/FormatStreams.h"
#include "platform/ImageLimits.h"

namespace vev {

namespace {

constexpr size_t kBufferSize = 1 << 16;

// libjpeg's fatal errors become EJpegError here, and only here; its warnings
// (damaged data it decodes around) are not shown.
[[noreturn]] void JpegErrorExit(j_common_ptr Info) {
  char Text[JMSG_LENGTH_MAX];
  (*Info->err->format_message)(Info, Text);
  throw EJpegError(Text);
}
void JpegOutputMessage(j_common_ptr) {}

// Source manager reading the platform stream.
struct TStreamSource {
  jpeg_source_mgr Pub;
  TStream* Stream;
  JOCTET Buffer[kBufferSize];
};

void SourceInit(j_decompress_ptr) {}
boolean SourceFill(j_decompress_ptr Info) {
  auto* Src = reinterpret_cast<TStreamSource*>(Info->src);
  int64_t N = Src->Stream->Read(Src->Buffer, kBufferSize);
  if (N <= 0) {
    // A file that ends early decodes as far as it goes, the rest grey.
    Info->err->num_warnings++;
    Src->Buffer[0] = 0xFF;
    Src->Buffer[1] = JPEG_EOI;
    N = 2;
  }
  Src->Pub.next_input_byte = Src->Buffer;
  Src->Pub.bytes_in_buffer = static_cast<size_t>(N);
  return TRUE;
}
void SourceSkip(j_decompress_ptr Info, long Count) {
  auto* Src = reinterpret_cast<TStreamSource*>(Info->src);
  while (Count > static_cast<long>(Src->Pub.bytes_in_buffer)) {
    Count -= static_cast<long>(Src->Pub.bytes_in_buffer);
    SourceFill(Info);
  }
  if (Count > 0) {
    Src->Pub.next_input_byte += Count;
    Src->Pub.bytes_in_buffer -= static_cast<size_t>(Count);
  }
}
void SourceTerm(j_decompress_ptr) {}

// Destination manager writing the platform stream.
struct TStreamDest {
  jpeg_destination_mgr Pub;
  TStream* Stream;
  JOCTET Buffer[kBufferSize];
};

void DestInit(j_compress_ptr Info) {
  auto* Dst = reinterpret_cast<TStreamDest*>(Info->dest);
  Dst->Pub.next_output_byte = Dst->Buffer;
  Dst->Pub.free_in_buffer = kBufferSize;
}
boolean DestEmpty(j_compress_ptr Info) {
  auto* Dst = reinterpret_cast<TStreamDest*>(Info->dest);
  Dst->Stream->WriteBuffer(Dst->Buffer, kBufferSize);
  Dst->Pub.next_output_byte = Dst->Buffer;
  Dst->Pub.free_in_buffer = kBufferSize;
  return TRUE;
}
void DestTerm(j_compress_ptr Info) {
  auto* Dst = reinterpret_cast<TStreamDest*>(Info->dest);
  Dst->Stream->WriteBuffer(Dst->Buffer, static_cast<int64_t>(kBufferSize - Dst->Pub.free_in_buffer));
}

// A decompressor reading Stream, destroyed also when an error passes.
struct TDecompressor {
  jpeg_decompress_struct Info{};
  jpeg_error_mgr Err{};
  std::unique_ptr<TStreamSource> Src = std::make_unique<TStreamSource>();
  explicit TDecompressor(TStream& Stream) {
    Info.err = jpeg_std_error(&Err);
    Err.error_exit = JpegErrorExit;
    Err.output_message = JpegOutputMessage;
    jpeg_create_decompress(&Info);
    Src->Stream = &Stream;
    Src->Pub.init_source = SourceInit;
    Src->Pub.fill_input_buffer = SourceFill;
    Src->Pub.skip_input_data = SourceSkip;
    Src->Pub.resync_to_restart = jpeg_resync_to_restart;
    Src->Pub.term_source = SourceTerm;
    Src->Pub.bytes_in_buffer = 0;
    Src->Pub.next_input_byte = nullptr;
    Info.src = &Src->Pub;
  }
  ~TDecompressor() { jpeg_destroy_decompress(&Info); }
  TDecompressor(const TDecompressor&) = delete;
  TDecompressor& operator=(const TDecompressor&) = delete;
};

struct TCompressor {
  jpeg_compress_struct Info{};
  jpeg_error_mgr Err{};
  std::unique_ptr<TStreamDest> Dst = std::make_unique<TStreamDest>();
  explicit TCompressor(TStream& Stream) {
    Info.err = jpeg_std_error(&Err);
    Err.error_exit = JpegErrorExit;
    Err.output_message = JpegOutputMessage;
    jpeg_create_compress(&Info);
    Dst->Stream = &Stream;
    Dst->Pub.init_destination = DestInit;
    Dst->Pub.empty_output_buffer = DestEmpty;
    Dst->Pub.term_destination = DestTerm;
    Info.dest = &Dst->Pub;
  }
  ~TCompressor() { jpeg_destroy_compress(&Info); }
  TCompressor(const TCompressor&) = delete;
  TCompressor& operator=(const TCompressor&) = delete;
};

// Refuses a declared size that the stream's bytes cannot hold: every 8 x 8
// block of the first component takes at least one bit.
void CheckJpegSize(TStream& Stream, const jpeg_decompress_struct& Info) {
  const int64_t W = Info.image_width, H = Info.image_height;
  if (!ImageSizeAllowed(W, H)) throw EJpegError(ImageSizeLimitText(W, H));
  if ((Stream.Remaining() + static_cast<int64_t>(Info.src->bytes_in_buffer) + 4096) * 512 < W * H)
    throw EJpegError(Format("The JPEG file is too short for an image of %lld x %lld pixels",
                            static_cast<long long>(W), static_cast<long long>(H)));
}

}  // namespace

bool TJpegGraphic::CanLoadFromStream(TStream& Stream) {
  uint8_t B[11];
  const int64_t N = Stream.Read(B, 11);
  Stream.Seek(-N, TSeekOrigin::soCurrent);
  return N == 11 && B[0] == 0xFF && B[1] == 0xD8 && B[2] == 0xFF && B[3] == 0xE0 && std::memcmp(B + 6, "JFIF", 5) == 0;
}

void TJpegGraphic::Assign(const TPersistent* Source) {
  if (const auto* Other = dynamic_cast<const TJpegGraphic*>(Source); Other && Other != this) {
    FQuality = Other->FQuality;
    FProgressive = Other->FProgressive;
    FOptimizeCoding = Other->FOptimizeCoding;
  }
  TDibGraphic::Assign(Source);
}

void TJpegGraphic::ReadImage(TStream& Stream, int) {
  TProgressReporter P(this, OnProgress);
  P.Percent(0);
  TDecompressor D(Stream);
  jpeg_decompress_struct& Info = D.Info;
  jpeg_read_header(&Info, TRUE);
  bool Cmyk = false;
  switch (Info.jpeg_color_space) {
    case JCS_GRAYSCALE: Info.out_color_space = JCS_GRAYSCALE; break;
    case JCS_RGB:
    case JCS_YCbCr: Info.out_color_space = JCS_EXT_BGR; break;
    case JCS_CMYK:
    case JCS_YCCK:
      Info.out_color_space = JCS_CMYK;
      Cmyk = true;
      break;
    default:
      if (Info.num_components != 1 && Info.num_components != 3 && Info.num_components != 4)
        throw EJpegError(Format("Invalid number of samples, %d", Info.num_components));
      throw EJpegError("Unsupported color space");
  }
  CheckJpegSize(Stream, Info);
  jpeg_start_decompress(&Info);
  const int W = static_cast<int>(Info.output_width), H = static_cast<int>(Info.output_height);
  const int Components = Info.output_components;
  if (Cmyk ? Components != 4 : Components != 1 && Components != 3)
    throw EJpegError(Format("Invalid number of samples, %d", Components));
  int Dpi[2] = {0, 0};
  if (Info.density_unit == 1) {
    Dpi[0] = Info.X_density;
    Dpi[1] = Info.Y_density;
  } else if (Info.density_unit == 2) {
    Dpi[0] = static_cast<int>(std::nearbyint(Info.X_density * 2.54));
    Dpi[1] = static_cast<int>(std::nearbyint(Info.Y_density * 2.54));
  }
  NewImage(W, H, Cmyk || Components == 3 ? ifTrueColor : ifGray256, nullptr, Dpi[0], Dpi[1]);
  if (!Cmyk) {
    // Rows straight into the raster, a few at a time.
    JSAMPROW Rows[16];
    while (Info.output_scanline < Info.output_height) {
      const int Y0 = static_cast<int>(Info.output_scanline);
      const int N = std::min(16, H - Y0);
      for (int K = 0; K < N; ++K) Rows[K] = ScanLine(Y0 + K);
      jpeg_read_scanlines(&Info, Rows, static_cast<JDIMENSION>(N));
      P.Report(Info.output_scanline, 0, H);
    }
  } else {
    // Samples of CMYK files are stored inverted (as written by the common
    // prepress programs): s = 255 - ink. Each colour is the product of the
    // light its ink and the black ink let through.
    std::vector<uint8_t> Row(static_cast<size_t>(W) * 4);
    JSAMPROW Rows[1] = {Row.data()};
    while (Info.output_scanline < Info.output_height) {
      const int Y = static_cast<int>(Info.output_scanline);
      jpeg_read_scanlines(&Info, Rows, 1);
      uint8_t* Dst = ScanLine(Y);
      for (int X = 0; X < W; ++X) {
        const uint8_t* S = Row.data() + 4 * X;
        const unsigned K = S[3];
        Dst[3 * X + 2] = static_cast<uint8_t>((S[0] * K + 127) / 255);
        Dst[3 * X + 1] = static_cast<uint8_t>((S[1] * K + 127) / 255);
        Dst[3 * X] = static_cast<uint8_t>((S[2] * K + 127) / 255);
      }
      P.Report(Y, 0, H);
    }
  }
  jpeg_finish_decompress(&Info);
  P.Percent(100);
}

void TJpegGraphic::SaveToStream(TStream& Stream) {
  const TImageFormat F = ImageFormat();
  if (IsEmpty() || (F != ifGray256 && F != ifTrueColor)) throw EJpegError("JPEG image must be gray scale or true color");
  TProgressReporter P(this, OnProgress);
  P.Percent(0);
  TCompressor C(Stream);
  jpeg_compress_struct& Info = C.Info;
  Info.image_width = static_cast<JDIMENSION>(Width());
  Info.image_height = static_cast<JDIMENSION>(Height());
  Info.input_components = F == ifGray256 ? 1 : 3;
  Info.in_color_space = F == ifGray256 ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&Info);
  Info.density_unit = 1;
  Info.X_density = HorizontalDpi();
  Info.Y_density = VerticalDpi();
  jpeg_set_quality(&Info, FQuality, TRUE);
  if (FProgressive) jpeg_simple_progression(&Info);
  Info.optimize_coding = FOptimizeCoding ? TRUE : FALSE;
  jpeg_start_compress(&Info, TRUE);
  const int H = Height();
  JSAMPROW Rows[16];
  while (Info.next_scanline < Info.image_height) {
    const int Y0 = static_cast<int>(Info.next_scanline);
    const int N = std::min(16, H - Y0);
    for (int K = 0; K < N; ++K) Rows[K] = const_cast<JSAMPROW>(ScanLine(Y0 + K));
    jpeg_write_scanlines(&Info, Rows, static_cast<JDIMENSION>(N));
    P.Report(Info.next_scanline, 0, H);
  }
  jpeg_finish_compress(&Info);
  P.Percent(100);
}

}  // namespace vev
