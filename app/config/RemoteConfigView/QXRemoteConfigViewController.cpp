/*
 * Shows a device's configuration menu as a tree of groups and entries and opens the page behind a
 * tapped entry. Both jobs follow one path: the main thread starts work behind the waiting overlay,
 * the work logs in and asks the device, and a closure posted back to the main thread updates the
 * tree or pushes a page. The flat list nodes holds the rows now visible and has to stay in step
 * with the table. Closures reach the page through weakPage, and menu results for a device that is
 * no longer set are dropped.
 */
#include "app/config/RemoteConfigView/QXRemoteConfigViewController.h"

#include <any>

#include "app/config/DeviceManageView/QXDeviceManagerChannelListViewController.h"
#include "app/config/RemoteConfigView/ConfigLog.h"
#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/config/RemoteConfigView/QXConfigDeviceAlarmInfo.h"
#include "app/config/RemoteConfigView/QXAlarmLinkageViewController.h"
#include "app/config/RemoteConfigView/QXDaysGraphViewController.h"
#include "app/config/RemoteConfigView/QXFlashLightConfigViewController.h"
#include "app/config/RemoteConfigView/QXModifyPasscodeViewController.h"
#include "app/config/RemoteConfigView/QXMotionDetectViewController.h"
#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "app/config/RemoteConfigView/QXVideoBlindViewController.h"
#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPublicFun.h"
#include "app/core/TreeViewCell.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

namespace {

struct MenuEntry {
    const char* group;  // non-null: the first entry of a group
    const char* key;
    int code;
};
// An entry with a null group joins the group opened above it, so the first entry must name one:
// buildTree adds to the current group without testing it. A new code also needs its branch in
// startConfig and a page in OnConfigEnd, or a tap logs in and then opens nothing.
const MenuEntry kMenu[] = {
    {"remote_type_video_detect", "remote_type_video_detect_motion", QXRemoteConfigViewController::kMotion},
    {nullptr, "remote_type_video_detect_blind", QXRemoteConfigViewController::kBlind},
    {"remote_type_alarm", "remote_type_alarm_light", QXRemoteConfigViewController::kFlashLight},
    {nullptr, "remote_type_alarm_linkage", QXRemoteConfigViewController::kAlarmLinkage},
    {"remote_type_camera", "remote_type_camera_stream", QXRemoteConfigViewController::kStream},
    {"remote_type_storage", "remote_type_storage_time", QXRemoteConfigViewController::kRecordPlan},
    {"remote_type_account", "remote_type_account_pwd_modify", QXRemoteConfigViewController::kPassword},
};

// Returns a pointer into the given text, just past its last slash: "a/b/c.cpp" gives "c.cpp", and
// a path without a slash comes back whole.
const char* baseName(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/') name = p + 1;
    return name;
}

}  // namespace

QXRemoteConfigViewController::QXRemoteConfigViewController() = default;

void QXRemoteConfigViewController::setM_pDevice(std::shared_ptr<QXDevice> device)
{
    // The comparison is with the device whose flags were last read, not with the one set before.
    // Going from A to B and back to A before B was read clears the rows at B only; on the return
    // the refresh flag is still up, so the next initTree queries A again.
    if (device != m_capsDevice) {
        // Another device's rows are never offered for this one.
        isNeedRefrash = true;
        m_flashLight = m_pir = m_alarmIn = false;
        nodes.clear();
        if (tree) TreeNode::ReleaseNodes(tree);
        if (myTable) {
            showReadFailure(*this, *myTable, "");
            myTable->reloadData();
        }
    }
    m_device = std::move(device);
    if (m_device) setTitle(m_device->m_szDeviceName);
}

void QXRemoteConfigViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    myTable = addListTable(view(), ui::Rect(0, 0, screenShortSide(), screenLongSide() - 64), this, this);
    // The button belongs to the page, so its closure must not own the page, or the two would keep
    // each other alive.
    auto self = weakPage(*this);
    configNavButton(*this, "common_nav_back", 0, [self] {
        if (auto page = self()) page->back();
    });
    // A newly loaded view asks for the capabilities again, even for a device already read.
    isNeedRefrash = true;
}

void QXRemoteConfigViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    // Runs on each appearance, also on the way back from a configuration page. By then the refresh
    // flag is normally down, so only the login is repeated, and the rebuilt tree has all its
    // groups expanded again.
    initTree();
    if (myTable) myTable->reloadData();
    auto me = std::static_pointer_cast<QXRemoteConfigViewController>(shared_from_this());
    auto& centre = fd::NotificationCenter::defaultCenter();
    // Appearing can happen many times, so the old registration goes first; without this one return
    // to the foreground would be handled several times.
    centre.removeObserver(this, fd::kApplicationWillEnterForegroundNotification);
    centre.addObserver<QXRemoteConfigViewController>(me, fd::kApplicationWillEnterForegroundNotification, fd::Value(),
                                                     [](QXRemoteConfigViewController& page, const fd::Notification&) {
                                                         page.HandleLoginDisConnect();
                                                     });
}

// The login and the two capability queries run behind the waiting overlay,
// not on the main thread: there their waits (5000 ms each) froze the screen.
void QXRemoteConfigViewController::initTree()
{
    auto device = m_device;
    if (!device) {
        configLog("%s %d invalid device or login handle!", baseName(__FILE__), __LINE__);
        return;
    }
    // Device and flag are copied here on the main thread, because the page may be given another
    // device while the job runs.
    const bool refresh = isNeedRefrash;
    auto self = weakPage(*this);
    QXHudPrecess::sharedInstance().showWaiting(
        localized("common_msg_get_cfg"),
        [self, device, refresh] {
            // The hold lives to the end of the job, so one login covers both capability queries.
            DeviceHandleHold hold = QXRemoteConfigHelper::getDeviceHandle(*device);
            if (!hold) {
                configLog("%s %d invalid device or login handle!", baseName(__FILE__), __LINE__);
                // The error text is copied into the closure since the hold is gone by the time it
                // runs. A failure for a device that has been replaced is not shown.
                fd::dispatchAsyncMain([self, device, cause = hold.error()] {
                    if (auto page = self(); page && page->m_device == device) page->loginFailed(cause);
                });
                return;
            }
            bool alarmIn = false, flash = false, pir = false;
            // Without a refresh the three locals stay false and are not copied to the page below,
            // so the flags read earlier stand.
            if (refresh) {
                // The callbacks write to locals by reference, which requires them to run before
                // the query returns. One alarm input is enough to offer the linkage entry.
                QXConfigDeviceAlarmInfo::getAlarmInChannelNum([&](int count) { alarmIn = count > 0; }, hold.handle());
                QXConfigDeviceAlarmInfo::getFlashlightAndPIRCaps(
                    [&](bool f, bool p) {
                        flash = f;
                        pir = p;
                    },
                    hold.handle());
            }
            fd::dispatchAsyncMain([self, device, refresh, alarmIn, flash, pir] {
                auto page = self();
                // Without this test the flags of the previous device would decide the rows of the
                // one now set.
                if (!page || page->m_device != device) return;
                if (refresh) {
                    page->m_alarmIn = alarmIn;
                    page->m_flashLight = flash;
                    page->m_pir = pir;
                    page->m_capsDevice = device;
                    // Lowered only after a finished query, so a failed login leaves it up and the
                    // next appearance asks again.
                    page->isNeedRefrash = false;
                }
                page->buildTree();
                if (page->myTable) {
                    showReadFailure(*page, *page->myTable, "");
                    page->myTable->reloadData();
                }
            });
        },
        true, nullptr);
}

void QXRemoteConfigViewController::loginFailed(const std::string& cause)
{
    // The rows of an earlier build stay; a first build that could not log
    // in leaves no rows, and the page says why in their place.
    const std::string text = readFailureText(cause);
    // Without a table there is no place for the lasting text, so that case gets the passing tip
    // too.
    if (!nodes.empty() || !myTable) {
        showTextTip(text);
        return;
    }
    showReadFailure(*this, *myTable, text);
}

// Builds the tree anew from kMenu and the capability flags, then flattens it into nodes; the
// caller reloads the table afterwards. With both optional entries there are 5 groups and 7
// entries. With neither, the alarm group stays empty and is dropped, which leaves 4 groups and 5
// entries.
void QXRemoteConfigViewController::buildTree()
{
    if (tree) TreeNode::ReleaseNodes(tree);
    tree = TreeNode::make();
    tree->setTitle("根节点");
    tree->setHidden(true);
    tree->setExpanded(true);
    std::shared_ptr<TreeNode> group;
    // A group joins the tree only once its entries are known, so that an empty one can be left
    // out. This runs before each new group and once more after the loop, without which the last
    // group would be lost.
    auto closeGroup = [&] {
        if (group && group->hasChildren()) tree->addChild(group);
        group.reset();
    };
    for (const MenuEntry& entry : kMenu) {
        if (entry.group) {
            closeGroup();
            group = TreeNode::make();
            group->setType(3);
            group->setExpanded(true);
            group->setData(m_device);
            group->setTitle(localized(entry.group));
        }
        // The skip comes after the group is opened, because the flash light entry is the one that
        // names the alarm group. Skipping it sooner would put the linkage entry under video
        // detection.
        if (entry.code == kFlashLight && !m_flashLight) continue;
        if (entry.code == kAlarmLinkage && !m_alarmIn) continue;
        auto node = TreeNode::make();
        node->setType(2);
        node->setTitle(localized(entry.key));
        // Stored as an int, which the tap handler asks for by exact type; with another type the
        // tap would do nothing.
        node->setData(entry.code);
        group->addChild(node);
    }
    closeGroup();
    nodes.clear();
    TreeNode::getNodes(tree, nodes);
}

std::shared_ptr<ui::TableViewCell> QXRemoteConfigViewController::tableView_cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<TreeViewCell>(table.dequeueReusableCellWithIdentifier("Cell"));
    if (!cell) {
        cell = std::make_shared<TreeViewCell>(ui::TableViewCellStyle::Subtitle, "Cell");
        styleConfigCell(*cell, table.frame().width(), 44);
    }
    // A reused cell still carries what its last row gave it, so owner, callback and node are set
    // on each pass and not just for a new cell.
    cell->setOwner(shared_from_this());
    auto self = weakPage(*this);
    cell->setOnExpand([self](const std::shared_ptr<TreeNode>& node) {
        if (auto page = self()) page->onExpand(node);
    });
    if (indexPath.row >= 0 && std::size_t(indexPath.row) < nodes.size()) cell->setTreeNode(nodes[indexPath.row]);
    if (cell->label()) cell->label()->setTextColor(HexColor::common_list_text22_black());
    return cell;
}

// Brings nodes and the table in line with a group whose state has already changed: expanded() is
// read as the new state. In both branches nodes changes before the table is told, because the
// table takes its row count from it. A node that is not among the visible rows is ignored.
void QXRemoteConfigViewController::onExpand(const std::shared_ptr<TreeNode>& node)
{
    long i = -1;
    for (std::size_t k = 0; k < nodes.size(); ++k)
        if (nodes[k] == node) i = long(k);
    if (i < 0 || !myTable) return;
    if (node->expanded()) {
        nodes.clear();
        TreeNode::getNodes(tree, nodes);
        std::vector<ui::IndexPath> rows;
        // Only direct children are counted, which is enough for a menu two levels deep. A group at
        // row 0 with two entries inserts rows 1 and 2.
        for (long k = 1; k <= node->childrenCount(); ++k) rows.push_back(ui::IndexPath{0, i + k});
        myTable->insertRowsAtIndexPaths(rows, ui::TableViewRowAnimation::None);
    } else {
        std::vector<ui::IndexPath> rows;
        long k = i + 1;
        // The children follow their group directly, so the walk stops at the next group. For a
        // group at row 0 with entries at 1 and 2, k ends at 3 and the erase below takes exactly
        // those two.
        while (k < long(nodes.size()) && nodes[std::size_t(k)]->p_node() == node) {
            rows.push_back(ui::IndexPath{0, k});
            ++k;
        }
        nodes.erase(nodes.begin() + i + 1, nodes.begin() + k);
        myTable->deleteRowsAtIndexPaths(rows, ui::TableViewRowAnimation::None);
    }
}

void QXRemoteConfigViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= nodes.size()) return;
    // Held by its own pointer, because the onExpand call below can rebuild nodes and the row
    // number may then mean another node.
    auto node = nodes[std::size_t(indexPath.row)];
    if (auto* cell = dynamic_cast<TreeViewCell*>(table.cellForRowAtIndexPath(indexPath))) cell->onExpand();
    table.deselectRowAtIndexPath(indexPath, false);
    if (node->hasChildren()) {
        // The row may have moved when rows above changed.
        for (std::size_t k = 0; k < nodes.size(); ++k)
            if (nodes[k] == node) table.scrollToRowAtIndexPath(ui::IndexPath{0, long(k)}, ui::TableViewScrollPosition::Top, true);
        return;
    }
    if (node->type() != 2) return;
    // Kept in a local because the pointer from any_cast points into it.
    const std::any data = node->data();
    const int* code = std::any_cast<int>(&data);
    if (!code) return;
    m_curType = *code;
    auto* navigation = navigationController();
    // The password page opens at once, with no login or read beforehand. It is made once and kept,
    // so title and device are set again on each tap.
    if (m_curType == kPassword) {
        if (!m_passwordPage) m_passwordPage = std::make_shared<QXModifyPasscodeViewController>();
        m_passwordPage->setTitle(localized("remote_type_account_pwd_modify"));
        m_passwordPage->setDevice(m_device);
        if (navigation) navigation->pushViewController(m_passwordPage, true);
        return;
    }
    curNode = node;
    // The pages are made here on the main thread; the worker only reads
    // the device into them.
    if (m_curType == kFlashLight) m_flashLightPage = std::make_shared<QXFlashLightConfigViewController>();
    // The flash light and record plan pages are made anew on each tap, so they start without
    // values from an earlier read. The detection pages and the channel list are made once and read
    // again.
    if (m_curType == kRecordPlan) {
        m_daysGraph = std::make_shared<QXDaysGraphViewController>();
        m_daysGraph->setBFromGetConfig(true);
        m_daysGraph->setEmGraphType(0);
        m_daysGraph->setTitle(localized("remote_type_storage_time"));
    }
    if (m_curType == kMotion && !motionDetectViewController)
        motionDetectViewController = std::make_shared<QXMotionDetectViewController>(ui::TableViewStyle::Plain);
    if (m_curType == kBlind && !videoBlindViewController)
        videoBlindViewController = std::make_shared<QXVideoBlindViewController>(ui::TableViewStyle::Plain);
    if (m_curType == kAlarmLinkage && !alarmLinkageViewController)
        alarmLinkageViewController = std::make_shared<QXAlarmLinkageViewController>(ui::TableViewStyle::Plain);
    if (auto page = detectionPage(m_curType)) page->setTitle(node->title());
    if (m_curType == kStream && !m_channelList) m_channelList = std::make_shared<QXDeviceManagerChannelListViewController>();
    // The job carries its own copy of the code, since a later tap changes m_curType.
    const int chosen = m_curType;
    auto self = weakPage(*this);
    QXHudPrecess::sharedInstance().showWaiting(
        localized("common_msg_get_cfg"),
        [self, chosen] {
            if (auto page = self()) page->startConfig(chosen);
        },
        true, nullptr);
}

// Runs in the overlay's job: checks that the device can be logged in, lets the chosen page read
// its configuration, then returns to the main thread to show it. A failed login ends here with a
// tip and no page.
void QXRemoteConfigViewController::startConfig(int code)
{
    // Takes out a message left by earlier work, so that the one popped after the read belongs to
    // this read.
    QXMsgCenter::PopMsg();
    auto device = m_device;
    bool online = false;
    std::string cause;
    if (device) {
        // This hold ends with the block and serves only as a login test; the pages below are given
        // the device, not this handle.
        DeviceHandleHold hold = QXRemoteConfigHelper::getDeviceHandle(*device);
        online = bool(hold);
        cause = hold.error();
    }
    if (!online) {
        showTextTip(QXPublicFun::failureWithCause(localized("dev_state_disconnected"), cause));
        return;
    }
    switch (code) {
    case kFlashLight:
        if (m_flashLightPage) m_flashLightPage->GetConfig(device);
        break;
    case kStream:
        if (m_channelList) {
            m_channelList->setM_device(device);
            m_channelList->getDeviceHandle();
        }
        break;
    case kRecordPlan:
        if (m_daysGraph) {
            // The channel may lie past the end for this device: with 4 channels, a current channel
            // of 4 goes back to 0. A device without channels also gets 0.
            if (m_daysGraph->m_nCurChannel() >= int(device->m_Channels.size())) m_daysGraph->setM_nCurChannel(0);
            m_daysGraph->GetConfig(device);
        }
        break;
    case kMotion:
    case kBlind:
    case kAlarmLinkage:
        // The result is not used: a failed read leaves its tip in the slot.
        if (auto page = detectionPage(code)) page->getConfig(device, code);
        break;
    default: break;
    }
    // The tip does not stop the page from opening; it is pushed below even when the read left a
    // message.
    if (auto message = QXMsgCenter::PopMsg(); message && !message->empty()) showTextTip(*message);
    auto self = weakPage(*this);
    fd::dispatchAsyncMain([self, code] {
        if (auto page = self()) page->OnConfigEnd(code);
    });
}

void QXRemoteConfigViewController::OnConfigEnd(int code)
{
    auto* navigation = navigationController();
    if (!navigation) return;
    std::shared_ptr<ui::ViewController> page;
    if (code == kFlashLight) page = m_flashLightPage;
    if (code == kRecordPlan) page = m_daysGraph;
    if (auto detection = detectionPage(code)) page = detection;
    if (code == kStream) {
        // With the channel list on top, a return to the foreground should not start this menu's
        // overlay. viewWillAppear registers again when the menu comes back.
        fd::NotificationCenter::defaultCenter().removeObserver(this);
        page = m_channelList;
    }
    if (page) navigation->pushViewController(page, true);
}

// Gives null for the other codes, and also for these three until their entry has been tapped once,
// so callers test the result.
std::shared_ptr<QXAlarmComplexConfigViewController> QXRemoteConfigViewController::detectionPage(int code) const
{
    if (code == kMotion) return motionDetectViewController;
    if (code == kBlind) return videoBlindViewController;
    if (code == kAlarmLinkage) return alarmLinkageViewController;
    return nullptr;
}

// Runs when the app returns to the foreground. The rows are redrawn from the present nodes; the
// device is not queried and the tree is not rebuilt.
void QXRemoteConfigViewController::HandleLoginDisConnect()
{
    if (myTable) myTable->reloadData();
    QXHudPrecess::sharedInstance().showWaiting(localized("common_msg_connecting"), [] {}, true, nullptr);
}

void QXRemoteConfigViewController::back()
{
    // The menu can outlive its time on screen, and a registration left behind would bring up the
    // overlay over other pages.
    fd::NotificationCenter::defaultCenter().removeObserver(this);
    popPage(*this);
}

}  // namespace talvo::app
