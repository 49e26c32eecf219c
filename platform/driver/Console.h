// The console: driver commands from standard input or a script file, one
// per line ("#" starts a comment line), each echoed with "> " and followed
// by its output or "error: ..." when it failed. "help" lists the commands;
// "quit" ends the session.
#pragma once

#include <iosfwd>
#include <string>

#include "platform/driver/Driver.h"

namespace talvo::platform::driver {

struct ConsoleOptions {
    // When set, the relative file names of "picture", "frames", "push" and
    // "camera" are taken in this folder (the platform works in the sandbox).
    std::string fileFolder;
    // Prints the short screen dump after every command but "screen" (a
    // person at a terminal sees what the command did).
    bool dumpAfterEach = false;
};

// The number of commands that failed.
int runConsole(std::istream& in, std::ostream& out, Driver& driver, const ConsoleOptions& options = {});

// The line with the relative file names of its command taken in `folder`
// (the line unchanged for other commands).
std::string resolveFileNames(const std::string& line, const std::string& folder);

}  // namespace talvo::platform::driver
