// A small strict JSON reader for the tests that check the command line's JSON
// and read exiftool's. Numbers keep their literal text beside their value;
// \uXXXX escapes (with surrogate pairs) become UTF-8. Parse raises
// std::runtime_error with the position on anything that is not JSON.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/core/ComponentStream.h"

namespace minijson {

// A parsed JSON value in which only the fields of its Type are set: Flag for Bool, Num and Text
// for Number, Text for String, Items for Array, and Members for Object.
struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } Type = Null;
  bool Flag = false;
  double Num = 0;
  std::string Text;  // the string, or the number's literal text
  std::vector<Value> Items;
  std::vector<std::pair<std::string, Value>> Members;  // in file order

  bool IsNull() const { return Type == Null; }
  bool IsNumber() const { return Type == Number; }
  bool IsString() const { return Type == String; }
  bool IsArray() const { return Type == Array; }
  bool IsObject() const { return Type == Object; }
  // Member Name of an object, or nullptr.
  const Value* Find(const std::string& Name) const {
    // A linear search returning the first member with that name, so with a duplicate key the
    // earlier value is found. A non-object has no Members and gives nullptr.
    for (const auto& M : Members)
      if (M.first == Name) return &M.second;
    return nullptr;
  }
  // Unlike Find, a missing member throws a std::runtime_error naming it, so lookups such as
  // V["a"]["b"] can be chained.
  const Value& operator[](const std::string& Name) const {
    const Value* V = Find(Name);
    if (!V) throw std::runtime_error("no member \"" + Name + "\"");
    return *V;
  }
};

// Recursive descent over S, with P as the offset of the next unread byte, which every error
// message reports. S is held by reference, so the text must outlive the parser.
class Parser {
 public:
  explicit Parser(const std::string& Text) : S(Text) {}

  Value ParseDocument() {
    Value V = ParseValue(0);
    SkipSpace();
    // Only whitespace may follow the top-level value: "1 2" fails here at byte 2.
    if (P != S.size()) Fail("text after the value");
    return V;
  }

 private:
  [[noreturn]] void Fail(const std::string& What) const {
    throw std::runtime_error("JSON: " + What + " at byte " + std::to_string(P));
  }
  void SkipSpace() {
    while (P < S.size() && (S[P] == ' ' || S[P] == '\t' || S[P] == '\n' || S[P] == '\r')) ++P;
  }
  bool Eat(char C) {
    SkipSpace();
    if (P < S.size() && S[P] == C) {
      ++P;
      return true;
    }
    return false;
  }
  void Expect(char C) {
    if (!Eat(C)) Fail(std::string("expected '") + C + "'");
  }
  // Does not skip whitespace or look past the word, so in "truex" the word true matches and the
  // leftover "x" is refused by whoever reads next.
  bool Word(const char* W) {
    const std::string Ws(W);
    if (S.compare(P, Ws.size(), Ws) != 0) return false;
    P += Ws.size();
    return true;
  }

  Value ParseValue(int Depth) {
    // Each nested array or object adds one to Depth, so input nested more than 64 levels below the
    // top fails instead of recursing further.
    if (Depth > 64) Fail("nesting too deep");
    SkipSpace();
    if (P >= S.size()) Fail("unexpected end");
    Value V;
    const char C = S[P];
    if (C == '{') {
      ++P;
      V.Type = Value::Object;
      // After a comma another member is required, so a trailing comma as in {"a":1,} makes
      // ParseString fail at the '}'.
      if (Eat('}')) return V;
      do {
        SkipSpace();
        std::string Key = ParseString();
        Expect(':');
        V.Members.emplace_back(std::move(Key), ParseValue(Depth + 1));
      } while (Eat(','));
      Expect('}');
    } else if (C == '[') {
      ++P;
      V.Type = Value::Array;
      if (Eat(']')) return V;
      do V.Items.push_back(ParseValue(Depth + 1));
      while (Eat(','));
      Expect(']');
    } else if (C == '"') {
      V.Type = Value::String;
      V.Text = ParseString();
    } else if (Word("true")) {
      V.Type = Value::Bool;
      V.Flag = true;
    } else if (Word("false")) {
      V.Type = Value::Bool;
    } else if (Word("null")) {
      V.Type = Value::Null;
    } else {
      // Any other start is read as a number. The literal text is kept beside the double, so "1.50"
      // keeps its trailing zero in Text.
      V.Type = Value::Number;
      V.Text = ParseNumber();
      V.Num = std::stod(V.Text);
    }
    return V;
  }

  // Follows the JSON grammar: an optional minus, then a single 0 or a run of digits, then an
  // optional fraction and exponent that each need a digit. "-0.5e+3" is read whole, while "012"
  // stops after the 0 and leaves the 1 to the caller.
  std::string ParseNumber() {
    const size_t Start = P;
    auto Digits = [&] {
      const size_t D = P;
      while (P < S.size() && S[P] >= '0' && S[P] <= '9') ++P;
      if (P == D) Fail("bad number");
    };
    if (P < S.size() && S[P] == '-') ++P;
    if (P < S.size() && S[P] == '0')
      ++P;
    else
      Digits();
    if (P < S.size() && S[P] == '.') {
      ++P;
      Digits();
    }
    if (P < S.size() && (S[P] == 'e' || S[P] == 'E')) {
      ++P;
      if (P < S.size() && (S[P] == '+' || S[P] == '-')) ++P;
      Digits();
    }
    return S.substr(Start, P - Start);
  }

  // Reads exactly four hex digits of either case, most significant first, so "00e9" gives 0xE9.
  unsigned Hex4() {
    if (P + 4 > S.size()) Fail("short \\u escape");
    unsigned U = 0;
    for (int K = 0; K < 4; ++K) {
      const char H = S[P++];
      U <<= 4;
      if (H >= '0' && H <= '9')
        U |= static_cast<unsigned>(H - '0');
      else if (H >= 'a' && H <= 'f')
        U |= static_cast<unsigned>(H - 'a' + 10);
      else if (H >= 'A' && H <= 'F')
        U |= static_cast<unsigned>(H - 'A' + 10);
      else
        Fail("bad \\u escape");
    }
    return U;
  }

  std::string ParseString() {
    if (P >= S.size() || S[P] != '"') Fail("expected a string");
    ++P;
    std::string Out;
    for (;;) {
      if (P >= S.size()) Fail("unterminated string");
      const unsigned char C = static_cast<unsigned char>(S[P++]);
      if (C == '"') break;
      // Raw bytes of 0x80 and above, such as those of UTF-8 sequences, are copied unchanged. Only
      // bytes below 0x20 are refused.
      if (C < 0x20) Fail("raw control character in a string");
      if (C != '\\') {
        Out += static_cast<char>(C);
        continue;
      }
      if (P >= S.size()) Fail("unterminated escape");
      const char E = S[P++];
      switch (E) {
        case '"':
          Out += '"';
          break;
        case '\\':
          Out += '\\';
          break;
        case '/':
          Out += '/';
          break;
        case 'b':
          Out += '\b';
          break;
        case 'f':
          Out += '\f';
          break;
        case 'n':
          Out += '\n';
          break;
        case 'r':
          Out += '\r';
          break;
        case 't':
          Out += '\t';
          break;
        case 'u': {
          unsigned U = Hex4();
          if (U >= 0xD800 && U <= 0xDBFF && S.compare(P, 2, "\\u") == 0) {
            P += 2;
            const unsigned Low = Hex4();
            if (Low < 0xDC00 || Low > 0xDFFF) Fail("bad surrogate pair");
            U = 0x10000 + ((U - 0xD800) << 10) + (Low - 0xDC00);
          }
          vev::AppendUtf8(Out, U);
          break;
        }
        default:
          Fail("bad escape");
      }
    }
    return Out;
  }

  const std::string& S;
  size_t P = 0;
};

inline Value Parse(const std::string& Text) {
  return Parser(Text).ParseDocument();
}

}  // namespace minijson
