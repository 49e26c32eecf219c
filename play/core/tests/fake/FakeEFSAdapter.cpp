// A stand-in for the remote-store adapter library, for tests only. Its
// "remote store" is the local file system: the path of an "efs://" address is
// taken from the root. The password "wrong" is refused at creation. What the
// engine handed to efsCreate can be read back through fakeEfsState().
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "play/core/FileEX.h"
#include "play/core/tests/fake/FakeEFSAdapter.h"

namespace {

struct System {
    int unused = 0;
};

using Config = Talvo::Play::__EFSConfig;

constexpr int kErrorRefused = 13;
constexpr int kReadMode = 1;
constexpr int kEndOfFile = -2;

int g_lastError = 0;

// Files open now: a closed handle is no longer valid, as with a real store.
// Systems stay listed until closed (a caller may keep one for good).
std::mutex g_filesLock;
std::set<void*> g_files;
std::set<System*>& g_systems = *new std::set<System*>;  // outlives the exit-time leak check

}  // namespace

extern "C" {

static FakeEfsState g_state;

__attribute__((visibility("default"))) const FakeEfsState* fakeEfsState()
{
    return &g_state;
}

__attribute__((visibility("default"))) int efsGetLastError()
{
    return g_lastError;
}

__attribute__((visibility("default"))) int isEFSHandleValid(void* system)
{
    return system != nullptr ? 1 : 0;
}

__attribute__((visibility("default"))) int isEFSFileHandleValid(void* file)
{
    std::lock_guard<std::mutex> guard(g_filesLock);
    return g_files.count(file) != 0 ? 1 : 0;
}

__attribute__((visibility("default"))) void* efsCreate(void* record)
{
    const auto* config = static_cast<const Config*>(record);
    std::snprintf(g_state.host, sizeof(g_state.host), "%s", config->host != nullptr ? config->host : "");
    std::snprintf(g_state.user, sizeof(g_state.user), "%s", config->user != nullptr ? config->user : "");
    std::snprintf(g_state.password, sizeof(g_state.password), "%s",
                  config->password != nullptr ? config->password : "");
    g_state.port = config->port;
    g_state.configTailZero = config->reserved1 == 0 ? 1 : 0;
    for (unsigned char b : config->reserved2) {
        if (b != 0) {
            g_state.configTailZero = 0;
        }
    }
    if (std::strcmp(g_state.password, "wrong") == 0) {
        g_lastError = kErrorRefused;
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_filesLock);
    ++g_state.openSystems;
    return *g_systems.insert(new System).first;
}

__attribute__((visibility("default"))) void efsClose(void* system)
{
    if (system != nullptr) {
        std::lock_guard<std::mutex> guard(g_filesLock);
        --g_state.openSystems;
        g_systems.erase(static_cast<System*>(system));
        delete static_cast<System*>(system);
    }
}

__attribute__((visibility("default"))) void* efsOpenFile(void* system, const char* path, int mode)
{
    if (system == nullptr || path == nullptr || mode != kReadMode) {
        g_lastError = EINVAL;
        return nullptr;
    }
    FILE* f = std::fopen(("/" + std::string(path)).c_str(), "rb");
    if (f == nullptr) {
        g_lastError = errno;
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_filesLock);
    ++g_state.openFiles;
    g_files.insert(f);
    return f;
}

__attribute__((visibility("default"))) void efsCloseFile(void* file)
{
    if (file != nullptr) {
        {
            std::lock_guard<std::mutex> guard(g_filesLock);
            g_files.erase(file);
            --g_state.openFiles;
        }
        std::fclose(static_cast<FILE*>(file));
    }
}

__attribute__((visibility("default"))) int efsRead(void* file, void* buffer, unsigned length)
{
    const size_t n = std::fread(buffer, 1, length, static_cast<FILE*>(file));
    return n > 0 ? static_cast<int>(n) : kEndOfFile;
}

__attribute__((visibility("default"))) int efsSeek(void* file, long long offset, int origin)
{
    const int whence = origin == 1 ? SEEK_CUR : (origin == 2 ? SEEK_END : SEEK_SET);
    if (fseeko(static_cast<FILE*>(file), static_cast<off_t>(offset), whence) != 0) {
        g_lastError = errno;
        return 0;
    }
    return 1;
}

__attribute__((visibility("default"))) long long efsTell(void* file)
{
    return static_cast<long long>(ftello(static_cast<FILE*>(file)));
}

// Fills u32 change time at 4, u32 modification time at 8, u64 size at 16.
__attribute__((visibility("default"))) int efsGetFileStat(void* file, void* record)
{
    struct stat st;
    if (fstat(fileno(static_cast<FILE*>(file)), &st) != 0) {
        g_lastError = errno;
        return 0;
    }
    auto* r = static_cast<unsigned char*>(record);
    const auto change = static_cast<uint32_t>(st.st_ctime);
    const auto modify = static_cast<uint32_t>(st.st_mtime);
    const auto size = static_cast<uint64_t>(st.st_size);
    std::memcpy(r + 4, &change, 4);
    std::memcpy(r + 8, &modify, 4);
    std::memcpy(r + 16, &size, 8);
    return 1;
}

}  // extern "C"
