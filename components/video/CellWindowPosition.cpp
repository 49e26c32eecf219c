/*
 * Turns a split and a position into the rectangle that the cell takes inside its parent. The split
 * is stored first by initCellWindowPosition, and getCellWindowRect picks the layout from it. The
 * 4, 9 and 16 splits share one k-by-k computation, while the six-cell layout is read from a table
 * over a 3-by-3 grid. Only the split is kept, so each call works from the parent it is given.
 */
#include "components/video/CellWindowPosition.h"

#include "components/video/VideoLog.h"

namespace Talvo {
namespace Mobile {

namespace {

// Position p of a k-by-k grid: the unit sizes narrowed to float, their
// multiples formed in float and widened back.
ui::Rect gridCell(int k, int col, int row, int cols, int rows, const ui::Rect& parent)
{
    const float w = static_cast<float>(parent.width() / k);
    const float h = static_cast<float>(parent.height() / k);
    return ui::Rect(static_cast<double>(static_cast<float>(col) * w), static_cast<double>(static_cast<float>(row) * h),
                    static_cast<double>(static_cast<float>(cols) * w),
                    static_cast<double>(static_cast<float>(rows) * h));
}

ui::Rect squareGrid(int k, int position, const ui::Rect& parent, const char* error)
{
    // Valid positions run from 0 to k * k - 1; anything else gives the empty rectangle and prints
    // the caller's own error text.
    if (position < 0 || position >= k * k) {
        detail::videoLine(error);
        return {};
    }
    // Positions run row by row. With k 3, position 5 is column 2 of row 1, so a 300 by 150 parent
    // gives x 200, y 50, width 100, height 50.
    return gridCell(k, position % k, position / k, 1, 1, parent);
}

}  // namespace

CellWindowPosition& CellWindowPosition::initCellWindowPosition(int split)
{
    mCellNumber = split;
    return *this;
}

ui::Rect CellWindowPosition::getCellWindowRect(int position, const ui::Rect& parent) const
{
    // Before a split is set the number is 0, which also ends in the empty rectangle.
    switch (mCellNumber) {
    case 1: return getOneCellWindowRect(parent);
    case 4: return getFourCellWindowRect(position, parent);
    case 6: return getSixCellWindowRect(position, parent);
    case 9: return getNineCellWindowRect(position, parent);
    case 16: return getSixteenCellWindowRect(position, parent);
    default: return {};
    }
}

ui::Rect CellWindowPosition::getOneCellWindowRect(const ui::Rect& parent) const
{
    return ui::Rect(0, 0, parent.width(), parent.height());
}

ui::Rect CellWindowPosition::getFourCellWindowRect(int position, const ui::Rect& parent) const
{
    return squareGrid(2, position, parent, "getFourCellWindowRect error");
}

ui::Rect CellWindowPosition::getNineCellWindowRect(int position, const ui::Rect& parent) const
{
    return squareGrid(3, position, parent, "getNineCellWindowRect error");
}

ui::Rect CellWindowPosition::getSixteenCellWindowRect(int position, const ui::Rect& parent) const
{
    return squareGrid(4, position, parent, "getSixteenCellWindowRect error");
}

ui::Rect CellWindowPosition::getSixCellWindowRect(int position, const ui::Rect& parent) const
{
    // The large cell at the top left, then down the right column and along
    // the bottom row from the left.
    static const int kCells[6][4] = {{0, 0, 2, 2}, {2, 0, 1, 1}, {2, 1, 1, 1},
                                     {0, 2, 1, 1}, {1, 2, 1, 1}, {2, 2, 1, 1}};
    if (position < 0 || position >= 6) {
        detail::videoLine("getSixCellWindowRect error");
        return {};
    }
    const int* c = kCells[position];
    // The row holds column, row, columns and rows. In a 300 by 300 parent, position 0 is 200 by
    // 200 at the origin and position 3 is 100 by 100 at (0, 200).
    return gridCell(3, c[0], c[1], c[2], c[3], parent);
}

}  // namespace Mobile
}  // namespace Talvo
