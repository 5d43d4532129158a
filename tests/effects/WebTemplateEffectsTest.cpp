// The web templates' effect lists, installed at start-up, and the web copies
// that run them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "effects/EffectList.h"
#include "effects/ProgramStartup.h"
#include "formats/JpegGraphic.h"
#include "formats/PngGraphic.h"
#include "model/HTMLTemplate.h"
#include "model/ImageItem.h"
#include "model/ResizeSettings.h"
#include "model/core/ComponentStream.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

// Whether two colours differ by at most 24 in each channel (JPEG is lossy).
bool Near(uint32_t A, uint32_t B) {
  // Checks only the three low bytes of each packed colour, one per shift; for example 0xE8FF10
  // against 0xFFFF00 differs by 23, 0 and 16, so it counts as near, while a 25 gap in any channel
  // does not.
  for (int Shift : {0, 8, 16})
    if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > 24) return false;
  return true;
}

// Each run gets its own temp folder, named by process id, with locale and web subfolders. The
// settings file, locale folder and executable folder all point into it, so program start-up writes
// nowhere else, and TearDown deletes it all.
class WebTemplateEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("vev-web-effects-" + std::to_string(::getpid()));
    fs::create_directories(Dir / "locale");
    fs::create_directories(Dir / "web");
    Options.SettingsFile = (Dir / "settings.sqlite").string();
    Options.LocaleFolder = (Dir / "locale").string();
    Options.Environment.ExecutableFolder = Dir.string();
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Dir;
  TProgramStartOptions Options;
};

TEST_F(WebTemplateEffects, TemplatesHoldEffectListsOnlyWhileTheProgramRuns) {
  {
    // Units lives only for this block, and the lists are checked while it exists; After below is
    // built once it has been destroyed.
    const TProgramUnits Units(Options);
    THTMLTemplate Template;
    auto* Pre = dynamic_cast<TEffectObjects*>(Template.PreBatchEffects());
    auto* Batch = dynamic_cast<TEffectObjects*>(Template.BatchEffects());
    ASSERT_NE(Pre, nullptr);
    ASSERT_NE(Batch, nullptr);
    // Comparing through the common base shows the template hands out two separate list objects,
    // not one list twice.
    EXPECT_NE(static_cast<TPublishedObject*>(Pre), static_cast<TPublishedObject*>(Batch));
    Batch->AddEffect(efBrightness)->SetEffectValue(25);
    Batch->AddEffect(efNegative);
    // The lists are stored with the template.
    THTMLTemplate Back;
    // A binary round trip must keep both batch effects in order, with brightness value 25, and
    // keep the pre-batch list empty.
    ReadObjectFromBinary(WriteObjectToBinary(Template, "Template"), Back);
    auto* BackBatch = dynamic_cast<TEffectObjects*>(Back.BatchEffects());
    ASSERT_NE(BackBatch, nullptr);
    ASSERT_EQ(BackBatch->Count(), 2);
    EXPECT_EQ(BackBatch->Effect(0)->Effect(), efBrightness);
    EXPECT_EQ(BackBatch->Effect(0)->EffectValue(), 25);
    EXPECT_EQ(BackBatch->Effect(1)->Effect(), efNegative);
    EXPECT_EQ(dynamic_cast<TEffectObjects*>(Back.PreBatchEffects())->Count(), 0);
  }
  const THTMLTemplate After;
  // With no program units alive, a new template gets no effect lists at all.
  EXPECT_EQ(After.PreBatchEffects(), nullptr);
  EXPECT_EQ(After.BatchEffects(), nullptr);
}

TEST_F(WebTemplateEffects, AWebCopyRunsTheTemplatesEffectsInOrder) {
  const TProgramUnits Units(Options);
  // Left half red, right half blue.
  const std::string Photo = (Dir / "photo.png").string();
  {
    TPngGraphic Png;
    // A 40x20 true-colour picture at 72 dpi; its left half, x 0 to 19, is red.
    Png.NewImage(40, 20, ifTrueColor, nullptr, 72, 72);
    for (int Y = 0; Y < 20; ++Y)
      for (int X = 0; X < 40; ++X) Png.SetPixel(X, Y, X < 20 ? 0xFF0000 : 0x0000FF);
    Png.SaveToFile(Photo);
  }
  THTMLTemplate Template;
  auto* Pre = dynamic_cast<TEffectObjects*>(Template.PreBatchEffects());
  auto* Batch = dynamic_cast<TEffectObjects*>(Template.BatchEffects());
  ASSERT_NE(Batch, nullptr);
  Pre->AddEffect(efFlipHorizontal);  // blue left, red right
  Batch->AddEffect(efNegative);      // then yellow left, cyan right
  TImageItem Item;
  Item.SetFileName(Photo);
  TResizeSettings Own;
  // Own size keeps the copy at 40x20, which WriteWebCopy reports through Size.
  Own.SetWidth(TResizeSettings::kOwnSize);
  std::string Name, Size;
  // The pre-batch list runs before the batch list, so the flip comes first and the negative
  // second; the written file's path comes back in Name.
  Item.WriteWebCopy((Dir / "web").string(), nullptr, Name, 0, false, false, Own, Size,
                    Template.PreBatchEffects(), "", "", Template.BatchEffects());
  EXPECT_EQ(Size, "40x20");
  TJpegGraphic Out;
  Out.LoadFromFile(Name);
  // (5,10) and (34,10) lie well inside each half, away from the middle edge that JPEG smears; the
  // expected colours are blue and red negated, and the top byte is masked off before comparing.
  EXPECT_TRUE(Near(Out.GetPixel(5, 10) & 0xFFFFFF, 0xFFFF00)) << std::hex << Out.GetPixel(5, 10);
  EXPECT_TRUE(Near(Out.GetPixel(34, 10) & 0xFFFFFF, 0x00FFFF)) << std::hex << Out.GetPixel(34, 10);
  // The item's own file and picture are untouched.
  TPngGraphic Again;
  // Reloading the PNG from disk shows the source file still has red on the left.
  Again.LoadFromFile(Photo);
  EXPECT_EQ(Again.GetPixel(5, 10) & 0xFFFFFF, 0xFF0000u);
  EXPECT_TRUE(Item.Graphic()->IsEmpty());
}

}  // namespace
}  // namespace vev
