// The channel chooser: a two-section tree of the favourite groups and of the
// devices with their channels, read from the settings store at every
// appearance. In multi-select mode the rows carry check boxes and a start
// button reports every ticked channel; in single-pick mode a tap on a channel
// reports it at once. List modes 1 and 2 (video and picture playback) hide
// the zero channels and show the period panel above the tree. The ticks are
// the channels' own `m_bSelected` flags, shared with the live grid.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <memory>
#include <string>
#include <vector>

#include "app/core/Models.h"
#include "app/core/TreeNode.h"
#include "app/shell/MMViewController.h"
#include "app/shell/QXChooseTimeViewController_Phone.h"
#include "components/player/PlatformCamera.h"
#include "platform/ui/TableView.h"

namespace talvo::app {

class QXChooseViewController;
class TreeViewCell;

class ChooseViewControllerDelegate {
public:
    virtual ~ChooseViewControllerDelegate() = default;
    // The start button (multi-select); the times are empty in list mode 0.
    virtual void didSelectChannels_Channel_Starttime_Endtime(QXChooseViewController& /*chooser*/,
                                                             const std::vector<std::shared_ptr<QXChannel>>& /*channels*/,
                                                             std::shared_ptr<Talvo::Mobile::TimeInfo> /*start*/,
                                                             std::shared_ptr<Talvo::Mobile::TimeInfo> /*end*/)
    {}
    // A tapped channel (single pick); the times are the period in list
    // modes 1 and 2, empty in list mode 0.
    virtual void didSelectChannel_channel_beginTime_endTime(QXChooseViewController& /*chooser*/,
                                                            const std::shared_ptr<QXChannel>& /*channel*/,
                                                            std::shared_ptr<Talvo::Mobile::TimeInfo> /*begin*/,
                                                            std::shared_ptr<Talvo::Mobile::TimeInfo> /*end*/)
    {}
};

class QXChooseViewController : public MMViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate,
                               public ChooseTimeViewControllerDelegate_Phone {
public:
    // Node types of the tree.
    static constexpr int kDeviceNode = 3, kChannelNode = 4, kGroupNode = 5, kGroupChannelNode = 6;

    QXChooseViewController() = default;
    ~QXChooseViewController() override;
    std::string className() const override { return "QXChooseViewController"; }

    int listMode() const { return m_listMode; }
    void setListMode(int mode) { m_listMode = mode; }
    bool m_bShowButtons() const { return m_showButtons; }
    void setM_bShowButtons(bool on) { m_showButtons = on; }
    // Not retained.
    ChooseViewControllerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ChooseViewControllerDelegate* delegate) { m_delegate = delegate; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;
    void viewDidUnload();

    // --- the tree -------------------------------------------------------------------
    void initTree();
    // Every selected channel: the devices' first (device and channel order),
    // then the favourite groups' not listed yet.
    std::vector<std::shared_ptr<QXChannel>> getSelectedChannels() const;
    // The check box of a row's node.
    void check(const std::shared_ptr<TreeNode>& node);
    // Refreshes the parent's tick status or the channel row's tick.
    void getNodeSelectedStatus(const std::shared_ptr<TreeNode>& node) const;
    void setStartPreviewBtnEnable();
    void startPlay();
    // The accordion after a node's `expanded` was flipped.
    void onExpand(const std::shared_ptr<TreeNode>& node);
    // The back button: list mode 0 restores the ticks of the appearance.
    void back();
    void addDevice();

    // --- the table --------------------------------------------------------------------
    long numberOfSectionsInTableView(platform::ui::TableView&) override { return m_nSection; }
    long tableView_numberOfRowsInSection(platform::ui::TableView& table, long section) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                               platform::ui::IndexPath indexPath) override;
    std::optional<std::string> tableView_titleForHeaderInSection(platform::ui::TableView&, long section) override;
    double tableView_heightForHeaderInSection(platform::ui::TableView&, long) override { return 30; }
    std::shared_ptr<platform::ui::View> tableView_viewForHeaderInSection(platform::ui::TableView& table,
                                                                         long section) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    // --- the period panel (list modes 1 and 2) ---------------------------------------
    void createTimePanel();
    void didClickStartTime();
    void didClickEndTime();
    void showTimeChooser_Rect(const std::shared_ptr<Talvo::Mobile::TimeInfo>& time, platform::ui::Rect rect);
    void didChooseTime() override;
    void ChooseTimeBackgroundTap() override;
    void button_didChooseTimeFinished(platform::ui::Button&, Talvo::Mobile::TimeInfo&) override {}

    // --- parts, for the hosts and tests -------------------------------------------------
    const std::shared_ptr<platform::ui::TableView>& myTable() const { return m_table; }
    const std::vector<std::shared_ptr<TreeNode>>& tree() const { return m_tree; }
    const std::vector<TreeNode::Children>& nodes() const { return m_nodes; }
    long nSection() const { return m_nSection; }
    const std::vector<int32_t>& originalSelectedChannels() const { return originalSelectedChannels_; }
    const std::shared_ptr<platform::ui::Button>& startPreviewBtn() const { return m_startPreviewBtn; }
    const std::shared_ptr<Talvo::Mobile::TimeInfo>& startTime() const { return m_startTime; }
    const std::shared_ptr<Talvo::Mobile::TimeInfo>& endTime() const { return m_endTime; }
    const std::shared_ptr<platform::ui::Button>& startTimeBtn() const { return m_startTimeBtn; }
    const std::shared_ptr<platform::ui::Button>& endTimeBtn() const { return m_endTimeBtn; }
    const std::shared_ptr<QXChooseTimeViewController_Phone>& funPopover() const { return m_funPopover; }
    bool bChooseStartTime() const { return m_bChooseStartTime; }

private:
    void layoutViews();
    void layoutTimePanel();
    void timeTitles(bool withSeconds);
    void deleteChildRows(long section, long row);
    bool isChannelRow(const TreeNode& node) const;

    int m_listMode = 0;
    bool m_showButtons = false;
    platform::ui::WeakRef<ChooseViewControllerDelegate> m_delegate;
    std::vector<std::shared_ptr<TreeNode>> m_tree;
    std::vector<TreeNode::Children> m_nodes;
    long m_nSection = 0;
    std::vector<int32_t> originalSelectedChannels_;
    std::shared_ptr<platform::ui::TableView> m_table;
    std::shared_ptr<platform::ui::View> toolView;
    std::shared_ptr<platform::ui::Button> m_startPreviewBtn;

    std::shared_ptr<Talvo::Mobile::TimeInfo> m_startTime, m_endTime;
    std::shared_ptr<platform::ui::View> timePanel_;
    std::shared_ptr<platform::ui::Button> m_startTimeBtn, m_endTimeBtn;
    std::shared_ptr<QXChooseTimeViewController_Phone> m_funPopover;
    bool m_bChooseStartTime = false;
};

}  // namespace talvo::app
