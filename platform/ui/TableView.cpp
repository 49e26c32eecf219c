/*
 * Shows sectioned rows in a scroll view, holding cells just for the rows in sight. reloadData
 * marks the model stale; ensureModel rebuilds the counts, heights and section tops at the next
 * query or layout, and placeViews then asks the data source for missing cells and pools those out
 * of sight. Row updates compare the data source's counts with those the update implies, so the
 * data must change before the call. Taps select through selectRowByUser, while a left swipe puts a
 * delete button on a cell, whose tap hands the deletion to the data source.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Event.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/WindowInternal.h"

namespace talvo::platform::ui {

namespace {

// Room the accessory takes at the right of a cell.
constexpr double kAccessoryWidth = 33;
constexpr double kDetailAccessoryWidth = 47;
// The cell's inner margin.
constexpr double kCellMargin = 15;
constexpr double kTextSize = 17;
constexpr double kSubtitleSize = 12;
// A swipe this far to the left shows the delete button.
constexpr double kSwipeDistance = 30;

// These words go into the cell's description, which leaves out the None type before asking.
const char* accessoryName(TableViewCellAccessoryType t)
{
    switch (t) {
    case TableViewCellAccessoryType::DisclosureIndicator: return "disclosure";
    case TableViewCellAccessoryType::DetailDisclosureButton: return "detail-disclosure";
    case TableViewCellAccessoryType::Checkmark: return "checkmark";
    case TableViewCellAccessoryType::DetailButton: return "detail";
    default: return "";
    }
}

// The standard accessories as a person sees them: a chevron for the
// disclosure kinds, a tick for a checkmark.
class AccessoryMark : public View {
public:
    // The type is fixed for the life of the mark; the cell makes a new one when its accessory
    // changes. The mark takes no touches and has a clear background, so the row beneath keeps its
    // taps and its selection colour.
    explicit AccessoryMark(TableViewCellAccessoryType type) : m_type(type)
    {
        setOpaque(false);
        setBackgroundColor(Color::clearColor());
        setUserInteractionEnabled(false);
        setFoldedInDumps(true);
    }
    TableViewCellAccessoryType type() const { return m_type; }
    void drawRect(const Rect&) override
    {
        auto* gc = currentContext();
        if (!gc) return;
        const Rect b = bounds();
        // Both shapes are drawn around the centre of the bounds, so they stay in the middle of
        // whatever strip the cell gives them. The tick spans 12 points across, the chevron 5
        // across and 12 down.
        const double cx = b.x() + b.width() / 2, cy = b.y() + b.height() / 2;
        gc->beginPath();
        if (m_type == TableViewCellAccessoryType::Checkmark) {
            gc->setStrokeColor(Color(0, 0.44, 0.9, 1));
            gc->moveTo(cx - 6, cy);
            gc->addLineTo(cx - 2, cy + 4);
            gc->addLineTo(cx + 6, cy - 5);
        } else {
            // Grey that keeps 3:1 against a white row.
            gc->setStrokeColor(Color(0.53, 0.53, 0.56, 1));
            gc->moveTo(cx - 2, cy - 6);
            gc->addLineTo(cx + 3, cy);
            gc->addLineTo(cx - 2, cy + 6);
        }
        gc->setLineWidth(2);
        gc->setLineCap(LineCap::Round);
        gc->setLineJoin(LineJoin::Round);
        gc->strokePath();
    }

private:
    TableViewCellAccessoryType m_type;
};

}  // namespace

// --- TableViewCell -------------------------------------------------------------------

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, TableView::kDefaultRowHeight)), m_style(style), m_reuseIdentifier(std::move(reuseIdentifier))
{
    setBackgroundColor(Color::whiteColor());
    // Labels and image live in the content view, while accessories, backgrounds and the delete
    // button are its siblings in the cell. Narrowing the content view is therefore enough to keep
    // the text clear of an accessory.
    m_contentView = std::make_shared<View>(bounds());
    m_contentView->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    addSubview(m_contentView);
    m_imageView = std::make_shared<ImageView>();
    m_imageView->setFoldedInDumps(true);
    m_contentView->addSubview(m_imageView);
    m_textLabel = std::make_shared<Label>();
    m_textLabel->setFoldedInDumps(true);
    m_textLabel->setFont(Font::systemFontOfSize(kTextSize));
    m_contentView->addSubview(m_textLabel);
    // The Default style has no detail label, so code shared by the styles must test the pointer.
    // The other three have one from here on, which layoutSubviews relies on when it uses the label
    // unchecked.
    if (style != TableViewCellStyle::Default) {
        m_detailLabel = std::make_shared<Label>();
        m_detailLabel->setFoldedInDumps(true);
        m_detailLabel->setFont(Font::systemFontOfSize(style == TableViewCellStyle::Subtitle ? kSubtitleSize : kTextSize));
        m_detailLabel->setTextColor(style == TableViewCellStyle::Value1 ? Color::grayColor() : Color::blackColor());
        if (style == TableViewCellStyle::Value1) m_detailLabel->setTextAlignment(TextAlignment::Right);
        m_contentView->addSubview(m_detailLabel);
    }
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    // The mark itself is made, replaced or removed in layoutSubviews, so the change shows after
    // the next layout.
    m_accessory = type;
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view)
{
    // The old view is detached only if it still belongs to this cell; it may have been given to
    // another parent in the meantime, and must then stay there.
    if (m_accessoryView && m_accessoryView->superview() == this) m_accessoryView->removeFromSuperview();
    m_accessoryView = std::move(view);
    if (m_accessoryView) addSubview(m_accessoryView);
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    if (m_backgroundView && m_backgroundView->superview() == this) m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    if (m_backgroundView) {
        m_backgroundView->setFoldedInDumps(true);
        // Index 0 puts the background behind the content view and everything else in the cell.
        insertSubviewAtIndex(m_backgroundView, 0);
    }
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    if (m_selectedBackgroundView && m_selectedBackgroundView->superview() == this)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = std::move(view);
    // The view is attached just while the cell is lit, so a cell that is already selected gets its
    // new background here.
    updateSelectionLook();
}

void TableViewCell::setIndentationLevel(int level)
{
    m_indentationLevel = level;
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    updateSelectionLook();
}

void TableViewCell::updateSelectionLook()
{
    // With the None selection style the cell keeps its selected and highlighted flags but does not
    // change its look.
    bool lit = (m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::None;
    m_textLabel->setHighlighted(lit);
    if (m_detailLabel) m_detailLabel->setHighlighted(lit);
    m_imageView->setHighlighted(lit);
    if (m_selectedBackgroundView) {
        if (lit && m_selectedBackgroundView->superview() != this) {
            m_selectedBackgroundView->setFoldedInDumps(true);
            // The selection background goes directly above the plain background when there is one,
            // and both stay beneath the content.
            size_t index = m_backgroundView && m_backgroundView->superview() == this ? 1 : 0;
            insertSubviewAtIndex(m_selectedBackgroundView, index);
            // Layout skips this view while it is detached, so its frame may be out of date by the
            // time it is attached.
            m_selectedBackgroundView->setFrame(bounds());
        } else if (!lit && m_selectedBackgroundView->superview() == this) {
            m_selectedBackgroundView->removeFromSuperview();
        }
    }
}

// Nothing is cleared here. recycle has already reset the selection, index path and delete button,
// but text, images and accessories remain from the earlier row, so the data source has to set them
// again.
void TableViewCell::prepareForReuse() {}

void TableViewCell::layoutSubviews()
{
    Rect b = bounds();
    double accessory = 0;
    if (m_accessoryView) {
        Rect f = m_accessoryView->frame();
        // A custom accessory keeps its own size and is centred vertically, one margin from the
        // right edge. In a cell 320 wide, a view 40 wide starts at 265, and the content view ends
        // there too.
        accessory = f.width() + kCellMargin;
        m_accessoryView->setFrame(Rect(b.width() - kCellMargin - f.width(), (b.height() - f.height()) / 2, f.width(), f.height()));
    } else if (m_accessory == TableViewCellAccessoryType::DetailDisclosureButton ||
               m_accessory == TableViewCellAccessoryType::DetailButton) {
        accessory = kDetailAccessoryWidth;
    } else if (m_accessory != TableViewCellAccessoryType::None) {
        accessory = kAccessoryWidth;
    }
    m_contentView->setFrame(Rect(0, 0, b.width() - accessory, b.height()));
    // A custom view takes precedence over the accessory type. The DetailButton type reserves its
    // room but gets no mark.
    const bool marked = !m_accessoryView && m_accessory != TableViewCellAccessoryType::None &&
                        m_accessory != TableViewCellAccessoryType::DetailButton;
    // The cast holds because the one place that fills this field, just below, stores an
    // AccessoryMark. A mark of the wrong type is dropped here and built anew.
    if (m_accessoryMark && (!marked || static_cast<AccessoryMark&>(*m_accessoryMark).type() != m_accessory)) {
        m_accessoryMark->removeFromSuperview();
        m_accessoryMark.reset();
    }
    if (marked) {
        if (!m_accessoryMark) {
            m_accessoryMark = std::make_shared<AccessoryMark>(m_accessory);
            addSubview(m_accessoryMark);
        }
        m_accessoryMark->setFrame(Rect(b.width() - accessory, 0, accessory, b.height()));
        bringSubviewToFront(m_accessoryMark.get());
    }
    if (m_backgroundView) m_backgroundView->setFrame(b);
    if (m_selectedBackgroundView && m_selectedBackgroundView->superview() == this) m_selectedBackgroundView->setFrame(b);
    Rect c = m_contentView->bounds();
    // Indentation shifts the image and the labels together, since both start from x.
    double x = kCellMargin + m_indentationLevel * m_indentationWidth;
    if (auto img = m_imageView->image()) {
        Size s = img->size();
        m_imageView->setFrame(Rect(x, (c.height() - s.height) / 2, s.width, s.height));
        // An image 40 wide at x 15 moves the text to 70, leaving one margin between them.
        x += s.width + kCellMargin;
    } else {
        m_imageView->setFrame(Rect(x, c.height() / 2, 0, 0));
    }
    // The width stops at zero when the accessory, indentation and image use up a narrow cell; a
    // negative width would reach the label frames otherwise.
    double w = std::max(0.0, c.width() - x - kCellMargin);
    double th = m_textLabel->font().lineHeight();
    switch (m_style) {
    case TableViewCellStyle::Subtitle: {
        double dh = m_detailLabel->font().lineHeight();
        // The two lines are centred as one block: in a height of 60 with line heights of 20 and
        // 14, the text starts at 13 and the detail at 33, leaving 13 below.
        double top = (c.height() - th - dh) / 2;
        m_textLabel->setFrame(Rect(x, top, w, th));
        m_detailLabel->setFrame(Rect(x, top + th, w, dh));
        break;
    }
    case TableViewCellStyle::Value1:
    case TableViewCellStyle::Value2: {
        // The text gets the left half and the detail the rest, so the two widths add up to w.
        double half = w / 2;
        m_textLabel->setFrame(Rect(x, (c.height() - th) / 2, half, th));
        double dh = m_detailLabel->font().lineHeight();
        m_detailLabel->setFrame(Rect(x + half, (c.height() - dh) / 2, w - half, dh));
        break;
    }
    default:
        m_textLabel->setFrame(Rect(x, 0, w, c.height()));
        break;
    }
    if (m_deleteButton) {
        // The button covers the right end of the row without narrowing the content, and is brought
        // forward so that it lies over the accessory mark as well.
        m_deleteButton->setFrame(Rect(b.width() - TableView::kDeleteButtonWidth, 0, TableView::kDeleteButtonWidth, b.height()));
        bringSubviewToFront(m_deleteButton.get());
    }
}

void TableViewCell::describe(Description& d) const
{
    View::describe(d);
    // The index path is present while a table shows the cell and is cleared on recycling.
    if (m_indexPath) d.add("row", std::to_string(m_indexPath->section) + "/" + std::to_string(m_indexPath->row));
    // The labels and the image are folded in dumps, so the cell reports their contents as its own.
    if (!m_textLabel->text().empty()) d.setText(m_textLabel->text());
    if (m_detailLabel && !m_detailLabel->text().empty()) d.add("detail", "\"" + m_detailLabel->text() + "\"");
    if (auto img = m_imageView->currentImage()) d.image = img->name();
    if (m_accessory != TableViewCellAccessoryType::None && !m_accessoryView) d.add("accessory", accessoryName(m_accessory));
    if (m_selected) d.states.push_back("selected");
    if (m_highlighted) d.states.push_back("highlighted");
    if (m_selectionStyle == TableViewCellSelectionStyle::None) d.add("selection", "none");
    if (m_deleteButton) d.states.push_back("confirming-delete");
    d.touchable = true;
}

// --- TableView: set-up ------------------------------------------------------------------

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), m_style(style)
{
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::colorWithWhite(0.94, 1) : Color::whiteColor());
    // A table shorter than its view still accepts a vertical drag. Its offset range is then a
    // single point, so the rows stay in place.
    setAlwaysBounceVertical(true);
    // The swipe has its own recognizer next to the inherited pan; gestureRecognizerShouldBegin
    // tells the two apart by direction.
    m_swipe = std::make_shared<PanGestureRecognizer>([this](GestureRecognizer& r) { onSwipe(r); });
    m_swipe->setMaximumNumberOfTouches(1);
    m_swipe->setBuiltIn(true);
    addGestureRecognizer(m_swipe);
}

TableView::~TableView() = default;

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    reloadData();
}

void TableView::setDelegate(TableViewDelegate* delegate)
{
    m_tableDelegate = delegate;
    // The base class holds its own reference, through which it sends scrolling and dragging calls.
    // Both references must name the same object.
    ScrollView::setDelegate(delegate);
    reloadData();
}

void TableView::setRowHeight(double h)
{
    // Heights are stored per row in the model, so a new default takes effect through a rebuild.
    // The section header and footer heights work the same way.
    m_rowHeight = h;
    reloadData();
}

void TableView::setSectionHeaderHeight(double h)
{
    m_headerHeight = h;
    reloadData();
}

void TableView::setSectionFooterHeight(double h)
{
    m_footerHeight = h;
    reloadData();
}

void TableView::setBackgroundView(std::shared_ptr<View> view)
{
    if (m_backgroundView && m_backgroundView->superview() == this) m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    // The background sits at index 0, and showCell inserts cells at index 1 when there is one,
    // which keeps it behind the rows.
    if (m_backgroundView) insertSubviewAtIndex(m_backgroundView, 0);
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view)
{
    if (m_tableHeader && m_tableHeader->superview() == this) m_tableHeader->removeFromSuperview();
    m_tableHeader = std::move(view);
    if (m_tableHeader) addSubview(m_tableHeader);
    // The header's height is the starting point for the section tops, so they are worked out
    // again.
    reloadData();
}

void TableView::setTableFooterView(std::shared_ptr<View> view)
{
    if (m_tableFooter && m_tableFooter->superview() == this) m_tableFooter->removeFromSuperview();
    m_tableFooter = std::move(view);
    if (m_tableFooter) addSubview(m_tableFooter);
    reloadData();
}

void TableView::setEditing(bool editing, bool)
{
    m_editing = editing;
    // Leaving the editing mode also closes an open delete confirmation.
    if (!editing) hideDeleteConfirmation();
}

// --- TableView: the model ------------------------------------------------------------------

void TableView::reloadData()
{
    detail::markTreeChanged();
    // Several changes in a row cost one rebuild, because the data source is not asked until
    // ensureModel runs.
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::buildCounts(std::vector<SectionModel>& model)
{
    // The counts go into the caller's vector, which lets checkCounts compare them before the
    // current model is replaced. Without a data source the model is empty, and negative counts
    // become 0.
    model.clear();
    auto* ds = dataSource();
    if (!ds) return;
    long sections = std::max(0L, ds->numberOfSectionsInTableView(*this));
    model.resize(static_cast<size_t>(sections));
    for (long s = 0; s < sections; ++s) model[static_cast<size_t>(s)].rows = std::max(0L, ds->tableView_numberOfRowsInSection(*this, s));
}

void TableView::buildHeights(std::vector<SectionModel>& model)
{
    auto* ds = dataSource();
    auto* dl = delegate();
    double y = m_tableHeader ? m_tableHeader->frame().height() : 0;
    for (size_t s = 0; s < model.size(); ++s) {
        SectionModel& m = model[s];
        long section = static_cast<long>(s);
        // A negative height from the delegate means that the table decides: the default height if
        // the data source has a title, otherwise 0. A delegate with its own header view but no
        // title must therefore return a height, since placeViews skips headers of height 0.
        double header = dl ? dl->tableView_heightForHeaderInSection(*this, section) : -1;
        if (header < 0) {
            bool hasHeader = ds && ds->tableView_titleForHeaderInSection(*this, section);
            header = hasHeader ? m_headerHeight : 0;
        }
        m.header = header;
        m.heights.assign(static_cast<size_t>(m.rows), m_rowHeight);
        for (long r = 0; r < m.rows; ++r) {
            double h = dl ? dl->tableView_heightForRowAtIndexPath(*this, IndexPath{section, r}) : -1;
            // A height of 0 is kept, unlike a negative one, and such a row gets no cell.
            m.heights[static_cast<size_t>(r)] = h < 0 ? m_rowHeight : h;
        }
        double footer = dl ? dl->tableView_heightForFooterInSection(*this, section) : -1;
        if (footer < 0) {
            bool hasFooter = ds && ds->tableView_titleForFooterInSection(*this, section);
            footer = hasFooter ? m_footerHeight : 0;
        }
        m.footer = footer;
        // This is the top of the section header; rows follow after it. With a header of 30, two
        // rows of 44 and a footer of 10, a section at 0 puts the next one at 128.
        m.y = y;
        y += m.header + m.footer;
        for (double h : m.heights) y += h;
    }
}

double TableView::contentHeight() const
{
    // This repeats the sum of buildHeights and adds the table footer. The two must count the same
    // parts, or the last rows would fall outside the scrollable height.
    double y = m_tableHeader ? m_tableHeader->frame().height() : 0;
    for (const auto& m : m_sections) {
        y += m.header + m.footer;
        for (double h : m.heights) y += h;
    }
    if (m_tableFooter) y += m_tableFooter->frame().height();
    return y;
}

void TableView::ensureModel()
{
    if (!m_needsReload) return;
    // The flag is cleared before the data source and delegate are called, because they may ask the
    // table for counts or rects, which would come back here and start over.
    m_needsReload = false;
    // Every shown cell goes back to the pool; the next placement asks for
    // the visible rows again.
    auto visible = m_visible;
    m_visible.clear();
    for (auto& [ip, cell] : visible) recycle(cell);
    for (auto& [s, v] : m_headers)
        if (v->superview() == this) v->removeFromSuperview();
    for (auto& [s, v] : m_footers)
        if (v->superview() == this) v->removeFromSuperview();
    m_headers.clear();
    m_footers.clear();
    m_confirming.reset();
    // The heights need the row counts, so the counts come first.
    buildCounts(m_sections);
    buildHeights(m_sections);
    m_hasModel = true;
    // Selected rows that no longer exist are dropped.
    for (auto it = m_selected.begin(); it != m_selected.end();) {
        // With five rows left in section 0, a selected row 0/4 stays and 0/5 goes. Cells for the
        // rows that stay selected are marked again by showCell.
        bool exists = it->section < static_cast<long>(m_sections.size()) &&
                      it->row < m_sections[static_cast<size_t>(it->section)].rows;
        it = exists ? std::next(it) : m_selected.erase(it);
    }
    setContentSize({bounds().width(), contentHeight()});
}

long TableView::numberOfSections()
{
    // Like the other queries that need the model, this may call the data source and delegate when
    // a reload is pending.
    ensureModel();
    return static_cast<long>(m_sections.size());
}

long TableView::numberOfRowsInSection(long section)
{
    ensureModel();
    if (section < 0 || section >= static_cast<long>(m_sections.size())) return 0;
    return m_sections[static_cast<size_t>(section)].rows;
}

Rect TableView::rectForHeaderInSection(long section)
{
    ensureModel();
    if (section < 0 || section >= static_cast<long>(m_sections.size())) return {};
    const auto& m = m_sections[static_cast<size_t>(section)];
    return Rect(0, m.y, bounds().width(), m.header);
}

Rect TableView::rectForRowAtIndexPath(IndexPath ip)
{
    ensureModel();
    // An unknown section or row gives an empty rectangle. placeViews takes that as a sign to
    // recycle the cell, and scrollToRowAtIndexPath does nothing with it.
    if (ip.section < 0 || ip.section >= static_cast<long>(m_sections.size())) return {};
    const auto& m = m_sections[static_cast<size_t>(ip.section)];
    if (ip.row < 0 || ip.row >= m.rows) return {};
    double y = m.y + m.header;
    // The top is summed from the rows above, so the cost grows with the row's position in its
    // section.
    for (long r = 0; r < ip.row; ++r) y += m.heights[static_cast<size_t>(r)];
    return Rect(0, y, bounds().width(), m.heights[static_cast<size_t>(ip.row)]);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p)
{
    ensureModel();
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const auto& m = m_sections[s];
        double y = m.y + m.header;
        for (long r = 0; r < m.rows; ++r) {
            double h = m.heights[static_cast<size_t>(r)];
            // The lower edge belongs to the next row: with two rows of 44 starting at 0, a y of 44
            // hits the second. Points on headers and footers match no row.
            if (p.y >= y && p.y < y + h && p.x >= 0 && p.x < bounds().width()) return IndexPath{static_cast<long>(s), r};
            y += h;
        }
    }
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const
{
    for (const auto& [ip, c] : m_visible)
        if (c.get() == cell) return ip;
    return std::nullopt;
}

TableViewCell* TableView::cellForRowAtIndexPath(IndexPath ip) const
{
    auto it = m_visible.find(ip);
    // A row out of sight has no cell and gives null, so its selection has to be recorded in
    // m_selected as well as in the cell.
    return it == m_visible.end() ? nullptr : it->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells() const
{
    std::vector<TableViewCell*> out;
    for (const auto& [ip, c] : m_visible) out.push_back(c.get());
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> out;
    for (const auto& [ip, c] : m_visible) out.push_back(ip);
    return out;
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    if (m_selected.empty()) return std::nullopt;
    // With several rows selected this is the first in the set's order, not the one chosen last.
    return *m_selected.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {m_selected.begin(), m_selected.end()}; }

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    auto it = m_pool.find(identifier);
    // Null tells the caller to create a cell itself, as happens until one with this identifier has
    // been recycled.
    if (it == m_pool.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    // The cell leaves the pool here. If the data source does not return it to the table, the table
    // does not get it back.
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell)
{
    // Callers take the cell out of m_visible themselves and hold a reference during the call,
    // since erasing the entry could otherwise free it.
    if (cell->superview() == this) cell->removeFromSuperview();
    cell->m_indexPath.reset();
    if (cell->m_deleteButton) {
        cell->m_deleteButton->removeFromSuperview();
        cell->m_deleteButton.reset();
    }
    // The setters are used so that the highlighted look goes along with the flags. The table's own
    // selection stays as it is, and showCell applies it to the next cell for the row.
    cell->setSelected(false);
    cell->setHighlighted(false);
    // A cell without an identifier is not pooled, and is freed once nobody else holds it.
    if (!cell->reuseIdentifier().empty()) m_pool[cell->reuseIdentifier()].push_back(cell);
}

// --- TableView: placing views -----------------------------------------------------------------

void TableView::showCell(IndexPath ip, const Rect& frame)
{
    auto* ds = dataSource();
    if (!ds) return;
    // The data source runs code of its own here and may let go of the table.
    auto keep = shared_from_this();
    std::shared_ptr<TableViewCell> cell = ds->tableView_cellForRowAtIndexPath(*this, ip);
    if (!cell) {
        detail::fault("the data source returned no cell for row " + std::to_string(ip.section) + "/" +
                      std::to_string(ip.row));
        return;
    }
    // A cell shown at another row moves here.
    for (auto it = m_visible.begin(); it != m_visible.end(); ++it)
        if (it->second == cell) {
            // A cell can stand for one row at a time, so its old entry is removed. The loop must
            // stop here because the iterator is no longer valid.
            m_visible.erase(it);
            break;
        }
    // The data source may return a cell it kept by itself while that cell was also pooled. Left in
    // the pool, it could be handed out again while on screen.
    for (auto& [id, pool] : m_pool) pool.erase(std::remove(pool.begin(), pool.end(), cell), pool.end());
    cell->m_indexPath = ip;
    cell->setFrame(frame);
    if (cell->superview() != this) insertSubviewAtIndex(cell, m_backgroundView ? 1 : 0);
    // This restores the selected look when a selected row scrolls back into sight.
    if (m_selected.count(ip) && !cell->isSelected()) cell->setSelected(true);
    m_visible[ip] = cell;
    // Layout runs before the delegate call, so the delegate sees the cell with its final frames.
    cell->layoutIfNeeded();
    if (auto* dl = delegate()) dl->tableView_willDisplayCell_forRowAtIndexPath(*this, *cell, ip);
}

void TableView::placeViews()
{
    auto* ds = dataSource();
    auto* dl = delegate();
    // The bounds origin is the content offset, so this rectangle is the visible part in the same
    // coordinates as the rows. Giving the background this frame makes it stand still while the
    // rows move.
    Rect visible = bounds();
    double width = bounds().width();
    if (m_backgroundView) m_backgroundView->setFrame(visible);
    if (m_tableHeader) {
        Rect f = m_tableHeader->frame();
        m_tableHeader->setFrame(Rect(0, 0, width, f.height()));
    }
    // Cells and headers that went out of sight.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        Rect r = rectForRowAtIndexPath(it->first);
        if (r.isEmpty() || !r.intersects(visible)) {
            // The copy keeps the cell alive between erasing its entry and recycling it.
            auto cell = it->second;
            it = m_visible.erase(it);
            recycle(cell);
        } else {
            // Cells that stay get their frame again, because a change of width, height or row
            // number may have moved them.
            it->second->setFrame(r);
            ++it;
        }
    }
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const auto& m = m_sections[s];
        long section = static_cast<long>(s);
        Rect header(0, m.y, width, m.header);
        if (m.header > 0 && header.intersects(visible)) {
            // A header view is made when its section header first comes into sight and is then
            // kept until the model is rebuilt; scrolling away does not drop it.
            if (!m_headers.count(section)) {
                std::shared_ptr<View> v = dl ? dl->tableView_viewForHeaderInSection(*this, section) : nullptr;
                // The data source's title is used when the delegate supplies no view. With
                // neither, the space remains empty.
                if (!v && ds) {
                    if (auto title = ds->tableView_titleForHeaderInSection(*this, section)) {
                        v = std::make_shared<View>(header);
                        v->setBackgroundColor(Color::colorWithWhite(0.97, 1));
                        auto label = std::make_shared<Label>(Rect(kCellMargin, 0, width - 2 * kCellMargin, m.header));
                        label->setText(*title);
                        label->setFont(Font::boldSystemFontOfSize(kTextSize - 1));
                        v->addSubview(label);
                    }
                }
                if (v) {
                    m_headers[section] = v;
                    addSubview(v);
                    if (dl) dl->tableView_willDisplayHeaderView_forSection(*this, *v, section);
                }
            }
            if (m_headers.count(section)) m_headers[section]->setFrame(header);
        }
        double y = m.y + m.header;
        for (long r = 0; r < m.rows; ++r) {
            double h = m.heights[static_cast<size_t>(r)];
            Rect row(0, y, width, h);
            IndexPath ip{section, r};
            // Rows already in m_visible had their frames set above, so the data source is asked
            // just for the missing ones.
            if (h > 0 && row.intersects(visible) && !m_visible.count(ip)) showCell(ip, row);
            y += h;
        }
        Rect footer(0, y, width, m.footer);
        if (m.footer > 0 && footer.intersects(visible) && !m_footers.count(section)) {
            std::shared_ptr<View> v = dl ? dl->tableView_viewForFooterInSection(*this, section) : nullptr;
            if (v) {
                m_footers[section] = v;
                addSubview(v);
            }
        }
        if (m_footers.count(section)) m_footers[section]->setFrame(footer);
    }
    if (m_tableFooter) {
        Rect f = m_tableFooter->frame();
        // The content height includes this view, so subtracting its height puts it right after the
        // last section.
        m_tableFooter->setFrame(Rect(0, contentHeight() - f.height(), width, f.height()));
    }
    // Cells in row order, headers above them.
    for (auto& [ip, cell] : m_visible) bringSubviewToFront(cell.get());
    // The last view brought forward ends on top: footers lie over headers, and headers over cells.
    for (auto& [s, v] : m_headers) bringSubviewToFront(v.get());
    for (auto& [s, v] : m_footers) bringSubviewToFront(v.get());
}

void TableView::layoutSubviews()
{
    ensureModel();
    double h = contentHeight();
    // The width can change with the table's own bounds without any reload. The comparison matters
    // because setContentSize requests another layout, which would otherwise repeat on every pass.
    if (!(contentSize() == Size{bounds().width(), h})) setContentSize({bounds().width(), h});
    placeViews();
}

// --- TableView: updates -------------------------------------------------------------------------

void TableView::checkCounts(const std::vector<long>& expected, const char* what)
{
    // The data source must already reflect the update. If one of three rows is deleted but the
    // data is unchanged, the count found is 3 against an expected 2, and a fault is reported with
    // both lists.
    std::vector<SectionModel> fresh;
    buildCounts(fresh);
    bool ok = fresh.size() == expected.size();
    for (size_t s = 0; ok && s < fresh.size(); ++s) ok = fresh[s].rows == expected[s];
    if (!ok) {
        std::string text = std::string("Invalid update after ") + what + ": the data source's counts (";
        for (size_t s = 0; s < fresh.size(); ++s) text += (s ? "," : "") + std::to_string(fresh[s].rows);
        text += ") differ from the expected (";
        for (size_t s = 0; s < expected.size(); ++s) text += (s ? "," : "") + std::to_string(expected[s]);
        detail::fault(text + ")");
    }
    // The new model is built from the data source's counts, not the expected ones, and all heights
    // are asked for again, including those of rows the update did not name.
    buildHeights(fresh);
    m_sections = std::move(fresh);
    setContentSize({bounds().width(), contentHeight()});
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation)
{
    ensureModel();
    std::vector<long> expected;
    // Reloading rows must leave every section's count as it was.
    for (auto& m : m_sections) expected.push_back(m.rows);
    for (const auto& ip : rows) {
        auto it = m_visible.find(ip);
        // A row out of sight needs nothing here; its cell is requested when it scrolls in.
        if (it == m_visible.end()) continue;
        auto cell = it->second;
        m_visible.erase(it);
        // With its entry gone, the row counts as missing, so placeViews asks the data source for
        // it again.
        recycle(cell);
    }
    checkCounts(expected, "reloading rows");
    placeViews();
}

void TableView::reloadSections(const std::set<long>& sections, TableViewRowAnimation)
{
    ensureModel();
    std::vector<long> expected;
    for (auto& m : m_sections) expected.push_back(m.rows);
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (sections.count(it->first.section)) {
            auto cell = it->second;
            it = m_visible.erase(it);
            recycle(cell);
        } else {
            ++it;
        }
    }
    std::vector<SectionModel> fresh;
    // The named sections may change their counts, so their expected values are taken from the data
    // source, while the others must match. Reloading section 1 accepts a change from 3,2 to 3,5
    // but not to 4,5.
    buildCounts(fresh);
    for (long s : sections)
        if (s >= 0 && s < static_cast<long>(expected.size()) && s < static_cast<long>(fresh.size()))
            expected[static_cast<size_t>(s)] = fresh[static_cast<size_t>(s)].rows;
    checkCounts(expected, "reloading sections");
    placeViews();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation)
{
    ensureModel();
    std::vector<long> expected;
    for (auto& m : m_sections) expected.push_back(m.rows);
    // The set removes duplicates, so a row listed twice lowers the count once.
    std::set<IndexPath> gone(rows.begin(), rows.end());
    for (const auto& ip : gone)
        if (ip.section >= 0 && ip.section < static_cast<long>(expected.size())) --expected[static_cast<size_t>(ip.section)];
    // Visible cells move up past the deleted rows; selection likewise.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    for (auto& [key, cell] : m_visible) {
        const IndexPath& ip = key;  // a name the lambdas below can capture
        if (gone.count(ip)) {
            recycle(cell);
            continue;
        }
        // Each row moves up by the number of deleted rows above it in its section: deleting rows 1
        // and 3 turns row 4 into row 2.
        long shift = static_cast<long>(std::count_if(gone.begin(), gone.end(), [&](const IndexPath& g) {
            return g.section == ip.section && g.row < ip.row;
        }));
        IndexPath to{ip.section, ip.row - shift};
        // The cell's own index path must agree with its key in the map, since the delete button
        // reads the row from the cell.
        cell->m_indexPath = to;
        moved[to] = cell;
    }
    m_visible = std::move(moved);
    std::set<IndexPath> selected;
    for (const auto& ip : m_selected) {
        if (gone.count(ip)) continue;
        long shift = static_cast<long>(std::count_if(gone.begin(), gone.end(), [&](const IndexPath& g) {
            return g.section == ip.section && g.row < ip.row;
        }));
        selected.insert({ip.section, ip.row - shift});
    }
    m_selected = std::move(selected);
    if (m_confirming && gone.count(*m_confirming)) m_confirming.reset();
    // The check comes after the cells have been renumbered, so placeViews finds them under the row
    // numbers of the new model.
    checkCounts(expected, "deleting rows");
    placeViews();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& rows, TableViewRowAnimation)
{
    ensureModel();
    std::vector<long> expected;
    for (auto& m : m_sections) expected.push_back(m.rows);
    std::set<IndexPath> added(rows.begin(), rows.end());
    for (const auto& ip : added)
        if (ip.section >= 0 && ip.section < static_cast<long>(expected.size())) ++expected[static_cast<size_t>(ip.section)];
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    for (auto& [key, cell] : m_visible) {
        const IndexPath& ip = key;  // a name the lambdas below can capture
        // The new rows are numbered as after the insertion: walk them in
        // order, each at or above the row's place pushes it down one.
        IndexPath to = ip;
        // The comparison uses the number as moved so far, which needs the set's ascending order.
        // Inserting rows 1 and 2 takes an old row 1 first to 2 and then to 3.
        for (const auto& a : added)
            if (a.section == ip.section && a.row <= to.row) ++to.row;
        cell->m_indexPath = to;
        moved[to] = cell;
    }
    m_visible = std::move(moved);
    checkCounts(expected, "inserting rows");
    placeViews();
}

// Changes of sections go through a full reload: the cells are requested again at the next layout,
// and no counts are compared.
void TableView::insertSections(const std::set<long>&, TableViewRowAnimation) { reloadData(); }
void TableView::deleteSections(const std::set<long>&, TableViewRowAnimation) { reloadData(); }
void TableView::beginUpdates() { ++m_updates; }
void TableView::endUpdates()
{
    if (m_updates > 0) --m_updates;
}

// --- TableView: selection ---------------------------------------------------------------------

void TableView::selectRowAtIndexPath(std::optional<IndexPath> ip, bool, TableViewScrollPosition position)
{
    if (!ip) {
        // The loop walks a copy because deselecting erases from m_selected. Selection from code
        // sends the delegate none of the select or deselect calls that a tap does.
        for (auto sel : std::set<IndexPath>(m_selected)) deselectRowAtIndexPath(sel, false);
        return;
    }
    if (!m_allowsMultiple)
        for (auto sel : std::set<IndexPath>(m_selected))
            if (!(sel == *ip)) deselectRowAtIndexPath(sel, false);
    m_selected.insert(*ip);
    // A row out of sight has no cell yet; showCell marks it later from m_selected.
    if (auto* cell = cellForRowAtIndexPath(*ip)) cell->setSelected(true);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*ip, position, false);
}

void TableView::deselectRowAtIndexPath(IndexPath ip, bool)
{
    m_selected.erase(ip);
    if (auto* cell = cellForRowAtIndexPath(ip)) cell->setSelected(false);
}

void TableView::scrollToRowAtIndexPath(IndexPath ip, TableViewScrollPosition position, bool animated)
{
    Rect r = rectForRowAtIndexPath(ip);
    if (r.isEmpty()) return;
    Point o = contentOffset();
    switch (position) {
    case TableViewScrollPosition::Top: o.y = r.y(); break;
    // For a row from 440 to 484 in a view 400 high, the middle 462 minus 200 gives an offset of
    // 262.
    case TableViewScrollPosition::Middle: o.y = r.midY() - bounds().height() / 2; break;
    case TableViewScrollPosition::Bottom: o.y = r.maxY() - bounds().height(); break;
    // With None, a direct call scrolls the least needed to show the row, whereas
    // selectRowAtIndexPath does not scroll at all for None.
    default: scrollRectToVisible(r, animated); return;
    }
    Point min = minimumOffset(), max = maximumOffset();
    // Rows near either end cannot reach the position asked for: placing the first row at the
    // bottom would need an offset before the start.
    o.y = std::clamp(o.y, min.y, max.y);
    setContentOffset(o, animated);
}

void TableView::selectRowByUser(IndexPath ip)
{
    auto keep = shared_from_this();
    auto* dl = delegate();
    // Refusing the highlight also refuses the selection, and no further delegate call follows.
    if (dl && !dl->tableView_shouldHighlightRowAtIndexPath(*this, ip)) return;
    // The delegate may name a different row or none; from here on the answer counts, not the row
    // that was touched.
    std::optional<IndexPath> target = dl ? dl->tableView_willSelectRowAtIndexPath(*this, ip) : std::optional<IndexPath>(ip);
    if (!target) return;
    if (auto* cell = cellForRowAtIndexPath(*target)) cell->setHighlighted(true);
    if (dl) dl->tableView_didHighlightRowAtIndexPath(*this, *target);
    // With multiple selection, a tap on a selected row deselects it, if the delegate agrees.
    if (m_allowsMultiple && m_selected.count(*target)) {
        std::optional<IndexPath> d = dl ? dl->tableView_willDeselectRowAtIndexPath(*this, *target) : target;
        if (auto* cell = cellForRowAtIndexPath(*target)) cell->setHighlighted(false);
        if (d) {
            deselectRowAtIndexPath(*d, false);
            if (dl) dl->tableView_didDeselectRowAtIndexPath(*this, *d);
        }
        return;
    }
    if (!m_allowsMultiple)
        for (auto sel : std::set<IndexPath>(m_selected)) {
            if (sel == *target) continue;
            // If the delegate refuses, the old row stays selected beside the new one, even in
            // single selection.
            std::optional<IndexPath> d = dl ? dl->tableView_willDeselectRowAtIndexPath(*this, sel) : std::optional<IndexPath>(sel);
            if (!d) continue;
            deselectRowAtIndexPath(*d, false);
            if (dl) dl->tableView_didDeselectRowAtIndexPath(*this, *d);
        }
    m_selected.insert(*target);
    // The cell is looked up again because the delegate calls above may have reloaded the table or
    // replaced the cell.
    if (auto* cell = cellForRowAtIndexPath(*target)) {
        cell->setSelected(true);
        cell->setHighlighted(false);
    }
    // This call comes last, when the selection and the cell are up to date. In single selection it
    // is also sent for a row that was already selected.
    if (dl) dl->tableView_didSelectRowAtIndexPath(*this, *target);
}

void TableView::touchesBegan(const TouchSet& touches, Event*)
{
    m_touchRow.reset();
    if (touches.empty()) return;
    Point p = touches.front()->locationInView(this);
    m_touchStart = p;
    // While a delete confirmation is open, a touch picks no row, and lifting the finger just
    // closes the confirmation.
    if (m_confirming) return;
    if (!m_allowsSelection) return;
    m_touchRow = indexPathForRowAtPoint(p);
}

void TableView::touchesMoved(const TouchSet& touches, Event*)
{
    if (touches.empty() || !m_touchRow) return;
    Point p = touches.front()->locationInView(this);
    // Once the finger has moved too far, the row is given up for this touch, even if the finger
    // returns.
    if (std::hypot(p.x - m_touchStart.x, p.y - m_touchStart.y) > kTapMovement) m_touchRow.reset();
}

void TableView::touchesEnded(const TouchSet& touches, Event*)
{
    if (m_confirming) {
        hideDeleteConfirmation();
        return;
    }
    if (touches.empty() || !m_touchRow) return;
    Point p = touches.front()->locationInView(this);
    auto row = indexPathForRowAtPoint(p);
    IndexPath ip = *m_touchRow;
    // The row is cleared before the selection runs, since delegate code may start something that
    // brings new touches.
    m_touchRow.reset();
    // The finger must be lifted over the same row it came down on.
    if (row && *row == ip) selectRowByUser(ip);
}

void TableView::touchesCancelled(const TouchSet&, Event*) { m_touchRow.reset(); }

// --- TableView: swipe to delete -----------------------------------------------------------------

bool TableView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer)
{
    if (&recognizer != m_swipe.get()) return ScrollView::gestureRecognizerShouldBegin(recognizer);
    Point t = m_swipe->translationInView(this);
    // The drag must go left and more sideways than up or down; a translation of (-10, 10) is
    // refused. The content is as wide as the table, so without side insets or horizontal bounce
    // the inherited pan turns sideways drags down.
    if (t.x >= 0 || std::fabs(t.x) <= std::fabs(t.y)) return false;
    // Location minus translation is where the finger came down, and that point picks the row: a
    // finger now at x 200 after moving -50 started at 250.
    Point start = {m_swipe->locationInView(this).x - t.x, m_swipe->locationInView(this).y - t.y};
    auto ip = indexPathForRowAtPoint(start);
    auto* ds = dataSource();
    if (!ip || !ds || !ds->tableView_canEditRowAtIndexPath(*this, *ip)) return false;
    auto* dl = delegate();
    // Without a delegate, the data source's permission to edit is enough.
    return !dl || dl->tableView_editingStyleForRowAtIndexPath(*this, *ip) == TableViewCellEditingStyle::Delete;
}

void TableView::onSwipe(GestureRecognizer& recognizer)
{
    if (recognizer.state() != GestureRecognizer::State::Ended) return;
    Point t = m_swipe->translationInView(this);
    // The distance is judged when the finger lifts: -30 opens the button, -29 does not.
    if (t.x > -kSwipeDistance) return;
    Point start = {m_swipe->locationInView(this).x - t.x, m_swipe->locationInView(this).y - t.y};
    if (auto ip = indexPathForRowAtPoint(start)) showDeleteConfirmation(*ip);
}

bool TableView::showDeleteConfirmation(IndexPath ip)
{
    auto* ds = dataSource();
    if (!ds || !ds->tableView_canEditRowAtIndexPath(*this, ip)) return false;
    // One row at a time can be confirming. Closing the old one first means that the delegate hears
    // the end of its editing before the start of the new one.
    hideDeleteConfirmation();
    auto* dl = delegate();
    if (dl) dl->tableView_willBeginEditingRowAtIndexPath(*this, ip);
    m_confirming = ip;
    setCellDeleteButton(ip, true);
    return true;
}

void TableView::hideDeleteConfirmation()
{
    if (!m_confirming) return;
    IndexPath ip = *m_confirming;
    // The field is cleared before the delegate is told, so a nested call from there finds nothing
    // to close.
    m_confirming.reset();
    setCellDeleteButton(ip, false);
    if (auto* dl = delegate()) dl->tableView_didEndEditingRowAtIndexPath(*this, ip);
}

void TableView::setCellDeleteButton(IndexPath ip, bool show)
{
    TableViewCell* cell = cellForRowAtIndexPath(ip);
    // A row out of sight gets no button, though showDeleteConfirmation still records it as
    // confirming.
    if (!cell) return;
    if (!show) {
        if (cell->m_deleteButton) cell->m_deleteButton->removeFromSuperview();
        cell->m_deleteButton.reset();
        return;
    }
    auto* dl = delegate();
    std::string title = dl ? dl->tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(*this, ip) : "Delete";
    auto button = std::make_shared<Button>();
    button->setTitle(title, kControlStateNormal);
    button->setBackgroundColor(Color::redColor());
    // The button belongs to the cell and the cell to the table, so a strong reference in the
    // action would keep all three alive in a ring.
    std::weak_ptr<Responder> weak = weak_from_this();
    button->addTarget(
        [weak](Control& sender) {
            auto self = std::static_pointer_cast<TableView>(weak.lock());
            if (!self || !self->m_confirming) return;
            IndexPath row = *self->m_confirming;
            // The cell's own index path is preferred because updates renumber it along with the
            // rows. It must be read before the confirmation is hidden, as that takes the button
            // off the cell.
            auto* c = dynamic_cast<TableViewCell*>(sender.superview());
            if (c && c->indexPath()) row = *c->indexPath();
            // Closing comes before the commit, so the data source can delete the row and update
            // the table with no confirmation open.
            self->hideDeleteConfirmation();
            if (auto* ds = self->dataSource())
                ds->tableView_commitEditingStyle_forRowAtIndexPath(*self, TableViewCellEditingStyle::Delete, row);
        },
        kControlEventTouchUpInside);
    cell->m_deleteButton = button;
    cell->addSubview(button);
    // The button's frame is set in the cell's layoutSubviews, so layout is forced to give it its
    // place at once.
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
}

void TableView::describe(Description& d) const
{
    ScrollView::describe(d);
    // The counts come from the model as last built; a pending reload is not carried out for a
    // description.
    long rows = 0;
    for (const auto& m : m_sections) rows += m.rows;
    d.add("sections", std::to_string(m_sections.size()));
    d.add("rows", std::to_string(rows));
}

}  // namespace talvo::platform::ui
