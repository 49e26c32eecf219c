#include "platform/ui/Alert.h"
#include "platform/ui/Event.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/tests/UiFixture.h"

namespace talvo::platform::ui::test {

namespace {

using AlertTest = ScreenTest;

class PromptDelegate : public AlertViewDelegate, public TextFieldDelegate {
public:
    CallLog log;
    void alertView_clickedButtonAtIndex(AlertView& a, long i) override
    {
        log("clicked " + std::to_string(i) + " tag " + std::to_string(a.tag()));
    }
    void alertView_willDismissWithButtonIndex(AlertView&, long i) override { log("willDismiss " + std::to_string(i)); }
    void alertView_didDismissWithButtonIndex(AlertView&, long i) override { log("didDismiss " + std::to_string(i)); }
    // The lock prompt's rule: current bytes plus new bytes below 32.
    bool textField(TextField& f, Range, const std::string& replacement) override
    {
        return f.text().size() + replacement.size() < 32;
    }
};

// The app-lock prompt of older systems: a secure alert view, cancel 0 and
// confirm 1, a 31-byte limit; its tag tells the delegate which one it is.
TEST_F(AlertTest, OlderAlertViewNumbersCancelZeroAndOthersFromOne)
{
    PromptDelegate d;
    auto alert = std::make_shared<AlertView>("RC_account_enter_password", "", &d, "common_cancel",
                                             std::vector<std::string>{"common_confirm"});
    alert->setAlertViewStyle(AlertViewStyle::SecureTextInput);
    alert->setTag(18);
    alert->textFieldAtIndex(0)->setDelegate(&d);
    alert->show();
    settle();
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->textFieldAtIndex(1), nullptr);
    TextField* field = alert->textFieldAtIndex(0);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_TRUE(field->isFirstResponder());  // the field takes the keyboard
    field->insertText(std::string(30, 'a') + "\xc3\xa9");  // 30 bytes, then a two-byte letter
    EXPECT_EQ(field->text().size(), 30u);                // 30 + 2 is not below 32
    field->insertText("b");
    EXPECT_EQ(field->text().size(), 31u);
    field->insertText("c");
    EXPECT_EQ(field->text().size(), 31u);  // full
    field->deleteBackward();
    EXPECT_EQ(field->text().size(), 30u);  // a deletion is always allowed
    alert->clickButtonAtIndex(1);
    EXPECT_EQ(d.log.joined(), "clicked 1 tag 18\nwillDismiss 1\n");
    settle();
    EXPECT_EQ(d.log.joined(), "clicked 1 tag 18\nwillDismiss 1\ndidDismiss 1\n");
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(AlertPanel::topPanel(), nullptr);
    EXPECT_FALSE(Keyboard::isVisible());

    // Without a cancel button the others count from 0.
    AlertView plain("t", "m", nullptr, std::nullopt, {"a", "b"});
    EXPECT_EQ(plain.cancelButtonIndex(), -1);
    EXPECT_EQ(plain.firstOtherButtonIndex(), 0);
    EXPECT_EQ(plain.addButtonWithTitle("c"), 2);
}

TEST_F(AlertTest, NewerAlertsStackOverOlderOnes)
{
    auto first = std::make_shared<AlertView>("one", "", nullptr, "ok", std::vector<std::string>{});
    auto second = std::make_shared<AlertView>("two", "", nullptr, "ok", std::vector<std::string>{});
    first->show();
    second->show();
    EXPECT_EQ(AlertPanel::topPanel(), second.get());
    EXPECT_TRUE(first->isHidden());
    second->clickButtonAtIndex(0);
    EXPECT_EQ(AlertPanel::topPanel(), first.get());
    EXPECT_FALSE(first->isHidden());
}

class SheetDelegate : public ActionSheetDelegate {
public:
    std::vector<long> clicked;
    void actionSheet_clickedButtonAtIndex(ActionSheet&, long i) override { clicked.push_back(i); }
};

TEST_F(AlertTest, ActionSheetNumbersDestructiveFirstAndCancelLast)
{
    SheetDelegate d;
    // The door files' delete confirmation: destructive 0, cancel 1.
    ActionSheet files("", &d, "common_cancel", "common_title_del", {});
    EXPECT_EQ(files.destructiveButtonIndex(), 0);
    EXPECT_EQ(files.cancelButtonIndex(), 1);
    // The door device picker's choice: no destructive button, the two
    // kinds 0 and 1, cancel 2.
    auto kind = std::make_shared<ActionSheet>("", &d, "common_cancel", std::nullopt,
                                              std::vector<std::string>{"p_to_p", "ip_domian"});
    EXPECT_EQ(kind->firstOtherButtonIndex(), 0);
    EXPECT_EQ(kind->buttonTitleAtIndex(1), "ip_domian");
    EXPECT_EQ(kind->cancelButtonIndex(), 2);
    kind->showInView(&screen->view());
    settle();
    // A tap beside the sheet is its cancel button.
    int id = TouchInput::begin({160, 50});
    TouchInput::end(id);
    settle();
    EXPECT_EQ(d.clicked, (std::vector<long>{2}));
    // All three kinds of buttons.
    ActionSheet all("", &d, "c", "d", {"x", "y"});
    EXPECT_EQ(all.buttonTitleAtIndex(0), "d");
    EXPECT_EQ(all.buttonTitleAtIndex(1), "x");
    EXPECT_EQ(all.buttonTitleAtIndex(3), "c");
}

// The app-lock settings page of newer systems: a prompt with a secure field
// whose confirm action checks the text; a wrong password presents an error
// alert from the action's handler, which presents the prompt again.
TEST_F(AlertTest, AlertControllerHandlersRunAfterTheDismissal)
{
    std::vector<std::string> log;
    std::string stored = "1234";
    std::function<void()> prompt;
    prompt = [&] {
        auto alert = AlertController::alertControllerWithTitle("RC_account_enter_password", "", AlertControllerStyle::Alert);
        alert->addTextFieldWithConfigurationHandler([](TextField& f) { f.setSecureTextEntry(true); });
        std::weak_ptr<AlertController> weak = alert;
        alert->addAction(AlertAction::actionWithTitle("common_cancel", AlertActionStyle::Cancel, [&](AlertAction&) { log.push_back("cancel"); }));
        alert->addAction(AlertAction::actionWithTitle("common_confirm", AlertActionStyle::Default, [&, weak](AlertAction&) {
            // The prompt is gone when the handler runs.
            EXPECT_EQ(screen->presentedViewController(), nullptr);
            std::string entered = weak.lock()->textFields()[0]->text();
            log.push_back("confirm " + entered);
            if (entered == stored) return;
            auto error = AlertController::alertControllerWithTitle("common_msg_title", "login_psw_error", AlertControllerStyle::Alert);
            error->addAction(AlertAction::actionWithTitle("common_confirm", AlertActionStyle::Default, [&](AlertAction&) { prompt(); }));
            screen->presentViewController(error, true);
        }));
        screen->presentViewController(alert, true);
    };
    prompt();
    advance(0.5);
    auto* alert = dynamic_cast<AlertController*>(screen->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->textFields()[0]->isFirstResponder());
    // The presenter stays on screen under an alert.
    EXPECT_TRUE(screen->view().window());
    alert->textFields()[0]->insertText("99");
    alert->tapAction(1);
    EXPECT_TRUE(log.empty());  // not before the dismissal is over
    advance(0.5);
    ASSERT_EQ(log, (std::vector<std::string>{"confirm 99"}));
    auto* error = dynamic_cast<AlertController*>(screen->presentedViewController());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), "login_psw_error");
    error->tapAction(0);
    advance(1);  // the error goes (0.35 s), then the prompt comes (0.35 s)
    alert = dynamic_cast<AlertController*>(screen->presentedViewController());
    ASSERT_NE(alert, nullptr);
    alert->textFields()[0]->insertText("1234");
    alert->tapAction(1);
    advance(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"confirm 99", "confirm 1234"}));
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(faultCount(), 0u);
}

// The favourites' name dialog (alert style, a text field, cancel and
// confirm) and the new-device choice (action sheet style: two default
// actions and a cancel one; a tap beside the sheet runs cancel).
TEST_F(AlertTest, ActionSheetStyleCancelsOnATapBeside)
{
    std::vector<std::string> chosen;
    auto sheet = AlertController::alertControllerWithTitle("", "", AlertControllerStyle::ActionSheet);
    for (auto [title, style] : {std::pair{"p_to_p", AlertActionStyle::Default}, std::pair{"ip_domian", AlertActionStyle::Default},
                                std::pair{"common_cancel", AlertActionStyle::Cancel}})
        sheet->addAction(AlertAction::actionWithTitle(title, style, [&chosen, t = std::string(title)](AlertAction&) { chosen.push_back(t); }));
    // Text fields belong to alerts only; a second cancel action is refused.
    sheet->addTextFieldWithConfigurationHandler(nullptr);
    sheet->addAction(AlertAction::actionWithTitle("again", AlertActionStyle::Cancel, nullptr));
    EXPECT_EQ(faultCount(), 2u);
    EXPECT_EQ(sheet->actions().size(), 3u);
    screen->presentViewController(sheet, true);
    advance(0.5);
    int id = TouchInput::begin({160, 40});
    advance(0.05);
    TouchInput::end(id);
    advance(1);
    EXPECT_EQ(chosen, (std::vector<std::string>{"common_cancel"}));
}

// The button of a titled box, in screen coordinates.
Rect buttonFrame(View& root, const std::string& title)
{
    for (auto& sub : root.subviews()) {
        if (auto* b = dynamic_cast<Button*>(sub.get()); b && b->titleForState(kControlStateNormal) == title)
            return b->convertRectToView(b->bounds(), nullptr);
        Rect inner = buttonFrame(*sub, title);
        if (!inner.isEmpty()) return inner;
    }
    return Rect();
}

// A person taps the point and lifts the finger.
void tapAt(Point p)
{
    int id = TouchInput::begin(p);
    TouchInput::end(id);
}

// A name prompt's keyboard leaves its buttons in reach: the box moves above
// the keyboard while it is up (a tap on OK confirms), and back to the middle
// when it goes; the older alert view's box does the same.
TEST_F(AlertTest, PromptButtonsStayAboveTheKeyboard)
{
    std::vector<std::string> log;
    auto alert = AlertController::alertControllerWithTitle("common_name_input", "", AlertControllerStyle::Alert);
    alert->addTextFieldWithConfigurationHandler(nullptr);
    alert->addAction(AlertAction::actionWithTitle("common_cancel", AlertActionStyle::Cancel, nullptr));
    alert->addAction(AlertAction::actionWithTitle("common_confirm", AlertActionStyle::Default,
                                                  [&](AlertAction&) { log.push_back("confirm"); }));
    screen->presentViewController(alert, true);
    advance(0.5);
    ASSERT_TRUE(Keyboard::isVisible());
    Rect ok = buttonFrame(alert->view(), "common_confirm");
    ASSERT_FALSE(ok.isEmpty());
    EXPECT_LE(ok.maxY(), Keyboard::frame().y());
    EXPECT_GE(ok.y(), 0);
    resignCurrentFirstResponder();
    advance(0.5);
    Rect centred = buttonFrame(alert->view(), "common_confirm");
    EXPECT_GT(centred.y(), ok.y());  // back in the middle of the screen
    alert->textFields()[0]->becomeFirstResponder();
    advance(0.5);
    tapAt(buttonFrame(alert->view(), "common_confirm").center());
    advance(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"confirm"}));

    PromptDelegate d;
    auto older = std::make_shared<AlertView>("common_name_input", "", &d, "common_cancel",
                                             std::vector<std::string>{"common_confirm"});
    older->setAlertViewStyle(AlertViewStyle::PlainTextInput);
    older->show();
    settle();
    ASSERT_TRUE(Keyboard::isVisible());
    Rect olderOk = buttonFrame(*older, "common_confirm");
    ASSERT_FALSE(olderOk.isEmpty());
    EXPECT_LE(olderOk.maxY(), Keyboard::frame().y());
    tapAt(olderOk.center());
    settle();
    EXPECT_EQ(d.log.joined(), "clicked 1 tag 0\nwillDismiss 1\ndidDismiss 1\n");
}

// The button of a titled box.
Button* buttonTitled(View& root, const std::string& title)
{
    for (auto& sub : root.subviews()) {
        if (auto* b = dynamic_cast<Button*>(sub.get()); b && b->titleForState(kControlStateNormal) == title) return b;
        if (Button* inner = buttonTitled(*sub, title)) return inner;
    }
    return nullptr;
}

// The button that deletes is red and the cancel one bold, in a sheet and in
// an alert of either kind; the others keep the system button's look.
TEST_F(AlertTest, DestructiveButtonsAreRedAndCancelOnesBold)
{
    const Color red = Color::rgb(0xff3b30);
    const Color plain = Button(Rect(), ButtonType::System).titleColorForState(kControlStateNormal);
    auto check = [&](View& root, const std::string& what) {
        Button* remove = buttonTitled(root, "dev_menu_delete");
        Button* cancel = buttonTitled(root, "common_cancel");
        Button* edit = buttonTitled(root, "dev_menu_edit");
        ASSERT_TRUE(remove && cancel && edit) << what;
        EXPECT_EQ(remove->titleColorForState(kControlStateNormal), red) << what;
        EXPECT_EQ(edit->titleColorForState(kControlStateNormal), plain) << what;
        EXPECT_EQ(cancel->titleColorForState(kControlStateNormal), plain) << what;
        EXPECT_TRUE(cancel->titleLabel().font().isBold()) << what;
        EXPECT_FALSE(edit->titleLabel().font().isBold()) << what;
        EXPECT_FALSE(remove->titleLabel().font().isBold()) << what;
    };
    for (auto style : {AlertControllerStyle::ActionSheet, AlertControllerStyle::Alert}) {
        auto alert = AlertController::alertControllerWithTitle("Side", "", style);
        alert->addAction(AlertAction::actionWithTitle("dev_menu_edit", AlertActionStyle::Default, nullptr));
        alert->addAction(AlertAction::actionWithTitle("dev_menu_delete", AlertActionStyle::Destructive, nullptr));
        alert->addAction(AlertAction::actionWithTitle("common_cancel", AlertActionStyle::Cancel, nullptr));
        screen->presentViewController(alert, false);
        advance(0.5);
        check(alert->view(), style == AlertControllerStyle::Alert ? "alert" : "sheet");
        screen->dismissViewControllerAnimated(false, nullptr);
        advance(0.5);
    }
    auto older = std::make_shared<ActionSheet>("Side", nullptr, "common_cancel", "dev_menu_delete",
                                               std::vector<std::string>{"dev_menu_edit"});
    older->showInView(nullptr);
    settle();
    check(*older, "older sheet");
    older->dismissWithClickedButtonIndex(older->cancelButtonIndex(), false);
    settle();
}

TEST_F(AlertTest, PresentingOverAScreenThatAlreadyPresentsIsAFault)
{
    auto a = AlertController::alertControllerWithTitle("a", "", AlertControllerStyle::Alert);
    auto b = AlertController::alertControllerWithTitle("b", "", AlertControllerStyle::Alert);
    screen->presentViewController(a, false);
    screen->presentViewController(b, false);
    settle();
    EXPECT_EQ(screen->presentedViewController(), a.get());
    ASSERT_EQ(faultCount(), 1u);
    EXPECT_NE(faults()[0].find("already presenting"), std::string::npos);
    // A screen whose view is in no window cannot present.
    auto loose = std::make_shared<ViewController>();
    loose->presentViewController(b, false);
    EXPECT_EQ(faultCount(), 2u);
}

}  // namespace

}  // namespace talvo::platform::ui::test
