/*
 * Stacks an add button, the favourite groups page's view and a cancel button into one panel, and
 * passes their results to the live page. The panel is the groups page's delegate: a group chosen
 * for preview goes to the live manager, and a stored channel brings up a tip. Both then close the
 * panel the same way as the cancel button, by asking the live page to hide it.
 */
#include "app/live/QXFavoriteGroupPanel.h"

#include <algorithm>

#include "app/core/Palette.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "app/live/QXLivePreviewManager.h"
#include "app/live/QXLivePreviewViewController.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Control.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;

QXFavoriteGroupPanel::QXFavoriteGroupPanel(QXLivePreviewViewController* parent, std::shared_ptr<QXChannel> channel)
    : mParentControl(parent), favSelectedChannel_(std::move(channel))
{
    setBackgroundColor(ui::Color::whiteColor());
}

std::shared_ptr<QXFavoriteGroupPanel> QXFavoriteGroupPanel::create(QXLivePreviewViewController* parent,
                                                                   std::shared_ptr<QXChannel> channel)
{
    // The shared pointer has to exist before build runs, because build derives the buttons' weak
    // handle from it; the constructor could not do so.
    auto panel = std::make_shared<QXFavoriteGroupPanel>(parent, std::move(channel));
    panel->build();
    return panel;
}

QXFavoriteGroupPanel::~QXFavoriteGroupPanel()
{
    // The groups page is held by a shared pointer and may outlive the panel, so its link back to
    // the panel is cut here.
    if (favoritesViewController_) favoritesViewController_->setDelegate(nullptr);
}

void QXFavoriteGroupPanel::build()
{
    const ui::Rect screen = ui::Screen::bounds();
    // The shorter screen side gives the same width in both orientations: a 390 by 844 screen gives
    // 390 either way.
    const double w = std::min(screen.width(), screen.height());
    std::weak_ptr<QXFavoriteGroupPanel> weak = std::static_pointer_cast<QXFavoriteGroupPanel>(sharedView());

    auto add = std::make_shared<ui::Button>(ui::Rect(0, 0, w, 44));
    add->setBackgroundColor(ui::Color::clearColor());
    if (auto image = bundleImage("common_body_list_btn_h"))
        add->setBackgroundImage(image->stretchableImageWithLeftCapWidth(10, 10), ui::kControlStateHighlighted);
    add->setTitle(QXPubfun::DPLocalizedString("add_group"), ui::kControlStateNormal);
    add->setTitleColor(HexColor::common_button_text22_black(), ui::kControlStateNormal);
    add->setTitleColor(HexColor::common_button_text22_white(), ui::kControlStateHighlighted);
    add->setImage(bundleImage("favorite_body_addgroup_n"), ui::kControlStateNormal);
    add->setImage(bundleImage("favorite_body_addgroup_h"), ui::kControlStateHighlighted);
    add->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    add->setContentEdgeInsets({0, 12, 0, 0});
    add->addTarget(
        [weak](ui::Control&) {
            if (auto panel = weak.lock()) panel->addGruopButtonClicked();
        },
        ui::kControlEventTouchUpInside);
    addSubview(add);

    favoritesViewController_ = std::make_shared<QXFavoritesViewController>();
    // Delegate, live mode and channel are set before view() is first asked for, so they are
    // already in place should that call load the page.
    favoritesViewController_->setDelegate(this);
    favoritesViewController_->m_bLivePreview = true;
    favoritesViewController_->setFavSelectedChannel(favSelectedChannel_);
    auto& list = favoritesViewController_->view();
    list.setFrame({0, 44, w, 88});
    list.setBackgroundColor(ui::Color::clearColor());
    addSubview(list.sharedView());
    // The view is embedded by hand and not pushed by a navigation controller, so the appearance
    // step is called here.
    favoritesViewController_->viewWillAppear(false);

    auto cancel = QXPublicFun::generateButton();
    cancel->setFrame({16, 136, w - 32, 36});
    cancel->setTitle(QXPubfun::DPLocalizedString("common_cancel"), ui::kControlStateNormal);
    cancel->addTarget(
        [weak](ui::Control&) {
            if (auto panel = weak.lock()) panel->cancelBtnClicked();
        },
        ui::kControlEventTouchUpInside);
    addSubview(cancel);
    // The height follows from the rows above: button 0 to 44, list 44 to 132, a gap of 4, cancel
    // 136 to 172. Changing one row means moving those below it and this total.
    setFrame({0, 0, w, 172});
}

void QXFavoriteGroupPanel::addGruopButtonClicked()
{
    favoritesViewController_->addFavorGroup();
    fd::NotificationCenter::defaultCenter().post("addGruopAlertViewShow", fd::Value(),
                                                 fd::Value::dictionary({{"bAlertViewShow", fd::Value(true)}}));
}

void QXFavoriteGroupPanel::cancelBtnClicked()
{
    // The live page is held weakly; once it is gone there is nothing left to hide the panel, and
    // the call does nothing.
    if (auto* page = mParentControl.get()) page->hidePanelView();
}

void QXFavoriteGroupPanel::playfavorite(const std::vector<std::shared_ptr<QXChannel>>& channels)
{
    // An empty group leaves both the grid and the panel as they are.
    if (channels.empty()) return;
    if (auto* page = mParentControl.get())
        if (auto* manager = page->getLivemanager()) manager->previewWithChannels(channels);
    cancelBtnClicked();
}

void QXFavoriteGroupPanel::finishFavSelectedChannel()
{
    QXPublicFun::showMsgTip(QXPubfun::DPLocalizedString("fav_channel_success"));
    cancelBtnClicked();
}

}  // namespace talvo::app
