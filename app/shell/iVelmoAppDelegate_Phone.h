// The phone's application delegate: the base launch, then the window with
// the root navigation, the app-lock prompt, the launch notification and the
// first-run splash; a background task on every entry into the background,
// the prompt again on every return to the foreground, and the push entry
// that tells the user when a notification matched nothing.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <memory>
#include <string>

#include "app/shell/iVelmoAppDelegate.h"
#include "platform/ui/Alert.h"
#include "platform/ui/TextInput.h"

namespace talvo::platform::ui {
class Window;
}

namespace talvo::app {

class iVelmoAppDelegate_Phone : public iVelmoAppDelegate,
                                public platform::ui::AlertViewDelegate,
                                public platform::ui::TextFieldDelegate {
public:
    static iVelmoAppDelegate_Phone* current();

    bool didFinishLaunching(platform::foundation::Application& application,
                            const platform::foundation::Value& launchOptions) override;
    void willResignActive(platform::foundation::Application& application) override;
    void didEnterBackground(platform::foundation::Application& application) override;
    void willEnterForeground(platform::foundation::Application& application) override;
    void didBecomeActive(platform::foundation::Application& application) override;
    void didReceiveRemoteNotification(platform::foundation::Application& application,
                                      const platform::foundation::Value& payload) override;
    bool openUrl(platform::foundation::Application&, const std::string&, const std::string&) override { return true; }

    // The lock prompt (when the lock is on).
    void checkProtection();
    void checkProtectionOKBtnClicked(const std::string& text);
    void handlePswProtectConfirm();
    void registerLongBackground();

    void alertView_clickedButtonAtIndex(platform::ui::AlertView& alert, long index) override;
    bool textField(platform::ui::TextField& field, platform::ui::Range range, const std::string& replacement) override;

    std::shared_ptr<platform::ui::Window> window;

    static constexpr int kPromptTag = 17;
    static constexpr int kWrongPasswordTag = 18;
    // The prompt's text stays below this many UTF-8 bytes.
    static constexpr size_t kPromptByteLimit = 32;
    static constexpr double kHeldVideoDelay = 0.5;
    static constexpr double kTipTime = 1.0;

private:
    platform::foundation::BackgroundTaskIdentifier m_backgroundTask = platform::foundation::kInvalidBackgroundTask;
    std::shared_ptr<platform::ui::AlertView> m_prompt;
    std::shared_ptr<platform::ui::AlertView> m_wrongPassword;
    bool m_observingConfirm = false;
};

}  // namespace talvo::app
