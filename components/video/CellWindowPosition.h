// The rectangles of the cell positions of one page for a split of 1, 4, 6,
// 9 or 16 cells, relative to the parent's own coordinates (its origin plays
// no part). Unit sizes are narrowed to single precision as the layout has
// always done, so neighbouring cells meet exactly.
#pragma once
#ifndef TALVO_INSIDE_components_video
#error "components_video keeps this header to itself: include components/video/PlayWindow.h"
#endif

#include "platform/ui/Geometry.h"

namespace Talvo {
namespace Mobile {

namespace ui = ::talvo::platform::ui;

class CellWindowPosition {
public:
    CellWindowPosition& initCellWindowPosition(int split);
    int cellNumber() const { return mCellNumber; }

    // The empty rectangle for a split other than 1, 4, 6, 9 and 16, and,
    // with a diagnostic line, for a position outside its split.
    ui::Rect getCellWindowRect(int position, const ui::Rect& parent) const;
    ui::Rect getOneCellWindowRect(const ui::Rect& parent) const;
    ui::Rect getFourCellWindowRect(int position, const ui::Rect& parent) const;
    ui::Rect getSixCellWindowRect(int position, const ui::Rect& parent) const;
    ui::Rect getNineCellWindowRect(int position, const ui::Rect& parent) const;
    ui::Rect getSixteenCellWindowRect(int position, const ui::Rect& parent) const;

private:
    int mCellNumber = 0;
};

}  // namespace Mobile
}  // namespace Talvo
