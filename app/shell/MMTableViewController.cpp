/*
 * Makes a table the page's own view, with the page as its source and delegate, and times each
 * visit for analytics. The table is created in loadView, so subclasses reach it through
 * tableView(), which forces loading.
 */
#include "app/shell/MMTableViewController.h"

#include "platform/foundation/Analytics.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace ui = platform::ui;

MMTableViewController::MMTableViewController(ui::TableViewStyle style) : m_style(style) {}

ui::TableView& MMTableViewController::tableView()
{
    // Asking for the view runs loadView if needed; without this, m_table could still be null
    // below.
    view();
    return *m_table;
}

void MMTableViewController::loadView()
{
    m_table = std::make_shared<ui::TableView>(ui::Screen::bounds(), m_style);
    m_table->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    setView(m_table);
}

void MMTableViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (platform::foundation::Analytics::isStarted()) platform::foundation::Analytics::beginEvent(className());
}

void MMTableViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    if (platform::foundation::Analytics::isStarted()) platform::foundation::Analytics::endEvent(className());
}

// An empty cell as a fallback; the default row count is 0, so a subclass that supplies rows
// overrides both.
std::shared_ptr<ui::TableViewCell> MMTableViewController::tableView_cellForRowAtIndexPath(ui::TableView&, ui::IndexPath)
{
    return std::make_shared<ui::TableViewCell>();
}

}  // namespace talvo::app
