/*
 * Runs short shell commands through systemCall and checks the raw wait status, the output and the
 * state the command starts in. Often the command is itself the probe: it looks at its own /proc
 * entry and reports by exit code or through a file in a temporary folder. Some tests change state
 * of the whole process or the calling thread, such as the working folder, signal handling or the
 * signal mask, and must put it back for the tests that follow.
 */
#include "base/Infra3/SystemCall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/Infra3/File.h"
#include "tools/testsupport/TestSupport.h"

using talvo::test::readFile;
using talvo::test::TempDir;
using talvo::test::writeFile;

namespace {

// Exit codes lie in 0 to 255, so -1000 can't match an expected code when the command was ended by
// a signal.
int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1000; }

// Changes the working folder for the life of the object.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir) {
        char buf[4096];
        if (::getcwd(buf, sizeof buf) != nullptr) m_old = buf;
        m_ok = ::chdir(dir.c_str()) == 0;
    }
    ~ScopedCwd() {
        // Going on in the wrong folder would mislead later tests, and a destructor can't return a
        // failure, so the process ends.
        if (!m_old.empty() && ::chdir(m_old.c_str()) != 0) std::abort();
    }
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

}  // namespace

TEST(SystemCall, NullCommandReturnsOne) {
    EXPECT_EQ(Talvo::Infra::systemCall(nullptr), 1);
    EXPECT_EQ(::systemCall(nullptr), 1);
}

TEST(SystemCall, ReturnsRawWaitStatus) {
    struct Case {
        const char* command;
        int exitCode;
    } cases[] = {{"true", 0}, {"exit 3", 3}, {"false", 1}, {"exit 255", 255}};
    for (const Case& c : cases) {
        int status = Talvo::Infra::systemCall(c.command);
        EXPECT_TRUE(WIFEXITED(status)) << c.command;
        EXPECT_EQ(exitCodeOf(status), c.exitCode) << c.command;
        // The exit code sits in the second byte of the status: "exit 3" gives 3 << 8 = 768.
        EXPECT_EQ(status, c.exitCode << 8) << c.command;
    }
    // The shell expands $$ to its own process id, so it kills itself and the status carries a
    // signal instead of an exit code.
    int status = Talvo::Infra::systemCall("kill -TERM $$");
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(exitCodeOf(Talvo::Infra::systemCall("/nonexistent/program/xyz")), 127);
}

TEST(SystemCall, RunsTheCommandThroughTheShell) {
    TempDir dir("syscall");
    const std::string out = dir.file("out");
    // The pipe, quotes, && and redirections need a real shell. printf adds no newline, so "done"
    // lands right behind "a_b".
    std::string cmd = "printf 'a b' | tr ' ' '_' > '" + out + "' && echo done >> '" + out + "'";
    EXPECT_EQ(::systemCall(cmd.c_str()), 0);
    EXPECT_EQ(readFile(out), "a_bdone\n");
}

TEST(SystemCall, ChildWritesToCallersStandardOutputAndLogsMissingLauncher) {
    if (Talvo::Infra::CFile::access("/usr/bin/TalvoExec", X_OK)) GTEST_SKIP() << "launcher installed";
    std::string out = talvo::test::captureStdout([] { EXPECT_EQ(Talvo::Infra::systemCall("echo from-child"), 0); });
    EXPECT_NE(out.find("from-child\n"), std::string::npos) << out;
    EXPECT_NE(out.find("linux_system /usr/bin/TalvoExec don't exsit, use standard exec"), std::string::npos) << out;
}

TEST(SystemCall, DoesNotRunALauncherFromTheWorkingFolder) {
    TempDir dir("syscall");
    const std::string mark = dir.file("launcher-ran");
    // If this script were picked up, the mark file would appear and the exit code would be 42
    // instead of 5.
    ASSERT_TRUE(writeFile(dir.file("TalvoExec"), "#!/bin/sh\ntouch '" + mark + "'\nexit 42\n"));
    ASSERT_EQ(::chmod(dir.file("TalvoExec").c_str(), 0755), 0);
    // Declared after dir, so it is destroyed first and the old folder is back before dir's
    // destructor runs.
    ScopedCwd cwd(dir.path());
    ASSERT_TRUE(cwd.ok());
    EXPECT_EQ(exitCodeOf(Talvo::Infra::systemCall("exit 5")), 5);
    EXPECT_FALSE(talvo::test::fileExists(mark));
}

TEST(SystemCall, CallersDescriptorsDoNotReachTheCommand) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);  // deliberately without close-on-exec
    TempDir dir("syscall");
    const std::string path = dir.file("f");
    int fileFd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fileFd, 0);
    for (int fd : {fds[0], fds[1], fileFd}) {
        // $$ is the shell that runs the test, so this looks in its own descriptor table; exit code
        // 1 means the number is not open there.
        std::string cmd = "test -e /proc/$$/fd/" + std::to_string(fd);
        EXPECT_EQ(exitCodeOf(Talvo::Infra::systemCall(cmd.c_str())), 1) << "descriptor " << fd << " leaked";
    }
    // Standard descriptors are there.
    EXPECT_EQ(exitCodeOf(Talvo::Infra::systemCall("test -e /proc/$$/fd/0 && test -e /proc/$$/fd/2")), 0);
    ::close(fds[0]);
    ::close(fds[1]);
    ::close(fileFd);
}

TEST(SystemCall, CommandStartsWithDefaultSigpipeAndNoBlockedSignals) {
    TempDir dir("syscall");
    const std::string out = dir.file("status");
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // An ignored signal and a blocked mask both survive exec, so without a reset in the child the
    // command would inherit them.
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old), 0);
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &oldMask), 0);

    // exec: the process whose status is read is the command itself, not a
    // shell that blocks signals while it waits.
    std::string cmd = "exec grep -E '^(SigIgn|SigBlk):' /proc/self/status > '" + out + "'";
    int status = Talvo::Infra::systemCall(cmd.c_str());

    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGPIPE, &old, nullptr);
    // This assertion can leave the test early, so it comes after the mask and the SIGPIPE action
    // are restored.
    ASSERT_EQ(exitCodeOf(status), 0);
    std::string text = readFile(out);
    unsigned long long ign = ~0ull, blk = ~0ull;
    size_t ignAt = text.find("SigIgn:"), blkAt = text.find("SigBlk:");
    ASSERT_NE(ignAt, std::string::npos) << text;
    ASSERT_NE(blkAt, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + ignAt, "SigIgn: %llx", &ign), 1) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + blkAt, "SigBlk: %llx", &blk), 1) << text;
    // Signal n is bit n - 1 of the mask: SIGPIPE is 13 on Linux, so bit 12, or 0x1000, must be
    // clear.
    EXPECT_EQ(ign & (1ull << (SIGPIPE - 1)), 0u) << text;
    EXPECT_EQ(blk, 0u) << text;
}

TEST(SystemCall, ConcurrentCallsEachGetTheirOwnStatus) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 5; ++i) {
                // Gives 0 to 4, 10 to 14, 20 to 24 and 30 to 34, all different, so a status handed
                // to the wrong caller shows up.
                int code = (t * 10 + i) % 256;
                std::string cmd = "exit " + std::to_string(code);
                if (exitCodeOf(Talvo::Infra::systemCall(cmd.c_str())) != code) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}
