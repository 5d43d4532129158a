/*
 * Loads and saves whole JPEG rasters through the shared libjpeg decompressor and compressor
 * wrappers, and transforms JPEG files losslessly by moving their DCT coefficient blocks. Reading
 * picks an output colour space from the file's own and checks the declared size against the
 * stream. It then decodes rows straight into the raster, except for CMYK, which goes through a row
 * buffer and is converted. Saving accepts only grey or true-colour rasters and passes the
 * graphic's quality, progressive and coding settings to the shared compression setup. The
 * transformation reads the coefficients, sizes destination arrays in the source's memory pool,
 * remaps every block and writes them out with the source's saved markers.
 */
#include "formats/JpegGraphic.h"

#include "formats/JpegCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "formats/FormatErrors.h"
#include "formats/FormatStreams.h"
#include "platform/ImageLimits.h"

namespace vev {

bool TJpegGraphic::CanLoadFromStream(TStream& Stream) {
  uint8_t B[11];
  // Reads 11 bytes and seeks back by however many were read, leaving the stream where it was.
  const int64_t N = Stream.Read(B, 11);
  Stream.Seek(-N, TSeekOrigin::soCurrent);
  // Matches only a start-of-image marker followed at once by an APP0 segment whose identifier is
  // JFIF with its terminating zero byte.
  return N == 11 && B[0] == 0xFF && B[1] == 0xD8 && B[2] == 0xFF && B[3] == 0xE0 &&
         std::memcmp(B + 6, "JFIF", 5) == 0;
}

void TJpegGraphic::Assign(const TPersistent* Source) {
  // The settings are copied only from another JPEG graphic, never from itself; the base class's
  // Assign runs for any source.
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
  TJpegDecompressor D(Stream);
  jpeg_decompress_struct& Info = D.Info;
  jpeg_read_header(&Info, TRUE);
  bool Cmyk = false;
  // Grey stays grey, RGB and YCbCr come out in the raster's B, G, R byte order, and both CMYK and
  // YCCK come out as CMYK for the conversion below.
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
      Cmyk = true;
      break;
    default:
      if (Info.num_components != 1 && Info.num_components != 3 && Info.num_components != 4)
        throw EJpegError(Format("Invalid number of samples, %d", Info.num_components));
      throw EJpegError("Unsupported color space");
  }
  // Runs after the header is read and before decoding starts, so a file that is too large or too
  // short is refused before any rows are decoded.
  CheckJpegSize(Stream, Info);
  jpeg_start_decompress(&Info);
  const int W = static_cast<int>(Info.output_width), H = static_cast<int>(Info.output_height);
  const int Components = Info.output_components;
  // Checked after start-up, because output_components is known only then.
  if (Cmyk ? Components != 4 : Components != 1 && Components != 3)
    throw EJpegError(Format("Invalid number of samples, %d", Components));
  int Dpi[2] = {0, 0};
  // Density unit 1 is dots per inch and unit 2 is dots per centimetre: 118 per cm gives 118 * 2.54
  // = 299.72, rounded to 300. Any other unit leaves both values at 0.
  if (Info.density_unit == 1) {
    Dpi[0] = Info.X_density;
    Dpi[1] = Info.Y_density;
  } else if (Info.density_unit == 2) {
    Dpi[0] = static_cast<int>(std::nearbyint(Info.X_density * 2.54));
    Dpi[1] = static_cast<int>(std::nearbyint(Info.Y_density * 2.54));
  }
  // CMYK becomes 24-bit colour; otherwise three components mean colour and one means grey.
  NewImage(W, H, Cmyk || Components == 3 ? ifTrueColor : ifGray256, nullptr, Dpi[0], Dpi[1]);
  if (!Cmyk) {
    // Rows straight into the raster, a few at a time.
    JSAMPROW Rows[16];
    while (Info.output_scanline < Info.output_height) {
      const int Y0 = static_cast<int>(Info.output_scanline);
      const int N = std::min(16, H - Y0);
      for (int K = 0; K < N; ++K) Rows[K] = ScanLine(Y0 + K);
      // The library may return fewer rows than asked for. The next round starts again from
      // output_scanline, so the remaining rows still follow.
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
      // Y is taken before reading, because jpeg_read_scanlines advances output_scanline.
      const int Y = static_cast<int>(Info.output_scanline);
      jpeg_read_scanlines(&Info, Rows, 1);
      uint8_t* Dst = ScanLine(Y);
      for (int X = 0; X < W; ++X) {
        const uint8_t* S = Row.data() + 4 * X;
        const unsigned K = S[3];
        // Example: samples C 255, M 0, Y 128, K 200 give red (255 * 200 + 127) / 255 = 200, green
        // 0 and blue (128 * 200 + 127) / 255 = 100. Red comes from S[0] and goes to byte 2 of the
        // B, G, R pixel.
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
  // Checked before the compressor exists, so nothing reaches the stream for an empty or indexed
  // raster.
  if (IsEmpty() || (F != ifGray256 && F != ifTrueColor))
    throw EJpegError("JPEG image must be gray scale or true color");
  TProgressReporter P(this, OnProgress);
  P.Percent(0);
  TJpegCompressor C(Stream);
  jpeg_compress_struct& Info = C.Info;
  SetJpegCompression(Info, Width(), Height(), F == ifGray256, HorizontalDpi(), VerticalDpi(),
                     FQuality, FProgressive, FOptimizeCoding);
  jpeg_start_compress(&Info, TRUE);
  const int H = Height();
  JSAMPROW Rows[16];
  while (Info.next_scanline < Info.image_height) {
    const int Y0 = static_cast<int>(Info.next_scanline);
    const int N = std::min(16, H - Y0);
    // JSAMPROW is a non-const pointer, so the raster's rows are cast for jpeg_write_scanlines.
    for (int K = 0; K < N; ++K) Rows[K] = const_cast<JSAMPROW>(ScanLine(Y0 + K));
    jpeg_write_scanlines(&Info, Rows, static_cast<JDIMENSION>(N));
    P.Report(Info.next_scanline, 0, H);
  }
  jpeg_finish_compress(&Info);
  P.Percent(100);
}

}  // namespace vev

// --- Lossless transformation ---

namespace vev {

namespace {

// The four codes that swap width and height, and with them the axes of every block.
bool Transposes(TJpegTransformation Code) {
  return Code == jtTranspose || Code == jtTransverse || Code == jtRotate90 || Code == jtRotate270;
}

// Where destination block (X, Y) of a component comes from, and how its
// coefficients change: transposed, odd columns negated, odd rows negated.
struct TBlockMap {
  bool Transpose = false, NegateOddColumns = false, NegateOddRows = false;
  JDIMENSION SrcX = 0, SrcY = 0;
};

// Source blocks W x H (whole blocks of the trimmed picture) of one component.
TBlockMap MapBlock(TJpegTransformation Code, JDIMENSION X, JDIMENSION Y, JDIMENSION W,
                   JDIMENSION H) {
  TBlockMap M;
  switch (Code) {
    case jtFlipHorizontal:
      // Example for a flip: with 10 block columns, destination column 0 takes source column 9, and
      // the odd horizontal frequencies change sign.
      M = {false, true, false, W - 1 - X, Y};
      break;
    case jtFlipVertical:
      M = {false, false, true, X, H - 1 - Y};
      break;
    case jtTranspose:
      M = {true, false, false, Y, X};
      break;
    case jtTransverse:
      M = {true, true, true, W - 1 - Y, H - 1 - X};
      break;
    case jtRotate90:
      // A 90-degree rotation: destination block (X, Y) takes source block (Y, H - 1 - X), with the
      // coefficients transposed and the odd columns negated.
      M = {true, true, false, Y, H - 1 - X};
      break;
    case jtRotate180:
      M = {false, true, true, W - 1 - X, H - 1 - Y};
      break;
    case jtRotate270:
      M = {true, false, true, W - 1 - Y, X};
      break;
  }
  return M;
}

void TransformBlock(const JCOEF* Src, JCOEF* Dst, const TBlockMap& M) {
  for (int I = 0; I < DCTSIZE; ++I)
    for (int J = 0; J < DCTSIZE; ++J) {
      // Row I, column J of the destination block.
      JCOEF V = M.Transpose ? Src[J * DCTSIZE + I] : Src[I * DCTSIZE + J];
      // The sign flips only when exactly one of the two conditions holds. For a 180-degree
      // rotation, coefficient (1, 1) would be negated twice and so is kept, while (0, 1) is
      // negated.
      if ((M.NegateOddColumns && (J & 1)) != (M.NegateOddRows && (I & 1)))
        V = static_cast<JCOEF>(-V);
      Dst[I * DCTSIZE + J] = V;
    }
}

JDIMENSION RoundUp(JDIMENSION A, JDIMENSION B) {
  // Rounds A up to a multiple of B: RoundUp(5, 2) = 6.
  return (A + B - 1) / B * B;
}

}  // namespace

void TransformJpeg(TStream& Source, TStream& Dest, TJpegTransformation Code,
                   const TProgressEvent& OnProgress) {
  // A code past jtRotate270 is refused before anything is read.
  if (Code > jtRotate270)
    throw EJpegError(Format("Invalid transformation code %d", static_cast<int>(Code)));
  TProgressReporter P(nullptr, OnProgress);
  P.Percent(0);
  TJpegDecompressor D(Source);
  jpeg_decompress_struct& Src = D.Info;
  // The comment segment and all application segments are saved whole, up to 0xFFFF bytes, so they
  // can be copied to the output; this has to happen before jpeg_read_header.
  jpeg_save_markers(&Src, JPEG_COM, 0xFFFF);
  for (int M = 0; M < 16; ++M) jpeg_save_markers(&Src, JPEG_APP0 + M, 0xFFFF);
  jpeg_read_header(&Src, TRUE);
  CheckJpegSize(Source, Src);
  // jpeg_read_header leaves the iMCU size to be computed by the library's
  // start-up: here from the sampling factors.
  int MaxH = 1, MaxV = 1;  // a single component's iMCU is one block
  for (int C = 0; C < Src.num_components; ++C) {
    MaxH = std::max(MaxH, Src.comp_info[C].h_samp_factor);
    MaxV = std::max(MaxV, Src.comp_info[C].v_samp_factor);
  }
  // A lone component's sampling factors play no part in the iMCU size.
  if (Src.num_components == 1) MaxH = MaxV = 1;
  const JDIMENSION McuW = static_cast<JDIMENSION>(MaxH * DCTSIZE),
                   McuH = static_cast<JDIMENSION>(MaxV * DCTSIZE);
  // Edge blocks that would land inside the picture after the transformation are trimmed.
  const bool TrimW = Code == jtFlipHorizontal || Code == jtTransverse || Code == jtRotate180 ||
                     Code == jtRotate270;
  const bool TrimH =
      Code == jtFlipVertical || Code == jtTransverse || Code == jtRotate180 || Code == jtRotate90;
  JDIMENSION W = Src.image_width, H = Src.image_height;
  // Example: a 100-pixel width with 16-pixel iMCUs is trimmed to 96, while a picture narrower than
  // one iMCU is kept whole.
  if (TrimW && W >= McuW) W -= W % McuW;
  if (TrimH && H >= McuH) H -= H % McuH;
  const bool Swap = Transposes(Code);
  const JDIMENSION OutW = Swap ? H : W, OutH = Swap ? W : H;

  // Destination coefficient arrays, requested before the library realises the source's.
  jvirt_barray_ptr DstArrays[MAX_COMPONENTS] = {};
  JDIMENSION DstBlocksW[MAX_COMPONENTS], DstBlocksH[MAX_COMPONENTS];
  for (int C = 0; C < Src.num_components; ++C) {
    const jpeg_component_info& Comp = Src.comp_info[C];
    // Sized as the library sizes them: block rows in whole iMCUs of the
    // component's own sampling (also for a single component).
    const int Hs = Swap ? Comp.v_samp_factor : Comp.h_samp_factor;
    const int Vs = Swap ? Comp.h_samp_factor : Comp.v_samp_factor;
    const JDIMENSION OutMaxH =
        static_cast<JDIMENSION>(Src.num_components == 1 ? Hs : (Swap ? MaxV : MaxH));
    const JDIMENSION OutMaxV =
        static_cast<JDIMENSION>(Src.num_components == 1 ? Vs : (Swap ? MaxH : MaxV));
    // Blocks across: for OutW 96 with Hs 2 and OutMaxH 2, (192 + 15) / 16 = 12, which rounded to a
    // multiple of 2 stays 12. A component with Hs 1 and OutMaxH 2 gets 6.
    DstBlocksW[C] = RoundUp((OutW * Hs + OutMaxH * DCTSIZE - 1) / (OutMaxH * DCTSIZE),
                            static_cast<JDIMENSION>(Hs));
    DstBlocksH[C] = RoundUp((OutH * Vs + OutMaxV * DCTSIZE - 1) / (OutMaxV * DCTSIZE),
                            static_cast<JDIMENSION>(Vs));
    // The arrays come pre-zeroed from the source's image pool and are accessed at most one iMCU
    // row (Vs block rows) at a time.
    DstArrays[C] =
        (*Src.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&Src), JPOOL_IMAGE, TRUE,
                                        DstBlocksW[C], DstBlocksH[C], static_cast<JDIMENSION>(Vs));
  }
  // Realises both the source's coefficient arrays and the destination arrays requested above.
  jvirt_barray_ptr* SrcArrays = jpeg_read_coefficients(&Src);

  TJpegCompressor Cmp(Dest);
  jpeg_compress_struct& Dst = Cmp.Info;
  // Copies the size, components, sampling factors and quantisation tables from the source. The
  // lines that follow then change the size, and when transposing the sampling factors and tables,
  // to match the moved coefficients.
  jpeg_copy_critical_parameters(&Src, &Dst);
  Dst.image_width = OutW;
  Dst.image_height = OutH;
  if (Swap) {
    for (int C = 0; C < Dst.num_components; ++C)
      std::swap(Dst.comp_info[C].h_samp_factor, Dst.comp_info[C].v_samp_factor);
    for (JQUANT_TBL* Table : Dst.quant_tbl_ptrs)
      if (Table)
        for (int I = 0; I < DCTSIZE; ++I)
          for (int J = 0; J < I; ++J)
            std::swap(Table->quantval[I * DCTSIZE + J], Table->quantval[J * DCTSIZE + I]);
  }

  for (int C = 0; C < Src.num_components; ++C) {
    const jpeg_component_info& Comp = Src.comp_info[C];
    // The same single-component rule as for the iMCU size above.
    const int Hs = Src.num_components == 1 ? 1 : Comp.h_samp_factor;
    const int Vs = Src.num_components == 1 ? 1 : Comp.v_samp_factor;
    // Whole blocks of the trimmed source in this component.
    const JDIMENSION SrcW =
        TrimW && W % McuW == 0 ? W / McuW * static_cast<JDIMENSION>(Hs) : Comp.width_in_blocks;
    const JDIMENSION SrcH =
        TrimH && H % McuH == 0 ? H / McuH * static_cast<JDIMENSION>(Vs) : Comp.height_in_blocks;
    for (JDIMENSION Y = 0; Y < DstBlocksH[C]; ++Y) {
      JBLOCKARRAY Out = (*Src.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&Src),
                                                       DstArrays[C], Y, 1, TRUE);
      for (JDIMENSION X = 0; X < DstBlocksW[C]; ++X) {
        JCOEF* Block = Out[0][X];
        const TBlockMap M = MapBlock(Code, X, Y, SrcW, SrcH);
        // Blocks that lie beyond the trimmed source in the output's orientation, or that map
        // outside the source, are written with every coefficient 0.
        if (X >= (Swap ? SrcH : SrcW) || Y >= (Swap ? SrcW : SrcH) ||
            M.SrcX >= Comp.width_in_blocks || M.SrcY >= Comp.height_in_blocks) {
          std::memset(Block, 0, sizeof(JBLOCK));
          continue;
        }
        JBLOCKARRAY In = (*Src.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&Src),
                                                        SrcArrays[C], M.SrcY, 1, FALSE);
        TransformBlock(In[0][M.SrcX], Block, M);
      }
    }
  }

  // Starts the output from the destination arrays. Markers can be written only after this call and
  // before jpeg_finish_compress.
  jpeg_write_coefficients(&Dst, DstArrays);
  // Every saved marker is copied, except the JFIF and Adobe segments the
  // library writes itself.
  for (jpeg_saved_marker_ptr M = Src.marker_list; M; M = M->next) {
    // Each segment is skipped only when the compressor writes its own segment of that kind, so
    // none appears twice.
    if (Dst.write_JFIF_header && M->marker == JPEG_APP0 && M->data_length >= 5 &&
        std::memcmp(M->data, "JFIF", 5) == 0)
      continue;
    if (Dst.write_Adobe_marker && M->marker == JPEG_APP0 + 14 && M->data_length >= 5 &&
        std::memcmp(M->data, "Adobe", 5) == 0)
      continue;
    jpeg_write_marker(&Dst, static_cast<int>(M->marker), M->data, M->data_length);
  }
  // Compression finishes first, because the decompressor's image pool holds both the source and
  // the destination arrays.
  jpeg_finish_compress(&Dst);
  jpeg_finish_decompress(&Src);
  // Progress is reported only at the start and at the end.
  P.Percent(100);
}

}  // namespace vev
