// Helpers shared by the test binaries: temporary folders, media fixtures made
// once with ffmpeg, the Python of the outside computations, free ports on
// 127.0.0.1, a pinned time zone, bounded waits and command capture.
//
// Skips: a test skips only when the machine lacks what it needs (a program,
// a Python module, root for network namespaces) and says what. scripts/test
// lists every skipped test with its reason, and under CI=true (where
// scripts/setup installs everything and the runner is root) a skip fails the
// run.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace talvo::test {

// A fresh folder under the system temporary folder, removed with everything in
// it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "talvo");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string m_path;
};

// Writes bytes to a file, replacing it. Returns false on failure.
bool writeFile(const std::string& path, const std::string& bytes);
// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// Output and exit status of a shell command (standard error is folded into the
// output when mergeStderr is true).
struct CommandResult {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string output;
};
CommandResult runCommand(const std::string& command, bool mergeStderr = false);

// True when the named program is on PATH.
bool haveProgram(const std::string& name);

// The interpreter of the tests' outside computations: Debian's
// /usr/bin/python3, which carries the modules scripts/setup installs
// (python3-numpy, python3-opencv, python3-aioice); a python3 earlier on PATH
// (a user's own build) may lack them. "python3" when there is no such file.
const std::string& python3();
// Empty when python3() runs and imports every module of the comma-separated
// list ("" checks only the interpreter); otherwise what is missing, for the
// skip message.
std::string missingPython(const std::string& modules = "");

// A media fixture made once per machine: runs
//   ffmpeg -hide_banner -loglevel error -nostdin -y <ffmpegArgs> -threads 1 <path>
// when the file does not exist yet and returns its path. The file keeps the
// name, which carries the extension that selects the container. Empty when
// ffmpeg is missing (the test then skips); when ffmpeg is there but fails,
// that is the test's failure, not a missing tool: std::runtime_error with
// ffmpeg's message. Several test processes may ask at once: the file is made
// under a temporary name and renamed into place.
//
// The files are kept in fixtureCacheDir(), shared by every build tree and
// clone, under <ffmpeg identity>/<hash of the command>/<name>: a changed
// command is made again, never taken stale. The identity is the ffmpeg binary's
// and the package database's size and time, so installing or upgrading
// packages starts a new folder; another identity's folder is removed once
// unused for a day. That keeps the cache near one set of fixtures (some 60 MB,
// and the files of commands changed since); removing it between runs is safe.
std::string mediaFixture(const std::string& name, const std::string& ffmpegArgs);
// The demo device's kind of clip (ffmpeg's testsrc picture in raw H.264, a
// key frame a second, no B pictures) of width x height at fps pictures a
// second, `frames` pictures long, made once per machine by mediaFixture
// rather than encoded again by each test. The file is shared: read it only.
std::string clipFixture(unsigned width, unsigned height, unsigned fps, unsigned frames);
// What an outside judge (ffmpeg, ffprobe) says of files: runs the shell
// command and returns its exit status and standard output, remembering an
// answer with status 0 in fixtureCacheDir() under the ffmpeg identity (see
// above) and a hash of the command and of the bytes of every input. The same
// question of the same bytes (the fixtures every tree and clone share, asked
// again by the ThreadSanitizer tree or the next run) is then answered
// without starting the judge, which costs a tenth of a second of loading
// libraries each time. The command must write nothing but its standard
// output. inputs are the files it reads; empty, they are the words after each
// -i. The question names each input by its place in the list, not by its
// path, so that clones and temporary folders share answers. By default only
// files that keep their place from run to run count (the fixture cache's,
// the tree's fixtureDir(), the files beside the tests): a command with
// another input (a temporary file, a generated source, a pipe) just runs.
// MadeAlike: the caller makes its inputs the same on every run (from the
// fixtures with a fixed seed), so they count wherever they are written.
enum class JudgeInputs { Kept, MadeAlike };
CommandResult judgeOutput(const std::string& command, std::vector<std::string> inputs = {},
                          JudgeInputs where = JudgeInputs::Kept);
// The file a command writes (named "{out}" in it), kept the same way: an
// oracle script that computes a picture or a map from its arguments, with
// the script itself among the inputs. Returns where the file is (kept, or
// at `fallback` when it cannot be kept); "" when the command failed, whose
// status and output (standard error too) are then in *result.
std::string keptCommandFile(const std::string& command, const std::vector<std::string>& inputs,
                            const std::string& fallback, CommandResult* result = nullptr);
// Where mediaFixture keeps its files: $TALVO_FIXTURE_CACHE when set, else
// ${XDG_CACHE_HOME:-$HOME/.cache}/talvo/fixtures, made when missing; the
// tree's fixtureDir() when that cannot be made or written to.
std::string fixtureCacheDir();

// The build tree's own folder for files the tests derive themselves, made
// on first use (a fresh clone has none).
std::string fixtureDir();
// The project's source folder, for fixture files kept beside the tests.
std::string sourceDir();
// The path of one of this build's programs by its target name ("demo-device",
// "p2p-device", ...); "" for one this tree does not build.
const char* programPath(const char* target);

// A port on 127.0.0.1 that was free a moment ago (TCP or UDP by `udp`).
uint16_t freePort(bool udp = false);
// A listening TCP socket on 127.0.0.1 with a port the system chose (written
// to port); -1 on failure. The caller closes it.
int listenLoopback(uint16_t& port, int backlog = 64);
// A UDP socket bound to 127.0.0.1 with a port the system chose (written to
// port); -1 on failure. The caller closes it.
int udpLoopback(uint16_t& port);
// Writes all of data to a stream socket; false when the peer went away.
bool sendAll(int fd, const std::string& data);
// Reads exactly n bytes, or fewer when the peer closed or a receive failed
// (a receive time-out of the socket included).
std::string recvBytes(int fd, std::size_t n);

// Sets TZ for the process and calls tzset; restores the previous value on
// destruction. Tests pin zones this way and never touch the host clock.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_had = false;
    std::string m_old;
};

// Polls cond every millisecond until it holds (true) or timeout has passed
// (false). The time-out only bounds a failing test: the default is long
// enough for a loaded two-core machine and far below the tests' time-out.
bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The calling thread's kernel id (for waitUntilAsleep).
int currentThreadId();
// Waits until the thread `tid` of this process sleeps in the kernel (a
// blocked lock, condition or read): the sign that it has reached a wait,
// without guessing with a sleep. False when it did not within the time-out.
bool waitUntilAsleep(int tid, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs fn with the process's standard output (fd 1) sent to a pipe and returns
// what was written. C stdio is flushed around the call.
std::string captureStdout(const std::function<void()>& fn);
// The same for standard error.
std::string captureStderr(const std::function<void()>& fn);

}  // namespace talvo::test
