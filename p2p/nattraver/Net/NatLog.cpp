#include "p2p/nattraver/Net/NatLog.h"

#include <cstdarg>
#include <cstdio>

namespace Talvo {
namespace NATTraver {

const char* const kNatLibName = "libNATTraver.a";

const char* logBaseName(const char* path)
{
    if (path == nullptr) return "";
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    return base;
}

int ProxyLogPrintFull(const char* file, int line, const char* /*function*/, ProxyLogLevel /*level*/,
                      const char* format, ...)
{
    char message[kLogBufferSize];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    std::printf("<%s:%d>%s\n", logBaseName(file), line, message);
    std::fflush(stdout);
    return 0;
}

}  // namespace NATTraver
}  // namespace Talvo
