/*
 * Draws an info line over the live video and blinks a recording dot beneath it. switchRecordState
 * owns the blink: it drops a running timer, sets the dot, and on start schedules a repeating
 * one-second timer whose ticks call recording to flip the dot.
 */
#include "app/door/DoorLiveInfoView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

DoorLiveInfoView::DoorLiveInfoView(ui::Rect frame) : ui::View(frame)
{
    m_bg = std::make_shared<ui::ImageView>(ui::Rect{0, 0, frame.width(), 25});
    m_bg->setImage(ui::Image::imageNamed("door_body_show_bg"));
    m_bg->setBackgroundColor(ui::Color::clearColor());
    m_bg->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    addSubview(m_bg);
    mInfoLabel = std::make_shared<ui::Label>(ui::Rect{10, 2, frame.width() - 10, 20});
    mInfoLabel->setTextColor(ui::Color::whiteColor());
    mInfoLabel->setFont(ui::Font::systemFontOfSize(14));
    mInfoLabel->setBackgroundColor(ui::Color::clearColor());
    mInfoLabel->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    m_bg->addSubview(mInfoLabel);
    mRecordView = std::make_shared<ui::ImageView>(ui::Rect{12, 30, 12, 12});
    mRecordView->setImage(ui::Image::imageNamed("door_body_liveprevies_ing_n"));
    mRecordView->setHidden(true);
    addSubview(mRecordView);
}

DoorLiveInfoView::~DoorLiveInfoView()
{
    // The run loop can keep a scheduled repeating timer going without this view, so it is stopped
    // explicitly.
    if (mTimer) mTimer->invalidate();
}

void DoorLiveInfoView::resetInfo(const std::string& text)
{
    mInfoLabel->setText(text);
}

std::string DoorLiveInfoView::infoText() const
{
    return mInfoLabel->text();
}

bool DoorLiveInfoView::recordDotVisible() const
{
    return !mRecordView->isHidden();
}

void DoorLiveInfoView::switchRecordState(bool on)
{
    // One blink at a time: a second start replaces the first timer.
    if (mTimer) {
        mTimer->invalidate();
        mTimer = nullptr;
    }
    // The dot changes at once; the first flip follows a second later. Stopping always leaves it
    // hidden, whichever half of the blink was showing.
    mRecordView->setHidden(!on);
    if (!on) return;
    // The view owns the timer, so a strong pointer in its callback would form a cycle.
    // shared_from_this needs the view to be held by a shared_ptr already.
    std::weak_ptr<DoorLiveInfoView> weak = std::static_pointer_cast<DoorLiveInfoView>(shared_from_this());
    mTimer = fd::Timer::scheduled(1.0, true, fd::Value(), [weak](fd::Timer&) {
        if (auto self = weak.lock()) self->recording();
    });
}

void DoorLiveInfoView::stopRecord()
{
    switchRecordState(false);
}

// One blink step: it flips whatever is showing and does not start or stop anything.
void DoorLiveInfoView::recording()
{
    mRecordView->setHidden(!mRecordView->isHidden());
}

}  // namespace talvo::app
