/*
 * Lets the user tick channels in a tree of devices and adds them to one favourite group. The tree
 * is flattened into nodes, the table's only row source, so a change of expansion must rebuild
 * nodes before the table reloads. Ticks live in two sets of model addresses, and each cell derives
 * its check image from those sets and the group's members. Saving runs in two steps: save extends
 * the group in memory, then saveExe writes it to the database and leaves the page.
 */
#include "app/live/QXDeviceListViewController.h"

#include <algorithm>

#include "app/core/CustButton.h"
#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPublicFun.h"
#include "app/core/TreeViewCell.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

constexpr int kPickerCheckTag = 16;

}  // namespace

QXDeviceListViewController::~QXDeviceListViewController()
{
    fd::NotificationCenter::defaultCenter().removeObserver(this);
    detachTable(myTable);
    // The tree is null until initTree has run once.
    if (tree) TreeNode::ReleaseNodes(tree);
}

unsigned QXDeviceListViewController::supportedInterfaceOrientations() const
{
    return ui::kOrientationMaskPortrait;
}

void QXDeviceListViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    myTable = addListTable(view(), ui::Rect(0, 0, screenShortSide(), screenLongSide() - 64), this, this);

    navigationItem().setHidesBackButton(true);
    auto backButton = navBarButton("common_nav_back");
    backButton->addTarget([this](ui::Control&) { back(); }, ui::kControlEventTouchUpInside);
    setLeftBarButtonItem(navigationItem(), ui::BarButtonItem::withCustomView(backButton));
    auto saveButton = navBarButton("common_nav_save");
    saveButton->addTarget([this](ui::Control&) { save(); }, ui::kControlEventTouchUpInside);
    setRightBarButtonItem(navigationItem(), ui::BarButtonItem::withCustomView(saveButton));

    // Makes the first viewWillAppear build the tree. Afterwards only a change notification sets
    // the flag again, so coming back to the page otherwise keeps the tree and its open device.
    bNeedToUpdateList = true;
    std::weak_ptr<QXDeviceListViewController> weak = self<QXDeviceListViewController>();
    for (const char* name : {"DeviceListChanged", "ChannelChanged"}) {
        // The handler only raises the flag. A change that arrives while the page is showing is
        // therefore picked up at the next viewWillAppear, not under the user's finger.
        fd::NotificationCenter::defaultCenter().addObserver<QXDeviceListViewController>(
            self<QXDeviceListViewController>(), name, fd::Value(),
            [](QXDeviceListViewController& page, const fd::Notification&) { page.handleDeviceListChanged(); });
    }
}

void QXDeviceListViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    // Looks the group up by name, with the page title as the key. The first match wins; without a
    // match the group given to setCurFavorGroup stays in use.
    for (const auto& group : QXConfigration::shareInstance().pMultiChannelsArray_) {
        if (group->m_szName.str() == title()) {
            curFavorGroup_ = group;
            break;
        }
    }
    // Must come before reloadData, because the table takes its row count and cells from nodes.
    if (bNeedToUpdateList) {
        initTree();
        bNeedToUpdateList = false;
    }
    clearChoice();
    myTable->reloadData();
}

void QXDeviceListViewController::viewWillDisappear(bool animated)
{
    MMViewController::viewWillDisappear(animated);
    clearChoice();
}

// The sets hold plain addresses that serve as identities and do not keep the models alive.
// Emptying them whenever the tree is rebuilt stops the address of a freed model from matching a
// new one.
void QXDeviceListViewController::clearChoice()
{
    m_chosenChannels.clear();
    m_chosenDevices.clear();
}

// Builds a hidden, expanded root with one node per device and one child per channel, then flattens
// it into the rows. The nodes hold shared pointers, so the models behind the rows stay alive until
// the next rebuild.
void QXDeviceListViewController::initTree()
{
    if (tree) TreeNode::ReleaseNodes(tree);
    clearChoice();
    tree = TreeNode::make();
    tree->setHidden(true);
    tree->setExpanded(true);
    for (const auto& device : QXConfigration::shareInstance().pDevicesArray_) {
        // Besides sparing an empty row, this keeps isDeviceFavor meaningful: it would return true
        // for a device with no channels.
        if (!device || device->m_Channels.empty()) continue;
        auto node = TreeNode::make();
        // Type 3 marks a device and type 4 a channel. The other methods choose their any_cast by
        // this number, so type and data must agree or the cast throws.
        node->setType(3);
        node->setTitle(device->m_szDeviceName);
        node->setData(device);
        for (const auto& channel : device->m_Channels) {
            auto child = TreeNode::make();
            child->setType(4);
            child->setTitle(channel->m_szName.str());
            child->setData(channel);
            node->addChild(child);
        }
        tree->addChild(node);
    }
    nodes.clear();
    TreeNode::getNodes(tree, nodes);
}

// Without a group nothing counts as a member, so every row can be toggled.
bool QXDeviceListViewController::inGroup(const QXChannel& channel) const
{
    return curFavorGroup_ && QXPublicFun::isFavoritedChannel(channel, *curFavorGroup_);
}

bool QXDeviceListViewController::isDeviceFavor(const QXDevice& device) const
{
    return std::all_of(device.m_Channels.begin(), device.m_Channels.end(),
                       [this](const auto& channel) { return inGroup(*channel); });
}

// A device row is checked when all its channels are already in the group or when it is in the
// chosen set; a channel row follows the same pattern for itself.
bool QXDeviceListViewController::rowChecked(const TreeNode& node) const
{
    if (node.type() == 3) {
        auto device = std::any_cast<std::shared_ptr<QXDevice>>(node.data());
        return isDeviceFavor(*device) || isAllChosen(*device);
    }
    auto channel = std::any_cast<std::shared_ptr<QXChannel>>(node.data());
    return inGroup(*channel) || isChosen(*channel);
}

// Toggles a device as all or nothing. With four channels, one in the group and one ticked, the
// first tap ticks the remaining two as well, and a second tap unticks all three that are not
// members. A device wholly in the group ignores the tap.
void QXDeviceListViewController::check(const std::shared_ptr<TreeNode>& node)
{
    if (node->type() == 3) {
        auto device = std::any_cast<std::shared_ptr<QXDevice>>(node->data());
        if (!isDeviceFavor(*device)) {
            const bool all = !isAllChosen(*device);
            if (all)
                m_chosenDevices.insert(device.get());
            else
                m_chosenDevices.erase(device.get());
            for (const auto& channel : device->m_Channels) {
                // Members are left out of the choice, otherwise save would append them to the
                // group a second time.
                if (inGroup(*channel)) continue;
                if (all)
                    m_chosenChannels.insert(channel.get());
                else
                    m_chosenChannels.erase(channel.get());
            }
        }
    } else {
        clickChannel(std::any_cast<std::shared_ptr<QXChannel>>(node->data()));
    }
    // One tap can change the device row and several channel rows, so the whole table is redrawn.
    if (myTable) myTable->reloadData();
}

// Toggles one channel, then works out its device's mark again. A channel already in the group
// cannot be changed here.
void QXDeviceListViewController::clickChannel(const std::shared_ptr<QXChannel>& channel)
{
    if (!channel || inGroup(*channel)) return;
    if (isChosen(*channel))
        m_chosenChannels.erase(channel.get());
    else
        m_chosenChannels.insert(channel.get());
    auto device = channel->m_pDevice;
    // The channel's own toggle stands; there is just no device mark to update.
    if (!device) return;
    bool allChosen = true;
    bool hasZero = false;
    for (const auto& c : device->m_Channels) {
        if (c->m_nZeroChannelSize > 0) hasZero = true;
        // Group members count as ticked: with three channels, one of them a member, ticking the
        // other two leaves allChosen true.
        if (!inGroup(*c) && !isChosen(*c)) allChosen = false;
    }
    // Single ticks mark the device only if at least one of its channels has m_nZeroChannelSize
    // above 0; in every other case the device's mark is removed.
    if (allChosen && hasZero)
        m_chosenDevices.insert(device.get());
    else
        m_chosenDevices.erase(device.get());
}

// Keeps one device open at a time. The caller has already flipped the tapped node's own flag; this
// closes the first other open node and then rebuilds the rows. With rows A, A1, A2, B and a tap on
// B, rows 1 and 2 go first, then B's channels appear.
void QXDeviceListViewController::onExpand(const std::shared_ptr<TreeNode>& node)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        auto other = nodes[i];
        if (other == node || !other->expanded()) continue;
        std::vector<ui::IndexPath> gone;
        size_t j = i + 1;
        // Children directly follow their parent in the flat list, so the run ends at the first row
        // with another parent.
        while (j < nodes.size() && nodes[j]->p_node() == other) {
            gone.push_back(ui::IndexPath::forRow(static_cast<long>(j), 0));
            ++j;
        }
        // The rows leave nodes before the table is told to delete them, so the count it asks for
        // already matches.
        nodes.erase(nodes.begin() + static_cast<long>(i + 1), nodes.begin() + static_cast<long>(j));
        if (myTable && !gone.empty()) myTable->deleteRowsAtIndexPaths(gone, ui::TableViewRowAnimation::None);
        other->setExpanded(false);
        break;
    }
    // The tapped node's children enter or leave the list only through this rebuild.
    nodes.clear();
    TreeNode::getNodes(tree, nodes);
    if (myTable) myTable->reloadData();
}

void QXDeviceListViewController::save()
{
    if (!curFavorGroup_) return;
    // Walks the configured devices instead of the chosen set. This gives a stable order, and a
    // ticked channel that is no longer configured is simply not added.
    for (const auto& device : QXConfigration::shareInstance().pDevicesArray_) {
        if (!device) continue;
        for (const auto& channel : device->m_Channels)
            if (isChosen(*channel)) curFavorGroup_->m_pChannels.push_back(channel);
    }
    // The waiting display holds the page weakly, so a pending callback does not keep a closed page
    // alive.
    std::weak_ptr<QXDeviceListViewController> weak = self<QXDeviceListViewController>();
    QXHudPrecess::sharedInstance().showWaiting(
        "",
        [weak] {
            if (auto page = weak.lock()) page->saveExe();
        },
        true, nullptr);
}

void QXDeviceListViewController::saveExe()
{
    if (curFavorGroup_) QXDataBaseOperation::shareInstance().updateMultiFavor(curFavorGroup_);
    std::weak_ptr<QXDeviceListViewController> weak = self<QXDeviceListViewController>();
    // Leaving the page is user interface work, so it is queued on the main thread whichever thread
    // runs this method.
    fd::dispatchAsyncMain([weak] {
        if (auto page = weak.lock()) page->back();
    });
}

void QXDeviceListViewController::back()
{
    // Pops only while this page is on top, so a second tap or a late call from saveExe cannot
    // remove another page.
    if (auto* navigation = navigationController(); navigation && navigation->topViewController() == this)
        navigation->popViewControllerAnimated(true);
}

long QXDeviceListViewController::tableView_numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(nodes.size());
}

std::shared_ptr<ui::TableViewCell> QXDeviceListViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                              ui::IndexPath path)
{
    auto cell = std::dynamic_pointer_cast<TreeViewCell>(table.dequeueReusableCellWithIdentifier("devicelistcell"));
    const double w = screenShortSide();
    if (!cell) {
        cell = std::make_shared<TreeViewCell>(ui::TableViewCellStyle::Default, "devicelistcell");
        styleListCell(*cell);
        cell->contentView().addSubview(dividingLine(ui::Rect(0, 43, w, 1)));
        auto button = std::make_shared<CustButton>(ui::Rect(w - 70, 10, 70, 30));
        button->setTag(kPickerCheckTag);
        CustButton* raw = button.get();
        // The handler is attached once per cell, but cells are reused for other rows. It therefore
        // reads the node from the button at the time of the tap instead of capturing one.
        button->addTarget(
            [this, raw](ui::Control&) {
                // The pointer form of any_cast gives null when no node is stored, where the value
                // form would throw.
                if (auto node = std::any_cast<std::shared_ptr<TreeNode>>(&raw->data()); node && *node) check(*node);
            },
            ui::kControlEventTouchUpInside);
        cell->contentView().addSubview(button);
    }
    const auto& node = nodes.at(static_cast<size_t>(path.row));
    cell->setOwner(self<QXDeviceListViewController>());
    std::weak_ptr<QXDeviceListViewController> weak = self<QXDeviceListViewController>();
    cell->setOnExpand([weak](const std::shared_ptr<TreeNode>& n) {
        if (auto page = weak.lock()) page->onExpand(n);
    });
    cell->setTreeNode(node);
    if (auto* button = dynamic_cast<CustButton*>(cell->contentView().viewWithTag(kPickerCheckTag))) {
        // Must be renewed for every row shown, or a reused cell's button would toggle its former
        // node.
        button->setData(node);
        button->setImage(bundleImage(rowChecked(*node) ? "cameralist_body_check_h" : "cameralist_body_check_n"),
                         ui::kControlStateNormal);
    }
    return cell;
}

// A tap on a device row opens or closes it, while ticking the device is left to its check button.
// On a channel row the whole row acts as the tick.
void QXDeviceListViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    const auto row = static_cast<size_t>(path.row);
    if (row >= nodes.size()) return;
    auto node = nodes[row];
    if (node->hasChildren()) {
        node->setExpanded(!node->expanded());
        // The flag has to be flipped first, because onExpand rebuilds the rows from the flags.
        onExpand(node);
    }
    if (node->type() == 4) clickChannel(std::any_cast<std::shared_ptr<QXChannel>>(node->data()));
    table.deselectRowAtIndexPath(path, true);
    table.reloadData();
}

}  // namespace talvo::app
