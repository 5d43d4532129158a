/*
 * Keeps one process-wide set of metadata hooks behind a mutex. Installing a set swaps it in and
 * returns the old one, and readers receive a copy, so the hooks themselves run unlocked.
 */
#include "model/MetadataServices.h"

#include <mutex>

namespace vev {

namespace {

std::mutex& HooksLock() {
  static std::mutex M;
  return M;
}
TMetadataServices& Hooks() {
  static TMetadataServices S;
  return S;
}

}  // namespace

TMetadataServices SetMetadataServices(TMetadataServices Services) {
  std::lock_guard<std::mutex> Guard(HooksLock());
  TMetadataServices Old = std::move(Hooks());
  Hooks() = std::move(Services);
  return Old;
}

TMetadataServices MetadataServices() {
  std::lock_guard<std::mutex> Guard(HooksLock());
  return Hooks();
}

}  // namespace vev
