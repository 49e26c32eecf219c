// The page window: the view that fills the play window with the current
// page, a fixed set of 16 cells of which the split's number are visible,
// each in its slot of the cell layout. Paging gives the same cells new
// positions; maximising lays one cell over the page; dragging one cell onto
// another exchanges them. What is shown where, the selection and the
// maximised cell are the page model's, read through the play window's page
// handle. Main thread only.
#pragma once
#ifndef TALVO_INSIDE_components_video
#error "components_video keeps this header to itself: include components/video/PlayWindow.h"
#endif

#include <array>
#include <memory>

#include "platform/ui/View.h"

namespace Talvo {
namespace Mobile {

namespace ui = ::talvo::platform::ui;

class CellWindow;
class CellWindowPosition;
class PlayRender;
class PlayWindow;

class PageWindow : public ui::View {
public:
    static constexpr int kCellCount = 16;

    explicit PageWindow(ui::Rect frame = {});
    ~PageWindow() override;

    bool initPageWindow(PlayWindow* parent, int pageIndex, int cellNumber);
    void initCellWindow(int cellNumber);
    void removeAllChild();
    bool setSplitMode(int split);
    bool resetSplitMode(int split, int pageIndex);
    void resetPostion(int ignored, int count);
    void setWindowFrame(ui::Rect frame);
    void refreshAllCellWindow();
    void refreshPageWindowBackground();

    CellWindow* getWindowByPosition(int position) const;
    PlayRender* getPositionView(int position) const;
    bool isPositionCellExist(int position) const;
    int getSelectedWindowIndex() const;
    PlayWindow* getParent() const;
    // 1 while a cell is maximised, else the split.
    int getRealPageCellNumber() const;
    CellWindow* cellAt(int slot) const;

    int setCellSeletedByWin(CellWindow* cell);
    void showMovingFocus(CellWindow* moving, CellWindow* target);
    void notifyPageChange(int winIndex);

    void doScreenMax(bool maximise, CellWindow* cell, float seconds);
    void doMaxCellWindow(CellWindow* cell);
    void doResumeCellWindow(CellWindow* cell);
    void doMoveDefaultPostion(CellWindow* cell);

    CellWindow* getDesSwapCell(CellWindow* moving) const;
    bool notifyWindowSwap(CellWindow* moving, ui::Point ignored);
    void swapWindowPosition(int target, CellWindow* moving);

    bool startToolbarBtnFlash(int winIndex, int button, int mode);
    bool stopToolbarBtnFlash(int winIndex, int button, int mode);

    void notifyPlay(int winIndex);
    void notifyStop(int winIndex);
    void resetPageState();
    bool doResetCellPosition(int first, int end);

private:
    void* pageHandle() const;
    int splitNumber() const;

    int mPageIndex = 0;
    int mPageCellNumber = 0;
    ui::WeakRef<PlayWindow> mParent;
    std::array<std::shared_ptr<CellWindow>, kCellCount> mCellWindow;
    std::unique_ptr<CellWindowPosition> mPosition;
    bool bAddCellView = false;
};

}  // namespace Mobile
}  // namespace Talvo
