/*
 * Converts an object stream between its binary component form and a readable text form, in both
 * directions. TBinaryToText pulls values through a TValueReader and appends indented text.
 * TTextToBinary tokenizes the text itself and emits the same value kinds through a TValueWriter.
 * Both walk an object the same way: its header, its properties up to a list end, then its child
 * objects up to a list end. Both stop with an error once objects or values nest deeper than
 * kMaxStreamDepth. Each converter is built for one input and run once by the two functions at the
 * end of the file.
 */
#include "model/core/ObjectText.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/core/ComponentStream.h"
#include "model/core/Variant.h"

namespace vev {

namespace {

const char* const kEol = "\r\n";

// A float in its shortest exact form, always with a point or an exponent.
std::string ExactFloat(double V) {
  // NaN and infinities have no digits to round-trip, so they are left to FloatToStr.
  if (std::isnan(V) || std::isinf(V)) return FloatToStr(V);
  char Buf[40];
  // Tries 15, 16 and 17 significant digits and keeps the first that parses back to exactly V. For
  // 0.1 the 15-digit form "0.1" already matches. If none matches, Buf keeps the 17-digit form from
  // the last pass.
  for (int Precision = 15; Precision <= 17; ++Precision) {
    std::snprintf(Buf, sizeof Buf, "%.*G", Precision, V);
    if (std::strtod(Buf, nullptr) == V) break;
  }
  std::string S = Buf;
  // "%G" prints 100 as "100". The reader would take that as an Integer token, so ".0" keeps it a
  // float.
  if (S.find_first_of(".E") == std::string::npos) S += ".0";
  // "1.5E+20" -> "1.5E20"
  if (const size_t P = S.find("E+"); P != std::string::npos) S.erase(P + 1, 1);
  return S;
}

// True when every byte sequence decodes, and true for an empty string. The text reader uses this
// to decide whether a quoted piece must be converted from ANSI.
bool IsValidUtf8(std::string_view S) {
  for (size_t I = 0; I < S.size();)
    if (DecodeUtf8(S, I) < 0) return false;
  return true;
}

// --- binary to text ---

class TBinaryToText {
 public:
  // Only a view of Data is kept, so the bytes must outlive the converter.
  explicit TBinaryToText(std::span<const uint8_t> Data) : R(Data) {}

  std::string Run() {
    R.ReadSignature();
    ConvertObject(0);
    return std::move(Out);
  }

 private:
  void Indent(int Level) { Out.append(static_cast<size_t>(Level) * 2, ' '); }
  void NewLine(int Level) {
    Out += kEol;
    Indent(Level);
  }

  // An optional prefix byte whose high nibble is 0xF carries flags: 1 for inherited, 4 for inline,
  // and 2 when a position integer follows. A 0xF2 byte followed by 3 prints as "object Name: Class
  // [3]". At end of data PeekByte is negative and no flags are read.
  void ConvertObject(int Level) {
    if (Level > kMaxStreamDepth) R.Error("Invalid stream format: objects nested too deeply");
    uint8_t Flags = 0;
    int64_t Position = 0;
    if (R.PeekByte() >= 0 && (R.PeekByte() & 0xF0) == 0xF0) {
      Flags = R.ReadByte() & 0x0F;
      if (Flags & 2) Position = R.ReadInteger();
    }
    const std::string ClassName = R.ReadStr();
    const std::string Name = R.ReadStr();
    Indent(Level);
    // When both the 1 and 4 bits are set, "inherited" wins.
    Out += (Flags & 1) ? "inherited " : (Flags & 4) ? "inline " : "object ";
    if (!Name.empty()) Out += Name + ": ";
    Out += ClassName;
    if (Flags & 2) Out += " [" + std::to_string(Position) + "]";
    Out += kEol;
    while (!R.EndOfList()) ConvertProperty(Level + 1);
    R.ReadListEnd();
    while (!R.EndOfList()) ConvertObject(Level + 1);
    R.ReadListEnd();
    Indent(Level);
    Out += "end";
    Out += kEol;
  }

  void ConvertProperty(int Level) {
    Indent(Level);
    Out += R.ReadStr();
    Out += " = ";
    ConvertValue(Level);
    Out += kEol;
  }

  void ConvertValue(int Level) {
    if (Level > kMaxStreamDepth) R.Error("Invalid stream format: values nested too deeply");
    // Each case consumes exactly one value from R, including any nested lists, so the next
    // property starts at the right byte.
    switch (R.NextValue()) {
      case vaList:
        R.ReadValue();
        Out += "(";
        while (!R.EndOfList()) {
          NewLine(Level + 1);
          ConvertValue(Level + 1);
        }
        R.ReadListEnd();
        Out += ")";
        break;
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64:
        Out += std::to_string(R.ReadInteger());
        break;
      case vaExtended:
      case vaDouble:
        Out += ExactFloat(R.ReadFloat());
        break;
      // Nine significant digits are enough to bring any float back exactly. The "s" suffix tells
      // the text reader to write a single again.
      case vaSingle: {
        R.ReadValue();
        float F;
        std::memcpy(&F, R.Take(4), 4);
        char Buf[32];
        std::snprintf(Buf, sizeof Buf, "%.9G", static_cast<double>(F));
        Out += std::string(Buf) + "s";
        break;
      }
      // The raw 8-byte integer is printed unscaled with a "c" suffix. The text reader divides that
      // number by 10000 before WriteCurrency.
      case vaCurrency: {
        R.ReadValue();
        int64_t C;
        std::memcpy(&C, R.Take(8), 8);
        Out += std::to_string(C) + "c";
        break;
      }
      case vaDate: {
        // A date is printed like a double and marked with a "d" suffix.
        std::string D = ExactFloat(R.ReadFloat());
        Out += D + "d";
        break;
      }
      case vaString:
      case vaLString:
      case vaWString:
      case vaUTF8String:
        WriteString(R.ReadString(), Level);
        break;
      case vaIdent:
      case vaFalse:
      case vaTrue:
      case vaNil:
      case vaNull:
        Out += R.ReadIdent();
        break;
      // Bytes are printed as hex pairs inside braces. Blocks of 32 bytes or more start on a new
      // line and break every 32 bytes, so 40 bytes give one line of 64 digits and one of 16.
      case vaBinary: {
        const std::vector<uint8_t> Bytes = R.ReadBinary();
        Out += "{";
        const bool MultiLine = Bytes.size() >= 32;
        static const char Hex[] = "0123456789ABCDEF";
        for (size_t I = 0; I < Bytes.size(); ++I) {
          if (MultiLine && I % 32 == 0) NewLine(Level + 1);
          Out += Hex[Bytes[I] >> 4];
          Out += Hex[Bytes[I] & 15];
        }
        Out += "}";
        break;
      }
      case vaSet: {
        // Set names are joined with ", " inside brackets, so an empty set prints as "[]".
        const auto Names = R.ReadSetNames();
        Out += "[";
        for (size_t I = 0; I < Names.size(); ++I) Out += (I ? ", " : "") + Names[I];
        Out += "]";
        break;
      }
      case vaCollection:
        R.ReadValue();
        Out += "<";
        while (!R.EndOfList()) {
          NewLine(Level + 1);
          Out += "item";
          // An item carries an order "[n]" only when the next value is an 8-, 16- or 32-bit
          // integer. Its properties then follow until "end".
          if (const TValueType T = R.NextValue(); T == vaInt8 || T == vaInt16 || T == vaInt32)
            Out += " [" + std::to_string(R.ReadInteger()) + "]";
          Out += kEol;
          R.ReadListBegin();
          while (!R.EndOfList()) ConvertProperty(Level + 2);
          R.ReadListEnd();
          Indent(Level + 1);
          Out += "end";
        }
        R.ReadListEnd();
        Out += ">";
        break;
    }
  }

  // Quoted runs of printable ASCII, #code for everything else, " +" breaks after 64 characters.
  void WriteString(const std::string& S, int Level) {
    if (S.empty()) {
      Out += "''";
      return;
    }
    const size_t LineLength = 64;
    // A text longer than 64 bytes starts on its own line, indented one level deeper.
    if (S.size() > LineLength) NewLine(Level + 1);
    size_t I = 0, LineStart = 0;
    bool InQuote = false;
    while (I < S.size()) {
      const auto B = static_cast<unsigned char>(S[I]);
      // Printable ASCII (0x20 to 0x7E) goes inside quotes, and a quote character is doubled.
      if (B >= ' ' && B < 0x7F) {
        if (!InQuote) Out += '\'';
        InQuote = true;
        Out += S[I];
        if (S[I] == '\'') Out += '\'';
        ++I;
      } else {
        if (InQuote) Out += '\'';
        InQuote = false;
        size_t J = I;
        // Any other bytes are decoded as one UTF-8 sequence and written as a single #code, so C3
        // A9 becomes #233. A byte that does not decode is written as its own value.
        int32_t Cp = DecodeUtf8(S, J);
        if (Cp < 0) Cp = B, J = I + 1;
        Out += "#" + std::to_string(Cp);
        I = J;
      }
      // Once 64 or more bytes have been consumed since the last break and more remain, the quote
      // is closed and " +" continues the text on the next line. Bytes are counted, not characters.
      if (I - LineStart >= LineLength && I < S.size()) {
        if (InQuote) Out += '\'';
        InQuote = false;
        Out += " +";
        NewLine(Level + 1);
        LineStart = I;
      }
    }
    if (InQuote) Out += '\'';
  }

  TValueReader R;
  std::string Out;
};

// --- text to binary ---

enum class TTok { End, Ident, String, Integer, Float, Symbol };

// A hand-written tokenizer with one token of lookahead held in Tok, Text and Suffix. The
// constructor reads the first token. P indexes S, and Line counts newlines for error messages.
class TTextToBinary {
 public:
  explicit TTextToBinary(std::string_view Source) : S(Source) { Next(); }

  std::vector<uint8_t> Run() {
    W.WriteSignature();
    ConvertObject(0);
    // Only blanks may follow the root object's end.
    if (Tok != TTok::End) Error("text after the final end");
    return std::move(W.Data());
  }

 private:
  [[noreturn]] void Error(const std::string& What) const {
    // TokLine is the line where the current token began, so errors point at the offending token.
    throw EReadError(Format("Invalid text form: %s on line %d", What.c_str(), TokLine));
  }

  void SkipBlanks() {
    while (P < S.size()) {
      const char C = S[P];
      // Only newlines advance Line; spaces, tabs and carriage returns are skipped. The text form
      // has no comments.
      if (C == '\n') {
        ++Line;
        ++P;
      } else if (C == ' ' || C == '\t' || C == '\r') {
        ++P;
      } else {
        break;
      }
    }
  }

  static bool IsIdentStart(char C) {
    return std::isalpha(static_cast<unsigned char>(C)) || C == '_';
  }
  static bool IsIdentChar(char C) {
    // A dot is an identifier character, so a dotted name such as A.B is read as one token.
    return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '.';
  }

  void Next() {
    SkipBlanks();
    TokLine = Line;
    Text.clear();
    if (P >= S.size()) {
      Tok = TTok::End;
      return;
    }
    const char C = S[P];
    if (IsIdentStart(C)) {
      const size_t B = P;
      while (P < S.size() && IsIdentChar(S[P])) ++P;
      Text = S.substr(B, P - B);
      Tok = TTok::Ident;
    } else if (C == '\'' || C == '#') {
      ReadStringToken();
    } else if (std::isdigit(static_cast<unsigned char>(C)) || C == '$' ||
               ((C == '-' || C == '+') && P + 1 < S.size() &&
                (std::isdigit(static_cast<unsigned char>(S[P + 1])) || S[P + 1] == '$'))) {
      ReadNumberToken();
    } else {
      Text = std::string(1, C);
      ++P;
      Tok = TTok::Symbol;
    }
  }

  // Quoted pieces and #codes that touch with no blank between them join into one string. A "+"
  // across blanks or lines joins further pieces.
  void ReadStringToken() {
    std::string Value;
    for (;;) {
      if (P < S.size() && S[P] == '\'') {
        ++P;
        std::string Piece;
        for (;;) {
          // A quoted piece may not span lines.
          if (P >= S.size() || S[P] == '\n' || S[P] == '\r') Error("unterminated string");
          if (S[P] == '\'') {
            if (P + 1 < S.size() && S[P + 1] == '\'') {
              Piece += '\'';
              P += 2;
              continue;
            }
            ++P;
            break;
          }
          Piece += S[P++];
        }
        // A piece that is not valid UTF-8 is converted from ANSI, so text saved in either encoding
        // reads back.
        Value += IsValidUtf8(Piece) ? Piece : AnsiToUtf8(Piece);
      } else if (P < S.size() && S[P] == '#') {
        ++P;
        uint32_t Cp = 0;
        const bool IsHex = P < S.size() && S[P] == '$';
        if (IsHex) ++P;
        const size_t B = P;
        // "#65" and "#$41" both give 65. Codes above 0x10FFFF are rejected while the digits
        // accumulate, so Cp cannot overflow.
        while (P < S.size() && (IsHex ? std::isxdigit(static_cast<unsigned char>(S[P]))
                                      : std::isdigit(static_cast<unsigned char>(S[P])))) {
          Cp = Cp * (IsHex ? 16 : 10) +
               static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(S[P]))
                                         ? S[P] - '0'
                                         : (std::toupper(S[P]) - 'A' + 10));
          if (Cp > 0x10FFFF) Error("character code out of range");
          ++P;
        }
        if (P == B) Error("character code expected after #");
        AppendUtf8(Value, Cp);
      } else {
        // A "+" joins the pieces of a long text across lines.
        const size_t Save = P;
        const int SaveLine = Line;
        SkipBlanks();
        if (P < S.size() && S[P] == '+') {
          ++P;
          SkipBlanks();
          if (P < S.size() && (S[P] == '\'' || S[P] == '#')) continue;
          Error("text expected after +");
        }
        // No "+" followed, so the lookahead over the blanks is undone. P and Line go back to the
        // end of the string.
        P = Save;
        Line = SaveLine;
        break;
      }
    }
    Text = std::move(Value);
    Tok = TTok::String;
  }

  // Reads an optional sign, then either "$" with hex digits or decimal digits with an optional
  // fraction and exponent.
  void ReadNumberToken() {
    const size_t B = P;
    if (S[P] == '-' || S[P] == '+') ++P;
    if (P < S.size() && S[P] == '$') {
      ++P;
      while (P < S.size() && std::isxdigit(static_cast<unsigned char>(S[P]))) ++P;
      Tok = TTok::Integer;
    } else {
      Tok = TTok::Integer;
      while (P < S.size() && std::isdigit(static_cast<unsigned char>(S[P]))) ++P;
      if (P < S.size() && S[P] == '.') {
        Tok = TTok::Float;
        ++P;
        while (P < S.size() && std::isdigit(static_cast<unsigned char>(S[P]))) ++P;
      }
      if (P < S.size() && (S[P] == 'E' || S[P] == 'e')) {
        Tok = TTok::Float;
        ++P;
        if (P < S.size() && (S[P] == '+' || S[P] == '-')) ++P;
        while (P < S.size() && std::isdigit(static_cast<unsigned char>(S[P]))) ++P;
      }
    }
    Text = S.substr(B, P - B);
    // A trailing s, c or d is kept in Suffix, not in Text, and makes the token a Float. For
    // example "12c" gives Text "12" and Suffix 'c'.
    if (P < S.size() &&
        (S[P] == 's' || S[P] == 'S' || S[P] == 'c' || S[P] == 'C' || S[P] == 'd' || S[P] == 'D')) {
      Suffix = static_cast<char>(std::tolower(static_cast<unsigned char>(S[P])));
      ++P;
      Tok = TTok::Float;
    } else {
      Suffix = 0;
    }
  }

  bool IsSymbol(char C) const { return Tok == TTok::Symbol && Text[0] == C; }
  // Compares without regard to case. K must be written in lower case.
  bool IsKeyword(const char* K) const {
    return Tok == TTok::Ident && Text.size() == std::strlen(K) &&
           std::equal(Text.begin(), Text.end(), K, [](char A, char B) {
             return std::tolower(static_cast<unsigned char>(A)) == B;
           });
  }
  void Expect(char C) {
    if (!IsSymbol(C)) Error(Format("'%c' expected", C));
    Next();
  }
  std::string ExpectIdent(const char* What) {
    if (Tok != TTok::Ident) Error(Format("%s expected", What));
    std::string I = Text;
    Next();
    return I;
  }

  // Digits accumulate into a uint64, and the overflow test runs before each digit is added.
  int64_t ParseInteger(const std::string& T) {
    const bool Negative = !T.empty() && T[0] == '-';
    size_t I = (!T.empty() && (T[0] == '-' || T[0] == '+')) ? 1 : 0;
    const bool IsHex = I < T.size() && T[I] == '$';
    if (IsHex) ++I;
    if (I >= T.size()) Error("number expected");
    uint64_t V = 0;
    for (; I < T.size(); ++I) {
      const int D = std::isdigit(static_cast<unsigned char>(T[I])) ? T[I] - '0'
                                                                   : std::toupper(T[I]) - 'A' + 10;
      const uint64_t Base = IsHex ? 16 : 10;
      if (V > (UINT64_MAX - static_cast<uint64_t>(D)) / Base) Error("number out of range");
      V = V * Base + static_cast<uint64_t>(D);
    }
    if (IsHex && !Negative) return static_cast<int64_t>(V);  // $FFFFFFFFFFFFFFFF is -1, as written
    // A minus sign allows a magnitude up to INT64_MAX + 1, so -9223372036854775808 parses. It is
    // negated in unsigned arithmetic before the cast.
    if (V > static_cast<uint64_t>(INT64_MAX) + (Negative ? 1 : 0)) Error("number out of range");
    return Negative ? static_cast<int64_t>(0 - V) : static_cast<int64_t>(V);
  }

  // A header reads "Class" or "Name: Class". The keyword sets flag 1 or 4, and a "[n]" position
  // sets flag 2.
  void ConvertObject(int Level) {
    if (Level > kMaxStreamDepth) Error("objects nested too deeply");
    uint8_t Flags = 0;
    if (IsKeyword("inherited"))
      Flags = 1;
    else if (IsKeyword("inline"))
      Flags = 4;
    else if (!IsKeyword("object"))
      Error("'object' expected");
    Next();
    std::string Name, ClassName = ExpectIdent("class name");
    if (IsSymbol(':')) {
      Next();
      Name = std::move(ClassName);
      ClassName = ExpectIdent("class name");
    }
    int64_t Position = 0;
    if (IsSymbol('[')) {
      Next();
      if (Tok != TTok::Integer) Error("position expected");
      Position = ParseInteger(Text);
      Next();
      Expect(']');
      Flags |= 2;
    }
    // The flag byte is written only when a flag is set, which matches the binary reader's 0xF0
    // test.
    if (Flags) {
      W.Data().push_back(static_cast<uint8_t>(0xF0 | Flags));
      if (Flags & 2) W.WriteInteger(Position);
    }
    W.WriteStr(ClassName);
    W.WriteStr(Name);
    // Properties continue while the token is an identifier that is not one of the four keywords.
    // Anything else ends the property list.
    while (Tok == TTok::Ident && !IsKeyword("end") && !IsKeyword("object") &&
           !IsKeyword("inherited") && !IsKeyword("inline"))
      ConvertProperty(Level);
    W.WriteListEnd();
    while (!IsKeyword("end")) {
      if (Tok == TTok::End) Error("'end' expected");
      ConvertObject(Level + 1);
    }
    Next();
    W.WriteListEnd();
  }

  void ConvertProperty(int Level) {
    const std::string Name = ExpectIdent("property name");
    W.WriteStr(Name);
    Expect('=');
    ConvertValue(Level);
  }

  void ConvertValue(int Level) {
    if (Level > kMaxStreamDepth) Error("values nested too deeply");
    switch (Tok) {
      case TTok::Integer:
        W.WriteInteger(ParseInteger(Text));
        Next();
        return;
      case TTok::Float: {
        char* End = nullptr;
        const double V = std::strtod(Text.c_str(), &End);
        // strtod must consume all of Text. Text excludes the suffix, so "1.5d" is checked as
        // "1.5".
        if (*End != '\0') Error("invalid number " + Text);
        switch (Suffix) {
          case 's':
            W.WriteSingle(static_cast<float>(V));
            break;
          case 'c':
            W.WriteCurrency(V / 10000.0);
            break;
          case 'd':
            W.WriteDate(V);
            break;
          default:
            W.WriteFloat(V);
            break;
        }
        Next();
        return;
      }
      case TTok::String:
        W.WriteString(Text);
        Next();
        return;
      case TTok::Ident:
        // Bare inf and nan, in any case, become floats. Other identifiers, such as True or nil,
        // are written as identifiers.
        if (IsKeyword("inf") || IsKeyword("nan")) {
          W.WriteFloat(IsKeyword("inf") ? HUGE_VAL : NAN);
        } else {
          W.WriteIdent(Text);
        }
        Next();
        return;
      // Error throws, so this case never falls through into Symbol.
      case TTok::End:
        Error("value expected");
      case TTok::Symbol:
        break;
    }
    // P is already past the "-", so S[P] is the character right after it. "- INF" with a blank
    // between does not match.
    if (IsSymbol('-') && P < S.size() && (S[P] == 'I' || S[P] == 'i')) {  // -INF
      Next();
      if (!IsKeyword("inf")) Error("value expected");
      W.WriteFloat(-HUGE_VAL);
      Next();
    } else if (IsSymbol('[')) {
      Next();
      std::vector<std::string> Names;
      while (!IsSymbol(']')) {
        Names.push_back(ExpectIdent("set element"));
        if (IsSymbol(','))
          Next();
        else if (!IsSymbol(']'))
          Error("',' or ']' expected");
      }
      Next();
      W.WriteSetNames(Names);
    } else if (IsSymbol('(')) {
      Next();
      W.WriteListBegin();
      while (!IsSymbol(')')) ConvertValue(Level + 1);
      Next();
      W.WriteListEnd();
    } else if (IsSymbol('{')) {
      // Hex digits up to the closing brace, white space between them allowed.
      std::vector<uint8_t> Bytes;
      int Pending = -1;
      for (;;) {
        SkipBlanks();
        if (P >= S.size()) Error("'}' expected");
        const char C = S[P++];
        if (C == '}') break;
        if (!std::isxdigit(static_cast<unsigned char>(C))) Error("hexadecimal digit expected");
        const int D =
            std::isdigit(static_cast<unsigned char>(C)) ? C - '0' : std::toupper(C) - 'A' + 10;
        if (Pending < 0) {
          Pending = D;
        } else {
          Bytes.push_back(static_cast<uint8_t>(Pending * 16 + D));
          Pending = -1;
        }
      }
      if (Pending >= 0) Error("odd number of hexadecimal digits");
      W.WriteBinary(Bytes.data(), Bytes.size());
      // P is already past the "}", so this reads the token after the binary value.
      Next();
    } else if (IsSymbol('<')) {
      Next();
      W.WriteValue(vaCollection);
      // Each item is "item", an optional "[n]" order, then properties up to "end". The whole run
      // is closed by ">".
      while (!IsSymbol('>')) {
        if (!IsKeyword("item")) Error("'item' expected");
        Next();
        if (IsSymbol('[')) {
          Next();
          if (Tok != TTok::Integer) Error("item order expected");
          W.WriteInteger(ParseInteger(Text));
          Next();
          Expect(']');
        }
        W.WriteListBegin();
        while (!IsKeyword("end")) {
          if (Tok != TTok::Ident) Error("property name or 'end' expected");
          ConvertProperty(Level + 1);
        }
        Next();
        W.WriteListEnd();
      }
      Next();
      W.WriteListEnd();
    } else {
      Error("value expected, '" + Text + "' found");
    }
  }

  std::string_view S;
  size_t P = 0;
  int Line = 1;
  int TokLine = 1;
  TTok Tok = TTok::End;
  std::string Text;
  char Suffix = 0;
  TValueWriter W;
};

}  // namespace

// Malformed binary input is reported through the value reader's Error.
std::string ObjectBinaryToText(std::span<const uint8_t> Binary) {
  return TBinaryToText(Binary).Run();
}

// Malformed text raises EReadError naming the line of the offending token.
std::vector<uint8_t> ObjectTextToBinary(std::string_view Text) {
  return TTextToBinary(Text).Run();
}

}  // namespace vev
