// The command line front of the imaging code: vev-cli. Every command calls the
// same operations as the program's window; no pixel work lives here.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace vev {

// A usage error: wrong words on the command line (exit code 2).
class EUsage : public Exception {
 public:
  using Exception::Exception;
};

// Exit codes: 0 success, 1 a failure (one line on Err), 2 a usage error.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Runs one command line (Args without the program name). Out receives the
// command's output, Err the messages and, when ShowProgress, a progress bar.
int RunCli(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
           bool ShowProgress = false);

}  // namespace vev
