// The talk list: one row per device of the settings store that has
// channels, each with a switch that starts or stops a two-way talk with the
// whole device, independent of any live window. The app's device manager
// keeps at most one talk, so the switches are redrawn from its state after
// every answer, on return to the foreground and when a talk drops. Main
// thread; answers and notifications from other threads only queue a reload.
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
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"

namespace talvo::app {

class QXTalkListViewController_iPhone : public MMViewController,
                                        public platform::ui::TableViewDataSource,
                                        public platform::ui::TableViewDelegate {
public:
    QXTalkListViewController_iPhone();
    ~QXTalkListViewController_iPhone() override;
    std::string className() const override { return "QXTalkListViewController_iPhone"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation o) const override;
    unsigned supportedInterfaceOrientations() const override { return 30; }
    bool shouldAutorotate() const override { return false; }
    void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;

    void talkToDevice(const std::shared_ptr<QXDevice>& device);
    void stopTalkToDevice(const std::shared_ptr<QXDevice>& device);
    // The switch of a row changed.
    void pushSwithChange(platform::ui::Switch& sender);
    void Back();
    void viewDidEnterBackground();

    long tableView_numberOfRowsInSection(platform::ui::TableView& table, long section) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath path) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath path) override;

    const std::shared_ptr<platform::ui::TableView>& myTable() const { return m_table; }
    const std::vector<std::shared_ptr<TreeNode>>& nodes() const { return m_nodes; }
    bool bNeedToUpdateList() const { return m_bNeedToUpdateList; }

private:
    void buildTree();
    // Queues a table reload on the main queue while the page lives.
    void reloadLater();

    std::shared_ptr<TreeNode> tree;
    std::vector<std::shared_ptr<TreeNode>> m_nodes;
    bool m_bNeedToUpdateList = false;
    std::shared_ptr<platform::ui::TableView> m_table;
};

}  // namespace talvo::app
