// A play port fed by a bare live play, for the direct side of the live
// benchmarks: the port under its own lock (as a player holds it), the
// live play feeding it, and the time of its first shown picture.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "netsdk/include/qxnetsdk_api.h"
#include "play/media/graph/PlayApi.h"

namespace talvo::bench {

struct BarePort {
    using Clock = std::chrono::steady_clock;

    std::mutex lock;
    long port = -1;
    LLONG play = 0;
    std::atomic<Clock::rep> firstFrame{0};

    static void data(LLONG, uint32_t type, unsigned char* buffer, uint32_t size, int32_t, LLONG user)
    {
        if (type != 0) return;
        auto* p = reinterpret_cast<BarePort*>(user);
        std::lock_guard<std::mutex> guard(p->lock);
        if (p->port != -1) PLAY_InputData(p->port, buffer, size);
    }
    static void shown(long, FRAME_DECODE_INFO*, FRAME_INFO_EX* info, void* user)
    {
        auto* p = static_cast<BarePort*>(user);
        if (info == nullptr || info->nFrameType == 1) return;
        Clock::rep none = 0;
        p->firstFrame.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
    }
};

// Opens a free port playing a stream into the view, its shown pictures
// marking the first; the port goes to `p` under its lock. False when no
// port is free.
inline bool openBarePort(BarePort& p, void* view)
{
    long port = -1;
    if (!PLAY_GetFreePort(&port)) return false;
    PLAY_SetPlayMethod(port, 240, 0, 2000, 0);
    PLAY_OpenStream(port, nullptr, 0, 2097152);
    PLAY_SetStreamOpenMode(port, 0);
    PLAY_SetVisibleDecodeCallBack(port, &BarePort::shown, &p);
    PLAY_Play(port, view);
    std::lock_guard<std::mutex> guard(p.lock);
    p.port = port;
    return true;
}

// Stops and releases the port, if one is open.
inline void closeBarePort(BarePort& p)
{
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.port == -1) return;
    PLAY_SetVisibleDecodeCallBack(p.port, nullptr, nullptr);
    PLAY_Stop(p.port);
    PLAY_CloseStream(p.port);
    PLAY_ReleasePort(p.port);
    p.port = -1;
}

}  // namespace talvo::bench
