// The debug sink: where traces and the logger's own troubles go. Off unless the environment variable
// ZR_DEBUG_OUTPUT names "stderr" or a file to append to; tests may install their own receiver.
#pragma once

#include <functional>
#include <string_view>

// Writes the text as it is (callers add their own line end). Never raises.
void ZrDebugOutput(std::string_view aText);

// True when a destination is set; callers may skip building expensive traces otherwise.
bool ZrDebugOutputEnabled();

// Replaces the destination for the whole process (an empty function restores the environment's choice).
// Returns the previous receiver, if one was installed.
std::function<void(std::string_view)> ZrSetDebugOutputReceiver(std::function<void(std::string_view)> aReceiver);
