#include "p2p/nattraver/Net/NatLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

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
    // Standard output is shared by every thread: a message without a line
    // end ran on into the next one printed. A message that ends its line
    // gets no second one.
    const size_t len = std::strlen(message);
    const char* newline = (len > 0 && message[len - 1] == '\n') ? "" : "\n";
    std::printf("<%s:%d>%s%s", logBaseName(file), line, message, newline);
    std::fflush(stdout);
    return 0;
}

}  // namespace NATTraver
}  // namespace Talvo
