// What the program knows of itself: the folder of its executable, to which all
// data folders are relative, and its version text.
#pragma once

#include <string>

namespace vev {

// The running executable's folder with a trailing "/" (empty when it cannot be found).
std::string ExecutableFolder();

// A file version as text: major, minor and release joined by ".", then "." and
// the build number only when it is not 0 ("1.2.3", "1.2.3.4").
std::string MakeVersionText(int Major, int Minor, int Release, int Build);

// The program's version text, set at start-up; empty until then.
std::string VersionText();
void SetVersionText(const std::string& Text);

}  // namespace vev
