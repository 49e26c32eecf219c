/*
 * Shows a list of texts with checkmarks and keeps the ticked rows in an array shared with the
 * caller. Texts, ticks and mode come in through setters, and viewWillAppear() reloads the table,
 * which draws its checkmarks from that array. A tap changes the array and the visible checkmarks
 * together; in single choice it then reports through save() at once, in multiple choice the report
 * waits for the back button.
 */
#include "app/shell/QXOptionViewController.h"

#include <algorithm>

#include "app/core/Palette.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace ui = platform::ui;

QXOptionViewController::QXOptionViewController(ui::TableViewStyle style) : MMTableViewController(style) {}

std::shared_ptr<QXOptionViewController> QXOptionViewController::initWithStyle(ui::TableViewStyle style)
{
    // The page has to be owned by a shared_ptr, because viewDidLoad() relies on weak_from_this().
    // Without such an owner the weak reference is empty and the back button does nothing.
    return std::make_shared<QXOptionViewController>(style);
}

void QXOptionViewController::viewDidLoad()
{
    MMTableViewController::viewDidLoad();
    // The back button calls save() and does not pop, so closing stays with the delegate. The
    // handler holds a weak reference because the page itself keeps the button through its
    // navigation item; a strong one would make a cycle.
    auto back = navBarButton("common_nav_back");
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    back->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::dynamic_pointer_cast<QXOptionViewController>(weak.lock())) self->save();
        },
        ui::kControlEventTouchUpInside);
    setLeftBarButtonItem(navigationItem(), ui::BarButtonItem::withCustomView(back));
    ui::TableView& table = tableView();
    table.setBackgroundColor(HexColor::colour_list_background_n());
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table.setBackgroundView(nullptr);
}

void QXOptionViewController::viewWillAppear(bool animated)
{
    MMTableViewController::viewWillAppear(animated);
    // The setters do not touch the table, so texts or ticks changed since the last appearance show
    // up through this reload.
    tableView().reloadData();
}

unsigned QXOptionViewController::supportedInterfaceOrientations() const
{
    return ui::kOrientationMaskPortrait;
}

bool QXOptionViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const
{
    return orientation == ui::InterfaceOrientation::Portrait ||
           orientation == ui::InterfaceOrientation::PortraitUpsideDown;
}

void QXOptionViewController::setOptionControllerTitle(const std::string& text)
{
    // Without a colon find() gives npos and substr() returns the whole text: "Size: large" becomes
    // "Size", while "Size" stays "Size".
    setTitle(text.substr(0, text.find(':')));
}

bool QXOptionViewController::holds(long row) const
{
    // A missing array counts as nothing ticked.
    return m_selectIndexes &&
           std::find(m_selectIndexes->begin(), m_selectIndexes->end(), row) != m_selectIndexes->end();
}

long QXOptionViewController::tableView_numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(m_options.size());
}

std::shared_ptr<ui::TableViewCell> QXOptionViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                           ui::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier("OptionCell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "OptionCell");
        cell->setBackgroundColor(HexColor::colour_listcell_background_n());
        auto selected = std::make_shared<ui::View>(cell->bounds());
        selected->setBackgroundColor(HexColor::colour_listcell_background_h());
        cell->setSelectedBackgroundView(selected);
        double w = cell->frame().width(), h = 44;
        auto line = std::make_shared<ui::View>(ui::Rect(0, h - 1, w, 1));
        line->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
        line->setBackgroundColor(HexColor::colour_list_dividingline_n());
        cell->addSubview(line);
        cell->textLabel().setTextColor(HexColor::common_list_text22_black());
        cell->textLabel().setHighlightedTextColor(HexColor::common_list_text22_white());
        cell->textLabel().setFont(ui::Font::systemFontOfSize(16));
    }
    size_t row = static_cast<size_t>(indexPath.row);
    // A row outside the options gets an empty text instead of an out-of-range read.
    cell->textLabel().setText(row < m_options.size() ? m_options[row] : std::string());
    // Cells are reused, so both branches set the accessory; otherwise a recycled cell would carry
    // the checkmark of its former row.
    if (holds(indexPath.row)) {
        cell->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
        m_cursel = indexPath;
    } else {
        cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    }
    return cell;
}

void QXOptionViewController::markRow(ui::TableView& table, long row, bool ticked)
{
    // A row scrolled out of view has no cell and is skipped. It gets the right mark later, when
    // its cell is set up from the array.
    if (ui::TableViewCell* cell = table.cellForRowAtIndexPath(ui::IndexPath{0, row}))
        cell->setAccessoryType(ticked ? ui::TableViewCellAccessoryType::Checkmark
                                      : ui::TableViewCellAccessoryType::None);
}

// Single choice first empties the array, so the tapped row is then not found and is added. With
// row 2 ticked, a tap on 5 leaves {5}, and a tap on 2 leaves {2}: the choice can't be undone by
// tapping it again. Multiple choice skips the clearing and toggles: {2} becomes {2, 5} after a tap
// on 5 and {} after a tap on 2.
void QXOptionViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    if (!m_selectIndexes) m_selectIndexes = std::make_shared<std::vector<long>>();
    if (!m_bMultiSelect && !m_selectIndexes->empty()) {
        markRow(table, m_selectIndexes->back(), false);
        m_selectIndexes->clear();
    }
    auto at = std::find(m_selectIndexes->begin(), m_selectIndexes->end(), indexPath.row);
    if (at != m_selectIndexes->end()) {
        m_selectIndexes->erase(at);
        markRow(table, indexPath.row, false);
    } else {
        m_selectIndexes->push_back(indexPath.row);
        markRow(table, indexPath.row, true);
    }
    m_cursel = indexPath;
    table.deselectRowAtIndexPath(indexPath, true);
    if (!m_bMultiSelect) save();
}

void QXOptionViewController::save()
{
    if (!m_selectIndexes) m_selectIndexes = std::make_shared<std::vector<long>>();
    // Sorts in place, so the caller's shared array is reordered too: rows ticked as 4, 0, 2 are
    // reported as 0, 2, 4. The delegate gets a reference to this same array, never null, since an
    // absent one was created above.
    std::sort(m_selectIndexes->begin(), m_selectIndexes->end());
    if (auto* delegate = m_delegate.get()) delegate->Controller_didSelectedIndexes(*this, *m_selectIndexes);
}

}  // namespace talvo::app
