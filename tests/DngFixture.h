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

struct TDngLayout {
  int Width = 64;
  int Height = 48;
  int Bits = 16;  // 12 or 16
  TBayerOrder Order = TBayerOrder::RGGB;
  std::string Make = "Canon";
  std::string Model = "VEV Test Camera";
  uint16_t Orientation = 1;
  // "AdobeRGB" writes EXIF ColorSpace 65535 ("uncalibrated", what cameras
  // write in their Adobe RGB mode), anything else 1 (sRGB).
  std::string ColorSpace;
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

inline void SetDngTags(TIFF* Tif, const TDngLayout& Layout) {
  static const uint8_t Version[4] = {1, 4, 0, 0};
  const uint16_t Dim[2] = {2, 2};
  const uint8_t RGGB[4] = {0, 1, 1, 2}, GBRG[4] = {1, 2, 0, 1};
  // XYZ (D65) to linear sRGB: the camera's primaries are sRGB's.
  const float Matrix[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f,
                           0.0415f, 0.0557f,  -0.2040f, 1.0570f};
  const float Neutral[3] = {1.0f, 1.0f, 1.0f};
  const uint32_t White = (1u << Layout.Bits) - 1;
  TIFFSetField(Tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, Layout.Width);
  TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, Layout.Height);
  TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, Layout.Bits);
  TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(Tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, 32803);  // colour filter array
  TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, Layout.Height);
  TIFFSetField(Tif, TIFFTAG_ORIENTATION, Layout.Orientation);
  TIFFSetField(Tif, TIFFTAG_MAKE, Layout.Make.c_str());
  TIFFSetField(Tif, TIFFTAG_MODEL, Layout.Model.c_str());
  TIFFSetField(Tif, TIFFTAG_SOFTWARE, "vev tests");
  TIFFSetField(Tif, TIFFTAG_CFAREPEATPATTERNDIM, Dim);
  TIFFSetField(Tif, TIFFTAG_CFAPATTERN, 4, Layout.Order == TBayerOrder::RGGB ? RGGB : GBRG);
  TIFFSetField(Tif, TIFFTAG_DNGVERSION, Version);
  TIFFSetField(Tif, TIFFTAG_DNGBACKWARDVERSION, Version);
  TIFFSetField(Tif, TIFFTAG_UNIQUECAMERAMODEL, (Layout.Make + " " + Layout.Model).c_str());
  TIFFSetField(Tif, TIFFTAG_COLORMATRIX1, 9, Matrix);
  TIFFSetField(Tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
  TIFFSetField(Tif, TIFFTAG_ASSHOTNEUTRAL, 3, Neutral);
  TIFFSetField(Tif, TIFFTAG_WHITELEVEL, 1, &White);
  TIFFSetField(Tif, TIFFTAG_EXIFIFD, toff_t{0});  // filled in by AppendExifDirectory
}

inline void WriteMosaic(TIFF* Tif, const TDngLayout& Layout) {
  const double White = static_cast<double>((1u << Layout.Bits) - 1);
  std::vector<uint16_t> Samples(static_cast<size_t>(Layout.Width));
  for (int Y = 0; Y < Layout.Height; ++Y) {
    for (int X = 0; X < Layout.Width; ++X) {
      const TLinearRgb C = Layout.Picture(X, Y);
      const double V = std::array<double, 3>{C.R, C.G, C.B}[SiteChannel(Layout.Order, X, Y)];
      Samples[static_cast<size_t>(X)] =
          static_cast<uint16_t>(std::lrint(std::clamp(V, 0.0, 1.0) * White));
    }
    std::vector<uint8_t> Row = PackRow(Samples, Layout.Bits);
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

// The EXIF directory (DateTimeOriginal and ColorSpace), appended to the
// finished file, and the first directory's EXIF pointer set to it as a LONG,
// the type the EXIF standard and cameras give it. (libtiff's own EXIF
// directory writing keeps memory it never frees, and types the pointer IFD.)
inline void AppendExifDirectory(const std::string& Path, const TDngLayout& Layout) {
  std::FILE* F = std::fopen(Path.c_str(), "r+b");
  Check(F != nullptr, "reopening");
  auto Read16 = [F](long At) {
    uint8_t B[2] = {};
    std::fseek(F, At, SEEK_SET);
    Check(std::fread(B, 1, 2, F) == 2, "reading");
    return static_cast<uint32_t>(B[0] | (B[1] << 8));
  };
  auto Bytes = [](uint32_t V, int N) {
    std::string Out;
    for (int I = 0; I < N; ++I) Out += static_cast<char>((V >> (8 * I)) & 0xFF);
    return Out;
  };
  std::fseek(F, 0, SEEK_END);
  const uint32_t Directory = static_cast<uint32_t>((std::ftell(F) + 1) & ~1L);
  const uint32_t Text = Directory + 2 + 2 * 12 + 4;
  std::string Exif = Bytes(2, 2);
  Exif += Bytes(0x9003, 2) + Bytes(2, 2) + Bytes(20, 4) + Bytes(Text, 4);
  Exif += Bytes(0xA001, 2) + Bytes(3, 2) + Bytes(1, 4) +
          Bytes(Layout.ColorSpace == "AdobeRGB" ? 0xFFFF : 1, 4);
  Exif += Bytes(0, 4) + std::string("2024:05:17 10:11:12") + '\0';
  std::fseek(F, Directory, SEEK_SET);
  Check(std::fwrite(Exif.data(), 1, Exif.size(), F) == Exif.size(), "EXIF directory");
  const uint32_t First = Read16(4) | (Read16(6) << 16);
  const uint32_t Count = Read16(static_cast<long>(First));
  for (uint32_t I = 0; I < Count; ++I) {
    const long Entry = static_cast<long>(First + 2 + 12 * I);
    if (Read16(Entry) != TIFFTAG_EXIFIFD) continue;
    const std::string Pointer = Bytes(4, 2) + Bytes(1, 4) + Bytes(Directory, 4);
    std::fseek(F, Entry + 2, SEEK_SET);
    Check(std::fwrite(Pointer.data(), 1, Pointer.size(), F) == Pointer.size(), "EXIF pointer");
  }
  Check(std::fclose(F) == 0, "closing");
}

}  // namespace dng_detail

// Writes the DNG to Path; raises when libtiff cannot.
inline void WriteDng(const std::string& Path, const TDngLayout& Layout) {
  TIFF* Tif = TIFFOpen(Path.c_str(), "w");
  if (!Tif) throw std::runtime_error("cannot create " + Path);
  try {
    dng_detail::SetDngTags(Tif, Layout);
    dng_detail::WriteMosaic(Tif, Layout);
    dng_detail::Check(TIFFWriteDirectory(Tif), "main directory");
    if (!Layout.PreviewJpeg.empty()) dng_detail::WritePreviewDirectory(Tif, Layout.PreviewJpeg);
  } catch (...) {
    TIFFClose(Tif);
    throw;
  }
  TIFFClose(Tif);
  dng_detail::AppendExifDirectory(Path, Layout);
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
