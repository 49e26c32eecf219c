/*
 * Shows the devices as table rows with a talk switch each and passes switch changes to the device
 * manager. The settings store's devices become tree nodes, the nodes are flattened into m_nodes,
 * and a row number, which is also the switch's tag, indexes that list. The switches hold no state
 * of their own: each reload sets them from the manager, so starts, stops and talk notifications
 * all end in a queued reload. A changed device list only sets a flag, and the rows are rebuilt the
 * next time the page appears.
 */
#include "app/live/QXTalkListViewController_iPhone.h"

#include "app/core/QXConfigration.h"
#include "app/core/QXDeviceManager.h"
#include "app/core/QXPubfun.h"
#include "app/core/TreeViewCell.h"
#include "app/live/BasePanel.h"
#include "app/shell/QXUIButtonHelper.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

// Returns the shorter side first, whichever way round the screen reports its bounds: 568 x 320 and
// 320 x 568 both give {320, 568}. Callers then choose width and height by orientation themselves.
std::pair<double, double> talkListScreenSides()
{
    const ui::Rect b = ui::Screen::bounds();
    return {std::min(b.width(), b.height()), std::max(b.width(), b.height())};
}

}  // namespace

QXTalkListViewController_iPhone::QXTalkListViewController_iPhone() = default;

QXTalkListViewController_iPhone::~QXTalkListViewController_iPhone()
{
    // Drops the observers added in viewDidLoad in one call, whatever their names.
    fd::NotificationCenter::defaultCenter().removeObserver(this);
}

void QXTalkListViewController_iPhone::viewDidLoad()
{
    MMViewController::viewDidLoad();
    setTitle(QXPubfun::DPLocalizedString("preview_talk"));
    const auto [shorter, longer] = talkListScreenSides();
    view().setFrame({0, 0, shorter, longer});
    view().setBackgroundColor(ui::Color::whiteColor());
    // The 64 taken off the height here is taken off again in willRotateToInterfaceOrientation; the
    // two must stay equal or the table changes its fit after a rotation.
    m_table = std::make_shared<ui::TableView>(ui::Rect{0, 0, shorter, longer - 64}, ui::TableViewStyle::Plain);
    m_table->setBackgroundColor(ui::Color::clearColor());
    m_table->setRowHeight(45);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    view().addSubview(m_table);
    QXUIButtonHelper::initNavigationButton(*this, {0, 0, 32, 32}, "common_nav_back_n", "common_nav_back_h", 0,
                                           [this] { Back(); });
    // Set so that the first viewWillAppear builds the tree; until then m_nodes is empty and the
    // table has no rows.
    m_bNeedToUpdateList = true;

    auto& centre = fd::NotificationCenter::defaultCenter();
    using P = QXTalkListViewController_iPhone;
    auto me = self<P>();
    // Only marks the list as old. Rebuilding here would renumber m_nodes under switches already on
    // screen, whose tags would then point at other devices.
    centre.addObserver<P>(me, "DeviceListChanged", fd::Value(),
                          [](P& page, const fd::Notification&) { page.m_bNeedToUpdateList = true; });
    centre.addObserver<P>(me, "TalkStateChanged", fd::Value(), [](P& page, const fd::Notification&) { page.reloadLater(); });
    centre.addObserver<P>(me, "TalkStateDisconnect", fd::Value(),
                          [](P& page, const fd::Notification&) { page.reloadLater(); });
    centre.addObserver<P>(me, fd::kApplicationDidEnterBackgroundNotification, fd::Value(),
                          [](P& page, const fd::Notification&) { page.viewDidEnterBackground(); });
}

void QXTalkListViewController_iPhone::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    // The rebuild comes before the reload, so the cells and their tags are made from the new
    // m_nodes. The reload runs even without a rebuild, because a talk may have started or ended
    // while the page was away.
    if (m_bNeedToUpdateList) {
        buildTree();
        m_bNeedToUpdateList = false;
    }
    if (m_table) m_table->reloadData();
}

bool QXTalkListViewController_iPhone::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const
{
    return o == ui::InterfaceOrientation::Portrait;
}

void QXTalkListViewController_iPhone::willRotateToInterfaceOrientation(ui::InterfaceOrientation to, double duration)
{
    MMViewController::willRotateToInterfaceOrientation(to, duration);
    // Sized from the orientation being turned to, not from the current bounds. With sides 320 and
    // 568 the table becomes 568 x 256 in landscape and 320 x 504 in portrait.
    const auto [shorter, longer] = talkListScreenSides();
    const bool portrait = isPortraitOrientation(to);
    const double width = portrait ? shorter : longer;
    const double height = portrait ? longer : shorter;
    if (m_table) {
        m_table->setFrame({0, 0, width, height - 64});
        m_table->reloadData();
    }
}

// Builds a fresh two-level tree, an unseen root with one node per device, and flattens it into
// m_nodes. Null devices and devices without channels get no node, so a row number is not an index
// into the settings store's array.
void QXTalkListViewController_iPhone::buildTree()
{
    if (tree) TreeNode::ReleaseNodes(tree);
    tree = TreeNode::make();
    tree->setHidden(true);
    tree->setExpanded(true);
    for (const auto& device : QXConfigration::shareInstance().pDevicesArray_) {
        if (!device || device->m_Channels.empty()) continue;
        auto node = TreeNode::make();
        node->setType(3);
        node->setTitle(device->m_szDeviceName);
        // The readers cast this back to exactly std::shared_ptr<QXDevice>; storing another pointer
        // type would leave the row's switch off and without effect.
        node->setData(device);
        tree->addChild(node);
    }
    // Cleared before the fill so that no node of the former tree stays in the list.
    m_nodes.clear();
    TreeNode::getNodes(tree, m_nodes);
}

void QXTalkListViewController_iPhone::reloadLater()
{
    // A weak pointer is queued, so a waiting reload neither keeps a closed page alive nor touches
    // one that is gone.
    std::weak_ptr<QXTalkListViewController_iPhone> weak = self<QXTalkListViewController_iPhone>();
    fd::dispatchAsyncMain([weak] {
        if (auto page = weak.lock())
            if (page->m_table) page->m_table->reloadData();
    });
}

void QXTalkListViewController_iPhone::talkToDevice(const std::shared_ptr<QXDevice>& device)
{
    std::weak_ptr<QXTalkListViewController_iPhone> weak = self<QXTalkListViewController_iPhone>();
    // The answer's device and talker are ignored: the reload asks the manager again, so after a
    // failed start the switch goes back to off by itself.
    QXDeviceManager::instance().startTalkToDevice(
        device, -2, -1,
        [weak](std::shared_ptr<QXDevice>, std::shared_ptr<IOSITalker>) {
            if (auto page = weak.lock()) page->reloadLater();
        },
        true);
}

// The stop names no device, because it ends the manager's current talk; the parameter only mirrors
// talkToDevice.
void QXTalkListViewController_iPhone::stopTalkToDevice(const std::shared_ptr<QXDevice>& /*device*/)
{
    std::weak_ptr<QXTalkListViewController_iPhone> weak = self<QXTalkListViewController_iPhone>();
    QXDeviceManager::instance().stopTalkToDevice(
        [weak](std::shared_ptr<QXDevice>, std::shared_ptr<IOSITalker>) {
            if (auto page = weak.lock()) page->reloadLater();
        },
        true);
}

void QXTalkListViewController_iPhone::pushSwithChange(ui::Switch& sender)
{
    const int row = sender.tag();
    // The tag was set when the cell was made, so it is checked against the list as it is now.
    if (row < 0 || row >= static_cast<int>(m_nodes.size())) return;
    std::shared_ptr<QXDevice> device;
    try {
        device = std::any_cast<std::shared_ptr<QXDevice>>(m_nodes[row]->data());
    } catch (const std::bad_any_cast&) {
        return;
    }
    if (sender.isOn()) talkToDevice(device);
    else stopTalkToDevice(device);
}

void QXTalkListViewController_iPhone::Back() { dismissViewControllerAnimated(true); }

void QXTalkListViewController_iPhone::viewDidEnterBackground()
{
    // Without a callback this stop queues no reload itself; the switches follow with the next one.
    QXDeviceManager::instance().stopTalkToDevice(nullptr, false);
}

long QXTalkListViewController_iPhone::tableView_numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(m_nodes.size());
}

std::shared_ptr<ui::TableViewCell> QXTalkListViewController_iPhone::tableView_cellForRowAtIndexPath(ui::TableView&,
                                                                                                   ui::IndexPath path)
{
    // A new cell is made for each request instead of reusing one, so no switch carries a tag or
    // handler from another row.
    auto cell = std::make_shared<TreeViewCell>(ui::TableViewCellStyle::Default, "talklistcell");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setOwner(self<QXTalkListViewController_iPhone>());
    cell->setOnExpand([](const std::shared_ptr<TreeNode>&) {});
    const long row = path.row;
    if (row < 0 || row >= static_cast<long>(m_nodes.size())) return cell;
    const auto& node = m_nodes[static_cast<size_t>(row)];
    cell->setTreeNode(node);
    auto button = std::make_shared<ui::Switch>(ui::Rect{0, 0, 80, 30});
    button->setTag(static_cast<int>(row));
    std::shared_ptr<QXDevice> device;
    try {
        device = std::any_cast<std::shared_ptr<QXDevice>>(node->data());
    } catch (const std::bad_any_cast&) {
    }
    // Set before the target is added below, so drawing the state cannot reach pushSwithChange and
    // start or stop a talk. A node without a device shows off.
    button->setOn(device && QXDeviceManager::instance().isTalking(device->m_szUUID));
    std::weak_ptr<QXTalkListViewController_iPhone> weak = self<QXTalkListViewController_iPhone>();
    button->addTarget(
        [weak](ui::Control& sender) {
            if (auto page = weak.lock())
                if (auto* s = dynamic_cast<ui::Switch*>(&sender)) page->pushSwithChange(*s);
        },
        ui::kControlEventValueChanged);
    cell->setAccessoryView(button);
    return cell;
}

void QXTalkListViewController_iPhone::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    // Selecting a row does nothing else; only its switch acts.
    table.deselectRowAtIndexPath(path, true);
}

}  // namespace talvo::app
