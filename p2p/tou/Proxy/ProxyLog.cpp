#include "p2p/tou/Proxy/ProxyLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/Infra3/PrintLog.h"

namespace Talvo {
namespace Tou {

const char* const kTouLibName = "libTouProxy.a";

int proxyLevelToLogLevel(int level)
{
    switch (level) {
        case ProxyLogLevelError: return 2;
        case ProxyLogLevelWarning: return 3;
        case ProxyLogLevelTrace: return 5;
        case ProxyLogLevelInfo: return 4;
        case ProxyLogLevelDebug: return 6;
        default: return 4;
    }
}

int ProxyLogPrintFull(const char* file, int line, const char* /*function*/, ProxyLogLevel level, const char* format,
                      ...)
{
    const int logLevel = proxyLevelToLogLevel(level);
    if (logLevel > Infra::getPrintLogLevel()) return 0;
    char message[NATTraver::kLogBufferSize];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    // The base log works in lines: a message without a line end ran on into
    // the next one logged, from whatever thread, which then lost its time,
    // level and tag. Each message ends its line.
    const size_t len = std::strlen(message);
    const char* newline = (len > 0 && message[len - 1] == '\n') ? "" : "\n";
    Infra::logLibName(logLevel, kTouLibName, "<%s:%d>%s%s", NATTraver::logBaseName(file), line, message, newline);
    std::fflush(stdout);
    return 0;
}

}  // namespace Tou
}  // namespace Talvo
