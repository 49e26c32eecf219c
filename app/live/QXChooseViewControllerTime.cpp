// The chooser's period panel (list modes 1 and 2): two buttons with the
// start and the end above the tree, and the wheel page that edits the
// tapped one in place, faded in over the chooser.
#include <memory>

#include "app/core/Palette.h"
#include "app/live/ChooseTimeRange.h"
#include "app/live/QXChooseViewController.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;
using Talvo::Mobile::TimeInfo;

namespace {

// Two 44-point button rows plus a 30-point strip above them: 30 + 44 + 44 = 118. layoutTimePanel
// places the rows by subtracting from this height, so a change here moves the rows and the top of
// the tree together.
constexpr double kTimePanelHeight = 118;

// Builds one period row without a frame; layoutTimePanel sizes it later. The image argument is a
// base name, so "playback_body_start" yields "playback_body_start_n" for the normal state and
// "playback_body_start_h" for the highlighted one.
std::shared_ptr<ui::Button> periodButton(const char* image)
{
    auto button = std::make_shared<ui::Button>(ui::Rect{}, ui::ButtonType::Custom);
    button->titleLabel().setFont(ui::Font::systemFontOfSize(16));
    button->setBackgroundColor(HexColor::colour_listcell_background_n());
    // The result is dereferenced to make the stretchable copy, so a missing image has to skip this
    // step; the row then simply has no pressed background.
    if (auto pressed = ui::Image::imageNamed("common_body_list_btn_h"))
        button->setBackgroundImage(pressed->stretchableImageWithLeftCapWidth(10, 10), ui::kControlStateHighlighted);
    button->setTitleColor(HexColor::common_list_text22_black(), ui::kControlStateNormal);
    button->setTitleColor(HexColor::common_list_text22_white(), ui::kControlStateHighlighted);
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    button->setContentEdgeInsets({0, 13, 0, 0});
    const std::string base = image;
    button->setImage(ui::Image::imageNamed(base + "_n"), ui::kControlStateNormal);
    button->setImage(ui::Image::imageNamed(base + "_h"), ui::kControlStateHighlighted);
    return button;
}

// The line gets no frame here. The tag is the only handle kept on it, and layoutTimePanel looks it
// up by the same number, so both places must agree.
void addDivider(ui::Button& button, int tag)
{
    auto line = std::make_shared<ui::View>();
    line->setTag(tag);
    line->setBackgroundColor(HexColor::colour_list_dividingline_n());
    button.addSubview(line);
}

}  // namespace

void QXChooseViewController::createTimePanel()
{
    // The clock is read once, so both default ends are derived from the same instant.
    const fd::DateComponents c = fd::Calendar::components(fd::now());
    TimeInfo now;
    now.year = c.year;
    now.month = c.month;
    now.day = c.day;
    now.hour = c.hour;
    now.minute = c.minute;
    now.second = c.second;
    m_startTime = std::make_shared<TimeInfo>();
    m_endTime = std::make_shared<TimeInfo>();
    ChooseTimeRange::defaults(now, m_listMode, *m_startTime, *m_endTime);

    timePanel_ = std::make_shared<ui::View>();
    timePanel_->setBackgroundColor(HexColor::colour_form_background_n());
    m_startTimeBtn = periodButton("playback_body_start");
    m_endTimeBtn = periodButton("playback_body_end");
    addDivider(*m_startTimeBtn, 801);
    addDivider(*m_startTimeBtn, 802);
    addDivider(*m_endTimeBtn, 803);
    // The chooser holds the buttons and the buttons hold these handlers, so a strong capture would
    // keep the chooser alive in a cycle. The weak pointer is typed as the responder base, hence
    // the cast back inside each handler.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    m_startTimeBtn->addTarget(
        [weak](ui::Control&) {
            if (auto chooser = std::dynamic_pointer_cast<QXChooseViewController>(weak.lock())) chooser->didClickStartTime();
        },
        ui::kControlEventTouchUpInside);
    m_endTimeBtn->addTarget(
        [weak](ui::Control&) {
            if (auto chooser = std::dynamic_pointer_cast<QXChooseViewController>(weak.lock())) chooser->didClickEndTime();
        },
        ui::kControlEventTouchUpInside);
    timePanel_->addSubview(m_startTimeBtn);
    timePanel_->addSubview(m_endTimeBtn);
    view().addSubview(timePanel_);
    timeTitles(false);

    m_funPopover = std::make_shared<QXChooseTimeViewController_Phone>();
    // The wheel page joins the view tree at once but stays transparent until showTimeChooser_Rect
    // fades it in.
    m_funPopover->view().setAlpha(0);
    view().addSubview(m_funPopover->sharedView());
}

void QXChooseViewController::timeTitles(bool withSeconds)
{
    // Does nothing until createTimePanel has run. Checking the start pair is enough, because that
    // method creates the end button and the end time along with it.
    if (!m_startTimeBtn || !m_startTime) return;
    m_startTimeBtn->setTitle(ChooseTimeRange::title(*m_startTime, withSeconds), ui::kControlStateNormal);
    m_endTimeBtn->setTitle(ChooseTimeRange::title(*m_endTime, withSeconds), ui::kControlStateNormal);
}

// Has no effect without a panel, leaving the table's frame alone. Otherwise the start row spans y
// 30 to 74 and the end row 74 to 118, and the table takes the rest: in a view 568 high it starts
// at 118 and is 450 high.
void QXChooseViewController::layoutTimePanel()
{
    if (!timePanel_) return;
    const ui::Rect frame = view().frame();
    const double W = frame.size.width, H = frame.size.height;
    timePanel_->setFrame({0, 0, W, kTimePanelHeight});
    if (m_table) m_table->setFrame({0, kTimePanelHeight, W, H - kTimePanelHeight});
    m_startTimeBtn->setFrame({0, kTimePanelHeight - 88, W, 44});
    m_endTimeBtn->setFrame({0, kTimePanelHeight - 44, W, 44});
    if (auto* line = m_startTimeBtn->viewWithTag(801)) line->setFrame({0, 0, W, 1});
    // The start row's bottom line also separates it from the end row, which is why the end button
    // carries only a bottom line of its own.
    if (auto* line = m_startTimeBtn->viewWithTag(802)) line->setFrame({0, 43, W, 1});
    if (auto* line = m_endTimeBtn->viewWithTag(803)) line->setFrame({0, 43, W, 1});
    if (m_funPopover) view().bringSubviewToFront(m_funPopover->sharedView().get());
}

void QXChooseViewController::didClickStartTime()
{
    showTimeChooser_Rect(m_startTime, m_startTimeBtn->frame());
    // didChooseTime later passes this flag on to say which end was edited.
    m_bChooseStartTime = true;
}

void QXChooseViewController::didClickEndTime()
{
    showTimeChooser_Rect(m_endTime, m_endTimeBtn->frame());
    m_bChooseStartTime = false;
}

void QXChooseViewController::showTimeChooser_Rect(const std::shared_ptr<TimeInfo>& time, ui::Rect /*rect*/)
{
    if (!m_funPopover || !time) return;
    m_funPopover->setDelegate(this);
    m_funPopover->setDate(time);
    const ui::Rect b = view().bounds();
    const double above = m_startTimeBtn->frame().size.height + m_endTimeBtn->frame().size.height;
    // With both rows laid out, above is 88, so the page starts at y 143 in portrait and at 63 in
    // landscape.
    const double y = above + (ui::isLandscape(interfaceOrientation()) ? -25 : 55);
    auto& page = m_funPopover->view();
    page.setFrame({b.x(), y, b.width(), b.height()});
    page.setAlpha(0);
    page.setBackgroundColor(ui::Color::whiteColor());
    if (auto& wheel = m_funPopover->startDate()) {
        ui::Rect f = wheel->frame();
        wheel->setFrame({0, 20, f.size.width, f.size.height});
    }
    view().bringSubviewToFront(&page);
    auto shown = m_funPopover->sharedView();
    ui::View::animate(0.3, 0, ui::View::kAnimationCurveEaseOut, [shown] { shown->setAlpha(1); });
}

void QXChooseViewController::ChooseTimeBackgroundTap()
{
    if (!m_funPopover) return;
    auto shown = m_funPopover->sharedView();
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // The times are settled only in the completion, after the fade-out. The completion ignores its
    // finished argument, so an interrupted fade still leads to didChooseTime, while a chooser
    // destroyed in the meantime is skipped.
    ui::View::animate(
        0.2, 0, ui::View::kAnimationCurveEaseIn, [shown] { shown->setAlpha(0); },
        [weak](bool) {
            if (auto chooser = std::dynamic_pointer_cast<QXChooseViewController>(weak.lock())) chooser->didChooseTime();
        });
}

void QXChooseViewController::didChooseTime()
{
    if (!m_startTime || !m_endTime) return;
    ChooseTimeRange::normalise(*m_startTime, *m_endTime, m_bChooseStartTime, m_listMode);
    // From the first choice on, both titles include seconds; createTimePanel shows them without.
    timeTitles(true);
}

}  // namespace talvo::app
