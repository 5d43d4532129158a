// Writing a user's file without ever leaving a half-written one: the content
// goes to a temporary file in the same folder, is flushed to disk and then
// renamed over the target. On any error the target stays as it was and the
// temporary file is removed.
#pragma once

#include <functional>
#include <string>

#include "platform/Stream.h"

namespace vev {

void WriteFileSafely(const std::string& FileName,
                     const std::function<void(TStream& Stream)>& Writer);

}  // namespace vev
