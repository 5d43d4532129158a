// TIFF files through libtiff: several pages, eight compressions, the standard
// text tags and twenty private text tags (40000 to 40019).
#pragma once

#include <array>
#include <memory>
#include <string>

#include "formats/CameraRawOptions.h"
#include "raster/DibGraphic.h"

namespace vev {

enum class TTiffCompression : uint8_t {
  tcNone,
  tcPackbits,
  tcGroup3_1d,
  tcGroup3_2d,
  tcGroup4,
  tcZLib,
  tcJPEG,
  tcLZW
};

// "None", "Packbits", "CCITT Group 3, 1D", ... as used in messages.
std::string TiffCompressionName(TTiffCompression Compression);

// One private text tag: whether it is read, whether it is written, its text.
class TCustomTiffTag {
 public:
  bool LoadTag = false;
  bool SaveTag = false;
  std::string Value;
};

// Registers tags 40000 to 40019 with libtiff as additional ASCII tags (once per process).
void RegisterTiffTags();

// Whether the stream's full-size image is sensor data (a colour filter array
// or linear raw data, as in a camera DNG), in the first directory or one of
// its sub-directories. False for anything libtiff cannot open.
bool HoldsSensorData(TStream& Stream);

class TTiffGraphic : public TDibGraphic, public TCameraRawOptions {
 public:
  static constexpr int kCustomTagCount = 20;
  static constexpr int kFirstCustomTag = 40000;

  TTiffGraphic();
  std::string ClassName() const override { return "TTiffGraphic"; }
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    return std::make_unique<TTiffGraphic>();
  }

  // "II*\0" or "MM\0*".
  bool CanLoadFromStream(TStream& Stream) override;
  int GetImageCount(TStream& Stream) override;
  // Reads page ImageIndex (from 1).
  void ReadImage(TStream& Stream, int ImageIndex) override;
  void SaveToStream(TStream& Stream) override;
  // A file whose main image is sensor data goes through the camera RAW
  // converter when it is present (PreviewOnly and ForceHalfSize as for
  // TRawGraphic); every other file is read as a TIFF.
  void LoadFromFile(const std::string& FileName) override;
  // Adds the image as a further page (a plain save on an empty stream).
  void AppendToStream(TStream& Stream) override;
  // Compression becomes tcGroup4 for ifBlackWhite and tcPackbits otherwise.
  void NewImage(int Width, int Height, TImageFormat ImageFormat, const TLogPalette* Palette,
                int HorizontalDpi, int VerticalDpi) override;
  void Assign(const TPersistent* Source) override;

  TTiffCompression Compression() const { return FCompression; }
  // Checked against the image format: "%s compression not supported with %s images".
  void SetCompression(TTiffCompression Value);
  int RowsPerStrip() const { return FRowsPerStrip; }
  void SetRowsPerStrip(int Value) { FRowsPerStrip = Value; }
  uint8_t JpegQuality() const { return FJpegQuality; }
  void SetJpegQuality(uint8_t Value) { FJpegQuality = Value; }
  bool ReverseFillOrder() const { return FReverseFillOrder; }
  void SetReverseFillOrder(bool Value) { FReverseFillOrder = Value; }

  // Slot I is tag 40000 + I.
  TCustomTiffTag& CustomTag(int Index) { return FCustomTags.at(static_cast<size_t>(Index)); }

  std::string DocumentName, ImageDescription, Make, Model, PageName, Software, DateTime, Artist,
      HostComputer;

 private:
  void Write(TStream& Stream, const char* Mode);

  TTiffCompression FCompression = TTiffCompression::tcPackbits;
  int FRowsPerStrip = 0x7FFFFFFF;
  uint8_t FJpegQuality = 70;
  bool FReverseFillOrder = false;
  std::array<TCustomTiffTag, kCustomTagCount> FCustomTags;
};

}  // namespace vev
