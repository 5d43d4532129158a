// Effect list entries: names, defaults and identities, the stored form of a
// list (binary and text, byte for byte), entries of unknown effects, and the
// dispatch from an entry to its operation.
#include "effects/EffectList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "effects/EffectProcessor.h"
#include "model/ImageModel.h"
#include "platform/Stream.h"
#include "platform/Warnings.h"
#include "raster/RasterRoutines.h"

using namespace vev;

namespace {

// Installs its own warning handler for its lifetime, collects each warning text, and restores the
// previous handler when destroyed. The first argument of the handler is ignored.
struct WarningCatcher {
  std::vector<std::string> Texts;
  TWarningHandler Previous;
  WarningCatcher() {
    // The handler captures this, so the catcher must stay where it was built while it is
    // installed.
    Previous = SetWarningHandler(
        [this](const std::string&, const std::string& Text) { Texts.push_back(Text); });
  }
  ~WarningCatcher() { SetWarningHandler(Previous); }
};

void Noise(TImageItem& Item, int W, int H) {
  TDibGraphic& G = *Item.Graphic();
  G.NewImage(W, H, ifTrueColor, nullptr, 0, 0);
  // The fixed seed 5 gives two items of the same size identical pixels, which the dispatch tests
  // compare with each other.
  std::mt19937 Rng(5);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) G.SetPixel(X, Y, Rng() & 0xFFFFFF);
}

std::vector<uint8_t> Bytes(const TDibGraphic& G) {
  // Copies every byte of the pixel buffer as ImageSize reports it, so equality means identical
  // stored data.
  return {G.Bits(), G.Bits() + G.ImageSize()};
}

// A list with one entry of every kind of parameter set.
void FillList(TEffectListModel& Model) {
  TEffectObjects& List = *Model.Effects();
  List.AddEffect(efBrightness)->SetEffectValue(20.5);
  TEffectObject* Sepia = List.AddEffect(efSephia);
  Sepia->AutoLevelColors()->AddValue(alcRed, 130);
  Sepia->AutoLevelColors()->AddValue(alcBlue, 60);
  TEffectObject* Rename = List.AddEffect(efRename);
  Rename->SetEffectStrValue("%FileName_%ImageNumber");
  Rename->SetEffectBoolValue(true);
  Rename->SetEffectValue(3);
  Rename->SetEffectValue2(4);
  TEffectObject* Resize = List.AddEffect(efResize);
  Resize->ResizeSettings()->SetWidth(640);
  // A negative height is stored as given, and the round trip checks that -2 comes back.
  Resize->ResizeSettings()->SetHeight(-2);
  TEffectObject* Caption = List.AddEffect(efCaption);
  Caption->EffectFrameDesign()->Captions()->AddCaption()->CaptionText()->Add("%FileName");
  List.AddEffect(efSave)->SaveSettings()->SetJPGSaveQuality(77);
  List.AddEffect(efGamma)->SetEffectValue(1.8);
}

}  // namespace

TEST(EffectNames, FiftyValuesWithTheirDisplayNames) {
  // The list has one identifier per effect value, from efNone at 0 to efDynamicRange at 49.
  ASSERT_EQ(EffectValueNames().size(), 50u);
  EXPECT_EQ(EffectValueNames()[0], "efNone");
  EXPECT_EQ(EffectValueNames()[23], "efSephia");
  EXPECT_EQ(EffectValueNames()[49], "efDynamicRange");
  std::set<std::string> Display;
  // All 50 display names are distinct, and the out-of-range value 50 yields an empty name.
  for (int E = 0; E < kEffectCount; ++E) Display.insert(EffectEnglishName(TEffect(E)));
  EXPECT_EQ(Display.size(), 50u);
  EXPECT_EQ(EffectEnglishName(efCropToRatio1_1), "Crop to 1:1 (square)");
  EXPECT_EQ(EffectEnglishName(TEffect(50)), "");
  TEffectObject Entry;
  Entry.SetEffect(TEffect(25));
  EXPECT_EQ(Entry._EffectName(), "Color Profile Conversion (ICC/ICM)");
  // _EffectName can be read through the class's property info, but it is not streamed, so it stays
  // out of the stored form.
  const TPropInfo* Name = TEffectObject::StaticClass().FindProp("_EffectName");
  ASSERT_NE(Name, nullptr);
  EXPECT_EQ(Name->GetStr(Entry), "Color Profile Conversion (ICC/ICM)");
  EXPECT_FALSE(Name->Streamed());
}

TEST(EffectObject, DefaultsAndFixedIdentities) {
  TEffectObject A, B;
  EXPECT_EQ(A.Effect(), efNone);
  EXPECT_EQ(A.EffectValue(), 0);
  EXPECT_EQ(A.EffectValue2(), 0);
  EXPECT_FALSE(A.EffectBoolValue());
  EXPECT_EQ(A.EffectStrValue(), "");
  // A new entry needs an image until an effect without pixels is set.
  EXPECT_TRUE(A.NeedsImage());
  EXPECT_EQ(A.CropRect(), (TRect{0, 0, 0, 0}));
  EXPECT_EQ(A.AutoLevelColors()->Count(), 0);
  EXPECT_EQ(A.EffectFrameDesign()->Captions()->Count(), 0);
  EXPECT_EQ(A.EffectFrameDesign()->FrameName(), "(new frame)");
  EXPECT_EQ(A.EffectFrameDesign()->FramingStyle(), frFit);
  // Each entry gets its own GUID. Its parameter sub-objects carry fixed GUIDs that are the same
  // for every entry, and the frame design and its captions report the same one.
  EXPECT_NE(A.GUID(), B.GUID());
  for (const TEffectObject* E : {&A, &B}) {
    EXPECT_EQ(E->ResizeSettings()->GUID(), "{6FF64657-C2C1-4409-9BC1-AF9F30F771FA}");
    EXPECT_EQ(E->EffectFrameDesign()->GUID(), "{BA41E34B-FCE8-4F9A-A8DA-D1A8149F2266}");
    EXPECT_EQ(E->EffectFrameDesign()->Captions()->GUID(), "{BA41E34B-FCE8-4F9A-A8DA-D1A8149F2266}");
    EXPECT_EQ(E->AutoLevelColors()->GUID(), "{67964E05-C340-4C96-972E-AFA721E3F07E}");
    EXPECT_EQ(E->SaveSettings()->GUID(), "{24670E92-719F-4BEC-96A1-8701CDCF9382}");
    EXPECT_EQ(E->SaveSettings()->ICMSettings()->GUID(), "{55453BAF-F902-49AD-8FBD-E2583873B6B2}");
    EXPECT_EQ(E->Properties()->GUID(), "{0537F449-D84D-40F0-B0C2-9F56B0D34687}");
    EXPECT_EQ(E->Properties()->IPTCTags()->GUID(), "{465A967E-5ADB-45DA-9843-ABE6BC3F651E}");
    EXPECT_EQ(E->ICSSettings()->GUID(), "{D6E5ADC3-58C5-4ABF-A944-AFA1F1789529}");
  }
}

TEST(EffectObject, EffectsWithoutPixelsClearNeedsImageForGood) {
  for (TEffect E : {efRename, efIPTC, efRemoveExif}) {
    TEffectObject Entry;
    Entry.SetEffect(E);
    // A file-only effect clears NeedsImage, and switching to a pixel effect afterwards does not
    // set it again.
    EXPECT_FALSE(Entry.NeedsImage()) << EffectValueNames()[E];
    Entry.SetEffect(efBrightness);
    EXPECT_FALSE(Entry.NeedsImage());
  }
  TEffectObjects List;
  // AnyNeedsImage is false for an empty list and turns true once any entry still needs an image,
  // here a new efNone entry.
  EXPECT_FALSE(List.AnyNeedsImage());
  List.AddEffect(efRename);
  List.AddEffect(efIPTC);
  EXPECT_FALSE(List.AnyNeedsImage());
  List.AddEffect(efNone);
  EXPECT_TRUE(List.AnyNeedsImage());
  // AddEffect appends, so the third entry is at index 2.
  EXPECT_EQ(List.Effect(2)->Effect(), efNone);
}

TEST(EffectObject, ACopyKeepsEveryParameter) {
  TEffectObject Crop, Copy;
  Crop.SetEffect(efCrop);
  Crop.SetCropRect({3, 4, 50, 60});
  Crop.SetEffectStrValue("mask");
  Crop.AutoLevelColors()->AddValue(alcGreen, 12);
  Crop.SetEffect(efIPTC);
  Crop.SetEffect(efCrop);
  // Passing through efIPTC cleared NeedsImage, so Assign must copy that cleared state along with
  // the rect, the string and the level list.
  Copy.Assign(&Crop);
  EXPECT_EQ(Copy.Effect(), efCrop);
  EXPECT_EQ(Copy.CropRect(), (TRect{3, 4, 50, 60}));
  EXPECT_FALSE(Copy.NeedsImage());
  EXPECT_EQ(Copy.EffectStrValue(), "mask");
  ASSERT_EQ(Copy.AutoLevelColors()->Count(), 1);
  EXPECT_EQ(Copy.AutoLevelColors()->GetValue(0)->Value(), 12);
  EXPECT_EQ(Copy.ResizeSettings()->GUID(), "{6FF64657-C2C1-4409-9BC1-AF9F30F771FA}");
}

TEST(EffectListModel, BinaryAndTextFormsRoundTripByteForByte) {
  TEffectListModel Model;
  FillList(Model);
  const std::vector<uint8_t> Binary = Model.ToBinary();
  std::string Text;
  Model.SaveToText(Text);
  // The text form names effects by their identifiers, not by numbers.
  EXPECT_NE(Text.find("Effect = efSephia"), std::string::npos) << Text;

  TEffectListModel FromBinary;
  FromBinary.ReadStoredForm(Binary);
  // FillList adds seven entries.
  ASSERT_EQ(FromBinary.Effects()->Count(), 7);
  EXPECT_EQ(FromBinary.ToBinary(), Binary);
  EXPECT_EQ(FromBinary.Effects()->Effect(0)->EffectValue(), 20.5);
  EXPECT_EQ(FromBinary.Effects()->Effect(1)->AutoLevelColors()->GetValue(1)->Value(), 60);
  EXPECT_FALSE(FromBinary.Effects()->Effect(2)->NeedsImage());
  EXPECT_EQ(FromBinary.Effects()->Effect(3)->ResizeSettings()->Height(), -2);
  // GUIDs survive the binary form, so a list that is read back keeps the identities of the written
  // one.
  EXPECT_EQ(FromBinary.Effects()->Effect(0)->GUID(), Model.Effects()->Effect(0)->GUID());

  TEffectListModel FromText;
  FromText.LoadFromText(Text);
  EXPECT_EQ(FromText.ToBinary(), Binary);
  std::string Again;
  FromText.SaveToText(Again);
  // Writing, reading and writing the text again gives the same text.
  EXPECT_EQ(Again, Text);
}

TEST(EffectListModel, FilesRoundTripCompressedAndPlain) {
  const std::string File = testing::TempDir() + "efflist-roundtrip.vel";
  TEffectListModel Model;
  FillList(Model);
  for (bool Compressed : {false, true}) {
    Model.SaveToFile(File, Compressed);
    TEffectListModel Loaded;
    // Load must be given the same Compressed flag as the save. Each mode is checked by comparing
    // the binary forms.
    Loaded.LoadFromFile(File, Compressed);
    EXPECT_EQ(Loaded.ToBinary(), Model.ToBinary());
  }
  std::remove(File.c_str());
}

TEST(EffectListModel, EntriesOfUnknownEffectsAreSkippedWithAWarning) {
  TEffectListModel Model;
  Model.Effects()->AddEffect(efBrightness)->SetEffectValue(10);
  Model.Effects()->AddEffect(efNegative);
  Model.Effects()->AddEffect(efContrast)->SetEffectValue(-7);
  std::string Text;
  Model.SaveToText(Text);
  struct Case {
    const char* Replacement;
    const char* Named;
  };
  for (const Case& C : {Case{"Effect = efFutureEffect", "efFutureEffect"},
                        Case{"Effect = 57", "57"}, Case{"Effect = -1", "-1"}}) {
    std::string Changed = Text;
    // Replaces the middle entry's effect with an unknown identifier, a number past the range, or a
    // negative number.
    Changed.replace(Changed.find("Effect = efNegative"), std::string("Effect = efNegative").size(),
                    C.Replacement);
    WarningCatcher Warnings;
    TEffectListModel Loaded;
    Loaded.LoadFromText(Changed);
    // Only the unknown entry is dropped. Its neighbours load with their values, and exactly one
    // warning names the bad value.
    ASSERT_EQ(Loaded.Effects()->Count(), 2) << C.Replacement;
    EXPECT_EQ(Loaded.Effects()->Effect(0)->Effect(), efBrightness);
    EXPECT_EQ(Loaded.Effects()->Effect(1)->Effect(), efContrast);
    EXPECT_EQ(Loaded.Effects()->Effect(1)->EffectValue(), -7);
    ASSERT_EQ(Warnings.Texts.size(), 1u);
    EXPECT_NE(Warnings.Texts[0].find(C.Named), std::string::npos) << Warnings.Texts[0];
  }
}

TEST(EffectListModel, OtherBadValuesStillFailTheRead) {
  TEffectListModel Model;
  Model.Effects()->AddEffect(efBrightness);
  std::string Text;
  Model.SaveToText(Text);
  // 21 is the length of "Effect = efBrightness". A quoted string is no effect value at all, so the
  // read must throw.
  Text.replace(Text.find("Effect = efBrightness"), 21, "Effect = 'text'");
  TEffectListModel Loaded;
  // The model already holds an entry before the read, so the checks below show that a failed read
  // leaves the previous list in place.
  Loaded.Effects()->AddEffect(efGamma);
  EXPECT_THROW(Loaded.LoadFromText(Text), std::exception);
  ASSERT_EQ(Loaded.Effects()->Count(), 1);  // the model is as it was
  EXPECT_EQ(Loaded.Effects()->Effect(0)->Effect(), efGamma);
}

// --- Dispatch ---

TEST(EffectExecute, NothingWithoutAnItemAndNothingForTheEffectsWithoutOperation) {
  TEffectObject Entry;
  Entry.SetEffect(efNegative);
  // With a null item, Execute does nothing.
  Entry.Execute(nullptr, nullptr);
  // Execute has no operation for these effects: the pixels stay as they were and OnEffectApplied
  // never fires.
  for (TEffect E : {efNone, efRedEye, efRemoveExif, efDynamicRange}) {
    TImageItem Item;
    Noise(Item, 5, 3);
    const auto Before = Bytes(*Item.Graphic());
    TEffectProcessor P;
    int Events = 0;
    P.OnEffectApplied = [&](TImageItem*) { ++Events; };
    Entry.SetEffect(E);
    Entry.Execute(&Item, &P);
    EXPECT_EQ(Bytes(*Item.Graphic()), Before);
    EXPECT_EQ(Events, 0);
  }
}

TEST(EffectExecute, BrightnessZeroFiresNothingContrastZeroFires) {
  TImageItem Item;
  Noise(Item, 5, 3);
  TEffectProcessor P;
  int Events = 0;
  P.OnEffectApplied = [&](TImageItem*) { ++Events; };
  TEffectObject Entry;
  Entry.SetEffect(efBrightness);
  Entry.SetEffectValue(0.9);  // truncated to 0
  Entry.Execute(&Item, &P);
  EXPECT_EQ(Events, 0);
  Entry.SetEffect(efContrast);
  // Contrast also truncates -0.9 to 0, yet it still fires one event, unlike brightness.
  Entry.SetEffectValue(-0.9);
  Entry.Execute(&Item, &P);
  EXPECT_EQ(Events, 1);
}

// Each entry gives what the operation gives with the entry's arguments.
struct DispatchCase {
  TEffect Effect;
  double Value;
  std::function<void(TEffectProcessor&, TImageItem&)> Direct;
};

// The entry's value is truncated toward zero before the call, as 20.9 to 20 and -30.7 to -30.
// Gamma and Gaussian blur get the fractional value, and some operations get fixed extra arguments.
TEST(EffectExecute, EntriesCallTheirOperationWithTruncatedValues) {
  const std::vector<DispatchCase> Cases = {
      {efBrightness, 20.9, [](auto& P, auto& I) { P.Brightness(I, 20); }},
      {efContrast, -30.7, [](auto& P, auto& I) { P.Contrast(I, -30); }},
      {efGamma, 1.7, [](auto& P, auto& I) { P.Gamma(I, 1.7); }},
      {efLighten, -1.5, [](auto& P, auto& I) { P.Lighten(I, -1); }},
      {efFillFlash, 99.9, [](auto& P, auto& I) { P.FillFlash(I, 99); }},
      {efDarkenBackground, 120.2, [](auto& P, auto& I) { P.DarkenBackground(I, 120); }},
      {efAutoColorCorrection, 77.7, [](auto& P, auto& I) { P.AutoColorCorrection(I, 77, 0); }},
      {efEnrichShadow, 40.4, [](auto& P, auto& I) { P.EnrichShadow(I, 40); }},
      {efHighKey, 90.9, [](auto& P, auto& I) { P.HighKey(I, 90); }},
      {efGlamour, 35.5, [](auto& P, auto& I) { P.Glamour(I, 35); }},
      {efEnhContrast, 0, [](auto& P, auto& I) { P.EnhContrast(I); }},
      {efSharpen, 3.3, [](auto& P, auto& I) { P.Sharpen(I, 3); }},
      {efSmooth, 2.2, [](auto& P, auto& I) { P.Smooth(I, 2); }},
      {efGaussianBlur, 2.5, [](auto& P, auto& I) { P.GaussianBlur(I, true, 2.5, true); }},
      {efGray, 2.9, [](auto& P, auto& I) { P.Gray(I, 2); }},
      {efSaturate, 2.8, [](auto& P, auto& I) { P.Saturate(I, 2); }},
      {efAutoFix, 0, [](auto& P, auto& I) { P.AutoFix(I); }},
      {efNegative, 0, [](auto& P, auto& I) { P.Negative(I); }},
      {efAutoLevels, -5.5,
       [](auto& P, auto& I) {
         // The entry holds no level values, so an empty TAutoLevelColorValues must give the same
         // result.
         TAutoLevelColorValues Levels(nullptr, "L");
         P.AutoLevels(I, -5, &Levels);
       }},
  };
  for (const DispatchCase& C : Cases) {
    // Both items get the same noise, so any byte difference comes from the dispatch.
    TImageItem ByEntry, ByCall;
    Noise(ByEntry, 11, 7);
    Noise(ByCall, 11, 7);
    TEffectObject Entry;
    Entry.SetEffect(C.Effect);
    Entry.SetEffectValue(C.Value);
    TEffectProcessor P;
    Entry.Execute(&ByEntry, &P);
    C.Direct(P, ByCall);
    EXPECT_EQ(Bytes(*ByEntry.Graphic()), Bytes(*ByCall.Graphic())) << EffectValueNames()[C.Effect];
  }
}

TEST(EffectExecute, LevelListsOfTheEntryReachTheOperation) {
  TImageItem ByEntry, ByCall;
  Noise(ByEntry, 7, 5);
  Noise(ByCall, 7, 5);
  TEffectObject Entry;
  Entry.SetEffect(efColorCorrection);
  Entry.AutoLevelColors()->AddValue(alcGreen, -40);
  Entry.Execute(&ByEntry, nullptr);  // through a temporary processor
  TEffectProcessor P;
  P.ColorCorrection(ByCall, *Entry.AutoLevelColors());
  EXPECT_EQ(Bytes(*ByEntry.Graphic()), Bytes(*ByCall.Graphic()));
  // An object that is no processor is handled like no processor: the effect still runs and matches
  // a direct Sephia call.
  TObject NotAProcessor;
  Entry.SetEffect(efSephia);
  Entry.Execute(&ByEntry, &NotAProcessor);
  P.Sephia(ByCall, *Entry.AutoLevelColors());
  EXPECT_EQ(Bytes(*ByEntry.Graphic()), Bytes(*ByCall.Graphic()));
}

TEST(EffectExecute, ValuesThatAreNoNumberAreRefusedByName) {
  TImageItem Item;
  Noise(Item, 3, 3);
  const auto Before = Bytes(*Item.Graphic());
  TEffectObject Entry;
  // NaN, infinity and 1e12 must all make Execute throw with a message that names EffectValue.
  for (double Bad : {std::nan(""), double(INFINITY), 1e12}) {
    Entry.SetEffect(efBrightness);
    Entry.SetEffectValue(Bad);
    try {
      Entry.Execute(&Item, nullptr);
      ADD_FAILURE() << Bad;
    } catch (const std::exception& E) {
      EXPECT_NE(std::string(E.what()).find("EffectValue"), std::string::npos) << E.what();
    }
  }
  // Gamma takes the value without truncation, yet it refuses NaN too. None of the refused calls
  // may touch the pixels.
  Entry.SetEffect(efGamma);
  Entry.SetEffectValue(std::nan(""));
  EXPECT_THROW(Entry.Execute(&Item, nullptr), std::exception);
  EXPECT_EQ(Bytes(*Item.Graphic()), Before);
}

// --- Stored lists on disk ---

namespace {
// Reads a stored list from the effects/lists folder of the test data into a byte vector.
std::vector<uint8_t> FileBytes(const std::string& Name) {
  TMemoryStream S;
  S.LoadFromFile(std::string(VEV_TEST_DATA) + "/effects/lists/" + Name);
  return S.Data();
}
}  // namespace

TEST(EffectListFiles, StoredListsReadAndWriteTheSameBytes) {
  // recipe: auto levels -10, sepia 120/100/70, contrast -15.
  TEffectListModel Binary;
  Binary.ReadStoredForm(FileBytes("recipe.bin"));
  ASSERT_EQ(Binary.Effects()->Count(), 3);
  EXPECT_EQ(Binary.Effects()->Effect(1)->Effect(), efSephia);
  EXPECT_EQ(Binary.Effects()->Effect(1)->AutoLevelColors()->GetValue(2)->Value(), 70);
  EXPECT_EQ(Binary.Effects()->Effect(2)->EffectValue(), -15);
  // Writing the list that was read must reproduce the file byte for byte.
  EXPECT_EQ(Binary.ToBinary(), FileBytes("recipe.bin"));

  const std::vector<uint8_t> Text = FileBytes("recipe.txt");
  TEffectListModel FromText;
  FromText.LoadFromText(std::string(Text.begin(), Text.end()));
  std::string Again;
  FromText.SaveToText(Again);
  EXPECT_EQ(Again, std::string(Text.begin(), Text.end()));
  // The text file and the binary file describe the same list.
  EXPECT_EQ(FromText.ToBinary(), FileBytes("recipe.bin"));
}

TEST(EffectListFiles, ACompressedListReadsAsItsPlainForm) {
  // recipe-compressed.bin: recipe.bin deflated by zlib (level 1).
  TEffectListModel Model;
  // The true flag makes LoadFromFile inflate the file before reading it.
  Model.LoadFromFile(std::string(VEV_TEST_DATA) + "/effects/lists/recipe-compressed.bin", true);
  ASSERT_EQ(Model.Effects()->Count(), 3);
  EXPECT_EQ(Model.ToBinary(), FileBytes("recipe.bin"));
}

TEST(EffectListFiles, AListNamingAnUnknownEffectLoadsWithoutIt) {
  WarningCatcher Warnings;
  TEffectListModel Model;
  // Without the flag, the file is read as a plain text list. It names one unknown effect besides
  // auto levels and contrast.
  Model.LoadFromFile(std::string(VEV_TEST_DATA) + "/effects/lists/recipe-unknown-effect.txt");
  ASSERT_EQ(Model.Effects()->Count(), 2);
  EXPECT_EQ(Model.Effects()->Effect(0)->Effect(), efAutoLevels);
  EXPECT_EQ(Model.Effects()->Effect(1)->Effect(), efContrast);
  ASSERT_EQ(Warnings.Texts.size(), 1u);
  // The warning quotes the skipped name exactly.
  EXPECT_EQ(Warnings.Texts[0], "Unknown effect \"efRetroGlow\" skipped");
}
