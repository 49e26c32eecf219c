/*
 * Prints levelled log messages to stdout, with a time prefix and a colour at the start of each
 * line. The public functions differ in the level, tag and word they supply, and all end in vprint,
 * which filters by the shared threshold, formats into a stack buffer and writes it. A shared
 * line-start flag lets several calls build one line: only the first gets the prefix, and the
 * colour lasts until the line ends.
 */
#include "base/Infra3/PrintLog.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace Talvo {
namespace Infra {

namespace {

struct LevelInfo {
    const char* word;
    int colour;
};

// Indexed by level, 1 to 6; entry 0 is a filler. The numbers are ANSI foreground colours.
const LevelInfo kLevels[7] = {
    {"", 0}, {"fatal ", 35}, {"error ", 31}, {"warn ", 33}, {"info ", 32}, {"trace ", 37}, {"debug ", 36},
};

// Shared print state. Lines of different threads may interleave; the flags are
// atomics only so that the sanitizers see no data race.
std::atomic<int> g_threshold{3};
// True when the next printed call opens a line. After logError("a"), logError("b\n") adds its text
// without a second prefix.
std::atomic<bool> g_lineStart{true};
std::atomic<bool> g_colourActive{false};

constexpr size_t kBufferSize = 8192;

int vprint(int level, const char* tag, const char* word, const char* format, va_list ap) {
    if (level < 1 || level > 6 || level > g_threshold.load()) return 0;
    char buffer[kBufferSize];
    size_t used = 0;
    if (g_lineStart.load()) {
        // Written straight to stdout, so the escape sequence uses no buffer space and is not in
        // the returned count.
        std::printf("\33[%d;40m", kLevels[level].colour);
        g_colourActive = true;
        time_t now = std::time(nullptr);
        struct tm tmv{};
        localtime_r(&now, &tmv);
        int n = std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d|%s%s", tmv.tm_hour, tmv.tm_min, tmv.tm_sec,
                              tag, word);
        used = n < 0 ? 0 : static_cast<size_t>(n);
        if (used >= sizeof buffer) used = sizeof buffer - 1;
    }
    // Returns the length the full text would have had, which may exceed the space left; the lines
    // below cut it back.
    int n = std::vsnprintf(buffer + used, sizeof buffer - used, format, ap);
    size_t text = n < 0 ? 0 : static_cast<size_t>(n);
    bool filled = used + text >= sizeof buffer - 1;
    // With a 15-byte prefix and 9000 bytes of text, text becomes 8191 - 15 = 8176 and the last
    // byte stays reserved for the terminator.
    if (used + text > sizeof buffer - 1) text = sizeof buffer - 1 - used;
    used += text;
    std::fwrite(buffer, 1, used, stdout);
    // Without the text check, an empty continuation would read buffer[-1].
    bool endsLine = text > 0 && buffer[used - 1] == '\n';
    bool nextStart = filled || endsLine;
    g_lineStart = nextStart;
    if (nextStart) {
        std::fputs("\33[0m", stdout);
        g_colourActive = false;
    }
    // Makes unfinished lines appear at once too.
    std::fflush(stdout);
    return static_cast<int>(used);
}

// The array reference keeps sizeof at 24. The longest tag is 1 + 16 + 2 = 19 characters plus the
// terminator.
void makeTag(char (&tag)[24], const char* libName) {
    if (libName == nullptr || libName[0] == '\0') {
        std::strcpy(tag, "[] ");
    } else {
        std::snprintf(tag, sizeof tag, "[%.16s] ", libName);
    }
}

}  // namespace

int logLibName(int level, const char* libName, const char* format, ...) {
    char tag[24];
    makeTag(tag, libName);
    va_list ap;
    va_start(ap, format);
    // The range check protects the table lookup; vprint then rejects such a level and returns 0.
    int r = vprint(level, tag, level >= 1 && level <= 6 ? kLevels[level].word : "", format, ap);
    va_end(ap);
    return r;
}

#define TALVO_FIXED_LEVEL(name, level, word)      \
    int name(const char* format, ...) {           \
        va_list ap;                               \
        va_start(ap, format);                     \
        int r = vprint(level, "", word, format, ap); \
        va_end(ap);                               \
        return r;                                 \
    }

// These words are padded to six characters so that the messages line up.
TALVO_FIXED_LEVEL(logError, 2, "error ")
TALVO_FIXED_LEVEL(logWarn, 3, "warn  ")
TALVO_FIXED_LEVEL(logInfo, 4, "info  ")

int getPrintLogLevel() { return g_threshold.load(); }
// Not range-checked: 0 or less silences everything, 6 or more lets all levels through.
void setPrintLogLevel(int level) { g_threshold = level; }

namespace Detail {
// The caller keeps ownership of ap and must still call va_end.
int logLevelV(int level, const char* word, const char* format, va_list ap) { return vprint(level, "", word, format, ap); }
}  // namespace Detail

}  // namespace Infra
}  // namespace Talvo

#define TALVO_GLOBAL_LEVEL(name, level, word)                                       \
    int name(const char* format, ...) {                                             \
        va_list ap;                                                                 \
        va_start(ap, format);                                                       \
        int r = Talvo::Infra::Detail::logLevelV(level, word, format, ap);          \
        va_end(ap);                                                                 \
        return r;                                                                   \
    }

// Global counterparts of the namespace functions, sharing their threshold and line state. At the
// initial threshold of 3, logInfo and logDebug print nothing.
TALVO_GLOBAL_LEVEL(logError, 2, "error ")
TALVO_GLOBAL_LEVEL(logWarn, 3, "warn  ")
TALVO_GLOBAL_LEVEL(logInfo, 4, "info  ")
TALVO_GLOBAL_LEVEL(logDebug, 6, "debug ")
