/*
 * Plugs a RAW converter into the raster services as a preview reader and a factory for per-file
 * conversions. Each conversion reads its settings from the settings store, in a section named
 * after the file's extension, and hands the decode options to the converter. Afterwards it runs
 * colour management, colour balance, brightness and levels on the decoded picture through a
 * temporary image item. Install initialises the converter before publishing the services, and
 * Remove clears the services before finalising it.
 */
#include "effects/RawConversion.h"

#include <cctype>
#include <filesystem>
#include <variant>

#include "effects/EffectProcessor.h"
#include "formats/JpegGraphic.h"
#include "formats/RawGraphic.h"
#include "model/ImageItem.h"
#include "model/ImageModel.h"
#include "model/ImageModelGlobals.h"
#include "model/MetadataServices.h"
#include "model/RawSettings.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"

namespace vev {

namespace {

// Returns the upper-cased extension with its dot, e.g. "shot.cr2" gives ".CR2". A name without an
// extension gives an empty string.
std::string UpperExtension(const std::string& FileName) {
  std::string Ext = std::filesystem::path(FileName).extension().string();
  for (char& C : Ext) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Ext;
}

bool ReadPreview(const std::string& FileName, TDibGraphic& Preview) {
  // CRW files are read for their own embedded preview. Every other file uses the EXIF thumbnail,
  // and only if the metadata services supply a reader.
  if (UpperExtension(FileName) == ".CRW") {
    TFileStream Stream(FileName, TFileStream::fmOpenRead);
    // The preview's byte range is filled in by the reader but not used here.
    int64_t Start = 0, End = 0;
    return ReadCrwPreview(Stream, Start, End, Preview);
  }
  const TMetadataServices Services = MetadataServices();
  std::string Jpeg;
  if (!Services.ReadExifThumbnail || !Services.ReadExifThumbnail(FileName, Jpeg)) return false;
  // The thumbnail bytes are copied into a memory stream for the JPEG decoder.
  TMemoryStream Bytes(std::vector<uint8_t>(Jpeg.begin(), Jpeg.end()));
  TJpegGraphic Picture;
  Picture.LoadFromStream(Bytes);
  Preview.Assign(&Picture);
  // Returns false when the decoded thumbnail turns out empty.
  return !Preview.IsEmpty();
}

bool AnyLevel(const TAutoLevelColorValues& Values) {
  // Returns true as soon as one colour-balance value is non-zero. An empty list gives false.
  for (int I = 0; I < Values.Count(); ++I)
    if (Values.GetValue(I)->Value() != 0) return true;
  return false;
}

// The target profile follows the photo's EXIF colour space; converting a
// profile into itself changes nothing and is left out.
void ManageColours(TEffectProcessor& Processor, TImageItem& Item, const TRawSettings& S) {
  const TICSSettings& Icm = *S.ICMSettings();
  // Without a source profile there is no colour management.
  if (Icm.SourceICSFile().empty()) return;
  std::string Space;
  Item.ReadExifText("ColorSpace", Space);
  // Any colour-space text other than AdobeRGB, including none, targets sRGB.
  const std::string Target = Space == "AdobeRGB" ? AdobeProfilePath() : SRGBProfilePath();
  if (Target == Icm.SourceICSFile()) return;
  TICSSettings Conversion;
  // The stored settings are copied, so setting the target leaves the saved settings unchanged.
  Conversion.AssignObject(&Icm);
  Conversion.SetTargetICSFile(Target);
  std::string TargetName, SourceName;
  Processor.ICSColors(Item, Conversion, false, false, TargetName, SourceName);
}

bool HasWork(const TRawSettings& S) {
  // These are the same tests PostProcess applies step by step. A picture with nothing to do skips
  // the copy and the temporary item.
  return !S.ICMSettings()->SourceICSFile().empty() || AnyLevel(*S.ColorBalance()) ||
         S.AfterBrightness() != 0 || S.UseLevels();
}

class TSettingsConversion : public TRawConversion {
 public:
  explicit TSettingsConversion(const std::string& FileName)
      : FFileName(FileName), FModel(ReadRawSettings(FileName)) {}

  TRawConversionSettings Settings() override {
    const TRawSettings& S = *FModel->Settings();
    TRawConversionSettings R;
    R.HalfSize = S.HalfSize();
    R.AutoWB = S.AutoWB();
    R.CustomWB = S.CustomWB();
    R.QuickInterpolation = S.QuickInterpolation();
    R.Gamma = S.Gamma();
    R.Brightness = S.Brightness();
    R.RedScale = S.RedScale();
    R.GreenScale = S.GreenScale();
    R.BlueScale = S.BlueScale();
    return R;
  }

  // A temporary item naming the camera file holds a copy of the picture
  // while the effects run; the result comes back into Picture.
  void PostProcess(TDibGraphic& Picture) override {
    const TRawSettings& S = *FModel->Settings();
    if (!HasWork(S)) return;
    TImageItem Item;
    Item.SetFileName(FFileName);
    auto Copy = std::make_unique<TDibGraphic>();
    Copy->Assign(&Picture);
    Item.ReplaceGraphic(std::move(Copy));
    TEffectProcessor Processor;
    // Colour management runs first, then colour balance, brightness and levels, each only when its
    // setting asks for it.
    ManageColours(Processor, Item, S);
    if (AnyLevel(*S.ColorBalance())) Processor.ColorCorrection(Item, *S.ColorBalance());
    if (S.AfterBrightness() != 0) Processor.Brightness(Item, S.AfterBrightness());
    if (S.UseLevels()) Processor.AutoLevels(Item, S.LevelsValue(), S.LevelsColors());
    // The item's graphic, changed by the processor, is copied back into the caller's picture.
    Picture.Assign(Item.Graphic());
  }

 private:
  std::string FFileName;
  std::unique_ptr<TRawSettingsModel> FModel;
};

}  // namespace

std::string RawSettingsSection(const std::string& FileName) {
  // For example, "a.nef" gives the section Raw\.NEF, so every file with the same extension shares
  // its settings.
  return "Raw\\" + UpperExtension(FileName);
}

// A fresh model's own text serves as the default. Stored text equal to it, or a value that is not
// text, leaves the defaults in place. A std::exception while reading or loading is caught and
// replaced by a fresh model with defaults.
std::unique_ptr<TRawSettingsModel> ReadRawSettings(const std::string& FileName) {
  auto Model = std::make_unique<TRawSettingsModel>();
  std::string Defaults;
  Model->SaveToText(Defaults);
  try {
    const TSettingValue V = ReadSetting(RawSettingsSection(FileName), "Settings", Defaults);
    if (const std::string* Text = std::get_if<std::string>(&V); Text && *Text != Defaults)
      Model->LoadFromText(*Text);
  } catch (const std::exception&) {
    Model = std::make_unique<TRawSettingsModel>();
  }
  return Model;
}

void InstallRawConversion() {
  InitializeRawConverter();
  TRawServices Services;
  Services.ReadPreview = ReadPreview;
  // Each file gets a new conversion that reads its settings afresh.
  Services.BeginConversion = [](const std::string& FileName) -> std::unique_ptr<TRawConversion> {
    return std::make_unique<TSettingsConversion>(FileName);
  };
  SetRawServices(std::move(Services));
}

void RemoveRawConversion() {
  // The services are cleared before the converter is finalised, the reverse of the order in
  // InstallRawConversion.
  SetRawServices({});
  FinalizeRawConverter();
}

}  // namespace vev
