/*
 * Decodes a camera RAW file or buffer through LibRaw into an 8-bit RGB picture, and writes such a
 * picture as a P6 pixmap. Decode first validates the options, then sets up a fresh LibRaw object
 * for linear output and runs the caller's open step. Develop then checks the declared sizes
 * against the limits before unpacking, demosaicing and building the 16-bit memory image.
 * ApplyCurves maps that image through one lookup table per channel. On every failure Decode leaves
 * Picture empty, and ConvertRawToPpm chains DecodeRawFile, with default limits, and WritePpm.
 */
#include "formats/raw/RawConverter.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

namespace vev::raw {

namespace {

// NaN fails the comparison because any comparison with NaN is false, and isfinite also rules out
// infinity, so only real values above zero pass.
bool PositiveNumber(float V) {
  return std::isfinite(V) && V > 0.0f;
}

// Only the numeric fields need checking, since the flags cannot be out of range; Decode calls this
// before LibRaw is created and answers crBadArguments on failure.
bool ValidOptions(const TConversionOptions& O) {
  return PositiveNumber(O.Gamma) && PositiveNumber(O.Brightness) && PositiveNumber(O.Scale[0]) &&
         PositiveNumber(O.Scale[1]) && PositiveNumber(O.Scale[2]);
}

// LibRaw's own steps stay linear: no tone curve, no automatic brightening, no
// turning, the white level as the file states it; our curve follows.
void SetParameters(LibRaw& Raw, const TConversionOptions& O, const TConversionLimits& Limits) {
  // Decode calls this before its open step, so these settings, the memory limit included, are
  // already in force when the file is read.
  libraw_output_params_t& P = Raw.imgdata.params;
  P.half_size = O.HalfSize ? 1 : 0;
  P.use_auto_wb = O.AutoWB ? 1 : 0;
  P.use_camera_wb = O.CameraWB ? 1 : 0;
  // In LibRaw, quality 0 is bilinear demosaicing and 3 is AHD, matching the quick and adaptive
  // choices read_raw offers.
  P.user_qual = O.QuickInterpolation ? 0 : 3;
  P.output_bps = 16;
  // A gamma of 1 with slope 1 keeps LibRaw's 16-bit output linear, so the only tone curve applied
  // is the one from MakeCurve.
  P.gamm[0] = 1.0;
  P.gamm[1] = 1.0;
  P.no_auto_bright = 1;
  P.bright = 1.0f;
  P.user_flip = 0;
  // A threshold of 0 switches off LibRaw's lowering of the white level from the data it sees.
  P.adjust_maximum_thr = 0.0f;
  // Output colour space 1 is sRGB in LibRaw's numbering.
  P.output_color = 1;
  P.highlight = 0;
  // A file whose raw data would need more than this is refused by LibRaw with LIBRAW_TOO_BIG,
  // which Decode answers as crTooLarge.
  P.max_raw_memory_mb = Limits.MaxRawMemoryMb;
  // LibRaw reports damaged data on standard error by default; the answer
  // code is our report.
  Raw.set_dataerror_handler([](void*, const char*, const int) {}, nullptr);
}

// The products are taken in 64 bits so large dimensions cannot wrap: 65535 x 65535 is about
// 4.29e9, which stays exact here and fails the 400-million default limit.
bool WithinLimits(const LibRaw& Raw, const TConversionLimits& Limits) {
  const libraw_image_sizes_t& S = Raw.imgdata.sizes;
  const uint64_t Sensor = uint64_t{S.raw_width} * S.raw_height;
  const uint64_t Picture = uint64_t{S.width} * S.height;
  return S.width > 0 && S.height > 0 && Sensor <= Limits.MaxPixels && Picture <= Limits.MaxPixels;
}

// One table per channel: 16-bit linear sample to the 8-bit result.
using TCurve = std::array<uint8_t, 65536>;

void MakeCurve(TCurve& Curve, float Gamma, float Factor) {
  for (size_t I = 0; I < Curve.size(); ++I) {
    const double Linear = std::min(1.0, static_cast<double>(I) / 65535.0 * Factor);
    Curve[I] =
        static_cast<uint8_t>(std::lrint(255.0 * std::pow(Linear, static_cast<double>(Gamma))));
  }
}

void ApplyCurves(const libraw_processed_image_t& Image, const TConversionOptions& O,
                 TRgbPicture& Picture) {
  // The three tables take 3 x 65536 bytes, so they are allocated on the heap; each folds
  // brightness and its own channel scale into a single factor.
  auto Curves = std::make_unique<std::array<TCurve, 3>>();
  for (int C = 0; C < 3; ++C) MakeCurve((*Curves)[C], O.Gamma, O.Brightness * O.Scale[C]);
  Picture.Width = Image.width;
  Picture.Height = Image.height;
  const size_t Samples = size_t{Image.width} * Image.height * 3;
  Picture.Pixels.resize(Samples);
  const auto* Source = reinterpret_cast<const uint16_t*>(Image.data);
  // Samples are interleaved R, G, B, so I % 3 picks the channel's table. A 16-bit sample can index
  // any of the 65536 entries.
  for (size_t I = 0; I < Samples; ++I) Picture.Pixels[I] = (*Curves)[I % 3][Source[I]];
}

// The steps after a successful open: limits, sensor data, demosaicing, curve.
TConversionResult Develop(LibRaw& Raw, const TConversionOptions& O, const TConversionLimits& Limits,
                          TRgbPicture& Picture) {
  // The limits are checked against the sizes that open reported, before unpack allocates any
  // sensor buffer.
  if (!WithinLimits(Raw, Limits)) return crTooLarge;
  if (Raw.unpack() != LIBRAW_SUCCESS) return crCannotDecode;
  if (Raw.dcraw_process() != LIBRAW_SUCCESS) return crCannotDecode;
  int Error = LIBRAW_SUCCESS;
  libraw_processed_image_t* Image = Raw.dcraw_make_mem_image(&Error);
  // The deleter frees the image on every return below; an image that is never made leaves a null
  // pointer, and the deleter is not called for it.
  const std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> Owned(
      Image, [](libraw_processed_image_t* P) { LibRaw::dcraw_clear_mem(P); });
  if (!Image || Error != LIBRAW_SUCCESS) return crCannotDecode;
  // The layout is checked before ApplyCurves reads the data as 16-bit RGB triples, and the pixel
  // limit is applied again to the size actually produced.
  if (Image->type != LIBRAW_IMAGE_BITMAP || Image->colors != 3 || Image->bits != 16 ||
      Image->width == 0 || Image->height == 0 ||
      uint64_t{Image->width} * Image->height > Limits.MaxPixels)
    return crCannotDecode;
  ApplyCurves(*Image, O, Picture);
  return crOk;
}

// One body serves both the file and the buffer entry points; Open is the only step that differs
// between them.
template <typename TOpen>
TConversionResult Decode(const TConversionOptions& O, const TConversionLimits& Limits,
                         TRgbPicture& Picture, TOpen Open) {
  Picture = {};
  if (!ValidOptions(O)) return crBadArguments;
  try {
    auto Raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    SetParameters(*Raw, O, Limits);
    const int Opened = Open(*Raw);
    // Only LIBRAW_TOO_BIG from opening counts as too large; any other failure to open is reported
    // as crCannotOpen.
    if (Opened == LIBRAW_TOO_BIG) return crTooLarge;
    if (Opened != LIBRAW_SUCCESS) return crCannotOpen;
    const TConversionResult Result = Develop(*Raw, O, Limits, Picture);
    if (Result != crOk) Picture = {};
    return Result;
  } catch (const std::bad_alloc&) {
    Picture = {};
    return crTooLarge;
  } catch (...) {
    Picture = {};
    return crCannotDecode;
  }
}

}  // namespace

TConversionResult DecodeRawFile(const std::string& Path, const TConversionOptions& Options,
                                const TConversionLimits& Limits, TRgbPicture& Picture) {
  return Decode(Options, Limits, Picture,
                [&Path](LibRaw& Raw) { return Raw.open_file(Path.c_str()); });
}

TConversionResult DecodeRawBuffer(const void* Data, size_t Size, const TConversionOptions& Options,
                                  const TConversionLimits& Limits, TRgbPicture& Picture) {
  // open_buffer takes a non-const pointer, hence the cast; Data must stay valid for the whole
  // call.
  return Decode(Options, Limits, Picture, [Data, Size](LibRaw& Raw) {
    return Raw.open_buffer(const_cast<void*>(Data), Size);
  });
}

// With empty Pixels only the header is written, and the fwrite of 0 bytes still compares equal.
TConversionResult WritePpm(const std::string& Path, const TRgbPicture& Picture) {
  std::FILE* File = std::fopen(Path.c_str(), "wb");
  if (!File) return crCannotWrite;
  bool Ok = std::fprintf(File, "P6\n%d %d\n255\n", Picture.Width, Picture.Height) > 0;
  Ok = Ok &&
       std::fwrite(Picture.Pixels.data(), 1, Picture.Pixels.size(), File) == Picture.Pixels.size();
  // fclose is called first so the file is closed even after an earlier failure; write errors held
  // in the buffer only show up at close, and they make the result fail.
  Ok = std::fclose(File) == 0 && Ok;
  // A file that is only partly written is deleted, so no truncated PPM is left behind.
  if (!Ok) std::remove(Path.c_str());
  return Ok ? crOk : crCannotWrite;
}

TConversionResult ConvertRawToPpm(const char* RawPath, const char* PpmPath,
                                  const TConversionOptions& Options) {
  // Null and empty paths are refused before any file is touched.
  if (!RawPath || !PpmPath || !*RawPath || !*PpmPath) return crBadArguments;
  TRgbPicture Picture;
  const TConversionResult Decoded = DecodeRawFile(RawPath, Options, TConversionLimits{}, Picture);
  if (Decoded != crOk) return Decoded;
  return WritePpm(PpmPath, Picture);
}

}  // namespace vev::raw
