// The receive buffer of a playback: a linear byte buffer that the device
// layer's receive thread fills and the playback's feeder thread drains, with
// flow control. When the written part reaches 80 % of the size the owner is
// asked to pause the source; when the queued data has drained to 10 % it is
// asked to resume. Pauses are counted by reason (id 0 fill level, id 2 the
// user), so the two never undo each other.
//
// Data is never dropped: the source is paused long before the buffer is
// full, and a source that keeps sending after the pause (the network has
// bytes in flight) makes the buffer grow instead of losing them.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <cstdint>
#include <mutex>
#include <vector>

// The reasons a source is paused for; one bit of the pause flags each.
enum PauseResumeID : int {
    PAUSE_RESUME_FILL_LEVEL = 0,  // set and cleared by the buffer's own fill level
    PAUSE_RESUME_USER = 2,        // the caller's pause of the playback
};

class CNetPlayBackBuffer {
public:
    // Flow-control callback: true asks the source to pause, false to resume.
    using PauseCallback = bool (*)(bool pause, void* user);

    CNetPlayBackBuffer() = default;
    ~CNetPlayBackBuffer() = default;
    CNetPlayBackBuffer(const CNetPlayBackBuffer&) = delete;
    CNetPlayBackBuffer& operator=(const CNetPlayBackBuffer&) = delete;

    int init(int totalSize, int pauseLevel, int resumeLevel, PauseCallback callback, void* user, const char* text);
    bool IsInited();
    // 1 stored, 0 not stored (bad arguments or no memory).
    int AddData(const unsigned char* bytes, int length);
    // Copies up to max queued bytes without consuming them.
    int GetData(unsigned char* out, int max);
    void DecDataLength(int n);
    void Pause(int id);
    void Resume(int id);
    bool IsPaused(int id);
    void IsRePause();
    int OutputState();
    // Queued bytes.
    int Queued();
    int TotalSize();

private:
    void compactLocked();

    std::recursive_mutex m_mutex;
    int m_nTotalSize = 0;
    int m_nPauseLevel = 0;
    int m_nResumeLevel = 0;
    std::vector<unsigned char> m_data;
    int m_nReadPos = 0;
    int m_nWritePos = 0;
    int m_nReady = 1;
    int m_iPauseFlag = 0;
    PauseCallback m_callback = nullptr;
    void* m_user = nullptr;
};

// The playback's front of its buffer: the flow-control callback turns into
// the owner's (pause, channel) callback.
class CNetPlayBack {
public:
    using ReadDataPauseFunc = void (*)(bool pause, void* channel);

    CNetPlayBack(ReadDataPauseFunc callback, void* channel) : m_callback(callback), m_channel(channel) {}
    bool InitBuffer(const char* text, int size);
    int AddData(const unsigned char* bytes, int length) { return m_buffer.AddData(bytes, length); }
    int GetData(unsigned char* out, int max) { return m_buffer.GetData(out, max); }
    void DecDataLength(int n) { m_buffer.DecDataLength(n); }
    void Pause(int id) { m_buffer.Pause(id); }
    void Resume(int id) { m_buffer.Resume(id); }
    void IsRePause() { m_buffer.IsRePause(); }
    bool IsPaused(int id) { return m_buffer.IsPaused(id); }
    int GetSize() { return m_buffer.Queued(); }

private:
    static bool NetPlayBackBufferPlayFunction(bool pause, void* user);

    CNetPlayBackBuffer m_buffer;
    ReadDataPauseFunc m_callback;
    void* m_channel;
};
