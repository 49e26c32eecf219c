/*
 * Lays thumbnails out as a grid on a plain table, each table row holding one line of them.
 * reloadData asks the data source for the counts and type and works out the rows; the table then
 * asks for cells, which fetch pictures and labels by thumbnail index. Taps and long presses travel
 * back with that index to the delegate. Row count, cell contents and index checks all rest on the
 * numbers stored by the last reloadData, so a change in the source shows only after another call.
 */
#include "app/live/QXThumbsViewController.h"

#include <algorithm>

#include "app/core/Palette.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

bool gridOnTablet()
{
    return fd::Device::userInterfaceIdiom() == fd::Idiom::Tablet;
}

// One row of the grid: its thumbnails placed across the row's width with
// equal gaps beside and between them, each below the row's top spacing.
class ThumbsRowCell : public ui::TableViewCell {
public:
    // At least one column is kept, so the gap is never worked out for an empty line.
    ThumbsRowCell(ui::Size thumbSize, long columns)
        : ui::TableViewCell(ui::TableViewCellStyle::Default, "thumbviewCell"),
          m_thumbSize(thumbSize),
          m_columns(std::max(1L, columns))
    {
        setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }

    void addThumb(std::shared_ptr<ui::View> thumb)
    {
        contentView().addSubview(thumb);
        m_thumbs.push_back(std::move(thumb));
        // Places all thumbs again, which is harmless because positions depend only on the bounds,
        // the column count and the order of adding.
        placeThumbs();
    }

    void layoutSubviews() override
    {
        ui::TableViewCell::layoutSubviews();
        // Runs after the base class, whose layout may have changed the content view, and follows a
        // new row width.
        placeThumbs();
    }

private:
    void placeThumbs()
    {
        const ui::Rect content = contentView().frame();
        // The content view is stretched to the full row, since the gaps are worked out from the
        // cell's bounds; in a narrower one the thumbs would sit off centre.
        contentView().setFrame(ui::Rect{0, content.origin.y, bounds().width(), content.height()});
        const double w = m_thumbSize.width;
        const double n = static_cast<double>(m_columns);
        // The free width is shared among n + 1 gaps: 320 wide with four thumbs of 75 leaves 20, so
        // each gap is 4 and the thumbs start at 4, 83, 162 and 241. Thumbs too wide for the row
        // get no gap and run past its edge. The full column count is used even in a short last
        // row, so its thumbs line up with those above.
        const double gap = std::max(0.0, (bounds().width() - n * w) / (n + 1));
        for (size_t c = 0; c < m_thumbs.size(); ++c)
            m_thumbs[c]->setFrame(ui::Rect{gap + static_cast<double>(c) * (w + gap),
                                           QXThumbsViewController::thumbSpacing(), w,
                                           m_thumbSize.height + QXThumbsViewController::labelHeight()});
    }

    ui::Size m_thumbSize;
    long m_columns;
    std::vector<std::shared_ptr<ui::View>> m_thumbs;
};

}  // namespace

QXThumbsViewController::QXThumbsViewController(QXThumbsViewControllerDataSource* dataSource,
                                               QXThumbsViewControllerDelegate* delegate)
    : m_dataSource(dataSource),
      m_delegate(delegate)
{}

QXThumbsViewController::~QXThumbsViewController()
{
    detachTable(m_table);
}

double QXThumbsViewController::thumbSpacing()
{
    return gridOnTablet() ? 28 : 14;
}

double QXThumbsViewController::labelHeight()
{
    return gridOnTablet() ? 30 : 20;
}

// The source's size wins when it gives one, with negative sides raised to zero; otherwise a square
// is used, 125 on a tablet and 75 elsewhere.
ui::Size QXThumbsViewController::thumbSize()
{
    if (auto* source = m_dataSource.get())
        if (auto size = source->sizeOfThumb()) return ui::Size{std::max(0.0, size->width), std::max(0.0, size->height)};
    const double side = gridOnTablet() ? 125 : 75;
    return ui::Size{side, side};
}

// Must match what placeThumbs uses: spacing above, picture, then label. The default sizes give 75
// + 14 + 20 = 109, or 125 + 28 + 30 = 183 on a tablet.
double QXThumbsViewController::rowHeight()
{
    return thumbSize().height + thumbSpacing() + labelHeight();
}

// Ten thumbs in four columns make three rows of 4, 4 and 2. With eight, the last row has remainder
// 0, which means a full row and not an empty one. Rows outside the grid hold none.
long QXThumbsViewController::numberOfThumbsForRow(long row) const
{
    if (row < 0 || row >= m_rows) return 0;
    if (row == m_rows - 1) {
        const long rest = m_thumbs % m_columns;
        return rest == 0 ? m_columns : rest;
    }
    return m_columns;
}

ui::TableView& QXThumbsViewController::tableView()
{
    // Called for its effect: it loads the page, and viewDidLoad normally makes the table, so the
    // test has to come after it.
    view();
    // A page whose viewDidLoad skipped this one's still gets its table.
    if (!m_table) makeTable();
    return *m_table;
}

void QXThumbsViewController::makeTable()
{
    m_table = std::make_shared<ui::TableView>(view().bounds(), ui::TableViewStyle::Plain);
    ui::TableView& table = *m_table;
    table.setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    table.setBackgroundColor(HexColor::colour_list_background_n());
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table.setAlwaysBounceVertical(true);
    table.setRowHeight(rowHeight());
    table.setDataSource(this);
    table.setDelegate(this);
    // Put at the bottom, so views already on the page stay above the grid.
    view().insertSubviewAtIndex(m_table, 0);
}

void QXThumbsViewController::viewDidLoad()
{
    QXSecondLevelViewController::viewDidLoad();
    if (!m_table) makeTable();
}

void QXThumbsViewController::updateTableLayout()
{
    tableView().setFrame(view().bounds());
}

void QXThumbsViewController::viewWillAppear(bool animated)
{
    QXSecondLevelViewController::viewWillAppear(animated);
    updateTableLayout();
    // Comes after the new frame, because cells take their width from the table's bounds.
    reloadData();
}

void QXThumbsViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double duration)
{
    QXSecondLevelViewController::willAnimateRotationToInterfaceOrientation(to, duration);
    updateTableLayout();
    reloadData();
}

void QXThumbsViewController::reloadData()
{
    ui::TableView& table = tableView();
    auto* source = m_dataSource.get();
    // Reset first, so that without a source the table comes out empty and the column count can
    // still be divided by.
    m_thumbs = 0;
    m_columns = 1;
    m_rows = 0;
    if (source) {
        m_thumbs = std::max(0L, source->numberOfThumbs());
        m_columns = source->numberOfColumnsForPortrait();
        m_type = source->typeOfThumb();
        // A source that gives no landscape count keeps the portrait one.
        if (ui::isLandscape(interfaceOrientation()))
            if (auto landscape = source->numberOfColumnsForLandscape()) m_columns = *landscape;
        // No column (or fewer) would divide by zero: one column.
        m_columns = std::max(1L, m_columns);
        // Rounds up: ten thumbs in four columns are 2 full rows and 1 more, while no thumbs make
        // no rows.
        m_rows = m_thumbs / m_columns + (m_thumbs % m_columns ? 1 : 0);
    }
    // Set again on each load, as the source may now give another thumb size.
    table.setRowHeight(rowHeight());
    table.reloadData();
}

std::shared_ptr<ui::TableViewCell> QXThumbsViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                           ui::IndexPath indexPath)
{
    const ui::Size size = thumbSize();
    auto cell = std::make_shared<ThumbsRowCell>(size, m_columns);
    cell->setBackgroundColor(ui::Color::clearColor());
    // The width must be in place before the first addThumb, which works out the gaps from it.
    cell->setFrame(ui::Rect{0, 0, table.bounds().width(), rowHeight()});
    auto* source = m_dataSource.get();
    if (!source) return cell;
    const long row = indexPath.row;
    const double strip = labelHeight();
    // The recognizers hang on views inside the page's own table; a strong pointer in their
    // handlers would make a cycle and keep the page alive.
    std::weak_ptr<ui::Responder> weakSelf = weak_from_this();
    for (long c = 0; c < numberOfThumbsForRow(row); ++c) {
        const long i = thumbIndexForColumn(c, row);
        auto thumb = std::make_shared<ui::View>(ui::Rect(0, 0, size.width, size.height + strip));
        thumb->setTag(kCellTagBase + static_cast<int>(i));
        auto picture = std::make_shared<ui::ImageView>(ui::Rect(0, 0, size.width, size.height));
        picture->setContentMode(ui::ContentMode::ScaleAspectFit);
        picture->setImage(source->thumbImageForIndex(i));
        picture->setTag(kImageTag);
        thumb->addSubview(picture);
        // Type 0 lays a play picture over each thumbnail. It takes no touches, so they go on to
        // the thumb with its recognizers.
        if (m_type == 0) {
            auto play = std::make_shared<ui::ImageView>(ui::Rect(0, 0, size.width, size.height));
            play->setContentMode(ui::ContentMode::Center);
            play->setImage(bundleImage("favorite_body_play_n"));
            play->setUserInteractionEnabled(false);
            play->setTag(kPlayTag);
            thumb->addSubview(play);
        }
        auto label = std::make_shared<ui::Label>(ui::Rect(0, size.height, size.width, strip));
        label->setText(source->thumbLableForIndex(i));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(ui::Font::systemFontOfSize(14));
        label->setBackgroundColor(ui::Color::clearColor());
        label->setTag(kLabelTag);
        thumb->addSubview(label);
        auto tap = std::make_shared<ui::TapGestureRecognizer>([weakSelf, i](ui::GestureRecognizer& g) {
            auto self = std::dynamic_pointer_cast<QXThumbsViewController>(weakSelf.lock());
            if (self && g.state() == ui::GestureRecognizer::Recognized) self->thumbTapped(i);
        });
        auto press = std::make_shared<ui::LongPressGestureRecognizer>([weakSelf, i](ui::GestureRecognizer& g) {
            auto self = std::dynamic_pointer_cast<QXThumbsViewController>(weakSelf.lock());
            // Acting on Began alone reports one long press once, while the finger is still down,
            // and not again as it moves or lifts.
            if (self && g.state() == ui::GestureRecognizer::State::Began) self->thumbLongpressed(i);
        });
        thumb->addGestureRecognizer(tap);
        thumb->addGestureRecognizer(press);
        cell->addThumb(std::move(thumb));
    }
    return cell;
}

void QXThumbsViewController::thumbTapped(long index)
{
    // The index was fixed when the cell was made. If the grid has since shrunk from ten thumbs to
    // five, a late tap on index 9 is dropped here instead of reaching the delegate.
    if (index < 0 || index >= m_thumbs) return;
    if (auto* d = m_delegate.get()) d->thumbsViewController_didSelectThumbAtIndex(*this, index);
}

void QXThumbsViewController::thumbLongpressed(long index)
{
    // The same bound as for a tap, since a press handler carries an index fixed just as early.
    if (index < 0 || index >= m_thumbs) return;
    if (auto* d = m_delegate.get()) d->thumbsViewController_didLongpressThumbAtIndex(*this, index);
}

}  // namespace talvo::app
