// Runs a shell command and waits for it.
#pragma once
#ifndef TALVO_INSIDE_base_Infra3
#error "base_Infra3 keeps this header to itself: include a door of base/Infra3"
#endif

namespace Talvo {
namespace Infra {

// Runs command through "/bin/sh" "-c" (by way of the launcher program
// "/usr/bin/TalvoExec" when that is installed) and waits for it.
// The child gets the caller's standard input, output and error only: every
// other descriptor is closed before the command starts, SIGPIPE is back to its
// default and no signal is blocked.
// Result: the raw wait status (exit status 127 when the program could not be
// started), 1 for a null command, -1 when no process could be made or the wait
// failed.
int systemCall(const char* command);

}  // namespace Infra
}  // namespace Talvo

int systemCall(const char* command);
