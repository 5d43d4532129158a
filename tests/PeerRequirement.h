// Tests that need a peer program (exiftool, exiv2, ImageMagick, ...) or a
// corpus of sample files skip where it is missing on a developer's machine.
// Under continuous integration (CI=true) the install script provides every one
// of them, so a missing one fails the test instead of letting it pass unseen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace vev::test {

inline bool UnderContinuousIntegration() {
  const char* Ci = std::getenv("CI");
  return Ci != nullptr && (std::strcmp(Ci, "true") == 0 || std::strcmp(Ci, "1") == 0);
}

}  // namespace vev::test

// Returns from the calling test (or void helper) when `available` is false:
// a skip on a developer's machine, a failure under CI.
#define VEV_REQUIRE_PEER(available, what)                              \
  do {                                                                 \
    if (!(available)) {                                                \
      if (::vev::test::UnderContinuousIntegration())                   \
        GTEST_FAIL() << what << " is missing, and CI must provide it"; \
      else                                                             \
        GTEST_SKIP() << what << " is missing";                         \
    }                                                                  \
  } while (0)
