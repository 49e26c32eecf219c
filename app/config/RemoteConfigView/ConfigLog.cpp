/*
 * Formats a printf-style line, writes it to standard error and then passes it to an optional sink,
 * which lives in a function-local static guarded by a mutex.
 */
#include "app/config/RemoteConfigView/ConfigLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace talvo::app {
namespace {

std::mutex& configLogMutex()
{
    static std::mutex m;
    return m;
}

ConfigLogSink& configLogSink()
{
    static ConfigLogSink sink;
    return sink;
}

}  // namespace

void configLog(const char* format, ...)
{
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up a va_list, so the first vsnprintf gets a copy and args is still fresh for
    // the second.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (n > 0) {
        std::vector<char> text(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        line.assign(text.data(), static_cast<std::size_t>(n));
    }
    va_end(args);
    // The sink is copied under the lock and called after its release, so a sink may itself log or
    // call setConfigLogSink without a deadlock.
    ConfigLogSink sink;
    {
        std::lock_guard<std::mutex> lock(configLogMutex());
        sink = configLogSink();
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    if (sink) sink(line);
}

ConfigLogSink setConfigLogSink(ConfigLogSink sink)
{
    std::lock_guard<std::mutex> lock(configLogMutex());
    ConfigLogSink old = std::move(configLogSink());
    configLogSink() = std::move(sink);
    return old;
}

}  // namespace talvo::app
