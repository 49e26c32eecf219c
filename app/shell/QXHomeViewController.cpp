/*
 * Builds the home menu and creates, once in viewDidLoad, the seven screens behind rows 1 to 7,
 * which it keeps and pushes again at each tap. A tap works on the centre navigation given through
 * setNavi: it pops to the live page, pushes the chosen screen, tells the live page to leave its
 * module and closes the drawer. backHome instead unwinds the outer navigation that holds the
 * drawer, and resets the stored controller index.
 */
#include "app/shell/QXHomeViewController.h"

#include <algorithm>

#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/shell/CameraModePages.h"
#include "app/shell/QXAlarmManagerViewController.h"
#include "app/shell/QXCapturesBrowserViewcontroller.h"
#include "app/shell/QXCompositeDeviceManagerViewController.h"
#include "app/shell/QXFavoritesViewController.h"
#include "app/shell/QXMoreViewController.h"
#include "app/shell/ListLook.h"
#include "app/shell/QXPlayBackController.h"
#include "app/shell/QXSecondLevelViewController.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Control.h"
#include "platform/ui/Drawer.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

// Both tables are indexed by row and must keep the same order and length. The controllers list
// follows the same order but starts at row 1, so its index is the row minus 1.
constexpr const char* kRowKeys[] = {"fun_preview", "fun_playback", "fun_dev_manage",    "fun_local_files",
                                    "fun_E_MAP",   "fun_favorite", "fun_alarm_manager", "fun_more"};
constexpr const char* kRowImages[] = {"menu_body_livepreview_n", "menu_body_playback_n", "menu_body_device_n",
                                      "menu_body_localfile_n",   "menu_body_emap_n",     "menu_body_favorites_n",
                                      "menu_body_pushconfig_n",  "menu_body_more_n"};

// The row image is a field of two page classes, so each is tried by a cast; a screen of another
// type gives null, and its row has no picture.
std::shared_ptr<const ui::Image> rowImageOf(const std::shared_ptr<ui::ViewController>& screen)
{
    if (auto page = std::dynamic_pointer_cast<QXSecondLevelViewController>(screen)) return page->rowImage;
    if (auto more = std::dynamic_pointer_cast<QXMoreViewController>(screen)) return more->rowImage;
    return nullptr;
}

void setRowImageOf(const std::shared_ptr<ui::ViewController>& screen, std::shared_ptr<const ui::Image> image)
{
    if (auto page = std::dynamic_pointer_cast<QXSecondLevelViewController>(screen)) page->rowImage = std::move(image);
    else if (auto more = std::dynamic_pointer_cast<QXMoreViewController>(screen)) more->rowImage = std::move(image);
}

}  // namespace

void QXHomeViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    // Set before the table exists, so that the first cell made for row 0 finds it true and selects
    // that row.
    m_bFirstSHow = true;
    m_ndata.clear();
    for (const char* key : kRowKeys) m_ndata.push_back(localized(key));
    view().setBackgroundColor(patternColor(isTallScreen() ? "menu_body_background5_n" : "menu_body_background4s_n"));
    homeBtn = std::make_shared<ui::Button>(ui::Rect(), ui::ButtonType::Custom);
    homeBtn->setImage(bundleImage("menu_body_home_n"), ui::kControlStateNormal);
    homeBtn->setImage(bundleImage("menu_body_home_h"), ui::kControlStateHighlighted);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // homeBtn is a member and keeps this handler, so a strong pointer in it would form a cycle and
    // the menu would not be freed.
    homeBtn->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::dynamic_pointer_cast<QXHomeViewController>(weak.lock())) self->backHome();
        },
        ui::kControlEventTouchUpInside);
    view().addSubview(homeBtn);
    homeLabel = std::make_shared<ui::Label>();
    homeLabel->setBackgroundColor(ui::Color::clearColor());
    homeLabel->setText(localized("fun_home"));
    homeLabel->setLineBreakMode(ui::LineBreakMode::TruncatingTail);
    homeLabel->setTextColor(HexColor::common_list_text22_white());
    homeLabel->setTextAlignment(ui::TextAlignment::Center);
    homeLabel->setFont(ui::Font::systemFontOfSize(20));
    view().addSubview(homeLabel);
    m_ntable = std::make_shared<ui::TableView>();
    m_ntable->setBackgroundColor(HexColor::colour_menulist_background_n());
    m_ntable->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    m_ntable->setDataSource(this);
    m_ntable->setDelegate(this);
    view().addSubview(m_ntable);
    // Needs the button, label and table made above, since setViewFrame uses all three without a
    // null check.
    setViewFrame();

    controllers.clear();
    // Without the live library the e-map row opens a plain page.
    std::shared_ptr<ui::ViewController> emaps = makeEmapsPage();
    if (!emaps) emaps = std::make_shared<QXSecondLevelViewController>();
    auto favorites = std::make_shared<QXFavoritesViewController>();
    favorites->m_bLivePreview = false;
    // The order must follow kRowKeys from index 1 on: row 4, "fun_E_MAP", opens controllers[3],
    // which is emaps.
    controllers = {std::make_shared<QXPlayBackController>(),
                   std::make_shared<QXCompositeDeviceManagerViewController>(),
                   std::make_shared<QXCapturesBrowserViewcontroller>(),
                   emaps,
                   favorites,
                   std::make_shared<QXAlarmManagerViewController>(),
                   std::make_shared<QXMoreViewController>()};
    // The + 1 skips the live preview entry: seven screens take entries 1 to 7 of the eight titles
    // and images.
    for (size_t i = 0; i < controllers.size(); ++i) {
        controllers[i]->setTitle(trimmed(m_ndata[i + 1]));
        setRowImageOf(controllers[i], bundleImage(kRowImages[i + 1]));
    }
}

void QXHomeViewController::setViewFrame()
{
    // Above system version 6.9 everything moves down 20 points. In a view of 260 by 568 the button
    // then spans 28 to 78 with its centre at x = 100, the label spans 88 to 118, and the table
    // starts at 120 and is 448 high.
    double top = fd::Device::systemVersionNumber() > 6.9 ? 20 : 0;
    double w = view().frame().width(), h = view().frame().height();
    homeBtn->setFrame(ui::Rect(100, top + 8, 50, 50));
    // Replaces the provisional x of 100 and keeps the y just set; the label below is then centred
    // on the button.
    homeBtn->setCenter(ui::Point{(w - 60) / 2, homeBtn->center().y});
    homeLabel->setFrame(ui::Rect(100, top + 68, w - 70, 30));
    homeLabel->setCenter(ui::Point{homeBtn->center().x, homeLabel->center().y});
    m_ntable->setFrame(ui::Rect(0, top + 100, w, h - top - 100));
}

void QXHomeViewController::viewDidLayoutSubviews()
{
    MMViewController::viewDidLayoutSubviews();
    setViewFrame();
}

long QXHomeViewController::tableView_numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(m_ndata.size());
}

std::shared_ptr<ui::TableViewCell> QXHomeViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                         ui::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier("choosecell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "choosecell");
        auto selected = std::make_shared<ui::View>(cell->frame());
        selected->setBackgroundColor(patternColor("menu_body_bg_h"));
        cell->setSelectedBackgroundView(selected);
        cell->setBackgroundColor(HexColor::colour_menulist_background_n());
    }
    size_t row = static_cast<size_t>(indexPath.row);
    // Row 0 has no entry in controllers, so its picture comes straight from the table; handling it
    // first also keeps row - 1 from wrapping round.
    if (row == 0) {
        cell->imageView().setImage(bundleImage(kRowImages[0]));
    } else if (row - 1 < controllers.size()) {
        cell->imageView().setImage(rowImageOf(controllers[row - 1]));
        cell->imageView().setBackgroundColor(HexColor::colour_imageview_background_n());
    }
    cell->textLabel().setText(row < m_ndata.size() ? m_ndata[row] : std::string());
    cell->textLabel().setTextColor(HexColor::common_list_text22_white());
    cell->textLabel().setFont(ui::Font::systemFontOfSize(16));
    // Runs for one cell only: without the flag, each later request for row 0, as after scrolling,
    // would move the selection back to it.
    if (row == 0 && m_bFirstSHow) {
        table.selectRowAtIndexPath(indexPath, true, ui::TableViewScrollPosition::None);
        m_bFirstSHow = false;
    }
    return cell;
}

void QXHomeViewController::tableView_didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath)
{
    auto centre = navi();
    if (!centre) return;
    // Popping first takes a screen opened earlier off the stack before it or another is pushed, so
    // the stack holds at most the live page and one screen. For row 0 this pop is all that is
    // needed to show the live page.
    centre->popToRootViewControllerAnimated(false);
    size_t row = static_cast<size_t>(indexPath.row);
    if (row != 0 && row - 1 < controllers.size()) {
        centre->pushViewController(controllers[row - 1], false);
        auto stack = centre->viewControllers();
        // The push has just put a screen on the stack, so front() exists; it is the root, the page
        // that has to leave the live module.
        leaveLiveModule(stack.front().get());
    }
    if (auto* drawer = ui::DrawerController::drawerControllerOf(this)) drawer->closeDrawerAnimated(true);
}

void QXHomeViewController::backHome()
{
    // Popping the outer navigation can release the drawer and this panel with it; the extra owner
    // keeps the object alive for the steps that follow.
    auto keep = shared_from_this();
    auto* drawer = ui::DrawerController::drawerControllerOf(this);
    if (drawer && drawer->navigationController()) drawer->navigationController()->popToRootViewControllerAnimated(true);
    if (auto centre = navi()) {
        centre->popToRootViewControllerAnimated(false);
        auto stack = centre->viewControllers();
        if (!stack.empty()) leaveLiveModule(stack.front().get());
    }
    auto& settings = QXConfigration::shareInstance();
    // The settings file is written only when the index really changes.
    if (settings.nCurrentControllerIndex() != 0) {
        settings.setNCurrentControllerIndex(0);
        settings.saveConfigFile();
    }
}

}  // namespace talvo::app
