/*
 * Shows one event as a title and three centred text lines, all built once in viewDidLoad from the
 * event given to the constructor. The appear and disappear callbacks set and clear m_bPushShow in
 * the application delegate, so the flag follows the page's visibility.
 */
#include "app/shell/QXAlarmPushPlayViewController.h"

#include <cstdio>

#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXPublicFun.h"
#include "app/shell/ShellSupport.h"
#include "app/shell/iVelmoAppDelegate.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

namespace talvo::app {

namespace {

// The zero-padded fields put the time of day at offset 11, as in "2024-05-01 08:30:00";
// viewDidLoad relies on this when it cuts off the date.
std::string timeText(const AVTime& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute,
                  t.nSecond);
    return text;
}

}  // namespace

void QXAlarmPushPlayViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    view().setBackgroundColor(HexColor::colour_app_background_n());
    // Without an event the page keeps only its background, with no title and no lines.
    if (!m_event) return;
    setTitle(m_event->m_szType.str());
    std::string device = m_event->m_pDevice ? m_event->m_pDevice->m_szDeviceName : std::string();
    // Channels are counted from zero in the event and from one on screen, so channel 0 reads as 1.
    std::string channel = localized("remote_chn_num") + " " + std::to_string(m_event->m_nChannel + 1);
    auto period = QXPublicFun::pushPlayBackTime(*m_event);
    // The end drops its date, giving "2024-05-01 08:30:00 - 08:31:00"; without a period the line
    // stays empty.
    std::string span = period ? timeText(period->beginAVTime) + " - " + timeText(period->endAVTime).substr(11) : "";
    double y = 40;
    for (auto [tag, text] :
         {std::pair{kDeviceTag, device}, std::pair{kChannelTag, channel}, std::pair{kPeriodTag, span}}) {
        auto label = std::make_shared<ui::Label>(ui::Rect(10, y, view().bounds().width() - 20, 26));
        label->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(ui::Font::systemFontOfSize(16));
        label->setTextColor(HexColor::common_label_text22_black());
        label->setText(text);
        label->setTag(tag);
        view().addSubview(label);
        y += 34;
    }
}

void QXAlarmPushPlayViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    // The delegate pointer is tested first, as there may be no current one.
    if (auto* app = iVelmoAppDelegate::current()) app->m_bPushShow = true;
}

void QXAlarmPushPlayViewController::viewWillDisappear(bool animated)
{
    MMViewController::viewWillDisappear(animated);
    if (auto* app = iVelmoAppDelegate::current()) app->m_bPushShow = false;
}

}  // namespace talvo::app
