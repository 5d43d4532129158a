/*
 * Tests the property engine, which turns each class's declared getters and setters into runtime
 * definitions. Through those definitions it reads and writes values as text or variants, validates
 * them, builds captions and fills defaults. A templated probe declares one property of each kind,
 * and every test uses its own instantiation so attribute changes made by one test stay out of the
 * others. Most tests look a definition up on an object with FindProp, change its attributes, act
 * through it against that same object and read the result back with the plain getter. The later
 * tests cover the common registry, duration and date texts, a planner class's method property and
 * a model's DefineProps hook.
 */
#include "model/core/PlanObject.h"
#include "model/core/PropEngine.h"

#include <gtest/gtest.h>

#include "TestClasses.h"

using namespace vev;
using namespace vev::test;

namespace {

// A class of its own per test, so definitions changed by one test do not leak
// into the others (definitions live for the whole program).
template <int N>
class TProbe : public TXOMObject {
 public:
  // Builds the metaclass once, on first call, and appends N to its name so each instantiation
  // registers separately. The inherited properties come first and then these, in the order
  // declared here, which is the order the first test expects. Colour carries its enumeration
  // names, Style is declared as a set of two names, and Lines, Child and Length are given getters
  // only.
  static const TMetaClass& StaticClass() {
    static const TMetaClass Class =
        TClassDecl<TProbe, TXOMObject>(("TProbe" + std::to_string(N)).c_str())
            .Prop("Title", &TProbe::Title, &TProbe::SetTitle)
            .Prop("Count", &TProbe::Count, &TProbe::SetCount)
            .Prop("Flag", &TProbe::Flag, &TProbe::SetFlag)
            .Prop("Colour", &TProbe::Colour, &TProbe::SetColour, {"coRed", "coGreen", "coBlue"})
            .SetOf("Style", &TProbe::Style, &TProbe::SetStyle, {"fsBold", "fsItalic"})
            .Prop("Ratio", &TProbe::Ratio, &TProbe::SetRatio)
            .Prop("Lines", &TProbe::Lines)
            .Prop("Child", &TProbe::Child)
            .Prop("Length", &TProbe::Length);
    return Class;
  }
  const TMetaClass& ClassType() const override { return StaticClass(); }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& V) { FTitle = V; }
  int32_t Count() const { return FCount; }
  void SetCount(int32_t V) { FCount = V; }
  bool Flag() const { return FFlag; }
  void SetFlag(bool V) { FFlag = V; }
  TColour Colour() const { return FColour; }
  void SetColour(TColour V) { FColour = V; }
  uint32_t Style() const { return FStyle; }
  void SetStyle(uint32_t V) { FStyle = V; }
  double Ratio() const { return FRatio; }
  void SetRatio(double V) { FRatio = V; }
  // Lines and Child hand out raw pointers to objects the probe owns; Child is null until a test
  // assigns FChild.
  TStringList* Lines() const { return FLines.get(); }
  TSmall* Child() const { return FChild.get(); }
  // Derived from the title's byte size and has no setter, so the engine reports it as read-only
  // and rejects writes to it.
  int32_t Length() const { return static_cast<int32_t>(FTitle.size()); }
  // Counted per object, so a test can see which of two instances the engine called the hook on.
  int DefinePropsCalls = 0;
  TXOMObject* DefineProps() override {
    ++DefinePropsCalls;
    return this;
  }
  // Public so the caption test can attach a child object directly.
  std::unique_ptr<TSmall> FChild;

 private:
  std::string FTitle;
  int32_t FCount = 0;
  bool FFlag = false;
  // coRed is the first enumeration name, which is also what an unassigned Colour value displays
  // as.
  TColour FColour = coRed;
  uint32_t FStyle = 0;
  double FRatio = 0;
  // Created up front so the Lines property always has a list to read from and write into.
  std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
};

}  // namespace

// Expects the nine inherited object properties ahead of the probe's own nine, giving 18, and
// checks the data type each C++ type maps to.
TEST(PropEngine, DefinitionsFollowDeclarationOrderAncestorsFirst) {
  TProbe<1> P;
  ASSERT_EQ(P.PropCount(), 18);
  const char* Expected[] = {"GUID",  "Name",      "SourceGUID", "TargetGUID", "Target2GUID",
                            "State", "CreatedAt", "ModifiedAt", "Marked",     "Title",
                            "Count", "Flag",      "Colour",     "Style",      "Ratio",
                            "Lines", "Child",     "Length"};
  for (int I = 0; I < 18; ++I) EXPECT_EQ(P.GetProp(I)->PropName, Expected[I]);
  // The first PropCount call built the definitions and ran the hook on P; Second finds them
  // already built.
  EXPECT_EQ(P.DefinePropsCalls, 1);
  TProbe<1> Second;
  Second.PropCount();
  EXPECT_EQ(Second.DefinePropsCalls, 0);  // the hook runs once per class

  // Lookup ignores case, so "flag" finds Flag. A bool becomes an enumeration whose names are True
  // then False, in that order.
  TOMProp* Flag = P.FindProp("flag");
  ASSERT_NE(Flag, nullptr);
  EXPECT_EQ(Flag->GetKind(), tkEnumeration);
  EXPECT_EQ(Flag->DataType, pdEnumeration);
  EXPECT_EQ(Flag->ValueNames.Lines(), (std::vector<std::string>{"True", "False"}));
  EXPECT_TRUE(Flag->IsBoolean());
  EXPECT_EQ(P.FindProp("Title")->DataType, pdText);
  EXPECT_EQ(P.FindProp("Count")->DataType, pdInteger);
  EXPECT_EQ(P.FindProp("Ratio")->DataType, pdFloat);
  EXPECT_EQ(P.FindProp("Style")->DataType, pdSet);
  EXPECT_EQ(P.FindProp("Lines")->DataType, pdStringList);
  EXPECT_EQ(P.FindProp("Child")->DataType, pdObject);
  EXPECT_TRUE(P.FindProp("Length")->ReadOnly);
  EXPECT_TRUE(P.FindProp("Length")->DisplayReadOnly);
  EXPECT_FALSE(P.FindProp("Marked")->Published);  // not stored
  EXPECT_FALSE(P.FindProp("Marked")->Visible);
  EXPECT_EQ(P.FindProp("Marked")->DataType, pdBoolean);
  // An unknown name gives null rather than throwing.
  EXPECT_EQ(P.FindProp("Caption"), nullptr);
  EXPECT_EQ(P.CountListProps(-1), 1);
  // The mask has one bit per data type, made by shifting 1 by the type's number, so several kinds
  // are matched in one call.
  EXPECT_EQ(P.GetPropsOfTypes((1u << pdText) | (1u << pdSet)).size(),
            7u);  // five GUID/name texts, Title, Style
}

// An unassigned variant displays as the default: False for a Boolean and the first enumeration
// name for an enumeration. Writing the text True through the definition sets the field.
TEST(PropEngine, BooleanValuesAndUnassignedRead) {
  TProbe<2> P;
  TOMProp* Flag = P.FindProp("Flag");
  EXPECT_EQ(Flag->ToDisplay(TVariant()), TVariant(std::string("False")));
  EXPECT_EQ(Flag->GetText(&P), "False");
  Flag->SetValue(nullptr, &P, std::string("True"));
  EXPECT_TRUE(P.Flag());
  Flag->SetValue(nullptr, &P, TVariant());  // empty: false for a Boolean
  EXPECT_FALSE(P.Flag());
  EXPECT_EQ(P.FindProp("Colour")->ToDisplay(TVariant()), TVariant(std::string("coRed")));
}

// RegisterProp can re-type an existing property. Title holds a string, but as pdBooleanText it
// shows True or False while storing 1 or 0, and 0 is its default.
TEST(PropEngine, BooleanTextRegisteredByName) {
  TProbe<3> P;
  TOMProp* T = P.RegisterProp("Title", pdBooleanText);
  EXPECT_EQ(T->DefaultValue, TVariant(std::string("0")));
  EXPECT_EQ(T->Options.Lines(), (std::vector<std::string>{"True", "False"}));
  P.SetTitle("1");
  EXPECT_EQ(T->GetText(&P), "True");
  T->SetValue(nullptr, &P, std::string("False"));
  EXPECT_EQ(P.Title(), "0");
  T->SetValue(nullptr, &P, std::string("True"));
  EXPECT_EQ(P.Title(), "1");
  // A name that is no published property gives a hidden definition.
  TOMProp* Extra = P.RegisterProp("Extra", pdText);
  EXPECT_FALSE(Extra->Published);
  EXPECT_FALSE(Extra->Visible);
  // Registering a name again returns the existing definition instead of adding a second one.
  EXPECT_EQ(P.RegisterProp("Extra", 0), Extra);
}

// Set bits follow the declared names: 3 has both names, read back joined by a comma without
// spaces. Writing one name stores just its bit, here 2, and the text [] clears every bit.
TEST(PropEngine, SetsReadAsTextAndEmptyAsBrackets) {
  TProbe<4> P;
  TOMProp* Style = P.FindProp("Style");
  EXPECT_EQ(Style->GetText(&P), "[]");
  P.SetStyle(3);
  EXPECT_EQ(Style->GetText(&P), "fsBold,fsItalic");
  Style->SetValue(nullptr, &P, std::string("fsItalic"));
  EXPECT_EQ(P.Style(), 2u);
  Style->SetValue(nullptr, &P, std::string("[]"));
  EXPECT_EQ(P.Style(), 0u);
}

// Substitutes map stored values to display texts. Reading follows the chain A to B to C, and
// writing C maps back along it to the stored A.
TEST(PropEngine, SubstituteChainsAndCycles) {
  TProbe<5> P;
  TOMProp* Title = P.FindProp("Title");
  Title->AddSubstitute(std::string("A"), std::string("B"));
  Title->AddSubstitute(std::string("B"), std::string("C"));
  P.SetTitle("A");
  EXPECT_EQ(Title->GetText(&P), "C");
  Title->SetValue(nullptr, &P, std::string("C"));
  EXPECT_EQ(P.Title(), "A");
  // A pair whose source value already exists replaces the earlier one instead of being added, so
  // three calls leave two entries.
  Title->AddSubstitute(std::string("B"), std::string("A"));  // now A -> B -> A ...
  EXPECT_EQ(Title->Substitutes.Count(), 2);
  // Reading a cycle is cut off after a fixed number of steps instead of looping, so the stored A
  // ends on B.
  EXPECT_EQ(Title->GetText(&P), "B");  // five steps: B A B A B
}

// Each case sets Title's constraints and checks both the result and the message Validate writes.
// The first two cases show the minimum-length check wins over the required check, and a maximum of
// 0 means there is no upper limit.
TEST(PropEngine, ValidationMessages) {
  struct TCase {
    std::string Title;
    bool Required;
    double MinLength, MaxLength;
    bool Ok;
    std::string Message;
  };
  const std::vector<TCase> Cases = {
      {"", true, 3, 0, false, "Title does not meet the minimum length of 3."},
      {"", true, 0, 0, false, "Title is a required field."},
      {"abcdef", false, 0, 5, false, "Title exceeds the maximum length of 5."},
      {"abcde", false, 0, 5, true, ""},
      {"\xC3\xA9\xC3\xA9", false, 0, 2, true, ""},  // characters, not bytes
      {"x", false, 0, 0, true, ""},
  };
  TProbe<6> P;
  TOMProp* Title = P.FindProp("Title");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Title);
    Title->Required = C.Required;
    Title->MinLength = C.MinLength;
    Title->MaxLength = C.MaxLength;
    P.SetTitle(C.Title);
    // Seeded so the passing cases can show that success resets the message to empty.
    std::string Message = "old";
    // Passing a definition limits validation to that single property.
    EXPECT_EQ(P.Validate(nullptr, Message, Title), C.Ok);
    EXPECT_EQ(Message, C.Message);
  }
}

// By default the minimum is 0 and the maximum is -1, which means no range, so -100 passes. The
// limits may be given as integers or as floats.
TEST(PropEngine, RangeChecks) {
  TProbe<7> P;
  TOMProp* Count = P.FindProp("Count");
  Count->Caption = "Number";
  std::string Message;
  P.SetCount(-100);
  EXPECT_TRUE(Count->Validate(&P, Message));  // minimum 0, maximum -1: no range
  Count->MinValue = int64_t{1};
  Count->MaxValue = 40.0;
  EXPECT_FALSE(Count->Validate(&P, Message));
  // The message uses the Caption set above, not the property name.
  EXPECT_EQ(Message, "Number does not comply to the defined minimum value.");
  P.SetCount(41);
  EXPECT_FALSE(Count->Validate(&P, Message));
  EXPECT_EQ(Message, "Number does not comply to the defined maximum value.");
  P.SetCount(40);
  EXPECT_TRUE(Count->Validate(&P, Message));
  // MaxLength also applies to a number's text: 40 has two characters, so a maximum of 1 fails.
  Count->MaxLength = 1;
  EXPECT_FALSE(Count->Validate(&P, Message));
  EXPECT_EQ(Message, "Number exceeds the maximum length of 1.");
  TOMProp* Title = P.FindProp("Title");
  Title->MinValue = int64_t{1};
  Title->MaxValue = int64_t{5};
  P.SetTitle("not a number");
  EXPECT_TRUE(Title->Validate(&P, Message));  // values that cannot be compared are let through
}

// A null definition validates every property and asks the callback about each one. The first false
// stops the walk, and its message is what Validate returns.
TEST(PropEngine, ValidateAllUsesTheCallbackAndStopsAtTheFirstFailure) {
  TProbe<8> P;
  P.FindProp("Count")->Required = false;
  std::vector<std::string> Seen;
  P.OnValidateProp = [&](TOMProp* Prop, std::string& Message) {
    Seen.push_back(Prop->PropName);
    if (Prop->PropName == "Flag") {
      Message = "no flags";
      return false;
    }
    return true;
  };
  std::string Message;
  EXPECT_FALSE(P.Validate(nullptr, Message, nullptr));
  EXPECT_EQ(Message, "no flags");
  EXPECT_EQ(Seen.back(), "Flag");
  // Without a callback, every property of this object passes.
  P.OnValidateProp = nullptr;
  EXPECT_TRUE(P.Validate(nullptr, Message, nullptr));
}

// The caption joins the texts of in-caption properties with "; " in registry order. With none
// marked, it is "...".
TEST(PropEngine, CaptionsFromInCaptionProperties) {
  TProbe<9> P;
  EXPECT_EQ(P.GetCaption(), "...");
  P.FindProp("Title")->InCaption = true;
  P.FindProp("Count")->InCaption = true;
  EXPECT_EQ(P.GetCaption(), "; 0");  // an empty first part still takes its place
  P.SetTitle("Holiday");
  P.SetCount(3);
  EXPECT_EQ(P.GetCaption(), "Holiday; 3");
  P.FindProp("Child")->InCaption = true;
  // A null child shows as (none); an attached child shows its own caption, which here is "...".
  EXPECT_EQ(P.GetCaption(), "Holiday; 3; (none)");
  P.FChild = std::make_unique<TSmall>();
  EXPECT_EQ(P.GetCaption(), "Holiday; 3; ...");
  P.FindProp("Ratio")->InCaption = true;
  // Both the set data type and the data type must change for the value to be shown as a duration.
  // Ratio precedes Child in the registry, so its part lands before the child's.
  P.FindProp("Ratio")->SetDataType = P.FindProp("Ratio")->DataType = pdDuration;
  P.SetRatio(1.5);
  EXPECT_EQ(P.GetCaption(), "Holiday; 3; 1 day(s), 12 hour(s); ...");  // registry order
}

// ApplyDefaults fills Title only while it is empty but resets Colour on every call, and it leaves
// the read-only Length alone.
TEST(PropEngine, DefaultsFillOnlyEmptyValuesButAlwaysEnumerations) {
  TProbe<10> P;
  P.FindProp("Title")->DefaultValue = std::string("untitled");
  P.FindProp("Colour")->DefaultValue = std::string("coBlue");
  P.FindProp("Length")->DefaultValue = int64_t{9};  // read-only: never
  P.ApplyDefaults();
  EXPECT_EQ(P.Title(), "untitled");
  EXPECT_EQ(P.Colour(), coBlue);
  P.SetTitle("mine");
  P.SetColour(coGreen);
  P.ApplyDefaults();
  EXPECT_EQ(P.Title(), "mine");
  EXPECT_EQ(P.Colour(), coBlue);
  EXPECT_EQ(P.State(), omUpdated);  // writes through the engine touch the object
}

// Text is converted to the property's type. Text that does not convert, an unknown enumeration
// name or any write to a read-only property throws EConvertError.
TEST(PropEngine, WritingByNameConvertsOrRaises) {
  TProbe<11> P;
  P.FindProp("Count")->SetValue(nullptr, &P, std::string("17"));
  EXPECT_EQ(P.Count(), 17);
  P.FindProp("Ratio")->SetValue(nullptr, &P, std::string("0.5"));
  EXPECT_EQ(P.Ratio(), 0.5);
  P.FindProp("Lines")->SetValue(nullptr, &P, std::string("a\r\nb"));
  // A string list round-trips with CR LF between its lines.
  EXPECT_EQ(P.FindProp("Lines")->GetText(&P), "a\r\nb");
  EXPECT_THROW(P.FindProp("Count")->SetValue(nullptr, &P, std::string("many")), EConvertError);
  EXPECT_THROW(P.FindProp("Colour")->SetValue(nullptr, &P, std::string("coPink")), EConvertError);
  EXPECT_THROW(P.FindProp("Length")->SetValue(nullptr, &P, int64_t{3}), EConvertError);
  EXPECT_EQ(P.FindProp("Ratio")->GetText(&P), "0.5");
  P.SetRatio(40);
  // Floats print without trailing zeros or a decimal point when whole.
  EXPECT_EQ(P.FindProp("Ratio")->GetText(&P), "40");
}

// AddOption ignores a duplicate. AssignObject copies the caption, type, substitutes and options
// into a fresh definition.
TEST(PropEngine, AssigningADefinitionCopiesItsAttributes) {
  TProbe<12> P;
  TOMProp* Title = P.FindProp("Title");
  Title->Caption = "Heading";
  Title->AddSubstitute(std::string("x"), std::string("y"));
  Title->AddOption("one");
  Title->AddOption("one");
  EXPECT_EQ(Title->Options.Count(), 1);
  TOMProp Copy;
  Copy.AssignObject(Title);
  EXPECT_EQ(Copy.Caption, "Heading");
  EXPECT_EQ(Copy.DataType, pdText);
  EXPECT_EQ(Copy.Substitutes.Count(), 1);
  EXPECT_EQ(Copy.Options.Lines(), std::vector<std::string>{"one"});
}

// InitializeObjectModel fills the common registry with the base object's properties. A probe's
// inherited Name links to that common entry, while its own Title does not.
TEST(PropEngine, CommonRegistryHoldsTheObjectProperties) {
  InitializeObjectModel();
  EXPECT_NE(CommonProps().FindForClass(&TXOMObject::StaticClass(), "GUID"), nullptr);
  EXPECT_NE(CommonProps().FindForClass(&TXOMObject::StaticClass(), "Marked"), nullptr);
  TProbe<13> P;
  EXPECT_TRUE(P.FindProp("Name")->IsCommon());
  EXPECT_FALSE(P.FindProp("Title")->IsCommon());
  EXPECT_EQ(P.FindProp("Name")->GetCommon(),
            CommonProps().FindForClass(&TXOMObject::StaticClass(), "Name"));
}

// The first argument is in days, so 1.5 is one day and twelve hours, and 0.5/24/60 is thirty
// seconds. Zero gives (none), or - when the last flag is set. The second argument is a bit mask,
// and the expected texts differ with the bits set.
TEST(PropEngine, DurationAndDateTexts) {
  EXPECT_EQ(DurationText(1.5, 60, true, false), "1 day(s), 12 hour(s)");
  EXPECT_EQ(DurationText(0, 60, true, false), "(none)");
  EXPECT_EQ(DurationText(0, 60, true, true), "-");
  EXPECT_EQ(DurationText(1.5, 2 | 4, false, true), "0 m, 1 d");
  EXPECT_EQ(DurationText(0.5 / 24 / 60, 16 | 32 | 64, true, true), "30 s");
  // Dates count days from 1899-12-30, so -1 is the day before, and a fraction of .75 is 18:00.
  EXPECT_EQ(DateToText(0), "1899-12-30");
  EXPECT_EQ(DateTimeToText(38000.75), "2004-01-14 18:00:00");
  EXPECT_EQ(DateToText(-1), "1899-12-29");
}

// A planner class exposes a method property, ClearClass; calling the function it returns empties
// the class, here from one object to none.
TEST(PropEngine, PlannerClassOffersClearClass) {
  TPlanModel Model;
  TPlanClass Plans(TSmall::StaticClass(), &Model, 0, "Plans");
  Plans.Add();
  EXPECT_EQ(Plans.GetPlanModel(), &Model);
  TOMProp* Clear = Plans.FindPropDef("ClearClass");
  ASSERT_NE(Clear, nullptr);
  EXPECT_EQ(Clear->Caption, "Clear Class");
  EXPECT_EQ(Clear->DataType, pdMethod);
  Clear->GetMethodValue (&Plans)();
  EXPECT_EQ(Plans.Count(), 0);
}

namespace {

// A model whose DefineProps hook counts its calls and registers Description with its own caption.
class THookedModel : public TXOMModel {
 public:
  static const TMetaClass& StaticClass() {
    static const TMetaClass Class = TClassDecl<THookedModel, TXOMModel>("THookedModel");
    return Class;
  }
  const TMetaClass& ClassType() const override { return StaticClass(); }
  int Calls = 0;
  void DefineProps() override {
    ++Calls;
    RegisterProp("Description", 0)->Caption = "About";
  }
};

}  // namespace

// Registering OMDataType on a fresh model runs the hook once first. Afterwards the main registry
// holds two entries for the class: the hook's Description and the existing OMDataType.
TEST(PropEngine, ModelDefinitionsAreBuiltBeforeRegistering) {
  THookedModel M;
  TOMProp* Kind = M.RegisterProp("OMDataType", 0);
  EXPECT_EQ(M.Calls, 1);
  EXPECT_EQ(Kind->ValueNames.Count(), 7);  // the published definition, not a new one
  EXPECT_EQ(MainProps().FindForClass(&THookedModel::StaticClass(), "Description")->Caption,
            "About");
  EXPECT_EQ(MainProps().CountForClass(&THookedModel::StaticClass()), 2);
}
