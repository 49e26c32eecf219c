// The favourite channel picker: every device with channels as a two-level
// tree with a check button per row; channels already in the group show
// checked and stay as they are. Save appends the chosen channels (device
// order, then channel order) to the group and writes it; back leaves the
// group as it was.
//
// The choice is the picker's own: the selection flags of the shared
// channel and device models belong to the live page (they mark the
// channels open in its grid) and are never touched here.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <memory>
#include <set>
#include <string>

#include "app/core/Models.h"
#include "app/core/TreeNode.h"
#include "app/shell/MMViewController.h"
#include "platform/ui/TableView.h"

namespace talvo::platform::ui {
class Button;
}

namespace talvo::app {

class QXDeviceListViewController : public MMViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
public:
    ~QXDeviceListViewController() override;
    std::string className() const override { return "QXDeviceListViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;

    std::shared_ptr<QXMultiFavor> curFavorGroup() const { return curFavorGroup_; }
    void setCurFavorGroup(std::shared_ptr<QXMultiFavor> group) { curFavorGroup_ = std::move(group); }

    void initTree();
    bool isDeviceFavor(const QXDevice& device) const;
    // Toggles the device or channel of the node.
    void check(const std::shared_ptr<TreeNode>& node);
    void clickChannel(const std::shared_ptr<QXChannel>& channel);
    void onExpand(const std::shared_ptr<TreeNode>& node);
    void save();
    void saveExe();
    void back();
    void handleDeviceListChanged() { bNeedToUpdateList = true; }

    // The picker's choice, kept apart from the shared `m_bSelected` and
    // `m_bAllselected`: clearing those when the picker appeared wiped the
    // live page's marks of the channels open in its grid, so the channel
    // chooser then showed them as not open.
    bool isChosen(const QXChannel& channel) const { return m_chosenChannels.count(&channel) > 0; }
    bool isAllChosen(const QXDevice& device) const { return m_chosenDevices.count(&device) > 0; }
    // Whether the row's check button shows checked.
    bool rowChecked(const TreeNode& node) const;

    long tableView_numberOfRowsInSection(platform::ui::TableView& table, long section) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath path) override;
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath path) override;

    std::shared_ptr<platform::ui::TableView> myTable;
    std::shared_ptr<TreeNode> tree;
    TreeNode::Children nodes;
    bool bNeedToUpdateList = false;

private:
    void clearChoice();
    bool inGroup(const QXChannel& channel) const;

    std::shared_ptr<QXMultiFavor> curFavorGroup_;
    std::set<const QXChannel*> m_chosenChannels;
    std::set<const QXDevice*> m_chosenDevices;
};

}  // namespace talvo::app
