// The favourite groups page: lists the groups of the settings store, adds,
// renames and deletes them, opens one to show (and delete) its channels and
// pushes the channel picker to add more. In live mode its view sits in the
// live page's favourites panel: a tap on a group puts the panel's channel
// into it and each row's preview button opens the group in the grid.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/Models.h"
#include "app/core/TreeNode.h"
#include "app/shell/QXSecondLevelViewController.h"
#include "platform/ui/View.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"

namespace talvo::platform::ui {
class AlertController;
class Button;
class BarButtonItem;
class GestureRecognizer;
}  // namespace talvo::platform::ui

namespace talvo::app {


// Both optional: the defaults do nothing and `respondsTo*` answer NO.
class QXFavoritesViewControllerDelegate {
public:
    virtual ~QXFavoritesViewControllerDelegate() = default;
    virtual bool respondsToPlayfavorite() const { return false; }
    virtual void playfavorite(const std::vector<std::shared_ptr<QXChannel>>&) {}
    virtual bool respondsToFinishFavSelectedChannel() const { return false; }
    virtual void finishFavSelectedChannel() {}
};

class QXCollectionCellDelegate {
public:
    virtual ~QXCollectionCellDelegate() = default;
    virtual void preViewFavorsInGroup(const std::string& name) = 0;
};

// A group row: name, channel count and the preview button.
class QXCollectionCell : public platform::ui::TableViewCell {
public:
    explicit QXCollectionCell(std::string reuseIdentifier);
    std::string groupNameStr;
    int32_t favorsNumberInGroup = 0;
    std::shared_ptr<platform::ui::Button> preViewBtn;
    platform::ui::WeakRef<QXCollectionCellDelegate> collectionCellDelegate;
    // Declared for an add button and a name label of their own; the row
    // never makes them (its name and count go into the row's own views).
    std::shared_ptr<platform::ui::Button> addBtn;
    std::shared_ptr<platform::ui::Label> groupNameLab;
    // Puts the count into the preview button's title.
    void updateCount();
};

class QXFavoritesViewController : public QXSecondLevelViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate,
                                  public platform::ui::TextFieldDelegate,
                                  public QXCollectionCellDelegate {
public:
    ~QXFavoritesViewController() override;
    std::string className() const override { return "QXFavoritesViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;

    void initTree();
    void addFavorGroup();
    void modifyGroupName();
    void addGroupOKBtnClicked(const std::optional<std::string>& name);
    void modifyGroupOKBtnClicked(const std::optional<std::string>& name);
    void longPressToDo(platform::ui::GestureRecognizer& gesture);
    void addFavorChannel();
    void backToFavoirGroupTableView();
    void preViewFavorsInGroup(const std::string& name) override;
    void handleDeviceListChanged();
    void showAlertViewWithText(const std::string& text, const std::string& title, bool isAddGroup);
    void showAlertToastWithText(const std::string& text, const std::string& message, bool isAddGroup);

    std::shared_ptr<QXChannel> favSelectedChannel() const { return favSelectedChannel_; }
    void setFavSelectedChannel(std::shared_ptr<QXChannel> channel) { favSelectedChannel_ = std::move(channel); }
    QXFavoritesViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(QXFavoritesViewControllerDelegate* delegate) { delegate_ = delegate; }

    // The name field's typing rule: empty or a line break always; else at
    // most 60 bytes of current text plus replacement (the replaced range is
    // not subtracted) and no refused character in the replacement.
    static bool acceptsNameEdit(std::string_view current, std::string_view replacement);
    // The text when editing ends: trimmed, then cut to 60 bytes by whole
    // characters.
    static std::string nameWhenEditingEnds(std::string_view text);

    // Table roles.
    long tableView_numberOfRowsInSection(platform::ui::TableView& table, long section) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath path) override;
    bool tableView_canEditRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return true; }
    void tableView_commitEditingStyle_forRowAtIndexPath(platform::ui::TableView& table,
                                                        platform::ui::TableViewCellEditingStyle style,
                                                        platform::ui::IndexPath path) override;
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    // Text field role.
    bool textField(platform::ui::TextField& field, platform::ui::Range range, const std::string& text) override;
    void textFieldDidEndEditing(platform::ui::TextField& field) override;

    std::shared_ptr<platform::ui::TableView> myTable;
    std::shared_ptr<platform::ui::TableView> m_favorChannelTableView;
    std::shared_ptr<TreeNode> tree;
    TreeNode::Children nodes;
    int64_t m_groupNO = 0;
    bool bNeedToUpdateList = false;
    // The channel picker (app/live), made at its first use.
    std::shared_ptr<platform::ui::ViewController> deviceListController;
    std::shared_ptr<platform::ui::BarButtonItem> m_leftNavButton;
    std::shared_ptr<platform::ui::BarButtonItem> m_leftBackButton;
    std::shared_ptr<platform::ui::BarButtonItem> m_rightFunButton;
    // NO when opened from the menu, YES inside the live page's favourites
    // panel.
    bool m_bLivePreview = false;
    // The name dialog or error message shown last (while up).
    std::weak_ptr<platform::ui::AlertController> shownAlert;

private:
    std::shared_ptr<platform::ui::Button> rightButton() const;
    void setRightButton(const std::string& image, void (QXFavoritesViewController::*action)());
    void postAlertViewShow(bool shown);
    void showGroupsTable();

    std::shared_ptr<QXChannel> favSelectedChannel_;
    platform::ui::WeakRef<QXFavoritesViewControllerDelegate> delegate_;
    bool m_groupOpened = false;
    void (QXFavoritesViewController::*m_rightAction)() = &QXFavoritesViewController::addFavorGroup;
    std::shared_ptr<platform::ui::Button> m_rightButtonView;
};

}  // namespace talvo::app
