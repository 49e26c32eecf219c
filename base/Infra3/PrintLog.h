// The base library's coloured print log on standard output. Levels: 1 fatal,
// 2 error, 3 warn, 4 info, 5 trace, 6 debug; lines above the threshold (3) are
// dropped.
#pragma once

namespace Talvo {
namespace Infra {

int logLibName(int level, const char* libName, const char* format, ...) __attribute__((format(printf, 3, 4)));
int logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
int logWarn(const char* format, ...) __attribute__((format(printf, 1, 2)));
int logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Current print threshold (fixed at 3 for the life of the process in
// production; tests may raise it to see lower levels).
int getPrintLogLevel();
void setPrintLogLevel(int level);

}  // namespace Infra
}  // namespace Talvo

int logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
int logWarn(const char* format, ...) __attribute__((format(printf, 1, 2)));
int logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
int logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
