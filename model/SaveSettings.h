// The settings of saving an image: output format, JPEG quality and options,
// what metadata to keep, colour management and the TIFF compression.
#pragma once

#include <memory>
#include <string>

#include "formats/TiffGraphic.h"
#include "model/ICSSettings.h"
#include "model/core/XOMObject.h"

namespace vev {

class TSaveSettings : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TSaveSettings();
  ~TSaveSettings() override;

  const std::string& OutputFormat() const { return FOutputFormat; }
  void SetOutputFormat(const std::string& V) { FOutputFormat = V; }
  int32_t JPGSaveQuality() const { return FJPGSaveQuality; }
  void SetJPGSaveQuality(int32_t V) { FJPGSaveQuality = V; }
  bool JPGProgressive() const { return FJPGProgressive; }
  void SetJPGProgressive(bool V) { FJPGProgressive = V; }
  bool JPGKeepExif() const { return FJPGKeepExif; }
  void SetJPGKeepExif(bool V) { FJPGKeepExif = V; }
  bool JPGKeepIPTC() const { return FJPGKeepIPTC; }
  void SetJPGKeepIPTC(bool V) { FJPGKeepIPTC = V; }
  bool UseICM() const { return FUseICM; }
  void SetUseICM(bool V) { FUseICM = V; }
  TICSSettings* ICMSettings() const { return FICMSettings.get(); }
  const std::string& FileName() const { return FFileName; }
  // With an extension, OutputFormat becomes it in upper case; an extension
  // that cannot be saved becomes ".JPG" in both.
  void SetFileName(const std::string& V);
  TTiffCompression TifCompression() const { return FTifCompression; }
  void SetTifCompression(TTiffCompression V) { FTifCompression = V; }
  const std::string& Extra() const { return FExtra; }
  void SetExtra(const std::string& V) { FExtra = V; }

 private:
  std::string FOutputFormat = ".JPG";
  int32_t FJPGSaveQuality = 98;
  bool FJPGProgressive = false;
  bool FJPGKeepExif = true;
  bool FJPGKeepIPTC = true;
  bool FUseICM = false;
  std::unique_ptr<TICSSettings> FICMSettings = std::make_unique<TICSSettings>();
  std::string FFileName;
  TTiffCompression FTifCompression = TTiffCompression::tcLZW;
  std::string FExtra;  // unpublished
};

}  // namespace vev
