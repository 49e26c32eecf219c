/*
 * Keeps the grid as pages of cells and works out what must follow when the split, page, selection
 * or maximised cell changes. A cell is stored under its window index but carries its own position;
 * a swap exchanges only positions, so lookups by position search all pages. Turning, selecting and
 * trimming pages share the same counters and call one another, with flags that stop them from
 * circling. initPageManager must set a split before windows can be added. A failed lookup yields
 * one shared cell with position -1, which the per-window setters test for.
 */
#include "components/player/PageModel.h"

#include <algorithm>

#include "components/player/PlayerLog.h"

namespace Talvo {
namespace Mobile {
namespace Video {

namespace {
bool validSplit(int n)
{
    return n == 1 || n == 4 || n == 6 || n == 9 || n == 16;
}
}  // namespace

void Cell::swapPos(Cell& other)
{
    std::swap(position, other.position);
}

Cell Page::s_unvalidCell(-1, true);

// Handed out by reference, so a caller may have written to it; the reset keeps such a write from
// reaching the next failed lookup.
Cell& Page::unvalidCell()
{
    s_unvalidCell = Cell(-1, true);
    return s_unvalidCell;
}

// Each window starts at the position of its own number: page 2 with a split of 4 gets windows 8 to
// 11, all empty.
Page::Page(int count, int index) : m_count(count), m_index(index)
{
    for (int pos = index * count; pos < index * count + count; ++pos) m_cells.emplace(pos, Cell(pos, true));
}

bool Page::contain(int winIndex) const
{
    return m_cells.count(winIndex) != 0;
}

int Page::getWinIndexByPosition(int pos) const
{
    for (const auto& [index, cell] : m_cells)
        if (cell.position == pos) return index;
    return -1;
}

Cell* Page::getCellByPosition(int pos)
{
    for (auto& [index, cell] : m_cells)
        if (cell.position == pos) return &cell;
    return nullptr;
}

Cell* Page::getCellByIndex(int winIndex)
{
    auto it = m_cells.find(winIndex);
    return it == m_cells.end() ? nullptr : &it->second;
}

// An empty cell at a foreign position still counts as data. With a split of 4, window 5 moved to
// position 1 keeps page 1 alive, since erasing that page would take position 1 out of the grid.
bool Page::isDataEmpty() const
{
    const int first = m_index * m_count;
    for (const auto& [index, cell] : m_cells)
        if (!cell.empty || cell.position < first || cell.position >= first + m_count) return false;
    return true;
}

// Puts the cell at its position and settles who held it. On a fresh page of 4, window 1 arriving
// at position 2 removes window 2, which then returns empty at position 1, the place left free.
void Page::addCellData(const Cell& cell)
{
    const int w = cell.winIndex;
    if (w == -1) PLAYER_LOG("Player", "error winIndex[%d]\n\n", w);
    auto own = m_cells.find(w);
    const bool wasHere = own != m_cells.end();
    // Read before the erase below: when the occupant is the window itself, erasing it makes the
    // iterator invalid.
    const int ownPlace = wasHere ? own->second.position : -1;
    if (Cell* occupant = getCellByPosition(cell.position)) {
        const int v = occupant->winIndex;
        m_cells.erase(v);
        m_cells[w] = cell;
        if (v != w && wasHere && ownPlace != cell.position) {
            // The two windows trade places; the displaced one comes back fresh.
            Cell fresh(v, true);
            fresh.position = ownPlace;
            m_cells[v] = fresh;
        }
    } else {
        m_cells[w] = cell;
    }
    if (static_cast<int>(m_cells.size()) > m_count)
        PLAYER_LOG("Player", "error too many cells:[%d]\n\n", static_cast<int>(m_cells.size()));
}

void Page::delCellData(int winIndex)
{
    if (Cell* cell = getCellByIndex(winIndex)) {
        cell->empty = true;
        cell->playing = false;
        cell->text.clear();
    }
}

PageManager::PageManager(IWindowAdapter* adapter) : m_adapter(adapter)
{
    if (!adapter) PLAYER_LOG("player", "NULL adapter point!\n\n");
    for (int key = 0; key <= 3; ++key) m_controlModes[key] = 0;
}

int PageManager::getUIControlMode(int key) const
{
    auto it = m_controlModes.find(key);
    return it == m_controlModes.end() ? 0 : it->second;
}

Cell& PageManager::getCellDataByPosition(int pos)
{
    if (pos < 0 || pos >= m_totalCells) return Page::unvalidCell();
    for (auto& [index, page] : m_pages)
        if (Cell* cell = page.getCellByPosition(pos)) return *cell;
    return Page::unvalidCell();
}

Cell& PageManager::getCellDataByIndex(int winIndex)
{
    for (auto& [index, page] : m_pages)
        if (Cell* cell = page.getCellByIndex(winIndex)) return *cell;
    return Page::unvalidCell();
}

int PageManager::getPageIndexByWinIndex(int winIndex)
{
    const int pos = getPositionByWinIndex(winIndex);
    if (pos < 0) return -1;
    return m_split ? pos / m_split : 0;
}

// While a cell is maximised, each position counts as a page of its own, so the selected position
// is the page number.
int PageManager::reportedPage()
{
    return m_maximised ? getPositionByWinIndex(m_selected) : m_curPage;
}

int PageManager::getCurrentPageIndex()
{
    return reportedPage();
}

bool PageManager::isNextPageExist()
{
    if (m_maximised) return getPositionByWinIndex(m_selected) + 1 < m_totalCells;
    return m_curPage + 1 < m_pageCount;
}

bool PageManager::isPrePageExist()
{
    if (m_maximised) return getPositionByWinIndex(m_selected) != 0;
    return m_curPage != 0;
}

int PageManager::initPageManager(int n)
{
    if (isFreezeMode()) return 0;
    // Restored first, with the old split still in place; this happens even when the new split is
    // then refused.
    if (m_maximised) maxOrRestore(getPositionByWinIndex(m_selected));
    if (!validSplit(n) || n == m_split) return 0;
    m_preSplit = m_split;
    m_split = n;
    m_prePage = m_curPage;
    int selectedPos = m_preSplit == 0 ? 0 : getPositionByWinIndex(m_selected);
    if (selectedPos < 0) selectedPos = 0;
    // The shown page follows the selection: position 5 is on page 1 with a split of 4 and on page
    // 0 with 9.
    m_curPage = selectedPos / n;
    // Rounded up so that the old positions still fit: 16 cells at 9 per page give 24 / 9 = 2 pages
    // and 18 cells. The first call, with no cells yet, still gets one page.
    m_pageCount = std::max(1, (n + m_totalCells - 1) / n);
    const int oldTotal = m_totalCells;
    m_totalCells = m_pageCount * n;

    std::map<int, Page> old;
    old.swap(m_pages);
    for (int i = 0; i < m_totalCells; ++i) {
        auto page = m_pages.try_emplace(i / n, n, i / n).first;
        if (i >= oldTotal) continue;
        // A swap may have carried the cell of position i onto another old page.
        for (auto& [index, oldPage] : old) {
            if (Cell* cell = oldPage.getCellByPosition(i)) {
                page->second.addCellData(*cell);
                break;
            }
        }
    }
    clearEmptyPage(false, false, false);
    return 1;
}

int PageManager::afterSetSplit()
{
    if (m_adapter) m_adapter->onSplitNumber(m_split, reportedPage(), m_preSplit, m_prePage);
    return 1;
}

// Only pages at the end go, since a page's number fixes its positions, and page 0 stays. record is
// passed on to a page turn, allEmptyOnly trims only if the whole grid is empty, and once takes one
// page at most.
void PageManager::clearEmptyPage(bool record, bool allEmptyOnly, bool once)
{
    if (allEmptyOnly)
        for (const auto& [index, page] : m_pages)
            if (!page.isDataEmpty()) return;
    while (m_pages.size() >= 2 && std::prev(m_pages.end())->second.isDataEmpty()) {
        m_pages.erase(std::prev(m_pages.end()));
        m_pageCount -= 1;
        m_totalCells = m_pageCount * m_split;
        if (once) break;
    }
    if (!m_pages.count(m_curPage)) switchToPage(0, true, record);
}

// The selection keeps its place within the page: with a split of 4, position 6 is place 2, so
// turning to page 3 selects position 14. While maximised, target is a position rather than a page.
void PageManager::switchToPage(int target, bool select, bool record)
{
    if (!m_maximised) {
        const int selectedPos = getPositionByWinIndex(m_selected);
        const int place = (selectedPos < 0 || m_split == 0) ? 0 : selectedPos % m_split;
        const int newPos = place + m_split * target;
        if (record) m_prePage = m_curPage;
        m_curPage = target;
        if (select) setSelectPosition(newPos, false, false);
        clearEmptyPage(record, false, true);
        if (m_adapter) m_adapter->doPageChange(m_curPage, m_prePage, getWinIndexByPosition(newPos), 0);
        return;
    }
    // Read before the selection moves, because the adapter is told this as the page it came from.
    const int before = getPositionByWinIndex(m_selected);
    if (record) m_prePage = m_curPage;
    // The normal page follows along, so that restoring shows the page of this position: target 9
    // with a split of 4 gives 2.
    m_curPage = m_split ? target / m_split : 0;
    if (select) setSelectPosition(target, false, false);
    clearEmptyPage(record, false, true);
    if (m_adapter) m_adapter->doPageChange(target, before, getWinIndexByPosition(target), 0);
}

int PageManager::switchPage(int page)
{
    // A page that does not exist was turned to, then trimmed away again
    // (two page changes, the first for window -1), and the turn was reported
    // as done while the grid stayed where it was: such a page is refused.
    const int limit = m_maximised ? m_totalCells : m_pageCount;
    if (page < 0 || page >= limit) return 0;
    switchToPage(page, true, true);
    return 1;
}

int PageManager::setSelectPosition(int pos, bool allowTurn, bool record)
{
    // A position before the grid would make window -1 the selection, which
    // no later lookup finds: it is refused like one past the grid.
    if (pos < 0 || pos >= m_totalCells) return 0;
    const int old = m_selected;
    const int oldPos = getPositionByWinIndex(old);
    m_selected = getWinIndexByPosition(pos);
    if (m_adapter) {
        m_adapter->onSelectWinIndexChange(m_selected, old);
        m_adapter->doShowFocusCell(pos);
    }
    // select is false because the selection is already made; switchToPage works the same position
    // out of it again.
    if (allowTurn && m_split && pos / m_split != oldPos / m_split) switchToPage(pos / m_split, false, record);
    if (!m_maximised && m_split != 1 && m_adapter) {
        auto page = m_pages.find(m_curPage);
        if (page != m_pages.end())
            for (const auto& [index, cell] : page->second.getAllCellData())
                if (cell.position != pos) m_adapter->doHideFocusCell(cell.position);
    }
    return 1;
}

void PageManager::maxOrRestore(int pos)
{
    // Taken before m_selected and m_maximised change, as both decide the number. Maximising
    // position 6 on page 1 reports a change from 1 to 6, and restoring it reports 6 to 1.
    const int previous = reportedPage();
    const int old = m_selected;
    m_selected = getWinIndexByPosition(pos);
    if (m_adapter) m_adapter->onSelectWinIndexChange(m_selected, old);
    if (m_maximised) {
        m_maximised = false;
        if (m_adapter) {
            m_adapter->doPageChange(m_curPage, previous, m_selected, 2);
            m_adapter->doResumeCell(pos);
        }
    } else {
        m_maximised = true;
        if (m_adapter) {
            m_adapter->doPageChange(getPositionByWinIndex(m_selected), previous, m_selected, 1);
            m_adapter->doMaxCell(pos);
        }
    }
}

int PageManager::toggleMaxCell(int pos)
{
    if (isFreezeMode()) {
        PLAYER_LOG("player", "is frezee mode!\n\n");
        return 0;
    }
    // A position that holds no window would make window -1 the selection.
    if (pos < 0 || pos >= m_totalCells) return 0;
    maxOrRestore(pos);
    return 1;
}

// A frozen or locked grid refuses in silence; the adapter hears onNomorePage only when there is no
// page before.
int PageManager::doPrePage()
{
    if (isFreezeMode() || getUIControlMode(kPageTurnLock) == 1) return 0;
    if (isPrePageExist()) {
        switchToPage(reportedPage() - 1, true, true);
        return 1;
    }
    if (m_adapter) m_adapter->onNomorePage(true);
    return 0;
}

int PageManager::doNextPage()
{
    if (isFreezeMode() || getUIControlMode(kPageTurnLock) == 1) return 0;
    if (isNextPageExist()) {
        switchToPage(reportedPage() + 1, true, true);
        return 1;
    }
    if (m_adapter) m_adapter->onNomorePage(false);
    return 0;
}

// Pages are appended until one holds the window: in an unswapped grid of one page of 4, window 9
// adds pages 1 and 2 and is found on page 2.
int PageManager::addCellData(int winIndex)
{
    // Without a split, or for a window no split can hold, pages would be
    // appended without end.
    if (m_split <= 0 || winIndex < 0) return 0;
    for (;;) {
        for (auto& [index, page] : m_pages) {
            if (Cell* cell = page.getCellByIndex(winIndex)) {
                cell->empty = false;
                cell->playing = true;
                return 1;
            }
        }
        m_pages.try_emplace(m_pageCount, m_split, m_pageCount);
        m_totalCells += m_split;
        m_pageCount += 1;
    }
}

int PageManager::removeCellData(int winIndex)
{
    for (auto& [index, page] : m_pages) {
        if (page.contain(winIndex)) {
            page.delCellData(winIndex);
            // Pages go only once the whole grid is empty, so other windows keep their places.
            // Trimming may erase the page the loop stands on, so the method returns right after
            // it.
            clearEmptyPage(true, true, false);
            return 1;
        }
    }
    return 0;
}

void PageManager::clearAllPage()
{
    if (m_maximised) maxOrRestore(getPositionByWinIndex(m_selected));
    m_prePage = m_curPage;
    m_curPage = 0;
    m_pages.clear();
    m_pages.try_emplace(0, m_split, 0);
    m_pageCount = 1;
    m_totalCells = m_split;
    // The fresh page holds windows 0 to m_split - 1; a selection beyond that is gone and falls
    // back to position 0.
    if (m_selected >= m_split) setSelectPosition(0, true, false);
}

int PageManager::doSwapCell(int pos1, int pos2)
{
    Cell* a = nullptr;
    Cell* b = nullptr;
    if (pos1 >= 0 && pos1 < m_totalCells && pos2 >= 0 && pos2 < m_totalCells) {
        for (auto& [index, page] : m_pages) {
            if (!a) a = page.getCellByPosition(pos1);
            if (!b) b = page.getCellByPosition(pos2);
        }
    }
    // A position outside the grid reads as the invalid cell, which is empty.
    if ((!a || a->empty) && (!b || b->empty)) {
        PLAYER_LOG("player", "source[%d], target[%d], is empty\n\n", pos1, pos2);
        return 0;
    }
    // Swapping a window with the invalid cell gave the window position -1:
    // it was lost from the grid. Such a swap is refused.
    if (!a || !b) return 0;
    a->swapPos(*b);
    return 1;
}

// The selection moves before the adapter is asked, so it stays even if the adapter takes the press
// over by answering true.
int PageManager::onLongClickBegin(int pos, float x, float y)
{
    const int old = m_selected;
    const int window = getWinIndexByPosition(pos);
    m_selected = window;
    if (m_adapter) {
        m_adapter->onSelectWinIndexChange(window, old);
        if (m_adapter->onLongClickMoveBegin(window, x, y)) return 0;
    }
    if (isFreezeMode() || getUIControlMode(kLongPressIdle) == 0 || getUIControlMode(kLongPressBusy) != 0) return 0;
    // Cleared for the length of the press; onLongClickMoveEnd expects 0 and sets it back to 1.
    m_controlModes[kLongPressIdle] = 0;
    return 1;
}

int PageManager::onLongClickMoving(int pos, float x, float y)
{
    const int window = getWinIndexByPosition(pos);
    return m_adapter && m_adapter->onLongClickMoving(window, x, y) ? 0 : 1;
}

int PageManager::onLongClickMoveEnd(int pos, float x, float y)
{
    const int window = getWinIndexByPosition(pos);
    if (m_adapter && m_adapter->onLongClickMoveEnd(window, x, y)) return 0;
    if (isFreezeMode() || getUIControlMode(kLongPressIdle) != 0 || getUIControlMode(kLongPressBusy) != 0) return 0;
    m_controlModes[kLongPressIdle] = 1;
    return 1;
}

int PageManager::setPTZMode(int winIndex, bool flag)
{
    Cell& cell = getCellDataByIndex(winIndex);
    if (cell.position < 0) return 0;
    cell.ptz = flag;
    // ptz and eptz exclude each other, but clearing one does not set the other.
    if (flag) cell.eptz = false;
    return 1;
}

int PageManager::setEPTZMode(int winIndex, bool flag)
{
    Cell& cell = getCellDataByIndex(winIndex);
    if (cell.position < 0) return 0;
    cell.eptz = flag;
    if (flag) cell.ptz = false;
    return 1;
}

int PageManager::setFishEyeMode(int winIndex, bool flag)
{
    Cell& cell = getCellDataByIndex(winIndex);
    if (cell.position < 0) return 0;
    cell.fishEye = flag;
    return 1;
}

int PageManager::setPlayingFlag(int winIndex, bool value)
{
    Cell& cell = getCellDataByIndex(winIndex);
    if (cell.position < 0) return 0;
    cell.playing = value;
    // A false value leaves empty alone: a stopped window stays occupied until removeCellData or
    // clearAllPage.
    if (value) cell.empty = false;
    return 1;
}

int PageManager::setToolbarText(int winIndex, const char* text)
{
    Cell& cell = getCellDataByIndex(winIndex);
    if (cell.position < 0) return 0;
    cell.text = text ? text : "";
    // Sent by position, not by window index. The pointer leads into the cell's own text and is
    // good only until that changes.
    if (m_adapter) m_adapter->doSetToolbarText(cell.position, cell.text.c_str());
    return 1;
}

}  // namespace Video
}  // namespace Mobile
}  // namespace Talvo
