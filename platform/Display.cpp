/*
 * Keeps the shared TDisplayInfo and the event-pump hook in function-local statics; ProcessMessages
 * calls the hook only when one is set.
 */
#include "platform/Display.h"

namespace vev {

namespace {
std::function<void()>& MessagesHook() {
  static std::function<void()> Hook;
  return Hook;
}
}  // namespace

TDisplayInfo& Display() {
  static TDisplayInfo Info;
  return Info;
}

void ProcessMessages() {
  if (MessagesHook()) MessagesHook()();
}

void SetProcessMessagesHook(std::function<void()> Hook) {
  MessagesHook() = std::move(Hook);
}

}  // namespace vev
