/*
 * Tests sorting a class's objects by property values, and moving a class's cursor with and without
 * a filter. TListModel holds one class of samples with a filter; it adds each sample by name and
 * writes any listed properties through their definitions, and Names reads the class back in its
 * current order. Sort orders objects by a list of property names, comparing each by its kind, and
 * keeps equal keys in their existing order. First, Next, Prior and Last move a cursor that, while
 * the filter is active, visits only the objects meeting every condition.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TestClasses.h"
#include "model/core/ClassSort.h"
#include "model/core/Filter.h"
#include "model/core/PropEngine.h"
#include "model/core/ValueCompare.h"

using namespace vev;
using namespace vev::test;

namespace {

using TValues = std::vector<std::pair<std::string, TVariant>>;

// A model with one class of samples that has a filter.
class TListModel : public TXOMModel {
 public:
  TListModel() : Items(TSample::StaticClass(), this, coCreateFilter, "Items") {}
  // Values are written through the property definitions, so texts such as coGreen are converted
  // the way the engine converts them.
  TSample* Add(const std::string& Name, const TValues& Values = {}) {
    auto* S = static_cast<TSample*>(Items.AddObject());
    S->SetName(Name);
    for (const auto& [Prop, Value] : Values) S->FindPropDef(Prop)->SetValue(nullptr, S, Value);
    return S;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> N;
    for (int I = 0; I < Items.Count(); ++I) N.push_back(Items.GetItem(I)->Name());
    return N;
  }
  TXOMClass Items;
};

// Turns a null result into text so expectations can compare it.
std::string Name(const TOMObject* O) {
  return O ? O->Name() : "(none)";
}

}  // namespace

// Each case builds a fresh model, adds the objects in the listed order, sorts by the given names
// and compares the resulting order.
TEST(Sorting, ValuesCompareByTheirKind) {
  struct TCase {
    const char* What;
    std::vector<std::pair<std::string, TValues>> Objects;
    std::vector<std::string> By;
    bool Descending;
    std::vector<std::string> Expected;
  };
  // Short helpers that build integer and text variants for the table.
  const auto I = [](int64_t V) { return TVariant(V); };
  const auto T = [](const char* V) { return TVariant(std::string(V)); };
  // Booleans sort true first, with an unset flag counting as false. Texts compare without case,
  // and property names are found without case too, as "text" shows. An object lacking the key
  // sorts first when ascending and last when descending, and unknown names are skipped.
  const std::vector<TCase> Cases = {
      {"integers",
       {{"5", {{"Count", I(5)}}},
        {"-3", {{"Count", I(-3)}}},
        {"0", {{"Count", I(0)}}},
        {"12", {{"Count", I(12)}}}},
       {"Count"},
       false,
       {"-3", "0", "5", "12"}},
      {"integers descending",
       {{"5", {{"Count", I(5)}}}, {"-3", {{"Count", I(-3)}}}, {"12", {{"Count", I(12)}}}},
       {"Count"},
       true,
       {"12", "5", "-3"}},
      // Negative numbers in numeric order (-5 is the smaller), not by their magnitude.
      {"negatives",
       {{"-1", {{"Count", I(-1)}}}, {"-5", {{"Count", I(-5)}}}, {"-10", {{"Count", I(-10)}}}},
       {"Count"},
       false,
       {"-10", "-5", "-1"}},
      // More than nine digits still compare as numbers.
      {"wide numbers",
       {{"big", {{"Big", I(10000000000)}}}, {"nines", {{"Big", I(999999999)}}}},
       {"Big"},
       false,
       {"nines", "big"}},
      {"floating",
       {{"half", {{"Ratio", 0.5}}}, {"neg", {{"Ratio", -0.25}}}, {"eighth", {{"Ratio", 0.125}}}},
       {"Ratio"},
       false,
       {"neg", "eighth", "half"}},
      {"booleans put true first",
       {{"f1", {{"Flag", false}}}, {"t1", {{"Flag", true}}}, {"f2", {}}, {"t2", {{"Flag", true}}}},
       {"Flag"},
       false,
       {"t1", "t2", "f1", "f2"}},
      {"texts ignore case",
       {{"b", {{"Text", T("b")}}}, {"C", {{"Text", T("C")}}}, {"a", {{"Text", T("A")}}}},
       {"text"},
       false,
       {"a", "b", "C"}},
      {"accented letters ignore case too",
       {{"lower", {{"Text", T("\xC3\xA9t\xC3\xA9")}}},
        {"upper", {{"Text", T("\xC3\x89T\xC3\x89")}}},
        {"a", {{"Text", T("a")}}}},
       {"Text"},
       false,
       {"a", "lower", "upper"}},
      {"enumerations by their names",
       {{"green", {{"Colour", T("coGreen")}}}, {"blue", {{"Colour", T("coBlue")}}}},
       {"Colour"},
       false,
       {"blue", "green"}},
      {"second key decides ties of the first",
       {{"a2", {{"Text", T("x")}, {"Count", I(2)}}},
        {"b1", {{"Text", T("y")}, {"Count", I(1)}}},
        {"a1", {{"Text", T("X")}, {"Count", I(1)}}}},
       {"Text", "Count"},
       false,
       {"a1", "a2", "b1"}},
      {"equal keys keep their order",
       {{"one", {{"Count", I(1)}}},
        {"two", {{"Count", I(1)}}},
        {"zero", {}},
        {"three", {{"Count", I(1)}}}},
       {"Count"},
       false,
       {"zero", "one", "two", "three"}},
      {"equal keys keep their order descending too",
       {{"one", {{"Count", I(1)}}},
        {"two", {{"Count", I(1)}}},
        {"zero", {}},
        {"three", {{"Count", I(1)}}}},
       {"Count"},
       true,
       {"one", "two", "three", "zero"}},
      {"unknown names are skipped",
       {{"2", {{"Count", I(2)}}}, {"1", {{"Count", I(1)}}}},
       {"Nope", "Count"},
       false,
       {"1", "2"}},
      {"only unknown names change nothing",
       {{"2", {{"Count", I(2)}}}, {"1", {{"Count", I(1)}}}},
       {"Nope"},
       false,
       {"2", "1"}},
      {"no names change nothing",
       {{"2", {{"Count", I(2)}}}, {"1", {{"Count", I(1)}}}},
       {},
       false,
       {"2", "1"}},
  };
  for (const TCase& C : Cases) {
    TListModel M;
    for (const auto& [N, Values] : C.Objects) M.Add(N, Values);
    M.Items.Sort(C.By, C.Descending);
    EXPECT_EQ(M.Names(), C.Expected) << C.What;
  }
}

TEST(Sorting, KeysOfSeveralPropertiesDoNotRunIntoEachOther) {
  // ("A", "BC") and ("AB", "C") would be the same text joined; field by field "A" < "AB".
  TXOMModel M;
  TXOMClass Smalls(TSmall::StaticClass(), &M, 0, "Smalls");
  auto* First = static_cast<TSmall*>(Smalls.AddObject());
  First->SetTitle("AB");
  First->SetPath("C");
  auto* Second = static_cast<TSmall*>(Smalls.AddObject());
  Second->SetTitle("A");
  Second->SetPath("BC");
  // Title is compared first and Path only on ties, so "A" sorts before "AB".
  Smalls.Sort({"Title", "Path"}, false);
  EXPECT_EQ(Smalls.GetItem(0), Second);
  TXOMQuickSort Sorter;
  // Here First comes first, so with these arguments the order on Title alone is reversed.
  Sorter.SortClass(Smalls, {"Title", "Path"}, true, true, 0);  // the first name only
  EXPECT_EQ(Smalls.GetItem(0), First);
}

// The second argument is the last index included, so 3 covers four entries and 5 covers all six.
// Sorting an empty class does nothing.
TEST(Sorting, IntegerArraysAndEmptyClasses) {
  TXOMQuickSort Sorter;
  std::vector<int> V = {5, -3, 0, 12, -3, 7};
  Sorter.SortIntegers(V, 3);  // only the first four
  EXPECT_EQ(V, (std::vector<int>{-3, 0, 5, 12, -3, 7}));
  Sorter.SortIntegers(V, 5);
  EXPECT_EQ(V, (std::vector<int>{-3, -3, 0, 5, 7, 12}));
  TListModel M;
  M.Items.Sort({"Count"}, false);
  EXPECT_EQ(M.Items.Count(), 0);
}

// Letters outside ASCII are upper-cased too, including ones whose upper case has a different byte
// length.
TEST(Sorting, UpperCaseOfUtf8Text) {
  EXPECT_EQ(UpperCaseUtf8("abc xyz"), "ABC XYZ");
  EXPECT_EQ(UpperCaseUtf8("\xC3\xA9\xC3\xA0\xC3\xBF"), "\xC3\x89\xC3\x80\xC5\xB8");  // é à ÿ
  EXPECT_EQ(UpperCaseUtf8("\xD0\xB4"), "\xD0\x94");                                  // Cyrillic д
  EXPECT_EQ(UpperCaseUtf8("a\xFF\xC3"), "A\xFF\xC3");  // no UTF-8: kept as it is
}

// With no objects, every move returns null and the cursor stays at -1.
TEST(Cursor, MovesWithoutFilter) {
  TListModel M;
  EXPECT_EQ(M.Items.First(), nullptr);
  EXPECT_EQ(M.Items.Next(), nullptr);
  EXPECT_EQ(M.Items.CursorIndex(), -1);
  for (const char* N : {"A", "B", "C"}) M.Add(N);
  // An unset cursor counts as 0.
  EXPECT_EQ(Name(M.Items.Next()), "B");
  // Prior from an unset cursor returns the first object.
  M.Items.SetCursorIndex(-1);
  EXPECT_EQ(Name(M.Items.Prior()), "A");
  // Each step calls a move through a member pointer, then checks the object returned and the
  // cursor. A move past either end stays on the last or first object.
  struct TStep {
    TXOMObject* (TXOMClass::*Move)();
    const char* Expected;
    int Cursor;
  };
  const std::vector<TStep> Steps = {
      {&TXOMClass::First, "A", 0}, {&TXOMClass::Next, "B", 1},  {&TXOMClass::Next, "C", 2},
      {&TXOMClass::Next, "C", 2},  {&TXOMClass::Prior, "B", 1}, {&TXOMClass::Prior, "A", 0},
      {&TXOMClass::Prior, "A", 0}, {&TXOMClass::Last, "C", 2},
  };
  for (size_t I = 0; I < Steps.size(); ++I) {
    EXPECT_EQ(Name((M.Items.*Steps[I].Move)()), Steps[I].Expected) << "step " << I;
    EXPECT_EQ(M.Items.CursorIndex(), Steps[I].Cursor) << "step " << I;
  }
  // Clear resets the cursor to -1.
  M.Items.Clear();
  EXPECT_EQ(M.Items.Last(), nullptr);
  EXPECT_EQ(M.Items.CursorIndex(), -1);
}

// One condition per case, over four samples. An integer can be matched by a number or by its text,
// texts and enumeration names compare upper-cased, and an unknown property or a value that does
// not convert matches nothing.
TEST(Cursor, FilterConditions) {
  struct TCase {
    const char* Prop;
    TFilterCondition Condition;
    TVariant Value;
    std::vector<std::string> Expected;  // what First and Next visit
  };
  const std::vector<TCase> Cases = {
      {"Count", fcEquals, int64_t{1}, {"a", "c"}},
      {"Count", fcEquals, std::string("1"), {"a", "c"}},
      {"Count", fcGreaterThen, int64_t{1}, {"b", "d"}},
      {"Count", fcGreaterEqualTo, int64_t{2}, {"b", "d"}},
      {"Count", fcSmallerThen, int64_t{2}, {"a", "c"}},
      {"Count", fcSmallerEqualTo, int64_t{2}, {"a", "b", "c"}},
      {"Text", fcEquals, std::string("ABC"), {"b"}},            // texts in upper case on both sides
      {"text", fcGreaterThen, std::string("abc"), {"a", "d"}},  // "X" and "ABD" follow "ABC"
      {"Flag", fcEquals, true, {"c", "d"}},
      {"Flag", fcEquals, std::string("false"), {"a", "b"}},
      {"Colour", fcEquals, std::string("COGREEN"), {"d"}},
      {"Missing", fcEquals, int64_t{1}, {}},
      {"Count", fcEquals, std::string("one"), {}},  // not a number: nothing compares
  };
  for (const TCase& C : Cases) {
    TListModel M;
    M.Add("a", {{"Count", int64_t{1}}, {"Text", std::string("x")}});
    M.Add("b", {{"Count", int64_t{2}}, {"Text", std::string("abc")}});
    M.Add("c", {{"Count", int64_t{1}}, {"Flag", true}});
    M.Add("d", {{"Count", int64_t{3}},
                {"Flag", true},
                {"Text", std::string("abd")},
                {"Colour", std::string("coGreen")}});
    // A condition takes effect only once the filter is active.
    M.Items.Filter()->AddCondition(C.Prop, C.Condition, C.Value);
    M.Items.SetFilterActive(true);
    std::vector<std::string> Seen;
    for (TXOMObject* O = M.Items.First(); O; O = M.Items.Next()) Seen.push_back(O->Name());
    EXPECT_EQ(Seen, C.Expected) << C.Prop << " " << int(C.Condition);
    // Backwards the same objects, reversed; the cursor stays where nothing qualifies.
    std::vector<std::string> Back;
    for (TXOMObject* O = M.Items.Last(); O; O = M.Items.Prior())
      Back.insert(Back.begin(), O->Name());
    EXPECT_EQ(Back, C.Expected) << C.Prop << " backwards";
    if (!C.Expected.empty()) {
      // After walking back, the cursor rests on the first match.
      EXPECT_EQ(M.Items.GetItem(M.Items.CursorIndex())->Name(), C.Expected.front());
    }
  }
}

// Conditions combine so that all must hold. ClearFilter removes them without turning the filter
// off, so the empty filter lets every object through again.
TEST(Cursor, SeveralConditionsAllHoldAndClearingEmptiesTheFilter) {
  TListModel M;
  M.Add("a", {{"Count", int64_t{1}}, {"Flag", true}});
  M.Add("b", {{"Count", int64_t{1}}});
  M.Items.Filter()->AddCondition("Count", fcEquals, int64_t{1});
  M.Items.Filter()->AddCondition("Flag", fcEquals, false);
  M.Items.SetFilterActive(true);
  EXPECT_EQ(Name(M.Items.First()), "b");
  EXPECT_EQ(M.Items.Next(), nullptr);
  M.Items.Filter()->ClearFilter();
  EXPECT_EQ(Name(M.Items.First()), "a");
  EXPECT_EQ(Name(M.Items.Next()), "b");
}
