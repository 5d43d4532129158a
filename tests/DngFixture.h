// Camera files for the tests: DNG files written with libtiff whose main image
// is a Bayer mosaic of a known picture, as a camera writes them, so that the
// RAW converter decodes them as it decodes a camera's.
//
// The picture is Width x Height pixels of linear colour (0 = black level,
// 1 = white level); the sensor samples the channel the Bayer order gives each
// site. The colour matrix makes the camera's primaries those of sRGB and the
// camera's white balance neutral, so a decoded pixel is the picture's colour
// put through the converter's tone curve.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vev::test {

struct TLinearRgb {
  double R = 0, G = 0, B = 0;
};

enum class TBayerOrder { RGGB, GBRG };

struct TDngSpec {
  int Width = 64;
  int Height = 48;
  int Bits = 16;  // 12 or 16
  TBayerOrder Order = TBayerOrder::RGGB;
  std::string Make = "Canon";
  std::string Model = "VEV Test Camera";
  uint16_t Orientation = 1;
  std::string ColorSpace;   // "AdobeRGB" writes EXIF ColorSpace 2, else 1
  std::string PreviewJpeg;  // a JPEG written as the thumbnail of a second directory
  std::function<TLinearRgb(int X, int Y)> Picture;
};

// The 8-bit value the converter gives for a linear value under its default
// curve (gamma 0.7, brightness 1).
inline int ExpectedSample(double Linear, double Gamma = 0.7) {
  return static_cast<int>(std::lrint(255.0 * std::pow(std::min(1.0, Linear), Gamma)));
}

namespace dng_detail {

// The channel a site samples: 0 red, 1 green, 2 blue.
inline int SiteChannel(TBayerOrder Order, int X, int Y) {
  static constexpr int RGGB[2][2] = {{0, 1}, {1, 2}};
  static constexpr int GBRG[2][2] = {{1, 2}, {0, 1}};
  return Order == TBayerOrder::RGGB ? RGGB[Y & 1][X & 1] : GBRG[Y & 1][X & 1];
}

inline std::vector<uint8_t> PackRow(const std::vector<uint16_t>& Samples, int Bits) {
  std::vector<uint8_t> Row;
  if (Bits == 16) {
    for (uint16_t S : Samples) {
      Row.push_back(static_cast<uint8_t>(S));
      Row.push_back(static_cast<uint8_t>(S >> 8));
    }
    return Row;
  }
  // 12 bits, most significant first, as libtiff stores samples under 8 bits wide.
  uint32_t Acc = 0;
  int Have = 0;
  for (uint16_t S : Samples) {
    Acc = (Acc << 12) | (S & 0xFFF);
    Have += 12;
    while (Have >= 8) {
      Row.push_back(static_cast<uint8_t>(Acc >> (Have - 8)));
      Have -= 8;
    }
  }
  if (Have > 0) Row.push_back(static_cast<uint8_t>(Acc << (8 - Have)));
  return Row;
}

inline void Check(int Ok, const char* What) {
  if (!Ok) throw std::runtime_error(std::string("writing the test DNG failed: ") + What);
}

inline toff_t WriteExifDirectory(TIFF* Tif, const TDngSpec& Spec) {
  Check(TIFFCreateEXIFDirectory(Tif) == 0, "EXIF directory");
  Check(TIFFSetField(Tif, EXIFTAG_DATETIMEORIGINAL, "2024:05:17 10:11:12"), "date");
  Check(TIFFSetField(Tif, EXIFTAG_COLORSPACE, Spec.ColorSpace == "AdobeRGB" ? 2 : 1),
        "colour space");
  toff_t Offset = 0;
  Check(TIFFWriteCustomDirectory(Tif, &Offset), "EXIF directory");
  Check(TIFFCreateDirectory(Tif) == 0, "main directory");
  return Offset;
}

inline void SetDngTags(TIFF* Tif, const TDngSpec& Spec, toff_t Exif) {
  static const uint8_t Version[4] = {1, 4, 0, 0};
  const uint16_t Dim[2] = {2, 2};
  const uint8_t RGGB[4] = {0, 1, 1, 2}, GBRG[4] = {1, 2, 0, 1};
  // XYZ (D65) to linear sRGB: the camera's primaries are sRGB's.
  const float Matrix[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f,
                           0.0415f, 0.0557f,  -0.2040f, 1.0570f};
  const float Neutral[3] = {1.0f, 1.0f, 1.0f};
  const uint32_t White = (1u << Spec.Bits) - 1;
  TIFFSetField(Tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, Spec.Width);
  TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, Spec.Height);
  TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, Spec.Bits);
  TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(Tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, 32803);  // colour filter array
  TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, Spec.Height);
  TIFFSetField(Tif, TIFFTAG_ORIENTATION, Spec.Orientation);
  TIFFSetField(Tif, TIFFTAG_MAKE, Spec.Make.c_str());
  TIFFSetField(Tif, TIFFTAG_MODEL, Spec.Model.c_str());
  TIFFSetField(Tif, TIFFTAG_SOFTWARE, "vev tests");
  TIFFSetField(Tif, TIFFTAG_CFAREPEATPATTERNDIM, Dim);
  TIFFSetField(Tif, TIFFTAG_CFAPATTERN, 4, Spec.Order == TBayerOrder::RGGB ? RGGB : GBRG);
  TIFFSetField(Tif, TIFFTAG_DNGVERSION, Version);
  TIFFSetField(Tif, TIFFTAG_DNGBACKWARDVERSION, Version);
  TIFFSetField(Tif, TIFFTAG_UNIQUECAMERAMODEL, (Spec.Make + " " + Spec.Model).c_str());
  TIFFSetField(Tif, TIFFTAG_COLORMATRIX1, 9, Matrix);
  TIFFSetField(Tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
  TIFFSetField(Tif, TIFFTAG_ASSHOTNEUTRAL, 3, Neutral);
  TIFFSetField(Tif, TIFFTAG_WHITELEVEL, 1, &White);
  TIFFSetField(Tif, TIFFTAG_EXIFIFD, Exif);
}

inline void WriteMosaic(TIFF* Tif, const TDngSpec& Spec) {
  const double White = static_cast<double>((1u << Spec.Bits) - 1);
  std::vector<uint16_t> Samples(static_cast<size_t>(Spec.Width));
  for (int Y = 0; Y < Spec.Height; ++Y) {
    for (int X = 0; X < Spec.Width; ++X) {
      const TLinearRgb C = Spec.Picture(X, Y);
      const double V = std::array<double, 3>{C.R, C.G, C.B}[SiteChannel(Spec.Order, X, Y)];
      Samples[static_cast<size_t>(X)] =
          static_cast<uint16_t>(std::lrint(std::clamp(V, 0.0, 1.0) * White));
    }
    std::vector<uint8_t> Row = PackRow(Samples, Spec.Bits);
    Check(TIFFWriteScanline(Tif, Row.data(), static_cast<uint32_t>(Y), 0) == 1, "row");
  }
}

// A second directory holding the JPEG, pointed at as an EXIF thumbnail.
inline void WritePreviewDirectory(TIFF* Tif, const std::string& Jpeg) {
  static const TIFFFieldInfo Fields[] = {
      {TIFFTAG_JPEGIFOFFSET, 1, 1, TIFF_LONG, FIELD_CUSTOM, 1, 0,
       const_cast<char*>("JPEGInterchangeFormat")},
      {TIFFTAG_JPEGIFBYTECOUNT, 1, 1, TIFF_LONG, FIELD_CUSTOM, 1, 0,
       const_cast<char*>("JPEGInterchangeFormatLength")},
  };
  if (!TIFFFindField(Tif, TIFFTAG_JPEGIFOFFSET, TIFF_ANY)) TIFFMergeFieldInfo(Tif, Fields, 2);
  TIFFSetField(Tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
  TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(Jpeg.size()));
  TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(Tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, 1);
  Check(TIFFWriteRawStrip(Tif, 0, const_cast<char*>(Jpeg.data()),
                          static_cast<tmsize_t>(Jpeg.size())) >= 0,
        "preview");
  uint64_t* Offsets = nullptr;
  Check(TIFFGetField(Tif, TIFFTAG_STRIPOFFSETS, &Offsets) && Offsets, "preview offset");
  Check(TIFFSetField(Tif, TIFFTAG_JPEGIFOFFSET, static_cast<uint32_t>(Offsets[0])), "preview tag");
  Check(TIFFSetField(Tif, TIFFTAG_JPEGIFBYTECOUNT, static_cast<uint32_t>(Jpeg.size())),
        "preview tag");
  Check(TIFFWriteDirectory(Tif), "preview directory");
}

// libtiff gives the EXIF pointer the type IFD (13); the EXIF standard and the
// cameras write LONG (4), which is what readers of camera files expect.
inline void MarkExifPointerLong(const std::string& Path) {
  std::FILE* F = std::fopen(Path.c_str(), "r+b");
  Check(F != nullptr, "reopening");
  auto U16 = [F](long At) {
    uint8_t B[2] = {};
    std::fseek(F, At, SEEK_SET);
    Check(std::fread(B, 1, 2, F) == 2, "reading");
    return static_cast<uint32_t>(B[0] | (B[1] << 8));
  };
  const uint32_t First = U16(4) | (U16(6) << 16);
  const uint32_t Count = U16(static_cast<long>(First));
  for (uint32_t I = 0; I < Count; ++I) {
    const long Entry = static_cast<long>(First + 2 + 12 * I);
    if (U16(Entry) != TIFFTAG_EXIFIFD) continue;
    const uint8_t Long[2] = {4, 0};
    std::fseek(F, Entry + 2, SEEK_SET);
    Check(std::fwrite(Long, 1, 2, F) == 2, "writing");
  }
  Check(std::fclose(F) == 0, "closing");
}

}  // namespace dng_detail

// Writes the DNG to Path; raises when libtiff cannot.
inline void WriteDng(const std::string& Path, const TDngSpec& Spec) {
  TIFF* Tif = TIFFOpen(Path.c_str(), "w");
  if (!Tif) throw std::runtime_error("cannot create " + Path);
  try {
    const toff_t Exif = dng_detail::WriteExifDirectory(Tif, Spec);
    dng_detail::SetDngTags(Tif, Spec, Exif);
    dng_detail::WriteMosaic(Tif, Spec);
    dng_detail::Check(TIFFWriteDirectory(Tif), "main directory");
    if (!Spec.PreviewJpeg.empty()) dng_detail::WritePreviewDirectory(Tif, Spec.PreviewJpeg);
  } catch (...) {
    TIFFClose(Tif);
    throw;
  }
  TIFFClose(Tif);
  dng_detail::MarkExifPointerLong(Path);
}

// Blocks of colour on a grid, each BlockSize pixels square; the colours run
// through Colours row by row.
inline std::function<TLinearRgb(int, int)> BlockPicture(std::vector<TLinearRgb> Colours,
                                                        int BlockSize, int BlocksPerRow) {
  return [Colours = std::move(Colours), BlockSize, BlocksPerRow](int X, int Y) {
    const size_t Index =
        static_cast<size_t>((Y / BlockSize) * BlocksPerRow + X / BlockSize) % Colours.size();
    return Colours[Index];
  };
}

}  // namespace vev::test
