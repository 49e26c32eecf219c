// The camera mode's thumbnail grid page: a table filling the page whose
// every row holds up to a column count of thumbnails, each a picture above
// its name (with a play mark over video thumbnails). A data source supplies
// the items, a delegate learns of taps and long presses as item indices
// (column + row x columns); both are held weakly and may be the page itself.
// Every time the page comes into view it lays the table out and reloads.
// Main thread only.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <memory>
#include <optional>
#include <string>

#include "app/shell/QXSecondLevelViewController.h"
#include "platform/ui/TableView.h"

namespace talvo::app {

class QXThumbsViewController;

class QXThumbsViewControllerDataSource {
public:
    virtual ~QXThumbsViewControllerDataSource() = default;
    virtual long numberOfThumbs() = 0;
    virtual long numberOfColumnsForPortrait() = 0;
    // 0: video thumbnails (a play mark over each), 1: plain pictures.
    virtual int typeOfThumb() = 0;
    virtual std::shared_ptr<const platform::ui::Image> thumbImageForIndex(long index) = 0;
    virtual std::string thumbLableForIndex(long index) = 0;
    // Optional: nothing means not answered (the portrait count in landscape;
    // a 75-point square, 125 on a tablet).
    virtual std::optional<long> numberOfColumnsForLandscape() { return std::nullopt; }
    virtual std::optional<platform::ui::Size> sizeOfThumb() { return std::nullopt; }
};

class QXThumbsViewControllerDelegate {
public:
    virtual ~QXThumbsViewControllerDelegate() = default;
    virtual void thumbsViewController_didSelectThumbAtIndex(QXThumbsViewController&, long) {}
    virtual void thumbsViewController_didLongpressThumbAtIndex(QXThumbsViewController&, long) {}
};

class QXThumbsViewController : public QXSecondLevelViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate {
public:
    QXThumbsViewController() = default;
    QXThumbsViewController(QXThumbsViewControllerDataSource* dataSource, QXThumbsViewControllerDelegate* delegate);
    ~QXThumbsViewController() override;
    std::string className() const override { return "QXThumbsViewController"; }

    void setDataSource(QXThumbsViewControllerDataSource* dataSource) { m_dataSource = dataSource; }
    QXThumbsViewControllerDataSource* dataSource() const { return m_dataSource.get(); }
    void setDelegate(QXThumbsViewControllerDelegate* delegate) { m_delegate = delegate; }
    QXThumbsViewControllerDelegate* delegate() const { return m_delegate.get(); }

    // The grid's table (the page's view is loaded on first use).
    platform::ui::TableView& tableView();
    // Asks the data source again: counts, columns for the orientation, row
    // height; then redraws every row.
    virtual void reloadData();
    // Fits the table to the page's view.
    void updateTableLayout();

    // The counts of the last reload (the data source's numberOfThumbs).
    long thumbCount() const { return m_thumbs; }
    long numberOfColumns() const { return m_columns; }
    long numberOfRows() const { return m_rows; }
    int thumbType() const { return m_type; }
    long thumbIndexForColumn(long column, long row) const { return column + row * m_columns; }
    long numberOfThumbsForRow(long row) const;
    // The thumbnail size now answered.
    platform::ui::Size thumbSize();
    // A row: the space above the thumbnail (14, 28 on a tablet), the
    // thumbnail and its name strip (20, 30 on a tablet).
    double rowHeight();
    static double thumbSpacing();
    static double labelHeight();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override { return m_rows; }
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    std::optional<platform::ui::IndexPath> tableView_willSelectRowAtIndexPath(platform::ui::TableView&,
                                                                              platform::ui::IndexPath) override
    {
        return std::nullopt;
    }

    // The views of thumbnail i are found by their tags: kCellTagBase + i the
    // thumbnail, in it kImageTag the picture, kLabelTag the name and
    // kPlayTag the play mark.
    static constexpr int kCellTagBase = 1000;
    static constexpr int kImageTag = 1;
    static constexpr int kLabelTag = 2;
    static constexpr int kPlayTag = 3;

private:
    void makeTable();
    void thumbTapped(long index);
    void thumbLongpressed(long index);

    platform::ui::WeakRef<QXThumbsViewControllerDataSource> m_dataSource;
    platform::ui::WeakRef<QXThumbsViewControllerDelegate> m_delegate;
    std::shared_ptr<platform::ui::TableView> m_table;
    long m_thumbs = 0;
    long m_columns = 1;
    long m_rows = 0;
    int m_type = 0;
};

}  // namespace talvo::app
