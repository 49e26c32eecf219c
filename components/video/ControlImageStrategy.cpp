/*
 * Maps a player's view state to one call on the cell window. An init method fixes the kind and its
 * table; showPlayViewImage then picks the entry for the state, and show sends it on as a surface
 * or a control action, depending on the kind. A tool bar button strategy only carries its type and
 * flash mode, which others read through the getters.
 */
#include "components/video/ControlImageStrategy.h"

#include "components/video/IWindow.h"
#include "components/video/VideoLog.h"

namespace Talvo {
namespace Mobile {

ControlImageStrategy& ControlImageStrategy::init_PrePlay_Playing_Stop_Pause_Error(int empty, int prePlay, int playing,
                                                                                  int stop, int pause, int error)
{
    // Only the kind and the control table are written here; the surface table and the button
    // fields keep what they held.
    mStrategyType = kControl;
    mCEmpty = empty;
    mCPrePlay = prePlay;
    mCPlaying = playing;
    mCStop = stop;
    mCPause = pause;
    mCError = error;
    return *this;
}

ControlImageStrategy& ControlImageStrategy::init_SPrePlay_SPlaying_SStop_SPause_SError(int empty, int prePlay,
                                                                                       int playing, int stop, int pause,
                                                                                       int error)
{
    mStrategyType = kSurface;
    mSEmpty = empty;
    mSPrePlay = prePlay;
    mSPlaying = playing;
    mSStop = stop;
    mSPause = pause;
    mSError = error;
    return *this;
}

ControlImageStrategy& ControlImageStrategy::init(int buttonType, int flashMode)
{
    mStrategyType = kToolbarButton;
    mTType = buttonType;
    mTMode = flashMode;
    return *this;
}

ControlImageStrategy& ControlImageStrategy::init(int kind)
{
    // By default an empty cell offers the open button, pre-play shows the wait progress, an error
    // offers replay, and the other states hide the controls.
    if (kind == kControl)
        return init_PrePlay_Playing_Stop_Pause_Error(kShowOpen, kShowWait, kHideAll, kHideAll, kHideAll, kShowReplay);
    if (kind == kSurface)
        return init_SPrePlay_SPlaying_SStop_SPause_SError(kHideRender, kShowRender, kShowRender, kHideRender,
                                                          kShowRender, kShowRender);
    // Kind 2 ends here too, as it needs the two-argument init. The reset leaves kind 0 with zero
    // actions, so the strategy then acts as a control strategy that calls hideAllControlBtn for
    // each state.
    detail::videoLine("control image stategy happen error");
    *this = ControlImageStrategy();
    return *this;
}

void ControlImageStrategy::showPlayViewImage(IWindow* win, int state)
{
    // An unknown state makes no call, so the cell keeps what it shows.
    switch (state) {
    case 0: showEmptyImage(win); break;
    case 1: showPrePlayImage(win); break;
    case 2: showPlayingImage(win); break;
    case 3: showStopImage(win); break;
    case 4: showPauseImage(win); break;
    case 5: showErrorImage(win); break;
    default: break;
    }
}

void ControlImageStrategy::show(IWindow* win, int control, int surface)
{
    // Callers pass the entries of both tables and the kind decides which one counts. A tool bar
    // button strategy matches neither branch and does nothing.
    if (mStrategyType == kSurface) doSurfaceAction(win, surface);
    else if (mStrategyType == kControl) doImageAction(win, control);
}

void ControlImageStrategy::showEmptyImage(IWindow* win)
{
    show(win, mCEmpty, mSEmpty);
}
void ControlImageStrategy::showPrePlayImage(IWindow* win)
{
    show(win, mCPrePlay, mSPrePlay);
}
void ControlImageStrategy::showPlayingImage(IWindow* win)
{
    show(win, mCPlaying, mSPlaying);
}
void ControlImageStrategy::showStopImage(IWindow* win)
{
    show(win, mCStop, mSStop);
}
void ControlImageStrategy::showPauseImage(IWindow* win)
{
    show(win, mCPause, mSPause);
}
void ControlImageStrategy::showErrorImage(IWindow* win)
{
    show(win, mCError, mSError);
}

void ControlImageStrategy::doImageAction(IWindow* win, int control)
{
    // The range is checked before the window, so a bad action is reported even when there is no
    // window.
    if (control < kHideAll || control > kShowWait) {
        detail::videoPrint("doImageAction happen error");
        return;
    }
    if (!win) return;
    switch (control) {
    case kHideAll: win->hideAllControlBtn(); break;
    case kShowOpen: win->showOpenBtn(); break;
    case kShowReplay: win->showReplayBtn(); break;
    case kShowRefresh: win->showRefreshBtn(); break;
    case kShowWait: win->showWaitProgress(); break;
    default: break;
    }
}

void ControlImageStrategy::doSurfaceAction(IWindow* win, int surface)
{
    if (!win) return;
    // Unlike a control action, an unknown surface action is ignored without a diagnostic.
    if (surface == kShowRender) win->notifyPlay();
    else if (surface == kHideRender) win->notifyStop();
}

}  // namespace Mobile
}  // namespace Talvo
