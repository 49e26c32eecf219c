// The live page's favourites panel: an add-group button, the favourite
// groups page in live mode and a cancel button. A tap on a group (or a new
// group) puts the selected window's channel into it; a group's preview
// button opens the whole group in the grid.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <memory>
#include <vector>

#include "app/core/Models.h"
#include "app/shell/QXFavoritesViewController.h"
#include "platform/ui/View.h"

namespace talvo::app {

class QXLivePreviewViewController;

class QXFavoriteGroupPanel : public platform::ui::View, public QXFavoritesViewControllerDelegate {
public:
    // Use `create`: the buttons hold the panel weakly.
    QXFavoriteGroupPanel(QXLivePreviewViewController* parent, std::shared_ptr<QXChannel> channel);
    static std::shared_ptr<QXFavoriteGroupPanel> create(QXLivePreviewViewController* parent,
                                                        std::shared_ptr<QXChannel> channel);
    ~QXFavoriteGroupPanel() override;

    void addGruopButtonClicked();
    void cancelBtnClicked();

    bool respondsToPlayfavorite() const override { return true; }
    void playfavorite(const std::vector<std::shared_ptr<QXChannel>>& channels) override;
    bool respondsToFinishFavSelectedChannel() const override { return true; }
    void finishFavSelectedChannel() override;

    QXFavoritesViewController* favoritesViewController() const { return favoritesViewController_.get(); }

private:
    void build();

    platform::ui::WeakRef<QXLivePreviewViewController> mParentControl;
    std::shared_ptr<QXChannel> favSelectedChannel_;
    std::shared_ptr<QXFavoritesViewController> favoritesViewController_;
};

}  // namespace talvo::app
