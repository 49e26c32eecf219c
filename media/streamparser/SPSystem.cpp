/*
 * Runs a worker thread through a pthread trampoline and finds and opens shared libraries that sit
 * beside the executable. BeginThread starts ThreadProc on the object itself, and CloseThread
 * lowers the loop flag and joins. Load builds a path from GetModulePath and passes it to
 * SFLoadLibrary; GetProcAddress then looks up symbols in the handle.
 */
#include "media/streamparser/SPSystem.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

namespace Talvo::StreamParser {

CSPThread::~CSPThread()
{
    CloseThread();
}

void* CSPThread::OutSideThreadProc(void* self)
{
    static_cast<CSPThread*>(self)->ThreadProc();
    return nullptr;
}

bool CSPThread::BeginThread()
{
    m_running = true;
    // Both flags go up before pthread_create, so a body that starts at once already sees
    // IsLooping() as true.
    m_loop = true;
    if (pthread_create(&m_thread, nullptr, &CSPThread::OutSideThreadProc, this) != 0) {
        m_running = false;
        m_loop = false;
        return false;
    }
    return true;
}

int CSPThread::CloseThread()
{
    if (m_running) {
        // The flag must drop before the join, or a body that loops on IsLooping() would never
        // return.
        m_loop = false;
        pthread_join(m_thread, nullptr);
        m_thread = pthread_t{};
        m_running = false;
    }
    return 0;
}

namespace {
void* g_module = nullptr;
}

void CSPSystem::GetModulePath(void*, char* buffer, int length)
{
    if (buffer == nullptr || length <= 0) {
        return;
    }
    std::memset(buffer, 0, static_cast<size_t>(length));
    // readlink writes no terminator, hence the byte held back here.
    const ssize_t n = readlink("/proc/self/exe", buffer, static_cast<size_t>(length - 1));
    if (n > 0) {
        buffer[n] = '\0';
        char* slash = std::strrchr(buffer, '/');
        char* back = std::strrchr(buffer, '\\');
        char* cut = slash > back ? slash : back;
        if (cut != nullptr) {
            // Cuts after the separator: "/opt/app/run" becomes "/opt/app/".
            cut[1] = '\0';
        } else {
            buffer[0] = '\0';
        }
    }
    if (buffer[0] == '\0' && length >= 3) {
        std::strcpy(buffer, "./");
    }
}

void* CSPSystem::SFLoadLibrary(const char* path)
{
    if (path == nullptr) {
        return nullptr;
    }
    const size_t n = std::strlen(path);
    if (n < 3 || std::strcmp(path + n - 3, ".so") != 0) {
        return nullptr;
    }
    return dlopen(path, RTLD_LAZY);
}

void* CSPSystem::GetProcAddress(void* library, const char* symbol)
{
    if (library == nullptr || symbol == nullptr) {
        return nullptr;
    }
    return dlsym(library, symbol);
}

void* CSPSystem::Load(const char* name)
{
    g_module = nullptr;
    if (name == nullptr) {
        return nullptr;
    }
    char path[1024];
    GetModulePath(nullptr, path, sizeof(path));
    const size_t used = std::strlen(path);
    // The extra 1 is for the terminator that strcat writes.
    if (used + std::strlen(name) + 1 > sizeof(path)) {
        return nullptr;
    }
    std::strcat(path, name);
    return SFLoadLibrary(path);
}

}  // namespace Talvo::StreamParser
