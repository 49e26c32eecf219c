// What a cell shows for its player's view state: a control strategy (kind 0)
// picks the overlay, a surface strategy (kind 1) shows or hides the render
// area, a tool bar button strategy (kind 2) names a button type and its
// flash mode. View states: 0 empty, 1 pre-play, 2 playing, 3 stop, 4 pause,
// 5 error.
#pragma once
#ifndef TALVO_INSIDE_components_video
#error "components_video keeps this header to itself: include components/video/PlayWindow.h"
#endif

namespace Talvo {
namespace Mobile {

class IWindow;

class ControlImageStrategy {
public:
    enum Kind { kControl = 0, kSurface = 1, kToolbarButton = 2 };
    // Control actions of kind 0.
    enum ControlAction { kHideAll = 0, kShowOpen = 1, kShowReplay = 2, kShowRefresh = 3, kShowWait = 4 };
    // Surface actions of kind 1.
    enum SurfaceAction { kShowRender = 0, kHideRender = 1 };
    // The tool bar button type of kind 2 that flashes while its window records.
    static constexpr int kRecordButtonType = 2;

    // Every field 0.
    ControlImageStrategy() = default;

    // A kind 0 strategy with the control action of each state.
    ControlImageStrategy& init_PrePlay_Playing_Stop_Pause_Error(int empty, int prePlay, int playing, int stop,
                                                                int pause, int error);
    // A kind 1 strategy with the surface action of each state.
    ControlImageStrategy& init_SPrePlay_SPlaying_SStop_SPause_SError(int empty, int prePlay, int playing, int stop,
                                                                     int pause, int error);
    // A kind 2 strategy.
    ControlImageStrategy& init(int buttonType, int flashMode);
    // Kind 0 or 1 with the default table; another kind prints a diagnostic
    // and leaves every field 0.
    ControlImageStrategy& init(int kind);

    int getStategyType() const { return mStrategyType; }
    int getToolbarBtnType() const { return mTType; }
    int getFlashMode() const { return mTMode; }

    void showPlayViewImage(IWindow* win, int state);
    void showEmptyImage(IWindow* win);
    void showPrePlayImage(IWindow* win);
    void showPlayingImage(IWindow* win);
    void showStopImage(IWindow* win);
    void showPauseImage(IWindow* win);
    void showErrorImage(IWindow* win);
    void doImageAction(IWindow* win, int control);
    void doSurfaceAction(IWindow* win, int surface);

private:
    void show(IWindow* win, int control, int surface);

    int mStrategyType = 0;
    int mCEmpty = 0, mCPrePlay = 0, mCPlaying = 0, mCStop = 0, mCPause = 0, mCError = 0;
    int mSEmpty = 0, mSPrePlay = 0, mSPlaying = 0, mSStop = 0, mSPause = 0, mSError = 0;
    int mTType = 0;
    int mTMode = 0;
};

}  // namespace Mobile
}  // namespace Talvo
