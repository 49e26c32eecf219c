/*
 * Fills a table with the help topics and opens the chosen one as a QXHelpViewcontroller on the
 * same navigation. viewDidLoad creates the table and then two lists that share one index, the
 * titles shown and the document names behind them. The row number of a tap picks from both, so a
 * topic needs an entry in each.
 */
#include "app/shell/QXHelpsViewController.h"

#include "app/core/Palette.h"
#include "app/shell/ListLook.h"
#include "app/shell/QXHelpViewcontroller.h"
#include "app/shell/ShellSupport.h"
#include "platform/ui/Control.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

void QXHelpsViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    myTable = addListTable(view(), ui::Rect(0, 0, screenShortSide(), screenLongSide() - 64), this, this);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto back = setBackBarButton(*this, [weak] {
        if (auto self = std::dynamic_pointer_cast<QXHelpsViewController>(weak.lock())) self->pushBack();
    });
    back->setBackgroundColor(ui::Color::clearColor());

    // The order must match m_xmlDocumentNameArray below: row 1 shows the text of "fun_preview" and
    // opens the document "Preview".
    for (const char* key : {"help_new_function_about", "fun_preview", "fun_playback", "fun_dev_manage",
                            "fun_local_files", "fun_E_MAP", "fun_favorite", "fun_alarm_manager"})
        m_helpTitleArray.push_back(localized(key));
    m_xmlDocumentNameArray = {"Newfeature", "Preview", "Playback", "Device", "Files", "E-map", "Fav", "Push"};
}

void QXHelpsViewController::pushBack()
{
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

long QXHelpsViewController::tableView_numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(m_helpTitleArray.size());
}

std::shared_ptr<ui::TableViewCell> QXHelpsViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                          ui::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
        styleListCell(*cell);
        cell->textLabel().setTextColor(ui::Color::blackColor());
        // Starts at 43 and is 1 high, so it fills the last point of a 44 point row. The mask
        // stretches it with the cell and keeps it at the bottom edge.
        auto line = dividingLine(ui::Rect(0, 43, cell->frame().width(), 1));
        line->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
        cell->addSubview(line);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    size_t row = static_cast<size_t>(indexPath.row);
    cell->textLabel().setText(row < m_helpTitleArray.size() ? m_helpTitleArray[row] : std::string());
    return cell;
}

void QXHelpsViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    // A negative row would become a huge unsigned number here and be turned away by the range
    // check that follows.
    size_t row = static_cast<size_t>(indexPath.row);
    if (row >= m_xmlDocumentNameArray.size() || row >= m_helpTitleArray.size()) return;
    if (auto* navigation = navigationController())
        navigation->pushViewController(
            QXHelpViewcontroller::initWithDocumentName(m_xmlDocumentNameArray[row], m_helpTitleArray[row]), true);
}

}  // namespace talvo::app
