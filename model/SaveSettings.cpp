/*
 * Registers the save settings with the metaclass system and keeps the output format in step with
 * the file name. Extra is not registered, so it is not stored with the other properties.
 */
#include "model/SaveSettings.h"

#include "model/ImageModelGlobals.h"
#include "raster/GraphicRegistry.h"

namespace vev {

const TMetaClass& TSaveSettings::StaticClass() {
  using T = TSaveSettings;
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TSaveSettings")
          .Prop("OutputFormat", &T::OutputFormat, &T::SetOutputFormat)
          .Prop("JPGSaveQuality", &T::JPGSaveQuality, &T::SetJPGSaveQuality)
          .Prop("JPGProgressive", &T::JPGProgressive, &T::SetJPGProgressive)
          .Prop("JPGKeepExif", &T::JPGKeepExif, &T::SetJPGKeepExif)
          .Prop("JPGKeepIPTC", &T::JPGKeepIPTC, &T::SetJPGKeepIPTC)
          .Prop("UseICM", &T::UseICM, &T::SetUseICM)
          .Prop("ICMSettings", &T::ICMSettings)
          .Prop("FileName", &T::FileName, &T::SetFileName)
          .Prop("TifCompression", &T::TifCompression, &T::SetTifCompression,
                {"tcNone", "tcPackbits", "tcGroup3_1d", "tcGroup3_2d", "tcGroup4", "tcZLib",
                 "tcJPEG", "tcLZW"});
  return Class;
}

TSaveSettings::TSaveSettings() = default;
TSaveSettings::~TSaveSettings() = default;

void TSaveSettings::SetFileName(const std::string& V) {
  FFileName = V;
  const std::string Ext = ExtractFileExt(V);
  // Without an extension, the format stays as it was. Example: "a.tif" sets ".TIF" if that type
  // can be saved; otherwise the format becomes ".JPG" and the file name becomes "a.JPG".
  if (Ext.empty()) return;
  FOutputFormat = UpperCaseText(Ext);
  if (!IsSavableFile(V)) {
    FOutputFormat = ".JPG";
    FFileName = ChangeFileExt(V, ".JPG");
  }
}

}  // namespace vev
