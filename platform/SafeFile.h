// Writing a user's file without ever leaving a half-written one: the content
// goes to a temporary file in the same folder, is flushed to disk and then
// renamed over the target. On any error the target stays as it was and the
// temporary file is removed.
//
// Where the file system allows it the temporary file has no name while it is
// written (O_TMPFILE): a process killed meanwhile leaves nothing behind. It gets
// a name of the temporary pattern only for the moment between being complete
// and being renamed over the target. Elsewhere the temporary is named from the
// start. Either way the name is hidden and follows one pattern,
// ".<target name>.vev-temp-XXXXXX", and every write removes the temporaries of
// that pattern in its folder that are older than an hour (left by a killed
// process), leaving younger ones, which may still be written, alone.
//
// A new file gets the usual permissions (0666 less the umask), a replaced file
// keeps its own.
#pragma once

#include <functional>
#include <string>

#include "platform/Stream.h"

namespace vev {

struct TSafeWriteOptions {
  // Whether to try an unnamed temporary first; false always uses a named one.
  bool UnnamedTemporary = true;
};

void WriteFileSafely(const std::string& FileName,
                     const std::function<void(TStream& Stream)>& Writer,
                     const TSafeWriteOptions& Options = TSafeWriteOptions());

// Whether Name (without folder) follows the pattern of the temporary files.
bool IsSafeFileTemporaryName(const std::string& Name);

// Removes the temporary files of the pattern in Folder that belong to this user
// and were last changed more than MaxAgeSeconds ago. Errors are ignored.
void RemoveStaleSafeFileTemporaries(const std::string& Folder, double MaxAgeSeconds = 3600);

}  // namespace vev
