// Process-status queries over /proc: the running processes and the program file of each.
#pragma once

#include <string>
#include <vector>

// The ids of all processes the system shows; false when /proc cannot be read.
bool EnumProcesses(std::vector<int>& aProcessIds);

// The full path of the process's program file; false when the process is gone, has no program file (a
// kernel thread) or belongs to a user whose processes we may not look at.
bool GetModuleFileNameEx(int aProcessId, std::string& aFileName);
