// The app's progress overlay: short text tips, and the waiting overlay that
// stays up while a piece of work runs on a worker thread. With it the
// one-slot hand-off of a message text from a worker to whoever shows it
// next.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ui/Overlay.h"

namespace talvo::app {

class QXHudPrecess : public platform::ui::ProgressHudDelegate {
public:
    static QXHudPrecess& sharedInstance();

    // A text tip for `delayTime` seconds. While a waiting overlay is up the
    // tip goes into it: from its worker the call holds the worker (and so the
    // overlay) for the delay cut to whole seconds; on the main thread the
    // overlay stays at least that long after its work ends. Otherwise the tip
    // is an overlay of its own over the view (the key window when none) that
    // hides itself after the delay.
    void ShowTips(const std::string& text, double delayTime, platform::ui::View* view);
    // A tip in an overlay of its own even while a waiting overlay is up
    // (which it neither changes nor holds open); main thread.
    void ShowOwnTips(const std::string& text, double delayTime, platform::ui::View* view);
    // The waiting overlay over the view (the key window when none) with the
    // label, while the work runs on a new worker thread.
    void showWaiting(const std::string& text, std::function<void()> work, bool animated, platform::ui::View* view);

    // The waiting overlay shown last, while it is up.
    std::shared_ptr<platform::ui::ProgressHud> HUD() const;

    void hudWasHidden(platform::ui::ProgressHud& hud) override;

private:
    QXHudPrecess();
    void workEnded(const std::shared_ptr<platform::ui::ProgressHud>& hud, bool animated);

    mutable std::mutex m_mutex;
    std::shared_ptr<platform::ui::ProgressHud> m_hud;
    // The platform time until which a tip shown on the main thread keeps a
    // waiting overlay up, per overlay.
    std::weak_ptr<platform::ui::ProgressHud> m_heldHud;
    double m_heldUntil = 0;
};

// One message slot: workers push, the main thread pops.
class QXMsgCenter {
public:
    static void PushMsg(std::optional<std::string> message);
    static std::optional<std::string> PopMsg();
};

}  // namespace talvo::app
