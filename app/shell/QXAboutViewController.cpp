/*
 * Shows the app's icon and version above a short fixed list that leads to the declaration, the
 * splash and the user experience page. The titles in aboutItemTitle drive the row count, the
 * table's height and the cell texts, while a tap is resolved by row number. Five taps on the icon
 * switch the log setting, and the version line shows its state. The views are placed once in
 * viewDidLoad and only recentred on rotation.
 */
#include "app/shell/QXAboutViewController.h"

#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/shell/AppInfo.h"
#include "app/shell/ListLook.h"
#include "app/shell/MMRootViewController.h"
#include "app/shell/QXExperienceViewController.h"
#include "app/shell/QXHelpViewcontroller.h"
#include "app/shell/QXUIButtonHelper.h"
#include "app/shell/ShellSupport.h"
#include "platform/ui/Control.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

void QXAboutViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    // The short side is the portrait width whichever way the device is held during loading;
    // willRotateToInterfaceOrientation moves the icon and label for other orientations.
    double side = screenShortSide();
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // The handlers lock this weak pointer at the moment of the tap, so they neither keep the page
    // alive nor touch it once it is gone.
    auto self = [weak] { return std::dynamic_pointer_cast<QXAboutViewController>(weak.lock()); };

    appImageView = std::make_shared<ui::ImageView>(ui::Rect((side - 76) / 2, 25, 76, 76));
    appImageView->setImage(bundleImage("icon.phone.png"));
    auto fiveTaps = std::make_shared<ui::TapGestureRecognizer>([self](ui::GestureRecognizer&) {
        if (auto page = self()) page->trigerLogWrite();
    });
    fiveTaps->setNumberOfTapsRequired(5);
    appImageView->addGestureRecognizer(fiveTaps);
    // Image views ignore touches by default, so the recogniser would not fire without this.
    appImageView->setUserInteractionEnabled(true);
    view().addSubview(appImageView);

    // Read before updateVersionLabel below, which puts the value in the label.
    localAppVersion = QXAppVersionChecker::getLocalAppVersion();

    appVersionLabel = std::make_shared<ui::Label>(ui::Rect(0, 121, side, 30));
    appVersionLabel->setBackgroundColor(ui::Color::clearColor());
    appVersionLabel->setTextAlignment(ui::TextAlignment::Center);
    view().addSubview(appVersionLabel);
    updateVersionLabel();

    // The order is tied to the switch in tableView_didSelectRowAtIndexPath: a title inserted here
    // needs its case moved there too.
    aboutItemTitle = {localized("help_declare"), localized("help_new_function_introduction"),
                      localized("user_experience")};

    // Tall enough to need no scrolling, which is switched off below: three titles give 44 * 3 + 1
    // = 133 points, the one being the height the header is made with.
    tableView = std::make_shared<ui::TableView>(
        ui::Rect(0, 175, view().frame().width(), 44.0 * static_cast<double>(aboutItemTitle.size()) + 1),
        ui::TableViewStyle::Plain);
    tableView->setBackgroundView(nullptr);
    tableView->setBackgroundColor(HexColor::colour_list_background_n());
    tableView->setDelegate(this);
    tableView->setDataSource(this);
    tableView->setScrollEnabled(false);
    tableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    view().addSubview(tableView);
    view().setBackgroundColor(HexColor::colour_list_background_n());

    QXUIButtonHelper::initNavigationButton(*this, ui::Rect(0, 0, 32, 32), "common_nav_back_n", "common_nav_back_h", 0,
                                           [self] {
                                               if (auto page = self()) page->backToHelpsViewPage();
                                           });
}

void QXAboutViewController::updateVersionLabel()
{
    if (!appVersionLabel) return;
    // A bundle without a version shows the words alone: formatting the
    // missing value put "(null)" on the page.
    std::string version = localAppVersion.value_or("");
    // The "V" is the only sign on this page that log writing is on: version 1.2 reads "V1.2" with
    // it and "1.2" without, after the localized words.
    std::string between = QXConfigration::shareInstance().bLogWrite() ? "V" : "";
    appVersionLabel->setText(localized("help_version_code") + between + version);
}

// Flips the setting, so another five taps undo it. It is saved at once and the label rebuilt,
// keeping file and page in step.
void QXAboutViewController::trigerLogWrite()
{
    auto& settings = QXConfigration::shareInstance();
    settings.setBLogWrite(!settings.bLogWrite());
    settings.saveConfigFile();
    updateVersionLabel();
}

void QXAboutViewController::backToHelpsViewPage()
{
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void QXAboutViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation to, double duration)
{
    MMViewController::willRotateToInterfaceOrientation(to, duration);
    // Only x changes and each view keeps its height on the page. On a 320 x 568 screen the centre
    // is 160 in portrait and 284 in landscape.
    double x = to == ui::InterfaceOrientation::Portrait ? screenShortSide() / 2 : screenLongSide() / 2;
    if (appImageView) appImageView->setCenter(ui::Point{x, appImageView->center().y});
    if (appVersionLabel) appVersionLabel->setCenter(ui::Point{x, appVersionLabel->center().y});
}

long QXAboutViewController::tableView_numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(aboutItemTitle.size());
}

// The header is as high as its own dividing line, so it shows as a line above the first row.
std::shared_ptr<ui::View> QXAboutViewController::tableView_viewForHeaderInSection(ui::TableView& table, long)
{
    return listSectionHeader(table.bounds().width(), 1);
}

std::shared_ptr<ui::TableViewCell> QXAboutViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                          ui::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    // Styling and the line belong to a new cell only; adding the line to a reused cell would stack
    // another one on it at each reuse.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
        styleListCell(*cell);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        // At 43 the line fills the last point of a 44-point row. The flexible top margin holds it
        // to the bottom edge and the flexible width follows the cell when it is resized.
        auto line = dividingLine(ui::Rect(0, 43, cell->contentView().bounds().width(), 1));
        line->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
        cell->contentView().addSubview(line);
    }
    size_t row = static_cast<size_t>(indexPath.row);
    // Set on each pass, because a reused cell still carries the text of its earlier row.
    cell->textLabel().setText(row < aboutItemTitle.size() ? aboutItemTitle[row] : std::string());
    return cell;
}

void QXAboutViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    // Comes before the row check and the push, so the row is not still marked when the user
    // returns.
    table.deselectRowAtIndexPath(indexPath, true);
    size_t row = static_cast<size_t>(indexPath.row);
    if (row >= aboutItemTitle.size()) return;
    auto* navigation = navigationController();
    switch (row) {
    case 0:
        if (navigation)
            navigation->pushViewController(QXHelpViewcontroller::initWithDocumentName("Declare", aboutItemTitle[row]),
                                           true);
        break;
    // Unlike the other rows this needs no navigation, since the splash takes the place of the
    // window's root instead of being pushed.
    case 1: MMRootViewController::shareInstance()->showSplashScreen(true); break;
    // Row 2 lands here, as the check above has already turned away rows past the titles; a fourth
    // title without its own case would open this page as well.
    default: {
        auto page = std::make_shared<QXExperienceViewController>();
        page->setTitle(aboutItemTitle[row]);
        if (navigation) navigation->pushViewController(page, true);
        break;
    }
    }
}

}  // namespace talvo::app
