// The favourite groups page. Until its own screen comes, the page shows
// its title and has the menu button that opens or closes the home menu.
#pragma once

#include "app/shell/QXSecondLevelViewController.h"

namespace talvo::app {

class QXFavoritesViewController : public QXSecondLevelViewController {
public:
    std::string className() const override { return "QXFavoritesViewController"; }
    void viewDidLoad() override;
    // NO when opened from the menu, YES when the live page opens it to choose
    // a favourite.
    bool m_bLivePreview = false;
};

}  // namespace talvo::app
