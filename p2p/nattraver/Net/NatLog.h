// The traversal library's own log line: "<file:line>message" on standard
// output, whatever the level. Its other messages go through the base
// library's log with the tag "libNATTraver.a".
#pragma once

namespace Talvo {
namespace NATTraver {

// Levels of the P2P libraries' log functions.
enum ProxyLogLevel {
    ProxyLogLevelError = 0,
    ProxyLogLevelWarning = 1,
    ProxyLogLevelTrace = 2,
    ProxyLogLevelInfo = 3,
    ProxyLogLevelDebug = 4,
};

// The tag of the base-library lines of this library.
extern const char* const kNatLibName;

// Formats into a buffer of kLogBufferSize bytes (longer messages are cut) and
// prints "<%s:%d>%s" with the base name of file, the line and the message,
// then flushes. The function name is not printed. Returns 0.
int ProxyLogPrintFull(const char* file, int line, const char* function, ProxyLogLevel level, const char* format,
                      ...) __attribute__((format(printf, 5, 6)));

constexpr unsigned kLogBufferSize = 10240;

// The part of a path after its last '/' or '\'.
const char* logBaseName(const char* path);

}  // namespace NATTraver
}  // namespace Talvo

#define NAT_LOG(level, ...) \
    ::Talvo::NATTraver::ProxyLogPrintFull(__FILE__, __LINE__, __func__, ::Talvo::NATTraver::level, __VA_ARGS__)
