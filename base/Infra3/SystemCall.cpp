#include "base/Infra3/SystemCall.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "base/Infra3/File.h"
#include "base/Infra3/PrintLog.h"

extern char** environ;

namespace Talvo {
namespace Infra {

namespace {

const char kLauncher[] = "/usr/bin/TalvoExec";

}  // namespace

int systemCall(const char* command) {
    if (command == nullptr) return 1;

    // Only the absolute launcher path is trusted; a program of that name in
    // the working directory is never run.
    const bool haveLauncher = CFile::access(kLauncher, X_OK);
    if (!haveLauncher) {
        logError("linux_system %s don't exsit, use standard exec, risk : inherited fd not closed, please contact "
                 "component developer, line : %d\n",
                 kLauncher, 65);
    }

    char argSh[] = "sh";
    char argBinSh[] = "/bin/sh";
    char argC[] = "-c";
    char* cmd = const_cast<char*>(command);
    char* launcherArgs[] = {argBinSh, argSh, argC, cmd, nullptr};
    char* shellArgs[] = {argSh, argC, cmd, nullptr};
    const char* path = haveLauncher ? kLauncher : "/bin/sh";
    char** argv = haveLauncher ? launcherArgs : shellArgs;

    // posix_spawn makes the child without copying the address space and runs
    // nothing but the exec in it, which is safe in a threaded process.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        logError("vfork() failed>>>>\n");
        return -1;
    }
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        logError("vfork() failed>>>>\n");
        return -1;
    }
    // Descriptors other than 0, 1 and 2 never reach the command.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int err = posix_spawn(&pid, path, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        if (err == EAGAIN || err == ENOMEM || err == ENOSYS) {
            logError("vfork() failed>>>>\n");
            return -1;
        }
        // The child was made but the program could not be executed; it has
        // already been reaped. Report it like a shell does.
        return W_EXITCODE(127, 0);
    }

    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid) return status;
        if (r < 0 && errno == EINTR) continue;
        return -1;
    }
}

}  // namespace Infra
}  // namespace Talvo

int systemCall(const char* command) { return Talvo::Infra::systemCall(command); }
