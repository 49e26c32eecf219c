/*
 * Feeds the thumbnail grid straight from the settings store's e-map array, reading it again for
 * every count, picture and name, so the page keeps no list of its own. A tap or the add button
 * fills in the fields of one reused e-map page and then pushes it. A long press only remembers the
 * pressed index; the deletion menu answers later, and deleteMap then uses that index to remove the
 * e-map from the database and the array and to reload the grid.
 */
#include "app/live/QXEmapsManagerViewController.h"

#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/live/QXEmapView.h"
#include "app/live/QXEmapViewController.h"
#include "app/shell/QXUIButtonHelper.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Drawer.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

// Returned by reference: an erase through it changes the store's own array, which other users of
// the store see too.
std::vector<std::shared_ptr<QXEmap>>& emaps()
{
    return QXConfigration::shareInstance().pEMapsArray_;
}

}  // namespace

QXEmapsManagerViewController::QXEmapsManagerViewController()
{
    setDataSource(this);
    setDelegate(this);
}

unsigned QXEmapsManagerViewController::supportedInterfaceOrientations() const
{
    return ui::kOrientationMaskPortrait;
}

bool QXEmapsManagerViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const
{
    return orientation == ui::InterfaceOrientation::Portrait ||
           orientation == ui::InterfaceOrientation::PortraitUpsideDown;
}

void QXEmapsManagerViewController::viewDidLoad()
{
    QXThumbsViewController::viewDidLoad();
    // The button handlers hold the page weakly, so they do not keep it alive, and a tap that comes
    // after its end does nothing. The cast is needed because weak_from_this yields the base
    // responder type.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto self = [weak] { return std::dynamic_pointer_cast<QXEmapsManagerViewController>(weak.lock()); };
    QXUIButtonHelper::initNavigationButton(*this, ui::Rect(0, 0, 32, 32), "common_nav_menu_n", "common_nav_menu_h", 0,
                                           [self] {
                                               if (auto page = self()) page->back();
                                           });
    QXUIButtonHelper::initNavigationButton(*this, ui::Rect(0, 0, 32, 32), "common_nav_add_n", "common_nav_add_h", 1,
                                           [self] {
                                               if (auto page = self()) page->addMap();
                                           });
    setTitle("E-Map");

    view().setBackgroundColor(HexColor::colour_app_background_n());

    emptyFolder = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 145, 145));
    emptyFolder->setImage(bundleImage("localfile_body_nofile_n"));
    view().addSubview(emptyFolder);
    _lbEmptyFolder = std::make_shared<ui::Label>(ui::Rect(0, 0, 140, 50));
    _lbEmptyFolder->setTextAlignment(ui::TextAlignment::Center);
    _lbEmptyFolder->setText(localized("local_file_empty"));
    _lbEmptyFolder->setTextColor(HexColor::common_list_text22_black());
    _lbEmptyFolder->setBackgroundColor(ui::Color::clearColor());
    _lbEmptyFolder->setFont(ui::Font::systemFontOfSize(16));
    _lbEmptyFolder->setAdjustsFontSizeToFitWidth(true);
    view().addSubview(_lbEmptyFolder);
    // Both views were created at the origin, so this direct call centres them without waiting for
    // a layout pass.
    viewDidLayoutSubviews();
}

void QXEmapsManagerViewController::viewDidLayoutSubviews()
{
    QXThumbsViewController::viewDidLayoutSubviews();
    // A layout that comes before viewDidLoad has made the two views must stop here. The picture is
    // created together with the label, so this one check stands for both.
    if (!emptyFolder) return;
    const ui::Point c = view().bounds().center();
    // The label lies over the lower part of the picture: the 145-point picture spans 152.5 to 7.5
    // points above the centre, the 50-point label 65 to 15 points above it.
    emptyFolder->setCenter({c.x, c.y - 80});
    _lbEmptyFolder->setCenter({c.x, c.y - 40});
}

void QXEmapsManagerViewController::reloadData()
{
    QXThumbsViewController::reloadData();
    if (!emptyFolder) return;
    // Worked out again on each reload, so deleting the last e-map brings the empty folder up at
    // once.
    const bool empty = emaps().empty();
    emptyFolder->setHidden(!empty);
    _lbEmptyFolder->setHidden(!empty);
}

void QXEmapsManagerViewController::back()
{
    // The menu button opens or closes the drawer's side menu.
    if (auto* drawer = ui::DrawerController::drawerControllerOf(this)) drawer->toggleDrawerSide(ui::DrawerSide::Left, true);
}

// Created on first use and then kept. Since the page still holds the values of its previous visit,
// each caller has to set all of its mode fields again before pushing it.
QXEmapViewController& QXEmapsManagerViewController::emapPage()
{
    if (!eMapViewController) eMapViewController = std::make_shared<QXEmapViewController>();
    return *eMapViewController;
}

void QXEmapsManagerViewController::addMap()
{
    auto& page = emapPage();
    page.setM_bRightButtonIsEditable(false);
    page._bEditing = true;
    page._bEditable = true;
    // Drops the e-map of an earlier tap, which the reused page would otherwise still hold.
    page._MapEdit = nullptr;
    page.pageTitle = localized("emap_unnamed");
    if (auto* nav = navigationController()) nav->pushViewController(eMapViewController, true);
}

void QXEmapsManagerViewController::thumbsViewController_didSelectThumbAtIndex(QXThumbsViewController&, long index)
{
    if (index < 0 || index >= numberOfThumbs()) return;
    auto& page = emapPage();
    page.setM_bRightButtonIsEditable(true);
    page._bEditing = false;
    page._bEditable = true;
    // Shares the stored object with the page rather than copying it here, so the page must not
    // edit it in place.
    page._MapEdit = emaps()[static_cast<size_t>(index)];
    page.pageTitle = page._MapEdit->szName.str();
    if (auto* nav = navigationController()) nav->pushViewController(eMapViewController, true);
}

void QXEmapsManagerViewController::thumbsViewController_didLongpressThumbAtIndex(QXThumbsViewController&, long index)
{
    // Both kinds of menu answer after this method has returned, so the index has to be kept in the
    // member until then.
    m_nCurSel = index;
    // Alert controllers exist from system 8 on; older systems get the action sheet, whose answer
    // comes through the delegate method instead of a closure.
    if (fd::Device::systemVersionNumber() <= 7.9) {
        deleteSheet = std::make_shared<ui::ActionSheet>("", this, localized("common_cancel"), localized("common_title_del"),
                                                        std::vector<std::string>{});
        deleteSheet->showInView(&view());
        return;
    }
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto sheet = ui::AlertController::alertControllerWithTitle("", "", ui::AlertControllerStyle::ActionSheet);
    sheet->addAction(
        ui::AlertAction::actionWithTitle(localized("common_cancel"), ui::AlertActionStyle::Cancel, [](ui::AlertAction&) {}));
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localized("common_title_del"), ui::AlertActionStyle::Destructive, [weak](ui::AlertAction&) {
            if (auto page = std::dynamic_pointer_cast<QXEmapsManagerViewController>(weak.lock())) page->deleteMap();
        }));
    // The menu is presented from the key window's root controller. Without a window or a root no
    // menu appears and nothing is deleted.
    auto window = ui::Window::keyWindow();
    if (window && window->rootViewController()) window->rootViewController()->presentViewController(sheet, true);
}

void QXEmapsManagerViewController::actionSheet_clickedButtonAtIndex(ui::ActionSheet&, long index)
{
    // Any index other than the destructive button's, cancel included, leaves the list as it is.
    if (index == 0) deleteMap();
}

void QXEmapsManagerViewController::deleteMap()
{
    auto& list = emaps();
    // Rejects the -1 that means no selection, and an index past the end if the list has shrunk
    // since the long press.
    if (m_nCurSel < 0 || m_nCurSel >= static_cast<long>(list.size())) return;
    // A copy of the pointer, not a reference into the list: it keeps the e-map alive through the
    // removal, and std::erase must not compare against an element it is moving.
    auto map = list[static_cast<size_t>(m_nCurSel)];
    QXDataBaseOperation::shareInstance().deleteEmap(map);
    std::erase(list, map);
    reloadData();
    // Forgets the selection, as the same index now belongs to the next e-map and a second call
    // would delete that one.
    m_nCurSel = -1;
}

long QXEmapsManagerViewController::numberOfThumbs()
{
    return static_cast<long>(emaps().size());
}

std::optional<ui::Size> QXEmapsManagerViewController::sizeOfThumb()
{
    if (fd::Device::userInterfaceIdiom() == fd::Idiom::Tablet) return ui::Size{255, 192};
    return ui::Size{135, 115};
}

std::shared_ptr<ui::Image> QXEmapsManagerViewController::scaleImage_toScale(const ui::Image& image, float scale)
{
    return QXEmapView::scaleImage_toScale(image, scale);
}

std::shared_ptr<const ui::Image> QXEmapsManagerViewController::thumbImageForIndex(long index)
{
    if (index < 0 || index >= numberOfThumbs()) return nullptr;
    const auto& map = emaps()[static_cast<size_t>(index)];
    // An e-map without a picture path, or one whose file gives no image, ends with no thumbnail;
    // its name is still shown through thumbLableForIndex.
    auto image = map->szImagePath.empty() ? nullptr : ui::Image::imageWithContentsOfFile(map->szImagePath.str());
    if (!image) return nullptr;
    const double h = image->size().height;
    // Only the height is limited. A picture 640 high gets the factor 160 / 640 = 0.25, while one
    // 160 high or less is returned unscaled.
    if (h > kThumbMaxHeight) {
        const float factor = static_cast<float>(kThumbMaxHeight) / static_cast<float>(h);
        // If scaling gives no image, the full-size picture is returned below instead of none.
        if (auto scaled = scaleImage_toScale(*image, factor)) return scaled;
    }
    return image;
}

std::string QXEmapsManagerViewController::thumbLableForIndex(long index)
{
    if (index < 0 || index >= numberOfThumbs()) return {};
    return emaps()[static_cast<size_t>(index)]->szName.str();
}

}  // namespace talvo::app
