// The live video of one channel in a play window, for the configuration
// pages that show it (the region editor under its grid). The live preview's
// library makes it with its manager and registers the maker once at
// start-up (installLivePages in app/live/LivePages.h); without a maker the
// pages show no video.
#pragma once

#include <functional>
#include <memory>

namespace Talvo::Mobile {
class PlayWindow;
}

namespace talvo::app {

class QXChannel;

class ChannelVideo {
public:
    virtual ~ChannelVideo() = default;
    // Plays in `grid` from now on: one window, no sound, the live grid's
    // look and policy.
    virtual void attach(Talvo::Mobile::PlayWindow& grid) = 0;
    virtual void previewWithChannel(const std::shared_ptr<QXChannel>& channel) = 0;
    virtual void closeAll() = 0;
};

using ChannelVideoMaker = std::function<std::shared_ptr<ChannelVideo>()>;

// Registers the maker (main thread, before the app launches); it stays for
// the process.
void setChannelVideoMaker(ChannelVideoMaker maker);
// A new channel video, or null when no maker is registered.
std::shared_ptr<ChannelVideo> makeChannelVideo();

}  // namespace talvo::app
