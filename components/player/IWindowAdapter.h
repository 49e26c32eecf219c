// What the page model asks of the video grid whenever something visible must
// change. The grid implements it; every operation answers a bool, and only the
// three long-press answers are read.
#pragma once

namespace Talvo {
namespace Mobile {

class IWindowAdapter {
public:
    virtual ~IWindowAdapter() = default;
    virtual bool doMaxCell(int pos) = 0;
    virtual bool doResumeCell(int pos) = 0;
    virtual bool doShowFocusCell(int pos) = 0;
    virtual bool doHideFocusCell(int pos) = 0;
    virtual bool doShowPTZPic(int a, int b) = 0;
    virtual bool doSetToolbarText(int pos, const char* text) = 0;
    virtual bool doResetCellPosition(int a, int b) = 0;
    // type: 0 page change, 1 maximise, 2 restore.
    virtual bool doPageChange(int page, int prePage, int winIndex, int type) = 0;
    virtual bool onLongClickMoveBegin(int winIndex, float x, float y) = 0;
    virtual bool onLongClickMoving(int winIndex, float x, float y) = 0;
    virtual bool onLongClickMoveEnd(int winIndex, float x, float y) = 0;
    virtual bool onMoveWindowBegin(int winIndex) = 0;
    virtual bool onSplitNumber(int split, int page, int preSplit, int prePage) = 0;
    virtual bool onSelectWinIndexChange(int newIndex, int oldIndex) = 0;
    // true: there is no page before; false: there is no page after.
    virtual bool onNomorePage(bool noPrevious) = 0;
};

}  // namespace Mobile
}  // namespace Talvo
