// Effect lists: a stored, ordered recipe of image effects. Each entry
// (TEffectObject) names one effect and carries its parameters; Execute runs
// the matching operation of the effect processor on an image item. A list
// (TEffectObjects) is an object-model class, saved and loaded with its
// model; TEffectListModel is a model file holding just one list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effects/FrameDesign.h"
#include "model/ICSSettings.h"
#include "model/IPTCTags.h"
#include "model/RawSettings.h"
#include "model/ResizeSettings.h"
#include "model/SaveSettings.h"
#include "model/core/XOMObject.h"
#include "platform/Graphic.h"

namespace vev {

class TImageItem;

enum TEffect : uint8_t {
  efNone = 0,
  efBrightness,
  efContrast,
  efGamma,
  efLighten,
  efFillFlash,
  efDarkenBackground,
  efAutoColorCorrection,
  efEnrichShadow,
  efHighKey,
  efGlamour,
  efEnhContrast,
  efRotateRight,
  efRotateLeft,
  efRotateFree,
  efFlipHorizontal,
  efFlipVertical,
  efCrop,
  efResize,
  efSharpen,
  efSmooth,
  efGaussianBlur,
  efGray,
  efSephia,
  efColorCorrection,
  efICSColors,
  efFrame,
  efCaption,
  efRedEye,
  efCropToRatio2_3,
  efCropToRatio3_4,
  efCropToRatio9_16,
  efCropToRatio1_1,
  efCropToRatio4_5,
  efCropToRatio5_7,
  efSaturate,
  efAutoFix,
  efEmboss,
  efPolarize,
  efNegative,
  efAntiAlias,
  efAutoLevels,
  efRename,
  efIPTC,
  efRemoveExif,
  efConvertFile,
  efSave,
  efLoad,
  efDenoise,
  efDynamicRange
};
constexpr int kEffectCount = 50;

// "efBrightness" ... in the order of the values.
const std::vector<std::string>& EffectValueNames();
// The English display name ("Gamma Correction"); empty outside the enumeration.
std::string EffectEnglishName(TEffect Effect);
// The display name in the current language.
std::string EffectDisplayName(TEffect Effect);

// Fixed identifiers of an entry's sub-objects: every entry's sub-objects have
// the same identities in saved models.
extern const char* const kEffectResizeSettingsGUID;
extern const char* const kEffectFrameDesignGUID;
extern const char* const kEffectAutoLevelColorsGUID;
extern const char* const kEffectSaveSettingsGUID;
extern const char* const kEffectSaveICMSettingsGUID;
extern const char* const kEffectPropertiesGUID;
extern const char* const kEffectIPTCTagsGUID;
extern const char* const kEffectICSSettingsGUID;

class TEffectObject : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TEffectObject();
  ~TEffectObject() override;

  TEffect Effect() const { return FEffect; }
  // efRename, efIPTC and efRemoveExif need no pixels; no value sets NeedsImage back.
  void SetEffect(TEffect Value);
  double EffectValue() const { return FEffectValue; }
  void SetEffectValue(double V) { FEffectValue = V; }
  double EffectValue2() const { return FEffectValue2; }
  void SetEffectValue2(double V) { FEffectValue2 = V; }
  bool EffectBoolValue() const { return FEffectBoolValue; }
  void SetEffectBoolValue(bool V) { FEffectBoolValue = V; }
  const std::string& EffectStrValue() const { return FEffectStrValue; }
  void SetEffectStrValue(const std::string& V) { FEffectStrValue = V; }
  TAutoLevelColorValues* AutoLevelColors() const { return FAutoLevelColors.get(); }
  TResizeSettings* ResizeSettings() const { return FResizeSettings.get(); }
  TFrameDesign* EffectFrameDesign() const { return FEffectFrameDesign.get(); }
  TSaveSettings* SaveSettings() const { return FSaveSettings.get(); }
  TImageDetail* Properties() const { return FProperties.get(); }
  TICSSettings* ICSSettings() const { return FICSSettings.get(); }
  std::string _EffectName() const { return EffectDisplayName(FEffect); }

  // Not stored: the rectangle of efCrop, and whether the entry needs pixels.
  const TRect& CropRect() const { return FCropRect; }
  void SetCropRect(const TRect& V) { FCropRect = V; }
  bool NeedsImage() const { return FNeedsImage; }

  // Applies the effect to Item; nothing without an item. Processor may be
  // null or any object: without a TEffectProcessor a temporary one (no
  // model, no events) does the work.
  void Execute(TImageItem* Item, TObject* Processor);

  // Also copies the unpublished crop rectangle and NeedsImage of another entry.
  void AssignObject(const TPersistent* Source) override;

  // Set while reading a stored entry whose effect this program does not
  // know; the list drops such entries when it has been read.
  bool UnknownEffect() const { return FUnknownEffect; }
  void MarkUnknownEffect(const std::string& Text);

 private:
  TEffect FEffect = efNone;
  double FEffectValue = 0, FEffectValue2 = 0;
  bool FEffectBoolValue = false;
  std::string FEffectStrValue;
  std::unique_ptr<TAutoLevelColorValues> FAutoLevelColors;
  std::unique_ptr<TResizeSettings> FResizeSettings;
  std::unique_ptr<TFrameDesign> FEffectFrameDesign;
  std::unique_ptr<TSaveSettings> FSaveSettings;
  std::unique_ptr<TImageDetail> FProperties;
  std::unique_ptr<TICSSettings> FICSSettings;
  TRect FCropRect{0, 0, 0, 0};
  bool FNeedsImage = true;
  bool FUnknownEffect = false;
};

class TEffectObjects : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit TEffectObjects(TPersistent* Owner = nullptr, const std::string& Name = "Effects");

  TEffectObject* Effect(int Index) const { return static_cast<TEffectObject*>(GetItem(Index)); }
  TEffectObject* AddEffect(TEffect Effect);
  bool AnyNeedsImage() const;
  // Entries of effects this program does not know are dropped, each with a warning.
  void CollectionLoaded() override;
};

// A model file holding one effect list.
class TEffectListModel : public TXOMModel {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TEffectListModel();
  ~TEffectListModel() override;
  TEffectObjects* Effects() const { return FEffects.get(); }

 private:
  std::unique_ptr<TEffectObjects> FEffects;
};

// The web templates' effect lists (their PreBatchEffects and BatchEffects):
// installs the factory of an empty TEffectObjects and the runner that
// executes every entry of such a list on an image item (web copies run them
// so). Remove takes both out again.
void InstallEffectListTemplateParts();
void RemoveEffectListTemplateParts();

}  // namespace vev
