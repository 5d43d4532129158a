// A small word parser: splits a text into words at separator characters,
// leaves out ignore blocks (from a start text to its matching end text,
// nested blocks counted) and, when search blocks are defined, collects only
// the text inside them. Tag substitution uses it with no separators and the
// ignore block "<_delete>" ... "</_delete>" to cut conditional text out.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/core/StringList.h"
#include "model/core/XOMObject.h"

namespace vev {

// The fifteen one-character separators: space , . ' " ( ) ; : ? ! tab CR LF
// and the character code 0.
class TWordSeparators : public TStringList {
 public:
  TWordSeparators();
};

class TWordBlock : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  const std::string& StartChar() const { return FStartChar; }
  void SetStartChar(const std::string& V) { FStartChar = V; }
  const std::string& EndChar() const { return FEndChar; }
  void SetEndChar(const std::string& V) { FEndChar = V; }

 private:
  std::string FStartChar = std::string(1, '\0');
  std::string FEndChar = std::string(1, '\0');
};

class TWordBlocks : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TWordBlocks(TPersistent* Owner, const std::string& Name);
  TWordBlock* GetBlock(int Index) const { return static_cast<TWordBlock*>(GetItem(Index)); }
  TWordBlock* AddBlock(const std::string& StartText, const std::string& EndText);
  // The first block whose start text is StartText, or none.
  TWordBlock* FindByStart(const std::string& StartText) const;
};

class TWordParser {
 public:
  TWordParser();
  ~TWordParser();

  const std::string& Text() const { return FText; }
  void SetText(const std::string& V) { FText = V; }
  TStringList* Separators() const { return FSeparators.get(); }
  TWordBlocks* Ignores() const { return FIgnores.get(); }
  TWordBlocks* SearchBlocks() const { return FSearchBlocks.get(); }
  TStringList* SkipChars() const { return FSkipChars.get(); }
  TStringList* Words() const { return FWords.get(); }

  TWordBlock* AddIgnoreBlock(const std::string& StartText, const std::string& EndText);
  TWordBlock* AddSearchBlock(const std::string& StartText, const std::string& EndText);

  // Byte ranges [first, second) of the text whose characters are always
  // plain: they never open or close a block (text inserted from data).
  void SetLiteralRanges(std::vector<std::pair<size_t, size_t>> Ranges);

  // A non-empty Text replaces the parser's text. Words (none: Words()) is
  // cleared and receives the words. An ignore block whose end never comes
  // removes nothing: its start text is taken as plain text.
  void Parse(const std::string& Text, TStringList* Words = nullptr);

 private:
  struct TScan;
  bool IsLiteral(size_t Pos) const;
  bool IsSkipped(char C) const;
  bool IsSeparator(char C) const;
  bool TextAt(size_t Pos, const std::string& Part) const;
  const TWordBlock* IgnoreStartAt(size_t Pos) const;
  // Positions of ignore-block starts that find no end.
  std::vector<size_t> UnmatchedIgnoreStarts() const;
  bool StepIgnore(TScan& S) const;
  void StepCollect(TScan& S) const;

  std::string FText;
  std::unique_ptr<TStringList> FSeparators;
  std::unique_ptr<TWordBlocks> FIgnores;
  std::unique_ptr<TWordBlocks> FSearchBlocks;
  std::unique_ptr<TStringList> FSkipChars;
  std::unique_ptr<TStringList> FWords;
  std::vector<std::pair<size_t, size_t>> FLiteral;
};

}  // namespace vev
