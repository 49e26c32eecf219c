#include "tools/testsupport/TestSupport.h"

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
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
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
    return runCommand("command -v " + name + " >/dev/null 2>&1").status == 0;
}

const std::string& python3() {
    static const std::string path = fileExists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    return path;
}

std::string missingPython(const std::string& modules) {
    const std::string statement = modules.empty() ? "pass" : "import " + modules;
    CommandResult r = runCommand(python3() + " -c '" + statement + "'", true);
    if (r.status == 0) return {};
    return python3() + (modules.empty() ? "" : " with " + modules) +
           " is missing (scripts/setup installs it): " + r.output;
}

std::string fixtureDir() { return TALVO_FIXTURE_DIR; }
std::string sourceDir() { return TALVO_SOURCE_DIR; }

std::string mediaFixture(const std::string& name, const std::string& ffmpegArgs) {
    std::error_code ec;
    fs::create_directories(fixtureDir(), ec);
    std::string path = fixtureDir() + "/" + name;
    if (fileExists(path)) return path;
    if (!haveProgram("ffmpeg")) return {};
    std::string ext = fs::path(name).extension().string();
    std::string tmp = fixtureDir() + "/.tmp." + std::to_string(::getpid()) + "." +
                      std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) +
                      "." + name;
    // Keep the extension last so that ffmpeg picks the container from it.
    // One encoder thread: the same fixture on every machine, whatever its
    // number of processors (multi-threaded encoders choose differently).
    std::string cmd = "ffmpeg -hide_banner -loglevel error -nostdin -y " + ffmpegArgs + " -threads 1 '" + tmp + "'";
    CommandResult r = runCommand(cmd, true);
    if (r.status != 0 || !fileExists(tmp)) {
        fs::remove(tmp, ec);
        throw std::runtime_error("mediaFixture: " + cmd + " failed: " + r.output);
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
    }
    return fileExists(path) ? path : std::string{};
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
