/*
 * Describes TOptions to the metaclass system and sets the defaults that member initializers cannot
 * express. StaticClass registers each published property by name with its getter and, where one
 * exists, its setter. Enumeration properties also get their value names in declaration order. The
 * constructor then fills the owned objects that the member initializers created. AssignObject
 * copies through the base class and then the one field that is not registered.
 */
#include "model/Options.h"

#include <filesystem>

namespace vev {

const TMetaClass& TOptions::StaticClass() {
  using T = TOptions;
  // A function-local static, so the description is built once, on first call, with thread-safe
  // initialization. Each name list repeats the order of its enum in Options.h and must be kept in
  // step when an enum changes. The font, string-list and ICS properties have only a getter,
  // because the options own those objects for their whole lifetime.
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TOptions")
          .Prop("ThumbSize", &T::ThumbSize, &T::SetThumbSize)
          .Prop("ThumbSpacing", &T::ThumbSpacing, &T::SetThumbSpacing)
          .Prop("MiniThumbSize", &T::MiniThumbSize, &T::SetMiniThumbSize)
          .Prop("JPGQuality", &T::JPGQuality, &T::SetJPGQuality)
          .Prop("JPGSaveQuality", &T::JPGSaveQuality, &T::SetJPGSaveQuality)
          .Prop("ThumbQuality", &T::ThumbQuality, &T::SetThumbQuality)
          .Prop("LeaveFootprint", &T::LeaveFootprint, &T::SetLeaveFootprint)
          .Prop("SlideShowSpeed", &T::SlideShowSpeed, &T::SetSlideShowSpeed)
          .Prop("SlideShowTimeCritical", &T::SlideShowTimeCritical, &T::SetSlideShowTimeCritical)
          .Prop("SlideShowBackground", &T::SlideShowBackground, &T::SetSlideShowBackground)
          .Prop("SelectOnClick", &T::SelectOnClick, &T::SetSelectOnClick)
          .Prop("OpenLastFile", &T::OpenLastFile, &T::SetOpenLastFile)
          .Prop("CenterImage", &T::CenterImage, &T::SetCenterImage)
          .Prop("TempLoc", &T::TempLoc, &T::SetTempLoc)
          .Prop("PreferedFolder", &T::PreferedFolder, &T::SetPreferedFolder)
          .Prop("SlideShowLoop", &T::SlideShowLoop, &T::SetSlideShowLoop)
          .Prop("SlideShowEffect", &T::SlideShowEffect, &T::SetSlideShowEffect)
          .Prop("SlideShowEffectSetting", &T::SlideShowEffectSetting, &T::SetSlideShowEffectSetting,
                {"teNone", "teOne", "teOneRandom", "teRandom"})
          .Prop("SlideShowCaptions", &T::SlideShowCaptions, &T::SetSlideShowCaptions)
          .Prop("SlideShowCaptionsFont", &T::SlideShowCaptionsFont)
          .Prop("SlideShowCaptionsColor", &T::SlideShowCaptionsColor, &T::SetSlideShowCaptionsColor)
          .Prop("SlideShowCaptionsPosition", &T::SlideShowCaptionsPosition,
                &T::SetSlideShowCaptionsPosition,
                {"olUpperLeft", "olLowerLeft", "olUpperRight", "olLowerRight", "olCentered",
                 "olUpperCentered", "olLowerCentered"})
          .Prop("SlideShowCaptionsType", &T::SlideShowCaptionsType, &T::SetSlideShowCaptionsType,
                {"ctCaption", "ctDescription", "ctCaptionDesc", "ctExif", "ctAll", "ctNone"})
          .Prop("SlideShowCropToRatio", &T::SlideShowCropToRatio, &T::SetSlideShowCropToRatio)
          .Prop("ThumbBackColor", &T::ThumbBackColor, &T::SetThumbBackColor)
          .Prop("ImageBackColor", &T::ImageBackColor, &T::SetImageBackColor)
          .Prop("ThumbShowCatalogInd", &T::ThumbShowCatalogInd, &T::SetThumbShowCatalogInd)
          .Prop("ThumbShowMenuInd", &T::ThumbShowMenuInd, &T::SetThumbShowMenuInd)
          .Prop("ThumbShowDateInd", &T::ThumbShowDateInd, &T::SetThumbShowDateInd)
          .Prop("ThumbShowSpeakerInd", &T::ThumbShowSpeakerInd, &T::SetThumbShowSpeakerInd)
          .Prop("ThumbShowPreviewInd", &T::ThumbShowPreviewInd, &T::SetThumbShowPreviewInd)
          .Prop("ThumbShowVersionInd", &T::ThumbShowVersionInd, &T::SetThumbShowVersionInd)
          .Prop("ThumbShowPreviewPaused", &T::ThumbShowPreviewPaused, &T::SetThumbShowPreviewPaused)
          .Prop("ThumbShowOnlineInd", &T::ThumbShowOnlineInd, &T::SetThumbShowOnlineInd)
          .Prop("ThumbCreateExifOrientated", &T::ThumbCreateExifOrientated,
                &T::SetThumbCreateExifOrientated)
          .Prop("ThumbShape", &T::ThumbShape, &T::SetThumbShape,
                {"bsRounded", "bsRectangle", "bsEllipse", "bsNone"})
          .Prop("ThumbShapeSelected", &T::ThumbShapeSelected, &T::SetThumbShapeSelected,
                {"bsRounded", "bsRectangle", "bsEllipse", "bsNone"})
          .Prop("ThumbShowInfoTip", &T::ThumbShowInfoTip, &T::SetThumbShowInfoTip)
          .Prop("ThumbSpotReading", &T::ThumbSpotReading, &T::SetThumbSpotReading)
          .Prop("JPGHotReading", &T::JPGHotReading, &T::SetJPGHotReading)
          .Prop("PersonalName", &T::PersonalName, &T::SetPersonalName)
          .Prop("PersonalEMail", &T::PersonalEMail, &T::SetPersonalEMail)
          .Prop("PersonalWebSite", &T::PersonalWebSite, &T::SetPersonalWebSite)
          .Prop("PersonalCompany", &T::PersonalCompany, &T::SetPersonalCompany)
          .Prop("PersonalPhone", &T::PersonalPhone, &T::SetPersonalPhone)
          .Prop("PersonalAddress", &T::PersonalAddress, &T::SetPersonalAddress)
          .Prop("PersonalNotes", &T::PersonalNotes)
          .Prop("MeasurementSystem", &T::MeasurementSystem, &T::SetMeasurementSystem,
                {"msEnglish", "msMetrics"})
          .Prop("UseAntiAliasing", &T::UseAntiAliasing, &T::SetUseAntiAliasing)
          .Prop("CatalogShowBestStar", &T::CatalogShowBestStar, &T::SetCatalogShowBestStar)
          .Prop("CatalogShowSubs", &T::CatalogShowSubs, &T::SetCatalogShowSubs)
          .Prop("CatalogStoreAsIPTC", &T::CatalogStoreAsIPTC, &T::SetCatalogStoreAsIPTC)
          .Prop("CatalogAutoStoreExif", &T::CatalogAutoStoreExif, &T::SetCatalogAutoStoreExif)
          .Prop("CatalogAutoTimeline", &T::CatalogAutoTimeline, &T::SetCatalogAutoTimeline)
          .Prop("CatalogAutoExifList", &T::CatalogAutoExifList)
          .Prop("CatalogShowCount", &T::CatalogShowCount, &T::SetCatalogShowCount)
          .Prop("CatalogShowQualified", &T::CatalogShowQualified, &T::SetCatalogShowQualified)
          .Prop("UseMAPI", &T::UseMAPI, &T::SetUseMAPI)
          .Prop("SMTPServerName", &T::SMTPServerName, &T::SetSMTPServerName)
          .Prop("SMTPPort", &T::SMTPPort, &T::SetSMTPPort)
          .Prop("SMTPLogon", &T::SMTPLogon, &T::SetSMTPLogon)
          .Prop("SMTPUserName", &T::SMTPUserName, &T::SetSMTPUserName)
          .Prop("SMTPPassword", &T::SMTPPassword, &T::SetSMTPPassword)
          .Prop("StoreAsIPTC", &T::StoreAsIPTC, &T::SetStoreAsIPTC)
          .Prop("MouseScroll", &T::MouseScroll, &T::SetMouseScroll, {"sbZoom", "sbBrowse"})
          .Prop("UseMonitorICS", &T::UseMonitorICS, &T::SetUseMonitorICS)
          .Prop("UsePrinterICS", &T::UsePrinterICS, &T::SetUsePrinterICS)
          .Prop("ICSMonitorSettings", &T::ICSMonitorSettings)
          .Prop("ICSPrinterSettings", &T::ICSPrinterSettings)
          .Prop("CatalogFolders", &T::CatalogFolders);
  return Class;
}

// Member initializers have already run when this body starts, so every value not touched here
// keeps its default from Options.h.
TOptions::TOptions() {
  std::error_code Ec;
  // The error_code overload does not throw; when no temporary folder can be found, TempLoc stays
  // empty.
  const std::filesystem::path Temp = std::filesystem::temp_directory_path(Ec);
  if (!Ec) FTempLoc = Temp.string();
  // The font object already exists, created by its member initializer, so only its attributes are
  // set here.
  FSlideShowCaptionsFont->SetName("Arial");
  FSlideShowCaptionsFont->SetSize(10);
  FSlideShowCaptionsFont->SetColor(0xFFFFFF);
  FSlideShowCaptionsFont->SetStyle(fsBold);
  FCatalogAutoExifList->SetLines({"Model", "ISOSpeedRatings"});
}

// Destroys the owned font, string lists and ICS settings through their unique_ptr members.
TOptions::~TOptions() = default;

void TOptions::AssignObject(const TPersistent* Source) {
  // The base call comes first. The flag is then copied only from another TOptions, so any other
  // source leaves FFlag as it was.
  TXOMObject::AssignObject(Source);
  // dynamic_cast also yields null for a null Source, and in that case the flag is left untouched.
  if (const auto* S = dynamic_cast<const TOptions*>(Source)) FFlag = S->FFlag;
}

}  // namespace vev
