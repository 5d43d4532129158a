// What a shell command prints on its standard output, for the tests that ask a
// peer program (exiftool, exiv2, ImageMagick) or our own programs.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace vev::test {

// Runs Command through the shell; Status, when given, receives its wait status
// (-1 when it could not be started).
inline std::string CommandOutput(const std::string& Command, int* Status = nullptr) {
  std::string Text;
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (!Pipe) {
    if (Status) *Status = -1;
    return Text;
  }
  std::array<char, 4096> Buffer;
  size_t N;
  while ((N = std::fread(Buffer.data(), 1, Buffer.size(), Pipe)) > 0) Text.append(Buffer.data(), N);
  const int Code = ::pclose(Pipe);
  if (Status) *Status = Code;
  return Text;
}

// The same without its trailing line breaks.
inline std::string CommandLine(const std::string& Command) {
  std::string Text = CommandOutput(Command);
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
  return Text;
}

}  // namespace vev::test
