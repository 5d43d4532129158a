// vev-cli rename PATTERN FILE... [--dry-run]: renames each file to the text
// its image tags give in PATTERN (the rename mask of the image model), with
// its sidecars (".THM", ".WAV", ".MP3", either case) named after it.
//
// The new name is the file name part of the filled pattern; a name without
// an extension (or ending in ".") gets the file's own. The file stays in its
// folder. Every new name is checked before anything is renamed: a name that
// another file already holds, or that two files would get, refuses the whole
// run with a message naming it. A listed sidecar of another listed file goes
// with that file. --dry-run prints the "old -> new" lines and changes nothing;
// a real run prints them as the files are renamed.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vev {

// Args: the words after "rename". Raises EUsage for wrong words, Exception
// (one line) for a refusal or a failed rename.
int CommandRename(const std::vector<std::string>& Args, std::ostream& Out);

}  // namespace vev
