/*
 * Turns each TEffect into its stored value name and its English or translated display name, and
 * declares how entries and lists are saved and read through the object model. Each entry owns its
 * parameter sub-objects under fixed identifiers. An entry whose stored effect name is unknown is
 * marked while it is read, turned into efNone with a warning, and deleted once its list has been
 * read. The install and remove functions put into the web templates' parts, and take out again,
 * the factory of empty lists and the runner that executes each entry in order on one processor.
 */
#include "effects/EffectList.h"

#include <array>

#include "effects/EffectProcessor.h"
#include "model/HTMLTemplate.h"
#include "model/ImageItem.h"
#include "platform/Translation.h"
#include "platform/Warnings.h"

namespace vev {

namespace {

struct TEffectNames {
  const char* Value;
  const char* Display;
};

// Indexed by TEffect, so entry N must name value N; more initialisers than kEffectCount fail to
// compile.
constexpr std::array<TEffectNames, kEffectCount> kEffectNames{{
    {"efNone", "none"},
    {"efBrightness", "Brightness"},
    {"efContrast", "Contrast"},
    {"efGamma", "Gamma Correction"},
    {"efLighten", "Lighten"},
    {"efFillFlash", "Fill Flash"},
    {"efDarkenBackground", "Darken Background"},
    {"efAutoColorCorrection", "Auto Color Correction"},
    {"efEnrichShadow", "Shadow Enriching"},
    {"efHighKey", "High Key Filter"},
    {"efGlamour", "Glamour Filter"},
    {"efEnhContrast", "Auto Contrast"},
    {"efRotateRight", "Rotate Right"},
    {"efRotateLeft", "Rotate Left"},
    {"efRotateFree", "Free Rotate"},
    {"efFlipHorizontal", "Flip Horizontal"},
    {"efFlipVertical", "Flip Vertical"},
    {"efCrop", "Crop"},
    {"efResize", "Resize"},
    {"efSharpen", "Sharpen"},
    {"efSmooth", "Smooth"},
    {"efGaussianBlur", "Gaussian Blur"},
    {"efGray", "Gray Scale"},
    {"efSephia", "Sepia Duotone"},
    {"efColorCorrection", "Color Correction"},
    {"efICSColors", "Color Profile Conversion (ICC/ICM)"},
    {"efFrame", "Frame"},
    {"efCaption", "Caption Titles"},
    {"efRedEye", "Red Eye Reduction"},
    {"efCropToRatio2_3", "Crop to 2:3"},
    {"efCropToRatio3_4", "Crop to 3:4"},
    {"efCropToRatio9_16", "Crop to 9:16"},
    {"efCropToRatio1_1", "Crop to 1:1 (square)"},
    {"efCropToRatio4_5", "Crop to 4:5"},
    {"efCropToRatio5_7", "Crop to 5:7"},
    {"efSaturate", "Saturation"},
    {"efAutoFix", "Auto Fix-Up"},
    {"efEmboss", "Emboss"},
    {"efPolarize", "Polarize"},
    {"efNegative", "Negative"},
    {"efAntiAlias", "Anti Alias"},
    {"efAutoLevels", "Auto Levels"},
    {"efRename", "Rename File"},
    {"efIPTC", "Image IPTC properties"},
    {"efRemoveExif", "Remove Exif Info for JPG"},
    {"efConvertFile", "Convert File"},
    {"efSave", "Save Image"},
    {"efLoad", "Reload Image"},
    {"efDenoise", "De-Noise"},
    {"efDynamicRange", "Dynamic Range"},
}};

}  // namespace

const char* const kEffectResizeSettingsGUID = "{6FF64657-C2C1-4409-9BC1-AF9F30F771FA}";
const char* const kEffectFrameDesignGUID = "{BA41E34B-FCE8-4F9A-A8DA-D1A8149F2266}";
const char* const kEffectAutoLevelColorsGUID = "{67964E05-C340-4C96-972E-AFA721E3F07E}";
const char* const kEffectSaveSettingsGUID = "{24670E92-719F-4BEC-96A1-8701CDCF9382}";
const char* const kEffectSaveICMSettingsGUID = "{55453BAF-F902-49AD-8FBD-E2583873B6B2}";
const char* const kEffectPropertiesGUID = "{0537F449-D84D-40F0-B0C2-9F56B0D34687}";
const char* const kEffectIPTCTagsGUID = "{465A967E-5ADB-45DA-9843-ABE6BC3F651E}";
const char* const kEffectICSSettingsGUID = "{D6E5ADC3-58C5-4ABF-A944-AFA1F1789529}";

const std::vector<std::string>& EffectValueNames() {
  // Built once, on the first call, from the table's Value column; the function-local static is
  // initialised once even when threads call at the same time.
  static const std::vector<std::string> Names = [] {
    std::vector<std::string> V;
    for (const TEffectNames& N : kEffectNames) V.emplace_back(N.Value);
    return V;
  }();
  return Names;
}

std::string EffectEnglishName(TEffect Effect) {
  // Values of kEffectCount or above give an empty name instead of reading past the array.
  return Effect < kEffectCount ? kEffectNames[Effect].Display : "";
}

std::string EffectDisplayName(TEffect Effect) {
  const std::string English = EffectEnglishName(Effect);
  // An empty name is returned as it is and is not passed to the translator.
  return English.empty() ? English : Translate(English);
}

// --- TEffectObject ---

const TMetaClass& TEffectObject::StaticClass() {
  using T = TEffectObject;
  // Effect is stored by its value name; a name missing from EffectValueNames goes to
  // MarkUnknownEffect instead of failing the read. _EffectName has only a getter, so it is
  // published for display and never read back.
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TEffectObject")
          .Prop("Effect", &T::Effect, &T::SetEffect, EffectValueNames())
          .OnUnknownValue(&T::MarkUnknownEffect)
          .Prop("EffectValue", &T::EffectValue, &T::SetEffectValue)
          .Prop("EffectValue2", &T::EffectValue2, &T::SetEffectValue2)
          .Prop("EffectBoolValue", &T::EffectBoolValue, &T::SetEffectBoolValue)
          .Prop("EffectStrValue", &T::EffectStrValue, &T::SetEffectStrValue)
          .Prop("AutoLevelColors", &T::AutoLevelColors)
          .Prop("ResizeSettings", &T::ResizeSettings)
          .Prop("EffectFrameDesign", &T::EffectFrameDesign)
          .Prop("SaveSettings", &T::SaveSettings)
          .Prop("Properties", &T::Properties)
          .Prop("ICSSettings", &T::ICSSettings)
          .Prop("_EffectName", &T::_EffectName);
  return Class;
}

TEffectObject::TEffectObject()
    : FAutoLevelColors(std::make_unique<TAutoLevelColorValues>(this, "AutoLevelColors")),
      FResizeSettings(std::make_unique<TResizeSettings>()),
      FEffectFrameDesign(std::make_unique<TFrameDesign>()),
      FSaveSettings(std::make_unique<TSaveSettings>()),
      FProperties(std::make_unique<TImageDetail>()),
      FICSSettings(std::make_unique<TICSSettings>()) {
  // Fixed identifiers give every entry's sub-objects the same identities in every saved model.
  FAutoLevelColors->SetGUID(kEffectAutoLevelColorsGUID);
  FResizeSettings->SetGUID(kEffectResizeSettingsGUID);
  FEffectFrameDesign->SetDesignGUID(kEffectFrameDesignGUID);
  FSaveSettings->SetGUID(kEffectSaveSettingsGUID);
  FSaveSettings->ICMSettings()->SetGUID(kEffectSaveICMSettingsGUID);
  FProperties->SetGUID(kEffectPropertiesGUID);
  FProperties->IPTCTags()->SetGUID(kEffectIPTCTagsGUID);
  FProperties->IPTCTags()->AddTableTags();
  FICSSettings->SetGUID(kEffectICSSettingsGUID);
}

TEffectObject::~TEffectObject() = default;

void TEffectObject::SetEffect(TEffect Value) {
  FEffect = Value;
  // Choosing an effect, also while reading, clears the mark left by an unknown name.
  FUnknownEffect = false;
  // NeedsImage starts true and only this line changes it, to false; choosing a pixel effect later
  // leaves it false.
  if (Value == efRename || Value == efIPTC || Value == efRemoveExif) FNeedsImage = false;
}

void TEffectObject::AssignObject(const TPersistent* Source) {
  TXOMObject::AssignObject(Source);
  // CropRect and NeedsImage are not published properties, so the base copy does not carry them.
  if (const auto* Other = dynamic_cast<const TEffectObject*>(Source)) {
    FCropRect = Other->FCropRect;
    FNeedsImage = Other->FNeedsImage;
  }
}

void TEffectObject::MarkUnknownEffect(const std::string& Text) {
  // The entry becomes a no-op until CollectionLoaded removes it.
  FEffect = efNone;
  FUnknownEffect = true;
  ShowWarning("Effect list", "Unknown effect \"" + Text + "\" skipped");
}

// --- TEffectObjects ---

const TMetaClass& TEffectObjects::StaticClass() {
  static const TMetaClass Class = TClassDecl<TEffectObjects, TXOMClass>("TEffectObjects");
  return Class;
}

TEffectObjects::TEffectObjects(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TEffectObject::StaticClass(), Owner, 0, Name) {}

TEffectObject* TEffectObjects::AddEffect(TEffect Effect) {
  auto* Entry = static_cast<TEffectObject*>(AddObject());
  Entry->SetEffect(Effect);
  return Entry;
}

bool TEffectObjects::AnyNeedsImage() const {
  for (int I = 0; I < Count(); ++I)
    if (Effect(I)->NeedsImage()) return true;
  return false;
}

void TEffectObjects::CollectionLoaded() {
  // Walking backwards keeps the indices still to visit valid while entries are deleted.
  for (int I = Count() - 1; I >= 0; --I)
    if (Effect(I)->UnknownEffect()) Delete(I);
}

// --- TEffectListModel ---

const TMetaClass& TEffectListModel::StaticClass() {
  static const TMetaClass Class = TClassDecl<TEffectListModel, TXOMModel>("TEffectListModel")
                                      .Prop("Effects", &TEffectListModel::Effects);
  return Class;
}

TEffectListModel::TEffectListModel() : FEffects(std::make_unique<TEffectObjects>(this)) {}

TEffectListModel::~TEffectListModel() = default;

// --- The web templates' effect lists ---

void InstallEffectListTemplateParts() {
  // Only the two effect-list members of Parts are changed; every other member is stored back as
  // SetHTMLTemplateParts returned it.
  THTMLTemplateParts Parts = SetHTMLTemplateParts({});
  Parts.CreateEffectObjects = []() -> std::unique_ptr<TPublishedObject> {
    return std::make_unique<TEffectObjects>();
  };
  Parts.RunEffectObjects = [](const TPublishedObject& List, TImageItem& Item) {
    const auto* Effects = dynamic_cast<const TEffectObjects*>(&List);
    // Lists of any other type are ignored.
    if (!Effects) return;
    // One processor serves every entry of the list, in order, on the same item, so the changes of
    // each entry feed the next.
    TEffectProcessor Processor;
    for (int I = 0; I < Effects->Count(); ++I) Effects->Effect(I)->Execute(&Item, &Processor);
  };
  SetHTMLTemplateParts(std::move(Parts));
}

void RemoveEffectListTemplateParts() {
  THTMLTemplateParts Parts = SetHTMLTemplateParts({});
  Parts.CreateEffectObjects = nullptr;
  Parts.RunEffectObjects = nullptr;
  SetHTMLTemplateParts(std::move(Parts));
}

}  // namespace vev
