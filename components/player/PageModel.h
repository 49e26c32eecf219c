// The view-free state of the video grid: which window sits at which position
// of which page, the split, the page shown, the selection, a maximised cell,
// the per-cell modes and the grid-wide control modes. Main thread only; every
// visible change goes out through the IWindowAdapter.
#pragma once
#ifndef TALVO_INSIDE_components_player
#error "components_player keeps this header to itself: include a door of components/player"
#endif

#include <map>
#include <string>

#include "components/player/IWindowAdapter.h"

namespace Talvo {
namespace Mobile {
namespace Video {

struct Cell {
    int winIndex;
    int position;
    bool ptz = false;
    bool eptz = false;
    bool fishEye = false;
    bool empty;
    bool playing;
    std::string text;

    explicit Cell(int index = 0, bool isEmpty = false)
        : winIndex(index),
          position(index),
          empty(isEmpty),
          playing(!isEmpty)
    {}
    void swapPos(Cell& other);
};

class Page {
public:
    explicit Page(int count = 0, int index = 0);

    bool contain(int winIndex) const;
    int getWinIndexByPosition(int pos) const;
    Cell* getCellByPosition(int pos);
    Cell* getCellByIndex(int winIndex);
    std::map<int, Cell>& getAllCellData() { return m_cells; }
    const std::map<int, Cell>& getAllCellData() const { return m_cells; }
    // Empty: every cell empty and inside the page's own positions.
    bool isDataEmpty() const;
    void addCellData(const Cell& cell);
    void delCellData(int winIndex);
    int count() const { return m_count; }
    int index() const { return m_index; }

    // What lookups answer when they find nothing; reset before every such answer.
    static Cell s_unvalidCell;
    static Cell& unvalidCell();

private:
    int m_count;
    int m_index;
    std::map<int, Cell> m_cells;
};

class PageManager {
public:
    enum ControlMode { kFreeze = 0, kLongPressBusy = 1, kLongPressIdle = 2, kPageTurnLock = 3 };

    explicit PageManager(IWindowAdapter* adapter);

    // Split, pages and selection.
    int initPageManager(int split);
    int afterSetSplit();
    int switchPage(int page);
    int setSelectPosition(int pos, bool allowTurn, bool record);
    int toggleMaxCell(int pos);
    int doPrePage();
    int doNextPage();

    // Windows.
    int addCellData(int winIndex);
    int removeCellData(int winIndex);
    void clearAllPage();
    int doSwapCell(int pos1, int pos2);

    // Long press.
    int onLongClickBegin(int pos, float x, float y);
    int onLongClickMoving(int pos, float x, float y);
    int onLongClickMoveEnd(int pos, float x, float y);

    // Lookups.
    Cell& getCellDataByPosition(int pos);
    Cell& getCellDataByIndex(int winIndex);
    int getWinIndexByPosition(int pos) { return getCellDataByPosition(pos).winIndex; }
    int getPositionByWinIndex(int winIndex) { return getCellDataByIndex(winIndex).position; }
    int getPageIndexByWinIndex(int winIndex);
    int getTotalPageNumber() const { return m_maximised ? m_totalCells : m_pageCount; }
    int getCurrentPageIndex();
    int getSplitNumber() const { return m_split; }
    bool isMaxingCell() const { return m_maximised; }
    int getMaxingCellWinIndex() const { return m_maximised ? m_selected : -1; }
    int getSelectWinIndex() const { return m_selected; }
    bool isNextPageExist();
    bool isPrePageExist();
    int getTotalCells() const { return m_totalCells; }
    const std::map<int, Page>& pages() const { return m_pages; }

    int getUIControlMode(int key) const;
    void setUIControlMode(int key, int value) { m_controlModes[key] = value; }
    bool isFreezeMode() const { return getUIControlMode(kFreeze) == 1; }

    // Per-window settings: 0 when the window has no position.
    int setPTZMode(int winIndex, bool flag);
    int setEPTZMode(int winIndex, bool flag);
    int setFishEyeMode(int winIndex, bool flag);
    int setPlayingFlag(int winIndex, bool value);
    int setToolbarText(int winIndex, const char* text);

private:
    void clearEmptyPage(bool record, bool allEmptyOnly, bool once);
    void switchToPage(int target, bool select, bool record);
    void maxOrRestore(int pos);
    int reportedPage();

    int m_preSplit = 0;
    int m_split = 0;
    int m_prePage = 0;
    int m_curPage = 0;
    int m_pageCount = 0;
    int m_selected = 0;
    int m_totalCells = 0;
    bool m_maximised = false;
    IWindowAdapter* m_adapter;
    std::map<int, Page> m_pages;
    std::map<int, int> m_controlModes;
};

}  // namespace Video
}  // namespace Mobile
}  // namespace Talvo
