/*
 * Lists five entries in two sections and opens a page for each. itemOf turns section and row into
 * one number from 0 to 4, which indexes the title and image lists and selects the page in the tap
 * handler. Titles are read once in viewDidLoad, while the password entry's open or closed status
 * is read from the settings whenever its cell is filled.
 */
#include "app/shell/QXMoreViewController.h"

#include <algorithm>

#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/shell/ListLook.h"
#include "app/shell/QXAboutViewController.h"
#include "app/shell/QXConfigurationViewController.h"
#include "app/shell/QXHelpViewcontroller.h"
#include "app/shell/QXHelpsViewController.h"
#include "app/shell/QXPasscodeViewController.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

// A host that never resolves: the feedback site is a setting of the app.
constexpr char kFeedbackHostFallback[] = "feedback.invalid";

// Item number: the row in section 0, 2 + the row in section 1.
size_t itemOf(ui::IndexPath indexPath)
{
    // The 2 is the row count of section 0 and must change with it. Row 2 of section 1 gives item
    // 4, the feedback entry.
    return static_cast<size_t>(indexPath.section == 0 ? indexPath.row : 2 + indexPath.row);
}

}  // namespace

void QXMoreViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    myTable_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, screenShortSide(), screenLongSide() - 64),
                                               ui::TableViewStyle::Plain);
    myTable_->setDelegate(this);
    myTable_->setDataSource(this);
    myTable_->setBackgroundColor(HexColor::colour_list_background_n());
    myTable_->setSectionFooterHeight(0);
    myTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    view().addSubview(myTable_);
    setLeftBarButtonItem(navigationItem(), menuBarButtonItem(*this));

    // The three lists run in item order. Range checks look at the titles alone, so both image
    // lists must be at least as long.
    moreTitleArray_ = {localized("fun_local_config"), localized("local_cfg_pwd_protect"), localized("fun_help"),
                       localized("help_title_about"), localized("fun_feedback")};
    moreCellImageArray_ = {"more_body_setting_n", "more_body_password_n", "more_body_help_n", "more_body_about_n",
                           "more_body_setting_n"};
    moreCellHighlightedImageArray_ = {"more_body_setting_h", "more_body_password_h", "more_body_help_h",
                                      "more_body_about_h", "more_body_setting_h"};
}

void QXMoreViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    // Fills the cells again, so a password setting changed on a page opened from here shows on
    // return.
    if (myTable_) myTable_->reloadData();
}

// An empty "FeedbackHost" setting falls back to the constant, so the address has a host in either
// case. Only the first preferred language counts: "zh-Hans-CN" adds "?lang=cn", while "en"
// followed by "zh-Hans" adds nothing.
std::string QXMoreViewController::feedbackAddress()
{
    std::string host = appDefault("FeedbackHost");
    if (host.empty()) host = kFeedbackHostFallback;
    std::string address = "http://" + host + "/feedback/feedback.jsp";
    auto languages = fd::Device::preferredLanguages();
    if (!languages.empty() && languages.front().rfind("zh-Hans", 0) == 0) address += "?lang=cn";
    return address;
}

long QXMoreViewController::tableView_numberOfRowsInSection(ui::TableView&, long section)
{
    // The counts add up to the five entries of moreTitleArray_; a larger sum would leave the extra
    // rows blank.
    return section == 0 ? 2 : 3;
}

double QXMoreViewController::tableView_heightForHeaderInSection(ui::TableView&, long section)
{
    return section == 0 ? 30 : 20;
}

std::shared_ptr<ui::View> QXMoreViewController::tableView_viewForHeaderInSection(ui::TableView& table, long section)
{
    // Asks the height method rather than repeating 30 and 20, so the view matches the space the
    // table reserves.
    return listSectionHeader(table.bounds().width(), tableView_heightForHeaderInSection(table, section));
}

std::shared_ptr<ui::TableViewCell> QXMoreViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                         ui::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
        styleListCell(*cell);
        double w = cell->contentView().bounds().width();
        auto line = dividingLine(ui::Rect(0, 43, w, 1));
        line->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
        cell->contentView().addSubview(line);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        auto status = std::make_shared<ui::Label>(ui::Rect(w - 80, 10, 80, 25));
        status->setAutoresizingMask(ui::kAutoresizingFlexibleLeftMargin | ui::kAutoresizingFlexibleWidth);
        status->setTextColor(ui::Color::grayColor());
        status->setTextAlignment(ui::TextAlignment::Right);
        status->setFont(ui::Font::systemFontOfSize(16));
        status->setAdjustsFontSizeToFitWidth(true);
        status->setBackgroundColor(ui::Color::clearColor());
        // The cell has no field for this label; the tag is how a later call finds it again in a
        // reused cell.
        status->setTag(kStatusLabelTag);
        cell->contentView().addSubview(status);
    }
    size_t item = itemOf(indexPath);
    if (item >= moreTitleArray_.size()) return cell;
    cell->textLabel().setText(moreTitleArray_[item]);
    cell->imageView().setImage(bundleImage(moreCellImageArray_[item]));
    cell->imageView().setHighlightedImage(bundleImage(moreCellHighlightedImageArray_[item]));
    for (const auto& sub : cell->contentView().subviews()) {
        if (sub->tag() != kStatusLabelTag) continue;
        auto* status = dynamic_cast<ui::Label*>(sub.get());
        if (!status) continue;
        // Set both ways because cells are reused: one that last showed the password entry may come
        // back for another item and must lose its status text, or the reverse.
        status->setHidden(item != 1);
        if (item == 1)
            status->setText(
                localized(QXConfigration::shareInstance().bPswProtect() ? "local_cfg_open" : "local_cfg_close"));
        break;
    }
    return cell;
}

void QXMoreViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    size_t item = itemOf(indexPath);
    if (item >= moreTitleArray_.size()) return;
    std::string title = trimmed(moreTitleArray_[item]);
    std::shared_ptr<ui::ViewController> page;
    // The cases follow the order of moreTitleArray_. The range check above leaves item 4 alone for
    // the default branch, so page is set on every path before setTitle uses it.
    switch (item) {
    case 0: page = std::make_shared<QXConfigurationViewController>(ui::TableViewStyle::Plain); break;
    case 1: page = std::make_shared<QXPasscodeViewController>(); break;
    case 2: page = std::make_shared<QXHelpsViewController>(); break;
    case 3: page = std::make_shared<QXAboutViewController>(); break;
    default: page = QXHelpViewcontroller::initWithUrlString(feedbackAddress(), title); break;
    }
    page->setTitle(title);
    if (auto* navigation = navigationController()) navigation->pushViewController(page, true);
}

}  // namespace talvo::app
