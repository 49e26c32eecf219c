// The proxy library's log: every line goes to the base library's log with the
// tag "libTouProxy.a" and "<file:line>" in front of the message.
#pragma once
#ifndef TALVO_INSIDE_p2p_tou
#error "p2p_tou keeps this header to itself: include a door of p2p/tou"
#endif

#include "p2p/nattraver/Net/NatLog.h"

namespace Talvo {
namespace Tou {

// Levels of ProxyLogPrintFull (the same values as the traversal library's).
enum ProxyLogLevel {
    ProxyLogLevelError = 0,
    ProxyLogLevelWarning = 1,
    ProxyLogLevelTrace = 2,
    ProxyLogLevelInfo = 3,
    ProxyLogLevelDebug = 4,
};

extern const char* const kTouLibName;

// The base library level a proxy level is logged at: error 2, warning 3,
// trace 5, info 4, debug 6; any other value info.
int proxyLevelToLogLevel(int level);

// Formats the message (into its own buffer of NATTraver::kLogBufferSize
// bytes, longer messages cut) and logs it; the function is not printed.
// Returns 0.
int ProxyLogPrintFull(const char* file, int line, const char* function, ProxyLogLevel level, const char* format,
                      ...) __attribute__((format(printf, 5, 6)));

}  // namespace Tou
}  // namespace Talvo

#define TOU_LOG(level, ...) \
    ::Talvo::Tou::ProxyLogPrintFull(__FILE__, __LINE__, __func__, ::Talvo::Tou::level, __VA_ARGS__)
