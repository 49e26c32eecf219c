#include "app/config/ConfigPages.h"

#include <algorithm>

#include "app/config/DeviceManageView/QXDeviceManagerChannelListViewController.h"
#include "app/config/RemoteConfigView/QXConfigDeviceEncodeInfo.h"
#include "app/config/RemoteConfigView/QXModifyPasscodeViewController.h"
#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "app/config/RemoteConfigView/QXRemoteConfigViewController.h"
#include "app/core/GlobalLoginCallback.h"
#include "app/core/Models.h"
#include "app/core/QXConfigration.h"
#include "app/shell/DevicePages.h"
#include "app/shell/ShellSupport.h"
#include "components/login/LoginManager.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;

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
    // The names a device gives its channels, read after each real login off
    // the main thread on the login just made (no login of its own), stored
    // on the main thread while the device is still listed.
    setChannelNameRefresh([](const std::shared_ptr<QXDevice>& device) {
        if (!device) return;
        const int32_t count = static_cast<int32_t>(device->m_nAnalogChnNum);
        const std::string id = device->m_szUUID;
        fd::dispatchGlobalAsync([device, count, id] {
            const LoginHandle login = CLoginManager::instance()->getLoginHandle(id.c_str());
            if (login.handle == 0) return;
            auto names = QXConfigDeviceEncodeInfo::readDeviceChannelsName(login.handle, count, -1);
            CLoginManager::instance()->release(id.c_str());
            if (names.empty()) return;
            fd::dispatchAsyncMain([device, names = std::move(names)] {
                const auto& listed = QXConfigration::shareInstance().pDevicesArray_;
                if (std::find(listed.begin(), listed.end(), device) == listed.end()) return;
                QXConfigDeviceEncodeInfo::storeDeviceChannelsName(device, names);
            });
        });
    });
}

}  // namespace talvo::app
