/*
 * Checks the XML and property-text forms of model objects by reading their output back with
 * libxml2. ReadElement and Parse turn a document into a small tree of element names, texts and
 * child elements, and fail the test when the text is not well-formed. The tests cover XmlEscape
 * and XmlName on edge inputs, the order and text of each property kind in an object's XML, the
 * wrapper a class puts around its objects, and the exact separator-based property text. They also
 * cover its round trip, date text and the rules for reading it back.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestClasses.h"
#include "model/core/ObjectXml.h"
#include "model/core/PropEngine.h"

using namespace vev;
using namespace vev::test;

namespace {

// An element as the parser read it: its name, its text and its child elements.
struct TElement {
  std::string Name, Text;
  std::vector<TElement> Children;
};

// Recurses over element children only, dropping text and other nodes. Text comes from
// xmlNodeGetContent, which joins all descendant text, so a parent's Text also holds its
// children's.
TElement ReadElement(xmlNode* Node) {
  TElement E;
  E.Name = reinterpret_cast<const char*>(Node->name);
  xmlChar* Content = xmlNodeGetContent(Node);
  E.Text = Content ? reinterpret_cast<const char*>(Content) : "";
  xmlFree(Content);
  for (xmlNode* C = Node->children; C; C = C->next)
    if (C->type == XML_ELEMENT_NODE) E.Children.push_back(ReadElement(C));
  return E;
}

// Parses Text strictly (no recovery, no network); fails the test when it is not well-formed.
bool Parse(const std::string& Text, TElement& Root) {
  // The unique_ptr frees the document on both return paths. NOERROR and NOWARNING keep libxml
  // quiet, and the cause is read from xmlGetLastError instead.
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> Doc(
      xmlReadMemory(Text.data(), static_cast<int>(Text.size()), "output.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  if (!Doc) {
    const xmlError* E = xmlGetLastError();
    ADD_FAILURE() << "not well-formed: " << (E && E->message ? E->message : "?") << " in\n" << Text;
    return false;
  }
  // The tree is copied into plain strings before the document is freed.
  Root = ReadElement(xmlDocGetRootElement(Doc.get()));
  return true;
}

// UTF-8 bytes of U+FFFD, which XmlEscape puts in place of whatever XML cannot carry.
const std::string FFFD = "\xEF\xBF\xBD";

}  // namespace

// Each case checks the escaped text and what a strict parser reads back from it. Invalid sequences
// give one FFFD per byte: an overlong pair gives two, a surrogate three, a value above U+10FFFF
// four. A cut-off lead byte gives one, a well-formed U+FFFE becomes one, and DEL passes through.
TEST(ObjectXml, EscapingTable) {
  struct TCase {
    std::string In, Escaped, Parsed;
  };
  const std::vector<TCase> Cases = {
      {"A&B <x>", "A&amp;B &lt;x&gt;", "A&B <x>"},
      {"it's \"q\"", "it&apos;s &quot;q&quot;", "it's \"q\""},
      {"]]>", "]]&gt;", "]]>"},
      {"tab\there\nline", "tab\there\nline", "tab\there\nline"},
      {"cr\r\n", "cr&#13;\n", "cr\r\n"},  // a bare CR would be read as LF
      {std::string("a\x07z", 3), "a" + FFFD + "z", "a" + FFFD + "z"},
      {std::string("nul\0!", 5), "nul" + FFFD + "!", "nul" + FFFD + "!"},
      {"\x0B\x0C\x1F", FFFD + FFFD + FFFD, FFFD + FFFD + FFFD},
      {"del\x7F", "del\x7F", "del\x7F"},
      {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x93\xB7", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x93\xB7",
       "\xC3\xA9t\xC3\xA9 \xF0\x9F\x93\xB7"},
      {"bad\xFF", "bad" + FFFD, "bad" + FFFD},
      {"cut\xC3", "cut" + FFFD, "cut" + FFFD},
      {"\xC0\xAF", FFFD + FFFD, FFFD + FFFD},                    // overlong "/"
      {"\xED\xA0\x80", FFFD + FFFD + FFFD, FFFD + FFFD + FFFD},  // a surrogate
      {"\xEF\xBF\xBE", FFFD, FFFD},                              // U+FFFE is no XML character
      {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD, FFFD + FFFD + FFFD + FFFD},  // above U+10FFFF
  };
  for (const TCase& C : Cases) {
    const std::string Escaped = XmlEscape(C.In);
    EXPECT_EQ(Escaped, C.Escaped);
    TElement Root;
    if (Parse("<r>" + Escaped + "</r>", Root)) {
      EXPECT_EQ(Root.Text, C.Parsed);
    }
  }
}

// Characters not allowed in names become underscores, a leading digit included. A name starting
// with "xml" gets an underscore in front, and an empty name becomes "_".
TEST(ObjectXml, ElementNamesAreAlwaysNames) {
  EXPECT_EQ(XmlName("TImageItem"), "TImageItem");
  EXPECT_EQ(XmlName("1st prop"), "_st_prop");
  EXPECT_EQ(XmlName("xmlThing"), "_xmlThing");
  EXPECT_EQ(XmlName(""), "_");
}

TEST(ObjectXml, EveryPropertyKindReadsBackThroughAParser) {
  TSampleModel M;
  TSample* S = M.AddSample();
  S->SetName("A&B <x>");
  S->SetCount(-7);
  S->SetSize(4000000000u);
  S->SetBig(9007199254740993);  // 2^53 + 1: exact as an integer
  S->SetFlag(true);
  S->SetColour(coBlue);
  S->SetStyle(5);  // fsBold, fsUnderline
  S->SetRatio(0.5);
  S->SetGamma(1.5f);
  S->SetTaken(45000.25);
  S->SetPrice(12.34);
  S->SetText("tab\tbell\x07quote\"cr\r");
  S->SetColour2(255);
  S->Lines()->SetLines({"first", "second <2>"});
  std::vector<std::string> Lines;
  S->WriteXML(Lines);
  EXPECT_EQ(Lines.front(), "<TSample>");
  EXPECT_EQ(Lines[2], "<Name>A&amp;B &lt;x&gt;</Name>");
  EXPECT_EQ(Lines.back(), "</TSample>");
  TElement Root;
  ASSERT_TRUE(Parse(S->GetXML(), Root));
  EXPECT_EQ(Root.Name, "TSample");
  // Stored, writable, published properties in declaration order: no read-only
  // Derived, no method, no sub-object or class, but the string list; no Marked.
  const std::vector<std::pair<std::string, std::string>> Expected = {
      {"GUID", S->GUID()},
      {"Name", "A&B <x>"},
      {"SourceGUID", ""},
      {"TargetGUID", ""},
      {"Target2GUID", ""},
      {"State", "omInserted"},
      {"CreatedAt", "0"},
      {"ModifiedAt", "0"},
      {"Count", "-7"},
      {"Size", "4000000000"},
      {"Big", "9007199254740993"},
      {"Flag", "True"},
      {"Colour", "coBlue"},
      {"Style", "fsBold,fsUnderline"},
      {"Ratio", "0.5"},
      {"Gamma", "1.5"},
      {"Taken", "45000.25"},
      {"Price", "12.34"},
      {"Text", "tab\tbell" + FFFD + "quote\"cr\r"},
      {"Colour2", "255"},
      {"Lines", "first\r\nsecond <2>"},
  };
  // Matching the count proves no unlisted property was written.
  ASSERT_EQ(Root.Children.size(), Expected.size());
  for (size_t I = 0; I < Expected.size(); ++I) {
    EXPECT_EQ(Root.Children[I].Name, Expected[I].first);
    EXPECT_EQ(Root.Children[I].Text, Expected[I].second) << Expected[I].first;
  }
  // Each line ends in CR LF, one line per element.
  const std::string Xml = S->GetXML();
  // 11 is the 9 characters of "<TSample>" plus CR LF; 12 is the 10 of "</TSample>" plus CR LF.
  EXPECT_EQ(Xml.substr(0, 11), "<TSample>\r\n");
  EXPECT_EQ(Xml.substr(Xml.size() - 12), "</TSample>\r\n");
}

TEST(ObjectXml, AClassWrapsItsObjectsInOrder) {
  TSampleModel M;
  for (const char* N : {"one", "two"}) M.AddSmall()->SetName(N);
  TElement Root;
  ASSERT_TRUE(Parse(M.Smalls()->GetXML(), Root));
  EXPECT_EQ(Root.Name, "TXOMClass");
  ASSERT_EQ(Root.Children.size(), 2u);
  for (size_t I = 0; I < 2; ++I) {
    EXPECT_EQ(Root.Children[I].Name, "TSmall");
    ASSERT_GE(Root.Children[I].Children.size(), 2u);
    // Child 1 is Name, since GUID always comes first.
    EXPECT_EQ(Root.Children[I].Children[1].Text, I == 0 ? "one" : "two");
  }
  // An empty class still yields a well-formed root with no children.
  TXOMClass Empty(TSmall::StaticClass(), nullptr, 0, "Empty");
  ASSERT_TRUE(Parse(Empty.GetXML(), Root));
  EXPECT_TRUE(Root.Children.empty());
}

// Entries are name, Eq, value, joined by Comma; a quoted entry doubles its inner quotes. Here
// "x,y" and the title with quotes are quoted, while Width 3 is not.
TEST(PropertyText, ExactForm) {
  TSampleModel M;
  TSmall* S = M.AddSmall();
  S->SetGUID("{G}");
  S->SetName("x,y");
  S->SetTitle("say \"hi\"");
  S->SetWidth(3);
  const std::string Eq = "\xFF==\xFF", Comma = "\xFF~~\xFF";
  // Empty values are left out; entries with a comma, a quote or a space are quoted.
  const std::string Expected = "GUID" + Eq + "{G}" + Comma + "\"Name" + Eq + "x" + Comma + "y\"" +
                               Comma + "State" + Eq + "omInserted" + Comma + "CreatedAt" + Eq +
                               "0" + Comma + "ModifiedAt" + Eq + "0" + Comma + "\"Title" + Eq +
                               "say \"\"hi\"\"\"" + Comma + "Width" + Eq + "3" + Comma + "Height" +
                               Eq + "0" + Comma + "Rating" + Eq + "0";
  EXPECT_EQ(S->PropsToText(), Expected);
}

TEST(PropertyText, EveryKindRoundTrips) {
  TSampleModel M;
  TSample* S = M.AddSample();
  S->SetName("name, with \"quotes\" ~~ == and, commas");
  S->SetCount(-7);
  S->SetSize(4000000000u);
  S->SetBig(-9007199254740993);
  S->SetFlag(true);
  S->SetColour(coGreen);
  S->SetStyle(3);
  S->SetRatio(-0.125);
  S->SetGamma(2.5f);
  S->SetTaken(45000.5);
  S->SetText("line\r\nbreak\ttab \xC3\xA9");
  S->Lines()->SetLines({"a,b", "c \"d\""});
  const std::string Form = S->PropsToText();
  TSample* Copy = M.AddSample();
  Copy->PropsFromText(Form);
  // Compares the display text of every rendered property, so each kind must survive PropsToText
  // and PropsFromText unchanged.
  for (TOMProp* P : RenderedProps(*S)) EXPECT_EQ(P->GetText(Copy), P->GetText(S)) << P->PropName;
  EXPECT_EQ(Copy->GUID(), S->GUID());
  EXPECT_EQ(Copy->Lines()->Lines(), S->Lines()->Lines());
}

TEST(PropertyText, DatesRoundTripThroughTheirDisplayText) {
  TSampleModel M;
  TSample* S = M.AddSample();
  // Switching Taken to pdDateTime makes its text a date and time, and reading that text back
  // restores the exact number.
  TOMProp* Taken = S->RegisterProp("Taken", pdDateTime);
  S->SetTaken(45000.75);  // 2023-03-15 18:00:00
  EXPECT_EQ(Taken->GetText(S), "2023-03-15 18:00:00");
  TSample* Copy = M.AddSample();
  Copy->PropsFromText(S->PropsToText());
  EXPECT_DOUBLE_EQ(Copy->Taken(), 45000.75);
  // Sets both types back to pdFloat, undoing what RegisterProp changed.
  Taken->SetDataType = Taken->DataType = pdFloat;
  double V = 0;
  EXPECT_TRUE(TextToDateTime("1899-12-30", V));
  EXPECT_EQ(V, 0);
  EXPECT_TRUE(TextToDateTime("2000-02-29 12:00:00", V));
  EXPECT_EQ(V, 36585.5);
  // A bare time is a fraction of a day: 6 hours over 24 gives 0.25.
  EXPECT_TRUE(TextToDateTime("06:00:00", V));
  EXPECT_EQ(V, 0.25);
  // Rejected: a February 29 outside a leap year, month 13, minute 60, trailing characters, empty
  // text and fields without leading zeros.
  for (const char* Bad : {"2001-02-29", "2000-13-01", "12:60:00", "2000-01-01x", "", "2000-1-1"})
    EXPECT_FALSE(TextToDateTime(Bad, V)) << Bad;
}

// Names match case-insensitively ("title"). A failing value throws EConvertError and leaves every
// property unchanged, so Title stays "after" although it came first. Integers reject both 1e30 and
// 2.5. The read-only Derived ignores the 99 and keeps the value it derives from Count. Empty text
// changes nothing and raises nothing.
TEST(PropertyText, ReadingIsAllOrNothingAndSkipsWhatIsNoProperty) {
  TSampleModel M;
  TSmall* S = M.AddSmall();
  S->SetTitle("before");
  S->SetWidth(1);
  const std::string Eq = "\xFF==\xFF", Comma = "\xFF~~\xFF";
  // Unknown names, an entry without a separator and a read-only property are skipped.
  S->PropsFromText("Nope" + Eq + "1" + Comma + "junk" + Comma + "title" + Eq + "after");
  EXPECT_EQ(S->Title(), "after");
  EXPECT_THROW(S->PropsFromText("Title" + Eq + "lost" + Comma + "Width" + Eq + "wide"),
               EConvertError);
  EXPECT_EQ(S->Title(), "after");
  EXPECT_EQ(S->Width(), 1);
  EXPECT_THROW(S->PropsFromText("Width" + Eq + "1e30"), EConvertError);  // beyond any integer
  EXPECT_THROW(S->PropsFromText("Width" + Eq + "2.5"), EConvertError);
  EXPECT_EQ(S->Width(), 1);
  TSample* Sample = M.AddSample();
  Sample->SetCount(2);
  Sample->PropsFromText("Derived" + Eq + "99");
  EXPECT_EQ(Sample->Derived(), 4);
  EXPECT_NO_THROW(S->PropsFromText(""));
  EXPECT_EQ(ParsePropsText("\"a" + Eq + "b"),  // an unclosed quote runs to the end
            (std::vector<std::pair<std::string, std::string>>{{"a", "b"}}));
}
