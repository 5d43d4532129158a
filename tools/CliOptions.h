// Splitting the words of a command that takes options with values.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "tools/Cli.h"

namespace vev {

// Splits Args into positional words and options given as "NAME VALUE" or
// "--NAME=VALUE", calling Take(Name, Value) for each option in the order given.
// An option not in Allowed, or one without its value, is a usage error.
template <class TTake>
void SplitOptions(const std::vector<std::string>& Args, const std::vector<std::string>& Allowed,
                  std::vector<std::string>& Positional, TTake Take) {
  for (size_t I = 0; I < Args.size(); ++I) {
    std::string Name = Args[I], Value;
    if (Name.size() < 2 || Name[0] != '-') {
      Positional.push_back(Name);
      continue;
    }
    const size_t Eq = Name.find('=');
    const bool Inline = Name.rfind("--", 0) == 0 && Eq != std::string::npos;
    if (Inline) {
      Value = Name.substr(Eq + 1);
      Name.resize(Eq);
    }
    if (std::find(Allowed.begin(), Allowed.end(), Name) == Allowed.end())
      throw EUsage("unknown option " + Name);
    if (!Inline) {
      if (I + 1 >= Args.size()) throw EUsage("option " + Name + " needs a value");
      Value = Args[++I];
    }
    Take(Name, Value);
  }
}

// The value of --quality: a whole number from 1 to 100.
inline int ParseQualityOption(const std::string& Text) {
  char* End = nullptr;
  const long Q = std::strtol(Text.c_str(), &End, 10);
  if (Text.empty() || *End != '\0' || Q < 1 || Q > 100)
    throw Exception("--quality must be a whole number from 1 to 100, not \"" + Text + "\"");
  return static_cast<int>(Q);
}

}  // namespace vev
