// Tables: sections of rows in a scroll view, cells by reuse identifier,
// headers, selection and swipe-to-delete.
//
// The order of the questions follows the platform. When a table lays out
// after reloadData (its first layout included): the number of sections;
// the number of rows of every section; then per section the header height,
// the heights of its rows and the footer height; then, for the visible
// sections in order, the header view (or title), and for each visible row
// in index order the cell, followed at once by will-display. A tap on a row
// asks will-select, highlights the row (did-highlight), deselects the
// previous row (will- and did-deselect), selects the row and tells
// did-select. Selecting or deselecting from code tells the delegate
// nothing. Inserting, deleting and reloading rows take effect at once and
// check the data source's new counts (a mismatch is a fault).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"

namespace talvo::platform::ui {

class TableView;

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellAccessoryType { None = 0, DisclosureIndicator = 1, DetailDisclosureButton = 2, Checkmark = 3, DetailButton = 4 };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };
enum class TableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1, SingleLineEtched = 2 };
enum class TableViewRowAnimation { Fade = 0, Right = 1, Left = 2, Top = 3, Bottom = 4, None = 5, Middle = 6, Automatic = 100 };
enum class TableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };

class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});

    TableViewCellStyle style() const { return m_style; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    View& contentView() { return *m_contentView; }
    Label& textLabel() { return *m_textLabel; }
    // nullptr in the default style.
    Label* detailTextLabel() { return m_detailLabel.get(); }
    ImageView& imageView() { return *m_imageView; }

    TableViewCellAccessoryType accessoryType() const { return m_accessory; }
    void setAccessoryType(TableViewCellAccessoryType type);
    const std::shared_ptr<View>& accessoryView() const { return m_accessoryView; }
    void setAccessoryView(std::shared_ptr<View> view);
    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style) { m_selectionStyle = style; }
    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);
    int indentationLevel() const { return m_indentationLevel; }
    void setIndentationLevel(int level);
    double indentationWidth() const { return m_indentationWidth; }
    void setIndentationWidth(double width) { m_indentationWidth = width; }

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    // Called when the table hands the cell out again.
    virtual void prepareForReuse();

    // The row the cell shows (while a table shows it).
    std::optional<IndexPath> indexPath() const { return m_indexPath; }

    void layoutSubviews() override;
    void describe(Description& d) const override;

private:
    friend class TableView;
    void updateSelectionLook();

    TableViewCellStyle m_style;
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<Label> m_detailLabel;
    std::shared_ptr<ImageView> m_imageView;
    TableViewCellAccessoryType m_accessory = TableViewCellAccessoryType::None;
    std::shared_ptr<View> m_accessoryView;
    // The standard accessory's mark (chevron or tick), drawn over the cell
    // in the accessory's room when no accessory view replaces it.
    std::shared_ptr<View> m_accessoryMark;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Default;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_selectedBackgroundView;
    int m_indentationLevel = 0;
    double m_indentationWidth = 10;
    bool m_selected = false;
    bool m_highlighted = false;
    std::optional<IndexPath> m_indexPath;
    std::shared_ptr<Button> m_deleteButton;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(TableView&) { return 1; }
    virtual long tableView_numberOfRowsInSection(TableView& table, long section) = 0;
    virtual std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView& table, IndexPath indexPath) = 0;
    virtual std::optional<std::string> tableView_titleForHeaderInSection(TableView&, long) { return std::nullopt; }
    virtual std::optional<std::string> tableView_titleForFooterInSection(TableView&, long) { return std::nullopt; }
    // Rows offer swipe-to-delete only when this answers yes (a screen that
    // commits deletions answers it).
    virtual bool tableView_canEditRowAtIndexPath(TableView&, IndexPath) { return false; }
    virtual void tableView_commitEditingStyle_forRowAtIndexPath(TableView&, TableViewCellEditingStyle, IndexPath) {}
};

// Every operation is optional; the defaults are the platform's behaviour
// when a delegate does not answer.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // Below 0: the table's own heights (rowHeight; the section header and
    // footer heights when the section has a title, else 0: a header view
    // shows only with a height from here).
    virtual double tableView_heightForRowAtIndexPath(TableView&, IndexPath) { return -1; }
    virtual double tableView_heightForHeaderInSection(TableView&, long) { return -1; }
    virtual double tableView_heightForFooterInSection(TableView&, long) { return -1; }
    virtual std::shared_ptr<View> tableView_viewForHeaderInSection(TableView&, long) { return nullptr; }
    virtual std::shared_ptr<View> tableView_viewForFooterInSection(TableView&, long) { return nullptr; }
    virtual void tableView_willDisplayCell_forRowAtIndexPath(TableView&, TableViewCell&, IndexPath) {}
    virtual void tableView_willDisplayHeaderView_forSection(TableView&, View&, long) {}
    virtual bool tableView_shouldHighlightRowAtIndexPath(TableView&, IndexPath) { return true; }
    virtual void tableView_didHighlightRowAtIndexPath(TableView&, IndexPath) {}
    virtual void tableView_didUnhighlightRowAtIndexPath(TableView&, IndexPath) {}
    // The row to select instead, or nothing to select no row.
    virtual std::optional<IndexPath> tableView_willSelectRowAtIndexPath(TableView&, IndexPath indexPath) { return indexPath; }
    virtual void tableView_didSelectRowAtIndexPath(TableView&, IndexPath) {}
    virtual std::optional<IndexPath> tableView_willDeselectRowAtIndexPath(TableView&, IndexPath indexPath) { return indexPath; }
    virtual void tableView_didDeselectRowAtIndexPath(TableView&, IndexPath) {}
    virtual TableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(TableView&, IndexPath)
    {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, IndexPath) { return "Delete"; }
    virtual void tableView_willBeginEditingRowAtIndexPath(TableView&, IndexPath) {}
    virtual void tableView_didEndEditingRowAtIndexPath(TableView&, IndexPath) {}
};

class TableView : public ScrollView {
public:
    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return m_style; }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDataSource* dataSource() const { return m_dataSource.get(); }
    // Also the scroll view's delegate.
    void setDelegate(TableViewDelegate* delegate);
    TableViewDelegate* delegate() const { return m_tableDelegate.get(); }

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double h);
    double sectionHeaderHeight() const { return m_headerHeight; }
    void setSectionHeaderHeight(double h);
    double sectionFooterHeight() const { return m_footerHeight; }
    void setSectionFooterHeight(double h);
    TableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style) { m_separatorStyle = style; }
    const Color& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const Color& color) { m_separatorColor = color; }
    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableHeaderView() const { return m_tableHeader; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return m_tableFooter; }
    void setTableFooterView(std::shared_ptr<View> view);
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool on) { m_allowsSelection = on; }
    bool allowsMultipleSelection() const { return m_allowsMultiple; }
    void setAllowsMultipleSelection(bool on) { m_allowsMultiple = on; }
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);

    // Asks the data source again at the next layout.
    void reloadData();
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void reloadSections(const std::set<long>& sections, TableViewRowAnimation animation);
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void insertSections(const std::set<long>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::set<long>& sections, TableViewRowAnimation animation);
    void beginUpdates();
    void endUpdates();

    long numberOfSections();
    long numberOfRowsInSection(long section);
    Rect rectForRowAtIndexPath(IndexPath indexPath);
    Rect rectForHeaderInSection(long section);
    std::optional<IndexPath> indexPathForRowAtPoint(Point p);
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    // The cell shown for a visible row, else nullptr.
    TableViewCell* cellForRowAtIndexPath(IndexPath indexPath) const;
    std::vector<TableViewCell*> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;

    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);
    void scrollToRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position, bool animated);

    // A cell handed back to the pool with this identifier, or nullptr.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    // The row showing its delete button after a swipe, if any.
    std::optional<IndexPath> rowShowingDeleteConfirmation() const { return m_confirming; }
    // Swipes the row to show its delete button (the driver's swipe does it
    // through touches; this is the same step).
    bool showDeleteConfirmation(IndexPath indexPath);
    void hideDeleteConfirmation();

    void layoutSubviews() override;
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void describe(Description& d) const override;

    // A person's tap on a row: the whole selection sequence (also what a
    // touch that ends on a row does).
    void selectRowByUser(IndexPath indexPath);

    static constexpr double kDefaultRowHeight = 44;
    static constexpr double kDefaultSectionHeight = 22;
    // Width of the delete button a swipe shows.
    static constexpr double kDeleteButtonWidth = 74;

private:
    struct SectionModel {
        long rows = 0;
        double header = 0;
        double footer = 0;
        std::vector<double> heights;
        double y = 0;  // top of the section's header
    };
    void ensureModel();
    void buildCounts(std::vector<SectionModel>& model);
    void buildHeights(std::vector<SectionModel>& model);
    void placeViews();
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    void showCell(IndexPath ip, const Rect& frame);
    void checkCounts(const std::vector<long>& expected, const char* what);
    double contentHeight() const;
    void onSwipe(GestureRecognizer& recognizer);
    void setCellDeleteButton(IndexPath ip, bool show);

    TableViewStyle m_style;
    WeakRef<TableViewDataSource> m_dataSource;
    WeakRef<TableViewDelegate> m_tableDelegate;
    double m_rowHeight = kDefaultRowHeight;
    double m_headerHeight = kDefaultSectionHeight;
    double m_footerHeight = kDefaultSectionHeight;
    TableViewCellSeparatorStyle m_separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    Color m_separatorColor = Color::colorWithWhite(0.78, 1);
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_tableHeader;
    std::shared_ptr<View> m_tableFooter;
    bool m_allowsSelection = true;
    bool m_allowsMultiple = false;
    bool m_editing = false;

    bool m_needsReload = true;
    bool m_hasModel = false;
    std::vector<SectionModel> m_sections;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visible;
    std::map<long, std::shared_ptr<View>> m_headers;
    std::map<long, std::shared_ptr<View>> m_footers;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> m_pool;
    std::set<IndexPath> m_selected;
    std::optional<IndexPath> m_touchRow;
    Point m_touchStart;
    std::optional<IndexPath> m_confirming;
    std::shared_ptr<PanGestureRecognizer> m_swipe;
    int m_updates = 0;
};

}  // namespace talvo::platform::ui
