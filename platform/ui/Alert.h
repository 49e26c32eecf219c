// Alerts and choice sheets.
//
// The older alert view numbers its buttons: the cancel button is 0 when
// there is one, the other buttons follow in the order given (then those
// added). The older action sheet numbers the destructive button 0, then the
// others, and the cancel button last. Both show in an alert window above
// everything, the newest on top; a button tap tells the delegate
// clicked-button, then will-dismiss, and did-dismiss at the end of the turn.
// A tap beside an action sheet is its cancel button.
//
// The alert controller is a screen presented over another; its actions keep
// the order they were added in (that is their number in dumps). A tap on an
// action dismisses the alert and runs the action's handler once the
// dismissal is over. A tap beside an action sheet runs its cancel action.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

namespace talvo::platform::ui {

class AlertView;
class ActionSheet;

enum class AlertViewStyle { Default = 0, SecureTextInput = 1, PlainTextInput = 2, LoginAndPasswordInput = 3 };

// Every operation is optional.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertView_clickedButtonAtIndex(AlertView&, long) {}
    virtual void alertViewCancel(AlertView&) {}
    virtual void willPresentAlertView(AlertView&) {}
    virtual void didPresentAlertView(AlertView&) {}
    virtual void alertView_willDismissWithButtonIndex(AlertView&, long) {}
    virtual void alertView_didDismissWithButtonIndex(AlertView&, long) {}
};

// What the alert view and the action sheet share: titled buttons by
// number, showing in the alert window, and the dismissal sequence.
class AlertPanel : public View {
public:
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    long addButtonWithTitle(std::string title);
    long numberOfButtons() const { return static_cast<long>(m_buttons.size()); }
    std::string buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return m_cancel; }
    void setCancelButtonIndex(long index) { m_cancel = index; }
    bool isVisible() const { return m_visible; }
    // A person's tap on the button.
    void clickButtonAtIndex(long index);
    // Dismisses as if the button was tapped, without telling clicked-button.
    void dismissWithClickedButtonIndex(long index, bool animated);
    // The panel shown on top of the alert window, or nullptr.
    static AlertPanel* topPanel();

    Responder* nextResponder() const override { return nullptr; }
    void describe(Description& d) const override;

protected:
    AlertPanel(std::string title, bool sheet);
    void showPanel();
    virtual void clicked(long index) = 0;
    virtual void willDismiss(long index) = 0;
    virtual void didDismiss(long index) = 0;
    virtual void willPresent() {}
    virtual void didPresent() {}
    virtual void buildContent(View& box, double width) = 0;
    void rebuild();

    std::string m_title;
    std::vector<std::string> m_buttons;
    long m_cancel = -1;
    bool m_sheet;
    bool m_visible = false;
    std::shared_ptr<View> m_box;

private:
    friend struct AlertAccess;
    void finish(long index, bool tellClicked);
};

class AlertView : public AlertPanel {
public:
    AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
              std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles);

    const std::string& message() const { return m_message; }
    void setMessage(std::string message) { m_message = std::move(message); }
    void setDelegate(AlertViewDelegate* delegate) { m_delegate = delegate; }
    AlertViewDelegate* delegate() const { return m_delegate.get(); }
    AlertViewStyle alertViewStyle() const { return m_style; }
    void setAlertViewStyle(AlertViewStyle style);
    // nullptr for an index the style has no field for.
    TextField* textFieldAtIndex(long index) const;
    long firstOtherButtonIndex() const;
    void show();

    void describe(Description& d) const override;

protected:
    void clicked(long index) override;
    void willDismiss(long index) override;
    void didDismiss(long index) override;
    void willPresent() override;
    void didPresent() override;
    void buildContent(View& box, double width) override;

private:
    std::string m_message;
    WeakRef<AlertViewDelegate> m_delegate;
    AlertViewStyle m_style = AlertViewStyle::Default;
    std::vector<std::shared_ptr<TextField>> m_fields;
};

// Every operation is optional.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheet_clickedButtonAtIndex(ActionSheet&, long) {}
    virtual void actionSheetCancel(ActionSheet&) {}
    virtual void actionSheet_willDismissWithButtonIndex(ActionSheet&, long) {}
    virtual void actionSheet_didDismissWithButtonIndex(ActionSheet&, long) {}
};

class ActionSheet : public AlertPanel {
public:
    ActionSheet(std::string title, ActionSheetDelegate* delegate, std::optional<std::string> cancelButtonTitle,
                std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles);

    void setDelegate(ActionSheetDelegate* delegate) { m_delegate = delegate; }
    ActionSheetDelegate* delegate() const { return m_delegate.get(); }
    long destructiveButtonIndex() const { return m_destructive; }
    long firstOtherButtonIndex() const { return m_firstOther; }
    // On a phone the sheet covers the screen from below, whatever the view.
    void showInView(View* view);

    void touchesEnded(const TouchSet& touches, Event* event) override;

protected:
    void clicked(long index) override;
    void willDismiss(long index) override;
    void didDismiss(long index) override;
    void buildContent(View& box, double width) override;

private:
    WeakRef<ActionSheetDelegate> m_delegate;
    long m_destructive = -1;
    long m_firstOther = -1;
};

enum class AlertControllerStyle { ActionSheet = 0, Alert = 1 };
enum class AlertActionStyle { Default = 0, Cancel = 1, Destructive = 2 };

class AlertAction {
public:
    using Handler = std::function<void(AlertAction&)>;
    static std::shared_ptr<AlertAction> actionWithTitle(std::string title, AlertActionStyle style, Handler handler);
    const std::string& title() const { return m_title; }
    AlertActionStyle style() const { return m_style; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

private:
    friend class AlertController;
    std::string m_title;
    AlertActionStyle m_style = AlertActionStyle::Default;
    Handler m_handler;
    bool m_enabled = true;
};

class AlertController : public ViewController {
public:
    AlertController(std::string title, std::string message, AlertControllerStyle style);
    static std::shared_ptr<AlertController> alertControllerWithTitle(std::string title, std::string message,
                                                                     AlertControllerStyle style)
    {
        return std::make_shared<AlertController>(std::move(title), std::move(message), style);
    }

    const std::string& message() const { return m_message; }
    AlertControllerStyle preferredStyle() const { return m_style; }
    // A second cancel action is a fault (the platform raises an exception).
    void addAction(std::shared_ptr<AlertAction> action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return m_actions; }
    // Alerts only.
    void addTextFieldWithConfigurationHandler(std::function<void(TextField&)> configure);
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return m_fields; }

    // A person's tap on the action with this number (the order added).
    void tapAction(size_t index);
    // A tap beside the sheet (runs the cancel action of an action sheet).
    void tapOutside();

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void describe(Description& d) const;

private:
    std::string m_message;
    AlertControllerStyle m_style;
    std::vector<std::shared_ptr<AlertAction>> m_actions;
    std::vector<std::shared_ptr<TextField>> m_fields;
    bool m_dismissing = false;
    std::weak_ptr<View> m_box;
};

}  // namespace talvo::platform::ui
