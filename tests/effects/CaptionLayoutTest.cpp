#include "effects/CaptionLayout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace vev {
namespace {

struct TRelative {
  int Wt, Ht, RelativityHeight, RelativityWidth;
};

void MakeRelative(TImageCaption& C, const TRelative& R) {
  C.SetRelativeSizes(true);
  C.SetRelativityHeight(R.RelativityHeight);
  C.SetRelativityWidth(R.RelativityWidth);
}

struct TScaleCase {
  TRelative Setup;
  int V;
  int Expected;
};

// round(Ht / RH * v + 0.5), ties to the even neighbour.
TEST(CaptionLayoutTest, ScaleVerticalRoundsHalvesToEven) {
  const std::vector<TScaleCase> Cases = {
      {{3000, 2000, 1000, 0}, 12, 24},  // 24.5 -> 24
      {{3000, 2000, 1000, 0}, 13, 26},  // 26.5 -> 26
      {{1000, 1000, 1000, 0}, 5, 6},    // 5.5 -> 6
      {{1000, 1000, 1000, 0}, 6, 6},    // 6.5 -> 6
      {{1500, 1250, 1000, 0}, 2, 3},    // 2.5 + 0.5 = 3.0
      {{640, 500, 1000, 0}, 3, 2},      // 1.5 + 0.5 = 2.0
      {{640, 300, 1000, 0}, 12, 4},     // 3.6 + 0.5 = 4.1
      {{1000, 1000, 1000, 0}, -3, -2},  // -2.5 -> -2
      {{1000, 2000, 1000, 0}, 0, 0},    // 0 stays
      {{1000, 2000, 0, 0}, 9, 9},       // no reference height: unchanged
      {{1000, 2000, -500, 0}, 9, 9},
  };
  for (const TScaleCase& C : Cases) {
    TImageCaption Caption;
    MakeRelative(Caption, C.Setup);
    EXPECT_EQ(TCaptionLayout(Caption, C.Setup.Wt, C.Setup.Ht).ScaleVertical(C.V), C.Expected)
        << C.Setup.Ht << " / " << C.Setup.RelativityHeight << " * " << C.V;
  }
}

// MulDiv(v, Wt, RW or RH): halves away from zero.
TEST(CaptionLayoutTest, ScaleHorizontalRoundsHalvesAwayFromZero) {
  const std::vector<TScaleCase> Cases = {
      {{3000, 2000, 1000, 0}, 12, 36},  {{1500, 2000, 1000, 0}, 3, 5},  // 4.5 -> 5
      {{1500, 2000, 1000, 0}, -3, -5},                                  // -4.5 -> -5
      {{1000, 2000, 1000, 2000}, 5, 3},  // the width reference: 2.5 -> 3
      {{1000, 2000, 1000, 2000}, 1, 1},  // 0.5 -> 1
      {{1000, 2000, 1000, 3000}, 1, 0},  // 0.33 -> 0
      {{1000, 2000, 1000, 0}, 0, 0},    {{1000, 2000, 0, 0}, 7, 7},  // no reference: unchanged
  };
  for (const TScaleCase& C : Cases) {
    TImageCaption Caption;
    MakeRelative(Caption, C.Setup);
    EXPECT_EQ(TCaptionLayout(Caption, C.Setup.Wt, C.Setup.Ht).ScaleHorizontal(C.V), C.Expected)
        << C.Setup.Wt << " / " << C.Setup.RelativityWidth << " * " << C.V;
  }
}

// round(A / B * v + 0.5), A = MulDiv(Wt + Ht, 1, 2), B = MulDiv(RH + R, 1, 2).
TEST(CaptionLayoutTest, ScaleAverageUsesTheMeanSides) {
  const std::vector<TScaleCase> Cases = {
      {{3000, 2000, 1000, 0}, 1, 3},      // 2500 / 1000: 2.5 + 0.5 = 3
      {{3000, 2000, 1000, 0}, 10, 26},    // 25.5 -> 26
      {{3000, 2000, 1000, 0}, 3, 8},      // 7.5 + 0.5 = 8
      {{3000, 1000, 1000, 0}, 5, 10},     // 2000 / 1000: 10.5 -> 10
      {{2, 1, 4, 0}, 3, 2},               // A = 1.5 -> 2: 2 / 4 * 3 + 0.5 = 2
      {{1000, 1000, 999, 1000}, 10, 10},  // B = 999.5 -> 1000: 10.5 -> 10
      {{1000, 1000, 1000, 0}, 0, 0},
  };
  for (const TScaleCase& C : Cases) {
    TImageCaption Caption;
    MakeRelative(Caption, C.Setup);
    EXPECT_EQ(TCaptionLayout(Caption, C.Setup.Wt, C.Setup.Ht).ScaleAverage(C.V), C.Expected)
        << C.Setup.Wt << "x" << C.Setup.Ht << " * " << C.V;
  }
}

TEST(CaptionLayoutTest, WithoutRelativeSizesEveryValueStays) {
  TImageCaption C;
  const TCaptionLayout L(C, 3000, 2000);
  EXPECT_EQ(L.ScaleVertical(12), 12);
  EXPECT_EQ(L.ScaleHorizontal(12), 12);
  EXPECT_EQ(L.ScaleAverage(12), 12);
  EXPECT_EQ(L.CaptionMargin(), 11);
  EXPECT_EQ(L.FontSize(12), 12);
}

TEST(CaptionLayoutTest, MarginIsTheScaledBorderPlusTheScaledSpacing) {
  TImageCaption C;
  MakeRelative(C, {3000, 2000, 1000, 0});
  EXPECT_EQ(TCaptionLayout(C, 3000, 2000).CaptionMargin(), 3 + 26);
}

struct TFontCase {
  int Wt, Ht;
  bool Relative;
  double Rotation;
  int Size;
  int Expected;
};

TEST(CaptionLayoutTest, FontSizeFollowsTheShorterSideOfHorizontalText) {
  const std::vector<TFontCase> Cases = {
      {3000, 2000, false, 0, 12, 12},
      {3000, 2000, true, 0, 12, 24},  // landscape: vertical, 24.5 -> 24
      {3000, 2000, true, 180, 12, 24},
      {3000, 2000, true, 90, 12, 36},  // sideways on landscape: MulDiv(12, 3000, 1000)
      {3000, 2000, true, 270, 12, 36},
      {3000, 2000, true, 90.5, 12, 24},  // only exactly 90 and 270 count as sideways
      {2000, 3000, true, 0, 12, 24},     // portrait: horizontal, MulDiv(12, 2000, 1000)
      {2000, 3000, true, 270, 12, 36},   // sideways on portrait: 36.5 -> 36
      {2000, 2000, true, 0, 12, 24},     // square counts as landscape
      {300, 200, true, 0, 12, 7},        // 2.9 -> 3, raised to 7
      {3000, 2000, false, 0, 6, 7},
      {3000, 2000, false, 0, 0, 7},
      {3000, 2000, false, 0, -40, 7},
      {3000, 2000, false, 0, 100000, kMaxCaptionFontSize},
  };
  for (const TFontCase& F : Cases) {
    TImageCaption C;
    MakeRelative(C, {F.Wt, F.Ht, 1000, 0});
    C.SetRelativeSizes(F.Relative);
    C.SetRotation(F.Rotation);
    EXPECT_EQ(TCaptionLayout(C, F.Wt, F.Ht).FontSize(F.Size), F.Expected)
        << F.Wt << "x" << F.Ht << " at " << F.Rotation << " size " << F.Size;
  }
}

TEST(CaptionLayoutTest, AbsurdReferencesNeitherOverflowNorDivideByZero) {
  TImageCaption C;
  MakeRelative(C, {60000, 40000, 1, 0});
  const TCaptionLayout Huge(C, 60000, 40000);
  EXPECT_EQ(Huge.ScaleVertical(100000), 1000000000);
  EXPECT_EQ(Huge.FontSize(100000), kMaxCaptionFontSize);
  C.SetRelativityHeight(2147483647);
  C.SetRelativityWidth(2147483647);
  const TCaptionLayout Tiny(C, 60000, 40000);
  EXPECT_EQ(Tiny.ScaleAverage(5), 1);  // 0.00014 + 0.5 -> 1
  EXPECT_EQ(Tiny.FontSize(5), 7);
}

// --- The caption box ---

struct TBoxCase {
  TOffSetLocation Position;
  TRect Expected;
};

// 201 x 101 picture, offsets 7 and 5, margin 1 + 10, two lines of 15, 50 wide:
// box 61 x 41.
TEST(CaptionLayoutTest, BoxOfEveryPositionWithOffsets) {
  const std::vector<TBoxCase> Cases = {
      {olUpperLeft, Rect(7, 5, 68, 46)},
      {olLowerLeft, Rect(7, 55, 68, 96)},     // bottom 101 - 5
      {olUpperRight, Rect(133, 5, 194, 46)},  // right 201 - 7
      {olLowerRight, Rect(133, 55, 194, 96)},
      {olCentered, Rect(71, 29, 132, 70)},  // (101 - 30) div 2 + 5 - 11, (201 - 50) div 2 + 7 - 11
      {olUpperCentered, Rect(71, 5, 132, 46)},
      {olLowerCentered, Rect(71, 55, 132, 96)},
  };
  for (const TBoxCase& B : Cases) {
    TImageCaption C;
    C.SetCaptionOffsetX(7);
    C.SetCaptionOffsetY(5);
    C.SetCaptionsPosition(B.Position);
    EXPECT_EQ(TCaptionLayout(C, 201, 101).CaptionBox(2, 15, 50), B.Expected) << int{B.Position};
  }
}

TEST(CaptionLayoutTest, LowerRightBoxEndsAtTheOffsetsAndHoldsTheMargin) {
  TImageCaption C;
  C.SetCaptionsPosition(olLowerRight);
  const TRect Box = TCaptionLayout(C, 640, 480).CaptionBox(3, 19, 123);
  EXPECT_EQ(Box.Right, 630);
  EXPECT_EQ(Box.Bottom, 470);
  EXPECT_EQ(Box.Width(), 123 + 11);
  EXPECT_EQ(Box.Height(), 3 * 19 + 11);
}

TEST(CaptionLayoutTest, RelativeBoxScalesOffsetsAndMargin) {
  TImageCaption C;
  MakeRelative(C, {2000, 1000, 1000, 0});
  C.SetCaptionOffsetX(7);
  C.SetCaptionOffsetY(5);
  C.SetCaptionsPosition(olLowerRight);
  // oy = round(5.5) = 6, ox = MulDiv(7, 2000, 1000) = 14, margin round(2.0) + round(16.0) = 18.
  EXPECT_EQ(TCaptionLayout(C, 2000, 1000).CaptionBox(1, 20, 100), Rect(1868, 956, 1986, 994));
}

TEST(CaptionLayoutTest, CaptionLargerThanThePictureReachesOutside) {
  TImageCaption C;
  C.SetCaptionsPosition(olLowerRight);
  // 10 x 10 picture, one line of 30 x 400: the box starts left of and above it.
  EXPECT_EQ(TCaptionLayout(C, 10, 10).CaptionBox(1, 30, 400), Rect(-411, -41, 0, 0));
  C.SetCaptionsPosition(olCentered);
  EXPECT_EQ(TCaptionLayout(C, 10, 10).CaptionBox(1, 30, 400), Rect(-196, -11, 215, 30));
}

struct TResizedCase {
  TOffSetLocation Position;
  TRect Expected;
};

// The box (20, 30, 80, 50) of a 200 x 100 picture turned into 20 x 60.
TEST(CaptionLayoutTest, ResizedBoxKeepsItsAnchoringEdges) {
  const std::vector<TResizedCase> Cases = {
      {olUpperLeft, Rect(20, 30, 40, 90)},       {olLowerLeft, Rect(20, -10, 40, 50)},
      {olUpperRight, Rect(60, 30, 80, 90)},      {olLowerRight, Rect(60, -10, 80, 50)},
      {olCentered, Rect(90, 20, 110, 80)},       {olUpperCentered, Rect(90, 30, 110, 90)},
      {olLowerCentered, Rect(90, -10, 110, 50)},
  };
  for (const TResizedCase& R : Cases) {
    TImageCaption C;
    C.SetCaptionsPosition(R.Position);
    EXPECT_EQ(TCaptionLayout(C, 200, 100).ResizedBox(Rect(20, 30, 80, 50), 20, 60), R.Expected)
        << int{R.Position};
  }
}

// --- Widest line ---

TTextMeasure TenPerCharacter() {
  return [](const std::string& Text) { return static_cast<int>(Text.size()) * 10; };
}

TTextMeasure Widths(std::map<std::string, int> Table) {
  return [Table](const std::string& Text) { return Table.at(Text); };
}

TEST(CaptionLayoutTest, TextBlockWidthIsTheWidestLine) {
  TImageCaption C;
  const TCaptionLayout L(C, 640, 480);
  EXPECT_EQ(L.TextBlockWidth({"abc", "abcdef", "ab"}, TenPerCharacter()), 60);
  EXPECT_EQ(L.TextBlockWidth({}, TenPerCharacter()), -1);
}

TEST(CaptionLayoutTest, NoSpacingWidensAtEachNewWidestLine) {
  TImageCaption C;
  C.SetCaptionSpacing(0);
  const TCaptionLayout L(C, 640, 480);
  // 30 + round(0.6) = 31; 60 + round(1.2) = 61.
  EXPECT_EQ(L.TextBlockWidth({"abc", "abcdef", "ab"}, TenPerCharacter()), 61);
  // 125 + round(2.5) = 127 (ties to even); 175 + round(3.5) = 179.
  EXPECT_EQ(L.TextBlockWidth({"a"}, Widths({{"a", 125}})), 127);
  EXPECT_EQ(L.TextBlockWidth({"a"}, Widths({{"a", 175}})), 179);
  // 100 widens to 102, so a following 101 is no longer the widest.
  EXPECT_EQ(L.TextBlockWidth({"a", "b"}, Widths({{"a", 100}, {"b", 101}})), 102);
  C.SetCaptionSpacing(1);
  EXPECT_EQ(
      TCaptionLayout(C, 640, 480).TextBlockWidth({"a", "b"}, Widths({{"a", 100}, {"b", 101}})),
      101);
}

// --- Word wrap (ten pixels a character, blanks included) ---

struct TWrapCase {
  int Wt;
  std::vector<std::string> Lines;
  std::vector<std::string> Expected;
};

TEST(CaptionLayoutTest, WrapBreaksAtBlanksByTheRules) {
  const std::vector<TWrapCase> Cases = {
      // 200 - 2 * 11 = 178 available.
      {200, {"aaaa bbbb cccc dddd eeee ffff"}, {"aaaa bbbb cccc", "dddd eeee ffff"}},
      // "aaaaaaaa" + "bbbbbbbbb" measures 170 without the blank; kept, it is 180.
      {200, {"aaaaaaaa bbbbbbbbb c"}, {"aaaaaaaa bbbbbbbbb", "c"}},
      // The first word stays even when it alone is too wide.
      {200, {"wwwwwwwwwwwwwwwwwwww x y"}, {"wwwwwwwwwwwwwwwwwwww", "x y"}},
      // A single word is never broken.
      {200, {"wwwwwwwwwwwwwwwwwwwwwwwww"}, {"wwwwwwwwwwwwwwwwwwwwwwwww"}},
      // 100 - 22 = 78: the last word of a broken line always moves.
      {100, {"aaa bbb ccc"}, {"aaa bbb", "ccc"}},
      // Lines made by a break are broken in turn; later lines too.
      {100,
       {"aaa bbb ccc ddd eee fff ggg", "hhh iii jjj"},
       {"aaa bbb", "ccc ddd", "eee fff", "ggg", "hhh iii", "jjj"}},
      // Lines that fit stay as they are, blanks and all.
      {100, {"a  b", "c"}, {"a  b", "c"}},
      // Runs of blanks separate words like one.
      {100, {"aaa   bbb    ccc"}, {"aaa bbb", "ccc"}},
      // Less room than an "X": nothing is broken.
      {30, {"aaa bbb ccc"}, {"aaa bbb ccc"}},
  };
  for (const TWrapCase& W : Cases) {
    TImageCaption C;
    std::vector<std::string> Lines = W.Lines;
    TCaptionLayout(C, W.Wt, 1000).WrapLines(Lines, TenPerCharacter());
    EXPECT_EQ(Lines, W.Expected) << W.Lines.front();
  }
}

TEST(CaptionLayoutTest, SidewaysTextWrapsToThePictureHeight) {
  TImageCaption C;
  C.SetRotation(90);
  const TCaptionLayout L(C, 1000, 100);
  EXPECT_EQ(L.AvailableWidth(), 78);
  std::vector<std::string> Lines = {"aaa bbb ccc"};
  L.WrapLines(Lines, TenPerCharacter());
  EXPECT_EQ(Lines, (std::vector<std::string>{"aaa bbb", "ccc"}));
  C.SetRotation(180);
  EXPECT_EQ(TCaptionLayout(C, 1000, 100).AvailableWidth(), 978);
}

// Arial 14 (Liberation Sans through fontconfig), measured on a canvas.
class LiberationWrapTest : public ::testing::Test {
 protected:
  LiberationWrapTest() : FBitmap(4, 4) {
    FBitmap.Canvas().Font.Name = "Arial";
    FBitmap.Canvas().Font.Size = 14;
  }
  TTextMeasure Measure() {
    return [this](const std::string& Text) { return FBitmap.Canvas().TextWidth(Text); };
  }
  std::vector<std::string> Wrapped(int PictureWidth) {
    TImageCaption C;
    std::vector<std::string> Lines = {"The quick brown fox jumps"};
    TCaptionLayout(C, PictureWidth, 400).WrapLines(Lines, Measure());
    return Lines;
  }
  TBitmap FBitmap;
};

TEST_F(LiberationWrapTest, MeasuredWidthsTheSplitsFollowFrom) {
  const std::map<std::string, int> Expected = {{"The quick brown fox jumps", 215},
                                               {"Thequick", 73},
                                               {"The quickbrown", 127},
                                               {"The quick brownfox", 156},
                                               {"The quick brown fox", 161},
                                               {"brown fox jumps", 132},
                                               {"brownfox", 73},
                                               {"brown foxjumps", 127},
                                               {"X", 12}};
  for (const auto& [Text, Width] : Expected) EXPECT_EQ(Measure()(Text), Width) << Text;
}

TEST_F(LiberationWrapTest, SplitsFollowTheMeasuredWidths) {
  // 178 - 22 = 156 available: "The quick brown" + "fox" measures 156 and fits,
  // so the kept part is 161 wide, a blank more than the room.
  EXPECT_EQ(Wrapped(178), (std::vector<std::string>{"The quick brown fox", "jumps"}));
  // One pixel less: "fox" moves too.
  EXPECT_EQ(Wrapped(177), (std::vector<std::string>{"The quick brown", "fox jumps"}));
  // 100 available: "The quick" (the next word makes 127); "brown fox jumps" (132)
  // is broken in turn before "jumps", the last word.
  EXPECT_EQ(Wrapped(122), (std::vector<std::string>{"The quick", "brown fox", "jumps"}));
  // Wide enough for the whole line (215).
  EXPECT_EQ(Wrapped(237), (std::vector<std::string>{"The quick brown fox jumps"}));
}

}  // namespace
}  // namespace vev
