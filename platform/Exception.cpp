/*
 * Formats printf-style text into a std::string: vsnprintf on a copied argument list measures it,
 * and a second call fills a string of that size.
 */
#include "platform/Exception.h"

#include <cstdarg>
#include <cstdio>

namespace vev {

std::string Format(const char* Fmt, ...) {
  va_list Args;
  va_start(Args, Fmt);
  va_list Copy;
  va_copy(Copy, Args);
  const int Length = std::vsnprintf(nullptr, 0, Fmt, Copy);
  va_end(Copy);
  std::string Result;
  if (Length > 0) {
    Result.resize(static_cast<size_t>(Length));
    std::vsnprintf(Result.data(), Result.size() + 1, Fmt, Args);
  }
  va_end(Args);
  return Result;
}

}  // namespace vev
