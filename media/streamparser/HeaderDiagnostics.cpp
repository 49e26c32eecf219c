/*
 * Carries parser diagnostics along two separate paths: header messages go to standard output
 * behind an atomic switch that starts on, while notices go to the base log and depend only on its
 * level.
 */
#include "media/streamparser/HeaderDiagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "base/Infra3/PrintLog.h"

namespace Talvo::StreamParser {

namespace {

std::atomic<bool> g_enabled{true};
constexpr char kLibName[] = "StreamParser";

void say(const char* format, va_list ap)
{
    // Formatting is skipped while the log drops the level.
    if (Talvo::Infra::getPrintLogLevel() < kParserLogLevel) {
        return;
    }
    // A longer notice is cut to 511 characters plus the terminating zero.
    char line[512];
    std::vsnprintf(line, sizeof(line), format, ap);
    Talvo::Infra::logLibName(kParserLogLevel, kLibName, "%s", line);
}

}  // namespace

bool HeaderDiagnosticsEnabled()
{
    // Relaxed order is enough, as the flag guards no other data.
    return g_enabled.load(std::memory_order_relaxed);
}

void SetHeaderDiagnostics(bool enabled)
{
    g_enabled.store(enabled, std::memory_order_relaxed);
}

void HeaderSay(const char* format, ...)
{
    if (!HeaderDiagnosticsEnabled()) {
        return;
    }
    // The header parsers print their diagnostics to standard output.
    va_list ap;
    va_start(ap, format);
    // No newline is added, so consecutive messages run together unless the format ends with one.
    std::vprintf(format, ap);
    va_end(ap);
}

void ParserLog(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    say(format, ap);
    va_end(ap);
}

}  // namespace Talvo::StreamParser
