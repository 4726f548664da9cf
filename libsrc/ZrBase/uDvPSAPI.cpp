/*
 * Reads process facts from /proc: numeric directory names give the ids, and a process's exe link
 * gives its program file. Both functions clear their output first, so a false return leaves it
 * empty.
 */
#include "uDvPSAPI.h"

#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <memory>
#include <string_view>

bool EnumProcesses(std::vector<int>& aProcessIds) {
  aProcessIds.clear();
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/proc"), closedir);
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view name(entry->d_name);
    int pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be a number: "1234" is taken, "self" and "12ab" are passed over.
    if (error == std::errc() && end == name.data() + name.size() && pid > 0) aProcessIds.push_back(pid);
  }
  return true;
}

bool GetModuleFileNameEx(int aProcessId, std::string& aFileName) {
  aFileName.clear();
  if (aProcessId <= 0) return false;
  const std::string link = "/proc/" + std::to_string(aProcessId) + "/exe";
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    // readlink reports no cut and adds no terminator, so only a length below the buffer size
    // proves the path whole.
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<size_t>(length));
      break;
    }
    buffer.resize(buffer.size() * 2);  // the target may have been cut; try with more room
  }
  aFileName = std::move(buffer);
  return true;
}
