// What the player manager and the players tell the window side. Every
// operation takes the window index first.
#pragma once

#include <cstdint>

namespace Talvo {
namespace Mobile {

class IVideoAdapter {
public:
    virtual ~IVideoAdapter() = default;
    virtual void* getWinIndexView(int index) = 0;
    virtual void notifyPlay(int index) = 0;
    virtual void notifyStop(int index) = 0;
    // source: 0 play, 1 stop, 2 pause, 3 resume, 4 seek.
    virtual void onPlayerResult(int index, int result, int source) = 0;
    virtual void onResolutionChanged(int index, int width, int height, bool flag) = 0;
    virtual void onFrameLost(int index) = 0;
    virtual void onStreamPlayed(int index) = 0;
    virtual void onRecordStop(int index, int errorCode) = 0;
    virtual void onStreamStartRequest(int index) = 0;
    virtual void onReceiveData(int index, int length) = 0;
    virtual void onPlayFinished(int index) = 0;
    virtual void onFileTime(int index, int64_t beginTime, int64_t endTime) = 0;
    virtual void onPlayerTime(int index, int64_t time, bool flag) = 0;
    virtual void onNetworkDisconnected(int index) = 0;
    virtual void onBadFile(int index) = 0;
};

}  // namespace Mobile
}  // namespace Talvo
