#include "play/core/SFSystem.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace Talvo::Play {

namespace {

constexpr uint64_t kMicrosecondsPerSecond = 1000000;
constexpr uint64_t kNanosecondsPerMicrosecond = 1000;

uint64_t monotonicMicroseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * kMicrosecondsPerSecond +
           static_cast<uint64_t>(ts.tv_nsec) / kNanosecondsPerMicrosecond;
}

// The file of the image that holds this function: dladdr, made absolute; the
// running program when dladdr names no usable path.
std::string imagePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&imagePath), &info) != 0 && info.dli_fname != nullptr &&
        std::strchr(info.dli_fname, '/') != nullptr) {
        char resolved[PATH_MAX];
        if (realpath(info.dli_fname, resolved) != nullptr) {
            return resolved;
        }
    }
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n > 0) {
        return std::string(self, static_cast<size_t>(n));
    }
    return {};
}

}  // namespace

// Both tick counts run on the monotonic clock, not the time of day: on the
// wall clock, a clock set back stopped every port's pictures and timed waits
// for as long as it went back (up to 80 s before the render timer resyncs),
// and one set forward passed pictures over as late.
uint64_t CSFSystem::GetTickCount()
{
    return monotonicMicroseconds() / 1000;
}

uint64_t CSFSystem::GetNalSecTickCount()
{
    return monotonicMicroseconds();
}

void CSFSystem::SetTimerPrecision(unsigned /*milliseconds*/) {}

void CSFSystem::SFSleep(unsigned milliseconds)
{
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int CSFSystem::GetCPUCount(int maximum)
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n <= 0) {
        return maximum;
    }
    return n < maximum ? static_cast<int>(n) : maximum;
}

void CSFSystem::GetModulePath(void* /*module*/, char* buffer, unsigned length)
{
    if (buffer == nullptr || length == 0) {
        return;
    }
    std::memset(buffer, 0, length);
    std::string path = imagePath();
    const size_t cut = path.find_last_of("/\\");
    if (cut != std::string::npos && cut + 1 < length) {
        std::memcpy(buffer, path.data(), cut + 1);
    } else if (length > 2) {
        std::memcpy(buffer, "./", 2);
    }
}

void* CSFSystem::SFLoadLibrary(const char* path)
{
    static const char kSuffix[] = ".so";
    constexpr size_t kSuffixLength = sizeof(kSuffix) - 1;
    if (path == nullptr) {
        return nullptr;
    }
    const size_t n = std::strlen(path);
    if (n < kSuffixLength || std::strcmp(path + n - kSuffixLength, kSuffix) != 0) {
        return nullptr;
    }
    return dlopen(path, RTLD_LAZY);
}

void* CSFSystem::GetProcAddress(void* library, const char* name)
{
    if (library == nullptr || name == nullptr) {
        return nullptr;
    }
    return dlsym(library, name);
}

size_t CSFSystem::SFstrlen(const char* text)
{
    return std::strlen(text);
}

void* CSFSystem::SFmemset(void* target, int value, size_t length)
{
    return std::memset(target, static_cast<unsigned char>(value), length);
}

void* CSFSystem::SFmemcpy(void* target, const void* source, size_t length)
{
    return std::memcpy(target, source, length);
}

int CSFSystem::SFPostMessage(void* /*window*/, unsigned /*message*/, uintptr_t /*wParam*/, intptr_t /*lParam*/)
{
    return 0;
}

bool CSFSystem::SFIsWindow(void* /*window*/)
{
    return true;
}

}  // namespace Talvo::Play
