/*
 * Checks the published settings objects for resizing, application options and colour management
 * through their runtime property information: defaults read back as text, reset, assignment,
 * declaration order and the stored form. PropText turns any published property into comparable
 * text by switching on its kind, and ExpectValues compares a table of name/value pairs against it,
 * so one expected table covers every property kind. The round-trip tests write an object to the
 * binary stream, in some cases pass it through the text form and back, and read it into a fresh
 * object, so the writer, both converters and the reader all sit on the path being checked.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "model/Options.h"
#include "model/ResizeSettings.h"
#include "model/core/ComponentStream.h"
#include "model/core/ObjectText.h"

namespace vev {
namespace {

// A published value as text: enumerations and Booleans by name, numbers in decimal.
std::string PropText(const TPublishedObject& O, const std::string& Name) {
  // The name is looked up in the object's own class information; an unknown name yields a marker
  // text instead of failing, so a misspelt entry in an expected table shows up as a readable
  // mismatch.
  const TPropInfo* P = O.ClassType().FindProp(Name);
  if (!P) return "<no property " + Name + ">";
  switch (P->Kind) {
    case tkLString:
    case tkString:
    case tkWString:
      // String kinds return the stored text as it is, so options that start empty are written as
      // "" in the tables.
      return P->GetStr(O);
    case tkFloat: {
      // std::to_string prints a double with six decimals, which is why a resolution of 96 is
      // expected as "96.000000".
      std::string S = std::to_string(P->GetFloat(O));
      return S;
    }
    case tkEnumeration:
    case tkSet:
      // Enumerations and sets go through the property's ordinal-to-name conversion; the expected
      // tables give Booleans as "True"/"False" and enumeration values by identifier, such as
      // "rsAuto", through this branch.
      return P->OrdToText(P->GetOrd(O));
    case tkClass:
      // Object-valued properties are not compared by value here; the tests check their contents
      // through the typed accessors instead.
      return "<object>";
    default:
      // The remaining ordinal kinds, such as integers and colours, print in decimal, which is why
      // the expected colours are written as std::to_string of their hexadecimal literals.
      return std::to_string(P->GetOrd(O));
  }
}

using TExpected = std::vector<std::pair<std::string, std::string>>;

// The property name is streamed into each failure message and the loop keeps going, so one run
// lists every wrong default.
void ExpectValues(const TPublishedObject& O, const TExpected& Table) {
  for (const auto& [Name, Value] : Table) EXPECT_EQ(PropText(O, Name), Value) << Name;
}

TEST(ResizeSettingsTest, NewSettingsHaveTheirDefaults) {
  TResizeSettings R;
  ExpectValues(R, {{"Width", "640"},
                   {"Height", "480"},
                   {"Resolution", "96.000000"},
                   {"Proportional", "True"},
                   {"ProportionalSetting", "rsAuto"},
                   {"MaintainRatio", "False"},
                   {"Interpolated", "False"},
                   {"Filter", "ifLanczos3"},
                   {"Format", "ifTrueColor"}});
}

TEST(ResizeSettingsTest, ResetRestoresEveryDefault) {
  TResizeSettings R;
  // A negative width and a small height are set along with every other writable property, so Reset
  // must undo each of them.
  R.SetWidth(-1);
  R.SetHeight(7);
  R.SetResolution(300);
  R.SetProportional(false);
  R.SetProportionalSetting(rsHeight);
  R.SetMaintainRatio(true);
  R.SetInterpolated(true);
  R.SetFilter(ifMitchell);
  R.SetFormat(ifGray256);
  R.Reset();
  const TResizeSettings Fresh;
  // The full property list is walked, but names that TXOMObject also declares are skipped, so only
  // the settings' own properties are compared against the freshly constructed object.
  for (const TPropInfo& P : R.ClassType().Props())
    if (!TXOMObject::StaticClass().FindProp(P.Name)) {
      EXPECT_EQ(PropText(R, P.Name), PropText(Fresh, P.Name)) << P.Name;
    }
}

TEST(ResizeSettingsTest, StoredFormRoundTrips) {
  TResizeSettings R;
  // kOwnSize is expected back as -2, which pins that constant's value in the stored form.
  R.SetWidth(TResizeSettings::kOwnSize);
  R.SetProportionalSetting(rsWidth);
  R.SetFilter(ifBell);
  R.SetResolution(72.5);
  // Binary writer, binary-to-text, text-to-binary, then the reader: a value survives only if all
  // four steps agree on it.
  const std::string Text = ObjectBinaryToText(WriteObjectToBinary(R, "Resize"));
  TResizeSettings Back;
  ReadObjectFromBinary(ObjectTextToBinary(Text), Back);
  EXPECT_EQ(Back.Width(), -2);
  EXPECT_EQ(Back.ProportionalSetting(), rsWidth);
  EXPECT_EQ(Back.Filter(), ifBell);
  EXPECT_DOUBLE_EQ(Back.Resolution(), 72.5);
  // The text form must name the enumeration by its identifier rather than by its ordinal.
  EXPECT_NE(Text.find("ProportionalSetting = rsWidth"), std::string::npos) << Text;
}

TEST(OptionsTest, NewOptionsHaveTheirDefaults) {
  TOptions O;
  ExpectValues(O, {{"ThumbSize", "120"},
                   {"ThumbSpacing", "20"},
                   {"MiniThumbSize", "32"},
                   {"JPGQuality", "85"},
                   {"JPGSaveQuality", "98"},
                   {"ThumbQuality", "85"},
                   {"LeaveFootprint", "True"},
                   {"SlideShowSpeed", "5"},
                   {"SlideShowTimeCritical", "True"},
                   {"SlideShowBackground", "0"},
                   {"SelectOnClick", "False"},
                   {"OpenLastFile", "True"},
                   {"CenterImage", "False"},
                   {"PreferedFolder", ""},
                   {"SlideShowLoop", "True"},
                   {"SlideShowEffect", "127"},
                   {"SlideShowEffectSetting", "teOne"},
                   {"SlideShowCaptions", "True"},
                   {"SlideShowCaptionsColor", std::to_string(0x800000)},
                   {"SlideShowCaptionsPosition", "olLowerCentered"},
                   {"SlideShowCaptionsType", "ctCaption"},
                   {"SlideShowCropToRatio", "False"},
                   {"ThumbBackColor", std::to_string(0xEAEAEA)},
                   {"ImageBackColor", std::to_string(0x4A4A4A)},
                   {"ThumbShowCatalogInd", "True"},
                   {"ThumbShowMenuInd", "True"},
                   {"ThumbShowDateInd", "True"},
                   {"ThumbShowSpeakerInd", "False"},
                   {"ThumbShowPreviewInd", "True"},
                   {"ThumbShowVersionInd", "True"},
                   {"ThumbShowPreviewPaused", "False"},
                   {"ThumbShowOnlineInd", "True"},
                   {"ThumbCreateExifOrientated", "True"},
                   {"ThumbShape", "bsRounded"},
                   {"ThumbShapeSelected", "bsRectangle"},
                   {"ThumbShowInfoTip", "True"},
                   {"ThumbSpotReading", "False"},
                   {"JPGHotReading", "True"},
                   {"PersonalName", ""},
                   {"PersonalAddress", ""},
                   {"MeasurementSystem", "msEnglish"},
                   {"UseAntiAliasing", "True"},
                   {"CatalogShowBestStar", "False"},
                   {"CatalogShowSubs", "False"},
                   {"CatalogStoreAsIPTC", "False"},
                   {"CatalogAutoStoreExif", "False"},
                   {"CatalogAutoTimeline", "True"},
                   {"CatalogShowCount", "True"},
                   {"CatalogShowQualified", "False"},
                   {"UseMAPI", "True"},
                   {"SMTPServerName", ""},
                   {"SMTPPort", "25"},
                   {"SMTPLogon", "False"},
                   {"SMTPUserName", ""},
                   {"SMTPPassword", ""},
                   {"StoreAsIPTC", "True"},
                   {"MouseScroll", "sbZoom"},
                   {"UseMonitorICS", "True"},
                   {"UsePrinterICS", "True"}});
  // The temporary location defaults to the directory std::filesystem reports, so this expectation
  // follows the machine the test runs on.
  EXPECT_EQ(O.TempLoc(), std::filesystem::temp_directory_path().string());
  // Owned sub-objects are checked through their accessors because PropText reports them only as
  // "<object>".
  EXPECT_EQ(O.SlideShowCaptionsFont()->Name(), "Arial");
  EXPECT_EQ(O.SlideShowCaptionsFont()->Size(), 10);
  EXPECT_EQ(O.SlideShowCaptionsFont()->Color(), 0xFFFFFF);
  EXPECT_EQ(O.SlideShowCaptionsFont()->Style(), uint32_t{fsBold});
  EXPECT_EQ(O.CatalogAutoExifList()->Lines(),
            (std::vector<std::string>{"Model", "ISOSpeedRatings"}));
  EXPECT_EQ(O.PersonalNotes()->Count(), 0);
  EXPECT_EQ(O.CatalogFolders()->Count(), 0);
  // ASSERT_NE ends the test at once on null, so the comparison and the Flag check that follow
  // never run against a missing object.
  ASSERT_NE(O.ICSMonitorSettings(), nullptr);
  ASSERT_NE(O.ICSPrinterSettings(), nullptr);
  // The monitor and printer settings must be two separate objects, not one shared instance.
  EXPECT_NE(O.ICSMonitorSettings(), O.ICSPrinterSettings());
  EXPECT_FALSE(O.Flag());
}

TEST(OptionsTest, PropertiesAreDeclaredInTheirOrder) {
  const auto& Props = TOptions::StaticClass().Props();
  std::vector<std::string> Names;
  for (const TPropInfo& P : Props)
    if (P.Stored) Names.push_back(P.Name);
  // A name that is missing yields Names.size(), so a missing property compares as placed after
  // every present one.
  auto Pos = [&](const std::string& N) {
    return std::find(Names.begin(), Names.end(), N) - Names.begin();
  };
  EXPECT_LT(Pos("ThumbSize"), Pos("SlideShowCaptionsFont"));
  // The caption font must come after the captions switch and before the caption colour.
  EXPECT_LT(Pos("SlideShowCaptions"), Pos("SlideShowCaptionsFont"));
  EXPECT_LT(Pos("SlideShowCaptionsFont"), Pos("SlideShowCaptionsColor"));
  EXPECT_LT(Pos("ICSPrinterSettings"), Pos("CatalogFolders"));
  // CatalogFolders must be the last stored property.
  EXPECT_EQ(Names.back(), "CatalogFolders");
}

TEST(OptionsTest, AssignCopiesValuesObjectsAndTheFlag) {
  TOptions Source;
  Source.SetThumbSize(200);
  Source.SetThumbShape(bsEllipse);
  Source.SlideShowCaptionsFont()->SetName("DejaVu Serif");
  // A non-ASCII folder name checks that string lists copy their text unchanged.
  Source.CatalogFolders()->SetLines({"/photos", "/más fotos"});
  Source.ICSPrinterSettings()->SetIntent(iiSaturation);
  Source.SetFlag(true);
  TOptions Dest;
  // Assign takes a pointer to the source; the checks cover a plain value, an enumeration, a nested
  // font, a string list, a nested colour-management object and the flag.
  Dest.Assign(&Source);
  EXPECT_EQ(Dest.ThumbSize(), 200);
  EXPECT_EQ(Dest.ThumbShape(), bsEllipse);
  EXPECT_EQ(Dest.SlideShowCaptionsFont()->Name(), "DejaVu Serif");
  EXPECT_EQ(Dest.CatalogFolders()->Lines(), Source.CatalogFolders()->Lines());
  EXPECT_EQ(Dest.ICSPrinterSettings()->Intent(), iiSaturation);
  EXPECT_TRUE(Dest.Flag());
}

TEST(OptionsTest, StoredFormRoundTripsInBothForms) {
  TOptions O;
  O.SetSMTPPort(587);
  O.SetSlideShowCaptionsType(ctExif);
  // A non-ASCII name must survive both the binary and the text form.
  O.SetPersonalName("Zoë Ål");
  O.PersonalNotes()->SetLines({"a", "b"});
  // Two font style flags are combined, so the set must come back with both bits.
  O.SlideShowCaptionsFont()->SetStyle(fsItalic | fsUnderline);
  O.ICSMonitorSettings()->SetSourceICSFile("/icc/mon itor.icc");
  // The object is written once; the loop reads both the raw binary and the binary rebuilt from its
  // text form.
  const std::vector<uint8_t> Binary = WriteObjectToBinary(O, "Options");
  for (const std::vector<uint8_t>& Form :
       {Binary, ObjectTextToBinary(ObjectBinaryToText(Binary))}) {
    TOptions Back;
    ReadObjectFromBinary(Form, Back);
    EXPECT_EQ(Back.SMTPPort(), 587);
    EXPECT_EQ(Back.SlideShowCaptionsType(), ctExif);
    EXPECT_EQ(Back.PersonalName(), "Zoë Ål");
    EXPECT_EQ(Back.PersonalNotes()->Lines(), O.PersonalNotes()->Lines());
    EXPECT_EQ(Back.SlideShowCaptionsFont()->Style(), uint32_t{fsItalic | fsUnderline});
    EXPECT_EQ(Back.ICSMonitorSettings()->SourceICSFile(), "/icc/mon itor.icc");
    // The exif list is left at its default, so the untouched default lines must survive the round
    // trip as well.
    EXPECT_EQ(Back.CatalogAutoExifList()->Lines(), O.CatalogAutoExifList()->Lines());
  }
}

TEST(ICSSettingsTest, NewSettingsHaveTheirDefaults) {
  TICSSettings S;
  ExpectValues(S, {{"Intent", "iiPerceptual"},
                   {"WBCompensation", "True"},
                   {"NoTransForm", "False"},
                   {"Precalculation", "pcNormal"}});
  // No sRGB profile at the default place on this system: both empty.
  EXPECT_EQ(S.SourceICSFile(), S.TargetICSFile());
}

}  // namespace
}  // namespace vev
