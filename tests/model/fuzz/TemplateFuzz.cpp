// libFuzzer target: tag substitution and the word parser on any text. The
// input is a template, then after a zero byte the values of the tags, one a
// line. Any crash, sanitizer report or exception is a finding, and so is a
// broken promise: a text without tags or markers comes back only trimmed, and
// the parser's words never hold more than the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/TagSubstitution.h"
#include "model/WordParser.h"

using namespace vev;

namespace {

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Out;
  size_t Start = 0;
  while (Start <= Text.size()) {
    size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    Out.push_back(Text.substr(Start, End - Start));
    Start = End + 1;
  }
  return Out;
}

void ParseEveryWay(const std::string& Text) {
  TWordParser Parser;
  Parser.AddIgnoreBlock(kDeleteStart, kDeleteEnd);
  Parser.AddIgnoreBlock("{", "}");
  Parser.AddSearchBlock("[", "]");
  Parser.SkipChars()->Add("-");
  Parser.SetLiteralRanges({{Text.size() / 3, Text.size() / 2}});
  Parser.Parse(Text);
  size_t Total = 0;
  for (const std::string& W : Parser.Words()->Lines()) Total += W.size();
  if (Total > Text.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Input(reinterpret_cast<const char*>(Data), Size);
  const size_t Zero = Input.find('\0');
  const std::string Template = Input.substr(0, Zero);
  const std::vector<std::string> Values =
      Zero == std::string::npos ? std::vector<std::string>() : Lines(Input.substr(Zero + 1));
  const std::vector<std::string> Tags = {"%d",   "%dd",  "%mmm",  "%Name", "%On",
                                         "%/On", "%Off", "%/Off", "%"};
  const std::vector<TValueTag> ValueTags = {
      {"%exif:", [](const std::string& Name) { return Name.size() % 2 ? Name : std::string(); }}};

  const std::string Filled = SubstituteTags(Template, Tags, Values);
  if (Template.find('%') == std::string::npos && Template.find('<') == std::string::npos &&
      Filled != TrimControls(Template))
    std::abort();
  const TTaggedText Replaced = ReplaceTags(Template, Tags, Values, ValueTags);
  for (const auto& [First, Last] : Replaced.Inserted)
    if (First >= Last || Last > Replaced.Text.size()) std::abort();
  if (RemoveDeleteBlocks(Replaced).size() > Replaced.Text.size()) std::abort();
  ParseEveryWay(Template);
  return 0;
}
