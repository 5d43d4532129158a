// vev-cli effects and vev-cli apply: effect names, lists read from model
// files and given inline (in the order given), every effect run through the
// command, and the photo's metadata kept as the window's save keeps it.
#include "tools/CliEffects.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CommandOutput.h"
#include "PeerRequirement.h"
#include "effects/EffectList.h"
#include "effects/EffectProcessor.h"
#include "effects/ProgramStartup.h"
#include "raster/DibGraphic.h"
#include "raster/GraphicRegistry.h"
#include "raster/RasterRoutines.h"
#include "tools/Cli.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

// Shares one TProgramUnits across the suite. Each test gets a per-process temporary folder holding
// a freshly drawn 23x17 in.png of random colours.
class CliEffects : public ::testing::Test {
 protected:
  // Created before the first test of the suite and destroyed after the last, so it stays alive
  // through every test.
  static void SetUpTestSuite() { Units = std::make_unique<TProgramUnits>(); }
  static void TearDownTestSuite() { Units.reset(); }
  static inline std::unique_ptr<TProgramUnits> Units;

  void SetUp() override {
    // The process id keeps test processes running at the same time from sharing a folder.
    Dir = fs::temp_directory_path() / ("vev-cli-effects-test-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    auto G = CreateDibGraphic("in.png");
    G->NewImage(23, 17, ifTrueColor, nullptr, 0, 0);
    // The fixed seed gives the same picture on every run. The mask keeps 24 bits of each number as
    // the pixel colour.
    std::mt19937 Rng(11);
    for (int Y = 0; Y < 17; ++Y)
      for (int X = 0; X < 23; ++X) G->SetPixel(X, Y, Rng() & 0xFFFFFF);
    G->SaveToFile(File("in.png"));
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string File(const std::string& Name) const { return (Dir / Name).string(); }

  // RunCli runs in process against string streams. Both streams are emptied first so each call's
  // output stands alone.
  int Run(std::vector<std::string> Args) {
    Out.str("");
    Err.str("");
    return RunCli(Args, Out, Err);
  }

  // Loads Name with the graphic chosen from its file name, then assigns it to a TDibGraphic.
  // Pictures saved in different formats therefore compare as the same raw buffer of ImageSize
  // bytes.
  std::vector<uint8_t> Pixels(const std::string& Name) {
    auto G = CreateDibGraphic(Name);
    G->LoadFromFile(File(Name));
    TDibGraphic True;
    True.Assign(G.get());
    return {True.Bits(), True.Bits() + True.ImageSize()};
  }

  // The picture of in.png after Steps, saved as Name.
  void Expected(const std::string& Name,
                const std::function<void(TEffectProcessor&, TImageItem&)>& Steps) {
    TImageItem Item;
    auto Source = CreateDibGraphic("in.png");
    Source->LoadFromFile(File("in.png"));
    Item.ReplaceGraphic(std::move(Source));
    TEffectProcessor P;
    Steps(P, Item);
    auto G = CreateDibGraphic(Name);
    // Saved through a graphic made for Name, so the reference passes through the same file format
    // as the command output it is compared with.
    G->Assign(Item.Graphic());
    G->SaveToFile(File(Name));
  }

  fs::path Dir;
  std::ostringstream Out, Err;
};

}  // namespace

TEST(EffectCommandNames, WordsInLowerCaseJoinedByDashes) {
  // Each name is the effect's words in lower case joined by dashes, with digit groups split the
  // same way: CropToRatio2_3 gives "crop-to-ratio-2-3".
  const std::pair<TEffect, const char*> Cases[] = {{efBrightness, "brightness"},
                                                   {efRotateRight, "rotate-right"},
                                                   {efCropToRatio2_3, "crop-to-ratio-2-3"},
                                                   {efCropToRatio9_16, "crop-to-ratio-9-16"},
                                                   {efICSColors, "ics-colors"},
                                                   {efIPTC, "iptc"},
                                                   {efAutoFix, "auto-fix"},
                                                   {efEnhContrast, "enh-contrast"},
                                                   {efDynamicRange, "dynamic-range"}};
  for (const auto& [Effect, Name] : Cases) EXPECT_EQ(EffectCommandName(Effect), Name);
  std::set<std::string> All;
  // Collecting the names of every value from 0 to kEffectCount into a set proves there are 50
  // names and that no two effects share one.
  for (int E = 0; E < kEffectCount; ++E) All.insert(EffectCommandName(TEffect(E)));
  EXPECT_EQ(All.size(), 50u);
}

TEST(EffectCommandNames, ValuesAreReadByTheEffectsKind) {
  TEffectObjects List;
  // Each kind parses its own syntax: one number, three levels, a value plus levels, a rectangle,
  // WIDTHxHEIGHT, or nothing at all.
  EXPECT_EQ(AddEffectFromText(List, "brightness=-20.5")->EffectValue(), -20.5);
  TEffectObject* Sepia = AddEffectFromText(List, "sephia=120,100,70");
  ASSERT_EQ(Sepia->AutoLevelColors()->Count(), 3);
  EXPECT_EQ(Sepia->AutoLevelColors()->GetValue(2)->Color(), alcBlue);
  EXPECT_EQ(Sepia->AutoLevelColors()->GetValue(2)->Value(), 70);
  // The first number becomes the effect value and the remaining three become the colour levels.
  TEffectObject* Levels = AddEffectFromText(List, "auto-levels=-10,5,0,-5");
  EXPECT_EQ(Levels->EffectValue(), -10);
  EXPECT_EQ(Levels->AutoLevelColors()->Count(), 3);
  EXPECT_EQ(AddEffectFromText(List, "crop=1,2,30,40")->CropRect(), (TRect{1, 2, 30, 40}));
  EXPECT_EQ(AddEffectFromText(List, "resize=640x480")->ResizeSettings()->Height(), 480);
  EXPECT_EQ(AddEffectFromText(List, "rotate-right")->Effect(), efRotateRight);
  // Empty, non-numeric and non-finite values, wrong counts, a value given to an effect that takes
  // none, and unknown names all throw EUsage.
  for (const char* Bad :
       {"brightness=", "brightness=abc", "brightness=nan", "negative=3", "sephia=1,2",
        "auto-levels=1,2", "crop=1,2,3", "resize=640", "no-such-effect", "gamma=inf"})
    EXPECT_THROW(AddEffectFromText(List, Bad), EUsage) << Bad;
}

TEST_F(CliEffects, EffectsListsEveryEffectWithItsValue) {
  // One line per effect. Index 25 must name ics-colors with its title, and index 1 must show its
  // value's percent range.
  ASSERT_EQ(Run({"effects"}), kExitOk);
  std::istringstream Lines(Out.str());
  std::vector<std::string> All;
  for (std::string Line; std::getline(Lines, Line);) All.push_back(Line);
  ASSERT_EQ(All.size(), 50u);
  EXPECT_NE(All[25].find("ics-colors"), std::string::npos);
  EXPECT_NE(All[25].find("Color Profile Conversion (ICC/ICM)"), std::string::npos);
  EXPECT_NE(All[1].find("VALUE: percent -100..100"), std::string::npos);
  // Any argument after "effects" is a usage error.
  EXPECT_EQ(Run({"effects", "extra"}), kExitUsage);
}

// The same two effects are given in both orders, with -o before and after them and with both
// --effect spellings. Each output must match its reference, and the two outputs must differ, which
// proves the given order is kept.
TEST_F(CliEffects, InlineEffectsRunInTheOrderGiven) {
  ASSERT_EQ(Run({"apply", File("in.png"), "-o", File("a.png"), "--effect", "brightness=20",
                 "--effect=negative"}),
            kExitOk)
      << Err.str();
  ASSERT_EQ(Run({"apply", File("in.png"), "--effect", "negative", "--effect", "brightness=20", "-o",
                 File("b.png")}),
            kExitOk)
      << Err.str();
  Expected("ea.png", [](auto& P, auto& I) {
    P.Brightness(I, 20);
    P.Negative(I);
  });
  Expected("eb.png", [](auto& P, auto& I) {
    P.Negative(I);
    P.Brightness(I, 20);
  });
  EXPECT_EQ(Pixels("a.png"), Pixels("ea.png"));
  EXPECT_EQ(Pixels("b.png"), Pixels("eb.png"));
  EXPECT_NE(Pixels("a.png"), Pixels("b.png"));
}

TEST_F(CliEffects, StoredListsRunBeforeTheInlineEffects) {
  // The list is saved once plain and once compressed, and apply must read both forms.
  for (bool Compressed : {false, true}) {
    TEffectListModel Model;
    Model.Effects()->AddEffect(efContrast)->SetEffectValue(30);
    TEffectObject* Balance = Model.Effects()->AddEffect(efColorCorrection);
    Balance->AutoLevelColors()->AddValue(alcRed, -20);
    Model.SaveToFile(File("list.vel"), Compressed);
    // The first file argument is the stored list. Its entries run before the --effect ones, which
    // is the order the Expected steps follow.
    ASSERT_EQ(Run({"apply", File("list.vel"), File("in.png"), "-o", File("out.bmp"), "--effect",
                   "saturate=2"}),
              kExitOk)
        << Err.str();
    Expected("expected.bmp", [&](auto& P, auto& I) {
      P.Contrast(I, 30);
      P.ColorCorrection(I, *Balance->AutoLevelColors());
      P.Saturate(I, 2);
    });
    EXPECT_EQ(Pixels("out.bmp"), Pixels("expected.bmp"));
  }
}

TEST_F(CliEffects, ApplyRefusesWhatItCannotDo) {
  struct Case {
    std::vector<std::string> Args;
    int Code;
    std::string Message;
  } Cases[] = {
      {{"apply", File("in.png"), "-o", File("o.png")}, kExitUsage, "apply takes LIST IN"},
      {{"apply", File("in.png"), "--effect", "negative"}, kExitUsage, "needs an output file"},
      {{"apply", File("in.png"), "-o", File("o.png"), "--effect", "sparkle"},
       kExitUsage,
       "unknown effect \"sparkle\""},
      {{"apply", File("in.png"), "-o", File("o.png"), "--effect", "brightness=x"},
       kExitUsage,
       "brightness takes percent"},
      {{"apply", File("missing.vel"), File("in.png"), "-o", File("o.png")},
       kExitFailure,
       "Cannot read the effect list"},
      {{"apply", File("in.png"), File("in.png"), "-o", File("o.png")},
       kExitFailure,
       "Cannot read the effect list"},
      {{"apply", File("no.png"), "-o", File("o.png"), "--effect", "negative"},
       kExitFailure,
       "no such file"},
      // Pixel counts and levels beyond 32 bits are refused, not wrapped.
      {{"apply", File("in.png"), "-o", File("o.png"), "--effect", "crop=1e20,0,5,5"},
       kExitUsage,
       "crop takes LEFT,TOP,RIGHT,BOTTOM in pixels, not \"1e20,0,5,5\""},
      {{"apply", File("in.png"), "-o", File("o.png"), "--effect", "resize=5x-3e9"},
       kExitUsage,
       "resize takes WIDTHxHEIGHT in pixels, not \"5x-3e9\""},
      {{"apply", File("in.png"), "-o", File("o.png"), "--effect", "sephia=100,1e10,70"},
       kExitUsage,
       "sephia takes RED,GREEN,BLUE levels"},
  };
  // Each case must give its exit code and put its message somewhere on the error stream.
  for (const Case& C : Cases) {
    EXPECT_EQ(Run(C.Args), C.Code) << C.Message;
    EXPECT_NE(Err.str().find(C.Message), std::string::npos) << Err.str();
  }
  // No refused command may leave an output file behind.
  EXPECT_FALSE(fs::exists(File("o.png")));
}

TEST_F(CliEffects, EveryEffectRunsThroughApply) {
  // The effects that work on files (rename, save, reload) get a value that
  // keeps them inside the test folder; crop gets a rectangle inside the picture.
  for (int E = 0; E < kEffectCount; ++E) {
    const TEffect Effect = TEffect(E);
    // Each effect starts from a fresh copy, because the file effects may rename or change the
    // working file.
    fs::copy_file(File("in.png"), File("work.png"), fs::copy_options::overwrite_existing);
    std::string Argument = EffectCommandName(Effect);
    if (Effect == efRename || Effect == efSave) Argument += "=renamed.png";
    if (Effect == efLoad) Argument += "=" + File("in.png");
    if (Effect == efCrop) Argument += "=2,1,21,16";
    const int Code = Run({"apply", File("work.png"), "-o", File("out.png"), "--effect", Argument});
    // A failing effect is accepted only when the error stream says "not available".
    if (Code != kExitOk) {
      // Only operations that are not part of this build may refuse, saying so.
      EXPECT_NE(Err.str().find("not available"), std::string::npos)
          << Argument << ": " << Err.str();
      continue;
    }
    EXPECT_TRUE(fs::exists(File("out.png"))) << Argument;
    // The pixel effects give what their list entry gives run on its own.
    if (!(Effect >= efRename && Effect <= efLoad)) {
      Expected("expected.png", [&](TEffectProcessor& P, TImageItem& Item) {
        TEffectObject Entry;
        Entry.SetEffect(Effect);
        // Uses the same rectangle given to crop above, so the crop reference is cut exactly as the
        // command cut it.
        Entry.SetCropRect({2, 1, 21, 16});
        Entry.Execute(&Item, &P);
      });
      EXPECT_EQ(Pixels("out.png"), Pixels("expected.png")) << Argument;
    }
    // Removed so the next effect's exists check cannot be met by this effect's output.
    fs::remove(File("out.png"));
  }
}

TEST_F(CliEffects, ThePhotosMetadataIsKept) {
  // exiftool is probed only once per process, and the test is skipped without it.
  static const bool Have = std::system("exiftool -ver >/dev/null 2>&1") == 0;
  VEV_REQUIRE_PEER(Have, "exiftool");
  const std::string Source = std::string(VEV_TEST_DATA) + "/metadata/corpus/canon_eos5d_ii.jpg";
  ASSERT_EQ(Run({"apply", Source, "-o", File("out.jpg"), "--effect", "gamma=1.5"}), kExitOk)
      << Err.str();
  const std::string Read = "exiftool -s3 -EXIF:Make -EXIF:Model ";
  // Make and Model read by exiftool must be the same in the output as in the source.
  EXPECT_EQ(test::CommandOutput(Read + "'" + File("out.jpg") + "'"),
            test::CommandOutput(Read + "'" + Source + "'"));
  // The non-empty check stops the equality above from passing when both sides are empty.
  EXPECT_NE(test::CommandOutput(Read + "'" + File("out.jpg") + "'"), "");
}
