// A cell's render area: the video surface (PlayRender, whose layer is the
// OpenGL ES drawable the play engine draws into) and, over it, the focus
// background, the centred control overlays (open, refresh, replay, the
// waiting spinner) and the PTZ direction and zoom arrows that stay for a
// moment after a gesture. Main thread only; the arrow timers are one-shot
// timers of the main run loop.
#pragma once
#ifndef TALVO_INSIDE_components_video
#error "components_video keeps this header to itself: include components/video/PlayWindow.h"
#endif

#include <memory>
#include <optional>
#include <string>

#include "components/video/QXVideoWnd.h"
#include "platform/ui/Control.h"

namespace talvo::platform::foundation {
class Timer;
}
namespace talvo::platform::ui {
class ActivityIndicatorView;
class Label;
}

namespace Talvo {
namespace Mobile {

namespace ui = ::talvo::platform::ui;

class CellWindow;
class IPlayWindowConfig;

// The cell's video surface (the app's video window).
class PlayRender : public QXVideoWnd {
public:
    using QXVideoWnd::QXVideoWnd;
};

class CellPlayWindow : public ui::Control {
public:
    CellPlayWindow();
    ~CellPlayWindow() override;

    CellPlayWindow* initWithFrame(ui::Rect frame, std::shared_ptr<IPlayWindowConfig> config, CellWindow* win);
    void setCellPlayWinowFrame(ui::Rect frame);
    PlayRender* getDispalyView() const { return mPlayRender.get(); }

    void notifyPlay();
    void notifyStop();
    void showFocus();
    void hideFocus();
    void notifyConfigChange();

    void showRefreshBtn();
    void showOpenBtn();
    void showReplayBtn();
    void hideRefreshBtn();
    void hideOpenBtn();
    void hideReplayBtn();
    void showWaitProgress();
    void hideWaitPorgress();

    // A point of the cell's page: true when it hit a visible control overlay,
    // which is then reported to the cell (0 open, 1 refresh, 2 replay).
    bool hitPoint(ui::Point point);
    // Strictly inside.
    static bool isContainPoint(const ui::Rect& rect, ui::Point point);

    // Words over the video's top left corner (what the window shows when it
    // is not its live picture); empty: none.
    void setCaption(const std::string& text);
    std::string caption() const;

    // Direction codes 1 to 8; others are ignored.
    void gesture_Direction(int direction);
    // 1 after a spreading pinch, 0 after a closing one; others are ignored.
    void gesture_Zoom(int zoom);
    std::shared_ptr<ui::ImageView> getCloudImage(const std::string& image, int direction);
    std::shared_ptr<ui::ImageView> addCloudImage(const std::string& image, int direction);
    void addZoomImage(const std::string& image, int zoom);
    // An arrow's time is over: that arrow and the zoom arrows shown go.
    void timerCloud(talvo::platform::foundation::Timer& timer, ui::View* arrow);

    ui::Rect getLeftPosition(const ui::View& view) const;
    ui::Rect getRightPosition(const ui::View& view) const;
    ui::Rect getUpPosition(const ui::View& view) const;
    ui::Rect getDownPosition(const ui::View& view) const;
    ui::Rect getLeftUpPosition(const ui::View& view) const;
    ui::Rect getRightUpPosition(const ui::View& view) const;
    ui::Rect getLeftDownPosition(const ui::View& view) const;
    ui::Rect getRightDownPosition(const ui::View& view) const;
    ui::Rect getCenterPosition(const ui::View& view) const;

    // For dumps and tests: the overlays shown, in the order refresh, open,
    // replay, spinner.
    std::string shownOverlays() const;
    bool isFocused() const { return m_focused; }
    int arrowCount() const;

    void describe(ui::Description& d) const override;

private:
    std::shared_ptr<ui::ImageView> showOverlay(std::shared_ptr<ui::ImageView>& field, const std::string& image);
    void hideOverlay(std::shared_ptr<ui::ImageView>& field);
    ui::Rect positionFor(const ui::View& view, int direction) const;
    void scheduleArrowTimer(std::shared_ptr<ui::View> arrow);
    void removeZoomArrows();
    // The refresh button's words under it, when the text fits the cell.
    void placeRefreshText();
    // The caption in the top left corner, as wide as its words allow.
    void placeCaption();

    bool mbCloudControl = false;
    bool mbEZoom = false;
    // Declared for a left arrow of its own; the arrows are the zoom views
    // below, so nothing makes it.
    std::shared_ptr<ui::ImageView> mImage_Left;
    std::shared_ptr<IPlayWindowConfig> mPlayWindowConfig;
    std::shared_ptr<ui::ImageView> mRefreshView;
    std::shared_ptr<ui::Label> mRefreshText;
    std::shared_ptr<ui::Label> mCaption;
    std::shared_ptr<ui::ImageView> mOpenView;
    std::shared_ptr<ui::ImageView> mReplayView;
    std::shared_ptr<ui::ActivityIndicatorView> mProcessView;
    std::optional<ui::Color> mFocusColor;
    ui::WeakRef<CellWindow> mWin;
    std::shared_ptr<PlayRender> mPlayRender;
    std::shared_ptr<ui::ImageView> imageView1, imageView2, imageView3, imageView4;
    bool m_focused = false;
};

}  // namespace Mobile
}  // namespace Talvo
