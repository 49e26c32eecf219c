// The network SDK's diagnostic log. Every module logs in two calls on one
// thread:
//     SetBasicInfo("TcpSocket", __LINE__, SDKLOG_ERROR);
//     SDKLogTraceOut(0x90003001, "connect %s:%d failed", ip, port);
// The first call records, for the calling thread only, where the record comes
// from and how severe it is; the second writes one record with a 32-bit trace
// code. Nothing is written before Log_OpenFn has opened the log.
#pragma once

#include <cstdarg>
#include <cstdint>

enum E_LOG_LEVEL : int {
    SDKLOG_ERROR = 0,
    SDKLOG_WARNING = 1,
    SDKLOG_INFO = 2,
    SDKLOG_DEBUG = 3,
};

// Settings given to Log_OpenFn. Zeros (and an empty path) take the defaults:
// "./sdk_log/sdk_log.log" (relative paths are taken from the executable's
// folder), 10240 KB, 2 backups; output kind 1 writes the file, 2 standard
// output, any other value is taken as 1.
struct tagLogSetInfo {
    char szLogFilePath[260];
    int32_t nFileSizeKB;
    int32_t nFileNum;
    int32_t nPrintStrategy;
};
static_assert(sizeof(tagLogSetInfo) == 272, "tagLogSetInfo layout");

// Entry points, safe from any thread.
void SetBasicInfo(const char* file, int line, int level);
void SDKLogTraceOut(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A record with the first min(length, 256) bytes as "%02X " groups.
void SDKLogTraceOutBin(int code, const unsigned char* data, int length);

// Both calls at once, for a module named `module`:
//     SDK_LOG("TcpSocket", SDKLOG_ERROR, 0x90003001, "connect %s:%d failed", ip, port);
#define SDK_LOG(module, level, code, ...)                    \
    do {                                                     \
        SetBasicInfo(module, __LINE__, level);               \
        SDKLogTraceOut(static_cast<int>(code), __VA_ARGS__); \
    } while (0)

// Opens the log (closing the current one first): 0, -1 for null settings,
// -2 when the settings failed but the default log opened, -3 when both failed.
int Log_OpenFn(tagLogSetInfo* settings);
// Closes the current log, if any.
void LogOne_CloseH();

// For tests: while set, adding the record of a thread that has none fails as
// an allocation failure would ("Insert node failed!" on standard output; that
// thread's records are dropped).
void SdkLogFailThreadRecordsForTest(bool fail);

// One log. Its only implementation writes a rotating file or standard output.
class LogOne {
public:
    virtual ~LogOne() = default;

    virtual void TraceOut(int code, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
    virtual void TraceOutV(int code, const char* format, va_list args) = 0;
    virtual void TraceOut(E_LOG_LEVEL level, int code, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 6, 7))) = 0;
    // Wide-character forms: the message goes to the log file only, converted
    // to multibyte text in the current character-type locale.
    virtual void TraceOut(int code, const wchar_t* format, ...) = 0;
    virtual void TraceOut(E_LOG_LEVEL level, int code, const char* file, int line, const wchar_t* format, ...) = 0;
    virtual void TraceOut(int code, const unsigned char* data, int length) = 0;
    virtual void FTraceOut(int code, const char* file, int line, bool enter) = 0;
    virtual void FTraceOut(int code, bool enter) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void SetMaxSizeKB(int kb) = 0;
    virtual void SetFileCount(int count) = 0;
    virtual void SetPrintLevel(E_LOG_LEVEL level) = 0;
    virtual void SetPrintTag(const char* tag) = 0;
    virtual void SetPrintStrategy(int strategy) = 0;
    virtual void SetBasicInfo(const char* file, int line, E_LOG_LEVEL level) = 0;
};

// Opens a log with the given settings (null: the defaults) and makes it the
// current log. Returns it, or null.
LogOne* LogOne_Open(tagLogSetInfo* settings);
