/*
 * Shows the settings' favourite groups in one table and the channels of an opened group in a
 * second table over the same area. initTree turns the groups into tree nodes and both tables take
 * their rows from nodes, so a change has to reach the settings list, the database and the nodes.
 * m_groupNO is the shared index: it picks the group to rename and the group whose channels are
 * listed, and it is used on favGroups() as well as on nodes, so both need the same order. Name
 * entry runs from a dialog to the OK methods, which store the name or show a message that leads
 * back to the dialog.
 */
#include "app/shell/QXFavoritesViewController.h"

#include <algorithm>

#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "app/shell/CameraModePages.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

// The first limit holds while a name is typed and when editing ends, the second when the name goes
// into the group. A name of 60 bytes therefore passes the second cut unchanged.
constexpr size_t kFavNameBytes = 60;
constexpr size_t kFavStoredBytes = 63;

// Returns the settings' own list by reference, so a push_back or erase on the result changes the
// shared settings at once.
std::vector<std::shared_ptr<QXMultiFavor>>& favGroups()
{
    return QXConfigration::shareInstance().pMultiChannelsArray_;
}

// Gives null for a member that is not a QXChannel; callers leave such members out.
std::shared_ptr<QXChannel> favChannelOf(const std::shared_ptr<FavorMember>& member)
{
    return std::dynamic_pointer_cast<QXChannel>(member);
}

// Also counts a name of blanks alone as missing. The trimmed copy serves the test alone; callers
// go on with the name as it was passed.
bool favNameMissing(const std::optional<std::string>& name)
{
    return !name || trimmed(*name).empty();
}

}  // namespace

// The play images and the count share one button, set to the right of the row. updateCount fills
// in the title later, once the page has set favorsNumberInGroup.
QXCollectionCell::QXCollectionCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    preViewBtn = std::make_shared<ui::Button>(ui::Rect(245, 5, 65, 30));
    preViewBtn->setImage(bundleImage("favorite_body_play_n"), ui::kControlStateNormal);
    preViewBtn->setImage(bundleImage("favorite_body_play_h"), ui::kControlStateHighlighted);
    preViewBtn->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
    preViewBtn->titleLabel().setFont(ui::Font::systemFontOfSize(13));
    preViewBtn->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    // groupNameStr is read at the tap, not when the handler is made, so a reused row reports the
    // group it shows now. The handler holds a plain this, so the button must not be used after its
    // cell is gone.
    preViewBtn->addTarget(
        [this](ui::Control&) {
            if (auto* d = collectionCellDelegate.get()) d->preViewFavorsInGroup(groupNameStr);
        },
        ui::kControlEventTouchUpInside);
    contentView().addSubview(preViewBtn);
}

// Has to be called after favorsNumberInGroup changes, as nothing else refreshes the title. A count
// of 3 shows as "(3)".
void QXCollectionCell::updateCount()
{
    preViewBtn->setTitle("(" + std::to_string(favorsNumberInGroup) + ")", ui::kControlStateNormal);
}

// The tables are held by shared pointers and were given this page as data source and delegate, so
// they are detached while the page still exists. The tree is there only once initTree has run,
// hence the test.
QXFavoritesViewController::~QXFavoritesViewController()
{
    fd::NotificationCenter::defaultCenter().removeObserver(this);
    detachTable(myTable);
    detachTable(m_favorChannelTableView);
    if (tree) TreeNode::ReleaseNodes(tree);
}

unsigned QXFavoritesViewController::supportedInterfaceOrientations() const
{
    return ui::kOrientationMaskPortrait;
}

void QXFavoritesViewController::viewDidLoad()
{
    QXSecondLevelViewController::viewDidLoad();
    const double w = screenShortSide();
    // In live mode the table is 88 high, which is two rows of 44; otherwise it takes the long side
    // less 64, for example 504 on a screen 568 long.
    myTable = addListTable(view(), ui::Rect(0, 0, w, m_bLivePreview ? 88 : screenLongSide() - 64), this, this);
    m_favorChannelTableView =
        std::make_shared<ui::TableView>(ui::Rect(0, 0, w, screenLongSide() - 64), ui::TableViewStyle::Plain);
    m_favorChannelTableView->setBackgroundColor(HexColor::colour_list_background_n());
    m_favorChannelTableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    m_favorChannelTableView->setDataSource(this);
    m_favorChannelTableView->setDelegate(this);
    // Both tables start at the same origin, so one of them has to be hidden. The channel table
    // stays so until a group is opened.
    m_favorChannelTableView->setHidden(true);
    view().addSubview(m_favorChannelTableView);

    // A press of one second on the group table starts a rename; the channel table has no such
    // gesture.
    auto press = std::make_shared<ui::LongPressGestureRecognizer>();
    press->setMinimumPressDuration(1.0);
    press->addTarget([this](ui::GestureRecognizer& g) { longPressToDo(g); });
    myTable->addGestureRecognizer(press);

    // In live mode none of these buttons is made, so m_rightButtonView stays null there and later
    // code tests it before use.
    if (!m_bLivePreview) {
        m_leftNavButton = menuBarButtonItem(*this);
        setLeftBarButtonItem(navigationItem(), m_leftNavButton);
        m_rightButtonView = navBarButton("common_nav_addgroup");
        m_rightButtonView->addTarget(
            [this](ui::Control&) {
                // The action is looked up at the tap. setRightButton can thus switch the one
                // button between adding a group and adding a channel without touching its handler.
                auto action = m_rightAction;
                (this->*action)();
            },
            ui::kControlEventTouchUpInside);
        m_rightFunButton = ui::BarButtonItem::withCustomView(m_rightButtonView);
        setRightBarButtonItem(navigationItem(), m_rightFunButton);
    }
    // The tree is not built here; the flag makes the first viewWillAppear do it before a table is
    // reloaded.
    bNeedToUpdateList = true;
    // The notification centre keeps the block for itself, so the block holds the page weakly and
    // does nothing once the page is gone.
    std::weak_ptr<QXFavoritesViewController> weak = self<QXFavoritesViewController>();
    fd::NotificationCenter::defaultCenter().addObserver("ChannelGroupChanged", fd::Value(),
                                                        [weak](const fd::Notification&) {
                                                            if (auto page = weak.lock()) page->handleDeviceListChanged();
                                                        });
}

void QXFavoritesViewController::viewWillAppear(bool animated)
{
    QXSecondLevelViewController::viewWillAppear(animated);
    // Changes reported since the last appearance are taken in here, in one rebuild however many
    // there were. It must come before the reload below, because the rows are read from nodes.
    if (bNeedToUpdateList) {
        initTree();
        bNeedToUpdateList = false;
    }
    if (m_groupOpened)
        m_favorChannelTableView->reloadData();
    else
        myTable->reloadData();
    // Undoes the disabling in addFavorChannel when the user comes back from the picker.
    if (m_rightButtonView) m_rightButtonView->setEnabled(true);
}

// Just marks the list as stale. The tree is not replaced under a table that is on screen;
// viewWillAppear rebuilds it.
void QXFavoritesViewController::handleDeviceListChanged()
{
    bNeedToUpdateList = true;
}

// Rebuilds the tree and the flat list from the settings: a hidden, expanded root, under it a node
// of type 7 for each group, and under that a node of type 8 for each channel. Group nodes are
// added in the order of favGroups(), which the use of m_groupNO on both lists relies on.
void QXFavoritesViewController::initTree()
{
    if (tree) TreeNode::ReleaseNodes(tree);
    tree = TreeNode::make();
    tree->setHidden(true);
    tree->setExpanded(true);
    for (const auto& group : favGroups()) {
        auto node = TreeNode::make();
        node->setType(7);
        node->setTitle(group->m_szName.str());
        // The node carries the shared pointer itself. Readers take it back with any_cast to
        // exactly shared_ptr<QXMultiFavor>, or shared_ptr<QXChannel> for a child; another type
        // stored here would make that cast throw.
        node->setData(group);
        for (const auto& member : group->m_pChannels) {
            // Skipped members get no node, so a channel's row can differ from its place in
            // m_pChannels. The delete code therefore searches for the member instead of using the
            // row as an index.
            auto channel = favChannelOf(member);
            if (!channel) continue;
            auto child = TreeNode::make();
            child->setType(8);
            child->setTitle(channel->m_szName.str());
            child->setSubTitle(channel->m_pDevice ? channel->m_pDevice->m_szDeviceName : std::string());
            child->setData(channel);
            node->addChild(child);
        }
        tree->addChild(node);
    }
    // Emptied first so that no node of the released tree stays in the list.
    nodes.clear();
    TreeNode::getNodes(tree, nodes);
}

bool QXFavoritesViewController::acceptsNameEdit(std::string_view current, std::string_view replacement)
{
    // Deleting text arrives as an empty replacement, so it has to pass even when the field is at
    // its limit.
    if (replacement.empty() || replacement == "\n") return true;
    // With 58 bytes in the field, a two-byte character makes 60 and is accepted, while a
    // three-byte one makes 61 and is refused.
    return current.size() + replacement.size() <= kFavNameBytes && !QXPubfun::illegalCharacterInString(replacement);
}

std::string QXFavoritesViewController::nameWhenEditingEnds(std::string_view text)
{
    // Trimming comes first so that blanks at the ends do not use up the limit: five spaces
    // followed by 60 letters keep all 60 letters.
    return QXPublicFun::subString(trimmed(std::string(text)), kFavNameBytes);
}

bool QXFavoritesViewController::textField(ui::TextField& field, ui::Range, const std::string& text)
{
    if (QXPubfun::refuseIllegalCharacters(text)) return false;
    return acceptsNameEdit(field.text(), text);
}

void QXFavoritesViewController::textFieldDidEndEditing(ui::TextField& field)
{
    field.setText(nameWhenEditingEnds(field.text()));
}

// Observers match the notification name and the dictionary key by their exact text, so the
// spelling here must stay equal to theirs.
void QXFavoritesViewController::postAlertViewShow(bool shown)
{
    fd::Value info = fd::Value::dictionary({{"bAlertViewShow", fd::Value(shown)}});
    fd::NotificationCenter::defaultCenter().post("addGruopAlertViewShow", fd::Value(), info);
}

// Asks for a group name; isAddGroup decides which OK method gets it. The alert is presented from
// the key window's root controller, not from this page, and without such a controller it is not
// shown at all.
void QXFavoritesViewController::showAlertViewWithText(const std::string& text, const std::string& title,
                                                      bool isAddGroup)
{
    auto alert = ui::AlertController::alertControllerWithTitle(title, "", ui::AlertControllerStyle::Alert);
    alert->addTextFieldWithConfigurationHandler([this, text](ui::TextField& field) {
        field.setText(text);
        field.setDelegate(this);
    });
    std::weak_ptr<QXFavoritesViewController> weak = self<QXFavoritesViewController>();
    alert->addAction(ui::AlertAction::actionWithTitle(QXPubfun::DPLocalizedString("common_cancel"),
                                                      ui::AlertActionStyle::Cancel, [weak](ui::AlertAction&) {
                                                          if (auto page = weak.lock()) page->postAlertViewShow(false);
                                                      }));
    // The alert owns its actions, so the action refers back to it weakly to avoid a cycle.
    std::weak_ptr<ui::AlertController> weakAlert = alert;
    alert->addAction(ui::AlertAction::actionWithTitle(
        QXPubfun::DPLocalizedString("common_confirm"), ui::AlertActionStyle::Default,
        [weak, weakAlert, isAddGroup](ui::AlertAction&) {
            auto page = weak.lock();
            auto shown = weakAlert.lock();
            if (!page) return;
            // Stays empty if the alert or its field is gone; the OK methods treat that like a
            // blank name.
            std::optional<std::string> name;
            if (shown && !shown->textFields().empty()) name = shown->textFields().front()->text();
            if (isAddGroup)
                page->addGroupOKBtnClicked(name);
            else
                page->modifyGroupOKBtnClicked(name);
        }));
    // A weak reference, so it empties by itself once the alert is released.
    shownAlert = alert;
    auto window = ui::Window::keyWindow();
    if (window && window->rootViewController()) window->rootViewController()->presentViewController(alert, true);
}

// Shows why a name was refused. Confirming opens the name dialog again in the same mode, add or
// rename, and the user starts there with an empty field.
void QXFavoritesViewController::showAlertToastWithText(const std::string&, const std::string& message,
                                                       bool isAddGroup)
{
    auto alert = ui::AlertController::alertControllerWithTitle(QXPubfun::DPLocalizedString("common_msg_title"),
                                                               message, ui::AlertControllerStyle::Alert);
    std::weak_ptr<QXFavoritesViewController> weak = self<QXFavoritesViewController>();
    alert->addAction(ui::AlertAction::actionWithTitle(QXPubfun::DPLocalizedString("common_confirm"),
                                                      ui::AlertActionStyle::Default, [weak, isAddGroup](ui::AlertAction&) {
                                                          auto page = weak.lock();
                                                          if (!page) return;
                                                          if (isAddGroup)
                                                              page->addFavorGroup();
                                                          else
                                                              page->modifyGroupName();
                                                      }));
    shownAlert = alert;
    auto window = ui::Window::keyWindow();
    if (window && window->rootViewController()) window->rootViewController()->presentViewController(alert, true);
}

void QXFavoritesViewController::addFavorGroup()
{
    showAlertViewWithText("", QXPubfun::DPLocalizedString("common_name_input"), true);
}

// Renames the group at m_groupNO, which longPressToDo sets beforehand. The index is read again
// when the dialog is confirmed, and the field starts empty, not with the old name.
void QXFavoritesViewController::modifyGroupName()
{
    showAlertViewWithText("", QXPubfun::DPLocalizedString("fav_group_rename"), false);
}

// Checks the name, builds the group, stores it and refreshes the table. A refused name returns
// before anything is changed.
void QXFavoritesViewController::addGroupOKBtnClicked(const std::optional<std::string>& name)
{
    if (favNameMissing(name)) {
        showAlertToastWithText("", QXPubfun::DPLocalizedString("common_name_null"), true);
        return;
    }
    // Names have to be unique because the preview button and the channel delete find a group by
    // its name. The comparison is exact, so "Garden" and "garden" are two names.
    for (const auto& group : favGroups()) {
        if (group->m_szName.str() == *name) {
            showAlertToastWithText("", QXPubfun::DPLocalizedString("common_name_exist"), true);
            return;
        }
    }
    auto group = std::make_shared<QXMultiFavor>();
    group->m_nType = 0;
    group->m_nWndMod = 0;
    group->m_szName = QXPublicFun::subString(*name, kFavStoredBytes);
    // The channel joins the group before addMultiFavor, so the group handed to the database
    // already has its member. The delegate is told at this point, when the group is not yet in the
    // settings list.
    if (m_bLivePreview) {
        if (favSelectedChannel_) {
            group->m_pChannels.push_back(favSelectedChannel_);
            if (auto* d = delegate_.get(); d && d->respondsToFinishFavSelectedChannel()) {
                d->finishFavSelectedChannel();
            } else {
                // Without a delegate that answers, a short tip confirms the result instead.
                std::string tip = QXPubfun::DPLocalizedString("fav_channel_success");
                if (!tip.empty()) QXHudPrecess::sharedInstance().ShowTips(tip, 1.0, nullptr);
            }
        }
        postAlertViewShow(false);
    }
    // The new group goes to the end of the list, so the indexes of the existing groups, and with
    // them m_groupNO, stay right. initTree must follow the push_back to give the group its row.
    QXDataBaseOperation::shareInstance().addMultiFavor(group);
    favGroups().push_back(group);
    initTree();
    if (myTable) myTable->reloadData();
}

void QXFavoritesViewController::modifyGroupOKBtnClicked(const std::optional<std::string>& name)
{
    if (favNameMissing(name)) {
        showAlertToastWithText("", QXPubfun::DPLocalizedString("common_name_null"), false);
        return;
    }
    auto& groups = favGroups();
    // The groups may have changed while the dialog was open, so the index is checked again here.
    if (m_groupNO < 0 || static_cast<size_t>(m_groupNO) >= groups.size()) return;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i]->m_szName.str() == *name) {
            // Entering the group's present name ends quietly without a write. With groups A, B, C
            // and m_groupNO 1, "B" just returns while "C" brings up the message.
            if (static_cast<int64_t>(i) != m_groupNO)
                showAlertToastWithText("", QXPubfun::DPLocalizedString("common_name_exist"), false);
            return;
        }
    }
    // The node's title is changed in place, with no rebuild. Rows show this title, and the channel
    // delete compares it with m_szName, so both have to change together.
    if (static_cast<size_t>(m_groupNO) < nodes.size()) nodes[static_cast<size_t>(m_groupNO)]->setTitle(*name);
    if (myTable) myTable->reloadData();
    auto group = groups[static_cast<size_t>(m_groupNO)];
    group->m_szName = QXPublicFun::subString(*name, kFavStoredBytes);
    QXDataBaseOperation::shareInstance().updateMultiFavor(group);
}

void QXFavoritesViewController::longPressToDo(ui::GestureRecognizer& gesture)
{
    // The recognizer reports further states for the same press; without this test the dialog would
    // be opened again for them.
    if (gesture.state() != ui::GestureRecognizer::State::Began) return;
    // The point is taken in the table's own coordinates, which is what the row lookup needs when
    // the list is scrolled. A press below the last row gives no path and is ignored.
    auto path = myTable->indexPathForRowAtPoint(gesture.locationInView(myTable.get()));
    if (!path) return;
    m_groupNO = path->row;
    modifyGroupName();
}

std::shared_ptr<ui::Button> QXFavoritesViewController::rightButton() const
{
    return m_rightButtonView;
}

// Sets the look and the action of the right button together. The image is a base name:
// "common_nav_addgroup" loads the _n picture for the normal state and the _h one for the
// highlighted state.
void QXFavoritesViewController::setRightButton(const std::string& image, void (QXFavoritesViewController::*action)())
{
    if (!m_rightButtonView) return;
    m_rightButtonView->setBackgroundImage(bundleImage(image + "_n"), ui::kControlStateNormal);
    m_rightButtonView->setBackgroundImage(bundleImage(image + "_h"), ui::kControlStateHighlighted);
    m_rightAction = action;
}

void QXFavoritesViewController::addFavorChannel()
{
    // Keeps a second tap from starting another push while the first is under way; viewWillAppear
    // enables the button again.
    if (m_rightButtonView) m_rightButtonView->setEnabled(false);
    if (!deviceListController) deviceListController = makeChannelPicker();
    if (!deviceListController) return;
    // The picker is kept and reused, so its title is set at every opening to match the group that
    // is open now.
    deviceListController->setTitle(title());
    auto* navigation = navigationController();
    if (!navigation) return;
    // Guards against pushing the same controller twice.
    if (navigation->topViewController() == deviceListController.get()) return;
    navigation->pushViewController(deviceListController, true);
}

// Reverses what opening a group did to the navigation bar, then swaps the tables. m_groupNO keeps
// its value.
void QXFavoritesViewController::backToFavoirGroupTableView()
{
    setLeftBarButtonItem(navigationItem(), m_leftNavButton);
    setRightButton("common_nav_addgroup", &QXFavoritesViewController::addFavorGroup);
    setTitle(trimmed(localized("fun_favorite")));
    showGroupsTable();
}

void QXFavoritesViewController::showGroupsTable()
{
    // viewWillAppear chooses the table to reload by this flag, so it has to change along with the
    // visible table. The reload also brings the channel counts up to date after deletions.
    m_groupOpened = false;
    myTable->setHidden(false);
    myTable->reloadData();
    m_favorChannelTableView->setHidden(true);
}

// Finds the group by the name its row carries and hands its channels to the delegate in their
// stored order. A group without channels yields an empty list, which is passed on as well.
void QXFavoritesViewController::preViewFavorsInGroup(const std::string& name)
{
    for (const auto& group : favGroups()) {
        if (group->m_szName.str() != name) continue;
        std::vector<std::shared_ptr<QXChannel>> channels;
        for (const auto& member : group->m_pChannels)
            if (auto channel = favChannelOf(member)) channels.push_back(channel);
        if (auto* d = delegate_.get(); d && d->respondsToPlayfavorite()) d->playfavorite(channels);
    }
}

long QXFavoritesViewController::tableView_numberOfRowsInSection(ui::TableView& table, long)
{
    if (&table == myTable.get()) return static_cast<long>(nodes.size());
    // m_groupNO can point past the end after a rebuild with fewer groups: with index 2 and two
    // groups left, the channel table gets no rows.
    if (nodes.empty() || m_groupNO < 0 || static_cast<size_t>(m_groupNO) >= nodes.size()) return 0;
    return nodes[static_cast<size_t>(m_groupNO)]->childrenCount();
}

std::shared_ptr<ui::TableViewCell> QXFavoritesViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                             ui::IndexPath path)
{
    const double w = screenShortSide();
    const auto row = static_cast<size_t>(path.row);
    if (&table == myTable.get()) {
        auto cell = std::dynamic_pointer_cast<QXCollectionCell>(table.dequeueReusableCellWithIdentifier("FavoriteGroupCell"));
        // The lines are added once, when the cell is made; doing it on reuse would stack up more
        // of them. The line at 43 is the last point of the 44 high row.
        if (!cell) {
            cell = std::make_shared<QXCollectionCell>("FavoriteGroupCell");
            styleListCell(*cell);
            cell->contentView().addSubview(dividingLine(ui::Rect(0, 43, w, 1)));
            auto top = dividingLine(ui::Rect(0, 0, w, 1));
            top->setTag(101);
            cell->contentView().addSubview(top);
        }
        // Rows are divided by their bottom lines, so just the first needs a line on top. It is set
        // on reuse too, because the cell may have served another row before.
        if (auto* top = cell->contentView().viewWithTag(101)) top->setHidden(path.row != 0);
        cell->textLabel().setFont(ui::Font::systemFontOfSize(16));
        const auto& node = nodes.at(row);
        auto group = std::any_cast<std::shared_ptr<QXMultiFavor>>(node->data());
        cell->textLabel().setText(node->title());
        // The preview button sends this name back to preViewFavorsInGroup, so it must be the title
        // of the group shown.
        cell->groupNameStr = node->title();
        cell->favorsNumberInGroup = static_cast<int32_t>(group->m_pChannels.size());
        cell->collectionCellDelegate = this;
        cell->updateCount();
        cell->setIndentationLevel(m_bLivePreview ? 1 : 4);
        if (m_bLivePreview) {
            cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
            cell->imageView().setImage(nullptr);
            cell->preViewBtn->setHidden(false);
        } else {
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            cell->imageView().setImage(bundleImage("favorite_body_group_n"));
            cell->imageView().setHighlightedImage(bundleImage("favorite_body_group_h"));
            cell->preViewBtn->setHidden(true);
        }
        return cell;
    }
    auto cell = table.dequeueReusableCellWithIdentifier("FavoriteChannelCell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "FavoriteChannelCell");
        styleListCell(*cell);
        cell->contentView().addSubview(dividingLine(ui::Rect(0, 43, w, 1)));
    }
    cell->textLabel().setFont(ui::Font::systemFontOfSize(16));
    cell->imageView().setImage(bundleImage("cameralist_body_camera_n"));
    cell->imageView().setHighlightedImage(bundleImage("cameralist_body_camera_h"));
    cell->setIndentationLevel(m_bLivePreview ? 1 : 4);
    // The row count is 0 when m_groupNO is out of range, so the table does not ask for a cell
    // then; at() would throw. The list is kept in a local because child refers into it.
    auto children = nodes.at(static_cast<size_t>(m_groupNO))->children();
    const auto& child = children.at(row);
    cell->textLabel().setText(child->title());
    if (auto* detail = cell->detailTextLabel()) {
        detail->setText(child->subTitle());
        detail->setTextColor(HexColor::common_list_text22_black());
        detail->setHighlightedTextColor(HexColor::common_list_text22_white());
    }
    return cell;
}

// Deletes a group or, in the channel table, one channel of the open group. In both cases the data
// is shortened before deleteRowsAtIndexPaths, since the table then asks for the row count and
// expects it to be one less.
void QXFavoritesViewController::tableView_commitEditingStyle_forRowAtIndexPath(ui::TableView& table,
                                                                              ui::TableViewCellEditingStyle style,
                                                                              ui::IndexPath path)
{
    if (style != ui::TableViewCellEditingStyle::Delete) return;
    const auto row = static_cast<size_t>(path.row);
    auto& groups = favGroups();
    if (&table == myTable.get()) {
        if (row >= nodes.size()) return;
        auto node = nodes[row];
        auto group = std::any_cast<std::shared_ptr<QXMultiFavor>>(node->data());
        QXDataBaseOperation::shareInstance().deleteMultiFavor(group);
        // Removes by pointer, using the group taken from the node, so the entry erased is the one
        // whose row was deleted.
        std::erase(groups, group);
        nodes.erase(nodes.begin() + static_cast<long>(row));
        // This is a copy of the root's children, so the shortened list has to be set back on the
        // tree.
        auto rootChildren = tree->children();
        std::erase(rootChildren, node);
        tree->setChildren(rootChildren);
        // Groups after the deleted row move up by one, so an old index could mean a different
        // group.
        m_groupNO = 0;
        table.deleteRowsAtIndexPaths({path}, ui::TableViewRowAnimation::None);
        return;
    }
    if (m_groupNO < 0 || static_cast<size_t>(m_groupNO) >= nodes.size()) return;
    auto groupNode = nodes[static_cast<size_t>(m_groupNO)];
    auto children = groupNode->children();
    if (row >= children.size()) return;
    auto channelNode = children[row];
    auto channel = std::any_cast<std::shared_ptr<QXChannel>>(channelNode->data());
    auto found = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& g) { return g->m_szName.str() == groupNode->title(); });
    if (found != groups.end()) {
        auto& members = (*found)->m_pChannels;
        // The row cannot serve as index here. If the second of three members is no channel, row 1
        // stands for member 2, so the channel is looked up by its address.
        auto it = std::find_if(members.begin(), members.end(),
                               [&](const auto& m) { return m.get() == channel.get(); });
        if (it != members.end()) members.erase(it);
        QXDataBaseOperation::shareInstance().updateMultiFavor(*found);
    }
    children.erase(children.begin() + static_cast<long>(row));
    // Without setting the shortened copy back, the row count would still include the deleted
    // channel.
    groupNode->setChildren(children);
    table.deleteRowsAtIndexPaths({path}, ui::TableViewRowAnimation::None);
}

// In live mode a tap files favSelectedChannel_ in the group; otherwise it opens the group's
// channels. A tap on a channel row just loses its highlight.
void QXFavoritesViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    if (&table == myTable.get()) {
        const auto row = static_cast<size_t>(path.row);
        if (row < nodes.size()) {
            auto group = std::any_cast<std::shared_ptr<QXMultiFavor>>(nodes[row]->data());
            if (m_bLivePreview) {
                if (favSelectedChannel_) {
                    // A channel already in the group is not added a second time and nothing is
                    // written, yet the delegate is still told that the choice is done.
                    if (!QXPublicFun::isFavoritedChannel(*favSelectedChannel_, *group)) {
                        group->m_pChannels.push_back(favSelectedChannel_);
                        QXDataBaseOperation::shareInstance().updateMultiFavor(group);
                    }
                    if (auto* d = delegate_.get(); d && d->respondsToFinishFavSelectedChannel())
                        d->finishFavSelectedChannel();
                }
            } else {
                // The back button is made at the first opening and kept for later ones.
                if (!m_leftBackButton) {
                    auto back = navBarButton("common_nav_back");
                    back->addTarget([this](ui::Control&) { backToFavoirGroupTableView(); },
                                    ui::kControlEventTouchUpInside);
                    m_leftBackButton = ui::BarButtonItem::withCustomView(back);
                }
                setLeftBarButtonItem(navigationItem(), m_leftBackButton);
                setRightButton("common_nav_addchannel", &QXFavoritesViewController::addFavorChannel);
                // Must be set before the reload below, because the channel table counts and fills
                // its rows from the group at this index.
                m_groupNO = path.row;
                setTitle(group->m_szName.str());
                m_groupOpened = true;
                myTable->setHidden(true);
                m_favorChannelTableView->setHidden(false);
                m_favorChannelTableView->reloadData();
            }
        }
    }
    table.deselectRowAtIndexPath(path, true);
}

}  // namespace talvo::app
