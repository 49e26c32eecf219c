/*
 * Writes diagnostic records to a rotating file or to standard output through one current log.
 * SetBasicInfo stores a source place and level in the calling thread's node, and SDKLogTraceOut or
 * SDKLogTraceOutBin later reads that node and passes the record to writeRecord, which prepares the
 * file, filters by level, formats and flushes. LogOne_Open deletes the current log, builds and
 * registers a new one, then applies the settings. The registry owns the logs, while g_current only
 * points at one. Entry points hold the handle mutex while they use g_current, so a close on
 * another thread waits until a record is written.
 */
#include "netsdk/transport/platform/LogManager.h"

#include <errno.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

namespace {

constexpr int kMessageSize = 51200;
constexpr int kPathSize = 260;
constexpr int kDefaultSizeKB = 10240;
constexpr int kDefaultFileCount = 2;
constexpr const char* kDefaultPath = "./sdk_log/sdk_log.log";
constexpr const char* kFallbackName = "MyLog.log";

// The two process-wide locks. Lock order: handle mutex before manager mutex.
// They are never destroyed, so records written by exit handlers of other
// objects find them intact (and then do nothing once the registry is gone).
std::recursive_mutex& managerMutex()
{
    // Recursive because holders call each other: callerNode calls threadNode and
    // BackUpLogFileChecked calls FirstWriteFile, and each of them locks it again.
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

std::recursive_mutex& handleMutex()
{
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

// True from the constructor of g_manager to its destructor. Entry points test it first, so a call
// made from another static initialiser or an exit handler returns without touching the registry.
std::atomic<bool> g_initialised{false};
// Set by tests: adding a thread's node fails as an allocation would.
std::atomic<bool> g_failThreadRecords{false};
// Read and changed under the handle mutex. The registry owns the object, so this pointer is reset
// whenever that object is deleted.
LogOne* g_current = nullptr;

const char* levelName(int level)
{
    switch (level) {
    case SDKLOG_ERROR: return "Error";
    case SDKLOG_WARNING: return "Warning";
    case SDKLOG_INFO: return "Info";
    case SDKLOG_DEBUG: return "Debug";
    default: return "";
    }
}

void GetCurTime(char* buf, std::size_t size)
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    std::snprintf(buf, size, "%d-%02d-%02d %02d:%02d:%02d.%06d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec));
}

// Folder of the running executable (without the last "/"); empty when unknown.
std::string GetCurrentDir()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
        return std::string();
    }
    buf[n] = '\0';
    // /opt/app/server gives /opt/app. A program directly under the root gives an empty string, the
    // same result as an unknown path.
    char* slash = std::strrchr(buf, '/');
    if (slash == nullptr) {
        return std::string();
    }
    *slash = '\0';
    return std::string(buf);
}

bool pathExists(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

// Creates every missing folder of dir (which ends with "/"). False on failure.
bool CreateFolder(std::string dir)
{
    if (dir.empty()) {
        return false;
    }
    if (pathExists(dir)) {
        return true;
    }
    // The loop cuts a prefix at each slash, so without a closing one the last folder would not be
    // made. For /opt/app/logs/ it tries /opt, /opt/app and /opt/app/logs; the search starts at 1
    // to skip the root.
    if (dir.back() != '/') {
        dir += '/';
    }
    for (std::size_t pos = dir.find('/', 1); pos != std::string::npos; pos = dir.find('/', pos + 1)) {
        std::string prefix = dir.substr(0, pos);
        if (!pathExists(prefix) && mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

// What SetBasicInfo left for one thread: the source place and level of its
// next record. The log keeps one per thread, ordered by the thread's handle
// (m_threads, its tree), until the log goes.
struct BstNode {
    int line = 0;
    int level = SDKLOG_INFO;
    // Only the pointer is kept, so the text must stay valid until the thread's last record that
    // uses it; a string literal does.
    const char* file = nullptr;
};

class LogOneImpl final : public LogOne {
public:
    // With a path: a file log (print strategy 1); without: standard output.
    explicit LogOneImpl(const char* path);
    ~LogOneImpl() override;

    void TraceOut(int code, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    void TraceOutV(int code, const char* format, va_list args) override;
    void TraceOut(E_LOG_LEVEL level, int code, const char* file, int line, const char* format, ...) override
        __attribute__((format(printf, 6, 7)));
    void TraceOut(int code, const wchar_t* format, ...) override;
    void TraceOut(E_LOG_LEVEL level, int code, const char* file, int line, const wchar_t* format, ...) override;
    void TraceOut(int code, const unsigned char* data, int length) override;
    void FTraceOut(int code, const char* file, int line, bool enter) override;
    void FTraceOut(int code, bool enter) override;
    void Pause() override { m_paused = true; }
    void Resume() override;
    // A size past 2^31 - 1 bytes is held at that limit: the product would
    // overflow into a negative limit that rotates the log before every record.
    void SetMaxSizeKB(int kb) override { m_maxBytes = kb > INT_MAX / 1024 ? INT_MAX : kb * 1024; }
    void SetFileCount(int count) override
    {
        if (count > 0) {
            m_fileCount = count;
        }
    }
    void SetPrintLevel(E_LOG_LEVEL level) override { m_printLevel = level; }
    void SetPrintTag(const char* tag) override
    {
        if (tag != nullptr) {
            std::snprintf(m_printTag, sizeof m_printTag, "%s", tag);
        }
    }
    void SetPrintStrategy(int strategy) override { m_printStrategy = strategy; }
    void SetBasicInfo(const char* file, int line, E_LOG_LEVEL level) override;

private:
    // The calling thread's node, added when missing; null (reported on
    // standard output) when it cannot be added.
    BstNode* threadNode();
    // A copy of the calling thread's node, taken under the lock.
    BstNode callerNode();
    // Before a record of a file log: the file is opened on the first record
    // and rotated when it has grown too large.
    void prepareFile();
    void writeRecord(const char* file, int line, int level, int code, const char* format, va_list args);
    void writeWideRecord(const char* file, int line, int level, int code, const wchar_t* format, va_list args);
    std::string WriteBaseInfo(const char* file, int line);
    bool openLogFile();
    void FirstWriteFile();
    void BackUpLogFileChecked();
    void WriteFunContent(const char* file, int line, int code, bool enter);

    bool m_paused = false;
    // True until FirstWriteFile has run; BackUpLogFileChecked sets it again so that the reopened
    // file gets its own Begin Time line.
    bool m_firstWritePending = true;
    std::string m_fileName;
    // Ends with a slash, so a file name is appended directly.
    std::string m_dir;
    std::map<pthread_t, BstNode> m_threads;  // the per-thread tree
    FILE* m_file = nullptr;
    int m_printLevel = SDKLOG_DEBUG;
    int m_maxBytes = 5242880;
    int m_fileCount = 1;
    int m_lastBackup = 0;
    char m_printTag[256] = {};
    // The bit of value 1 selects the file, that of value 2 standard output.
    int m_printStrategy = 1;
    // After a failed rename the live file keeps growing; the next attempt
    // waits until it has grown by another maximum size.
    long m_rotateRetryAt = 0;
};

LogOneImpl::LogOneImpl(const char* path)
{
    threadNode();
    if (path == nullptr) {
        m_printStrategy = 2;
        return;
    }
    m_printStrategy = 1;
    std::string exeDir = GetCurrentDir();
    std::string p(path);
    for (char& c : p) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::size_t slash = p.rfind('/');
    std::string dir;
    if (slash == std::string::npos) {
        m_fileName = p;
        dir = exeDir + "/";
    } else {
        m_fileName = p.substr(slash + 1);
        dir = p.substr(0, slash);
    }
    // A relative path is resolved against the executable's folder, not the working directory. With
    // the program in /opt/app, ./sdk_log/sdk_log.log gives the folder /opt/app/sdk_log and
    // ../logs/a.log gives /opt/logs. When the executable's folder is unknown the path stays
    // relative.
    if (p[0] != '/' && slash != std::string::npos && !exeDir.empty()) {
        // Make the folder absolute against the executable's folder.
        std::string result = exeDir;
        bool stopped = false;
        std::size_t start = 0;
        while (start <= dir.size()) {
            std::size_t end = dir.find('/', start);
            if (end == std::string::npos) {
                end = dir.size();
            }
            std::string part = dir.substr(start, end - start);
            start = end + 1;
            if (part.empty() || part == ".") {
                continue;
            }
            if (part == "..") {
                if (result.empty() || result.size() == 2) {
                    stopped = true;
                    break;
                }
                std::size_t cut = result.rfind('/');
                result.erase(cut == std::string::npos ? 0 : cut);
                continue;
            }
            result += "/" + part;
        }
        dir = stopped ? exeDir + "/Log/" : result;
    }
    // When the folder cannot be made, both the folder and the file name change to fallbacks. The
    // result of mkdir is not tested: if that folder is unusable too, openLogFile fails later and
    // the log has no file.
    if (!CreateFolder(dir)) {
        dir = exeDir + "/Log/";
        mkdir(dir.c_str(), 0755);
        m_fileName = kFallbackName;
    }
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    m_dir = dir;
}

LogOneImpl::~LogOneImpl()
{
    std::lock_guard<std::recursive_mutex> lock(managerMutex());
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

BstNode* LogOneImpl::threadNode()
{
    std::lock_guard<std::recursive_mutex> lock(managerMutex());
    try {
        if (g_failThreadRecords.load()) throw std::bad_alloc();
        // operator[] adds a default node for a thread seen for the first time. Map nodes do not
        // move when others are added and none is removed, so the pointer stays valid until the log
        // is destroyed.
        return &m_threads[pthread_self()];
    } catch (const std::exception&) {
        // Without its record the thread's records are dropped; the log never
        // fails its caller.
        std::printf("Insert node failed!\n");
        std::fflush(stdout);
        return nullptr;
    }
}

BstNode LogOneImpl::callerNode()
{
    std::lock_guard<std::recursive_mutex> lock(managerMutex());
    BstNode* node = threadNode();
    // A copy is returned so that the caller can use it after the lock is released. The default
    // node has a null file, which makes writeRecord drop the record.
    return node != nullptr ? *node : BstNode{};
}

void LogOneImpl::prepareFile()
{
    if (m_printStrategy == 1) {
        if (m_file != nullptr) {
            BackUpLogFileChecked();
        } else {
            FirstWriteFile();
        }
    }
}

void LogOneImpl::SetBasicInfo(const char* file, int line, E_LOG_LEVEL level)
{
    std::lock_guard<std::recursive_mutex> lock(managerMutex());
    BstNode* node = threadNode();
    if (node == nullptr) return;
    node->line = line;
    node->level = level;
    node->file = file;
}

// Opens directory + name for appending, falling back to "MyLog.log" in the
// same folder. A log that cannot open either stays without a file.
bool LogOneImpl::openLogFile()
{
    std::string path = m_dir + m_fileName;
    // Mode ab+ creates a missing file and appends every write at the end, whatever the read
    // position is.
    m_file = std::fopen(path.c_str(), "ab+");
    if (m_file == nullptr) {
        // The fallback name stays in m_fileName, so later rotations rename and reopen the fallback
        // file.
        m_fileName = kFallbackName;
        std::string fallback = m_dir + m_fileName;
        m_file = std::fopen(fallback.c_str(), "ab+");
        if (m_file == nullptr) {
            return false;
        }
    }
    return true;
}

void LogOneImpl::Resume()
{
    if (m_printStrategy == 1) {
        std::lock_guard<std::recursive_mutex> lock(managerMutex());
        // A missing file is created right away. An existing one is left for the first record,
        // where FirstWriteFile opens it.
        if (m_file == nullptr && !pathExists(m_dir + m_fileName)) {
            openLogFile();
        }
    }
    m_paused = false;
}

void LogOneImpl::FirstWriteFile()
{
    std::lock_guard<std::recursive_mutex> lock(managerMutex());
    if (!m_firstWritePending) {
        return;
    }
    // Cleared before the open is tried, so a failed open is not repeated for each record.
    m_firstWritePending = false;
    if (m_file == nullptr && !openLogFile()) {
        return;
    }
    char now[64];
    GetCurTime(now, sizeof now);
    std::fprintf(m_file, "%s%s\r\n", "Begin Time:", now);
    std::fflush(m_file);
}

void LogOneImpl::BackUpLogFileChecked()
{
    std::lock_guard<std::recursive_mutex> lock(managerMutex());
    if (m_file == nullptr) {
        return;
    }
    std::fseek(m_file, 0, SEEK_END);
    long size = std::ftell(m_file);
    std::fseek(m_file, 0, SEEK_SET);
    // Rotation waits for both limits. With a maximum of 10485760 bytes, a failed rename at that
    // size sets the retry mark to 20971520.
    if (size < m_maxBytes || size < m_rotateRetryAt) {
        return;
    }
    // The file is closed before the rename so that the reopening below can start a new file; the
    // old handle would go on writing to the renamed one.
    if (std::fclose(m_file) != 0) {
        int err = errno;
        std::printf("fclose failed code[%d] string[%s]\n", err, std::strerror(err));
    }
    m_file = nullptr;
    // Slots are used in turn: with two backups the numbers run 1, 2, 1, 2, and sdk_log.log becomes
    // 1_sdk_log.log. Rename replaces an older backup of the same number. A new log object starts
    // again at slot 1.
    int index = m_lastBackup + 1;
    if (index > m_fileCount) {
        index = 1;
    }
    m_lastBackup = index;
    std::string current = m_dir + m_fileName;
    char backup[kPathSize * 2 + 16];
    std::snprintf(backup, sizeof backup, "%s%d%s%s", m_dir.c_str(), index, "_", m_fileName.c_str());
    if (std::rename(current.c_str(), backup) != 0) {
        // The live log is kept as it is: it goes on growing until a later
        // rotation succeeds, rather than losing what it holds.
        int err = errno;
        char now[64];
        GetCurTime(now, sizeof now);
        std::printf("[%s] rename log file failed code[%d] string[%s] from[%s] to[%s]\n", now, err,
                    std::strerror(err), current.c_str(), backup);
        std::fflush(stdout);
        m_rotateRetryAt = size + m_maxBytes;
    } else {
        m_rotateRetryAt = 0;
    }
    // Lets FirstWriteFile run again. It reopens m_fileName, which is a new file after a successful
    // rename and the same one after a failed rename.
    m_firstWritePending = true;
    FirstWriteFile();
}

std::string LogOneImpl::WriteBaseInfo(const char* file, int line)
{
    // An empty result tells the callers to write nothing: either no output is available or the
    // file name has no last part.
    bool toFile = (m_printStrategy & 1) != 0 && m_file != nullptr;
    bool toStdout = (m_printStrategy & 2) != 0;
    if (!toFile && !toStdout) {
        return std::string();
    }
    const char* base = file;
    for (const char* p = file; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            base = p + 1;
        }
    }
    if (*base == '\0') {
        return std::string();
    }
    char now[64];
    GetCurTime(now, sizeof now);
    char first[160];
    std::snprintf(first, sizeof first, "[%s][P:%lu/T:%lu]", now, static_cast<unsigned long>(getpid()),
                  static_cast<unsigned long>(pthread_self()));
    std::string out(first);
    out += "[";
    out += base;
    out += ":";
    out += std::to_string(line);
    out += "]";
    return out;
}

void LogOneImpl::writeRecord(const char* file, int line, int level, int code, const char* format, va_list args)
{
    if (format == nullptr || m_paused) {
        return;
    }
    // Runs before the file name and level tests, so even a record that is then dropped can open or
    // rotate the file.
    prepareFile();
    if (file == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(managerMutex());
    // Lower numbers are more severe. At SDKLOG_INFO, which is 2, levels 0 to 2 pass and
    // SDKLOG_DEBUG is dropped.
    if (m_printLevel < level) {
        return;
    }
    // About 50 KB is kept off the calling thread's stack. Text longer than 51198 characters is
    // cut, since the size passed below includes the terminator.
    char* message = new (std::nothrow) char[kMessageSize];
    if (message == nullptr) {
        return;
    }
    std::vsnprintf(message, kMessageSize - 1, format, args);
    std::string base = WriteBaseInfo(file, line);
    if (!base.empty()) {
        // The file gets one line per record; standard output gets the message on its own line and
        // an empty line after it. Each is flushed before the call returns.
        if (m_file != nullptr && (m_printStrategy & 1) != 0) {
            std::fprintf(m_file, "%s[%s][%x] %s%s", base.c_str(), levelName(level), static_cast<unsigned>(code),
                         message, "\r\n");
            std::fflush(m_file);
        }
        if ((m_printStrategy & 2) != 0) {
            std::printf("%s[%s][%x]\n%s\n\n", base.c_str(), levelName(level), static_cast<unsigned>(code), message);
            std::fflush(stdout);
        }
    }
    delete[] message;
}

// Multibyte text of a wide string in the current character-type locale or,
// when that fails, in the environment's locale (the previous one is restored).
std::string WideCharToMultiChar(const wchar_t* text)
{
    // With a null target wcstombs only counts the bytes, without the terminator; -1 means that a
    // character has no form in the locale.
    std::size_t n = std::wcstombs(nullptr, text, 0);
    if (n == static_cast<std::size_t>(-1)) {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        // Copied because the next setlocale call may overwrite the text behind this pointer.
        std::string saved = current != nullptr ? current : "C";
        // setlocale acts on the whole process, so other threads see the environment's locale until
        // it is put back below.
        std::setlocale(LC_CTYPE, "");
        n = std::wcstombs(nullptr, text, 0);
        std::string out;
        // If this conversion fails too, the text stays empty and the record is written with its
        // prefix only.
        if (n != static_cast<std::size_t>(-1)) {
            out.resize(n);
            std::wcstombs(out.data(), text, n);
        }
        std::setlocale(LC_CTYPE, saved.c_str());
        return out;
    }
    std::string out(n, '\0');
    std::wcstombs(out.data(), text, n);
    return out;
}

void LogOneImpl::writeWideRecord(const char* file, int line, int level, int code, const wchar_t* format,
                                 va_list args)
{
    if (format == nullptr || m_paused) {
        return;
    }
    prepareFile();
    if (file == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(managerMutex());
    if (m_printLevel < level || m_file == nullptr || (m_printStrategy & 1) == 0) {
        return;
    }
    wchar_t* message = new (std::nothrow) wchar_t[kMessageSize];
    if (message == nullptr) {
        return;
    }
    // vswprintf returns a negative value when the text does not fit, where vsnprintf would return
    // the needed length. The last element it was given, index 51198, is then set to zero so that
    // the conversion stops inside the buffer.
    if (std::vswprintf(message, kMessageSize - 1, format, args) < 0) {
        message[kMessageSize - 2] = L'\0';
    }
    std::string text = WideCharToMultiChar(message);
    delete[] message;
    std::string base = WriteBaseInfo(file, line);
    if (!base.empty()) {
        std::fprintf(m_file, "%s[%s][%x] %s%s", base.c_str(), levelName(level), static_cast<unsigned>(code),
                     text.c_str(), "\r\n");
        std::fflush(m_file);
    }
}

void LogOneImpl::TraceOut(int code, const wchar_t* format, ...)
{
    BstNode node = callerNode();
    va_list args;
    va_start(args, format);
    writeWideRecord(node.file, node.line, node.level, code, format, args);
    va_end(args);
}

void LogOneImpl::TraceOut(E_LOG_LEVEL level, int code, const char* file, int line, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    writeWideRecord(file, line, level, code, format, args);
    va_end(args);
}

void LogOneImpl::TraceOutV(int code, const char* format, va_list args)
{
    BstNode node = callerNode();
    writeRecord(node.file, node.line, node.level, code, format, args);
}

void LogOneImpl::TraceOut(int code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceOutV(code, format, args);
    va_end(args);
}

void LogOneImpl::TraceOut(E_LOG_LEVEL level, int code, const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeRecord(file, line, level, code, format, args);
    va_end(args);
}

void LogOneImpl::TraceOut(int code, const unsigned char* data, int length)
{
    if (data == nullptr || length <= 0) {
        return;
    }
    int n = length < 256 ? length : 256;
    // Each byte takes three characters, so the bytes 0A FF fill six. The null that snprintf writes
    // after a group is overwritten by the next group. 256 bytes need 769 characters with the last
    // null.
    char text[256 * 3 + 1];
    for (int i = 0; i < n; ++i) {
        std::snprintf(text + i * 3, 4, "%02X ", data[i]);
    }
    text[n * 3] = '\0';
    TraceOut(code, "%s", text);
}

void LogOneImpl::WriteFunContent(const char* file, int line, int code, bool enter)
{
    // Enter and leave records are written only at a print level above 2, which is SDKLOG_DEBUG.
    // LogOne_Open sets SDKLOG_INFO, so they stay off until SetPrintLevel raises it. This test
    // comes before prepareFile, so a suppressed record does not touch the file.
    if (m_paused || file == nullptr || m_printLevel <= 2) {
        return;
    }
    prepareFile();
    std::lock_guard<std::recursive_mutex> lock(managerMutex());
    std::string base = WriteBaseInfo(file, line);
    if (base.empty()) {
        return;
    }
    const char* what = enter ? "Enter" : "Leave";
    if (m_file != nullptr && (m_printStrategy & 1) != 0) {
        std::fprintf(m_file, "%s[%s][%x]%s", base.c_str(), what, static_cast<unsigned>(code), "\r\n");
        std::fflush(m_file);
    }
    if ((m_printStrategy & 2) != 0) {
        std::printf("%s[%s][%x]\n\n", base.c_str(), what, static_cast<unsigned>(code));
        std::fflush(stdout);
    }
}

void LogOneImpl::FTraceOut(int code, const char* file, int line, bool enter)
{
    WriteFunContent(file, line, code, enter);
}

void LogOneImpl::FTraceOut(int code, bool enter)
{
    BstNode node = callerNode();
    WriteFunContent(node.file, node.line, code, enter);
}

// Registry of the open logs, by name. Identifiers count 1, 2, 3 ... and are
// never reused.
class LogManager {
public:
    LogManager() { g_initialised = true; }
    ~LogManager()
    {
        std::lock_guard<std::recursive_mutex> handle(handleMutex());
        std::lock_guard<std::recursive_mutex> lock(managerMutex());
        g_initialised = false;
        g_current = nullptr;
        for (auto& entry : m_logs) {
            delete entry.second.log;
        }
        m_logs.clear();
    }

    static LogManager& instance();

    // Takes ownership of log. When the name is already registered the new object is deleted and
    // the old identifier returned, so the caller must fetch the object with GetLogPtr and not go
    // on using its own pointer.
    int PutLogPtr(const std::string& name, LogOne* log)
    {
        std::lock_guard<std::recursive_mutex> lock(managerMutex());
        for (auto& entry : m_logs) {
            if (entry.second.name == name) {
                delete log;
                return entry.first;
            }
        }
        int id = ++m_count;
        m_logs[id] = LogNode{name, log};
        return id;
    }

    LogOne* GetLogPtr(int id)
    {
        std::lock_guard<std::recursive_mutex> lock(managerMutex());
        auto it = m_logs.find(id);
        return it == m_logs.end() ? nullptr : it->second.log;
    }

    // Deletes the object and its entry together. A pointer that is not registered is ignored,
    // without being dereferenced.
    void DelLogPtr(LogOne* log)
    {
        std::lock_guard<std::recursive_mutex> lock(managerMutex());
        for (auto it = m_logs.begin(); it != m_logs.end(); ++it) {
            if (it->second.log == log) {
                delete it->second.log;
                m_logs.erase(it);
                return;
            }
        }
    }

private:
    struct LogNode {
        std::string name;
        LogOne* log = nullptr;
    };
    int m_count = 0;
    std::map<int, LogNode> m_logs;
};

LogManager g_manager;

LogManager& LogManager::instance() { return g_manager; }

// Starts from the defaults and replaces those for which the settings hold a usable value. A
// negative count is passed on, but SetFileCount ignores it and the log keeps its initial count of
// 1.
void settle(tagLogSetInfo* settings, std::string& path, int& sizeKB, int& count, int& kind)
{
    path = kDefaultPath;
    sizeKB = kDefaultSizeKB;
    count = kDefaultFileCount;
    kind = 1;
    if (settings == nullptr) {
        return;
    }
    // The array may be full with no terminator, so the length is bounded by its 260 bytes.
    std::size_t len = strnlen(settings->szLogFilePath, sizeof settings->szLogFilePath);
    if (len > 0) {
        path.assign(settings->szLogFilePath, len);
    }
    // A negative size is taken as the default too: stored as it is it would
    // rotate the log before every record, discarding all but the last few.
    if (settings->nFileSizeKB > 0) {
        sizeKB = settings->nFileSizeKB;
    }
    if (settings->nFileNum != 0) {
        count = settings->nFileNum;
    }
    if (settings->nPrintStrategy == 2) {
        kind = 2;
    }
}

}  // namespace

LogOne* LogOne_Open(tagLogSetInfo* settings)
{
    if (!g_initialised) {
        return nullptr;
    }
    std::string path;
    int sizeKB = 0;
    int count = 0;
    int kind = 1;
    settle(settings, path, sizeKB, count, kind);

    std::lock_guard<std::recursive_mutex> handle(handleMutex());
    // The old log goes before the new one is built, which closes its file and frees its name in
    // the registry. If the new log then fails, there is no current log.
    if (g_current != nullptr) {
        g_current->Pause();
        LogManager::instance().DelLogPtr(g_current);
        g_current = nullptr;
    }
    LogOne* log = new (std::nothrow) LogOneImpl(kind == 1 ? path.c_str() : nullptr);
    if (log == nullptr) {
        return nullptr;
    }
    std::string name = path.substr(0, kPathSize);
    int id = LogManager::instance().PutLogPtr(name, log);
    LogOne* registered = LogManager::instance().GetLogPtr(id);
    if (registered == nullptr) {
        return nullptr;
    }
    // Resume depends on the strategy that the constructor has already set, as SetPrintStrategy
    // comes later.
    registered->Resume();
    g_current = registered;
    registered->SetMaxSizeKB(sizeKB);
    registered->SetFileCount(count);
    registered->SetPrintLevel(SDKLOG_INFO);
    registered->SetPrintStrategy(kind);
    return registered;
}

void LogOne_CloseH()
{
    if (!g_initialised) {
        return;
    }
    std::lock_guard<std::recursive_mutex> handle(handleMutex());
    if (g_current != nullptr) {
        g_current->Pause();
        LogManager::instance().DelLogPtr(g_current);
        g_current = nullptr;
    }
}

int Log_OpenFn(tagLogSetInfo* settings)
{
    if (settings == nullptr) {
        return -1;
    }
    LogOne_CloseH();
    if (LogOne_Open(settings) != nullptr) {
        return 0;
    }
    // The second try uses the defaults. The result stays negative even when it succeeds, so a
    // caller can tell that its own settings were not applied.
    return LogOne_Open(nullptr) != nullptr ? -2 : -3;
}

void SetBasicInfo(const char* file, int line, int level)
{
    if (!g_initialised) {
        return;
    }
    std::lock_guard<std::recursive_mutex> handle(handleMutex());
    if (g_current != nullptr) {
        g_current->SetBasicInfo(file, line, static_cast<E_LOG_LEVEL>(level));
    }
}

void SDKLogTraceOut(int code, const char* format, ...)
{
    if (!g_initialised) {
        return;
    }
    std::lock_guard<std::recursive_mutex> handle(handleMutex());
    if (g_current == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    try {
        // A variadic function cannot hand on its arguments directly, so the va_list form is used.
        // Catching here also lets va_end run after a failure.
        g_current->TraceOutV(code, format, args);
    } catch (const std::exception&) {
        // A record that cannot be made (no memory) is dropped.
    }
    va_end(args);
}

void SDKLogTraceOutBin(int code, const unsigned char* data, int length)
{
    if (!g_initialised) {
        return;
    }
    std::lock_guard<std::recursive_mutex> handle(handleMutex());
    if (g_current != nullptr) {
        g_current->TraceOut(code, data, length);
    }
}

void SdkLogFailThreadRecordsForTest(bool fail) { g_failThreadRecords.store(fail); }
