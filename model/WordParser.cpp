/*
 * Splits a text into words while honouring ignore and search blocks. Parse first calls
 * UnmatchedIgnoreStarts, which reruns the ignore pass until every start it still treats as a start
 * finds its end. It then walks the text once with a TScan: skipped characters are dropped,
 * StepIgnore consumes everything inside ignore blocks, and StepCollect builds words from the rest.
 * Literal ranges make their bytes plain for every marker test. Both passes apply the same skip and
 * ignore rules, so the positions the first pass finds are those the second meets.
 */
#include "model/WordParser.h"

#include <algorithm>
#include <cctype>

namespace vev {

// --- TWordSeparators ---

TWordSeparators::TWordSeparators() {
  for (const char C : {' ', ',', '.', '\'', '"', '(', ')', ';', ':', '?', '!', '\t', '\r', '\n'})
    Add(std::string(1, C));
  Add(std::string(1, '\0'));
}

// --- TWordBlock, TWordBlocks ---

const TMetaClass& TWordBlock::StaticClass() {
  using T = TWordBlock;
  static const TMetaClass Class = TClassDecl<T, TXOMObject>("TWordBlock")
                                      .Prop("StartChar", &T::StartChar, &T::SetStartChar)
                                      .Prop("EndChar", &T::EndChar, &T::SetEndChar);
  return Class;
}

const TMetaClass& TWordBlocks::StaticClass() {
  static const TMetaClass Class = TClassDecl<TWordBlocks, TXOMClass>("TWordBlocks");
  return Class;
}

TWordBlocks::TWordBlocks(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TWordBlock::StaticClass(), Owner, 0, Name) {}

TWordBlock* TWordBlocks::AddBlock(const std::string& StartText, const std::string& EndText) {
  // The cast relies on the collection being built for TWordBlock items in the constructor above.
  auto* Block = static_cast<TWordBlock*>(AddObject());
  Block->SetStartChar(StartText);
  Block->SetEndChar(EndText);
  return Block;
}

TWordBlock* TWordBlocks::FindByStart(const std::string& StartText) const {
  for (int I = 0; I < Count(); ++I)
    if (GetBlock(I)->StartChar() == StartText) return GetBlock(I);
  return nullptr;
}

// --- TWordParser ---

// The state of one pass over the text.
struct TWordParser::TScan {
  size_t Pos = 0;
  // IgnoreDepth counts nested starts of the same block beyond the first, so 0 means one level
  // deep; Search and SearchDepth work alike. Ignore starts listed in PlainStarts count as plain
  // text.
  const TWordBlock* Ignore = nullptr;
  int IgnoreDepth = 0;
  const TWordBlock* Search = nullptr;
  int SearchDepth = 0;
  std::vector<size_t> PlainStarts;  // sorted
  std::string Word;
  TStringList* Words = nullptr;

  bool IsPlainStart(size_t At) const {
    return std::binary_search(PlainStarts.begin(), PlainStarts.end(), At);
  }

  void EndWord() {
    if (!Word.empty()) Words->Add(Word);
    Word.clear();
  }
};

TWordParser::TWordParser()
    : FSeparators(std::make_unique<TWordSeparators>()),
      FIgnores(std::make_unique<TWordBlocks>(nullptr, "Ignores")),
      FSearchBlocks(std::make_unique<TWordBlocks>(nullptr, "Searchblocks")),
      FSkipChars(std::make_unique<TStringList>()),
      FWords(std::make_unique<TStringList>()) {}

TWordParser::~TWordParser() = default;

TWordBlock* TWordParser::AddIgnoreBlock(const std::string& StartText, const std::string& EndText) {
  return FIgnores->AddBlock(StartText, EndText);
}

TWordBlock* TWordParser::AddSearchBlock(const std::string& StartText, const std::string& EndText) {
  return FSearchBlocks->AddBlock(StartText, EndText);
}

void TWordParser::SetLiteralRanges(std::vector<std::pair<size_t, size_t>> Ranges) {
  // Sorting by start lets IsLiteral search by halves; for ranges that do not overlap, as
  // ReplaceTags records them, the ends are then sorted too.
  std::sort(Ranges.begin(), Ranges.end());
  FLiteral = std::move(Ranges);
}

bool TWordParser::IsLiteral(size_t Pos) const {
  // The first range ending after Pos is the only one that can hold it.
  auto It =
      std::upper_bound(FLiteral.begin(), FLiteral.end(), Pos,
                       [](size_t P, const std::pair<size_t, size_t>& R) { return P < R.second; });
  // E.g. with [2,5) and [8,10): for 6 the search finds [8,10), which starts after 6, so 6 is not
  // literal; for 9 it finds the same range and 9 is literal.
  return It != FLiteral.end() && It->first <= Pos;
}

bool TWordParser::IsSkipped(char C) const {
  return FSkipChars->IndexOf(std::string(1, C)) >= 0;
}

bool TWordParser::IsSeparator(char C) const {
  return FSeparators->IndexOf(std::string(1, C)) >= 0;
}

// Part at Pos, ignoring the case of ASCII letters; never inside literal text.
bool TWordParser::TextAt(size_t Pos, const std::string& Part) const {
  if (Part.empty() || Pos > FText.size() || FText.size() - Pos < Part.size()) return false;
  for (size_t I = 0; I < Part.size(); ++I) {
    const auto A = static_cast<unsigned char>(FText[Pos + I]);
    const auto B = static_cast<unsigned char>(Part[I]);
    // One literal byte anywhere in the part stops the match, so a marker only partly made of
    // inserted data is no marker.
    if (std::tolower(A) != std::tolower(B) || IsLiteral(Pos + I)) return false;
  }
  return true;
}

const TWordBlock* TWordParser::IgnoreStartAt(size_t Pos) const {
  for (int I = 0; I < FIgnores->Count(); ++I)
    if (TextAt(Pos, FIgnores->GetBlock(I)->StartChar())) return FIgnores->GetBlock(I);
  return nullptr;
}

// Consumes the character or marker at S.Pos when ignore blocks claim it.
bool TWordParser::StepIgnore(TScan& S) const {
  if (!S.Ignore) {
    const TWordBlock* Block = IgnoreStartAt(S.Pos);
    if (!Block || S.IsPlainStart(S.Pos)) return false;
    S.Ignore = Block;
    S.IgnoreDepth = 0;
    S.Pos += Block->StartChar().size();
    return true;
  }
  // The end text is tested before a nested start, so a block whose start and end are equal closes
  // at their second occurrence; starts of other ignore blocks inside are consumed like any other
  // character.
  if (TextAt(S.Pos, S.Ignore->EndChar())) {
    S.Pos += S.Ignore->EndChar().size();
    if (--S.IgnoreDepth < 0) S.Ignore = nullptr;
  } else if (TextAt(S.Pos, S.Ignore->StartChar()) && !S.IsPlainStart(S.Pos)) {
    S.Pos += S.Ignore->StartChar().size();
    ++S.IgnoreDepth;
  } else {
    ++S.Pos;
  }
  return true;
}

std::vector<size_t> TWordParser::UnmatchedIgnoreStarts() const {
  std::vector<size_t> Plain;
  for (;;) {
    TScan S;
    S.PlainStarts = Plain;
    std::vector<size_t> Open;
    while (S.Pos < FText.size()) {
      if (IsSkipped(FText[S.Pos])) {
        ++S.Pos;
        continue;
      }
      const size_t At = S.Pos;
      const bool WasInside = S.Ignore != nullptr;
      const int Depth = S.IgnoreDepth;
      // This pass only steps over ordinary characters. An outside start or a rise in depth is an
      // opening; a fall in depth or leaving the block pops the latest opening.
      if (!StepIgnore(S)) {
        ++S.Pos;
      } else if (!WasInside || S.IgnoreDepth > Depth) {
        Open.push_back(At);
      } else if (S.IgnoreDepth < Depth || !S.Ignore) {
        Open.pop_back();
      }
    }
    // What stays open never found its end, so it becomes plain and the pass reruns, because a
    // plain start changes how later markers pair. In "<_delete>a<_delete>b</_delete>" the end
    // closes the start at 10, leaving 0 open; the rerun treats 0 as plain, so only the block from
    // 10 is removed. Each rerun adds new plain positions, so the loop ends.
    if (Open.empty()) return Plain;
    Plain.insert(Plain.end(), Open.begin(), Open.end());
    std::sort(Plain.begin(), Plain.end());
  }
}

// Collects the character at S.Pos into the words.
void TWordParser::StepCollect(TScan& S) const {
  const char C = FText[S.Pos];
  const std::string One(1, C);
  const bool Plain = IsLiteral(S.Pos);
  bool Closing = false;
  if (FSearchBlocks->Count() > 0) {
    if (!S.Search) {
      // Literal characters never open or close a search block; outside every search block
      // characters are dropped, and the opening character itself is collected.
      const TWordBlock* Block = Plain ? nullptr : FSearchBlocks->FindByStart(One);
      if (!Block) return;  // outside every search block: not collected
      S.Search = Block;
      S.SearchDepth = 0;
    } else if (!Plain && S.Search->EndChar() == One) {
      Closing = --S.SearchDepth < 0;
      if (Closing) S.Search = nullptr;
    } else if (!Plain && S.Search->StartChar() == One) {
      ++S.SearchDepth;
    }
  }
  if (Closing) {
    // The closing character belongs to the word and ends it, even when it is a separator.
    S.Word += C;
    S.EndWord();
  } else if (IsSeparator(C)) {
    S.EndWord();
  } else {
    S.Word += C;
  }
}

void TWordParser::Parse(const std::string& Text, TStringList* Words) {
  // An empty Text keeps the parser's text, so text set by SetText is parsed this way.
  if (!Text.empty()) FText = Text;
  TScan S;
  S.Words = Words ? Words : FWords.get();
  S.Words->Clear();
  S.PlainStarts = UnmatchedIgnoreStarts();
  while (S.Pos < FText.size()) {
    if (IsSkipped(FText[S.Pos])) {
      ++S.Pos;
    } else if (!StepIgnore(S)) {
      StepCollect(S);
      ++S.Pos;
    }
  }
  S.EndWord();
}

}  // namespace vev
