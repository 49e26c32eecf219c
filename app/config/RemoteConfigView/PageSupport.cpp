/*
 * Gives the settings pages their common look and behaviour: bar buttons, list cells, tips, and the
 * note that stands in for the rows after a failed read. showReadFailure ties the last part
 * together, hiding the save button through offerSaving and placing the label from readFailureNote
 * in the table's footer. The functions keep no state of their own and work on the page, cell or
 * table passed in.
 */
#include "app/config/RemoteConfigView/PageSupport.h"

#include "app/core/MainThread.h"
#include "app/core/Palette.h"
#include "app/core/QXPublicFun.h"
#include "app/shell/ListLook.h"
#include "app/shell/QXUIButtonHelper.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/TableView.h"

namespace talvo::app {

namespace ui = platform::ui;

void configNavButton(ui::ViewController& page, const std::string& image, int type, std::function<void()> action)
{
    QXUIButtonHelper::initNavigationButton(page, ui::Rect(0, 0, 32, 32), image + "_n", image + "_h", type,
                                           std::move(action));
}

// A new bottom line is added at each call, so a reused cell must lose its old content views first
// or the lines pile up.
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

void reloadTableOnMain(const std::function<ui::TableView*()>& table)
{
    onMainThread([table] {
        // The table is looked up inside the main-thread block, so a page that ended in the
        // meantime answers null and nothing is reloaded.
        if (ui::TableView* t = table()) t->reloadData();
    });
}

void popPage(ui::ViewController& page)
{
    if (auto* navigation = page.navigationController()) navigation->popViewControllerAnimated(true);
}

void offerSaving(ui::ViewController& page, bool offered)
{
    // The right side holds the button after the app's spacer item.
    for (const auto& item : page.navigationItem().rightBarButtonItems())
        if (item && item->customView()) item->customView()->setHidden(!offered);
}

std::shared_ptr<ui::Label> readFailureNote(double width, const std::string& text)
{
    auto note = std::make_shared<ui::Label>();
    note->setTag(kReadNoteTag);
    note->setNumberOfLines(0);
    note->setTextAlignment(ui::TextAlignment::Center);
    note->setFont(ui::Font::systemFontOfSize(15));
    note->setTextColor(HexColor::common_label_text22_black());
    note->setText(text);
    // The height comes from wrapping the text at this width in the label's font, so the font must
    // be set before this step.
    note->setFrame(ui::Rect(0, 0, width, note->font().boundingSize(text, width).height));
    return note;
}

void showReadFailure(ui::ViewController& page, ui::TableView& table, const std::string& text)
{
    offerSaving(page, text.empty());
    if (text.empty()) {
        table.setTableFooterView(nullptr);
        return;
    }
    constexpr double kSide = 20, kTop = 24;
    // With a table 320 wide the note is 280 wide at x 20; a note 36 high gives a footer of 36 + 2
    // * 24 = 84.
    const double width = table.frame().width();
    auto note = readFailureNote(width - 2 * kSide, text);
    note->setFrame(ui::Rect(kSide, kTop, note->frame().width(), note->frame().height()));
    auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, width, note->frame().height() + 2 * kTop));
    footer->addSubview(note);
    table.setTableFooterView(footer);
}

std::string readFailureText(const std::string& cause)
{
    return QXPublicFun::failureWithCause(localized("common_msg_get_cfg_failed"), cause);
}

std::string notSentCause()
{
    return localized("remote_cfg_not_sent");
}

}  // namespace talvo::app
