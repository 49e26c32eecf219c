// The mobile log: one line per call, prefixed by the writing module's tag,
// filtered by a per-tag level threshold, written to standard output and,
// once a file sink is set, to a log file renewed by size.
//
// Line format: "<LEVEL>|MM-DD hh:mm:ss|<thread>|<file:line>message" (the
// "<file:line>" part only when a source file is given), and each sink prefixes
// "<tag>|". Levels: 0 FATAL, 1 ERROR, 2 WARNF, 3 INFOF, 4 DEBUG; other levels
// are refused (nothing is written).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Writes one line when level < the tag's threshold (the empty tag's threshold
// for tags without their own). file may be null; function is not used.
// A null tag counts as the empty tag; a null format writes nothing.
void MobileLogPrintFull(const char* file, int line, const char* function, int level, const char* tag,
                        const char* format, ...) __attribute__((format(printf, 6, 7)));

// Sets the threshold of tag (the empty or null tag sets the default). Lines of
// level L are written when L < threshold: 5 lets every level through, 0 none.
void setMobileLogLevel(int level, const char* tag);

// Replaces the file sink: mode 0 starts a new numbered file, mode 1 rolls over
// between "<path>_0.log" and "<path>_1.log"; any other mode leaves the log
// without a file. maxSize is the size in bytes at which the file is renewed
// (0 or less: never renewed).
void setMobileLogFile(const char* path, int maxSize, int mode);

#ifdef __cplusplus
}  // extern "C"

#include <cstdio>
#include <memory>
#include <string>

namespace Talvo {
namespace Mobile {

enum _LogLevel : int {
    LOG_LEVEL_FATAL = 0,
    LOG_LEVEL_ERROR = 1,
    LOG_LEVEL_WARN = 2,
    LOG_LEVEL_INFO = 3,
    LOG_LEVEL_DEBUG = 4,
    LOG_LEVEL_ALL = 5,
};

enum _LogFileMode : int {
    LOG_FILE_NEW = 0,   // a new numbered file per opening
    LOG_FILE_ROLL = 1,  // alternate between two files
};

// One formatted line as the sinks receive it.
struct LogInfo {
    int level;
    std::string content;  // at most 2047 characters
};

// File sink. Not thread-safe by itself: the log calls it under its mutex.
class CFileLogInfo {
public:
    CFileLogInfo(int maxSize, const char* path, _LogFileMode mode);
    ~CFileLogInfo();  // flushes and closes the file
    CFileLogInfo(const CFileLogInfo&) = delete;
    CFileLogInfo& operator=(const CFileLogInfo&) = delete;

    // Opens the file of the mode (see setMobileLogFile).
    void openFile();
    // Writes "<tag>|<line>" when a file is open, renewing it first when it
    // has reached the maximum size.
    void printLog(const char* tag, const LogInfo& info);
    // Renews the file when its position has reached the maximum size.
    void checkFile();

    bool isOpen() const { return m_file != nullptr; }
    // Name of the file currently open (empty when none).
    const std::string& fileName() const { return m_fileName; }

private:
    void openFileNewFile(const std::string& path);
    void openFileRollFile(const std::string& path);
    void closeFile();

    int m_maxSize;
    std::string m_path;
    std::string m_fileName;
    FILE* m_file;
    _LogFileMode m_mode;
};

// Standard-output sink.
class CStdLogInfo {
public:
    void printLog(const char* tag, const LogInfo& info);
};

// The process-wide log: a standard-output sink and, once opened, a file sink.
class CLogInfo {
public:
    static CLogInfo* instance();

    // Makes and opens a new file sink and puts it in place of the previous
    // one, which is closed once no writer uses it any more.
    void openFile(const char* path, int maxSize, _LogFileMode mode);
    // Passes the line to the standard-output sink, then to the file sink.
    void printLog(const char* tag, const LogInfo& info);

private:
    CLogInfo();
    std::shared_ptr<CFileLogInfo> m_fileLog;
    std::shared_ptr<CStdLogInfo> m_stdLog;
};

}  // namespace Mobile
}  // namespace Talvo

#endif
