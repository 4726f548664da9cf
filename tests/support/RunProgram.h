// Runs a program as a child process with extra environment variables and collects its exit code and output.
#pragma once

#include <string>
#include <vector>

struct TProgramRun {
  int theExitCode = -1;
  std::string theStdout;
  std::string theStderr;
};

// aEnvironment holds "NAME=value" entries added to (or replacing in) the current environment; aStdin is fed to
// the child's standard input.
TProgramRun RunProgram(const std::string& aProgram, const std::vector<std::string>& aArgs,
                       const std::vector<std::string>& aEnvironment = {}, const std::string& aStdin = "");
