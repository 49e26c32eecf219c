// What a control image strategy shows on a cell: the centred control
// overlays (open, refresh, replay, the waiting spinner) and the render
// area's visibility.
#pragma once

namespace Talvo {
namespace Mobile {

class IWindow {
public:
    virtual ~IWindow() = default;
    virtual void showRefreshBtn() = 0;
    virtual void showOpenBtn() = 0;
    virtual void showWaitProgress() = 0;
    virtual void showReplayBtn() = 0;
    virtual void hideAllControlBtn() = 0;
    virtual void hideRefreshBtn() = 0;
    virtual void hideOpenBtn() = 0;
    virtual void hideWaitProgress() = 0;
    virtual void hideReplayBtn() = 0;
    // The render view shown or hidden.
    virtual void notifyPlay() = 0;
    virtual void notifyStop() = 0;
};

}  // namespace Mobile
}  // namespace Talvo
