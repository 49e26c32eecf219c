/*
 * Turns a flat list of thumbnails into table rows. reloadData() asks the data source for the
 * counts and works out columns and rows; the table then asks for cells, and each cell is filled by
 * translating row and column into a list index. Taps, drops and long presses come back from the
 * cells as row and column and are turned into the same index for the delegate. The counts are kept
 * between reloads, so a change in the source shows its new number of thumbs only after
 * reloadData().
 */
#include "app/door/DoorThumbsViewController.h"

#include "platform/foundation/Device.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

bool gridOnTablet()
{
    return fd::Device::userInterfaceIdiom() == fd::Idiom::Tablet;
}

}  // namespace

DoorThumbsViewController::DoorThumbsViewController() : MMTableViewController(ui::TableViewStyle::Plain) {}

DoorThumbsViewController::DoorThumbsViewController(DoorThumbsViewControllerDataSource* dataSource,
                                                   DoorThumbsViewControllerDelegate* delegate)
    : MMTableViewController(ui::TableViewStyle::Plain), m_dataSource(dataSource), m_delegate(delegate)
{
}

DoorThumbsViewController::~DoorThumbsViewController()
{
    m_dataSource = nullptr;
    m_delegate = nullptr;
}

// The source may give its own size; without a source, or when it gives none, the thumbs are
// squares of 125 on a tablet and 75 otherwise.
ui::Size DoorThumbsViewController::thumbSize()
{
    if (auto* source = m_dataSource.get())
        if (auto size = source->sizeOfThumb()) return *size;
    const double side = gridOnTablet() ? 125 : 75;
    return ui::Size{side, side};
}

// Thumb height plus spacing plus an extra 30 or 20. With the default sizes that is 125 + 28 + 30 =
// 183 on a tablet and 75 + 14 + 20 = 109 otherwise.
double DoorThumbsViewController::rowHeight()
{
    const bool tablet = gridOnTablet();
    return thumbSize().height + (tablet ? 28 : 14) + (tablet ? 30 : 20);
}

// Only the last row may be short. Ten thumbs in 4 columns leave 10 % 4 = 2 for it; eight leave 0,
// which means a full row of 4 and not an empty one. It relies on reloadData() having kept the
// column count above zero.
unsigned long DoorThumbsViewController::numberOfThumbsForRow(unsigned long row) const
{
    if (numberOfRows > 0 && row == numberOfRows - 1) {
        const unsigned long rest = numberOfThumbs % numberOfColumns;
        return rest == 0 ? numberOfColumns : rest;
    }
    return numberOfColumns;
}

void DoorThumbsViewController::reloadData()
{
    auto* source = m_dataSource.get();
    if (!source) {
        // Without a source the old counts must go as well, or the table would go on asking for
        // rows that nothing can fill.
        numberOfThumbs = 0;
        numberOfRows = 0;
        tableView().reloadData();
        return;
    }
    numberOfThumbs = source->numberOfThumbs();
    numberOfColumns = source->numberOfColumnsForPortrait();
    mthumbType = source->typeOfThumb();
    const ui::InterfaceOrientation o = interfaceOrientation();
    // Landscape replaces the portrait count only when the source gives a number for it.
    if (o == ui::InterfaceOrientation::LandscapeLeft || o == ui::InterfaceOrientation::LandscapeRight)
        if (auto landscape = source->numberOfColumnsForLandscape()) numberOfColumns = *landscape;
    // A column count of 0 would divide by zero: one column.
    if (numberOfColumns == 0) numberOfColumns = 1;
    // Rounds up: 10 thumbs in 4 columns make 2 full rows and 1 more, so 3; 8 thumbs make exactly
    // 2, and none make 0.
    numberOfRows = numberOfThumbs / numberOfColumns + (numberOfThumbs % numberOfColumns ? 1 : 0);
    // Set again before each reload, since the source may by now give another thumb size.
    tableView().setRowHeight(rowHeight());
    tableView().reloadData();
}

void DoorThumbsViewController::loadView()
{
    MMTableViewController::loadView();
    ui::TableView& table = tableView();
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table.setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    table.setRowHeight(rowHeight());
    table.setContentInset({10, 0, 0, 0});
}

void DoorThumbsViewController::viewWillAppear(bool animated)
{
    MMTableViewController::viewWillAppear(animated);
    updateTableLayout();
    // The counts are read afresh at each appearance, so changes made while the page was hidden
    // show up.
    reloadData();
}

unsigned DoorThumbsViewController::supportedInterfaceOrientations() const
{
    return ui::kOrientationMaskPortrait;
}

bool DoorThumbsViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const
{
    return orientation == ui::InterfaceOrientation::Portrait ||
           orientation == ui::InterfaceOrientation::PortraitUpsideDown;
}

void DoorThumbsViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double duration)
{
    MMTableViewController::willAnimateRotationToInterfaceOrientation(to, duration);
    // The column count can depend on the orientation, so rows and cells are worked out again when
    // the page turns.
    reloadData();
}

std::shared_ptr<ui::TableViewCell> DoorThumbsViewController::tableView_cellForRowAtIndexPath(ui::TableView&,
                                                                                           ui::IndexPath indexPath)
{
    // A new cell is made for each request and none is taken from a reuse queue, so no picture,
    // veil or row number of another row can linger in it.
    auto cell = std::make_shared<DoorThumbsCell>("thumbviewCell", this, thumbSize());
    cell->setBackgroundColor(ui::Color::clearColor());
    const auto row = static_cast<unsigned long>(indexPath.row);
    // The capacity is set before any picture is added, because the views take their frames from it
    // as they are created. It also stays with the cell for turning touches into an index.
    cell->setCapacityOfThumbs(numberOfColumns);
    cell->setNumberOfThumbs(numberOfThumbsForRow(row));
    cell->setThumbType(mthumbType);
    cell->setRowIndex(row);
    auto* source = m_dataSource.get();
    if (!source) return cell;
    // The cell lays out its columns by its own width: give it the table's.
    cell->setFrame(ui::Rect{0, 0, tableView().bounds().width(), rowHeight()});
    for (unsigned long c = 0; c < cell->numberOfThumbs(); ++c) {
        // Row 2, column 1 with 4 columns is index 1 + 2 * 4 = 9.
        const unsigned long i = c + row * numberOfColumns;
        cell->updateImage(source->thumbImageForIndex(i), c);
        cell->updateLabel(source->thumbLableForIndex(i), c);
        // The order matters: updateSelectable() makes the veil that updateSelected() marks. When
        // the source gives no answer, that step is left out and the cell keeps its look.
        if (auto selectable = source->thumbIsSelectableForIndex(i)) cell->updateSelectable(*selectable, c);
        if (auto selected = source->thumbIsSelectedForIndex(i)) cell->updateSelected(*selected, c);
    }
    return cell;
}

void DoorThumbsViewController::cell_didSelectThumbAtColumn_inRow(DoorThumbsCell& cell, unsigned long column,
                                                                 unsigned long row)
{
    if (auto* d = m_delegate.get())
        d->thumbsViewController_didSelectThumbAtIndex(*this, column + row * cell.capacityOfThumbs());
}

void DoorThumbsViewController::cell_didDropThumbAtColumn_inRow(DoorThumbsCell& cell, unsigned long column,
                                                               unsigned long row)
{
    if (auto* d = m_delegate.get())
        d->thumbsViewController_didDropThumbAtIndex(*this, column + row * cell.capacityOfThumbs());
}

void DoorThumbsViewController::cell_didLongpressThumbAtColumn_inRow(DoorThumbsCell& cell, unsigned long column,
                                                                    unsigned long row)
{
    if (auto* d = m_delegate.get())
        d->thumbsViewController_didLongpressThumbAtIndex(*this, column + row * cell.capacityOfThumbs());
}

}  // namespace talvo::app
