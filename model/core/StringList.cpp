/*
 * Keeps a list of text lines, declared to the class system with a "Strings" value that is written
 * as a list of strings and read back by replacing every line. It also converts between the lines
 * and one text with line breaks, and copies lines from another list on Assign.
 */
#include "model/core/StringList.h"

#include <algorithm>

#include "model/core/ComponentStream.h"

namespace vev {

const TMetaClass& TStringList::StaticClass() {
  // The value is stored only when there is at least one line; reading clears the old lines first.
  static const TMetaClass Class =
      TClassDecl<TStringList, TPublishedObject>("TStringList")
          .Defined(
              "Strings", [](const TStringList& L) { return L.Count() > 0; },
              [](const TStringList& L, TValueWriter& W) {
                W.WriteListBegin();
                for (const auto& Line : L.FLines) W.WriteString(Line);
                W.WriteListEnd();
              },
              [](TStringList& L, TValueReader& R) {
                R.ReadListBegin();
                L.FLines.clear();
                while (!R.EndOfList()) L.FLines.push_back(R.ReadString());
                R.ReadListEnd();
              });
  return Class;
}

int TStringList::Add(const std::string& Line) {
  FLines.push_back(Line);
  // Answers the new line's index, 0 for the first line added.
  return Count() - 1;
}

int TStringList::IndexOf(const std::string& Line) const {
  const auto It = std::find(FLines.begin(), FLines.end(), Line);
  return It == FLines.end() ? -1 : static_cast<int>(It - FLines.begin());
}

std::string TStringList::Text() const {
  std::string T;
  // Every line gets CR LF, so {"a","b"} gives "a\r\nb\r\n".
  for (const auto& L : FLines) T += L + "\r\n";
  return T;
}

void TStringList::SetText(const std::string& Text) {
  FLines.clear();
  size_t I = 0;
  while (I < Text.size()) {
    const size_t E = Text.find_first_of("\r\n", I);
    if (E == std::string::npos) {
      FLines.push_back(Text.substr(I));
      break;
    }
    FLines.push_back(Text.substr(I, E - I));
    // A CR LF pair counts as one break and a lone CR or LF as one: "a\r\nb" gives "a","b", while
    // "a\n\nb" gives "a","","b".
    I = E + ((Text[E] == '\r' && E + 1 < Text.size() && Text[E + 1] == '\n') ? 2 : 1);
  }
}

void TStringList::Assign(const TPersistent* Source) {
  // Another string list has its lines copied; any other source goes to the base Assign.
  if (const auto* L = dynamic_cast<const TStringList*>(Source)) {
    FLines = L->FLines;
    return;
  }
  TPublishedObject::Assign(Source);
}

}  // namespace vev
