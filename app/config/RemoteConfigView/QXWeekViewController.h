// A list page on which the user picks week days (or any texts): single
// choice reports the tapped row and goes back; multiple choice ticks rows,
// with an all row and a fixed row, and reports on its save button.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/MMTableViewController.h"
#include "platform/ui/TableView.h"

namespace talvo::app {

class QXWeekViewController;

// Every operation is optional: the defaults stand for "not implemented".
class QXWeekDelegate {
public:
    virtual ~QXWeekDelegate() = default;
    virtual bool weekControllerDidSupportWeeksMultiplySelection(QXWeekViewController&) { return false; }
    // Single choice.
    virtual bool implementsDidSelectWeekIndex() const { return false; }
    virtual void weekController_didSelectWeekIndex(QXWeekViewController&, std::size_t) {}
    // Multiple choice: row - 1 of every ticked row from row 1 on.
    virtual bool implementsDidWeeksSaved() const { return false; }
    virtual void weekController_didWeeksSaved(QXWeekViewController&, const std::vector<std::size_t>&) {}
    // Multiple choice without the numbers: the selected texts.
    virtual bool implementsDidSelectWeekFinished() const { return false; }
    virtual void weekController_didSelectWeekFinished(QXWeekViewController&, const std::vector<std::string>&) {}
};

// A row of the picker: its tick flag and whether it is the all row.
class QXWeekCell : public platform::ui::TableViewCell {
public:
    using platform::ui::TableViewCell::TableViewCell;
    bool bCheck = false;
    bool bAllSelect = false;
};

class QXWeekViewController : public MMTableViewController {
public:
    explicit QXWeekViewController(platform::ui::TableViewStyle style = platform::ui::TableViewStyle::Plain);
    std::string className() const override { return "QXWeekViewController"; }

    void setDelegate(QXWeekDelegate* delegate) { m_delegate = delegate; }
    QXWeekDelegate* delegate() const { return m_delegate; }
    void addDataSource(const std::vector<std::string>& rows) { boxData = rows; }
    void setAllSelectionIndex(std::size_t row) { allSelectionIndex = row; }
    void setUnchangeableIndex(std::size_t row) { unchangeableIndex = row; }
    void setSelectionByIndex(std::size_t row);
    void setSelectionByObject(const std::string& text);

    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override { return long(boxData.size()); }
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath indexPath) override;
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    double tableView_heightForHeaderInSection(platform::ui::TableView&, long) override { return 30; }
    std::shared_ptr<platform::ui::View> tableView_viewForHeaderInSection(platform::ui::TableView& table, long) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    void save();
    void back();
    // Ticks the all row when every other row is ticked.
    void checkAllCellStatus();

    std::vector<std::string> boxData;
    std::vector<std::string> selectedData;
    std::size_t allSelectionIndex = 0;
    std::size_t unchangeableIndex = 0;
    std::size_t selectionByIndex = 0;

private:
    QXWeekCell* rowCell(long row);
    void setTick(QXWeekCell& cell, bool on);
    bool holdsSelected(const std::string& text) const;
    void removeSelected(const std::string& text);
    void popBack();

    QXWeekDelegate* m_delegate = nullptr;
    // Ticks live on the rows; rows that scrolled off keep theirs here.
    std::vector<std::shared_ptr<QXWeekCell>> m_cells;
};

}  // namespace talvo::app
