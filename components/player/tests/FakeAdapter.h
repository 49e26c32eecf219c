// A listener that records what the players tell it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "components/player/IVideoAdapter.h"

namespace playertest {

// Callbacks can arrive on the engine's threads while the test thread polls, so the numbers are
// atomics and the event texts sit behind a mutex. Tests wait on a counter and then read the
// details.
class RecordingAdapter : public Talvo::Mobile::IVideoAdapter {
public:
    // No view is offered through the listener; FilePlayerTest gives the player its view directly
    // with attachWindow.
    void* getWinIndexView(int) override { return nullptr; }
    void notifyPlay(int) override {}
    void notifyStop(int) override {}
    void onPlayerResult(int index, int result, int source) override
    {
        // The text is added before the counter goes up, so a test that has seen the count finds
        // the event in the list. Index 2, result 1 and source 0 give "result 2 1 0".
        add("result " + std::to_string(index) + " " + std::to_string(result) + " " + std::to_string(source));
        ++results;
    }
    void onResolutionChanged(int, int width, int height, bool) override
    {
        add("resolution " + std::to_string(width) + "x" + std::to_string(height));
        ++resolutions;
    }
    void onFrameLost(int) override {}
    void onStreamPlayed(int) override { ++streamPlayed; }
    void onRecordStop(int index, int error) override
    {
        add("recordStop " + std::to_string(index) + " " + std::to_string(error));
        ++recordStops;
        lastRecordError = error;
    }
    void onStreamStartRequest(int) override {}
    // Adds up the lengths of all calls, whatever their index.
    void onReceiveData(int, int length) override { received += length; }
    void onPlayFinished(int) override { ++finished; }
    void onFileTime(int, int64_t begin, int64_t end) override
    {
        // Both ends are stored before fileTimes is raised: a test that waits for the count then
        // reads a complete range.
        fileBegin = begin;
        fileEnd = end;
        ++fileTimes;
    }
    void onPlayerTime(int, int64_t time, bool) override
    {
        lastTime = time;
        ++times;
    }
    void onNetworkDisconnected(int) override {}
    void onBadFile(int) override { ++badFiles; }

    std::vector<std::string> events()
    {
        // Returns a copy made under the lock, so the caller can go through it while new events
        // arrive.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // The results among the events, in order (a device player's pictures,
    // reported from the engine's threads, may come before its task's result).
    std::vector<std::string> resultEvents()
    {
        std::vector<std::string> out;
        // events() takes the mutex itself, and it is not recursive, so it must not be held here.
        for (const std::string& e : events())
            if (e.rfind("result ", 0) == 0) out.push_back(e);
        return out;
    }

    // lastRecordError stays -1 until a record stop is reported.
    std::atomic<int> results{0}, resolutions{0}, streamPlayed{0}, recordStops{0}, lastRecordError{-1}, finished{0},
        fileTimes{0}, times{0}, badFiles{0};
    std::atomic<long long> received{0}, fileBegin{0}, fileEnd{0}, lastTime{0};

private:
    void add(std::string e)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(e));
    }
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

}  // namespace playertest
