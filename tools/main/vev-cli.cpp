// vev-cli: the command line front of VEV. The units start in dependency order,
// the command runs, then the units stop in reverse order.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "effects/ProgramStartup.h"
#include "tools/Cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  const vev::TProgramUnits Units;
  return vev::RunCli(Args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
