/*
 * Tests TImageCaption's published settings: their order after TXOMObject's own properties, the
 * values a new caption starts with, their survival through the binary and text stored forms and
 * through AssignObject, and the captions an HTML template carries once the caption parts are
 * installed. PropText renders any published value as text through the class's property table.
 * ChangeEverySetting moves every setting away from its initial value, and ExpectSameSettings
 * compares two captions, so together they show any setting that is lost. Display().ScreenHeight is
 * process-wide state that the tests change only around a constructor and then restore at once.
 */
#include "effects/ImageCaption.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/HTMLTemplate.h"
#include "model/core/ComponentStream.h"
#include "model/core/ObjectText.h"
#include "platform/Display.h"

namespace vev {
namespace {

// A published value as text: enumerations and Booleans by name, numbers in decimal.
std::string PropText(const TPublishedObject& O, const std::string& Name) {
  // An unknown name gives a marker string instead of a failure, so the calling EXPECT fails with
  // the missing name visible in the message.
  const TPropInfo* P = O.ClassType().FindProp(Name);
  if (!P) return "<no property " + Name + ">";
  switch (P->Kind) {
    case tkLString:
      return P->GetStr(O);
    case tkFloat:
      // std::to_string prints a float with six decimals, which is why Rotation 0 is expected as
      // "0.000000".
      return std::to_string(P->GetFloat(O));
    case tkEnumeration:
    case tkSet:
      // Enumerations, sets and Booleans are turned back into their names, e.g. "olUpperRight",
      // "bsNone", "False".
      return P->OrdToText(P->GetOrd(O));
    case tkClass:
      // Every object-valued property gives the same marker, so CaptionText and CaptionsFont are
      // compared through their own accessors instead.
      return "<object>";
    default:
      // The remaining kinds are ordinals in decimal, so a colour such as 0xFFFFFF is expected as
      // its decimal text from std::to_string.
      return std::to_string(P->GetOrd(O));
  }
}

// Order matters: the first test checks that the class publishes exactly this sequence, and
// ExpectSameSettings walks it to compare captions.
const std::vector<std::string> kCaptionProps = {"CaptionText",         "CaptionsFont",
                                                "CaptionsColor",       "CaptionsPosition",
                                                "CaptionsBorder",      "CaptionsBorderWidth",
                                                "CaptionsBorderColor", "CaptionOffsetX",
                                                "CaptionOffsetY",      "CaptionSpacing",
                                                "RelativeSizes",       "RelativityHeight",
                                                "RelativityWidth",     "Rotation",
                                                "Watermarked",         "Outlined",
                                                "OutlineColor",        "OutlineWidth",
                                                "TransparentFont",     "WordWrap"};

TEST(ImageCaptionTest, PublishesItsSettingsInOrderAfterTheObjectsOwn) {
  const std::vector<TPropInfo>& Props = TImageCaption::StaticClass().Props();
  const size_t Inherited = TXOMObject::StaticClass().Props().size();
  // An ASSERT on the count keeps the index Props[Inherited + I] below inside the vector.
  ASSERT_EQ(Props.size(), Inherited + kCaptionProps.size());
  for (size_t I = 0; I < kCaptionProps.size(); ++I)
    EXPECT_EQ(Props[Inherited + I].Name, kCaptionProps[I]);
}

TEST(ImageCaptionTest, NewCaptionHasItsInitialValues) {
  // The caption reads the screen height when it is constructed, which is why RelativityHeight is
  // expected as "1200"; the saved value is restored straight after construction, so later tests
  // see the original height.
  const int SavedHeight = Display().ScreenHeight;
  Display().ScreenHeight = 1200;
  const TImageCaption C;
  Display().ScreenHeight = SavedHeight;
  const std::vector<std::pair<std::string, std::string>> Expected = {
      {"CaptionsColor", std::to_string(0x1FFFFFFF)},
      {"CaptionsPosition", "olUpperRight"},
      {"CaptionsBorder", "bsNone"},
      {"CaptionsBorderWidth", "1"},
      {"CaptionsBorderColor", std::to_string(0xFFFFFF)},
      {"CaptionOffsetX", "10"},
      {"CaptionOffsetY", "10"},
      {"CaptionSpacing", "10"},
      {"RelativeSizes", "False"},
      {"RelativityHeight", "1200"},
      {"RelativityWidth", "0"},
      {"Rotation", "0.000000"},
      {"Watermarked", "False"},
      {"Outlined", "False"},
      {"OutlineColor", "0"},
      {"OutlineWidth", "2"},
      {"TransparentFont", "False"},
      {"WordWrap", "True"}};
  // Streaming Name labels which entry of the table failed.
  for (const auto& [Name, Value] : Expected) EXPECT_EQ(PropText(C, Name), Value) << Name;
  EXPECT_EQ(C.CaptionText()->Count(), 0);
  EXPECT_EQ(C.CaptionsFont()->Name(), "Arial");
  EXPECT_EQ(C.CaptionsFont()->Color(), clWhite);
  // A default TFont supplies the platform's size and style, so the test does not hard-code values
  // that differ by platform.
  const TFont PlatformDefault;
  EXPECT_EQ(C.CaptionsFont()->Size(), PlatformDefault.Size);
  EXPECT_EQ(C.CaptionsFont()->Style(), PlatformDefault.Style);
}

// Without a display, TDisplayInfo reports a screen height of 1080.
TEST(ImageCaptionTest, ScreenHeightWithoutADisplayIsACommonDesktops) {
  EXPECT_EQ(TDisplayInfo().ScreenHeight, 1080);
}

// Each published value set here differs from its entry in the initial-value table, so a setting
// dropped by storage or copying shows up as a mismatch; the negative X offset and the non-ASCII
// lines also test signed values and UTF-8 text.
void ChangeEverySetting(TImageCaption& C) {
  C.CaptionText()->SetLines({"Première ligne", "Ζ второй 行"});
  C.CaptionsFont()->SetName("Liberation Serif");
  C.CaptionsFont()->SetSize(31);
  C.CaptionsFont()->SetColor(0x123456);
  C.CaptionsFont()->SetStyle(fsBold | fsItalic);
  C.SetCaptionsColor(0x00FF00);
  C.SetCaptionsPosition(olLowerCentered);
  C.SetCaptionsBorder(bsEllipse);
  C.SetCaptionsBorderWidth(4);
  C.SetCaptionsBorderColor(0x0000FF);
  C.SetCaptionOffsetX(-3);
  C.SetCaptionOffsetY(25);
  C.SetCaptionSpacing(0);
  C.SetRelativeSizes(true);
  C.SetRelativityHeight(768);
  C.SetRelativityWidth(1024);
  C.SetRotation(22.5);
  C.SetWatermarked(true);
  C.SetOutlined(true);
  C.SetOutlineColor(0x808080);
  C.SetOutlineWidth(5);
  C.SetTransparentFont(true);
  C.SetWordWrap(false);
}

// PropText covers the scalar settings, while the lines and the font fields are compared one by one
// because PropText gives "<object>" for both objects.
void ExpectSameSettings(const TImageCaption& A, const TImageCaption& B) {
  for (const std::string& Name : kCaptionProps)
    EXPECT_EQ(PropText(A, Name), PropText(B, Name)) << Name;
  EXPECT_EQ(A.CaptionText()->Lines(), B.CaptionText()->Lines());
  EXPECT_EQ(A.CaptionsFont()->Name(), B.CaptionsFont()->Name());
  EXPECT_EQ(A.CaptionsFont()->Size(), B.CaptionsFont()->Size());
  EXPECT_EQ(A.CaptionsFont()->Color(), B.CaptionsFont()->Color());
  EXPECT_EQ(A.CaptionsFont()->Style(), B.CaptionsFont()->Style());
}

TEST(ImageCaptionTest, StoredFormRoundTripsInBinaryAndText) {
  TImageCaption C;
  ChangeEverySetting(C);
  const std::vector<uint8_t> Binary = WriteObjectToBinary(C, "Caption");
  const std::string Text = ObjectBinaryToText(Binary);
  // Enumeration values must appear by name in the text form, not as numbers.
  EXPECT_NE(Text.find("CaptionsPosition = olLowerCentered"), std::string::npos) << Text;
  EXPECT_NE(Text.find("CaptionsBorder = bsEllipse"), std::string::npos) << Text;
  // The original binary and the binary rebuilt from the text are both read back, so both
  // conversions are covered.
  for (const std::vector<uint8_t>& Form : {Binary, ObjectTextToBinary(Text)}) {
    TImageCaption Back;
    ReadObjectFromBinary(Form, Back);
    ExpectSameSettings(C, Back);
  }
}

TEST(ImageCaptionTest, InitialValuesSurviveTheStoredForm) {
  const TImageCaption C;
  const std::string Text = ObjectBinaryToText(WriteObjectToBinary(C, "Caption"));
  // The reference height is written: a file keeps it on a screen of another height.
  EXPECT_NE(Text.find("RelativityHeight = " + std::to_string(C.RelativityHeight())),
            std::string::npos)
      << Text;
  // Back is built under a screen height one greater, so its own RelativityHeight differs from C's;
  // equal settings after reading prove the value came from the stored form and not from the
  // display.
  const int SavedHeight = Display().ScreenHeight;
  Display().ScreenHeight = SavedHeight + 1;
  TImageCaption Back;
  Display().ScreenHeight = SavedHeight;
  ReadObjectFromBinary(ObjectTextToBinary(Text), Back);
  ExpectSameSettings(C, Back);
}

TEST(ImageCaptionTest, AssignCopiesEverySetting) {
  TImageCaption C;
  ChangeEverySetting(C);
  TImageCaption Copy;
  Copy.AssignObject(&C);
  ExpectSameSettings(C, Copy);
  // Adding a line to the source after the copy must leave the copy at two lines, which shows the
  // copy does not share the line list.
  C.CaptionText()->Add("later");
  EXPECT_EQ(Copy.CaptionText()->Count(), 2) << "the copy owns its own lines";
}

TEST(ImageCaptionsTest, WebTemplatesHoldCaptionsOnceTheirPartsAreInstalled) {
  {
    const THTMLTemplate Without;
    // Before the parts are installed, a template has no caption object.
    EXPECT_EQ(Without.ImageCaption(), nullptr);
  }
  // Installation is global and is undone by RemoveCaptionTemplateParts below, so templates in
  // other tests go back to having no captions.
  InstallCaptionTemplateParts();
  THTMLTemplate Template;
  auto* Single = dynamic_cast<TImageCaption*>(Template.ImageCaption());
  auto* Captions = dynamic_cast<TImageCaptions*>(Template.ImageCaptions());
  ASSERT_NE(Single, nullptr);
  ASSERT_NE(Captions, nullptr);
  Single->CaptionText()->Add("single");
  Captions->AddCaption()->CaptionText()->Add("one");
  TImageCaption* Second = Captions->AddCaption();
  Second->CaptionText()->Add("two");
  Second->SetCaptionsPosition(olCentered);

  // Back is constructed while the parts are still installed, so it already holds the caption
  // objects that the read fills.
  THTMLTemplate Back;
  ReadObjectFromBinary(WriteObjectToBinary(Template, "Template"), Back);
  // Removal comes after Back is built; the checks below show that Back keeps the captions it
  // already holds.
  RemoveCaptionTemplateParts();
  auto* BackSingle = dynamic_cast<TImageCaption*>(Back.ImageCaption());
  auto* BackCaptions = dynamic_cast<TImageCaptions*>(Back.ImageCaptions());
  ASSERT_NE(BackSingle, nullptr);
  ASSERT_NE(BackCaptions, nullptr);
  EXPECT_EQ(BackSingle->CaptionText()->Lines(), std::vector<std::string>{"single"});
  ASSERT_EQ(BackCaptions->Count(), 2);
  EXPECT_EQ(BackCaptions->Caption(0)->CaptionText()->Lines(), std::vector<std::string>{"one"});
  EXPECT_EQ(BackCaptions->Caption(1)->CaptionText()->Lines(), std::vector<std::string>{"two"});
  EXPECT_EQ(BackCaptions->Caption(1)->CaptionsPosition(), olCentered);
  // A template built after removal has no caption collection.
  EXPECT_EQ(THTMLTemplate().ImageCaptions(), nullptr) << "removed at the end";
}

}  // namespace
}  // namespace vev
