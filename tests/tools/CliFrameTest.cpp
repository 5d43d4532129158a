// vev-cli frame and --effect frame=DESIGN: a design file's design put around
// a picture, the same bytes as the Frame operation, and clear refusals.
#include "tools/CliFrame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "effects/EffectProcessor.h"
#include "effects/ProgramStartup.h"
#include "raster/DibGraphic.h"
#include "raster/GraphicRegistry.h"
#include "tools/Cli.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary directory holding in.png (a 31 x 19 true-colour gradient),
// designs.fmd with "Plain" saved first and "Round" second, and empty.fmd holding no design.
class CliFrame : public ::testing::Test {
 protected:
  // One TProgramUnits lives for the whole suite, created before the first test and reset after the
  // last, so every test runs with it in place.
  static void SetUpTestSuite() { Units = std::make_unique<TProgramUnits>(); }
  static void TearDownTestSuite() { Units.reset(); }
  static inline std::unique_ptr<TProgramUnits> Units;

  void SetUp() override {
    // The process id in the name keeps concurrent test runs from sharing files.
    Dir = fs::temp_directory_path() / ("vev-cli-frame-test-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    auto G = CreateDibGraphic("in.png");
    G->NewImage(31, 19, ifTrueColor, nullptr, 0, 0);
    // Red rises by 8 per column, green by 13 per row and blue stays 0x40, so a shifted or mirrored
    // picture cannot match; pixel (2, 1) is 16 << 16 | 13 << 8 | 0x40 = 0x100D40.
    for (int Y = 0; Y < 19; ++Y)
      for (int X = 0; X < 31; ++X) G->SetPixel(X, Y, (X * 8) << 16 | (Y * 13) << 8 | 0x40);
    G->SaveToFile(File("in.png"));
    TFrameDesignModel Model;
    TFrameDesign* Plain = Model.Designs()->AddDesign();
    Plain->SetFrameName("Plain");
    // Additive framing with one framer of size 10 makes the picture larger, as
    // FramesWithTheFirstOrTheNamedDesign checks.
    Plain->SetFramingStyle(frAdditive);
    Plain->AddFramer()->SetFrameSize(10);
    TFrameDesign* Round = Model.Designs()->AddDesign();
    Round->SetFrameName("Round");
    TFramer* L = Round->AddFramer();
    // The circle framer with a drop shadow yields a picture the test expects to keep the source's
    // width.
    L->SetFrameStyle(fsCircle);
    L->SetFrameColor(RGB(200, 10, 10));
    L->SetDropShadow(true);
    Model.SaveToFile(File("designs.fmd"), false);
    TFrameDesignModel Empty;
    Empty.SaveToFile(File("empty.fmd"), false);
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string File(const std::string& Name) const { return (Dir / Name).string(); }

  // Both streams are emptied first, so Err holds only this run's messages when a test searches it.
  int Run(std::vector<std::string> Args) {
    Out.str("");
    Err.str("");
    return RunCli(Args, Out, Err);
  }

  // The file is copied into a plain TDibGraphic, so pictures read from any format compare through
  // one type.
  std::unique_ptr<TDibGraphic> Pixels(const std::string& Name) {
    auto G = CreateDibGraphic(Name);
    G->LoadFromFile(File(Name));
    auto True = std::make_unique<TDibGraphic>();
    True->Assign(G.get());
    return True;
  }

  // in.png framed by the design named Name through the Frame operation.
  std::unique_ptr<TDibGraphic> Expected(const std::string& Name) {
    // The reference skips the CLI and goes through LoadFrameDesign and TEffectProcessor::Frame;
    // tests pass "" for the run that names no --design.
    TFrameDesign Design;
    LoadFrameDesign(File("designs.fmd"), Name, Design);
    TImageItem Item;
    auto Source = CreateDibGraphic("in.png");
    Source->LoadFromFile(File("in.png"));
    Item.ReplaceGraphic(std::move(Source));
    TEffectProcessor P;
    P.Frame(Item, &Design);
    auto True = std::make_unique<TDibGraphic>();
    True->Assign(Item.Graphic());
    return True;
  }

  // The pixels as 0x00RRGGBB values, row after row (the row padding left out).
  static std::vector<TColorValue> Bytes(const TDibGraphic& G) {
    // GetPixel reads pixel by pixel, so the padding at the end of each row never enters the
    // comparison.
    std::vector<TColorValue> V;
    for (int Y = 0; Y < G.Height(); ++Y)
      for (int X = 0; X < G.Width(); ++X) V.push_back(G.GetPixel(X, Y));
    return V;
  }
  static std::vector<TColorValue> Bytes(const std::unique_ptr<TDibGraphic>& G) { return Bytes(*G); }

  fs::path Dir;
  std::ostringstream Out, Err;
};

}  // namespace

TEST_F(CliFrame, FramesWithTheFirstOrTheNamedDesign) {
  ASSERT_EQ(Run({"frame", File("designs.fmd"), File("in.png"), "-o", File("plain.png")}), kExitOk)
      << Err.str();
  const auto Plain = Pixels("plain.png");
  // 10 % of 19 = 1.9: a border of round(1.9) = 2 on each side.
  EXPECT_EQ(Plain->Width(), 35);
  EXPECT_EQ(Plain->Height(), 23);
  // The top-left pixel lies inside the added border and must be grey 0x808080.
  EXPECT_EQ(Plain->GetPixel(0, 0), 0x808080);
  EXPECT_EQ(Bytes(Plain), Bytes(Expected("")));

  // The lower-case "round" must still select the design saved as "Round".
  ASSERT_EQ(Run({"frame", "--design=round", File("designs.fmd"), File("in.png"), "-o",
                 File("round.png")}),
            kExitOk)
      << Err.str();
  const auto Round = Pixels("round.png");
  EXPECT_EQ(Round->Width(), 31);  // fitted back to the picture's width
  EXPECT_EQ(Bytes(Round), Bytes(Expected("Round")));
}

TEST_F(CliFrame, ApplyTakesADesignFileAsTheFrameEffectsValue) {
  ASSERT_EQ(Run({"apply", File("in.png"), "-o", File("a.png"), "--effect",
                 "frame=" + File("designs.fmd"), "--effect", "negative"}),
            kExitOk)
      << Err.str();
  // The reference applies frame and then negative, the order the two --effect options are given
  // in.
  const auto Framed = Expected("");
  TImageItem Item;
  Item.Graphic()->Assign(Framed.get());
  TEffectProcessor P;
  P.Negative(Item);
  EXPECT_EQ(Bytes(Pixels("a.png")), Bytes(*Item.Graphic()));
}

TEST_F(CliFrame, RefusesWhatItCannotDo) {
  struct Case {
    std::vector<std::string> Args;
    int Code;
    std::string Message;
  } const Cases[] = {
      {{"frame", File("designs.fmd"), File("in.png")}, kExitUsage, "needs an output file"},
      {{"frame", File("in.png"), "-o", File("o.png")}, kExitUsage, "frame takes DESIGN IN"},
      {{"frame", File("designs.fmd"), File("in.png"), "-o", File("o.png"), "--border", "3"},
       kExitUsage,
       "unknown option --border"},
      {{"frame", File("none.fmd"), File("in.png"), "-o", File("o.png")},
       kExitFailure,
       "Cannot read the frame design"},
      {{"frame", File("in.png"), File("in.png"), "-o", File("o.png")},
       kExitFailure,
       "Cannot read the frame design"},
      {{"frame", File("empty.fmd"), File("in.png"), "-o", File("o.png")},
       kExitFailure,
       "the file holds no design"},
      {{"frame", File("designs.fmd"), File("in.png"), "-o", File("o.png"), "--design", "Gold"},
       kExitFailure,
       "no design named \"Gold\""},
      {{"frame", File("designs.fmd"), File("no.png"), "-o", File("o.png")},
       kExitFailure,
       "no such file"},
      {{"apply", File("in.png"), "-o", File("o.png"), "--effect", "frame=" + File("none.fmd")},
       kExitFailure,
       "Cannot read the frame design"},
  };
  // Each case checks both the exit code and that Err contains the expected message; Run empties
  // Err, so no earlier case's text can satisfy the search.
  for (const Case& C : Cases) {
    EXPECT_EQ(Run(C.Args), C.Code) << C.Message;
    EXPECT_NE(Err.str().find(C.Message), std::string::npos) << Err.str();
  }
  // Every case names o.png as its output, so no refusal may leave a partly written file behind.
  EXPECT_FALSE(fs::exists(File("o.png")));
}
