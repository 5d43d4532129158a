// The user's options: thumbnails, slide shows, personal data, catalogue,
// mail and colour management.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/FontObject.h"
#include "model/ICSSettings.h"
#include "model/core/StringList.h"
#include "model/core/XOMObject.h"

namespace vev {

// StaticClass registers these enumerators' names in this same order; adding, removing or
// reordering one must be mirrored there.
enum TTransitionEffectSetting : uint8_t { teNone, teOne, teOneRandom, teRandom };
// Where slide-show captions are placed; the default is olLowerCentered, the last enumerator.
enum TOffSetLocation : uint8_t {
  olUpperLeft,
  olLowerLeft,
  olUpperRight,
  olLowerRight,
  olCentered,
  olUpperCentered,
  olLowerCentered
};
// ctNone is the last enumerator, not the first, so a zero value means ctCaption, which is also the
// default.
enum TCaptionType : uint8_t { ctCaption, ctDescription, ctCaptionDesc, ctExif, ctAll, ctNone };
// The shape of a thumbnail's frame.
enum TBorderStyle : uint8_t { bsRounded, bsRectangle, bsEllipse, bsNone };
// Both are registered with their names in declaration order; the defaults are msEnglish and
// sbZoom, each the zero value.
enum TMeasurementSystem : uint8_t { msEnglish, msMetrics };
enum TMouseScrollBehaviour : uint8_t { sbZoom, sbBrowse };

// A plain value holder: every setter stores its argument as given, with no range check and no
// notification. The objects behind the pointer getters are owned here and live exactly as long as
// the TOptions.
class TOptions : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  // Returns the TOptions description even through a base pointer, so a property lookup sees every
  // option registered in StaticClass.
  const TMetaClass& ClassType() const override { return StaticClass(); }

  // TempLoc is the system's temporary folder; the caption font is Arial 10
  // bold white; the automatic EXIF list holds "Model" and "ISOSpeedRatings".
  TOptions();
  ~TOptions() override;

  // Copies the published values and the unpublished flag.
  void AssignObject(const TPersistent* Source) override;
  // FFlag is not registered as a property, so it is not handled with the published values;
  // AssignObject copies it by hand.
  bool Flag() const { return FFlag; }
  void SetFlag(bool V) { FFlag = V; }

  // A fresh object holds 120 for size, 20 for spacing and 32 for the mini size.
  int32_t ThumbSize() const { return FThumbSize; }
  void SetThumbSize(int32_t V) { FThumbSize = V; }
  int32_t ThumbSpacing() const { return FThumbSpacing; }
  void SetThumbSpacing(int32_t V) { FThumbSpacing = V; }
  int32_t MiniThumbSize() const { return FMiniThumbSize; }
  void SetMiniThumbSize(int32_t V) { FMiniThumbSize = V; }
  int32_t JPGQuality() const { return FJPGQuality; }
  void SetJPGQuality(int32_t V) { FJPGQuality = V; }
  // JPGSaveQuality is kept apart from JPGQuality and starts higher, at 98 against 85.
  int32_t JPGSaveQuality() const { return FJPGSaveQuality; }
  void SetJPGSaveQuality(int32_t V) { FJPGSaveQuality = V; }
  int32_t ThumbQuality() const { return FThumbQuality; }
  void SetThumbQuality(int32_t V) { FThumbQuality = V; }
  bool LeaveFootprint() const { return FLeaveFootprint; }
  void SetLeaveFootprint(bool V) { FLeaveFootprint = V; }
  int32_t SlideShowSpeed() const { return FSlideShowSpeed; }
  void SetSlideShowSpeed(int32_t V) { FSlideShowSpeed = V; }
  bool SlideShowTimeCritical() const { return FSlideShowTimeCritical; }
  void SetSlideShowTimeCritical(bool V) { FSlideShowTimeCritical = V; }
  int32_t SlideShowBackground() const { return FSlideShowBackground; }
  void SetSlideShowBackground(int32_t V) { FSlideShowBackground = V; }
  bool SelectOnClick() const { return FSelectOnClick; }
  void SetSelectOnClick(bool V) { FSelectOnClick = V; }
  bool OpenLastFile() const { return FOpenLastFile; }
  void SetOpenLastFile(bool V) { FOpenLastFile = V; }
  bool CenterImage() const { return FCenterImage; }
  void SetCenterImage(bool V) { FCenterImage = V; }
  // Filled by the constructor with the system temporary folder, or left empty when that lookup
  // fails.
  const std::string& TempLoc() const { return FTempLoc; }
  void SetTempLoc(const std::string& V) { FTempLoc = V; }
  const std::string& PreferedFolder() const { return FPreferedFolder; }
  void SetPreferedFolder(const std::string& V) { FPreferedFolder = V; }
  bool SlideShowLoop() const { return FSlideShowLoop; }
  void SetSlideShowLoop(bool V) { FSlideShowLoop = V; }
  // Unlike SlideShowEffectSetting, this is a plain number, registered without a name list.
  int32_t SlideShowEffect() const { return FSlideShowEffect; }
  void SetSlideShowEffect(int32_t V) { FSlideShowEffect = V; }
  TTransitionEffectSetting SlideShowEffectSetting() const { return FSlideShowEffectSetting; }
  void SetSlideShowEffectSetting(TTransitionEffectSetting V) { FSlideShowEffectSetting = V; }
  bool SlideShowCaptions() const { return FSlideShowCaptions; }
  void SetSlideShowCaptions(bool V) { FSlideShowCaptions = V; }
  // No setter: the font is owned here and changed in place through the returned pointer, which is
  // never null.
  TFontObject* SlideShowCaptionsFont() const { return FSlideShowCaptionsFont.get(); }
  int32_t SlideShowCaptionsColor() const { return FSlideShowCaptionsColor; }
  void SetSlideShowCaptionsColor(int32_t V) { FSlideShowCaptionsColor = V; }
  TOffSetLocation SlideShowCaptionsPosition() const { return FSlideShowCaptionsPosition; }
  void SetSlideShowCaptionsPosition(TOffSetLocation V) { FSlideShowCaptionsPosition = V; }
  TCaptionType SlideShowCaptionsType() const { return FSlideShowCaptionsType; }
  void SetSlideShowCaptionsType(TCaptionType V) { FSlideShowCaptionsType = V; }
  bool SlideShowCropToRatio() const { return FSlideShowCropToRatio; }
  void SetSlideShowCropToRatio(bool V) { FSlideShowCropToRatio = V; }
  int32_t ThumbBackColor() const { return FThumbBackColor; }
  void SetThumbBackColor(int32_t V) { FThumbBackColor = V; }
  int32_t ImageBackColor() const { return FImageBackColor; }
  void SetImageBackColor(int32_t V) { FImageBackColor = V; }
  bool ThumbShowCatalogInd() const { return FThumbShowCatalogInd; }
  void SetThumbShowCatalogInd(bool V) { FThumbShowCatalogInd = V; }
  bool ThumbShowMenuInd() const { return FThumbShowMenuInd; }
  void SetThumbShowMenuInd(bool V) { FThumbShowMenuInd = V; }
  bool ThumbShowDateInd() const { return FThumbShowDateInd; }
  void SetThumbShowDateInd(bool V) { FThumbShowDateInd = V; }
  bool ThumbShowSpeakerInd() const { return FThumbShowSpeakerInd; }
  void SetThumbShowSpeakerInd(bool V) { FThumbShowSpeakerInd = V; }
  bool ThumbShowPreviewInd() const { return FThumbShowPreviewInd; }
  void SetThumbShowPreviewInd(bool V) { FThumbShowPreviewInd = V; }
  bool ThumbShowVersionInd() const { return FThumbShowVersionInd; }
  void SetThumbShowVersionInd(bool V) { FThumbShowVersionInd = V; }
  bool ThumbShowPreviewPaused() const { return FThumbShowPreviewPaused; }
  void SetThumbShowPreviewPaused(bool V) { FThumbShowPreviewPaused = V; }
  bool ThumbShowOnlineInd() const { return FThumbShowOnlineInd; }
  void SetThumbShowOnlineInd(bool V) { FThumbShowOnlineInd = V; }
  bool ThumbCreateExifOrientated() const { return FThumbCreateExifOrientated; }
  void SetThumbCreateExifOrientated(bool V) { FThumbCreateExifOrientated = V; }
  // ThumbShape and ThumbShapeSelected share TBorderStyle and the same registered name list, but
  // keep separate values.
  TBorderStyle ThumbShape() const { return FThumbShape; }
  void SetThumbShape(TBorderStyle V) { FThumbShape = V; }
  TBorderStyle ThumbShapeSelected() const { return FThumbShapeSelected; }
  void SetThumbShapeSelected(TBorderStyle V) { FThumbShapeSelected = V; }
  bool ThumbShowInfoTip() const { return FThumbShowInfoTip; }
  void SetThumbShowInfoTip(bool V) { FThumbShowInfoTip = V; }
  bool ThumbSpotReading() const { return FThumbSpotReading; }
  void SetThumbSpotReading(bool V) { FThumbSpotReading = V; }
  bool JPGHotReading() const { return FJPGHotReading; }
  void SetJPGHotReading(bool V) { FJPGHotReading = V; }
  const std::string& PersonalName() const { return FPersonalName; }
  void SetPersonalName(const std::string& V) { FPersonalName = V; }
  const std::string& PersonalEMail() const { return FPersonalEMail; }
  void SetPersonalEMail(const std::string& V) { FPersonalEMail = V; }
  const std::string& PersonalWebSite() const { return FPersonalWebSite; }
  void SetPersonalWebSite(const std::string& V) { FPersonalWebSite = V; }
  const std::string& PersonalCompany() const { return FPersonalCompany; }
  void SetPersonalCompany(const std::string& V) { FPersonalCompany = V; }
  const std::string& PersonalPhone() const { return FPersonalPhone; }
  void SetPersonalPhone(const std::string& V) { FPersonalPhone = V; }
  const std::string& PersonalAddress() const { return FPersonalAddress; }
  void SetPersonalAddress(const std::string& V) { FPersonalAddress = V; }
  // No setter either; the notes list is edited in place through this pointer.
  TStringList* PersonalNotes() const { return FPersonalNotes.get(); }
  TMeasurementSystem MeasurementSystem() const { return FMeasurementSystem; }
  void SetMeasurementSystem(TMeasurementSystem V) { FMeasurementSystem = V; }
  bool UseAntiAliasing() const { return FUseAntiAliasing; }
  void SetUseAntiAliasing(bool V) { FUseAntiAliasing = V; }
  bool CatalogShowBestStar() const { return FCatalogShowBestStar; }
  void SetCatalogShowBestStar(bool V) { FCatalogShowBestStar = V; }
  bool CatalogShowSubs() const { return FCatalogShowSubs; }
  void SetCatalogShowSubs(bool V) { FCatalogShowSubs = V; }
  bool CatalogStoreAsIPTC() const { return FCatalogStoreAsIPTC; }
  void SetCatalogStoreAsIPTC(bool V) { FCatalogStoreAsIPTC = V; }
  bool CatalogAutoStoreExif() const { return FCatalogAutoStoreExif; }
  void SetCatalogAutoStoreExif(bool V) { FCatalogAutoStoreExif = V; }
  bool CatalogAutoTimeline() const { return FCatalogAutoTimeline; }
  void SetCatalogAutoTimeline(bool V) { FCatalogAutoTimeline = V; }
  TStringList* CatalogAutoExifList() const { return FCatalogAutoExifList.get(); }
  bool CatalogShowCount() const { return FCatalogShowCount; }
  void SetCatalogShowCount(bool V) { FCatalogShowCount = V; }
  bool CatalogShowQualified() const { return FCatalogShowQualified; }
  void SetCatalogShowQualified(bool V) { FCatalogShowQualified = V; }
  bool UseMAPI() const { return FUseMAPI; }
  void SetUseMAPI(bool V) { FUseMAPI = V; }
  const std::string& SMTPServerName() const { return FSMTPServerName; }
  void SetSMTPServerName(const std::string& V) { FSMTPServerName = V; }
  // Defaults to 25, the standard SMTP port.
  int32_t SMTPPort() const { return FSMTPPort; }
  void SetSMTPPort(int32_t V) { FSMTPPort = V; }
  bool SMTPLogon() const { return FSMTPLogon; }
  void SetSMTPLogon(bool V) { FSMTPLogon = V; }
  const std::string& SMTPUserName() const { return FSMTPUserName; }
  void SetSMTPUserName(const std::string& V) { FSMTPUserName = V; }
  const std::string& SMTPPassword() const { return FSMTPPassword; }
  void SetSMTPPassword(const std::string& V) { FSMTPPassword = V; }
  bool StoreAsIPTC() const { return FStoreAsIPTC; }
  void SetStoreAsIPTC(bool V) { FStoreAsIPTC = V; }
  TMouseScrollBehaviour MouseScroll() const { return FMouseScroll; }
  void SetMouseScroll(TMouseScrollBehaviour V) { FMouseScroll = V; }
  bool UseMonitorICS() const { return FUseMonitorICS; }
  void SetUseMonitorICS(bool V) { FUseMonitorICS = V; }
  bool UsePrinterICS() const { return FUsePrinterICS; }
  void SetUsePrinterICS(bool V) { FUsePrinterICS = V; }
  // The monitor and printer settings are two separate owned objects, each next to its own
  // Use...ICS flag; both flags start true.
  TICSSettings* ICSMonitorSettings() const { return FICSMonitorSettings.get(); }
  TICSSettings* ICSPrinterSettings() const { return FICSPrinterSettings.get(); }
  TStringList* CatalogFolders() const { return FCatalogFolders.get(); }

 private:
  // These are the values a fresh TOptions holds before anything is loaded or assigned. Only
  // TempLoc, the caption font's attributes and the automatic EXIF list are changed afterwards in
  // the constructor body.
  int32_t FThumbSize = 120;
  int32_t FThumbSpacing = 20;
  int32_t FMiniThumbSize = 32;
  int32_t FJPGQuality = 85;
  int32_t FJPGSaveQuality = 98;
  int32_t FThumbQuality = 85;
  bool FLeaveFootprint = true;
  int32_t FSlideShowSpeed = 5;
  bool FSlideShowTimeCritical = true;
  int32_t FSlideShowBackground = 0;
  bool FSelectOnClick = false;
  bool FOpenLastFile = true;
  bool FCenterImage = false;
  // Both folder strings start empty; only FTempLoc gets a value from the constructor.
  std::string FTempLoc;
  std::string FPreferedFolder;
  bool FSlideShowLoop = true;
  int32_t FSlideShowEffect = 127;
  TTransitionEffectSetting FSlideShowEffectSetting = teOne;
  bool FSlideShowCaptions = true;
  // Owned objects are created by their initializers and never replaced in this class, so the
  // pointer getters never return null.
  std::unique_ptr<TFontObject> FSlideShowCaptionsFont = std::make_unique<TFontObject>();
  int32_t FSlideShowCaptionsColor = 0x800000;
  TOffSetLocation FSlideShowCaptionsPosition = olLowerCentered;
  TCaptionType FSlideShowCaptionsType = ctCaption;
  bool FSlideShowCropToRatio = false;
  int32_t FThumbBackColor = 0xEAEAEA;
  int32_t FImageBackColor = 0x4A4A4A;
  bool FThumbShowCatalogInd = true;
  bool FThumbShowMenuInd = true;
  bool FThumbShowDateInd = true;
  bool FThumbShowSpeakerInd = false;
  bool FThumbShowPreviewInd = true;
  bool FThumbShowVersionInd = true;
  bool FThumbShowPreviewPaused = false;
  bool FThumbShowOnlineInd = true;
  bool FThumbCreateExifOrientated = true;
  // Unselected thumbnails start with a rounded frame, selected ones with a rectangle.
  TBorderStyle FThumbShape = bsRounded;
  TBorderStyle FThumbShapeSelected = bsRectangle;
  bool FThumbShowInfoTip = true;
  bool FThumbSpotReading = false;
  bool FJPGHotReading = true;
  std::string FPersonalName;
  std::string FPersonalEMail;
  std::string FPersonalWebSite;
  std::string FPersonalCompany;
  std::string FPersonalPhone;
  std::string FPersonalAddress;
  // Each string list starts empty; FCatalogAutoExifList gets its two names only in the constructor
  // body.
  std::unique_ptr<TStringList> FPersonalNotes = std::make_unique<TStringList>();
  TMeasurementSystem FMeasurementSystem = msEnglish;
  bool FUseAntiAliasing = true;
  bool FCatalogShowBestStar = false;
  bool FCatalogShowSubs = false;
  bool FCatalogStoreAsIPTC = false;
  bool FCatalogAutoStoreExif = false;
  bool FCatalogAutoTimeline = true;
  std::unique_ptr<TStringList> FCatalogAutoExifList = std::make_unique<TStringList>();
  bool FCatalogShowCount = true;
  bool FCatalogShowQualified = false;
  bool FUseMAPI = true;
  std::string FSMTPServerName;
  int32_t FSMTPPort = 25;
  bool FSMTPLogon = false;
  std::string FSMTPUserName;
  std::string FSMTPPassword;
  bool FStoreAsIPTC = true;
  TMouseScrollBehaviour FMouseScroll = sbZoom;
  bool FUseMonitorICS = true;
  bool FUsePrinterICS = true;
  // Each ICS object is default-constructed on its own, so the monitor and printer settings never
  // share state.
  std::unique_ptr<TICSSettings> FICSMonitorSettings = std::make_unique<TICSSettings>();
  std::unique_ptr<TICSSettings> FICSPrinterSettings = std::make_unique<TICSSettings>();
  std::unique_ptr<TStringList> FCatalogFolders = std::make_unique<TStringList>();
  // Set only through SetFlag or AssignObject after construction.
  bool FFlag = false;
};

}  // namespace vev
