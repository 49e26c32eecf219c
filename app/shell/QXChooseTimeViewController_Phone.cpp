/*
 * Edits the caller's time value through a date wheel laid at the foot of a dimmed background.
 * setDate keeps the shared object and moves the wheel to it; a turn of the wheel runs
 * didValueChange, which writes the wheel's fields back into that object and then tells the
 * delegate. The wheel is built in loadView, so the methods that set the value or its limits call
 * view() before they touch it. The wheel shows no seconds: those written back come from m_nSecond.
 */
#include "app/shell/QXChooseTimeViewController_Phone.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

namespace {

// The local date of a time value's fields, seconds 0.
std::optional<fd::Date> wheelDate(const Talvo::Mobile::TimeInfo& time)
{
    fd::DateComponents c;
    c.year = time.year;
    c.month = time.month;
    c.day = time.day;
    c.hour = time.hour;
    c.minute = time.minute;
    c.second = 0;
    return fd::Calendar::date(c);
}

}  // namespace

void QXChooseTimeViewController_Phone::loadView()
{
    ui::Rect screen = ui::Screen::bounds();
    // A background control that takes taps outside the wheel, the wheel at
    // the bottom.
    auto background = std::make_shared<ui::Control>(screen);
    background->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    background->setBackgroundColor(ui::Color(0, 0, 0, 0.4));
    // The page owns the wheel and the wheel owns its action, so an action holding the page
    // strongly would keep both alive for good. Each action locks the weak pointer and does nothing
    // once the page is gone.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    background->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::dynamic_pointer_cast<QXChooseTimeViewController_Phone>(weak.lock()))
                self->BackTapped();
        },
        ui::kControlEventTouchUpInside);
    // As wide as the screen and flush with its bottom: on a screen 568 high, a wheel 216 high
    // starts at 352.
    m_startDate = std::make_shared<ui::DatePicker>(
        ui::Rect(0, screen.size.height - ui::PickerView::kHeight, screen.size.width, ui::PickerView::kHeight));
    m_startDate->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
    m_startDate->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::dynamic_pointer_cast<QXChooseTimeViewController_Phone>(weak.lock()))
                self->didValueChange();
        },
        ui::kControlEventValueChanged);
    background->addSubview(m_startDate);
    setView(background);
}

void QXChooseTimeViewController_Phone::viewDidLoad()
{
    MMViewController::viewDidLoad();
    // setStartDate can leave the page without a wheel, so its absence is checked here and wherever
    // else it is used.
    if (!m_startDate) return;
    auto languages = fd::Device::preferredLanguages();
    if (!languages.empty()) m_startDate->setLocale(languages.front());
    m_startDate->setBackgroundColor(ui::Color::whiteColor());
    if (m_starttime) {
        m_nSecond = 0;
        showOnWheel();
    }
}

void QXChooseTimeViewController_Phone::viewDidUnload()
{
    m_startDate.reset();
}

unsigned QXChooseTimeViewController_Phone::supportedInterfaceOrientations() const
{
    return ui::kOrientationMaskPortrait;
}

bool QXChooseTimeViewController_Phone::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation) const
{
    return orientation == ui::InterfaceOrientation::Portrait ||
           orientation == ui::InterfaceOrientation::PortraitUpsideDown;
}

void QXChooseTimeViewController_Phone::showOnWheel()
{
    if (!m_starttime || !m_startDate) return;
    // Fields that make no date leave the wheel where it stands.
    if (auto date = wheelDate(*m_starttime)) m_startDate->setDate(*date, false);
}

void QXChooseTimeViewController_Phone::setDate(std::shared_ptr<Talvo::Mobile::TimeInfo> time)
{
    m_starttime = std::move(time);
    // A null value detaches the page from the caller's object: the wheel stays as it is, and
    // didValueChange then returns without writing or reporting.
    if (!m_starttime) return;
    // The field is signed and the store is not, so a negative second becomes 0 instead of wrapping
    // to a huge number.
    m_nSecond = m_starttime->second < 0 ? 0 : static_cast<uint64_t>(m_starttime->second);
    view();  // the wheel comes with the view
    showOnWheel();
}

void QXChooseTimeViewController_Phone::setMinData(const Talvo::Mobile::TimeInfo& time)
{
    view();
    if (m_startDate) m_startDate->setMinimumDate(wheelDate(time));
}

void QXChooseTimeViewController_Phone::setMaxData(const Talvo::Mobile::TimeInfo& time)
{
    view();
    if (m_startDate) m_startDate->setMaximumDate(wheelDate(time));
}

void QXChooseTimeViewController_Phone::didValueChange()
{
    if (!m_starttime || !m_startDate) return;
    fd::DateComponents c = fd::Calendar::components(m_startDate->date());
    m_starttime->year = c.year;
    m_starttime->month = c.month;
    m_starttime->day = c.day;
    m_starttime->hour = c.hour;
    m_starttime->minute = c.minute;
    // With the wheel at 14:30 and m_nSecond at 15, the caller's value becomes 14:30:15.
    m_starttime->second = static_cast<int>(m_nSecond);
    auto* delegate = m_delegate.get();
    if (!delegate) return;
    // Sent only if setButtonLabel gave a button, and ahead of the plain notice, with the value
    // already updated.
    if (delegateBtn) delegate->button_didChooseTimeFinished(*delegateBtn, *m_starttime);
    // The caller may have let the page go in the first call.
    if (auto* still = m_delegate.get()) still->didChooseTime();
}

void QXChooseTimeViewController_Phone::BackTapped()
{
    if (auto* delegate = m_delegate.get()) delegate->ChooseTimeBackgroundTap();
}

}  // namespace talvo::app
