// The run's "device TEXT" command: one command line for the demo device,
// written to its command input (a named pipe the run gives it).
#pragma once

#include <string>

namespace talvo::run {

// Writes `text` and a line end to the pipe at `path`. False, with the reason
// in `outcome`, when there is no pipe, no text, or nobody reads the pipe;
// else `outcome` says what was sent.
bool tellDevice(const std::string& path, const std::string& text, std::string& outcome);

}  // namespace talvo::run
