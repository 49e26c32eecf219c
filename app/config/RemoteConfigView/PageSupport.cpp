#include "app/config/RemoteConfigView/PageSupport.h"

#include "app/core/Palette.h"
#include "app/core/QXPublicFun.h"
#include "app/shell/ListLook.h"
#include "app/shell/QXUIButtonHelper.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/TableView.h"

namespace talvo::app {

namespace ui = platform::ui;

void configNavButton(ui::ViewController& page, const std::string& image, int type, std::function<void()> action)
{
    QXUIButtonHelper::initNavigationButton(page, ui::Rect(0, 0, 32, 32), image + "_n", image + "_h", type,
                                           std::move(action));
}

void styleConfigCell(ui::TableViewCell& cell, double width, double height)
{
    auto background = std::make_shared<ui::View>(ui::Rect(0, 0, width, height));
    background->setBackgroundColor(HexColor::colour_listcell_background_n());
    cell.setBackgroundView(background);
    auto selected = std::make_shared<ui::View>(ui::Rect(0, 0, width, height));
    selected->setBackgroundColor(HexColor::colour_listcell_background_h());
    cell.setSelectedBackgroundView(selected);
    cell.contentView().addSubview(dividingLine(ui::Rect(0, height - 1, width, 1)));
}

void showTextTip(const std::string& text)
{
    QXPublicFun::showMsg(text);
}

void showKeyTip(const std::string& key)
{
    showTextTip(localized(key));
}

void popPage(ui::ViewController& page)
{
    if (auto* navigation = page.navigationController()) navigation->popViewControllerAnimated(true);
}

}  // namespace talvo::app
