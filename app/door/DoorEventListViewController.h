// The door-station mode's events page: the door events, newest first, with
// a read mark each, swipe-to-delete and a delete-all button placed in the
// parent's navigation bar. It redraws whenever a door event is stored.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <memory>
#include <string>

#include "app/shell/MMViewController.h"
#include "platform/ui/TableView.h"

namespace talvo::app {

class DoorEventListViewController : public MMViewController,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate {
public:
    ~DoorEventListViewController() override;
    std::string className() const override { return "DoorEventListViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    unsigned supportedInterfaceOrientations() const override;

    long tableView_numberOfRowsInSection(platform::ui::TableView& table, long section) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    bool tableView_canEditRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return true; }
    void tableView_commitEditingStyle_forRowAtIndexPath(platform::ui::TableView& table,
                                                        platform::ui::TableViewCellEditingStyle style,
                                                        platform::ui::IndexPath indexPath) override;
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 52; }
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    // The delete-all button: asks, then clears (nothing when empty).
    void deleteAllEvent();
    void clearAlertViewOKBtnClicked();

    platform::ui::TableView* eventListTable() const { return m_table.get(); }

private:
    std::shared_ptr<platform::ui::TableView> m_table;
};

}  // namespace talvo::app
