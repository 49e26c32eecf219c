// The console: driver commands from standard input or a script file, one
// per line ("#" starts a comment line), each echoed with "> " and followed
// by its output or "error: ..." when it failed. "quit" ends the session.
#pragma once

#include <iosfwd>

#include "platform/driver/Driver.h"

namespace talvo::platform::driver {

// The number of commands that failed.
int runConsole(std::istream& in, std::ostream& out, Driver& driver);

}  // namespace talvo::platform::driver
