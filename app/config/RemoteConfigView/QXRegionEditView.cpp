/*
 * Draws the region grid and turns drags into cell changes. A touch fixes one corner of a selection
 * rectangle, movement stretches it, and lifting the finger hides it and passes both corners to
 * applyDrag. That writes 1 or 0 into pRegionCell by mode and asks for a redraw, in which drawRect
 * shades the zero cells. Drawing and touch both derive the cell size from the current bounds, so
 * they agree at whatever size the view is given.
 */
#include "app/config/RemoteConfigView/QXRegionEditView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Event.h"
#include "platform/ui/Graphics.h"

namespace talvo::app {

namespace ui = platform::ui;

namespace {

const ui::Color kLineColour(150 / 255.0, 150 / 255.0, 112 / 255.0, 1);
ui::Color selectionColour(double alpha) { return ui::Color(229 / 255.0, 171 / 255.0, 106 / 255.0, alpha); }

}  // namespace

std::shared_ptr<QXRegionEditView> QXRegionEditView::initWithFrame(ui::Rect frame, int rows, int columns)
{
    // Only too large a grid is refused; zero or negative counts pass and SetRow raises them to 1.
    if (rows > kMaxCells || columns > kMaxCells) return nullptr;
    auto view = std::make_shared<QXRegionEditView>(frame);
    view->SetRow(rows, columns);
    return view;
}

QXRegionEditView::QXRegionEditView(ui::Rect frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clearColor());
    m_editView = std::make_shared<ui::View>(ui::Rect(20, 20, 1, 1));
    m_editView->setBackgroundColor(selectionColour(0.7));
    m_editView->setHidden(true);
    // Keeps the rectangle from taking touches meant for the grid beneath it.
    m_editView->setUserInteractionEnabled(false);
    addSubview(m_editView);
}

void QXRegionEditView::SwitchMode(int mode)
{
    m_mode = mode;
    // Move mode turns interaction off, so it must come back on first; otherwise drawing after a
    // move would receive no touches.
    setUserInteractionEnabled(true);
    if (mode == kDraw) m_editView->setBackgroundColor(selectionColour(0.2));
    else if (mode == kErase) m_editView->setBackgroundColor(ui::Color(0, 0, 0, 0.8));
    else if (mode == kMove) setUserInteractionEnabled(false);
}

void QXRegionEditView::SetRow(int rows, int columns)
{
    // Changes only how many cells are shown and editable. Bytes beyond the new limits stay in
    // pRegionCell.
    m_rows = std::clamp(rows, 1, kMaxCells);
    m_cols = std::clamp(columns, 1, kMaxCells);
    setNeedsDisplay();
}

void QXRegionEditView::drawRect(const ui::Rect&)
{
    ui::GraphicsContext* g = ui::currentContext();
    if (!g) return;
    const ui::Rect b = bounds();
    // A 310 by 260 view with 20 rows and 20 columns has cells 15.5 wide and 13 high.
    const double cw = b.width() / m_cols, ch = b.height() / m_rows;
    g->setLineWidth(0.5);
    const auto lines = [&](const ui::Color& colour, double shift) {
        g->setStrokeColor(colour);
        g->beginPath();
        for (int i = 0; i < m_cols; ++i) {
            g->moveTo(i * cw + shift, 0);
            g->addLineTo(i * cw + shift, b.height());
        }
        g->strokePath();
    };
    const auto rowLines = [&](const ui::Color& colour, double shift) {
        g->setStrokeColor(colour);
        g->beginPath();
        for (int j = 0; j < m_rows; ++j) {
            g->moveTo(0, j * ch + shift);
            g->addLineTo(b.width(), j * ch + shift);
        }
        g->strokePath();
    };
    lines(kLineColour, 0);
    lines(ui::Color::whiteColor(), 1);
    rowLines(kLineColour, 0);
    rowLines(ui::Color::whiteColor(), 1);
    // Cells outside the region are shaded; the video shows through the rest.
    g->setFillColor(ui::Color(0, 0, 0, 0.8));
    // Shading comes after the lines and so darkens them too in the excluded cells. Nonzero bytes
    // all count as inside the region.
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_cols; ++c)
            if (pRegionCell[r][c] == 0) g->fillRect(ui::Rect(c * cw, r * ch, cw, ch));
}

void QXRegionEditView::touchesBegan(const ui::TouchSet& touches, ui::Event*)
{
    if (touches.empty() || m_mode == kMove) return;
    firstTouch = touches.front()->locationInView(this);
    m_editView->setFrame(ui::Rect(firstTouch.x, firstTouch.y, 1, 1));
    m_editView->setHidden(false);
}

void QXRegionEditView::touchesMoved(const ui::TouchSet& touches, ui::Event*)
{
    if (touches.empty() || m_mode == kMove) return;
    const ui::Point p = touches.front()->locationInView(this);
    // Taking the smaller coordinate as origin lets a drag run up or left: from (100, 80) to (60,
    // 120) gives a 40 by 40 frame at (60, 80). The size never falls below 1, so the rectangle
    // stays visible.
    m_editView->setFrame(ui::Rect(std::min(p.x, firstTouch.x), std::min(p.y, firstTouch.y),
                                  std::max(1.0, std::fabs(p.x - firstTouch.x)), std::max(1.0, std::fabs(p.y - firstTouch.y))));
}

void QXRegionEditView::touchesEnded(const ui::TouchSet& touches, ui::Event*)
{
    // Hidden before the early return, so the rectangle cannot stay on screen when nothing is
    // applied. A plain tap gives two equal points and changes one cell.
    m_editView->setHidden(true);
    if (touches.empty() || m_mode == kMove) return;
    applyDrag(firstTouch, touches.front()->locationInView(this));
}

void QXRegionEditView::touchesCancelled(const ui::TouchSet&, ui::Event*)
{
    m_editView->setHidden(true);
}

void QXRegionEditView::applyDrag(ui::Point from, ui::Point to)
{
    if (m_mode != kDraw && m_mode != kErase) return;
    const ui::Rect b = bounds();
    const double cw = b.width() / m_cols, ch = b.height() / m_rows;
    // A view without area has no cell size to divide by; the negated form also stops NaN.
    if (!(cw > 0) || !(ch > 0)) return;
    // Quotients cut toward zero: a point less than a cell above or left of
    // the grid still reaches row or column 0.
    const auto cell = [](double v, double size) { return long(std::trunc(v / size)); };
    // With cells 15.5 wide, a drag from x 40 to x 100 gives columns 2 to 6. Both ends are
    // included, so a partly covered cell changes whole.
    const long r0 = cell(std::min(from.y, to.y), ch), r1 = cell(std::max(from.y, to.y), ch);
    const long c0 = cell(std::min(from.x, to.x), cw), c1 = cell(std::max(from.x, to.x), cw);
    const uint8_t value = m_mode == kDraw ? 1 : 0;
    // The bounds keep writes inside the shown grid: with 20 columns, a drag reaching column 25
    // stops at 19, and one lying wholly to the right changes nothing.
    for (long r = std::max(0L, r0); r <= std::min(long(m_rows) - 1, r1); ++r)
        for (long c = std::max(0L, c0); c <= std::min(long(m_cols) - 1, c1); ++c) pRegionCell[r][c] = value;
    setNeedsDisplay();
}

}  // namespace talvo::app
