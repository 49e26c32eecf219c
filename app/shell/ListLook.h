// The look shared by the list pages of the More menu: section headers with
// a dividing line, list cells in the palette's colours, one-point lines,
// the back button of the navigation bar and the screen's sides.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace talvo::platform::ui {
class Button;
class Label;
class TableView;
class TableViewCell;
class TableViewDataSource;
class TableViewDelegate;
class View;
class ViewController;
}  // namespace talvo::platform::ui

namespace talvo::app {

// The smaller and the larger side of the main screen.
double screenShortSide();
double screenLongSide();
// Whether the main screen is longer than the 480-point screens of the
// oldest phones, which have their own short pictures.
bool isTallScreen();

// A header of the width and height in `colour_form_background_n` with a
// one-point line in `colour_list_dividingline_n` along its bottom that
// stretches with the width.
std::shared_ptr<platform::ui::View> listSectionHeader(double width, double height);

// A one-point line (or any rectangle) in `colour_list_dividingline_n`.
std::shared_ptr<platform::ui::View> dividingLine(platform::ui::Rect frame);

// Background `colour_listcell_background_n`, selected background
// `colour_listcell_background_h`, the text label in
// `common_list_text22_black` (highlighted `common_list_text22_white`) on a
// clear background in the system font 16.
void styleListCell(platform::ui::TableViewCell& cell);

// A plain list of the frame in the list background, without separators,
// with its source and delegate, added to the view.
std::shared_ptr<platform::ui::TableView> addListTable(platform::ui::View& view, platform::ui::Rect frame,
                                                      platform::ui::TableViewDataSource* source,
                                                      platform::ui::TableViewDelegate* delegate);

// A page's list filling its view (plain, no separators, the list
// background) with its source and delegate, and over it the centred text
// the page shows while the list is empty; both added to the view.
struct ListWithEmptyText {
    std::shared_ptr<platform::ui::TableView> table;
    std::shared_ptr<platform::ui::Label> empty;
};
ListWithEmptyText addListWithEmptyText(platform::ui::View& view, platform::ui::TableViewDataSource* source,
                                       platform::ui::TableViewDelegate* delegate, const std::string& emptyText);

// A reused or new subtitle cell of the list look with black text, a
// dividing line along its bottom at the row height and a disclosure mark.
std::shared_ptr<platform::ui::TableViewCell> disclosureListCell(platform::ui::TableView& table,
                                                                const std::string& identifier, double rowHeight);

// Takes a page's list off the page before the page goes: no source and no
// delegate any more (nothing without a list).
void detachTable(const std::shared_ptr<platform::ui::TableView>& table);

// A 32 x 32 button of the navigation bar with the background images
// "<image>_n" and "<image>_h" (highlighted).
std::shared_ptr<platform::ui::Button> navBarButton(const std::string& image);

// A 32 x 32 button with the background images "common_nav_back_n" and
// "common_nav_back_h" calling the action on touch-up-inside, set as the
// page's left bar button item.
std::shared_ptr<platform::ui::Button> setBackBarButton(platform::ui::ViewController& page,
                                                       std::function<void()> action);

}  // namespace talvo::app
