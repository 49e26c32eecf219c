/*
 * Runs the phone's app lock and push handling around the base delegate's life-cycle steps. Launch
 * and a return to the foreground can raise the password prompt; its button reaches
 * alertView_clickedButtonAtIndex, and the entry goes on to checkProtectionOKBtnClicked, which
 * either leads back to the prompt through an error alert or posts pswProtectConfirm.
 * handlePswProtectConfirm, subscribed at launch, then restarts or schedules the push video.
 * bProtectPop is raised by a prompt and lowered by the right password, and m_bOutApp tells a real
 * trip to the background from a short interruption.
 */
#include "app/shell/iVelmoAppDelegate_Phone.h"

#include "app/core/QXConfigration.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPushAlarmCenter.h"
#include "app/shell/MMRootViewController.h"
#include "app/shell/QXAlarmPushPlayViewController.h"
#include "app/shell/ShellSupport.h"
#include "base/Log/MobileLog.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {
constexpr const char* kPhoneTag = "AppDelegate";

// The text is passed as an argument of "%s", so a percent sign in it is not read as a format.
void phoneLog(const char* text)
{
    MobileLogPrintFull(nullptr, 0, nullptr, Talvo::Mobile::LOG_LEVEL_DEBUG, kPhoneTag, "%s", text);
}
}  // namespace

// Null when the running delegate is of another class, because the cast checks the real type. The
// pointer does not own the delegate.
iVelmoAppDelegate_Phone* iVelmoAppDelegate_Phone::current()
{
    return dynamic_cast<iVelmoAppDelegate_Phone*>(fd::Application::shared().delegate().get());
}

bool iVelmoAppDelegate_Phone::didFinishLaunching(fd::Application& application, const fd::Value& launchOptions)
{
    bProtectPop = false;
    iVelmoAppDelegate::didFinishLaunching(application, launchOptions);
    application.setStatusBarStyle(ui::kStatusBarStyleBlackOpaque);

    if (!window) window = std::make_shared<ui::Window>(ui::Screen::bounds());
    window->makeKeyAndVisible();
    // A window that was set before the launch is kept, so its height is brought to the screen's
    // here; x, y and width stay as they were.
    ui::Rect frame = window->frame();
    window->setFrame(ui::Rect(frame.x(), frame.y(), frame.width(), ui::Screen::bounds().height()));

    auto root = MMRootViewController::shareInstance();
    styleNavigationBar(*root);
    root->view().setBackgroundColor(ui::Color::whiteColor());
    window->setRootViewController(root);

    auto& settings = QXConfigration::shareInstance();
    if (settings.bPswProtect()) checkProtection();
    // A launch from a notification carries its payload in the options and takes the same path as a
    // push that arrives later; any other launch has nil here.
    if (const fd::Value& payload = launchOptions[fd::kLaunchOptionsRemoteNotificationKey]; !payload.isNil())
        didReceiveRemoteNotification(application, payload);
    // The flag keeps a repeated launch call on this object from adding a second observer, which
    // would run the confirm handler twice for one password. shared_from_this gives a pointer to
    // the base class, so the observer is typed on the base and casts back to the phone.
    if (!m_observingConfirm) {
        m_observingConfirm = true;
        fd::NotificationCenter::defaultCenter().addObserver<iVelmoAppDelegate>(
            shared_from_this(), "pswProtectConfirm", fd::Value(), [](iVelmoAppDelegate& self, const fd::Notification&) {
                if (auto* phone = dynamic_cast<iVelmoAppDelegate_Phone*>(&self)) phone->handlePswProtectConfirm();
            });
    }
    // The flag is saved at once, so the next launch finds it set and skips the splash.
    if (!settings.bSplashShow()) {
        root->showSplashScreen(false);
        settings.setBSplashShow(true);
        settings.saveConfigFile();
    }
    return true;
}

void iVelmoAppDelegate_Phone::willResignActive(fd::Application& application)
{
    // Leaving the active state is not yet the background: after a mere interruption this stays
    // false, and only didEnterBackground raises it.
    m_bOutApp = false;
    iVelmoAppDelegate::willResignActive(application);
}

void iVelmoAppDelegate_Phone::didEnterBackground(fd::Application& application)
{
    m_bOutApp = true;
    // The task begins before the base's background work, so that work already runs under it.
    registerLongBackground();
    phoneLog("application did enter background");
    iVelmoAppDelegate::didEnterBackground(application);
    phoneLog("application end background");
}

void iVelmoAppDelegate_Phone::registerLongBackground()
{
    auto& application = fd::Application::shared();
    std::weak_ptr<iVelmoAppDelegate> weak = shared_from_this();
    // The handler is created before beginBackgroundTask returns the identifier, so both share this
    // cell, which is filled in after the call.
    auto task = std::make_shared<fd::BackgroundTaskIdentifier>(fd::kInvalidBackgroundTask);
    m_backgroundTask = application.beginBackgroundTask([weak, task] {
        // Each handler ends its own task: ending the kept identifier ended
        // the newest task twice and left an older one, begun before a return
        // to the foreground, never ended.
        fd::Application::shared().endBackgroundTask(*task);
        auto self = std::dynamic_pointer_cast<iVelmoAppDelegate_Phone>(weak.lock());
        // The member is cleared only while it still names this task; if a later entry into the
        // background has replaced it, the newer identifier must stay.
        if (self && self->m_backgroundTask == *task) self->m_backgroundTask = fd::kInvalidBackgroundTask;
    });
    *task = m_backgroundTask;
    if (m_backgroundTask == fd::kInvalidBackgroundTask) phoneLog("开启后台长时间任务失败");
}

void iVelmoAppDelegate_Phone::willEnterForeground(fd::Application& application)
{
    iVelmoAppDelegate::willEnterForeground(application);
    // While a prompt or its error alert still waits for an answer, bProtectPop is true and no
    // second prompt is put over it.
    if (QXConfigration::shareInstance().bPswProtect() && !bProtectPop) checkProtection();
}

void iVelmoAppDelegate_Phone::didBecomeActive(fd::Application& application)
{
    iVelmoAppDelegate::didBecomeActive(application);
    phoneLog("applicationDidBecomeActive");
}

void iVelmoAppDelegate_Phone::didReceiveRemoteNotification(fd::Application& application, const fd::Value& payload)
{
    if (applicationDidReceiveRemoteNotification(payload)) return;
    // The tip is for a user who came back from the background through the notification: the app is
    // then inactive and m_bOutApp is set. A push that arrives while the app is active ends here
    // without a word.
    if (application.applicationState() != fd::ApplicationState::Inactive || !m_bOutApp) return;
    std::string tip = localized("common_msg_checkout_event_failed");
    if (!tip.empty()) QXHudPrecess::sharedInstance().ShowTips(tip, kTipTime, nullptr);
}

void iVelmoAppDelegate_Phone::checkProtection()
{
    if (!QXConfigration::shareInstance().bPswProtect()) return;
    if (auto* responder = ui::Responder::firstResponder()) responder->resignFirstResponder();
    // Confirm is the one button, so the prompt offers no way out without an entry. The member
    // keeps the alert alive while it is shown.
    m_prompt = std::make_shared<ui::AlertView>(localized("RC_account_enter_password"), "", this,
                                               localized("common_confirm"), std::vector<std::string>{});
    m_prompt->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
    m_prompt->setTag(kPromptTag);
    if (auto* field = m_prompt->textFieldAtIndex(0)) {
        field->setDelegate(this);
        field->setSecureTextEntry(true);
    }
    m_prompt->show();
    bProtectPop = true;
}

// Accepts an edit while the sum stays below 32 bytes: 30 bytes plus a one-byte letter make 31 and
// pass, 30 plus a two-byte "é" make 32 and are refused.
bool iVelmoAppDelegate_Phone::textField(ui::TextField& field, ui::Range, const std::string& replacement)
{
    // The replaced range is not subtracted: a full field still takes a
    // deletion, and a character counts with all its bytes.
    return field.text().size() + replacement.size() < kPromptByteLimit;
}

// Serves both older-style alerts, told apart by tag: the prompt hands over its entry, the error
// alert brings the prompt back.
void iVelmoAppDelegate_Phone::alertView_clickedButtonAtIndex(ui::AlertView& alert, long index)
{
    if (index != 0) return;
    if (alert.tag() == kPromptTag) {
        if (auto* field = alert.textFieldAtIndex(0)) checkProtectionOKBtnClicked(field->text());
    } else if (alert.tag() == kWrongPasswordTag) {
        checkProtection();
    }
}

void iVelmoAppDelegate_Phone::checkProtectionOKBtnClicked(const std::string& text)
{
    if (QXConfigration::shareInstance().checkProtectPassword(text)) {
        // Lowered before the post, so that the observers already find the prompt finished.
        bProtectPop = false;
        fd::NotificationCenter::defaultCenter().post("pswProtectConfirm");
        return;
    }
    // The alert controller exists from iOS 8 on; 7.9 splits the two, with 7.1 taking the older
    // alert view and 8.0 the controller.
    if (fd::Device::systemVersionNumber() > 7.9) {
        auto alert = ui::AlertController::alertControllerWithTitle(
            localized("common_msg_title"), localized("login_psw_error"), ui::AlertControllerStyle::Alert);
        // The action holds the delegate weakly, so an alert left open does not keep it alive.
        std::weak_ptr<iVelmoAppDelegate> weak = shared_from_this();
        alert->addAction(ui::AlertAction::actionWithTitle(
            localized("common_confirm"), ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
                if (auto self = std::dynamic_pointer_cast<iVelmoAppDelegate_Phone>(weak.lock()))
                    self->checkProtection();
            }));
        if (window && window->rootViewController()) window->rootViewController()->presentViewController(alert, true);
    } else {
        m_wrongPassword =
            std::make_shared<ui::AlertView>(localized("common_msg_title"), localized("login_psw_error"), this,
                                            localized("common_confirm"), std::vector<std::string>{});
        m_wrongPassword->setTag(kWrongPasswordTag);
        m_wrongPassword->show();
    }
}

void iVelmoAppDelegate_Phone::handlePswProtectConfirm()
{
    auto& center = QXPushAlarmCenter::shareInstance();
    // With the flag set, no video is waiting to be started, and only a push page already on show
    // is restarted.
    if (center.bMessageChecked()) {
        if (m_bPushShow)
            if (auto page =
                    std::dynamic_pointer_cast<QXAlarmPushPlayViewController>(center.alarmPushPlayViewController()))
                page->reStartPlay();
        return;
    }
    fd::performAfterDelay(&center, "playbackPushVideo", fd::Value(), kHeldVideoDelay,
                          [] { QXPushAlarmCenter::shareInstance().playbackPushVideo(); });
    // Set at once and not when the delay ends, so a second confirmation within the half second
    // takes the branch above and does not schedule the video again.
    center.setBMessageChecked(true);
}

}  // namespace talvo::app
