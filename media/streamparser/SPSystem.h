// Worker-thread base and library loading of the stream parser.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <pthread.h>

#include <atomic>

namespace Talvo::StreamParser {

// One thread per object; the owner calls BeginThread and CloseThread.
// Destroying the object waits for its thread.
class CSPThread {
public:
    CSPThread() = default;
    virtual ~CSPThread();
    CSPThread(const CSPThread&) = delete;
    CSPThread& operator=(const CSPThread&) = delete;

    bool BeginThread();
    // Clears the loop flag and waits for the body to return. 0.
    int CloseThread();
    bool IsLooping() const { return m_loop; }

protected:
    // The thread body; it should return soon after IsLooping() turns false.
    // Derived classes must call CloseThread in their own destructor, before
    // their members go.
    virtual void ThreadProc() = 0;

private:
    static void* OutSideThreadProc(void* self);

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_loop{false};
    pthread_t m_thread{};
};

class CSPSystem {
public:
    // Loads a library from the folder of the executable.
    static void* Load(const char* name);
    // The folder of the executable image, ending in '/'; "./" when unknown.
    static void GetModulePath(void* module, char* buffer, int length);
    // Null without trying when the path is null or does not end in ".so".
    static void* SFLoadLibrary(const char* path);
    static void* GetProcAddress(void* library, const char* symbol);
};

}  // namespace Talvo::StreamParser
