// Warnings that a library meets while working (a damaged chunk in a picture
// file, a value it had to correct). The lower layers never show anything
// themselves: they hand the warning to the handler that the program installed
// at start-up. Without a handler the warning is written to standard error.
#pragma once

#include <functional>
#include <string>

namespace vev {

using TWarningHandler = std::function<void(const std::string& Caption, const std::string& Text)>;

// Installs Handler for the whole process (an empty one restores the default);
// returns the previous handler.
TWarningHandler SetWarningHandler(TWarningHandler Handler);

// Passes a warning to the installed handler.
void ShowWarning(const std::string& Caption, const std::string& Text);

}  // namespace vev
