/*
 * Lets the user choose from a list of texts and reports the choice to a delegate, which also
 * decides the mode. With single choice a tap reports its row and leaves; with multiple choice taps
 * set ticks and save() reports them. The choice is kept twice, as texts in selectedData and as
 * ticks on the cells in m_cells. Texts given before the rows exist turn into ticks as the cells
 * are built. One row can stand for all the others, and its tick follows theirs.
 */
#include "app/config/RemoteConfigView/QXWeekViewController.h"

#include <algorithm>

#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/core/Palette.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

namespace ui = platform::ui;

QXWeekViewController::QXWeekViewController(ui::TableViewStyle style) : MMTableViewController(style) {}

void QXWeekViewController::setSelectionByIndex(std::size_t row)
{
    selectionByIndex = row;
    // The list must be filled first: an index past its end is remembered but selects no text.
    if (row < boxData.size()) selectedData.push_back(boxData[row]);
}

// Splits at commas and adds the parts to what is already selected: "Mon, Tue" gives "Mon" and "
// Tue". The space stays in the stored text and is trimmed only when holdsSelected compares.
void QXWeekViewController::setSelectionByObject(const std::string& text)
{
    if (text.empty()) return;
    std::size_t from = 0;
    while (true) {
        std::size_t comma = text.find(',', from);
        selectedData.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    checkAllCellStatus();
}

void QXWeekViewController::viewDidLoad()
{
    MMTableViewController::viewDidLoad();
    ui::TableView& table = tableView();
    table.setBackgroundView(nullptr);
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table.setBackgroundColor(HexColor::colour_list_background_n());
    view().setBackgroundColor(HexColor::colour_list_background_n());
    auto self = weakPage(*this);
    configNavButton(*this, "common_nav_back", 0, [self] {
        if (auto page = self()) page->back();
    });
    // Decided once, at loading, so the delegate has to be set before the view is. With single
    // choice there is no save button, because the tap itself reports.
    if (m_delegate && m_delegate->weekControllerDidSupportWeeksMultiplySelection(*this))
        configNavButton(*this, "common_nav_save", 1, [self] {
            if (auto page = self()) page->save();
        });
}

std::shared_ptr<ui::View> QXWeekViewController::tableView_viewForHeaderInSection(ui::TableView& table, long)
{
    return listSectionHeader(table.frame().width(), 30);
}

bool QXWeekViewController::holdsSelected(const std::string& text) const
{
    return std::any_of(selectedData.begin(), selectedData.end(),
                       [&](const std::string& entry) { return trimmed(entry) == text; });
}

void QXWeekViewController::removeSelected(const std::string& text)
{
    // Removes each equal copy, so a text that was added twice does not remain selected.
    selectedData.erase(std::remove(selectedData.begin(), selectedData.end(), text), selectedData.end());
}

// Gives null for a row out of range and for one whose cell is not built yet, so callers test the
// result.
QXWeekCell* QXWeekViewController::rowCell(long row)
{
    if (row < 0 || std::size_t(row) >= m_cells.size()) return nullptr;
    return m_cells[std::size_t(row)].get();
}

// Sets the two marks together: the accessory is what the user sees and what save() reads, while
// bCheck decides what the next tap on the row does.
void QXWeekViewController::setTick(QXWeekCell& cell, bool on)
{
    cell.setAccessoryType(on ? ui::TableViewCellAccessoryType::Checkmark : ui::TableViewCellAccessoryType::None);
    cell.bCheck = on;
}

std::shared_ptr<ui::TableViewCell> QXWeekViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                         ui::IndexPath indexPath)
{
    std::size_t row = std::size_t(indexPath.row);
    // Each row keeps its own cell instead of sharing reused ones, because the ticks live on the
    // cells and are read back after scrolling and at saving.
    if (m_cells.size() < boxData.size()) m_cells.resize(boxData.size());
    auto& cell = m_cells[row];
    if (!cell) {
        cell = std::make_shared<QXWeekCell>(ui::TableViewCellStyle::Default, "Cell");
        styleConfigCell(*cell, table.frame().width(), 44);
        cell->textLabel().setFont(ui::Font::systemFontOfSize(16));
        cell->textLabel().setTextColor(HexColor::common_list_text22_black());
        cell->textLabel().setHighlightedTextColor(HexColor::common_list_text22_white());
        cell->textLabel().setBackgroundColor(ui::Color::clearColor());
        cell->textLabel().setText(boxData[row]);
        if (row == allSelectionIndex) cell->bAllSelect = true;
        // selectedData is consulted only when the cell is made; after that the taps keep the tick
        // up to date.
        if (holdsSelected(boxData[row])) setTick(*cell, true);
        // The all-row check once every row exists: run only when the days are
        // named (before any row), every day showed ticked under an unticked
        // all row, and a tap on it to clear the days did nothing visible.
        if (std::all_of(m_cells.begin(), m_cells.end(), [](const auto& c) { return c != nullptr; })) checkAllCellStatus();
    }
    return cell;
}

void QXWeekViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    const long r = indexPath.row;
    if (r < 0 || std::size_t(r) >= boxData.size()) return;
    const bool multiple = m_delegate && m_delegate->weekControllerDidSupportWeeksMultiplySelection(*this);
    // A missing delegate counts as single choice; the text is then noted, but nothing is reported
    // and the page stays open.
    if (!multiple) {
        selectedData.push_back(boxData[std::size_t(r)]);
        if (m_delegate && m_delegate->implementsDidSelectWeekIndex()) {
            m_delegate->weekController_didSelectWeekIndex(*this, std::size_t(r));
            for (auto& cell : m_cells)
                if (cell) cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
            setSelectionByIndex(std::size_t(r));
            popBack();
        }
        return;
    }
    QXWeekCell* R = rowCell(r);
    if (!R) return;
    if (R->bAllSelect) {
        // Read once before the loop, so the other rows all go the same way. With the all row at 0
        // of 8 and unticked, rows 1 to 7 become selected, and texts already present are not added
        // again.
        const bool wasTicked = R->accessoryType() == ui::TableViewCellAccessoryType::Checkmark;
        for (std::size_t i = 0; i < boxData.size(); ++i) {
            if (long(i) == r) continue;
            QXWeekCell* cell = rowCell(long(i));
            if (wasTicked) {
                removeSelected(boxData[i]);
                if (i != unchangeableIndex && cell) setTick(*cell, false);
            } else {
                if (!holdsSelected(boxData[i])) {
                    if (cell) cell->bCheck = true;
                    selectedData.push_back(boxData[i]);
                }
                if (i != unchangeableIndex && cell) setTick(*cell, true);
            }
        }
        setTick(*R, !wasTicked);
        return;
    }
    // This row's tick is fixed, so a tap on it changes nothing.
    if (std::size_t(r) == unchangeableIndex) return;
    if (R->bCheck) {
        // With one row cleared, the all row can no longer be ticked.
        if (QXWeekCell* all = rowCell(long(allSelectionIndex)))
            all->setAccessoryType(ui::TableViewCellAccessoryType::None);
        R->setAccessoryType(ui::TableViewCellAccessoryType::None);
        removeSelected(boxData[std::size_t(r)]);
        R->bCheck = false;
    } else {
        R->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
        selectedData.push_back(boxData[std::size_t(r)]);
        // The check reads the accessory marks, so this row's mark has to be set before the call.
        checkAllCellStatus();
        R->bCheck = true;
    }
}

// Ticks the all row once the other rows are all ticked. It never clears that tick; the tap handler
// does. The all row itself is left out of the test, or it could never become ticked this way.
void QXWeekViewController::checkAllCellStatus()
{
    if (m_cells.size() < boxData.size()) return;  // rows not built yet: ticks come from selectedData
    const std::string whole = localized("whole_all");
    bool all = true;
    for (std::size_t i = 0; i < boxData.size(); ++i) {
        if (i == allSelectionIndex || boxData[i] == whole) continue;
        QXWeekCell* cell = rowCell(long(i));
        if (!cell || cell->accessoryType() != ui::TableViewCellAccessoryType::Checkmark) all = false;
    }
    if (all)
        if (QXWeekCell* cell = rowCell(long(allSelectionIndex)))
            cell->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
}

void QXWeekViewController::save()
{
    if (m_delegate && m_delegate->implementsDidWeeksSaved()) {
        std::vector<std::size_t> days;
        // Row 0 is taken as the all row, so row i stands for day i - 1: ticks on rows 1 and 3
        // report days 0 and 2. A row without a built cell is not reported.
        for (std::size_t i = 1; i < m_cells.size(); ++i)
            if (m_cells[i] && m_cells[i]->accessoryType() == ui::TableViewCellAccessoryType::Checkmark)
                days.push_back(i - 1);
        m_delegate->weekController_didWeeksSaved(*this, days);
    } else if (m_delegate && m_delegate->implementsDidSelectWeekFinished()) {
        // Used only when the delegate does not take day numbers; it receives the selected texts in
        // the order they were added.
        m_delegate->weekController_didSelectWeekFinished(*this, selectedData);
    }
    popBack();
}

void QXWeekViewController::back()
{
    popPage(*this);
}

void QXWeekViewController::popBack()
{
    auto* navigation = navigationController();
    if (!navigation) return;
    // Nothing is popped when this page is alone or at the bottom of the stack, since there is no
    // page beneath it to return to.
    auto stack = navigation->viewControllers();
    if (stack.size() > 1 && stack.front().get() != this) navigation->popViewControllerAnimated(true);
}

}  // namespace talvo::app
