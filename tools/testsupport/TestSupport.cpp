#include "tools/testsupport/TestSupport.h"

#include "tools/testsupport/BuildPaths.h"

#include <atomic>

#include <poll.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace talvo::test {

TempDir::TempDir(const std::string& prefix) {
    std::string templ = (fs::temp_directory_path() / (prefix + ".XXXXXX")).string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + templ);
    }
    m_path = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string TempDir::file(const std::string& name) const { return m_path + "/" + name; }

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool fileExists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

CommandResult runCommand(const std::string& command, bool mergeStderr) {
    CommandResult r;
    std::string cmd = command + (mergeStderr ? " 2>&1" : "");
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

bool haveProgram(const std::string& name) {
    // Asked once a process for each name: suites ask before every test, and
    // each question starts a shell.
    static std::mutex lock;
    static std::map<std::string, bool> known;
    {
        std::lock_guard<std::mutex> g(lock);
        const auto it = known.find(name);
        if (it != known.end()) return it->second;
    }
    const bool have = runCommand("command -v " + name + " >/dev/null 2>&1").status == 0;
    std::lock_guard<std::mutex> g(lock);
    known.emplace(name, have);
    return have;
}

const std::string& python3() {
    static const std::string path = fileExists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    return path;
}

std::string missingPython(const std::string& modules) {
    // Asked once a process for each list: importing OpenCV alone costs a
    // second of processor time, and whole suites ask before every test.
    static std::mutex lock;
    static std::map<std::string, std::string> answers;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (auto it = answers.find(modules); it != answers.end()) return it->second;
    }
    const std::string statement = modules.empty() ? "pass" : "import " + modules;
    CommandResult r = runCommand(python3() + " -c '" + statement + "'", true);
    std::string answer;
    if (r.status != 0)
        answer = python3() + (modules.empty() ? "" : " with " + modules) +
                 " is missing (scripts/setup installs it): " + r.output;
    std::lock_guard<std::mutex> guard(lock);
    return answers.emplace(modules, answer).first->second;
}

std::string fixtureDir()
{
    static const std::string dir = [] {
        std::error_code ec;
        fs::create_directories(build::kFixtureDir, ec);
        return std::string(build::kFixtureDir);
    }();
    return dir;
}
std::string sourceDir() { return build::kSourceDir; }
const char* programPath(const char* target) { return build::program(target); }

namespace {
// 64-bit FNV-1a as 16 hex digits: the same on every build and standard
// library, unlike std::hash, so every tree finds the same names.
std::string hashHex(const std::string& text)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

std::string shellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The ffmpeg a shell would run, resolved to its real file; empty when there
// is none on PATH.
std::string findFfmpeg()
{
    const char* env = std::getenv("PATH");
    const std::string path = env != nullptr ? env : "/usr/bin:/bin";
    for (std::size_t at = 0;;) {
        const std::size_t colon = path.find(':', at);
        std::string dir = path.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        if (dir.empty()) dir = ".";
        const std::string file = dir + "/ffmpeg";
        struct stat st{};
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0) {
            std::error_code ec;
            const fs::path real = fs::canonical(file, ec);
            return ec ? file : real.string();
        }
        if (colon == std::string::npos) return {};
        at = colon + 1;
    }
}

std::string statStamp(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return path + " -";
    return path + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

// What makes the bytes of a fixture besides its command, without running
// ffmpeg (asking it its version costs a tenth of a second in each of
// hundreds of test processes): the binary's path, size and modification time,
// and the package database's. The encoders live in other packages' libraries
// (libavcodec, x264, lame...), and installing or upgrading any package
// rewrites the database: a new identity then, and fixtures made afresh,
// rather than stale ones. LD_LIBRARY_PATH can pick other libraries. Sizes
// and times rather than inodes: the same packages installed in a fresh
// container keep them.
std::string ffmpegIdentity(const std::string& ffmpeg)
{
    const char* libs = std::getenv("LD_LIBRARY_PATH");
    return hashHex(statStamp(ffmpeg) + "\n" + statStamp("/var/lib/dpkg/status") + "\n" + (libs != nullptr ? libs : ""));
}

// The folder shared by every tree and clone: $TALVO_FIXTURE_CACHE, else
// ${XDG_CACHE_HOME:-$HOME/.cache}/talvo/fixtures. Empty when neither is known.
std::string cacheRoot()
{
    const char* own = std::getenv("TALVO_FIXTURE_CACHE");
    if (own != nullptr && *own != '\0') return own;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/talvo/fixtures";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return std::string(home) + "/.cache/talvo/fixtures";
    return {};
}

constexpr const char* kIdentityPrefix = "ffmpeg-";
constexpr auto kUnusedIdentityAge = std::chrono::hours(24);

// Removes, once a process, the folders of other ffmpeg identities unused for
// a day: they were left by an upgrade. A day rather than at once: a run that
// began before the upgrade may still read them.
void dropOldIdentities(const std::string& root, const std::string& keep)
{
    static std::mutex mutex;
    static std::set<std::string> done;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!done.insert(root).second) return;
    }
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool identity = name.size() == std::strlen(kIdentityPrefix) + 16 && name.rfind(kIdentityPrefix, 0) == 0;
        if (!identity || name == keep || !it->is_directory(ec)) continue;
        const auto used = fs::last_write_time(it->path(), ec);
        if (!ec && now - used > kUnusedIdentityAge) fs::remove_all(it->path(), ec);
        ec.clear();
    }
}

// This process's and thread's part of a file's name while it is written (the
// file is then renamed into place: several tests may make it at once).
std::string writerTag()
{
    return std::to_string(::getpid()) + "." + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}
}  // namespace

std::string fixtureCacheDir()
{
    const std::string root = cacheRoot();
    if (!root.empty()) {
        std::error_code ec;
        fs::create_directories(root, ec);
        if (fs::is_directory(root, ec) && ::access(root.c_str(), W_OK | X_OK) == 0) return root;
    }
    return fixtureDir();
}

std::string clipFixture(unsigned width, unsigned height, unsigned fps, unsigned frames)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return mediaFixture("clip-" + size + "-" + std::to_string(fps) + "-" + std::to_string(frames) + ".h264",
                        "-f lavfi -i testsrc=size=" + size + ":rate=" + std::to_string(fps) + " -frames:v " +
                            std::to_string(frames) + " -c:v libx264 -pix_fmt yuv420p -g " + std::to_string(fps) +
                            " -bf 0 -f h264");
}

std::string mediaFixture(const std::string& name, const std::string& ffmpegArgs) {
    const std::string ffmpeg = findFfmpeg();
    if (ffmpeg.empty()) return {};
    // Keep the extension last so that ffmpeg picks the container from it.
    // One encoder thread: the same fixture on every machine, whatever its
    // number of processors (multi-threaded encoders choose differently).
    const std::string options = "-hide_banner -loglevel error -nostdin -y " + ffmpegArgs + " -threads 1";
    // <cache>/ffmpeg-<identity>/<hash of the options>/<name>: the name stays
    // as it is, and another command or another ffmpeg gives another file.
    const std::string identity = kIdentityPrefix + ffmpegIdentity(ffmpeg);
    const std::string key = identity + "/" + hashHex(options);
    std::string root = fixtureCacheDir();
    std::string dir = root + "/" + key;
    std::error_code ec;
    if (!fileExists(dir + "/" + name)) {
        fs::create_directories(dir, ec);
        if (::access(dir.c_str(), W_OK | X_OK) != 0 && root != fixtureDir()) {
            // A cache we cannot write to: the tree's own folder, as before.
            root = fixtureDir();
            dir = root + "/" + key;
            fs::create_directories(dir, ec);
        }
    }
    // The identity's folder tells when it was last used.
    ::utimensat(AT_FDCWD, (root + "/" + identity).c_str(), nullptr, 0);
    dropOldIdentities(root, identity);
    const std::string path = dir + "/" + name;
    if (fileExists(path)) return path;
    std::string tmp = dir + "/.tmp." + writerTag() + "." + name;
    std::string cmd = shellQuote(ffmpeg) + " " + options + " " + shellQuote(tmp);
    CommandResult r = runCommand(cmd, true);
    if (r.status != 0 || !fileExists(tmp)) {
        fs::remove(tmp, ec);
        fs::remove(dir, ec);  // only when empty
        throw std::runtime_error("mediaFixture: " + cmd + " failed: " + r.output);
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
    }
    return fileExists(path) ? path : std::string{};
}

namespace {
// The words after each -i of a shell command, unquoted ('...' as the tests
// write paths).
std::vector<std::string> dashIInputs(const std::string& command)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : command) {
        if (c == '\'') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "-i") inputs.push_back(words[i + 1]);
    return inputs;
}

// Where the answer to a question about files is kept: the command (the
// inputs named by their place in the list) and the inputs' bytes, in the
// fixture cache under the ffmpeg identity; "" when it is not to be kept.
std::string keptAnswerPath(const std::string& command, const std::vector<std::string>& inputs, JudgeInputs where)
{
    const std::string ffmpeg = findFfmpeg();
    const std::string root = cacheRoot().empty() ? std::string{} : fixtureCacheDir();
    if (inputs.empty() || ffmpeg.empty() || root.empty() || root == fixtureDir()) return {};
    // Only files that keep their place from run to run (the fixtures, the
    // files beside the tests) or that the caller makes alike each run are
    // asked again: an answer about other bytes would only fill the cache.
    const auto within = [](const std::string& path, const std::string& dir) {
        std::error_code ec;
        const fs::path real = fs::weakly_canonical(path, ec);
        const fs::path base = fs::weakly_canonical(dir, ec);
        if (ec || base.empty()) return false;
        const std::string r = real.string(), b = base.string() + "/";
        return r.compare(0, b.size(), b) == 0;
    };
    // The inputs by their place in the list (the longest path first, should
    // one path hold another).
    std::vector<std::size_t> order(inputs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return inputs[a].size() > inputs[b].size(); });
    std::string question = command;
    for (std::size_t i : order) {
        if (inputs[i].empty()) continue;
        const std::string name = "<input " + std::to_string(i) + ">";
        for (std::size_t at = question.find(inputs[i]); at != std::string::npos;
             at = question.find(inputs[i], at + name.size()))
            question.replace(at, inputs[i].size(), name);
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string& input = inputs[i];
        struct stat st{};
        if (::stat(input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
        if (where != JudgeInputs::MadeAlike && !within(input, root) && !within(input, fixtureDir()) &&
            !within(input, sourceDir()))
            return {};
        const std::string bytes = readFile(input);
        if (bytes.size() != static_cast<std::size_t>(st.st_size)) return {};
        question += "\n<input " + std::to_string(i) + "> " + std::to_string(bytes.size()) + " " + hashHex(bytes);
    }
    // Two hashes of the question (FNV-1a of it and of it reversed): 128 bits
    // for a name that stands for an answer.
    return root + "/" + kIdentityPrefix + ffmpegIdentity(ffmpeg) + "/judge/" + hashHex(question) +
           hashHex(std::string(question.rbegin(), question.rend()));
}

// A name beside path for this process and thread to write before renaming.
std::string writingName(const std::string& path) { return path + ".tmp." + writerTag(); }
}  // namespace

CommandResult judgeOutput(const std::string& command, std::vector<std::string> inputs, JudgeInputs where)
{
    if (inputs.empty()) inputs = dashIInputs(command);
    const std::string path = keptAnswerPath(command, inputs, where);
    if (path.empty()) return runCommand(command);
    std::error_code ec;
    if (fileExists(path)) {
        CommandResult cached;
        cached.status = 0;
        cached.output = readFile(path);
        return cached;
    }
    CommandResult r = runCommand(command);
    if (r.status != 0) return r;
    fs::create_directories(fs::path(path).parent_path(), ec);
    const std::string tmp = writingName(path);
    {
        std::ofstream out(tmp, std::ios::binary);
        out.write(r.output.data(), static_cast<std::streamsize>(r.output.size()));
        if (!out) {
            out.close();
            fs::remove(tmp, ec);
            return r;
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) fs::remove(tmp, ec);
    return r;
}

std::string keptCommandFile(const std::string& command, const std::vector<std::string>& inputs,
                            const std::string& fallback, CommandResult* result)
{
    CommandResult ignored;
    CommandResult& r = result ? *result : ignored;
    static constexpr std::string_view kOut = "{out}";  // where the command names the file it writes
    const auto naming = [&](const std::string& out) {
        std::string c = command;
        for (std::size_t at = c.find(kOut); at != std::string::npos; at = c.find(kOut, at + out.size()))
            c.replace(at, kOut.size(), out);
        return c;
    };
    const std::string path = keptAnswerPath("file\n" + command, inputs, JudgeInputs::Kept);
    if (path.empty()) {
        r = runCommand(naming(fallback), true);
        return r.status == 0 ? fallback : std::string{};
    }
    r = CommandResult{};
    if (fileExists(path)) return path;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    const std::string tmp = writingName(path);
    r = runCommand(naming(tmp), true);
    if (r.status != 0 || !fileExists(tmp)) {
        fs::remove(tmp, ec);
        return {};
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return {};
    }
    return path;
}

namespace {
// A socket bound to 127.0.0.1 with a port the system chose; -1 on failure.
int boundLoopback(int type, uint16_t& port) {
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}
}  // namespace

uint16_t freePort(bool udp) {
    uint16_t port = 0;
    const int fd = boundLoopback(udp ? SOCK_DGRAM : SOCK_STREAM, port);
    if (fd < 0) return 0;
    ::close(fd);
    return port;
}

bool sendAll(int fd, const std::string& data) {
    for (std::size_t at = 0; at < data.size();) {
        const ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

std::string recvBytes(int fd, std::size_t n) {
    std::string out;
    char buffer[65536];
    while (out.size() < n) {
        const ssize_t r = ::recv(fd, buffer, std::min(sizeof buffer, n - out.size()), 0);
        if (r <= 0) break;
        out.append(buffer, static_cast<std::size_t>(r));
    }
    return out;
}

int listenLoopback(uint16_t& port, int backlog) {
    const int fd = boundLoopback(SOCK_STREAM, port);
    if (fd >= 0 && ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int udpLoopback(uint16_t& port) { return boundLoopback(SOCK_DGRAM, port); }

ScopedTimeZone::ScopedTimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    if (old != nullptr) {
        m_had = true;
        m_old = old;
    }
    ::setenv("TZ", tz, 1);
    ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (m_had) {
        ::setenv("TZ", m_old.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

namespace {
std::string captureFd(int fd, FILE* stream, const std::function<void()>& fn)
{
    std::fflush(stream);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    int saved = ::dup(fd);
    ::dup2(fds[1], fd);
    ::close(fds[1]);
    std::string out;
    std::atomic<bool> restored{false};
    std::thread reader([&] {
        char buf[4096];
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                const ssize_t n = ::read(fds[0], buf, sizeof buf);
                if (n <= 0) break;  // every writer has closed it
                out.append(buf, static_cast<size_t>(n));
                continue;
            }
            // A process started meanwhile may hold the descriptor open for
            // good: once it is restored, what is in the pipe has been read.
            if (restored.load()) break;
        }
    });
    fn();
    std::fflush(stream);
    ::dup2(saved, fd);
    ::close(saved);
    restored.store(true);
    reader.join();
    ::close(fds[0]);
    return out;
}
}  // namespace

std::string captureStdout(const std::function<void()>& fn) {
    return captureFd(1, stdout, fn);
}

std::string captureStderr(const std::function<void()>& fn) {
    return captureFd(2, stderr, fn);
}

bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int currentThreadId() { return static_cast<int>(::gettid()); }

bool waitUntilAsleep(int tid, std::chrono::milliseconds timeout)
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    return waitFor(
        [&] {
            // "tid (name) S ...": the state follows the last ')'.
            const std::string stat = readFile(path);
            const std::size_t close = stat.rfind(')');
            return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
        },
        timeout);
}

}  // namespace talvo::test
