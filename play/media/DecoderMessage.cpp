/*
 * Prints decoder messages to standard output behind a process-wide atomic switch; relaxed order is
 * enough because the flag guards no other data.
 */
#include "play/media/DecoderMessage.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace Talvo::Play {

namespace {
std::atomic<bool> s_messages{true};
}

void DecoderMessage(const char* format, ...)
{
    if (!s_messages.load(std::memory_order_relaxed)) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

void SetDecoderMessages(bool on)
{
    s_messages.store(on, std::memory_order_relaxed);
}

}  // namespace Talvo::Play
