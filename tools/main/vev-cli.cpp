// vev-cli: the command line front of VEV.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/Cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  vev::StartupCliUnits();
  const int Code = vev::RunCli(Args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
  vev::ShutdownCliUnits();
  return Code;
}
