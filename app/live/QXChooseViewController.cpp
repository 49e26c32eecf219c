/*
 * Shows favourite groups and devices as a tree in two sections, lets channels be ticked or picked,
 * and hands the choice to the delegate. m_tree holds the two roots and m_nodes the flat list of
 * rows per section; the table reads m_nodes, so folding has to change the list and the table
 * together. The ticks live in the channels' m_bSelected, and the nodes only mirror them, so rows
 * with the same channel object share one tick. With m_showButtons a tap on a channel ticks it and
 * startPlay sends all ticked channels; without it a tap sends that one channel.
 */
#include "app/live/QXChooseViewController.h"

#include <algorithm>
#include <cstdio>

#include "app/core/CustButton.h"
#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXPubfun.h"
#include "app/core/TreeViewCell.h"
#include "app/shell/MMHelpWindow.h"
#include "app/shell/QXAddDeviceTypeListTableViewController.h"
#include "app/shell/QXUIButtonHelper.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

namespace {

constexpr char kCellId[] = "choosecell";
// A reused cell's check box and divider are found again by these tags, so they must differ from
// one another.
constexpr int kCheckBoxTag = 7301;
constexpr int kCellDividerTag = 7302;

std::shared_ptr<QXChannel> chooserChannelOf(const TreeNode& node)
{
    const std::any data = node.data();
    // Casting through a pointer gives null for other data instead of throwing; group and device
    // nodes take that way out.
    if (auto* channel = std::any_cast<std::shared_ptr<QXChannel>>(&data)) return *channel;
    return nullptr;
}

bool isZeroChannel(const QXChannel& channel)
{
    return channel.m_nZeroChannelSize > 0;
}

std::shared_ptr<TreeNode> chooserNode(int type, std::any data, const std::string& title)
{
    auto node = TreeNode::make();
    node->setType(type);
    node->setData(std::move(data));
    node->setTitle(title);
    return node;
}

bool onTablet()
{
    return fd::Device::userInterfaceIdiom() == fd::Idiom::Tablet;
}

}  // namespace

QXChooseViewController::~QXChooseViewController()
{
    m_delegate = nullptr;
    // The same release comes before the tree is cleared in initTree and viewDidUnload.
    for (auto& root : m_tree) TreeNode::ReleaseNodes(root);
}

unsigned QXChooseViewController::supportedInterfaceOrientations() const
{
    return m_showButtons ? ui::kOrientationMaskPortrait : ui::kOrientationMaskAll;
}

bool QXChooseViewController::isChannelRow(const TreeNode& node) const
{
    // Group and device nodes answer false, so a tap on one folds or unfolds it without ticking or
    // sending anything.
    return node.type() == kChannelNode || node.type() == kGroupChannelNode;
}

// --- the tree ---------------------------------------------------------------------------

void QXChooseViewController::initTree()
{
    // Everything is built anew from the settings, so this can run more than once; the old nodes
    // are released first.
    for (auto& root : m_tree) TreeNode::ReleaseNodes(root);
    m_tree.clear();
    m_nodes.clear();
    m_nSection = 0;
    // In these two modes zero channels are left out, under groups and devices alike.
    const bool playback = m_listMode == 1 || m_listMode == 2;
    auto& settings = QXConfigration::shareInstance();

    auto favourites = TreeNode::make();
    // The root is kept hidden; its title serves as the section's header.
    favourites->setHidden(true);
    favourites->setExpanded(true);
    favourites->setTitle(QXPubfun::DPLocalizedString("group_title"));
    for (const auto& group : settings.pMultiChannelsArray_) {
        if (!group || group->m_pChannels.empty()) continue;
        auto groupNode = chooserNode(kGroupNode, group, group->m_szName.str());
        for (const auto& member : group->m_pChannels) {
            auto channel = std::dynamic_pointer_cast<QXChannel>(member);
            if (!channel || (playback && isZeroChannel(*channel))) continue;
            auto row = chooserNode(kGroupChannelNode, channel, channel->m_szName.str());
            row->setSubTitle(channel->m_pDevice ? channel->m_pDevice->m_szDeviceName : std::string());
            groupNode->addChild(row);
        }
        // A group whose members were all left out is not shown.
        if (groupNode->hasChildren()) favourites->addChild(groupNode);
    }
    m_tree.push_back(favourites);
    ++m_nSection;

    originalSelectedChannels_.clear();
    auto devices = TreeNode::make();
    devices->setType(kDeviceNode);
    devices->setHidden(true);
    devices->setExpanded(true);
    devices->setTitle(QXPubfun::DPLocalizedString("fun_device"));
    for (const auto& device : settings.pDevicesArray_) {
        if (!device || device->m_Channels.empty()) continue;
        auto deviceNode = chooserNode(kDeviceNode, device, device->m_szDeviceName);
        for (const auto& channel : device->m_Channels) {
            if (!channel) continue;
            if (playback && isZeroChannel(*channel)) continue;
            // Mode 0 notes the ids of the channels ticked when the tree is built, so that back can
            // restore those ticks.
            if (m_listMode == 0 && channel->m_bSelected) originalSelectedChannels_.push_back(channel->m_nID);
            deviceNode->addChild(chooserNode(kChannelNode, channel, channel->m_szName.str()));
        }
        // Unlike a group, a device is added even if the filter left it without channel rows.
        devices->addChild(deviceNode);
    }
    m_tree.push_back(devices);
    ++m_nSection;

    // m_nodes[s] is the row list of m_tree[s]. The two must keep the same order and length, since
    // a section number indexes both.
    for (const auto& root : m_tree) {
        TreeNode::Children rows;
        TreeNode::getNodes(root, rows);
        m_nodes.push_back(std::move(rows));
    }
}

std::vector<std::shared_ptr<QXChannel>> QXChooseViewController::getSelectedChannels() const
{
    std::vector<std::shared_ptr<QXChannel>> selected;
    selected.reserve(4);
    // Reads the settings rather than the rows, so channels under folded nodes count too. Device
    // channels come first in list order; a group member is added only if the same object is not
    // there yet, so a channel found under its device and in two groups appears once.
    auto& settings = QXConfigration::shareInstance();
    for (const auto& device : settings.pDevicesArray_) {
        if (!device) continue;
        for (const auto& channel : device->m_Channels)
            if (channel && channel->m_bSelected) selected.push_back(channel);
    }
    for (const auto& group : settings.pMultiChannelsArray_) {
        if (!group) continue;
        for (const auto& member : group->m_pChannels) {
            auto channel = std::dynamic_pointer_cast<QXChannel>(member);
            if (channel && channel->m_bSelected && std::find(selected.begin(), selected.end(), channel) == selected.end())
                selected.push_back(channel);
        }
    }
    return selected;
}

void QXChooseViewController::getNodeSelectedStatus(const std::shared_ptr<TreeNode>& node) const
{
    // Copies the ticks from the channels into the node. It runs before a row is drawn and before a
    // parent is toggled, because the node's own marks may be out of date by then.
    if (!node) return;
    if (node->hasChildren()) {
        int total = 0, chosen = 0;
        for (const auto& child : node->children()) {
            auto channel = chooserChannelOf(*child);
            // A child without a channel, or whose channel number is negative, counts neither as
            // present nor as ticked.
            if (!channel || channel->m_nChannel < 0) continue;
            ++total;
            if (channel->m_bSelected) ++chosen;
        }
        // 0 means none ticked, 1 some, 2 all: two of three give 1. The test for none comes first,
        // so a parent with nothing to count gets 0 although chosen equals total.
        node->setMSelectedStatus(chosen == 0 ? 0 : (chosen == total ? 2 : 1));
        return;
    }
    if (auto channel = chooserChannelOf(*node)) node->setSelected(channel->m_bSelected);
}

void QXChooseViewController::check(const std::shared_ptr<TreeNode>& node)
{
    if (!node) return;
    if (node->hasChildren()) {
        // The box as shown: the ticks may have changed under another row.
        getNodeSelectedStatus(node);
        // A full box clears the children; an empty or half-filled one ticks them.
        const int status = node->mSelectedStatus() == 2 ? 0 : 2;
        node->setMSelectedStatus(status);
        for (const auto& child : node->children()) {
            child->setSelected(status == 2);
            // Ticking a parent does not tick its zero channels and even clears one that was on;
            // they are ticked through their own rows.
            if (auto channel = chooserChannelOf(*child)) channel->m_bSelected = status == 2 && !isZeroChannel(*channel);
        }
    } else if (auto channel = chooserChannelOf(*node)) {
        // Flips the node's mark and copies it to the channel. This relies on the mark having been
        // refreshed from the channel when the row was filled.
        node->setSelected(!node->selected());
        channel->m_bSelected = node->selected();
        // Ticking a zero channel clears another ticked one on the same device, so that only one
        // stays on. The loop stops at the first it finds, counting on the rule having held before.
        if (isZeroChannel(*channel) && channel->m_bSelected && channel->m_pDevice) {
            for (const auto& other : channel->m_pDevice->m_Channels) {
                if (other && other != channel && isZeroChannel(*other) && other->m_bSelected) {
                    other->m_bSelected = false;
                    break;
                }
            }
        }
    }
    setStartPreviewBtnEnable();
    // The whole table is filled again, because one tick can also change the parent's box and a row
    // with the same channel in the other section.
    if (m_table) m_table->reloadData();
}

void QXChooseViewController::setStartPreviewBtnEnable()
{
    // The button is made only in mode 0 with tick boxes, so elsewhere there is nothing to update.
    if (!m_startPreviewBtn) return;
    const size_t n = getSelectedChannels().size();
    const std::string text = QXPubfun::DPLocalizedString("dev_start_preview");
    if (n > 0) {
        m_startPreviewBtn->setEnabled(true);
        m_startPreviewBtn->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
        char count[32];
        // Three ticked channels add "(3)" to the text; with none the text stands alone and the
        // button is disabled.
        std::snprintf(count, sizeof count, "(%zu)", n);
        m_startPreviewBtn->setTitle(text + count, ui::kControlStateNormal);
    } else {
        m_startPreviewBtn->setEnabled(false);
        m_startPreviewBtn->setTitleColor(ui::Color::grayColor(), ui::kControlStateNormal);
        m_startPreviewBtn->setTitle(text, ui::kControlStateNormal);
    }
}

void QXChooseViewController::startPlay()
{
    // The receiver may let go of this page during the call; this holds it until the method ends.
    const auto keep = shared_from_this();
    originalSelectedChannels_.clear();
    auto channels = getSelectedChannels();
    MMHelpWindow::shareInstance().showPage(1);
    if (channels.size() > 4) MMHelpWindow::shareInstance().showPage(2);
    if (auto* receiver = m_delegate.get())
        receiver->didSelectChannels_Channel_Starttime_Endtime(*this, channels, m_startTime, m_endTime);
}

void QXChooseViewController::deleteChildRows(long section, long row)
{
    auto& rows = m_nodes[size_t(section)];
    const auto parent = rows[size_t(row)];
    std::vector<ui::IndexPath> gone;
    // Collects the run of rows behind the parent that name it as their parent. With the parent at
    // row 2 and three children, end moves from 3 to 6 and rows 3, 4 and 5 go. One level is enough,
    // since channels have no children here.
    size_t end = size_t(row) + 1;
    while (end < rows.size() && rows[end]->p_node() == parent) {
        gone.push_back(ui::IndexPath{section, long(end)});
        ++end;
    }
    // The list shrinks before the table is told, so that the row count agrees with the deletion
    // when the table asks for it. The index paths were noted beforehand and hold the old
    // positions.
    rows.erase(rows.begin() + row + 1, rows.begin() + long(end));
    if (m_table && !gone.empty()) m_table->deleteRowsAtIndexPaths(gone, ui::TableViewRowAnimation::None);
}

void QXChooseViewController::onExpand(const std::shared_ptr<TreeNode>& node)
{
    // Expects the node's expanded flag to be changed already, as the flag says what the rows
    // should become. Other open nodes in both sections are folded first, so no more than one group
    // or device stays open.
    if (!node) return;
    for (long s = 0; s < long(m_nodes.size()); ++s) {
        const auto& rows = m_nodes[size_t(s)];
        for (long r = 0; r < long(rows.size()); ++r) {
            if (rows[size_t(r)] == node || !rows[size_t(r)]->expanded()) continue;
            // The node is copied out and the loop left right after the fold, because
            // deleteChildRows changes the list being walked. One fold per section is enough, as no
            // more than one node was open before.
            const auto open = rows[size_t(r)];
            deleteChildRows(s, r);
            open->setExpanded(false);
            break;
        }
    }
    for (long s = 0; s < long(m_nodes.size()); ++s) {
        auto& rows = m_nodes[size_t(s)];
        auto at = std::find(rows.begin(), rows.end(), node);
        // The node stands in one section only; the other is passed over.
        if (at == rows.end()) continue;
        const long r = long(at - rows.begin());
        if (node->expanded()) {
            TreeNode::Children fresh;
            TreeNode::getNodes(m_tree[size_t(s)], fresh);
            const long oldCount = long(rows.size());
            rows = std::move(fresh);
            const long r2 = long(std::find(rows.begin(), rows.end(), node) - rows.begin());
            std::vector<ui::IndexPath> added;
            // The others are folded by now, so all the new rows lie directly behind the node. With
            // 5 rows before, 8 after and the node at row 2, rows 3, 4 and 5 are inserted.
            for (long k = 0; k < long(rows.size()) - oldCount; ++k) added.push_back(ui::IndexPath{s, r2 + 1 + k});
            if (m_table && !added.empty()) m_table->insertRowsAtIndexPaths(added, ui::TableViewRowAnimation::None);
        } else {
            deleteChildRows(s, r);
        }
        break;
    }
}

void QXChooseViewController::back()
{
    // Leaving in mode 0 undoes the ticking: a device's channel ends up ticked exactly when its id
    // was noted, so new ticks go and removed ones return.
    if (m_listMode == 0) {
        for (const auto& device : QXConfigration::shareInstance().pDevicesArray_) {
            if (!device) continue;
            for (const auto& channel : device->m_Channels)
                if (channel)
                    channel->m_bSelected = std::find(originalSelectedChannels_.begin(), originalSelectedChannels_.end(),
                                                     channel->m_nID) != originalSelectedChannels_.end();
        }
    }
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void QXChooseViewController::addDevice()
{
    if (auto* navigation = navigationController())
        navigation->pushViewController(
            std::make_shared<QXAddDeviceTypeListTableViewController>(ui::TableViewStyle::Plain), true);
}

// --- the page -----------------------------------------------------------------------------

void QXChooseViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    // Off the tablet the page puts its own back button in place of the standard one, so that
    // leaving runs through back and its restoring of the ticks.
    if (!onTablet()) {
        navigationItem().setHidesBackButton(true);
        QXUIButtonHelper::initNavigationButton(*this, {0, 0, 32, 32}, "common_nav_back_n", "common_nav_back_h", 0,
                                               [this] { back(); });
    }
    if (m_showButtons)
        QXUIButtonHelper::initNavigationButton(*this, {0, 0, 32, 32}, "common_nav_add_n", "common_nav_add_h", 1,
                                               [this] { addDevice(); });
    view().setBackgroundColor(HexColor::colour_app_background_n());

    m_table = std::make_shared<ui::TableView>(view().bounds(), ui::TableViewStyle::Plain);
    // The heights 30 and 45 appear again in the header and cell builders below; change them
    // together.
    m_table->setSectionHeaderHeight(30);
    m_table->setRowHeight(45);
    m_table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    m_table->setBackgroundColor(HexColor::colour_list_background_n());
    m_table->setMultipleTouchEnabled(false);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    view().addSubview(m_table);

    if (m_listMode == 0 && m_showButtons) {
        toolView = std::make_shared<ui::View>();
        toolView->setBackgroundColor(ui::Color::colorWithPatternImage(ui::Image::imageNamed("common_softkey_bg_n")));
        m_startPreviewBtn = std::make_shared<ui::Button>(ui::Rect{}, ui::ButtonType::Custom);
        m_startPreviewBtn->setTitleColor(HexColor::common_button_text22_black(), ui::kControlStateNormal);
        m_startPreviewBtn->setTitleColor(HexColor::common_button_text22_white(), ui::kControlStateHighlighted);
        for (auto [name, state] : {std::pair{"cameralist_body_btn_n", ui::kControlStateNormal},
                                   std::pair{"cameralist_body_btn_h", ui::kControlStateHighlighted}}) {
            // The caps of 10 points keep the image's edges unstretched while the button's width
            // follows the view. A missing image leaves that state without a background.
            if (auto image = ui::Image::imageNamed(name))
                m_startPreviewBtn->setBackgroundImage(image->stretchableImageWithLeftCapWidth(10, 10), state);
        }
        m_startPreviewBtn->addTarget([this](ui::Control&) { startPlay(); }, ui::kControlEventTouchUpInside);
        toolView->addSubview(m_startPreviewBtn);
        view().addSubview(toolView);
    } else if (m_listMode == 1 || m_listMode == 2) {
        createTimePanel();
    }
    // Has to follow the creation of the tool bar and its button, which the layout uses without a
    // check in mode 0.
    layoutViews();
    // A chooser shown inside a host's panel gets no appearance of its own.
    initTree();
    setStartPreviewBtnEnable();
}

void QXChooseViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    // Built again at each appearance, since devices, groups or ticks may have changed while
    // another page was in front, such as the one addDevice opens.
    initTree();
    if (m_table) m_table->reloadData();
    setStartPreviewBtnEnable();
}

void QXChooseViewController::viewDidLayoutSubviews()
{
    MMViewController::viewDidLayoutSubviews();
    layoutViews();
}

void QXChooseViewController::layoutViews()
{
    // There is no table before viewDidLoad or after viewDidUnload, and a layout pass may come at
    // such a time.
    if (!m_table) return;
    const ui::Rect frame = view().frame();
    const double W = frame.size.width, H = frame.size.height;
    if (m_listMode == 0 && m_showButtons) {
        // In a view 568 high the table gets 522 and the tool bar the last 46; the button's 32
        // leave 7 points above and below it.
        m_table->setFrame({0, 0, W, H - 46});
        toolView->setFrame({0, H - 46, W, 46});
        m_startPreviewBtn->setFrame({16, 7, W - 32, 32});
    } else if (m_listMode == 0) {
        m_table->setFrame({0, 0, W, H});
    } else {
        layoutTimePanel();
    }
}

void QXChooseViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation to, double duration)
{
    MMViewController::willRotateToInterfaceOrientation(to, duration);
    if (onTablet()) return;
    if (m_table) m_table->reloadData();
    if (m_funPopover) {
        m_funPopover->view().setFrame(view().bounds());
        m_funPopover->willRotateToInterfaceOrientation(to, duration);
        if (!ui::isLandscape(to)) {
            // Read after the new frame is set, so x is the centre of the present width; only the
            // height of the centre is changed.
            const ui::Point c = m_funPopover->view().center();
            m_funPopover->view().setCenter({c.x, 352});
        }
    }
}

void QXChooseViewController::viewDidUnload()
{
    if (m_table) m_table->removeFromSuperview();
    m_table.reset();
    if (m_funPopover && m_funPopover->isViewLoaded()) m_funPopover->view().removeFromSuperview();
    m_funPopover.reset();
    for (auto& root : m_tree) TreeNode::ReleaseNodes(root);
    m_tree.clear();
    // Goes together with m_tree, since section numbers index both; the table callbacks then find
    // no rows.
    m_nodes.clear();
    m_nSection = 0;
}

// --- the table ----------------------------------------------------------------------------

long QXChooseViewController::tableView_numberOfRowsInSection(ui::TableView&, long section)
{
    // Before initTree has run there are no lists, and the answer is 0.
    return section >= 0 && section < long(m_nodes.size()) ? long(m_nodes[size_t(section)].size()) : 0;
}

std::optional<std::string> QXChooseViewController::tableView_titleForHeaderInSection(ui::TableView&, long section)
{
    if (section < 0 || section >= long(m_tree.size())) return std::nullopt;
    return m_tree[size_t(section)]->title();
}

std::shared_ptr<ui::View> QXChooseViewController::tableView_viewForHeaderInSection(ui::TableView& table, long section)
{
    const double w = table.frame().size.width;
    auto header = std::make_shared<ui::View>(ui::Rect{0, 0, w, 30});
    header->setBackgroundColor(HexColor::colour_form_background_n());
    auto label = std::make_shared<ui::Label>(ui::Rect{10, 0, w, 29});
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextColor(HexColor::common_list_text22_black());
    label->setFont(ui::Font::systemFontOfSize(14));
    if (section >= 0 && section < long(m_tree.size())) label->setText(m_tree[size_t(section)]->title());
    header->addSubview(label);
    auto divider = std::make_shared<ui::View>(ui::Rect{0, 29, w, 1});
    divider->setBackgroundColor(HexColor::colour_list_dividingline_n());
    header->addSubview(divider);
    return header;
}

std::shared_ptr<ui::TableViewCell> QXChooseViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                         ui::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<TreeViewCell>(table.dequeueReusableCellWithIdentifier(kCellId));
    const double h = 45;
    // Views and handlers are made once per cell. Whatever depends on the row has to be set below
    // this block, or a reused cell would still show its former row.
    if (!cell) {
        cell = std::make_shared<TreeViewCell>(ui::TableViewCellStyle::Subtitle, kCellId);
        cell->setFrame({0, 0, table.frame().size.width, h});
        auto normal = std::make_shared<ui::View>();
        normal->setBackgroundColor(HexColor::colour_listcell_background_n());
        cell->setBackgroundView(normal);
        auto picked = std::make_shared<ui::View>();
        picked->setBackgroundColor(HexColor::colour_listcell_background_h());
        cell->setSelectedBackgroundView(picked);
        auto divider = std::make_shared<ui::View>();
        divider->setTag(kCellDividerTag);
        divider->setBackgroundColor(HexColor::colour_list_dividingline_n());
        cell->addSubview(divider);
        auto box = std::make_shared<CustButton>(ui::Rect{270, 0, 50, h});
        box->setTag(kCheckBoxTag);
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        box->addTarget(
            [weak](ui::Control& sender) {
                auto chooser = std::dynamic_pointer_cast<QXChooseViewController>(weak.lock());
                auto* button = dynamic_cast<CustButton*>(&sender);
                if (!chooser || !button) return;
                // The node is read from the button at the time of the tap, as a reused cell serves
                // different rows; setData below keeps it up to date.
                if (auto* node = std::any_cast<std::shared_ptr<TreeNode>>(&button->data())) chooser->check(*node);
            },
            ui::kControlEventTouchUpInside);
        cell->addSubview(box);
        cell->setOwner(shared_from_this());
        std::weak_ptr<ui::Responder> owner = weak_from_this();
        cell->setOnExpand([owner](const std::shared_ptr<TreeNode>& node) {
            if (auto chooser = std::dynamic_pointer_cast<QXChooseViewController>(owner.lock())) chooser->onExpand(node);
        });
    }
    const size_t s = size_t(indexPath.section), r = size_t(indexPath.row);
    // An index outside the lists still gets a cell, since the table needs one, but its content is
    // not set.
    if (s >= m_nodes.size() || r >= m_nodes[s].size()) return cell;
    const auto& node = m_nodes[s][r];
    // Has to come before the box image is chosen, which goes by the marks refreshed here.
    getNodeSelectedStatus(node);
    cell->setIndentationLevel(node->type() == kGroupChannelNode ? 7 : 1);
    cell->setTreeNode(node);

    const ui::Rect screen = ui::Screen::bounds();
    const double shortSide = std::min(screen.size.width, screen.size.height);
    const double longSide = std::max(screen.size.width, screen.size.height);
    const double dividerWidth = ui::isLandscape(interfaceOrientation()) ? longSide : shortSide;
    if (auto* divider = cell->viewWithTag(kCellDividerTag)) divider->setFrame({0, h - 1, dividerWidth, 1});
    if (auto* box = dynamic_cast<CustButton*>(cell->viewWithTag(kCheckBoxTag))) {
        box->setData(node);
        box->setM_nIndecPath(indexPath);
        // Parents go by their status and single rows by their own mark: a group with one of three
        // channels ticked has status 1 and gets the half-filled image.
        const bool all = node->hasChildren() ? node->mSelectedStatus() == 2 : node->selected();
        const char* image = all ? "cameralist_body_check_h"
                                : (node->hasChildren() && node->mSelectedStatus() == 1 ? "cameralist_body_checkhalf_n"
                                                                                       : "cameralist_body_check_n");
        box->setImage(ui::Image::imageNamed(image), ui::kControlStateNormal);
        box->setHidden(!m_showButtons);
        cell->bringSubviewToFront(box);
    }
    return cell;
}

void QXChooseViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    const size_t s = size_t(indexPath.section), r = size_t(indexPath.row);
    if (s >= m_nodes.size() || r >= m_nodes[s].size()) return;
    // Copied, not referenced: folding below changes m_nodes, and a reference into it would dangle.
    const auto node = m_nodes[s][r];
    // The receiver may pop this page.
    const auto keep = shared_from_this();
    // If the visible cell shows this node, the fold goes through the cell. Otherwise the flag is
    // flipped here before the call, because onExpand goes by the new value.
    if (auto* cell = dynamic_cast<TreeViewCell*>(table.cellForRowAtIndexPath(indexPath)); cell && cell->treeNode() == node)
        cell->onExpand();
    else if (node->hasChildren()) {
        node->setExpanded(!node->expanded());
        onExpand(node);
    }

    if (isChannelRow(*node)) {
        if (m_showButtons) {
            check(node);
        } else if (auto channel = chooserChannelOf(*node)) {
            bool blocked = false;
            // A zero channel is not sent while another one on the same device is ticked, which
            // follows the one-per-device rule in check.
            if (isZeroChannel(*channel) && channel->m_pDevice)
                for (const auto& other : channel->m_pDevice->m_Channels)
                    if (other && other != channel && isZeroChannel(*other) && other->m_bSelected) blocked = true;
            if (!blocked) {
                if (auto* receiver = m_delegate.get())
                    receiver->didSelectChannel_channel_beginTime_endTime(*this, channel, m_startTime, m_endTime);
            }
        }
    }

    // The receiver's work may have led to viewDidUnload, which drops the table.
    if (!m_table) return;
    // The row may have moved when another section's node folded.
    for (size_t k = 0; k < m_nodes.size(); ++k) {
        // Found by node, not by the old index: a device tapped at row 6 below an open one with
        // three channels is at row 3 after the fold.
        auto at = std::find(m_nodes[k].begin(), m_nodes[k].end(), node);
        if (at == m_nodes[k].end()) continue;
        const ui::IndexPath now{long(k), long(at - m_nodes[k].begin())};
        m_table->deselectRowAtIndexPath(now, true);
        // Only groups and devices are scrolled to the top, which leaves room below for the rows
        // they open.
        if (node->hasChildren()) m_table->scrollToRowAtIndexPath(now, ui::TableViewScrollPosition::Top, true);
        break;
    }
}

}  // namespace talvo::app
