// The door thumbnail grid: a table whose every row holds up to a column
// count of square thumbnails (rows of `DoorThumbsCell`). A data source
// supplies the items, a delegate learns of taps and long presses as item
// indices; both are held weakly. Rows are built afresh on every reload.
// Main thread only.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <memory>
#include <optional>
#include <string>

#include "app/door/DoorThumbsCell.h"
#include "app/shell/MMTableViewController.h"

namespace talvo::app {

class DoorThumbsViewController;

// Items are numbered in one flat run from 0, whatever the column count, so a source needs to know
// nothing of rows. The pure virtual methods must be supplied; the others have a default and may be
// left out.
class DoorThumbsViewControllerDataSource {
public:
    virtual ~DoorThumbsViewControllerDataSource() = default;
    virtual unsigned long numberOfThumbs() = 0;
    virtual unsigned long numberOfColumnsForPortrait() = 0;
    virtual unsigned long typeOfThumb() = 0;
    virtual std::shared_ptr<const platform::ui::Image> thumbImageForIndex(unsigned long index) = 0;
    virtual std::string thumbLableForIndex(unsigned long index) = 0;
    // Optional: nothing means not answered.
    virtual std::optional<unsigned long> numberOfColumnsForLandscape() { return std::nullopt; }
    virtual std::optional<platform::ui::Size> sizeOfThumb() { return std::nullopt; }
    // An optional bool has three answers, so a source that leaves this method out can be told
    // apart from one that answers false.
    virtual std::optional<bool> thumbIsSelectableForIndex(unsigned long) { return std::nullopt; }
    virtual std::optional<bool> thumbIsSelectedForIndex(unsigned long) { return std::nullopt; }
};

// Each method has an empty body, so a delegate overrides just the events it wants. The number
// passed is the item's flat index, the same numbering the data source uses.
class DoorThumbsViewControllerDelegate {
public:
    virtual ~DoorThumbsViewControllerDelegate() = default;
    virtual void thumbsViewController_didSelectThumbAtIndex(DoorThumbsViewController&, unsigned long) {}
    virtual void thumbsViewController_didDropThumbAtIndex(DoorThumbsViewController&, unsigned long) {}
    virtual void thumbsViewController_didLongpressThumbAtIndex(DoorThumbsViewController&, unsigned long) {}
};

// Sits between two ways of counting: the table and its cells speak of columns and rows, while the
// data source and the delegate speak of flat indices. The counts are kept in fields that the
// inline methods read as they stand, so they have to agree with each other before the table asks
// for rows.
class DoorThumbsViewController : public MMTableViewController, public DoorThumbsCellDelegate {
public:
    DoorThumbsViewController();
    DoorThumbsViewController(DoorThumbsViewControllerDataSource* dataSource,
                             DoorThumbsViewControllerDelegate* delegate);
    ~DoorThumbsViewController() override;
    std::string className() const override { return "DoorThumbsViewController"; }

    // Takes a plain pointer and no ownership: the caller keeps the data source alive. The getter
    // may answer null and its result keeps nothing alive either.
    void setDataSource(DoorThumbsViewControllerDataSource* dataSource) { m_dataSource = dataSource; }
    DoorThumbsViewControllerDataSource* dataSource() const { return m_dataSource.get(); }
    void setDelegate(DoorThumbsViewControllerDelegate* delegate) { m_delegate = delegate; }
    DoorThumbsViewControllerDelegate* delegate() const { return m_delegate.get(); }

    void reloadData();
    unsigned long thumbIndexForColumn(unsigned long column, unsigned long row) const
    {
        // Items fill row by row: with 3 columns, column 2 of row 1 is 2 + 1 * 3 = 5. Nothing is
        // checked against the item count. With 7 items in 3 columns, column 1 of row 2 gives 7,
        // one past the last index, so compare with numberOfThumbsForRow first.
        return column + row * numberOfColumns;
    }
    unsigned long numberOfThumbsForRow(unsigned long row) const;
    // The row height for the thumbnail size now answered.
    double rowHeight();
    void updateTableLayout() {}

    void loadView() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation orientation) const override;
    void willAnimateRotationToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override
    {
        // Answers from the stored count for whatever section is asked, without going to the data
        // source. A changed item count therefore stays unseen by the table until numberOfRows is
        // updated.
        return static_cast<long>(numberOfRows);
    }
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    std::optional<platform::ui::IndexPath> tableView_willSelectRowAtIndexPath(platform::ui::TableView&,
                                                                              platform::ui::IndexPath) override
    {
        // By the UIKit convention, no index path means the row is not selected. Selection belongs
        // to single thumbnails, which report through the cell callbacks below.
        return std::nullopt;
    }

    void cell_didSelectThumbAtColumn_inRow(DoorThumbsCell& cell, unsigned long column, unsigned long row) override;
    void cell_didDropThumbAtColumn_inRow(DoorThumbsCell& cell, unsigned long column, unsigned long row) override;
    void cell_didLongpressThumbAtColumn_inRow(DoorThumbsCell& cell, unsigned long column, unsigned long row) override;

    unsigned long numberOfThumbs = 0;
    // Starts at 1, not 0: a zero column count would map every row onto the same indices in
    // thumbIndexForColumn.
    unsigned long numberOfColumns = 1;
    unsigned long numberOfRows = 0;
    unsigned long mthumbType = 0;

private:
    platform::ui::Size thumbSize();

    platform::ui::WeakRef<DoorThumbsViewControllerDataSource> m_dataSource;
    platform::ui::WeakRef<DoorThumbsViewControllerDelegate> m_delegate;
};

}  // namespace talvo::app
