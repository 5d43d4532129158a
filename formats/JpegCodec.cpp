#include "formats/JpegCodec.h"

// After jpeglib.h: the warning codes and WARNMS.
#include <jerror.h>

#include <cstring>

#include "formats/FormatErrors.h"
#include "formats/FormatStreams.h"
#include "platform/Exception.h"
#include "platform/ImageLimits.h"
#include "platform/Stream.h"
#include "platform/Warnings.h"

namespace vev {

constexpr size_t kBufferSize = 1 << 16;

// Source manager reading the platform stream.
struct TJpegStreamSource {
  jpeg_source_mgr Pub;
  TStream* Stream;
  JOCTET Buffer[kBufferSize];
};

// Destination manager writing the platform stream.
struct TJpegStreamDest {
  jpeg_destination_mgr Pub;
  TStream* Stream;
  JOCTET Buffer[kBufferSize];
};

namespace {

// libjpeg's fatal errors become EJpegError here, and only here; the first of
// its warnings while reading (damaged data it decodes around, a file that ends
// early) goes to the program's warning handler.
[[noreturn]] void JpegErrorExit(j_common_ptr Info) {
  char Text[JMSG_LENGTH_MAX];
  (*Info->err->format_message)(Info, Text);
  throw EJpegError(Text);
}
void JpegOutputMessage(j_common_ptr) {}
void JpegReadWarning(j_common_ptr Info) {
  char Text[JMSG_LENGTH_MAX];
  (*Info->err->format_message)(Info, Text);
  ShowWarning("JPEG Warning", Text);
}

// A strict reader's warnings are errors, all but bytes to skip between
// segments (which lose no picture data).
void JpegStrictMessage(j_common_ptr Info, int Level) {
  if (Level >= 0 || Info->err->msg_code == JWRN_EXTRANEOUS_DATA) return;
  char Text[JMSG_LENGTH_MAX];
  (*Info->err->format_message)(Info, Text);
  throw EJpegError(Text);
}

void SourceInit(j_decompress_ptr) {}
boolean SourceFill(j_decompress_ptr Info) {
  auto* Src = reinterpret_cast<TJpegStreamSource*>(Info->src);
  int64_t N = Src->Stream->Read(Src->Buffer, kBufferSize);
  if (N <= 0) {
    // A file that ends early decodes as far as it goes, the rest grey.
    WARNMS(Info, JWRN_JPEG_EOF);
    Src->Buffer[0] = 0xFF;
    Src->Buffer[1] = JPEG_EOI;
    N = 2;
  }
  Src->Pub.next_input_byte = Src->Buffer;
  Src->Pub.bytes_in_buffer = static_cast<size_t>(N);
  return TRUE;
}
void SourceSkip(j_decompress_ptr Info, long Count) {
  auto* Src = reinterpret_cast<TJpegStreamSource*>(Info->src);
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

void DestInit(j_compress_ptr Info) {
  auto* Dst = reinterpret_cast<TJpegStreamDest*>(Info->dest);
  Dst->Pub.next_output_byte = Dst->Buffer;
  Dst->Pub.free_in_buffer = kBufferSize;
}
boolean DestEmpty(j_compress_ptr Info) {
  auto* Dst = reinterpret_cast<TJpegStreamDest*>(Info->dest);
  Dst->Stream->WriteBuffer(Dst->Buffer, kBufferSize);
  Dst->Pub.next_output_byte = Dst->Buffer;
  Dst->Pub.free_in_buffer = kBufferSize;
  return TRUE;
}
void DestTerm(j_compress_ptr Info) {
  auto* Dst = reinterpret_cast<TJpegStreamDest*>(Info->dest);
  Dst->Stream->WriteBuffer(Dst->Buffer,
                           static_cast<int64_t>(kBufferSize - Dst->Pub.free_in_buffer));
}

}  // namespace

TJpegDecompressor::TJpegDecompressor(TStream& Stream, bool Strict)
    : Src(std::make_unique<TJpegStreamSource>()) {
  Info.err = jpeg_std_error(&Err);
  Err.error_exit = JpegErrorExit;
  Err.output_message = JpegReadWarning;
  if (Strict) Err.emit_message = JpegStrictMessage;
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

TJpegDecompressor::~TJpegDecompressor() {
  jpeg_destroy_decompress(&Info);
}

TJpegCompressor::TJpegCompressor(TStream& Stream) : Dst(std::make_unique<TJpegStreamDest>()) {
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

TJpegCompressor::~TJpegCompressor() {
  jpeg_destroy_compress(&Info);
}

void SetJpegCompression(jpeg_compress_struct& Info, int Width, int Height, bool Grey, int DpiX,
                        int DpiY, int Quality, bool Progressive, bool OptimizeCoding) {
  Info.image_width = static_cast<JDIMENSION>(Width);
  Info.image_height = static_cast<JDIMENSION>(Height);
  Info.input_components = Grey ? 1 : 3;
  Info.in_color_space = Grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&Info);
  Info.density_unit = 1;
  Info.X_density = static_cast<UINT16>(DpiX);
  Info.Y_density = static_cast<UINT16>(DpiY);
  jpeg_set_quality(&Info, Quality, TRUE);
  if (Progressive) jpeg_simple_progression(&Info);
  Info.optimize_coding = OptimizeCoding ? TRUE : FALSE;
}

// Refuses a declared size that the stream's bytes cannot hold: every 8 x 8
// block of the first component takes at least one bit.
void CheckJpegSize(TStream& Stream, const jpeg_decompress_struct& Info) {
  const int64_t W = Info.image_width, H = Info.image_height;
  if (!ImageSizeAllowed(W, H)) throw EJpegError(ImageSizeLimitText(W, H));
  if ((Stream.Remaining() + static_cast<int64_t>(Info.src->bytes_in_buffer) + 4096) * 512 < W * H)
    throw EJpegError(Format("The JPEG file is too short for an image of %lld x %lld pixels",
                            static_cast<long long>(W), static_cast<long long>(H)));
}

}  // namespace vev
