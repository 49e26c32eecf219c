/*
 * Forwards plain C calls to the PageManager behind an opaque handle. initVideoWindow creates the
 * model, the calls after it pass its handle back, and uninitVideoWindow deletes it. The functions
 * that use the model test the handle first and answer a null one with 0, -1 or a null pointer,
 * depending on the function. Flags cross the boundary as int: any nonzero input counts as true.
 */
#include "components/player/WindowAdapter.h"

#include "components/player/PageModel.h"

using Talvo::Mobile::Video::Cell;
using Talvo::Mobile::Video::PageManager;

namespace {
// The cast checks nothing at run time: the handle must be one that initVideoWindow returned and
// that has not been deleted yet.
PageManager* pm(void* handle)
{
    return static_cast<PageManager*>(handle);
}
}  // namespace

extern "C" {

void* initVideoWindow(Talvo::Mobile::IWindowAdapter* adapter)
{
    return new PageManager(adapter);
}

void uninitVideoWindow(void* handle)
{
    // A null handle is harmless here, as deleting a null pointer does nothing.
    delete pm(handle);
}

int getUIControlMode(int key, void* h)
{
    return h ? pm(h)->getUIControlMode(key) : 0;
}
int setUIControlMode(int key, int value, void* h)
{
    if (!h) return 0;
    pm(h)->setUIControlMode(key, value);
    // 1 says only that there was a model to pass the value to; it does not tell whether the mode
    // changed.
    return 1;
}
int setFreezeMode(int value, void* h)
{
    return setUIControlMode(PageManager::kFreeze, value, h);
}
int isFreezeMode(void* h)
{
    return h && pm(h)->isFreezeMode() ? 1 : 0;
}
int getTotalPageNumber(void* h)
{
    return h ? pm(h)->getTotalPageNumber() : 0;
}
int getCurrentPageIndex(void* h)
{
    return h ? pm(h)->getCurrentPageIndex() : 0;
}
int getSplitNumber(void* h)
{
    return h ? pm(h)->getSplitNumber() : 0;
}
int getWinIndexByPostion(int pos, void* h)
{
    return h ? pm(h)->getWinIndexByPosition(pos) : -1;
}
int getPositionByWinIndex(int index, void* h)
{
    return h ? pm(h)->getPositionByWinIndex(index) : -1;
}
int getPageIndexByWinIndex(int index, void* h)
{
    return h ? pm(h)->getPageIndexByWinIndex(index) : -1;
}
int isMaxingCell(void* h)
{
    return h && pm(h)->isMaxingCell() ? 1 : 0;
}
int getMaxingCellWinIndex(void* h)
{
    return h ? pm(h)->getMaxingCellWinIndex() : -1;
}
int getSelectWinIndex(void* h)
{
    return h ? pm(h)->getSelectWinIndex() : 0;
}
int isWinIndexPlaying(int index, void* h)
{
    return h && pm(h)->getCellDataByIndex(index).playing ? 1 : 0;
}
// This query and the two after it find the cell by position, while isWinIndexPlaying goes by
// window index. getWinIndexByPostion and getPositionByWinIndex convert between the two.
int isPTZEnable(int pos, void* h)
{
    return h && pm(h)->getCellDataByPosition(pos).ptz ? 1 : 0;
}
int isEPTZEnable(int pos, void* h)
{
    return h && pm(h)->getCellDataByPosition(pos).eptz ? 1 : 0;
}
int isEnableFishEye(int pos, void* h)
{
    return h && pm(h)->getCellDataByPosition(pos).fishEye ? 1 : 0;
}
int setPTZMode(int index, int flag, void* h)
{
    return h ? pm(h)->setPTZMode(index, flag != 0) : 0;
}
int setEPTZMode(int index, int flag, void* h)
{
    return h ? pm(h)->setEPTZMode(index, flag != 0) : 0;
}
int setFishEyeMode(int index, int flag, void* h)
{
    return h ? pm(h)->setFishEyeMode(index, flag != 0) : 0;
}
int setPlayingFlag(int index, int value, void* h)
{
    return h ? pm(h)->setPlayingFlag(index, value != 0) : 0;
}
const char* getToolbarText(int index, void* h)
{
    if (!h) return nullptr;
    Cell& cell = pm(h)->getCellDataByIndex(index);
    // A negative position marks a cell that has no text to give. Otherwise the pointer leads into
    // the cell's own string, so copy the text before anything changes or removes that cell.
    return cell.position < 0 ? nullptr : cell.text.c_str();
}
int setToolbarText(int index, const char* text, void* h)
{
    return h ? pm(h)->setToolbarText(index, text) : 0;
}
int isNextPageExist(void* h)
{
    return h && pm(h)->isNextPageExist() ? 1 : 0;
}
int isPrePageExist(void* h)
{
    return h && pm(h)->isPrePageExist() ? 1 : 0;
}
int onClick(int pos, void* h)
{
    return h ? pm(h)->setSelectPosition(pos, true, true) : 0;
}
int onDBClick(int pos, void* h)
{
    return h ? pm(h)->toggleMaxCell(pos) : 0;
}
int onMaxWindow(int pos, void* h)
{
    return h ? pm(h)->toggleMaxCell(pos) : 0;
}
// Maximise, resume and double click all make the same toggleMaxCell call, so the model's current
// state decides the outcome, not the function chosen.
int onResumeWindow(int pos, void* h)
{
    return h ? pm(h)->toggleMaxCell(pos) : 0;
}
int onLongClickBegin(int pos, float x, float y, void* h)
{
    return h ? pm(h)->onLongClickBegin(pos, x, y) : 0;
}
int onLongClickMoving(int pos, float x, float y, void* h)
{
    return h ? pm(h)->onLongClickMoving(pos, x, y) : 0;
}
int onLongClickMoveEnd(int pos, float x, float y, void* h)
{
    return h ? pm(h)->onLongClickMoveEnd(pos, x, y) : 0;
}
// The three zoom calls leave the model untouched and answer 1 even for a null handle.
int onEZoomBegin(int, void*)
{
    return 1;
}
int onEZooming(int, float, void*)
{
    return 1;
}
int onEZoomEnd(int, void*)
{
    return 1;
}
int doSwapCell(int pos1, int pos2, void* h)
{
    return h ? pm(h)->doSwapCell(pos1, pos2) : 0;
}
int addCamera(int index, void* h)
{
    return h ? pm(h)->addCellData(index) : 0;
}
int removeCamera(int index, void* h)
{
    return h ? pm(h)->removeCellData(index) : 0;
}
int clearCamera(void* h)
{
    if (!h) return 0;
    pm(h)->clearAllPage();
    return 1;
}
int doPrePageTask(void* h)
{
    return h ? pm(h)->doPrePage() : 0;
}
int doNextPageTask(void* h)
{
    return h ? pm(h)->doNextPage() : 0;
}
int onPreSetSpllitWindow(int split, void* h)
{
    return h ? pm(h)->initPageManager(split) : 0;
}
// The split argument is ignored: the number reaches the model only through onPreSetSpllitWindow.
int onAfterSetSpllitWindow(int, void* h)
{
    return h ? pm(h)->afterSetSplit() : 0;
}
int switchPage(int page, void* h)
{
    return h ? pm(h)->switchPage(page) : 0;
}

}  // extern "C"
