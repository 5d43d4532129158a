// Camera RAW files. They are not decoded here: TRawGraphic either takes the
// JPEG preview the camera embedded, or has the converter library (a shared
// library of ours beside the program, tools/raw/libvevraw.so, entry read_raw)
// turn the file into a temporary PPM file, loads that and hands the picture
// to the post-processing the layers above install (the user's RAW settings:
// colour management, colour balance, brightness and levels).
//
// The converter's entry:
//   int32_t read_raw(const char* RawPath, const char* PpmPath, int32_t HalfSize,
//                    int32_t AutoWB, int32_t CustomWB, int32_t QuickInterpolation,
//                    float Gamma, float Brightness, float RedScale,
//                    float GreenScale, float BlueScale)
// answers 0 after writing a PPM file at PpmPath.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/CameraRawOptions.h"
#include "formats/PpmGraphic.h"

namespace vev {

// What the converter is asked for (the defaults are the RAW settings' own).
struct TRawConversionSettings {
  bool HalfSize = false;
  bool AutoWB = true;
  bool CustomWB = true;
  bool QuickInterpolation = false;
  float Gamma = 0.7f;
  float Brightness = 1.0f;
  float RedScale = 1.0f;
  float GreenScale = 1.0f;
  float BlueScale = 1.0f;
};

// One conversion's work above this layer: the user's settings for the file's
// kind, and the post-processing of the converted picture.
class TRawConversion {
 public:
  virtual ~TRawConversion() = default;
  virtual TRawConversionSettings Settings() = 0;
  virtual void PostProcess(TDibGraphic& Picture) = 0;
};

struct TRawServices {
  // Puts the camera file's embedded preview into Preview; false when there is
  // none (errors may also be raised; both fall back to conversion).
  std::function<bool(const std::string& FileName, TDibGraphic& Preview)> ReadPreview;
  // A conversion of FileName; without it the defaults apply and nothing is
  // post-processed.
  std::function<std::unique_ptr<TRawConversion>(const std::string& FileName)> BeginConversion;
};

// Installs the services; returns the previous ones.
TRawServices SetRawServices(TRawServices Services);
TRawServices RawServices();

// The converter's place: the environment value VEV_RAW_CONVERTER when set,
// else tools/raw/libvevraw.so in the executable's folder; empty when no such
// file exists. Fixed for the run at start-up.
void InitializeRawConverter();
void FinalizeRawConverter();
// The converter's path, empty when there is none (also set by tests).
std::string RawConverterPath();
void SetRawConverterPath(const std::string& Path);
bool RawConverterAvailable();

// The extensions read through the converter and their descriptions, in the
// order they are registered.
struct TRawExtension {
  const char* Extension;
  const char* Description;
};
const std::vector<TRawExtension>& RawExtensions();

class TRawGraphic : public TPpmGraphic, public TCameraRawOptions {
 public:
  std::string ClassName() const override { return "TRawGraphic"; }
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    return std::make_unique<TRawGraphic>();
  }

  // The preview (with PreviewOnly) or the converted picture. Errors, raised as
  // the base Exception: "Can not locate the RAW converter. Please re-install
  // this software." (no converter, or one that cannot be loaded), "An error
  // occured" (no read_raw in it), "Error while converting RAW file." (the
  // converter failed or wrote no picture); a file that cannot be opened
  // raises the stream's error.
  void LoadFromFile(const std::string& FileName) override;
};

// Converts FileName into Target through the converter and the installed
// post-processing, as TRawGraphic does (used for DNG files by TTiffGraphic).
void LoadRawFile(TDibGraphic& Target, const std::string& FileName,
                 const TCameraRawOptions& Options);

// The embedded preview of a camera file into Target, by its extension: the
// last page of an ".XEF" file (a TIFF), the installed preview reader for the
// other kinds that carry one. False when there is none or it cannot be read.
bool LoadRawPreview(TDibGraphic& Target, const std::string& FileName);

// Unique name of the next temporary PPM file: the system's temporary folder,
// 32 hexadecimal digits, ".ppm".
std::string NewRawTemporaryName();

}  // namespace vev
