/*
 * Shows a table in which each key of typeKeys() gives one row, and a tap on a row pushes a
 * QXAddDeviceViewController. The row count, the cell text and the tap check read the same key
 * list, so they stay in step. viewDidLoad sets the title, the look and the back button before the
 * table callbacks fill the rows.
 */
#include "app/shell/QXAddDeviceTypeListTableViewController.h"

#include "app/core/Palette.h"
#include "app/shell/ListLook.h"
#include "app/shell/QXAddDeviceViewController.h"
#include "app/shell/ShellSupport.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

namespace {
constexpr const char* kCellId = "AddDeviceTypeCell";
constexpr double kRowHeight = 44;
}  // namespace

QXAddDeviceTypeListTableViewController::QXAddDeviceTypeListTableViewController(ui::TableViewStyle style)
    : MMTableViewController(style)
{
}

// The static list is built on the first call, so the returned reference stays valid between calls.
const std::vector<std::string>& QXAddDeviceTypeListTableViewController::typeKeys()
{
    // Row i opens the form of way i; a device is added by its address only.
    static const std::vector<std::string> keys = {"ip_domian"};
    return keys;
}

void QXAddDeviceTypeListTableViewController::viewDidLoad()
{
    MMTableViewController::viewDidLoad();
    setTitle(localized("dev_add_device"));
    ui::TableView& table = tableView();
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table.setBackgroundColor(HexColor::colour_list_background_n());
    // The handler holds the page weakly; a strong pointer would keep the page alive for as long as
    // the button holds the handler.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    setBackBarButton(*this, [weak] {
        auto page = std::dynamic_pointer_cast<QXAddDeviceTypeListTableViewController>(weak.lock());
        if (page && page->navigationController()) page->navigationController()->popViewControllerAnimated(true);
    });
}

long QXAddDeviceTypeListTableViewController::tableView_numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(typeKeys().size());
}

std::shared_ptr<ui::TableViewCell> QXAddDeviceTypeListTableViewController::tableView_cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier(kCellId);
    // Only a new cell gets its style and dividing line. A reused cell has them already, and adding
    // them here again would stack one more line at each reuse.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellId);
        styleListCell(*cell);
        cell->textLabel().setTextColor(ui::Color::blackColor());
        auto line = dividingLine(ui::Rect(0, kRowHeight - 1, cell->frame().width(), 1));
        line->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
        cell->addSubview(line);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    // A negative row turns into a huge size_t, so the one comparison below covers both ends and
    // gives such a row empty text.
    const auto row = static_cast<std::size_t>(indexPath.row);
    cell->textLabel().setText(row < typeKeys().size() ? localized(typeKeys()[row]) : std::string());
    return cell;
}

void QXAddDeviceTypeListTableViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table,
                                                                                ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= typeKeys().size()) return;
    if (auto* navigation = navigationController())
        navigation->pushViewController(std::make_shared<QXAddDeviceViewController>(), true);
}

}  // namespace talvo::app
