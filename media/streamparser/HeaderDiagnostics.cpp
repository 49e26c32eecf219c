#include "media/streamparser/HeaderDiagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace Talvo::StreamParser {

namespace {
std::atomic<bool> g_enabled{true};
}

bool HeaderDiagnosticsEnabled()
{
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
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stdout, format, ap);
    va_end(ap);
}

}  // namespace Talvo::StreamParser
