/*
 * Builds one view per thumbnail from the source and arranges the views in evenly spaced columns.
 * reloadData() creates the cells with their gestures, and placeCells() alone decides positions and
 * scroll size, so a layout pass can move the cells without asking for pictures or names again. The
 * source is held weakly and looked up at each use. A change through setLandscape() shows at the
 * next layout or reload.
 */
#include "app/live/EmapThumbsView.h"

#include <algorithm>

#include "platform/ui/Font.h"

namespace talvo::app {

namespace ui = platform::ui;

EmapThumbsView::EmapThumbsView(ui::Rect frame) : ui::ScrollView(frame)
{
    setAlwaysBounceVertical(true);
}

void EmapThumbsView::reloadData()
{
    // The old cells leave the view before the source is checked, so a reload without a source
    // empties the grid.
    for (auto& cell : m_cells) cell->removeFromSuperview();
    m_cells.clear();
    auto* source = m_source.get();
    if (!source) return;
    const long count = source->numberOfThumbs();
    const ui::Size size = source->sizeOfThumb();
    for (long i = 0; i < count; ++i) {
        auto cell = std::make_shared<ui::View>(ui::Rect(0, 0, size.width, size.height));
        cell->setTag(kCellTagBase + static_cast<int>(i));
        // The label takes its 20 points out of the cell height: a cell 110 high has a picture of
        // 90 with the name below it.
        auto picture = std::make_shared<ui::ImageView>(ui::Rect(0, 0, size.width, size.height - kLabelHeight));
        picture->setContentMode(ui::ContentMode::ScaleAspectFit);
        picture->setImage(source->thumbImageForIndex(i));
        picture->setTag(kImageTag);
        cell->addSubview(picture);
        auto label = std::make_shared<ui::Label>(ui::Rect(0, size.height - kLabelHeight, size.width, kLabelHeight));
        label->setText(source->thumbLableForIndex(i));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(ui::Font::systemFontOfSize(14));
        label->setBackgroundColor(ui::Color::clearColor());
        label->setTag(kLabelTag);
        cell->addSubview(label);
        // The gestures belong to cells this view owns, hence the weak pointer. The index is
        // captured by value and stays right because a reload replaces the cells together with
        // their gestures.
        std::weak_ptr<ui::View> weakSelf = sharedView();
        auto tap = std::make_shared<ui::TapGestureRecognizer>([weakSelf, i](ui::GestureRecognizer& g) {
            auto self = std::dynamic_pointer_cast<EmapThumbsView>(weakSelf.lock());
            if (self && g.state() == ui::GestureRecognizer::Recognized && self->m_source)
                self->m_source->thumbsViewController_didSelectThumbAtIndex(*self, i);
        });
        auto press = std::make_shared<ui::LongPressGestureRecognizer>([weakSelf, i](ui::GestureRecognizer& g) {
            auto self = std::dynamic_pointer_cast<EmapThumbsView>(weakSelf.lock());
            // Reacts when the press begins, so it is reported once while the finger is still down
            // and not again as the gesture moves or ends.
            if (self && g.state() == ui::GestureRecognizer::State::Began && self->m_source)
                self->m_source->thumbsViewController_didLongpressThumbAtIndex(*self, i);
        });
        cell->addGestureRecognizer(tap);
        cell->addGestureRecognizer(press);
        addSubview(cell);
        m_cells.push_back(std::move(cell));
    }
    placeCells();
}

void EmapThumbsView::layoutSubviews()
{
    ui::ScrollView::layoutSubviews();
    placeCells();
}

void EmapThumbsView::placeCells()
{
    auto* source = m_source.get();
    if (!source || m_cells.empty()) {
        setContentSize(bounds().size);
        return;
    }
    // At least one column, since the count is a divisor below.
    const long columns =
        std::max(1L, m_landscape ? source->numberOfColumnsForLandscape() : source->numberOfColumnsForPortrait());
    const ui::Size size = source->sizeOfThumb();
    // Free width is shared between the columns and both edges: 320 with three cells of 90 gives 50
    // / 4 = 12.5. Cells too wide for the view get a gap of 0 and run past the right edge.
    const double gap = std::max(0.0, (bounds().width() - columns * size.width) / (columns + 1));
    double bottom = 0;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        // Cells fill row by row: with three columns, index 4 lands in row 1, column 1.
        const long row = static_cast<long>(i) / columns, column = static_cast<long>(i) % columns;
        const ui::Rect frame(gap + column * (size.width + gap), gap + row * (size.height + gap), size.width,
                             size.height);
        m_cells[i]->setFrame(frame);
        // Cells come in row order, so the last one leaves the lower edge of the lowest row here,
        // with one gap beneath it.
        bottom = frame.y() + frame.height() + gap;
    }
    setContentSize({bounds().width(), std::max(bottom, bounds().height())});
}

}  // namespace talvo::app
