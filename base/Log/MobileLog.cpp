#include "base/Log/MobileLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

namespace Talvo {
namespace Mobile {

namespace {

// Guards the level table and every write to the sinks. Never destroyed, so
// lines written during process exit stay safe.
std::mutex& logMutex() {
    static auto* m = new std::mutex();
    return *m;
}

// Tag -> threshold; the empty tag is the default for tags without an entry.
std::map<std::string, int>& levelTable() {
    static auto* table = new std::map<std::string, int>{{"", LOG_LEVEL_ALL}};
    return *table;
}

// Set up the table before main, as the first log line may come from any thread.
[[maybe_unused]] const bool g_levelTableReady = (levelTable(), logMutex(), true);

const char* const kLevelWords[] = {"FATAL", "ERROR", "WARNF", "INFOF", "DEBUG"};

bool isSeparator(char c) { return c == '/' || c == '\\'; }

size_t lastSeparator(const std::string& s) { return s.find_last_of("/\\"); }

bool hasSeparator(const std::string& s) { return lastSeparator(s) != std::string::npos; }

// The folder of the log files and the counter file.
std::string logDirectory(const std::string& path) {
    size_t pos = lastSeparator(path);
    if (pos == std::string::npos || pos == 0) return "./log";
    return path.substr(0, pos);
}

// Creates dir and its ancestors; existing folders and errors are ignored.
void makeDirectories(const std::string& dir) {
    for (size_t i = 1; i < dir.size(); ++i) {
        if (isSeparator(dir[i])) ::mkdir(dir.substr(0, i).c_str(), 0755);
    }
    ::mkdir(dir.c_str(), 0755);
}

// The number in the counter file; 0 when missing, unreadable or out of range.
int readCounter(const std::string& file) {
    FILE* f = std::fopen(file.c_str(), "re");
    if (f == nullptr) return 0;
    char buf[32] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(buf, &end, 10);
    if (end == buf || errno != 0 || v < 0 || v >= INT_MAX) return 0;
    return static_cast<int>(v);
}

void writeCounter(const std::string& file, int value) {
    FILE* f = std::fopen(file.c_str(), "we");
    if (f == nullptr) return;
    std::fprintf(f, "%d", value);
    std::fclose(f);
}

std::tm localNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    return tm;
}

const char* baseName(const char* file) {
    const char* base = file;
    for (const char* p = file; *p != '\0'; ++p) {
        if (isSeparator(*p)) base = p + 1;
    }
    return base;
}

}  // namespace

// ---------------------------------------------------------------------------

CFileLogInfo::CFileLogInfo(int maxSize, const char* path, _LogFileMode mode)
    : m_maxSize(maxSize), m_path(path != nullptr ? path : ""), m_file(nullptr), m_mode(mode) {}

CFileLogInfo::~CFileLogInfo() { closeFile(); }

void CFileLogInfo::closeFile() {
    if (m_file != nullptr) {
        std::fflush(m_file);
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_fileName.clear();
}

void CFileLogInfo::openFile() {
    if (m_mode == LOG_FILE_ROLL) {
        openFileRollFile(m_path);
    } else if (m_mode == LOG_FILE_NEW) {
        openFileNewFile(m_path);
    }
}

void CFileLogInfo::openFileNewFile(const std::string& path) {
    const std::string dir = logDirectory(path);
    makeDirectories(dir);
    const std::string counterFile = dir + "/logNo";
    const int n = readCounter(counterFile) + 1;
    writeCounter(counterFile, n);

    std::tm tm = localNow();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    char name[4096];
    if (hasSeparator(path)) {
        std::snprintf(name, sizeof name, "%s_%d(%s).log", path.c_str(), n, stamp);
    } else {
        std::snprintf(name, sizeof name, "%s/%s_%d(%s).log", "./log", path.c_str(), n, stamp);
    }
    closeFile();
    m_file = std::fopen(name, "we");
    if (m_file != nullptr) m_fileName = name;
}

void CFileLogInfo::openFileRollFile(const std::string& path) {
    const std::string dir = logDirectory(path);
    makeDirectories(dir);
    const std::string counterFile = dir + "/logNo";
    int n = readCounter(counterFile);
    if (n != 0 && n != 1) n = 0;
    writeCounter(counterFile, 1 - n);

    char name[4096];
    if (hasSeparator(path)) {
        std::snprintf(name, sizeof name, "%s_%d.log", path.c_str(), n);
    } else {
        std::snprintf(name, sizeof name, "%s/%s_%d.log", "./log", path.c_str(), n);
    }
    closeFile();
    m_file = std::fopen(name, "we");
    if (m_file != nullptr) m_fileName = name;
}

void CFileLogInfo::checkFile() {
    // A maximum of 0 or less would renew the file before every line, and in
    // roll-over mode each line would empty the file the one before it went to.
    if (m_file == nullptr || m_maxSize <= 0) return;
    long pos = std::ftell(m_file);
    if (pos >= m_maxSize) {
        closeFile();
        openFile();
    }
}

void CFileLogInfo::printLog(const char* tag, const LogInfo& info) {
    if (m_file == nullptr) return;
    checkFile();
    // Renewing may have failed to open the next file.
    if (m_file == nullptr) return;
    std::fprintf(m_file, "%s|%s", tag, info.content.c_str());
}

void CStdLogInfo::printLog(const char* tag, const LogInfo& info) {
    std::fprintf(stdout, "%s|%s", tag, info.content.c_str());
    std::fflush(stdout);
}

CLogInfo::CLogInfo() : m_stdLog(std::make_shared<CStdLogInfo>()) {}

CLogInfo* CLogInfo::instance() {
    // Made once (thread-safe static initialisation) and never destroyed.
    static CLogInfo* const s_instance = new CLogInfo();
    return s_instance;
}

void CLogInfo::openFile(const char* path, int maxSize, _LogFileMode mode) {
    auto sink = std::make_shared<CFileLogInfo>(maxSize, path, mode);
    std::shared_ptr<CFileLogInfo> previous;
    {
        // Opening under the log mutex keeps the counter file consistent with
        // a renewal of the current sink running on a writer thread; the swap
        // under it means no writer can still be using the previous sink.
        std::lock_guard<std::mutex> lock(logMutex());
        if (path != nullptr) sink->openFile();
        previous = std::move(m_fileLog);
        m_fileLog = std::move(sink);
    }
    // The previous file is flushed and closed here, outside the mutex.
    previous.reset();
}

void CLogInfo::printLog(const char* tag, const LogInfo& info) {
    std::lock_guard<std::mutex> lock(logMutex());
    if (tag == nullptr) tag = "";
    if (m_stdLog) m_stdLog->printLog(tag, info);
    if (m_fileLog) m_fileLog->printLog(tag, info);
}

}  // namespace Mobile
}  // namespace Talvo

using namespace Talvo::Mobile;

extern "C" void MobileLogPrintFull(const char* file, int line, const char* function, int level, const char* tag,
                                   const char* format, ...) {
    (void)function;
    // Only the five levels that have a word are written.
    if (level < LOG_LEVEL_FATAL || level > LOG_LEVEL_DEBUG || format == nullptr) return;
    if (tag == nullptr) tag = "";
    {
        std::lock_guard<std::mutex> lock(logMutex());
        auto& table = levelTable();
        auto it = table.find(tag);
        if (it == table.end()) it = table.find("");
        const int threshold = it != table.end() ? it->second : LOG_LEVEL_ALL;
        if (level >= threshold) return;
    }

    std::tm tm = localNow();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d-%02d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);

    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    const int thread = static_cast<int>(::gettid());
    char text[2048];
    if (file != nullptr) {
        std::snprintf(text, sizeof text, "%s|%s|%d|<%s:%d>%s", kLevelWords[level], stamp, thread, baseName(file),
                      line, message);
    } else {
        std::snprintf(text, sizeof text, "%s|%s|%d|%s", kLevelWords[level], stamp, thread, message);
    }

    LogInfo info{level, text};
    CLogInfo::instance()->printLog(tag, info);
}

extern "C" void setMobileLogLevel(int level, const char* tag) {
    std::lock_guard<std::mutex> lock(logMutex());
    levelTable()[tag != nullptr ? tag : ""] = level;
}

extern "C" void setMobileLogFile(const char* path, int maxSize, int mode) {
    CLogInfo::instance()->openFile(path, maxSize, static_cast<_LogFileMode>(mode));
}
