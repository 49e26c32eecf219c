/*
 * Builds the views that give the app's lists one look: tables, cells, headers, dividing lines and
 * bar buttons. The table builders turn the table's own separators off, and the cell and header
 * builders draw a one-point line of their own instead. Data sources and delegates are handed over
 * as raw pointers, so their owner must keep them alive or detach the table first.
 */
#include "app/shell/ListLook.h"

#include <algorithm>

#include "app/core/Palette.h"
#include "app/shell/ShellSupport.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace talvo::app {

// Taking the smaller side gives the same answer in portrait and landscape: 320 for 320 x 480 and
// for 480 x 320.
double screenShortSide()
{
    ui::Rect screen = ui::Screen::bounds();
    return std::min(screen.width(), screen.height());
}

double screenLongSide()
{
    ui::Rect screen = ui::Screen::bounds();
    return std::max(screen.width(), screen.height());
}

bool isTallScreen()
{
    constexpr double kShortScreenLongSide = 480;
    // Strictly greater: a long side of 480 is not tall, 568 is.
    return screenLongSide() > kShortScreenLongSide;
}

std::shared_ptr<ui::View> dividingLine(ui::Rect frame)
{
    auto line = std::make_shared<ui::View>(frame);
    line->setBackgroundColor(HexColor::colour_list_dividingline_n());
    return line;
}

std::shared_ptr<ui::View> listSectionHeader(double width, double height)
{
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, width, height));
    header->setBackgroundColor(HexColor::colour_form_background_n());
    // The line takes the last point inside the header: at height 22 it lies at y = 21. The mask
    // below lets it follow the header's width.
    auto line = dividingLine(ui::Rect(0, height - 1, width, 1));
    line->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    header->addSubview(line);
    return header;
}

void styleListCell(ui::TableViewCell& cell)
{
    // Two separate views, one for the normal and one for the selected state, both sized from the
    // cell's frame at this moment.
    auto background = std::make_shared<ui::View>(cell.frame());
    background->setBackgroundColor(HexColor::colour_listcell_background_n());
    cell.setBackgroundView(background);
    auto selected = std::make_shared<ui::View>(cell.frame());
    selected->setBackgroundColor(HexColor::colour_listcell_background_h());
    cell.setSelectedBackgroundView(selected);
    cell.textLabel().setTextColor(HexColor::common_list_text22_black());
    cell.textLabel().setHighlightedTextColor(HexColor::common_list_text22_white());
    // Clear, so that the label does not cover the background views set above.
    cell.textLabel().setBackgroundColor(ui::Color::clearColor());
    cell.textLabel().setFont(ui::Font::systemFontOfSize(16));
}

std::shared_ptr<ui::TableView> addListTable(ui::View& view, ui::Rect frame, ui::TableViewDataSource* source,
                                           ui::TableViewDelegate* delegate)
{
    // Unlike the list with an empty text, this table gets no resizing mask here; a caller that
    // needs it to follow the view sets one.
    auto table = std::make_shared<ui::TableView>(frame, ui::TableViewStyle::Plain);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(HexColor::colour_list_background_n());
    table->setDataSource(source);
    table->setDelegate(delegate);
    view.addSubview(table);
    return table;
}

ListWithEmptyText addListWithEmptyText(ui::View& view, ui::TableViewDataSource* source, ui::TableViewDelegate* delegate,
                                       const std::string& emptyText)
{
    ListWithEmptyText list;
    view.setBackgroundColor(HexColor::colour_list_background_n());
    list.table = std::make_shared<ui::TableView>(view.bounds(), ui::TableViewStyle::Plain);
    list.table->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    list.table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    list.table->setBackgroundColor(HexColor::colour_list_background_n());
    list.table->setDataSource(source);
    list.table->setDelegate(delegate);
    view.addSubview(list.table);
    // Leaves 20 points on either side: a view 320 wide gives a label 280 wide.
    list.empty = std::make_shared<ui::Label>(ui::Rect(20, 40, view.bounds().width() - 40, 60));
    list.empty->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    list.empty->setNumberOfLines(0);
    list.empty->setTextAlignment(ui::TextAlignment::Center);
    list.empty->setFont(ui::Font::systemFontOfSize(15));
    list.empty->setTextColor(HexColor::common_label_text22_black());
    list.empty->setText(emptyText);
    // Added after the table, so the text lies over it. Both are left showing here; the caller gets
    // both and decides when to hide the text.
    view.addSubview(list.empty);
    return list;
}

std::shared_ptr<ui::TableViewCell> disclosureListCell(ui::TableView& table, const std::string& identifier, double rowHeight)
{
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    // A reused cell returns as it is, so the row height and the styling below apply only to a new
    // one. Rows of different heights need different identifiers.
    if (cell) return cell;
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, identifier);
    styleListCell(*cell);
    // Must follow styleListCell, which sets another text colour.
    cell->textLabel().setTextColor(ui::Color::blackColor());
    auto line = dividingLine(ui::Rect(0, rowHeight - 1, cell->frame().width(), 1));
    // The flexible top margin keeps the line at the bottom edge when the cell's height changes.
    line->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
    cell->addSubview(line);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

// For an owner that goes away while the table may live on: afterwards the table no longer points
// to it. A null table is accepted, so it can be called before the table is made.
void detachTable(const std::shared_ptr<ui::TableView>& table)
{
    if (table) {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
    }
}

std::shared_ptr<ui::Button> navBarButton(const std::string& image)
{
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 32, 32));
    // The name is a stem: "common_nav_back" loads "common_nav_back_n" and, for the pressed state,
    // "common_nav_back_h".
    button->setBackgroundImage(bundleImage(image + "_n"), ui::kControlStateNormal);
    button->setBackgroundImage(bundleImage(image + "_h"), ui::kControlStateHighlighted);
    return button;
}

// The action is moved into the button's handler, so whatever it captures must stay valid as long
// as the button can be tapped. An empty action gives a button that does nothing.
std::shared_ptr<ui::Button> setBackBarButton(ui::ViewController& page, std::function<void()> action)
{
    auto button = navBarButton("common_nav_back");
    button->addTarget(
        [action = std::move(action)](ui::Control&) {
            if (action) action();
        },
        ui::kControlEventTouchUpInside);
    setLeftBarButtonItem(page.navigationItem(), ui::BarButtonItem::withCustomView(button));
    return button;
}

}  // namespace talvo::app
