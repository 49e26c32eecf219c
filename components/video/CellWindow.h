// One cell of the grid: a render area and a tool bar stacked by the window
// policy, the focus, and the target of the cell's gestures, which it turns
// into events of the grid's event manager. It knows its slot by its position
// number (counted over all pages) and asks the page model, through the play
// window's page handle, about the window shown there. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "components/video/IWindow.h"
#include "platform/ui/View.h"

namespace Talvo {
namespace Mobile {

namespace ui = ::talvo::platform::ui;

class CellPlayWindow;
class CellWindowBar;
class EventManager;
class GestureControl;
class IPlayWindowConfig;
class PageWindow;
class PlayRender;
class PlayWindow;

class CellWindow : public ui::View, public IWindow {
public:
    CellWindow();
    ~CellWindow() override;

    CellWindow* initWithFrame(ui::Rect frame, PlayWindow* playWin, PageWindow* parent,
                              std::shared_ptr<IPlayWindowConfig> resource, int position);
    void initWindow();
    void setCellWinowFrame(ui::Rect frame);
    void setPosition(int position) { mPosition = position; }
    int getPosition() const { return mPosition; }
    PageWindow* getParent() const;
    CellWindowBar* getToolBar() const { return mCellWindowBar.get(); }
    CellPlayWindow* getPlayWindow() const { return mCellPlayWindow.get(); }
    PlayRender* getDispalyView() const;
    void setViewType(int type) { mViewType = type; }
    int getViewType() const { return mViewType; }

    // Appearance.
    void showFocus();
    void hideFocus();
    void resetCellWindow();
    void refreshCellWindow();
    void resetEmptyCell();
    void notifyPlay() override;
    void notifyStop() override;

    // Control overlays: each show hides the three others.
    void showRefreshBtn() override;
    void showOpenBtn() override;
    void showWaitProgress() override;
    void showReplayBtn() override;
    void hideAllControlBtn() override;
    void hideRefreshBtn() override;
    void hideOpenBtn() override;
    void hideWaitProgress() override;
    void hideReplayBtn() override;
    // 0 open, 1 refresh, 2 replay.
    void onControlClick(int type);

    // Tool bar pass-through.
    void setToolbarText(const std::string& text);
    bool startToolbarBtnFlash(int button, int mode);
    bool stopToolbarBtnFlash(int button, int mode);
    void setToolbarImageVisible(int button, bool visible);
    void showToolbarImage(int button, const std::string& key);
    void refreshToolbarImage();
    void resetWindowState();

    // Modes at the cell's position.
    bool isEnablePTZ() const;
    bool isEnableEPTZ() const;
    bool isEnableFishEye() const;
    bool isScaled() const;
    bool moveEnable() const;

    // Gesture entry points.
    bool gesture_LongClickBegin(ui::Point point);
    bool gesture_LongClickChanged(ui::Point point);
    bool gesture_LongClickEnd(ui::Point point);
    void gesture_Click(ui::Point point);
    void gesture_DBClick(ui::Point point);
    void gesture_ZoomBegin(float scale);
    void gesture_Zooming(float scale);
    void gesture_ZoomEnd(float scale);
    void gesture_Zoom(int zoom);
    void gesture_Direction(int direction);
    bool onFlingBegin(int direction);
    void onFlinging(int direction);
    bool onFlingEnd(int direction);
    bool onTanslateBegin();
    void onTanslating(float x, float y);
    bool onTanslateEnd(int ignored);
    bool onFishEyeBegin(float x, float y);
    void onFishEyeDoing(float x, float y);
    bool onFishEyeEnd();
    bool onCellMoveDown(ui::Point point);
    bool OnCellMoving(ui::Point point, int direction);
    bool OnCellMoveEnd(ui::Point point, int direction, bool mustTrans);

    void describe(ui::Description& d) const override;

private:
    void* pageHandle() const;
    int winIndex() const;
    std::shared_ptr<EventManager> events() const;
    ui::Point centre() const;

    ui::WeakRef<PlayWindow> mPlayWin;
    ui::WeakRef<PageWindow> mParent;
    std::shared_ptr<CellPlayWindow> mCellPlayWindow;
    std::shared_ptr<CellWindowBar> mCellWindowBar;
    std::shared_ptr<IPlayWindowConfig> mPlayWindowConfig;
    std::shared_ptr<GestureControl> mGestureCtl;
    int mViewType = 0;
    int mPosition = 0;
    std::weak_ptr<EventManager> mEventManager;
    float mPreX = 0, mPreY = 0;
};

}  // namespace Mobile
}  // namespace Talvo
