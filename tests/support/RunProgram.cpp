/*
 * Runs a program to its end with its standard streams redirected to temporary files, and returns
 * what it left there. The input is written in full before the spawn and the output is read only
 * after the wait, so no pipe can fill up and block either side. The call itself blocks until the
 * child ends and sets no time limit.
 */
#include "RunProgram.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

std::string ReadAll(std::FILE* aFile) {
  // The child wrote through a duplicate of this descriptor and so moved the shared file offset to
  // the end; reading has to start from the beginning again.
  std::rewind(aFile);
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, aFile)) > 0) text.append(buffer, n);
  return text;
}

}  // namespace

TProgramRun RunProgram(const std::string& aProgram, const std::vector<std::string>& aArgs,
                       const std::vector<std::string>& aEnvironment, const std::string& aStdin) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (in == nullptr || out == nullptr || err == nullptr) throw std::runtime_error("tmpfile failed");
  std::fwrite(aStdin.data(), 1, aStdin.size(), in);
  // The child reads the descriptor, not this stream's buffer, so the bytes must reach the file,
  // and the shared offset must return to 0, before the spawn.
  std::fflush(in);
  std::rewind(in);

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    // Names are compared up to and including the equals sign, so "A=1" is replaced by "A=2" but
    // "AB=1" stays.
    for (const auto& extra : aEnvironment)
      if (entry.substr(0, entry.find('=') + 1) == extra.substr(0, extra.find('=') + 1)) replaced = true;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), aEnvironment.begin(), aEnvironment.end());

  std::vector<char*> argv{const_cast<char*>(aProgram.c_str())};
  for (const auto& a : aArgs) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // These pointers lead into the strings of env, which must not change from here until the spawn.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fileno(in), 0);
  posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
  posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, aProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("posix_spawn failed for " + aProgram);

  int status = 0;
  waitpid(pid, &status, 0);
  TProgramRun run;
  // A child ended by a signal has no exit code and is reported as -1.
  run.theExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.theStdout = ReadAll(out);
  run.theStderr = ReadAll(err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return run;
}
