/*
 * Shows one row for each entry of m_device->m_Channels and keeps no copy of that list, so a reload
 * is enough to show what a login has brought. Logins are made off the main thread or inside the
 * waiting overlay's work, and their results go back through the main queue. The callbacks reach
 * the page through weakPage and do nothing to it once it is gone. setM_device has to come before
 * the page appears, because without a device the table stays empty and no login is tried.
 */
#include "app/config/DeviceManageView/QXDeviceManagerChannelListViewController.h"

#include "app/config/DeviceManageView/QXDeviceStreamConfigViewController.h"
#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPublicFun.h"
#include "app/shell/ShellSupport.h"
#include "platform/ui/Navigation.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

QXDeviceManagerChannelListViewController::QXDeviceManagerChannelListViewController()
    : MMTableViewController(ui::TableViewStyle::Plain)
{
}

// The hold is local and ends with this call, so true means that a login worked, not that the
// caller now has a handle. The title is only queued for the main thread and may not be set yet
// when this returns.
bool QXDeviceManagerChannelListViewController::getDeviceHandle()
{
    auto device = m_device;
    if (!device) return false;
    DeviceHandleHold hold = QXRemoteConfigHelper::getDeviceHandle(*device);
    if (!hold) return false;
    auto self = weakPage(*this);
    std::string name = device->m_szDeviceName;
    fd::dispatchAsyncMain([self, name] {
        if (auto page = self()) page->setTitle(name);
    });
    return true;
}

void QXDeviceManagerChannelListViewController::viewDidLoad()
{
    MMTableViewController::viewDidLoad();
    tableView().setBackgroundColor(HexColor::colour_list_background_n());
    tableView().setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    auto self = weakPage(*this);
    configNavButton(*this, "common_nav_back", 0, [self] {
        if (auto page = self()) popPage(*page);
    });
}

void QXDeviceManagerChannelListViewController::viewWillAppear(bool animated)
{
    MMTableViewController::viewWillAppear(animated);
    tableView().reloadData();
    // The test runs at each appearance, so coming back to a page that is still empty tries the
    // login again.
    if (!m_device || !m_device->m_Channels.empty()) return;
    // A device whose channels are not known yet (it was never logged in):
    // a login learns them, and a login that fails says why where the rows
    // would be, instead of an empty page.
    auto self = weakPage(*this);
    // The work keeps the device itself but only a weak page, so the login can finish after the
    // user has left.
    auto device = m_device;
    fd::dispatchGlobalAsync([self, device] {
        DeviceHandleHold hold = QXRemoteConfigHelper::getDeviceHandle(*device);
        // The cause is copied out before the hold is released, and the release comes before the
        // main queue is involved, so the login is not kept while the result waits there.
        const std::string cause = hold ? std::string() : hold.error();
        hold.release();
        // After the login's own channel list, which the main queue got first.
        fd::dispatchAsyncMain([self, device, cause] {
            auto page = self();
            if (!page) return;
            page->tableView().reloadData();
            if (!cause.empty()) showReadFailure(*page, page->tableView(), readFailureText(cause));
            else if (device->m_Channels.empty()) showReadFailure(*page, page->tableView(), readFailureText(notSentCause()));
        });
    });
}

long QXDeviceManagerChannelListViewController::tableView_numberOfRowsInSection(ui::TableView&, long)
{
    return m_device ? long(m_device->m_Channels.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> QXDeviceManagerChannelListViewController::tableView_cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
        styleConfigCell(*cell, table.frame().width(), 44);
    }
    std::string text;
    // A negative row turns into a huge unsigned number and fails this test too. An empty channel
    // entry gives a blank row.
    if (m_device && std::size_t(indexPath.row) < m_device->m_Channels.size())
        if (const auto& ch = m_device->m_Channels[std::size_t(indexPath.row)]) {
            text = ch->m_szName.str();
            // A channel without a name shows its m_nChannel as it stands: 3 gives "3".
            if (text.empty()) text = std::to_string(ch->m_nChannel);
        }
    // Set even when the text is empty, or a reused cell would keep the name of its former row.
    cell->textLabel().setText(text);
    return cell;
}

void QXDeviceManagerChannelListViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    if (!m_device || indexPath.row < 0 || std::size_t(indexPath.row) >= m_device->m_Channels.size()) return;
    auto channel = m_device->m_Channels[std::size_t(indexPath.row)];
    if (!channel) return;
    auto page = std::make_shared<QXDeviceStreamConfigViewController>();
    // Must come before getConfig, which returns false without a channel.
    page->setM_channel(channel);
    auto self = weakPage(*this);
    auto device = m_device;
    // The work holds the new page strongly, since no navigation controller owns it until it is
    // pushed. If the list is gone by then, the loaded page is simply dropped.
    QXHudPrecess::sharedInstance().showWaiting(
        localized("common_msg_connecting"),
        [self, page, device] {
            const bool ok = page->getConfig();
            if (!ok) {
                // Named: the device's login, or a device that did not send
                // the channel's settings.
                DeviceHandleHold hold = QXRemoteConfigHelper::getDeviceHandle(*device);
                // getConfig answers only yes or no, so a second login tells the causes apart: if
                // it works, the device was reachable but did not send the settings, otherwise the
                // login's own error is shown.
                showTextTip(QXPublicFun::failureWithCause(localized("remote_chn_open_failed"),
                                                          hold ? notSentCause() : hold.error()));
                return;
            }
            fd::dispatchAsyncMain([self, page] {
                if (auto list = self())
                    if (auto* navigation = list->navigationController()) navigation->pushViewController(page, true);
            });
        },
        true, nullptr);
}

}  // namespace talvo::app
