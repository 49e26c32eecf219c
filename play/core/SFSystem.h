// The play engine's system functions: clocks, sleeping, processor count, the
// folder of its own executable image, library loading, and the few message
// and window calls of the desktop interface it keeps the shapes of.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Talvo::Play {

class CSFSystem {
public:
    // Milliseconds of the monotonic clock (not the time of day, so setting
    // the system clock does not move it).
    static uint64_t GetTickCount();
    // Microseconds of the monotonic clock.
    static uint64_t GetNalSecTickCount();
    // Kept for the callers; has no effect.
    static void SetTimerPrecision(unsigned milliseconds);
    static void SFSleep(unsigned milliseconds);
    // Processors online, capped at maximum; maximum when unknown.
    static int GetCPUCount(int maximum);
    // Clears buffer and writes the folder (with its trailing '/') of the
    // executable image that holds the play engine's code; "./" when unknown.
    // The module handle is not used.
    static void GetModulePath(void* module, char* buffer, unsigned length);
    // dlopen(path) with lazy binding; null without trying when path is null
    // or does not end in ".so".
    static void* SFLoadLibrary(const char* path);
    static void* GetProcAddress(void* library, const char* name);

    static size_t SFstrlen(const char* text);
    static void* SFmemset(void* target, int value, size_t length);
    static void* SFmemcpy(void* target, const void* source, size_t length);

    // No windows or message queues here: posting does nothing (0) and every
    // window counts as one.
    static int SFPostMessage(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);
    static bool SFIsWindow(void* window);
};

}  // namespace Talvo::Play
