/*
 * Sends one command line to a named pipe and words the result. Every way out sets the outcome
 * text, so the caller can print it after success and failure alike.
 */
#include "app/run/DeviceConsole.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace talvo::run {

bool tellDevice(const std::string& path, const std::string& text, std::string& outcome)
{
    if (path.empty()) {
        outcome = "no demo device to tell (the run gives its command input with --device-console)";
        return false;
    }
    // A line break inside the text would split it into several lines for the reader of the pipe.
    if (text.empty() || text.find_first_of("\r\n") != std::string::npos) {
        outcome = "device: give one command line, as \"device ring 1\"";
        return false;
    }
    // Without blocking: a pipe nobody reads fails at once (ENXIO).
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        outcome = "cannot reach the demo device through " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string line = text + "\n";
    const ssize_t written = ::write(fd, line.data(), line.size());
    // Kept before close, which may itself change errno.
    const int error = errno;
    ::close(fd);
    // A short write fails too, but errno explains only a result of -1, so the reason is added only
    // then.
    if (written != static_cast<ssize_t>(line.size())) {
        outcome = "the demo device did not take \"" + text + "\"" +
                  (written < 0 ? std::string(": ") + std::strerror(error) : std::string());
        return false;
    }
    outcome = "sent to the demo device: " + text;
    return true;
}

}  // namespace talvo::run
