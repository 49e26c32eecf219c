// The list of door stations shown by the door live screen's device picker:
// a bar with add and edit buttons over a table of the stations. Play, edit
// and add go to the delegate; delete happens here. A station with push on is
// not deleted: push is switched off in the device form first.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <cstdint>
#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/TableView.h"

namespace talvo::app {

class DoorDeviceListViewDelegate {
public:
    virtual ~DoorDeviceListViewDelegate() = default;
    virtual void addNewDeviceEvent() = 0;
    virtual void editOldDeviceEvent(int64_t index) = 0;
    virtual void playDevice(int64_t index) = 0;
};

class DoorDeviceListView : public platform::ui::View,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate {
public:
    explicit DoorDeviceListView(platform::ui::Rect frame);
    ~DoorDeviceListView() override;

    void setDelegate(std::weak_ptr<DoorDeviceListViewDelegate> delegate) { m_delegate = std::move(delegate); }
    // Back to browse mode, then the rows again.
    void reloadData();
    void hideEditBar(bool hidden);
    void edit();
    void addNewDevice();
    void layoutSubviews() override;

    bool bEditing() const { return m_editing; }
    platform::ui::TableView& tableView() { return *m_tableView; }
    // Deletes the row's device (what a committed swipe does).
    void deleteRow(long row);

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath indexPath) override;
    bool tableView_canEditRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return m_editing; }
    void tableView_commitEditingStyle_forRowAtIndexPath(platform::ui::TableView&, platform::ui::TableViewCellEditingStyle style,
                                                        platform::ui::IndexPath indexPath) override;
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

private:
    void removeDevice(long row);

    std::shared_ptr<platform::ui::View> bgView;
    std::shared_ptr<platform::ui::TableView> m_tableView;
    std::shared_ptr<platform::ui::Button> mEditListBtn;
    std::shared_ptr<platform::ui::Button> m_addBtn;
    bool m_editing = false;
    std::weak_ptr<DoorDeviceListViewDelegate> m_delegate;
};

}  // namespace talvo::app
