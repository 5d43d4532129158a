/*
 * Replaces tags in one left-to-right walk, then cuts delete blocks. TReplacer holds references to
 * the caller's text and lists. At each position it tries value tags before plain tags, copies
 * unmatched bytes unchanged and records the byte range of each non-empty data value it inserts.
 * RemoveDeleteBlocks hands those ranges to a TWordParser as literal ranges, so markers that
 * arrived inside data never open or close a block. SubstituteTags chains replacement, block
 * removal and trimming.
 */
#include "model/TagSubstitution.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <numeric>

#include "model/WordParser.h"
#include "model/core/MetaClass.h"
#include "platform/Translation.h"

namespace vev {

namespace {

bool IsAsciiLetter(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

// Part at Pos of Text, ignoring the case of ASCII letters.
bool SameTextAt(const std::string& Text, size_t Pos, const std::string& Part) {
  // An empty part never matches; an empty tag would otherwise match everywhere without moving the
  // walk on. Callers keep Pos below the text size, so the subtraction cannot wrap.
  if (Part.empty() || Text.size() - Pos < Part.size()) return false;
  for (size_t I = 0; I < Part.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(Text[Pos + I])) !=
        std::tolower(static_cast<unsigned char>(Part[I])))
      return false;
  return true;
}

std::string Upper(std::string Text) {
  for (char& C : Text) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Text;
}

bool IsMarker(const std::string& Value) {
  return SameText(Value, kDeleteStart) || SameText(Value, kDeleteEnd);
}

// The tag indexes, longest tag first; equal lengths keep their order.
std::vector<size_t> LongestFirst(const std::vector<std::string>& Tags) {
  std::vector<size_t> Order(Tags.size());
  std::iota(Order.begin(), Order.end(), size_t{0});
  // E.g. with "%d" and "%dt", "%dt" is tried first, so it is not read as "%d" followed by "t".
  std::stable_sort(Order.begin(), Order.end(),
                   [&Tags](size_t A, size_t B) { return Tags[A].size() > Tags[B].size(); });
  return Order;
}

// One walk over a text, appending to the result.
class TReplacer {
 public:
  TReplacer(const std::string& Text, const std::vector<std::string>& Tags,
            const std::vector<std::string>& Values, const std::vector<TValueTag>& ValueTags)
      : FText(Text),
        FTags(Tags),
        FValues(Values),
        FValueTags(ValueTags),
        FOrder(LongestFirst(Tags)) {}

  TTaggedText Run() {
    size_t Pos = 0;
    while (Pos < FText.size())
      if (!ValueTagAt(Pos) && !TagAt(Pos)) FResult.Text += FText[Pos++];
    return std::move(FResult);
  }

 private:
  void Insert(const std::string& Value, bool Data) {
    const size_t Start = FResult.Text.size();
    FResult.Text += Value;
    // Empty values and marker values get no range, so they stay open to block removal.
    if (Data && !Value.empty()) FResult.Inserted.emplace_back(Start, FResult.Text.size());
  }

  bool ValueTagAt(size_t& Pos) {
    for (const TValueTag& Tag : FValueTags) {
      if (!Tag.Lookup || !SameTextAt(FText, Pos, Tag.Prefix)) continue;
      size_t End = Pos + Tag.Prefix.size();
      while (End < FText.size() && IsAsciiLetter(FText[End])) ++End;
      const std::string Name = FText.substr(Pos + Tag.Prefix.size(), End - Pos - Tag.Prefix.size());
      // A prefix with no letter after it is no value tag; the other value tags and then the plain
      // tags get their turn at this position.
      if (Name.empty()) continue;
      Insert(LookUp(Tag, Name), true);
      Pos = End;
      return true;
    }
    return false;
  }

  std::string LookUp(const TValueTag& Tag, const std::string& Name) {
    // The key is upper-cased, so "%exif:model" and "%EXIF:Model" share one lookup; the "unknown"
    // substitute is cached as well.
    const std::string Key = Upper(Tag.Prefix) + Upper(Name);
    auto Found = FCache.find(Key);
    if (Found == FCache.end()) {
      std::string Value = Tag.Lookup(Name);
      if (Value.empty()) Value = Translate("unknown");
      Found = FCache.emplace(Key, std::move(Value)).first;
    }
    return Found->second;
  }

  bool TagAt(size_t& Pos) {
    for (const size_t I : FOrder) {
      if (!SameTextAt(FText, Pos, FTags[I])) continue;
      const std::string Value = I < FValues.size() ? FValues[I] : std::string();
      // A value that SameText finds equal to a marker gets no literal range, so it opens or closes
      // a delete block later.
      Insert(Value, !IsMarker(Value));
      Pos += FTags[I].size();
      return true;
    }
    return false;
  }

  const std::string& FText;
  const std::vector<std::string>& FTags;
  const std::vector<std::string>& FValues;
  const std::vector<TValueTag>& FValueTags;
  const std::vector<size_t> FOrder;
  std::map<std::string, std::string> FCache;
  TTaggedText FResult;
};

}  // namespace

TTaggedText ReplaceTags(const std::string& Text, const std::vector<std::string>& Tags,
                        const std::vector<std::string>& Values,
                        const std::vector<TValueTag>& ValueTags) {
  return TReplacer(Text, Tags, Values, ValueTags).Run();
}

std::string RemoveDeleteBlocks(const TTaggedText& Text) {
  TWordParser Parser;
  // With no separators, the text left after block removal forms a single word; a text removed
  // entirely gives no word and so empty text.
  Parser.Separators()->Clear();
  Parser.AddIgnoreBlock(kDeleteStart, kDeleteEnd);
  Parser.SetLiteralRanges(Text.Inserted);
  Parser.SetText(Text.Text);
  Parser.Parse(std::string());
  return Parser.Words()->Count() > 0 ? (*Parser.Words())[0] : std::string();
}

std::string TrimControls(const std::string& Text) {
  // Every byte up to the space counts as blank; UTF-8 bytes of 0x80 and above are kept.
  const auto Blank = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
  size_t First = 0, Last = Text.size();
  while (First < Last && Blank(Text[First])) ++First;
  while (Last > First && Blank(Text[Last - 1])) --Last;
  return Text.substr(First, Last - First);
}

std::string RemoveFinalLineBreak(std::string Text) {
  // Only one CR LF is removed; a lone LF stays.
  if (Text.size() >= 2 && Text.compare(Text.size() - 2, 2, "\r\n") == 0)
    Text.resize(Text.size() - 2);
  return Text;
}

std::string SubstituteTags(const std::string& Text, const std::vector<std::string>& Tags,
                           const std::vector<std::string>& Values) {
  return TrimControls(RemoveDeleteBlocks(ReplaceTags(Text, Tags, Values)));
}

}  // namespace vev
