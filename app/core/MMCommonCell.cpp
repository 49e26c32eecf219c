/*
 * Draws a cell's separators in two stages: a line view is created at most once per cell, on the
 * first draw with its flag set, then its visibility or frame is set again at every draw, because a
 * reused cell can move to another row. cellWithType picks the class, and the virtual draw lets the
 * detail cell add to this one.
 */
#include "app/core/MMCommonCell.h"

#include "app/core/MMDeviceDetailTypeCell.h"
#include "app/core/Palette.h"

namespace talvo::app {

namespace ui = platform::ui;

std::shared_ptr<MMCommonCell> MMCommonCell::cellWithType(int type, ui::TableViewCellStyle style,
                                                         std::string reuseIdentifier)
{
    if (type == 1) return std::make_shared<MMDeviceDetailTypeCell>(style, std::move(reuseIdentifier));
    return std::make_shared<MMCommonCell>(style, std::move(reuseIdentifier));
}

void MMCommonCell::cellDraw_inTableView(ui::IndexPath indexPath, ui::TableView& table)
{
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const double h = table.rectForRowAtIndexPath(indexPath).size.height;
    const double w = frame().size.width;
    if (m_hasTopLine) {
        if (!m_topLine) {
            m_topLine = std::make_shared<ui::View>(ui::Rect(0, 0, w, 1));
            m_topLine->setBackgroundColor(MMColor::separtorlineColor());
            m_topLine->setTag(1000);
            m_topLine->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
            addSubview(m_topLine);
        }
        m_topLine->setHidden(indexPath.row != 0);
    }
    if (m_hasBottomLine) {
        // The line fills the row's last point: a height of 44 gives y = 43.
        const double y = static_cast<float>(h) - 1.0f;
        if (!m_bottomLine) {
            m_bottomLine = std::make_shared<ui::View>(ui::Rect(15, y, w - 15, 1));
            m_bottomLine->setBackgroundColor(MMColor::separtorlineColor());
            m_bottomLine->setTag(1001);
            m_bottomLine->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
            addSubview(m_bottomLine);
        }
        const bool last = indexPath.row == table.numberOfRowsInSection(indexPath.section) - 1;
        // With w = 320, an inner row's line runs from 15 for 305 points; the last row's, such as
        // row 2 of 3, runs from 0 for 320.
        m_bottomLine->setFrame(last ? ui::Rect(0, y, w, 1) : ui::Rect(15, y, w - 15, 1));
    }
}

}  // namespace talvo::app
