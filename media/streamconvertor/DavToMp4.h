// Blocking export of a recording (any container the stream parser knows)
// into MP4 files, with progress and errors reported to a listener. A change of
// picture size, frame rate or coding at a key frame starts a further file
// named <name>_1.mp4, <name>_2.mp4, ...
#pragma once
#ifndef TALVO_INSIDE_media_streamconvertor
#error "media_streamconvertor keeps this header to itself: include media/streamconvertor/G711.h"
#endif

#include <atomic>

namespace Talvo {
namespace Mobile {

class IConvertListener {
public:
    virtual void notifyPosition(int percent) = 0;
    virtual void onError(int code) = 0;
    virtual ~IConvertListener() = default;
};

class CDavToMp4 {
public:
    CDavToMp4();

    void setListener(IConvertListener* listener) { m_listener = listener; }
    // Ends a running covert within one polling period.
    void pauseCovert() { m_running = false; }
    // Exports src into outDir + name + ".mp4" (outDir ends with its
    // separator). Returns the number of MP4 files written (errors met on
    // the way go to the listener's onError), or -1 when the arguments are
    // missing or nothing could be opened.
    int covert(const char* src, const char* outDir, const char* name);
    // The component's error callback (on its worker thread).
    bool errorCallback(int code);

    // Polling period and the longest wait for progress that does not move
    // (milliseconds).
    static constexpr int kPollMs = 100;
    static constexpr int kStallLimitMs = 30000;

private:
    IConvertListener* m_listener = nullptr;
    std::atomic<bool> m_running{true};
    std::atomic<int> m_error{0};
};

}  // namespace Mobile
}  // namespace Talvo
