// Runs the real programs from tests: a child process with its own settings
// file (and other environment values) and, when asked, its output in a file.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vev::test {

struct TChildOptions {
  // "NAME=value" entries that replace the test's own NAME (or are added).
  std::vector<std::string> Environment;
  std::string OutputFile;  // empty: the test's standard output
};

// Starts Program with Args; gives the child's process id.
inline pid_t StartChild(const std::string& Program, const std::vector<std::string>& Args,
                        const TChildOptions& Options = {}) {
  std::vector<char*> Argv = {const_cast<char*>(Program.c_str())};
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  std::vector<char*> Envp;
  for (char** E = environ; *E; ++E) {
    const std::string Entry(*E);
    bool Replaced = false;
    for (const std::string& O : Options.Environment)
      Replaced = Replaced || Entry.rfind(O.substr(0, O.find('=') + 1), 0) == 0;
    if (!Replaced) Envp.push_back(*E);
  }
  for (const std::string& O : Options.Environment) Envp.push_back(const_cast<char*>(O.c_str()));
  Envp.push_back(nullptr);
  const pid_t Child = ::fork();
  if (Child == 0) {
    if (!Options.OutputFile.empty()) {
      const int Fd = ::open(Options.OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (Fd < 0 || ::dup2(Fd, STDOUT_FILENO) < 0) ::_exit(126);
    }
    ::execve(Program.c_str(), Argv.data(), Envp.data());
    ::_exit(127);
  }
  return Child;
}

// The child's wait status.
inline int WaitForChild(pid_t Child) {
  int Status = 0;
  while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  return Status;
}

// Runs Program to its end; gives its exit code, or -1 when it did not exit normally.
inline int RunChild(const std::string& Program, const std::vector<std::string>& Args,
                    const TChildOptions& Options = {}) {
  const int Status = WaitForChild(StartChild(Program, Args, Options));
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

}  // namespace vev::test
