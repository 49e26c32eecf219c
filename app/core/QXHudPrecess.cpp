#include "app/core/QXHudPrecess.h"

#include <cmath>

#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

ui::View* viewOrKeyWindow(ui::View* view)
{
    if (view) return view;
    return ui::Window::keyWindow().get();
}

// A tip in an overlay of its own; main thread.
void showOwnTip(const std::string& text, double delay, ui::View* view)
{
    ui::View* target = viewOrKeyWindow(view);
    if (!target) return;
    auto tip = std::make_shared<ui::ProgressHud>(target);
    target->addSubview(tip);
    tip->setMode(ui::ProgressHudMode::Text);
    tip->setLabelText(text);
    tip->setMargin(10);
    tip->setYOffset(50);
    tip->setRemoveFromSuperViewOnHide(true);
    tip->show(true);
    tip->hide(true, delay);
}

}  // namespace

QXHudPrecess::QXHudPrecess()
{
    fd::Platform::addResetHook([this] {
        std::lock_guard lk(m_mutex);
        m_hud.reset();
        m_heldHud.reset();
        m_heldUntil = 0;
    });
}

QXHudPrecess& QXHudPrecess::sharedInstance()
{
    static QXHudPrecess* instance = new QXHudPrecess();
    return *instance;
}

std::shared_ptr<ui::ProgressHud> QXHudPrecess::HUD() const
{
    std::lock_guard lk(m_mutex);
    return m_hud;
}

void QXHudPrecess::ShowTips(const std::string& text, double delayTime, ui::View* view)
{
    if (fd::isMainThread()) {
        auto hud = HUD();
        if (hud && hud->superview()) {
            // The tip goes into the waiting overlay, which stays up at least
            // for the delay: a timer, never a sleep of the main thread.
            hud->setMode(ui::ProgressHudMode::Text);
            hud->setLabelText(text);
            std::lock_guard lk(m_mutex);
            m_heldHud = hud;
            m_heldUntil = fd::now().since1970 + delayTime;
            return;
        }
        showOwnTip(text, delayTime, view);
        return;
    }
    // From a worker: the overlay changes on the main thread; the worker waits
    // for that and then holds its overlay for the delay.
    bool inWaitingOverlay = false;
    fd::dispatchSyncMain([&] {
        auto hud = HUD();
        if (hud && hud->superview()) {
            hud->setMode(ui::ProgressHudMode::Text);
            hud->setLabelText(text);
            inWaitingOverlay = true;
        } else {
            showOwnTip(text, delayTime, view);
        }
    });
    if (inWaitingOverlay) {
        double whole = std::trunc(delayTime);
        if (whole > 0) fd::sleepFor(whole);
    }
}

void QXHudPrecess::ShowOwnTips(const std::string& text, double delayTime, ui::View* view)
{
    showOwnTip(text, delayTime, view);
}

void QXHudPrecess::showWaiting(const std::string& text, std::function<void()> work, bool animated, ui::View* view)
{
    ui::View* target = viewOrKeyWindow(view);
    auto hud = std::make_shared<ui::ProgressHud>(target);
    {
        std::lock_guard lk(m_mutex);
        m_hud = hud;
    }
    hud->setDelegate(this);
    if (target) target->addSubview(hud);
    hud->setLabelText(text);
    hud->show(animated);
    fd::detachThread([hud, work = std::move(work), animated] {
        if (work) work();
        fd::dispatchAsyncMain([hud, animated] { sharedInstance().workEnded(hud, animated); });
    });
}

void QXHudPrecess::workEnded(const std::shared_ptr<ui::ProgressHud>& hud, bool animated)
{
    double remaining = 0;
    {
        std::lock_guard lk(m_mutex);
        if (m_heldHud.lock() == hud) remaining = m_heldUntil - fd::now().since1970;
    }
    if (remaining > 0) hud->hide(animated, remaining);
    else hud->hide(animated);
}

void QXHudPrecess::hudWasHidden(ui::ProgressHud& hud)
{
    // The overlay that reported goes; another one still up stays. Removing
    // the one held at that moment took a second overlay off the screen while
    // its work still ran, and left the first one behind in its view.
    hud.removeFromSuperview();
    std::lock_guard lk(m_mutex);
    if (m_hud.get() == &hud) m_hud.reset();
}

namespace {

std::mutex& slotMutex()
{
    static std::mutex m;
    return m;
}

// The process-wide message slot: one text or none.
std::optional<std::string> g_strMsg;

}  // namespace

void QXMsgCenter::PushMsg(std::optional<std::string> message)
{
    std::lock_guard lk(slotMutex());
    g_strMsg = std::move(message);
}

std::optional<std::string> QXMsgCenter::PopMsg()
{
    std::lock_guard lk(slotMutex());
    auto message = std::move(g_strMsg);
    g_strMsg.reset();
    return message;
}

}  // namespace talvo::app
