#include "app/live/LiveGridLook.h"

#include "app/core/Palette.h"
#include "app/core/QXPubfun.h"
#include "components/video/PlayWindow.h"
#include "platform/ui/Font.h"

namespace talvo::app {

void applyLiveGridLook(Talvo::Mobile::PlayWindow& grid)
{
    grid.setPlayWinBGColor(HexColor::colour_window_background_n());
    grid.setCellBorderColor(HexColor::colour_window_dividingline_n());
    grid.setRefreshImage("livepreview_body_refresh_n");
    // A stopped window (its device lost, its video failed) keeps its camera
    // and plays again only when asked: the words under the refresh button
    // say so.
    grid.setRefreshText(QXPubfun::DPLocalizedString("preview_refresh_hint"));
    grid.setBtnWithMargin(5, 5);
    grid.setBtnWidth(10);
    grid.setToolbarHeight(15);
    grid.setToolbarTextFont(platform::ui::Font::fontWithName("Arial", 10));
    grid.setToolbarTextColor(HexColor::colour_window_informationbartext());
    grid.setSurfaceBGColor(HexColor::colour_window_background_n(), HexColor::colour_window_background_h());
    grid.setToolbarBGColor(HexColor::colour_window_informationbar_n(), HexColor::colour_window_informationbar_h());
}

}  // namespace talvo::app
