// Fresh identities in the form the object model and the settings use:
// 38 characters, upper-case hexadecimal in braces.
#pragma once

#include <string>

namespace vev {

// A random (version 4) GUID such as "{1B4E28BA-2FA1-41D2-883F-0016D3CCA427}". Thread-safe.
std::string CreateGuidString();

}  // namespace vev
