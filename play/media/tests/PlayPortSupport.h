// Test helpers of the file play tests: a watch that records what a port hands
// out (pictures by their MD5 and the moment shown, 16-bit sound, end and file
// time reports) and a port on a file with the watch's callbacks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "play/media/graph/PlayGraph.h"
#include "play/media/tests/MediaFixtures.h"

namespace pmtest {

struct PortWatch {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> md5s;
    std::vector<std::chrono::steady_clock::time_point> shownAt;
    std::vector<int> delays;  // the play time queued behind each picture
    std::vector<int16_t> pcm;
    int audioBlocks = 0;
    int ends = 0;
    int times = 0;
    unsigned start = 0, end = 0;

    template <class F>
    bool wait(F f, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, timeout, f);
    }
    // Forgets the pictures and ends seen so far.
    void clear()
    {
        std::lock_guard<std::mutex> g(lock);
        md5s.clear();
        shownAt.clear();
        delays.clear();
        ends = 0;
    }
};

// The visible-decode callback: a picture's MD5 and moment, or the sound.
inline void OnPortShown(long, FRAME_DECODE_INFO* decode, FRAME_INFO_EX* info, void* user)
{
    auto* w = static_cast<PortWatch*>(user);
    if (decode->nType == 1) {
        std::lock_guard<std::mutex> g(w->lock);
        const size_t n = size_t(decode->nAudioDataLen) / sizeof(int16_t);
        const size_t at = w->pcm.size();
        w->pcm.resize(at + n);
        std::memcpy(w->pcm.data() + at, decode->pAudioData, n * sizeof(int16_t));
        ++w->audioBlocks;
        return;
    }
    if (decode->nType != 0) return;
    const std::string md5 = pictureMd5(shownPicture(*decode));
    std::lock_guard<std::mutex> g(w->lock);
    w->md5s.push_back(md5);
    w->shownAt.push_back(std::chrono::steady_clock::now());
    w->delays.push_back(info != nullptr ? info->nDelay : 0);
    w->changed.notify_all();
}

inline void OnPortEnd(unsigned int, void* user)
{
    auto* w = static_cast<PortWatch*>(user);
    std::lock_guard<std::mutex> g(w->lock);
    ++w->ends;
    w->changed.notify_all();
}

inline void OnPortTime(long, unsigned int start, unsigned int end, void* user)
{
    auto* w = static_cast<PortWatch*>(user);
    std::lock_guard<std::mutex> g(w->lock);
    ++w->times;
    w->start = start;
    w->end = end;
    w->changed.notify_all();
}

// A port with the watch's callbacks on a file; open is false when it cannot
// open (or beforeOpen, called with the port just before the file is opened,
// says false). The port is stopped, closed and released at the end.
struct FilePort {
    long port = -1;
    PortWatch watch;
    bool open(const std::string& path, const std::function<bool(long port)>& beforeOpen = {})
    {
        if (PLAY_GetFreePort(&port) != 1) return false;
        PLAY_SetVisibleDecodeCallBack(port, &OnPortShown, &watch);
        PLAY_SetFileEndCallBack(port, &OnPortEnd, &watch);
        if (beforeOpen && !beforeOpen(port)) return false;
        return PLAY_OpenFile(port, const_cast<char*>(path.c_str())) == 1;
    }
    ~FilePort()
    {
        if (port < 0) return;
        PLAY_Stop(port);
        PLAY_CloseFile(port);
        PLAY_ReleasePort(port);
    }
};

// Checks the pictures shown against ffmpeg's (their md5s, in order): the
// first and the last, and every one in order among ffmpeg's, a picture drawn
// again after itself taken once.
inline void expectShownInOrder(const std::vector<std::string>& shown, const std::vector<std::string>& expected)
{
    ASSERT_FALSE(shown.empty()) << "no picture shown";
    EXPECT_EQ(shown.front(), expected.front()) << "the first picture";
    EXPECT_EQ(shown.back(), expected.back()) << "the last picture";
    auto at = expected.begin();
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i > 0 && shown[i] == shown[i - 1]) continue;  // the last picture drawn again
        at = std::find(at, expected.end(), shown[i]);
        ASSERT_NE(at, expected.end()) << "picture " << i << " of " << shown.size()
                                      << " is out of order or not ffmpeg's";
        ++at;
    }
}

}  // namespace pmtest
