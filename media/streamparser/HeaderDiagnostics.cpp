#include "media/streamparser/HeaderDiagnostics.h"

#include <atomic>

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

}  // namespace Talvo::StreamParser
