// A list of text lines, stored in files as the list value "Strings".
#pragma once

#include <string>
#include <vector>

#include "model/core/MetaClass.h"

namespace vev {

class TStringList : public TPublishedObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }

  int Count() const { return static_cast<int>(FLines.size()); }
  const std::string& operator[](int Index) const { return FLines.at(static_cast<size_t>(Index)); }
  const std::vector<std::string>& Lines() const { return FLines; }
  void SetLines(std::vector<std::string> Lines) { FLines = std::move(Lines); }
  int Add(const std::string& Line);
  int IndexOf(const std::string& Line) const;  // exact match; -1 when absent
  void Clear() { FLines.clear(); }
  // The lines joined with CR LF, each ending in CR LF (empty for no lines).
  std::string Text() const;
  // Splits at CR LF, LF or CR; a final line break adds no empty line.
  void SetText(const std::string& Text);

  void Assign(const TPersistent* Source) override;

 private:
  std::vector<std::string> FLines;
};

}  // namespace vev
