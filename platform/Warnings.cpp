/*
 * Keeps one process-wide warning handler behind a mutex and passes each warning to it, or to
 * standard error when none is set.
 */
#include "platform/Warnings.h"

#include <cstdio>
#include <mutex>

namespace vev {

namespace {

std::mutex& HandlerLock() {
  static std::mutex Lock;
  return Lock;
}

TWarningHandler& Handler() {
  static TWarningHandler Current;
  return Current;
}

}  // namespace

TWarningHandler SetWarningHandler(TWarningHandler NewHandler) {
  std::lock_guard<std::mutex> Guard(HandlerLock());
  TWarningHandler Old = std::move(Handler());
  Handler() = std::move(NewHandler);
  return Old;
}

void ShowWarning(const std::string& Caption, const std::string& Text) {
  TWarningHandler Current;
  {
    std::lock_guard<std::mutex> Guard(HandlerLock());
    // The handler is copied under the lock and called outside it, so a handler can call
    // ShowWarning or SetWarningHandler without deadlock.
    Current = Handler();
  }
  if (Current)
    Current(Caption, Text);
  else
    std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Text.c_str());
}

}  // namespace vev
