/*
 * Checks the model's stored form in both its binary and its text shape. Models filled with a value
 * of every stored property kind are written and read back, hand-made fixture files are loaded one
 * value tag at a time, and the low-level value writer and float converter are compared byte for
 * byte. Malformed binary or text input must raise EReadError with a message naming the fault and
 * its offset or line. A failed read must leave the target model's bytes as they were. Small
 * test-only classes declared with TClassDecl cover sub-objects that lead back to their owner,
 * enumeration values outside the declared names, and the collection-loaded hook.
 */
#include "model/core/ComponentStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "TestClasses.h"
#include "model/core/ObjectText.h"

using namespace vev;
using namespace vev::test;

namespace {

// Name carries its own extension (callers add ".bin"); the file's raw bytes are returned unparsed,
// so they can be fed to ReadStoredForm or to the text converter.
std::vector<uint8_t> ReadFixture(const std::string& Name) {
  TMemoryStream S;
  S.LoadFromFile(std::string(VEV_TEST_DATA) + "/model/" + Name);
  return S.Data();
}

// A model with a value in every stored property kind.
void Fill(TSampleModel& M) {
  // A doubled-quote case, a control character and multi-byte UTF-8 in one title, so the text
  // form's quoting and the binary writer's choice of string encoding are both exercised.
  M.SetTitle("Title with ' quote, tab\t, \xC3\xA9 and \xE2\x82\xAC");
  // 300 characters is past the 255 that still fit a vaString, so this value must go out as
  // vaLString (see the writer test below).
  M.SetDescription(std::string(300, 'd'));
  M.SetOMDataType(dtPendingIn);
  TSample* S = M.AddSample();
  S->SetName("first");
  // By the writer's smallest-tag rule: -70000 is below the 16-bit range and needs vaInt32;
  // 4000000000 is above 2^31 - 1 and needs vaInt64; -2^50 needs vaInt64 too.
  S->SetCount(-70000);
  S->SetSize(4000000000u);
  S->SetBig(-(int64_t{1} << 50));
  S->SetFlag(true);
  S->SetColour(coBlue);
  // Bit 0 is fsBold and bit 1 fsItalic (0b011 prints as [fsBold, fsItalic] in the text-form test),
  // so 0b101 holds fsBold and the third element.
  S->SetStyle(0b101);
  // 0.1 has no exact binary form, and ExpectFilled compares it with EXPECT_EQ, so the stored form
  // must give back the very same double.
  S->SetRatio(0.1);
  S->SetGamma(0.25f);
  S->SetTaken(38000.75);
  // Only this value is compared with EXPECT_DOUBLE_EQ in ExpectFilled; the vaCurrency fixture is
  // checked the same way.
  S->SetPrice(12.3456);
  S->SetText("line1\r\nline2");
  // Nonzero, so it differs from the declared default of 0 that DefaultsAreLeftOut shows is left
  // out, and it must be written.
  S->SetColour2(0xFFFFFF);
  S->SetCreatedAt(1.5);
  S->Frame()->SetWidth(-3);
  S->Frame()->Notes()->Add("note");
  S->Lines()->SetLines({"a", "", "c"});
  // The explicit length keeps the leading zero byte in the string; the binary property must carry
  // it through both forms.
  S->SetThumb(std::string("\x00\x01\xFF", 3));
  // Kids()->Add() returns the base item type, hence the cast before setting a TSmall property.
  static_cast<TSmall*>(S->Kids()->Add())->SetTitle("kid");
  // The second sample leaves most properties at their defaults; its Ratio checks a very large
  // negative magnitude.
  TSample* Second = M.AddSample();
  Second->SetColour2(12345);
  Second->SetRatio(-1e300);
  M.AddSmall()->SetRating(4.5);
  M.Settings()->SetCount(1);
}

// Counts are checked with ASSERT_EQ before GetItem, so a short list stops the check instead of
// reading past the end.
void ExpectFilled(TSampleModel& M) {
  EXPECT_EQ(M.Title(), "Title with ' quote, tab\t, \xC3\xA9 and \xE2\x82\xAC");
  EXPECT_EQ(M.Description(), std::string(300, 'd'));
  EXPECT_EQ(M.OMDataType(), dtPendingIn);
  ASSERT_EQ(M.Samples()->Count(), 2);
  auto* S = static_cast<TSample*>(M.Samples()->GetItem(0));
  EXPECT_EQ(S->Name(), "first");
  // Items added in memory are omInserted and their state is stored; the vaCollection fixture,
  // stored without a state, reads back as omCreated.
  EXPECT_EQ(S->State(), omInserted);
  EXPECT_EQ(S->Count(), -70000);
  EXPECT_EQ(S->Size(), 4000000000u);
  EXPECT_EQ(S->Big(), -(int64_t{1} << 50));
  EXPECT_TRUE(S->Flag());
  EXPECT_EQ(S->Colour(), coBlue);
  EXPECT_EQ(S->Style(), 0b101u);
  EXPECT_EQ(S->Ratio(), 0.1);
  EXPECT_EQ(S->Gamma(), 0.25f);
  EXPECT_EQ(S->Taken(), 38000.75);
  EXPECT_DOUBLE_EQ(S->Price(), 12.3456);
  EXPECT_EQ(S->Text(), "line1\r\nline2");
  EXPECT_EQ(S->Colour2(), 0xFFFFFF);
  EXPECT_EQ(S->CreatedAt(), 1.5);
  EXPECT_EQ(S->Frame()->Width(), -3);
  EXPECT_EQ(S->Frame()->Notes()->Lines(), std::vector<std::string>{"note"});
  EXPECT_EQ(S->Lines()->Lines(), (std::vector<std::string>{"a", "", "c"}));
  EXPECT_EQ(S->Thumb(), std::string("\x00\x01\xFF", 3));
  ASSERT_EQ(S->Kids()->Count(), 1);
  EXPECT_EQ(static_cast<TSmall*>(S->Kids()->GetItem(0))->Title(), "kid");
  auto* Second = static_cast<TSample*>(M.Samples()->GetItem(1));
  EXPECT_EQ(Second->Colour2(), 12345);
  EXPECT_EQ(Second->Ratio(), -1e300);
  ASSERT_EQ(M.Smalls()->Count(), 1);
  EXPECT_EQ(static_cast<TSmall*>(M.Smalls()->GetItem(0))->Rating(), 4.5);
  EXPECT_EQ(M.Settings()->Count(), 1);
}

}  // namespace

// Besides every value, the item GUID must come back, and writing the read model again must give
// identical bytes, so writing is deterministic for equal content.
TEST(ComponentStream, BinaryRoundTripKeepsEveryKind) {
  TSampleModel M;
  Fill(M);
  const std::vector<uint8_t> Binary = M.ToBinary();
  TSampleModel N;
  N.ReadStoredForm(Binary);
  ExpectFilled(N);
  EXPECT_EQ(N.Samples()->GetItem(0)->GUID(), M.Samples()->GetItem(0)->GUID());
  EXPECT_TRUE(N.ToBinary() == Binary);
}

// SaveToText and LoadFromText use the text form; the last check also requires the text converter
// to be lossless in both directions for this content.
TEST(ComponentStream, TextRoundTripKeepsEveryKind) {
  TSampleModel M;
  Fill(M);
  std::string Text;
  M.SaveToText(Text);
  TSampleModel N;
  N.LoadFromText(Text);
  ExpectFilled(N);
  // Binary -> text -> binary gives the same bytes.
  EXPECT_TRUE(ObjectTextToBinary(ObjectBinaryToText(M.ToBinary())) == M.ToBinary());
}

// Pins the exact text layout: CRLF line ends, two-space indents, doubled quotes, #13#10 for
// control characters, long strings wrapped with +, and binary values as hex blocks.
TEST(ComponentStream, TextFormLooksAsDocumented) {
  TSampleModel M;
  M.SetName("Model1");
  // 70 x's after the CRLF: the first title line holds 58 of them and the continuation line the
  // other 12, as Expected shows.
  M.SetTitle("It's\r\n" + std::string(70, 'x'));
  TSample* S = M.AddSample();
  S->SetGUID("{G}");
  S->SetStyle(0b011);
  // 33 bytes make 66 hex digits: 64 on the first line (32 bytes), then the last 2 followed by the
  // closing brace.
  S->SetThumb(std::string(33, '\x11'));
  std::string Text;
  M.SaveToText(Text);
  const std::string Expected =
      "object Model1: TSampleModel\r\n"
      "  OMDataType = dtSystem\r\n"
      "  Title = \r\n"
      "    'It''s'#13#10'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' +\r\n"
      "    'xxxxxxxxxxxx'\r\n"
      "  Samples = <\r\n"
      "    item\r\n"
      "      GUID = '{G}'\r\n"
      "      State = omInserted\r\n"
      "      Count = 0\r\n"
      "      Size = 0\r\n"
      "      Flag = False\r\n"
      "      Colour = coRed\r\n"
      "      Style = [fsBold, fsItalic]\r\n"
      "      Kids = <>\r\n"
      "      Registered = <>\r\n"
      "      Thumb = {\r\n"
      "        1111111111111111111111111111111111111111111111111111111111111111\r\n"
      "        11}\r\n"
      "    end>\r\n"
      "  Smalls = <>\r\n";
  // Only a prefix is compared, so whatever the writer puts after "Smalls = <>" is not pinned here.
  EXPECT_EQ(Text.substr(0, Expected.size()), Expected);
}

// The hand-written file goes through ReadFromStream rather than LoadFromText; Big's expected value
// is 2^40 + 1 = 1099511627777.
TEST(ComponentStream, HandWrittenTextLoads) {
  TMemoryStream F;
  F.LoadFromFile(std::string(VEV_TEST_DATA) + "/model/sample.txt");
  TSampleModel M;
  M.ReadFromStream(F);  // the text form is recognised by its first word
  EXPECT_EQ(M.Name(), "Model1");
  EXPECT_EQ(M.Title(), "It's\r\na test\xC3\xA9");
  ASSERT_EQ(M.Samples()->Count(), 2);
  auto* S = static_cast<TSample*>(M.Samples()->GetItem(0));
  EXPECT_EQ(S->Name(), "first");
  EXPECT_EQ(S->State(), omUpdated);
  EXPECT_EQ(S->Count(), -12);
  EXPECT_EQ(S->Size(), 0xFFFFFFFFu);
  EXPECT_EQ(S->Big(), 1099511627777);
  EXPECT_TRUE(S->Flag());
  EXPECT_EQ(S->Colour(), coGreen);
  EXPECT_EQ(S->Style(), 0b110u);
  EXPECT_EQ(S->Ratio(), 0.1);
  EXPECT_EQ(S->Gamma(), 0.5f);
  EXPECT_EQ(S->Taken(), 38000.25);
  EXPECT_EQ(S->Price(), 1.5);
  EXPECT_EQ(S->Colour2(), 0x0000FF);
  EXPECT_EQ(S->Frame()->Width(), 7);
  EXPECT_EQ(S->Lines()->Lines(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(S->Kids()->Count(), 1);
  EXPECT_EQ(S->Thumb(), std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8));
}

// One hand-made fixture per value tag, with the value it must give.
struct TTagCase {
  // Fixture base name without ".bin"; it also names the generated test case.
  const char* File;
  // Runs the expectations for the one property the fixture sets.
  std::function<void(TSampleModel&)> Check;
};

class TagFixture : public testing::TestWithParam<TTagCase> {};

// Each case reads its fixture into a fresh model, so values left from an earlier case cannot
// satisfy a check.
TEST_P(TagFixture, Loads) {
  TSampleModel M;
  M.ReadStoredForm(ReadFixture(std::string(GetParam().File) + ".bin"));
  GetParam().Check(M);
}

// One case per value tag; the last lambda names each instance after its File, so a failure reports
// the tag directly.
INSTANTIATE_TEST_SUITE_P(
    ComponentStream, TagFixture,
    testing::Values(
        TTagCase{"vaInt8", [](TSampleModel& M) { EXPECT_EQ(M.Settings()->Count(), -5); }},
        TTagCase{"vaInt16", [](TSampleModel& M) { EXPECT_EQ(M.Settings()->Count(), -300); }},
        TTagCase{"vaInt32", [](TSampleModel& M) { EXPECT_EQ(M.Settings()->Count(), 100000); }},
        TTagCase{"vaInt64",
                 [](TSampleModel& M) { EXPECT_EQ(M.Settings()->Big(), (int64_t{1} << 40) + 1); }},
        TTagCase{"vaExtended", [](TSampleModel& M) { EXPECT_EQ(M.Settings()->Ratio(), 1.5); }},
        TTagCase{"vaString",
                 [](TSampleModel& M) { EXPECT_EQ(M.Title(), "Caf\xC3\xA9 \xE2\x82\xAC"); }},
        TTagCase{"vaIdent",
                 [](TSampleModel& M) {
                   EXPECT_EQ(M.Settings()->Colour(), coBlue);
                   EXPECT_EQ(M.Settings()->Colour2(), 0xFFFFFF);
                 }},
        TTagCase{"vaFalse", [](TSampleModel& M) { EXPECT_FALSE(M.Settings()->Flag()); }},
        TTagCase{"vaTrue", [](TSampleModel& M) { EXPECT_TRUE(M.Settings()->Flag()); }},
        TTagCase{"vaBinary",
                 [](TSampleModel& M) { EXPECT_EQ(M.Settings()->Thumb(), "\x01\x02\x03"); }},
        TTagCase{"vaSet", [](TSampleModel& M) { EXPECT_EQ(M.Settings()->Style(), 0b101u); }},
        TTagCase{"vaLString", [](TSampleModel& M) { EXPECT_EQ(M.Title(), std::string(300, 'a')); }},
        TTagCase{"vaNil", [](TSampleModel& M) { EXPECT_EQ(M.Settings()->Count(), 1); }},
        TTagCase{"vaCollection",
                 [](TSampleModel& M) {
                   // ASSERT_EQ stops the case before GetItem(1) if fewer than two items were read.
                   ASSERT_EQ(M.Samples()->Count(), 2);
                   EXPECT_EQ(static_cast<TSample*>(M.Samples()->GetItem(0))->Count(), 9);
                   EXPECT_EQ(static_cast<TSample*>(M.Samples()->GetItem(1))->Text(), "x");
                   // Items read from a file keep the state they were stored with (none: clean).
                   EXPECT_EQ(M.Samples()->GetItem(1)->State(), omCreated);
                 }},
        TTagCase{"vaSingle", [](TSampleModel& M) { EXPECT_EQ(M.Settings()->Gamma(), 0.75f); }},
        TTagCase{"vaCurrency",
                 [](TSampleModel& M) { EXPECT_DOUBLE_EQ(M.Settings()->Price(), 12.3456); }},
        TTagCase{"vaDate", [](TSampleModel& M) { EXPECT_EQ(M.Settings()->Taken(), 38000.5); }},
        TTagCase{"vaWString",
                 [](TSampleModel& M) { EXPECT_EQ(M.Title(), "\xCE\xA9x\xE2\x82\xAC"); }},
        TTagCase{"vaUTF8String",
                 [](TSampleModel& M) {
                   // The literal is split because a \x escape takes every following hex digit:
                   // written as one literal, the final "e" would be swallowed into the preceding
                   // escape.
                   EXPECT_EQ(M.Title(),
                             "Gr\xC3\xBC\xC3\x9F"
                             "e");
                 }},
        TTagCase{"vaDouble", [](TSampleModel& M) { EXPECT_EQ(M.Settings()->Ratio(), 2.25); }},
        TTagCase{"vaList",
                 [](TSampleModel& M) {
                   EXPECT_EQ(M.Settings()->Lines()->Lines(), (std::vector<std::string>{"a", "b"}));
                 }}),
    [](const testing::TestParamInfo<TTagCase>& Info) { return std::string(Info.param.File); });

// Each fixture, plus "whole", is read directly into A and, after a trip through text and back,
// into B; both must then write the same bytes.
TEST(ComponentStream, EveryFixtureSurvivesTextConversion) {
  for (const char* F :
       {"vaInt8",       "vaInt16",      "vaInt32",  "vaInt64",    "vaExtended", "vaString",
        "vaIdent",      "vaFalse",      "vaTrue",   "vaBinary",   "vaSet",      "vaLString",
        "vaNil",        "vaCollection", "vaSingle", "vaCurrency", "vaDate",     "vaWString",
        "vaUTF8String", "vaDouble",     "vaList",   "whole"}) {
    // Labels any failure inside the loop with the fixture name.
    SCOPED_TRACE(F);
    const auto Binary = ReadFixture(std::string(F) + ".bin");
    TSampleModel A, B;
    A.ReadStoredForm(Binary);
    B.ReadStoredForm(ObjectTextToBinary(ObjectBinaryToText(Binary)));
    // Objects without a stored GUID got new ones; give both sides the same.
    for (TSampleModel* M : {&A, &B}) {
      // Samples get their index as GUID, so equal counts give equal GUIDs on both sides, and a
      // count mismatch still shows as differing bytes.
      M->Settings()->SetGUID("{S}");
      for (int I = 0; I < M->Samples()->Count(); ++I)
        M->Samples()->GetItem(I)->SetGUID(std::to_string(I));
    }
    // operator== on the vectors avoids printing two long byte dumps when it fails.
    EXPECT_TRUE(A.ToBinary() == B.ToBinary());
  }
}

TEST(ComponentStream, WriterUsesTheSmallestIntegerTagAndItsTextTags) {
  // Little-endian, smallest tag that holds the value: 127 and -128 fit one byte; 128 needs two (80
  // 00); -32769 is one below the 16-bit minimum and takes four (FF 7F FF FF); 2^31 is one above
  // the 32-bit maximum and takes eight, with 0x80 in the fourth byte.
  const std::vector<std::pair<int64_t, std::vector<uint8_t>>> Cases = {
      {127, {vaInt8, 0x7F}},
      {-128, {vaInt8, 0x80}},
      {128, {vaInt16, 0x80, 0x00}},
      {-32769, {vaInt32, 0xFF, 0x7F, 0xFF, 0xFF}},
      {int64_t{1} << 31, {vaInt64, 0, 0, 0, 0x80, 0, 0, 0, 0}},
  };
  for (const auto& [Value, Bytes] : Cases) {
    TValueWriter W;
    W.WriteInteger(Value);
    // Streaming the value names the failing case.
    EXPECT_EQ(W.Data(), Bytes) << Value;
  }
  TValueWriter W;
  // 255 is the largest length a one-byte count holds; one more character switches the tag to
  // vaLString.
  W.WriteString(std::string(255, 'a'));
  EXPECT_EQ(W.Data()[0], vaString);
  TValueWriter L;
  L.WriteString(std::string(256, 'a'));
  EXPECT_EQ(L.Data()[0], vaLString);
  // Texts go out in the 8-bit code page where they can, else as UTF-16.
  TValueWriter A;
  // Both characters have a one-byte code, so the value is a vaString with length 2 and one byte
  // per character instead of the four UTF-8 bytes.
  A.WriteString("\xC3\xA9\xE2\x82\xAC");  // e acute, euro sign
  EXPECT_EQ(A.Data(), (std::vector<uint8_t>{vaString, 2, 0xE9, 0x80}));
  TValueWriter U;
  // Omega has no one-byte code, so the whole text goes as UTF-16: a four-byte count of 3 units
  // (omega is one, the emoji a surrogate pair), then each unit little-endian.
  U.WriteString("\xCE\xA9\xF0\x9F\x98\x80");  // omega, an emoji
  EXPECT_EQ(U.Data(),
            (std::vector<uint8_t>{vaWString, 3, 0, 0, 0, 0xA9, 0x03, 0x3D, 0xD8, 0x00, 0xDE}));
  TValueWriter B;
  // A lone 0xFF is not valid UTF-8, so it is written under vaUTF8String with a four-byte length of
  // 1 and the raw byte.
  B.WriteString("\xFF");  // no UTF-8: kept byte for byte
  EXPECT_EQ(B.Data(), (std::vector<uint8_t>{vaUTF8String, 1, 0, 0, 0, 0xFF}));
  // Reading the wide string back must join the surrogate pair into the original four-byte UTF-8
  // sequence.
  TValueReader R(U.Data());
  EXPECT_EQ(R.ReadString(), "\xCE\xA9\xF0\x9F\x98\x80");
}

TEST(ComponentStream, ExtendedFloatsConvertBothWays) {
  // Covers both zeros, a subnormal (4.9e-324), the largest double and infinity; each must come
  // back exactly from the 10-byte form.
  for (double V : {0.0, -0.0, 1.0, -1.5, 0.1, 1e300, -1e-300, 4.9e-324,
                   std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity()}) {
    uint8_t B[10];
    DoubleToExtended(V, B);
    EXPECT_EQ(ExtendedToDouble(B), V) << V;
    // 0.0 == -0.0 holds, so only signbit shows whether the sign of zero survived.
    EXPECT_EQ(std::signbit(ExtendedToDouble(B)), std::signbit(V));
  }
  uint8_t Nan[10];
  // NaN never equals itself, so the result is checked with isnan instead of EXPECT_EQ.
  DoubleToExtended(std::nan(""), Nan);
  EXPECT_TRUE(std::isnan(ExtendedToDouble(Nan)));
  // 1.0 is 3FFF 8000000000000000 in the platform's layout.
  uint8_t One[10];
  // Little-endian: the 64-bit mantissa with its explicit top bit (0x80 in byte 7), then the 16-bit
  // exponent 0x3FFF in bytes 8 and 9.
  DoubleToExtended(1.0, One);
  EXPECT_EQ(std::vector<uint8_t>(One, One + 10),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
}

// Setting a property to its declared default must not grow the binary form; Plain is measured
// before any setter runs.
TEST(ComponentStream, DefaultsAreLeftOut) {
  TSampleModel M;
  TSample* S = M.AddSample();
  const size_t Plain = M.ToBinary().size();
  S->SetColour2(0);  // equal to its declared default
  // Ratio 0 and an empty Text must also leave the size unchanged, so they too are left out as
  // defaults.
  S->SetRatio(0);
  S->SetText("");
  EXPECT_EQ(M.ToBinary().size(), Plain);
  // The checks below search the text form, which names each written property.
  const std::string Text = ObjectBinaryToText(M.ToBinary());
  EXPECT_EQ(Text.find("Colour2"), std::string::npos);
  EXPECT_EQ(Text.find("Derived"), std::string::npos);    // read-only
  EXPECT_EQ(Text.find("Action"), std::string::npos);     // method
  EXPECT_EQ(Text.find("Marked"), std::string::npos);     // not stored
  EXPECT_NE(Text.find("Count = 0"), std::string::npos);  // no default declared: always written
}

// --- Bad input ---

namespace {

// Copies a string built with embedded zero bytes into the byte vector that ReadStoredForm takes.
std::vector<uint8_t> Bytes(const std::string& S) {
  return std::vector<uint8_t>(S.begin(), S.end());
}
// One length byte, then the bytes; callers keep S within 255 bytes, since the length goes into a
// single char.
std::string ShortStr(const std::string& S) {
  return std::string(1, static_cast<char>(S.size())) + S;
}
// Header of 18 bytes: "TPF0" (4), the class name (1 + 12) and an empty object name (1), so Props
// starts at offset 18. The two zero bytes close the property list and the child list.
std::string Stream(const std::string& Props) {
  return "TPF0" + ShortStr("TSampleModel") + ShortStr("") + Props + std::string(2, '\0');
}

// Message is compared as a prefix of what(); Name labels the case in SCOPED_TRACE.
struct TBadCase {
  const char* Name;
  std::string Data;
  const char* Message;
};

}  // namespace

// Each case reads into a model that already has a title and one sample, so a read that cleared or
// half-filled it would change its bytes and fail the last check.
TEST(ComponentStream, BadStreamsRaiseClearErrorsAndLeaveTheModelAlone) {
  // A tag byte and 2147483647 little-endian; substr(1) drops the tag, so only the four length
  // bytes are used.
  const std::string Int32Max = std::string("\x04\xFF\xFF\xFF\x7F", 5);
  // Offsets point at the failing element: a value tag after "Title" sits at 18 + 6 = 24, and one
  // after "Settings.Count" at 18 + 15 = 33. For the absurd length, 18 + 6 + 1 + 4 = 29 bytes are
  // read and only Stream's two closing zeros remain.
  const std::vector<TBadCase> Cases = {
      {"empty", "", "Invalid stream format: the signature \"TPF0\" is missing (offset 0)"},
      {"wrong signature", "TPF1" + ShortStr("TSampleModel"),
       "Invalid stream format: the signature \"TPF0\" is missing (offset 0)"},
      {"wrong class", "TPF0" + ShortStr("TOther") + ShortStr("") + std::string(2, '\0'),
       "The stream holds a TOther where a TSampleModel was expected (offset 4)"},
      {"truncated name", "TPF0" + std::string("\x0CTSample", 8),
       "Invalid stream format: the data ends early, 12 bytes needed where 7 are left (offset 5)"},
      {"no end marker", "TPF0" + ShortStr("TSampleModel") + ShortStr(""),
       "Invalid stream format: the data ends early, an end marker is missing (offset 18)"},
      {"unknown property", Stream(ShortStr("Colour9") + "\x02\x01"),
       "Property \"Colour9\" does not exist in TSampleModel (offset 18)"},
      {"unknown sub-property", Stream(ShortStr("Settings.Nope") + "\x02\x01"),
       "Property \"Settings.Nope\" does not exist in TSampleModel (offset 18)"},
      {"path through a scalar", Stream(ShortStr("Title.X") + "\x02\x01"),
       "Property \"Title.X\" does not exist in TSampleModel (offset 18)"},
      {"text for a number", Stream(ShortStr("Settings.Count") + "\x06\x01x"),
       "Invalid property value for TSample.Count: an integer expected, vaString found (offset 33)"},
      {"number for a text", Stream(ShortStr("Title") + "\x02\x01"),
       "Invalid property value for TSampleModel.Title: a text expected, vaInt8 found (offset 24)"},
      {"integer out of range",
       Stream(ShortStr("Settings.Count") + "\x13" + std::string("\0\0\0\0\1\0\0\0", 8)),
       "Invalid property value for TSample.Count: 4294967296 is out of range (offset 33)"},
      {"unknown enum name", Stream(ShortStr("Settings.Colour") + "\x07" + ShortStr("coPink")),
       "Invalid property value for TSample.Colour: unknown value name 'coPink' (offset 34)"},
      {"unknown set element",
       Stream(ShortStr("Settings.Style") + "\x0B" + ShortStr("fsBlink") + std::string(1, '\0')),
       "Invalid property value for TSample.Style: unknown element 'fsBlink' (offset 33)"},
      {"scalar for a collection", Stream(ShortStr("Samples") + "\x02\x01"),
       "Invalid property value for TSampleModel.Samples: an item list expected, vaInt8 found "
       "(offset 26)"},
      {"read-only property", Stream(ShortStr("Settings.Derived") + "\x02\x01"),
       "Invalid property value for TSample.Derived: the property is read-only (offset 35)"},
      {"unknown tag", Stream(ShortStr("Title") + "\x63"),
       "Invalid stream format: unknown value tag 99 (offset 24)"},
      {"absurd text length", Stream(ShortStr("Title") + "\x0C" + Int32Max.substr(1)),
       "Invalid stream format: text length 2147483647 exceeds the 2 bytes left (offset 25)"},
      {"negative length", Stream(ShortStr("Settings.Thumb") + "\x0A\xFF\xFF\xFF\xFF"),
       "Invalid stream format: binary value length -1 exceeds the 2 bytes left (offset 34)"},
      {"absurd wide text", Stream(ShortStr("Title") + "\x12" + std::string("\0\0\0\x40", 4)),
       "Invalid stream format: text length 1073741824 exceeds the 2 bytes left (offset 25)"},
      {"child objects",
       "TPF0" + ShortStr("TSampleModel") + ShortStr("") + std::string(1, '\0') + ShortStr("TX") +
           ShortStr("") + std::string(3, '\0'),
       "Invalid stream format: TSampleModel holds child objects, which a model does not have "
       "(offset 19)"},
      {"unterminated item", Stream(ShortStr("Samples") + "\x0E\x01"),
       "Invalid stream format: the data ends early"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSampleModel M;
    M.SetTitle("kept");
    M.AddSample()->SetCount(3);
    const auto Before = M.ToBinary();
    try {
      M.ReadStoredForm(Bytes(C.Data));
      // Reached only if ReadStoredForm returns normally.
      ADD_FAILURE() << "no error";
    } catch (const EReadError& E) {
      EXPECT_EQ(std::string(E.what()).substr(0, std::strlen(C.Message)), C.Message);
    }
    // Runs for every case, whether or not the expected error came.
    EXPECT_TRUE(M.ToBinary() == Before);
  }
}

// Every proper prefix of a valid stream, from empty up to one byte short, must raise EReadError
// and leave a fresh target unchanged.
TEST(ComponentStream, EveryTruncationOfAValidStreamFails) {
  TSampleModel M;
  Fill(M);
  const auto Full = M.ToBinary();
  for (size_t N = 0; N < Full.size(); ++N) {
    TSampleModel Target;
    const auto Before = Target.ToBinary();
    EXPECT_THROW(Target.ReadStoredForm(std::span<const uint8_t>(Full.data(), N)), EReadError) << N;
    EXPECT_TRUE(Target.ToBinary() == Before);
  }
}

// Many thousand nested openings must be refused with EReadError in both the binary reader and the
// text converter, not followed one level after another.
TEST(ComponentStream, DeepNestingIsRefused) {
  // Items holding lists holding lists ... far deeper than any model.
  std::string Props = ShortStr("Settings.Lines.Strings");
  for (int I = 0; I < 5000; ++I) Props += "\x01";
  TSampleModel M;
  EXPECT_THROW(M.ReadStoredForm(Bytes(Stream(Props))), EReadError);
  std::string Text = "object TSampleModel\n  Settings.Lines.Strings = ";
  for (int I = 0; I < 5000; ++I) Text += "(";
  EXPECT_THROW(ObjectTextToBinary(Text), EReadError);
}

// Unlike the binary cases, messages are compared whole. The 20-digit number is beyond the signed
// 64-bit maximum of about 9.22e18, and {012} has three digits.
TEST(ComponentStream, BadTextNamesTheLine) {
  const std::vector<std::pair<std::string, std::string>> Cases = {
      {"thing TSampleModel\nend", "Invalid text form: 'object' expected on line 1"},
      {"object TSampleModel\n  Title = 'open\nend",
       "Invalid text form: unterminated string on line 2"},
      {"object TSampleModel\n  Title = =\nend",
       "Invalid text form: value expected, '=' found on line 2"},
      {"object TSampleModel\n  Thumb = {0G}\nend",
       "Invalid text form: hexadecimal digit expected on line 2"},
      {"object TSampleModel\n  Thumb = {012}\nend",
       "Invalid text form: odd number of hexadecimal digits on line 2"},
      {"object TSampleModel\n  Count = 99999999999999999999\nend",
       "Invalid text form: number out of range on line 2"},
      {"object TSampleModel\n", "Invalid text form: 'end' expected on line 2"},
      {"object TSampleModel\nend\nend", "Invalid text form: text after the final end on line 3"},
  };
  for (const auto& [Text, Message] : Cases) {
    try {
      ObjectTextToBinary(Text);
      ADD_FAILURE() << Text;
    } catch (const EReadError& E) {
      EXPECT_EQ(E.what(), Message);
    }
  }
}

namespace {

// A sub-object property that leads back to its owner.
class TLoop : public TPublishedObject {
 public:
  // The one property, Again, returns the object itself, so writing it would descend into the same
  // object with no end.
  static const TMetaClass& StaticClass() {
    static const TMetaClass Class =
        TClassDecl<TLoop, TPublishedObject>("TLoop").Prop("Again", &TLoop::Again);
    return Class;
  }
  const TMetaClass& ClassType() const override { return StaticClass(); }
  // const_cast lets a const getter hand back a non-const pointer, as the property declaration
  // takes.
  TLoop* Again() const { return const_cast<TLoop*>(this); }
};

}  // namespace

// The writer must stop the endless descent with EWriteError and this message rather than exhaust
// the stack.
TEST(ComponentStream, CyclesOfSubObjectsStopWithAnError) {
  TLoop Loop;
  try {
    WriteObjectToBinary(Loop, "");
    FAIL();
  } catch (const EWriteError& E) {
    EXPECT_STREQ(E.what(), "Objects nested too deeply to be stored");
  }
}

// --- Stored values outside an enumeration, and the end of an item list ---

namespace {

// OnUnknownValue routes a stored Colour that matches none of the three names to Unknown, which
// records its text in Seen; Seen stays empty when every value matched.
class TTolerant : public TXOMObject {
 public:
  static const TMetaClass& StaticClass() {
    using T = TTolerant;
    static const TMetaClass Class =
        TClassDecl<T, TXOMObject>("TTolerant")
            .Prop("Colour", &T::Colour, &T::SetColour, {"coRed", "coGreen", "coBlue"})
            .OnUnknownValue(&T::Unknown);
    return Class;
  }
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TColour Colour() const { return FColour; }
  void SetColour(TColour V) { FColour = V; }
  void Unknown(const std::string& Text) { Seen = Text; }
  std::string Seen;

 private:
  // Not the first declared name, and the text written in the test below contains "Colour =
  // coGreen" for each item.
  TColour FColour = coGreen;
};

// Its items are TTolerant objects; CollectionLoaded appends the item count each time it runs, so
// the test can check how often and when the hook fires.
class TTolerantList : public TXOMClass {
 public:
  static const TMetaClass& StaticClass() {
    static const TMetaClass Class = TClassDecl<TTolerantList, TXOMClass>("TTolerantList");
    return Class;
  }
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TTolerantList() : TXOMClass(TTolerant::StaticClass(), nullptr, 0, "Items") {}
  void CollectionLoaded() override { Loaded.push_back(Count()); }
  std::vector<int> Loaded;
};

// Publishes its owned list as the Items property so the stream writer and reader reach the items.
class THolder : public TPublishedObject {
 public:
  static const TMetaClass& StaticClass() {
    static const TMetaClass Class =
        TClassDecl<THolder, TPublishedObject>("THolder").Prop("Items", &THolder::Items);
    return Class;
  }
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TTolerantList* Items() const { return FItems.get(); }

 private:
  std::unique_ptr<TTolerantList> FItems = std::make_unique<TTolerantList>();
};

}  // namespace

TEST(ComponentStream, UnknownEnumerationValuesGoToTheirHandler) {
  THolder Holder;
  for (int I = 0; I < 3; ++I) Holder.Items()->Add();
  std::string Text = ObjectBinaryToText(WriteObjectToBinary(Holder, "H"));
  // Values are written by name; a later program may have more names.
  ASSERT_NE(Text.find("Colour = coGreen"), std::string::npos) << Text;
  size_t At = Text.find("Colour = coGreen");
  // 16 is the length of "Colour = coGreen". The first match becomes an unknown name, the second a
  // bare number, and the third stays valid, so its Seen stays empty.
  Text.replace(At, 16, "Colour = coPurple");
  At = Text.find("Colour = coGreen");
  Text.replace(At, 16, "Colour = 9");
  THolder Read;
  ReadObjectFromBinary(ObjectTextToBinary(Text), Read);
  ASSERT_EQ(Read.Items()->Count(), 3);
  EXPECT_EQ(static_cast<TTolerant*>(Read.Items()->GetItem(0))->Seen, "coPurple");
  EXPECT_EQ(static_cast<TTolerant*>(Read.Items()->GetItem(1))->Seen, "9");
  EXPECT_EQ(static_cast<TTolerant*>(Read.Items()->GetItem(2))->Seen, "");
  // One entry of 3: the hook runs once, after all three items are read, not once per item.
  EXPECT_EQ(Read.Items()->Loaded, std::vector<int>{3});
  // Without a handler the same values fail the read.
  TSampleModel Model;
  Model.AddSample()->SetColour(coGreen);
  std::string SampleText;
  Model.SaveToText(SampleText);
  const size_t Colour = SampleText.find("Colour = coGreen");
  ASSERT_NE(Colour, std::string::npos);
  SampleText.replace(Colour, 16, "Colour = coPurple");
  TSampleModel Strict;
  // TSample declares no handler, so the unknown name fails the load.
  EXPECT_THROW(Strict.LoadFromText(SampleText), Exception);
}

// Two new instances get different GUIDs, and SetGUID replaces the generated one with the given
// text.
TEST(ComponentStream, ClassesKeepAFixedIdentity) {
  TTolerantList A, B;
  EXPECT_NE(A.GUID(), B.GUID());
  A.SetGUID("{67964E05-C340-4C96-972E-AFA721E3F07E}");
  EXPECT_EQ(A.GUID(), "{67964E05-C340-4C96-972E-AFA721E3F07E}");
}
