#include "app/shell/QXCompositeDeviceManagerViewController.h"

#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/shell/DevicePages.h"
#include "app/shell/ListLook.h"
#include "app/shell/QXAddDeviceViewController.h"
#include "app/shell/QXUIButtonHelper.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

const std::vector<std::shared_ptr<QXDevice>>& storedDevices() { return QXConfigration::shareInstance().pDevicesArray_; }

std::string nameOf(const QXDevice& device) { return device.m_szDeviceName.empty() ? device.m_szIP : device.m_szDeviceName; }

}  // namespace

void QXCompositeDeviceManagerViewController::viewDidLoad()
{
    QXSecondLevelViewController::viewDidLoad();
    ui::View& root = view();
    auto list = addListWithEmptyText(root, this, this, localized("dev_list_empty"));
    m_table = list.table;
    m_empty = list.empty;

    setLeftBarButtonItem(navigationItem(), menuBarButtonItem(*this));
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    QXUIButtonHelper::initNavigationButton(*this, ui::Rect(0, 0, 32, 32), "common_nav_add_n", "common_nav_add_h", 1, [weak] {
        if (auto page = std::dynamic_pointer_cast<QXCompositeDeviceManagerViewController>(weak.lock())) page->addDevice();
    });
}

void QXCompositeDeviceManagerViewController::viewWillAppear(bool animated)
{
    QXSecondLevelViewController::viewWillAppear(animated);
    refreshStates();
}

std::string QXCompositeDeviceManagerViewController::stateOf(const QXDevice& device) const
{
    auto it = m_states.find(device.m_szUUID);
    return it == m_states.end() ? std::string() : it->second;
}

void QXCompositeDeviceManagerViewController::refreshStates()
{
    uint64_t round = ++m_round;
    m_states.clear();
    const auto& check = devicePages().checkDevice;
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    for (const auto& device : storedDevices()) {
        if (!device || !check) continue;
        m_states[device->m_szUUID] = localized("dev_list_state_checking");
        fd::dispatchGlobalAsync([weak, round, device, check] {
            std::string cause = check(*device);
            fd::dispatchAsyncMain([weak, round, device, cause] {
                auto page = std::dynamic_pointer_cast<QXCompositeDeviceManagerViewController>(weak.lock());
                if (!page || page->m_round != round) return;
                page->m_states[device->m_szUUID] = cause.empty() ? localized("dev_list_state_online") : cause;
                if (page->m_table) page->m_table->reloadData();
            });
        });
    }
    if (m_table) m_table->reloadData();
}

void QXCompositeDeviceManagerViewController::addDevice()
{
    push(std::make_shared<QXAddDeviceViewController>());
}

void QXCompositeDeviceManagerViewController::push(std::shared_ptr<ui::ViewController> page)
{
    if (!page) return;
    if (auto* navigation = navigationController()) navigation->pushViewController(std::move(page), true);
}

void QXCompositeDeviceManagerViewController::openRemoteConfig(const std::shared_ptr<QXDevice>& device)
{
    if (const auto& make = devicePages().makeRemoteConfigPage) push(make(device));
}

void QXCompositeDeviceManagerViewController::openChannelList(const std::shared_ptr<QXDevice>& device)
{
    if (const auto& make = devicePages().makeChannelListPage) push(make(device));
}

void QXCompositeDeviceManagerViewController::openPassword(const std::shared_ptr<QXDevice>& device)
{
    if (const auto& make = devicePages().makePasswordPage) push(make(device));
}

long QXCompositeDeviceManagerViewController::tableView_numberOfRowsInSection(ui::TableView&, long)
{
    long count = static_cast<long>(storedDevices().size());
    if (m_empty) m_empty->setHidden(count > 0);
    return count;
}

std::shared_ptr<ui::TableViewCell> QXCompositeDeviceManagerViewController::tableView_cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath)
{
    auto cell = disclosureListCell(table, "Device", 56);
    const auto& devices = storedDevices();
    size_t row = static_cast<size_t>(indexPath.row);
    if (row < devices.size() && devices[row]) {
        const QXDevice& device = *devices[row];
        cell->textLabel().setText(nameOf(device));
        std::string state = stateOf(device);
        if (auto* detail = cell->detailTextLabel())
            detail->setText(device.m_szIP + ":" + std::to_string(device.m_nPort) +
                            (state.empty() ? std::string() : "  " + state));
    }
    return cell;
}

void QXCompositeDeviceManagerViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table,
                                                                                ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    const auto& devices = storedDevices();
    size_t row = static_cast<size_t>(indexPath.row);
    if (row >= devices.size() || !devices[row]) return;
    std::shared_ptr<QXDevice> device = devices[row];
    auto sheet = ui::AlertController::alertControllerWithTitle(nameOf(*device), "", ui::AlertControllerStyle::ActionSheet);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    using Open = void (QXCompositeDeviceManagerViewController::*)(const std::shared_ptr<QXDevice>&);
    auto entry = [&](const char* key, Open open) {
        sheet->addAction(ui::AlertAction::actionWithTitle(localized(key), ui::AlertActionStyle::Default,
                                                          [weak, device, open](ui::AlertAction&) {
                                                              auto page = std::dynamic_pointer_cast<
                                                                  QXCompositeDeviceManagerViewController>(weak.lock());
                                                              if (page) ((*page).*open)(device);
                                                          }));
    };
    entry("dev_menu_remote_config", &QXCompositeDeviceManagerViewController::openRemoteConfig);
    entry("dev_menu_channels", &QXCompositeDeviceManagerViewController::openChannelList);
    entry("dev_menu_password", &QXCompositeDeviceManagerViewController::openPassword);
    sheet->addAction(ui::AlertAction::actionWithTitle(localized("common_cancel"), ui::AlertActionStyle::Cancel, nullptr));
    presentViewController(sheet, true);
}

}  // namespace talvo::app
