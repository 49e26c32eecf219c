#include "app/config/ConfigPages.h"

#include "app/config/DeviceManageView/QXDeviceManagerChannelListViewController.h"
#include "app/config/RemoteConfigView/QXModifyPasscodeViewController.h"
#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "app/config/RemoteConfigView/QXRemoteConfigViewController.h"
#include "app/core/Models.h"
#include "app/shell/DevicePages.h"
#include "app/shell/ShellSupport.h"

namespace talvo::app {

void installConfigPages()
{
    DevicePages pages;
    pages.makeRemoteConfigPage = [](std::shared_ptr<QXDevice> device) -> std::shared_ptr<platform::ui::ViewController> {
        auto page = std::make_shared<QXRemoteConfigViewController>();
        page->setM_pDevice(std::move(device));
        return page;
    };
    pages.makeChannelListPage = [](std::shared_ptr<QXDevice> device) -> std::shared_ptr<platform::ui::ViewController> {
        auto page = std::make_shared<QXDeviceManagerChannelListViewController>();
        // Opened from the device list, the page is titled with the device
        // it lists (the configuration menu titles it after its login).
        if (device) page->setTitle(device->m_szDeviceName.empty() ? device->m_szIP : device->m_szDeviceName);
        page->setM_device(std::move(device));
        return page;
    };
    pages.makePasswordPage = [](std::shared_ptr<QXDevice> device) -> std::shared_ptr<platform::ui::ViewController> {
        auto page = std::make_shared<QXModifyPasscodeViewController>();
        page->setTitle(localized("remote_type_account_pwd_modify"));
        page->setDevice(std::move(device));
        return page;
    };
    pages.checkDevice = [](const QXDevice& device) {
        DeviceHandleHold hold = QXRemoteConfigHelper::getDeviceHandle(device);
        return hold ? std::string() : hold.error();
    };
    setDevicePages(std::move(pages));
}

}  // namespace talvo::app
