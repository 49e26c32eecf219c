/*
 * Builds and runs modal message boxes in two ways. The older panels stack in one shared alert
 * window: showing a panel pushes it, hides the one below and lays out its box, and finishing it
 * pops it, uncovers the next and reports to the delegate in steps. The controller is instead
 * presented like any other screen, builds its box once when its view loads, and runs the chosen
 * action's handler after the dismissal. Both draw on the same helpers for box position, texts and
 * buttons, and a button's position in its list is the number that comes back on a tap.
 */
#include "platform/ui/Alert.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Event.h"
#include "platform/ui/WindowInternal.h"

namespace talvo::platform::ui {

namespace fd = foundation;

namespace {

constexpr double kAlertWidth = 270;
constexpr double kButtonHeight = 44;
constexpr double kFieldHeight = 30;
constexpr double kTextLineHeight = 22;
constexpr double kPadding = 12;
constexpr double kDimmingAlpha = 0.4;
constexpr double kButtonTextSize = 15;  // a system button's
const Color kDestructiveTitle = Color::rgb(0xff3b30);
// Room kept above a box that moves up for the keyboard (the status bar).
constexpr double kTopMargin = 20;

// Where a box of the given size goes: a sheet along the bottom, an alert in
// the middle; both above the keyboard while it is up, so that the buttons
// under a text field stay in reach.
Rect boxFrame(Size size, bool sheet)
{
    Rect screen = Screen::bounds();
    double bottom = Keyboard::isVisible() ? std::min(screen.height(), Keyboard::frame().y()) : screen.height();
    // With the keyboard's top at 264, an alert 200 high goes to (264 - 200) / 2 = 32.
    double y = sheet ? bottom - size.height : (bottom - size.height) / 2;
    // Centring may leave less than the top margin. With the keyboard's top at 264, a box 240 high
    // would start at 12 and is moved to 20; one 250 high can only go to 14, where its bottom edge
    // meets the keyboard.
    if (Keyboard::isVisible() && !sheet) y = std::max(std::min(kTopMargin, bottom - size.height), y);
    // A box taller than the room left starts at 0, so its top stays on screen and its lower end
    // runs past the limit.
    return Rect(sheet ? 0 : (screen.width() - size.width) / 2, std::max(0.0, y), size.width, size.height);
}

// Moves the box whenever the keyboard comes or goes.
template <class Owner>
void followKeyboard(const std::shared_ptr<Owner>& owner, void (*place)(Owner&))
{
    // The owner comes in as an argument of the callback, so the lambda holds just the function
    // pointer and adds no reference to the owner.
    fd::NotificationCenter::defaultCenter().addObserver<Owner>(
        owner, kKeyboardWillChangeFrameNotification, fd::Value(),
        [place](Owner& o, const fd::Notification&) { place(o); });
}

// The strong references here keep a shown panel alive even when its creator has let go of it;
// finish() gives them up. The last panel is the one left unhidden.
struct AlertState {
    std::shared_ptr<Window> window;
    std::vector<std::shared_ptr<AlertPanel>> panels;  // bottom first
};

AlertState& alertState()
{
    // Allocated once and not deleted, so no window or panel is torn down by static destructors at
    // process exit.
    static AlertState* s = new AlertState;
    return *s;
}

std::shared_ptr<Label> textLabel(const std::string& text, double y, double width, bool bold)
{
    auto l = std::make_shared<Label>(Rect(kPadding, y, width - 2 * kPadding, kTextLineHeight));
    l->setText(text);
    l->setTextAlignment(TextAlignment::Center);
    l->setFont(bold ? Font::boldSystemFontOfSize(17) : Font::systemFontOfSize(13));
    l->setFoldedInDumps(true);
    return l;
}

// The title, the message and the text fields of a box, from the top; the
// height they take.
double addTexts(View& box, double width, const std::string& title, const std::string& message, bool boldTitle,
                const std::vector<std::shared_ptr<TextField>>& fields)
{
    // With a title, a message and one field: the labels sit at 12 and 34, the field at 60, and the
    // result is 56 + 38 = 94. No padding is included below the last item; callers add their own.
    double y = kPadding;
    if (!title.empty()) {
        box.addSubview(textLabel(title, y, width, boldTitle));
        y += kTextLineHeight;
    }
    if (!message.empty()) {
        box.addSubview(textLabel(message, y, width, false));
        y += kTextLineHeight;
    }
    for (auto& f : fields) {
        // The 8 points added to the row are split, 4 above the field and 4 below.
        f->setFrame(Rect(kPadding, y + 4, width - 2 * kPadding, kFieldHeight));
        // The field objects belong to the alert, not to the box, so a rebuilt box receives the
        // same fields again rather than new ones.
        box.addSubview(f);
        y += kFieldHeight + 8;
    }
    return y;
}

// Buttons of a box, one per row, in order; a destructive one's title is red
// and the cancel one's bold, so that the button that deletes is told apart
// (styles shorter than the titles leave the rest plain).
double addButtons(View& box, double y, double width, const std::vector<std::string>& titles,
                  const std::function<void(long)>& tapped, const std::vector<AlertActionStyle>& styles = {})
{
    for (size_t i = 0; i < titles.size(); ++i) {
        auto b = std::make_shared<Button>(Rect(0, y, width, kButtonHeight), ButtonType::System);
        b->setTitle(titles[i], kControlStateNormal);
        // The size check lets callers pass a short list or none; the older alert view passes none
        // and gets plain buttons throughout.
        const AlertActionStyle style = i < styles.size() ? styles[i] : AlertActionStyle::Default;
        if (style == AlertActionStyle::Destructive) {
            b->setTitleColor(kDestructiveTitle, kControlStateNormal);
            b->setTitleColor(kDestructiveTitle.withAlpha(0.2), kControlStateHighlighted);
        }
        if (style == AlertActionStyle::Cancel) b->titleLabel().setFont(Font::boldSystemFontOfSize(kButtonTextSize));
        b->setFoldedInDumps(true);
        long index = static_cast<long>(i);
        // Each button stores its own copy of the callback and its number, since both must outlive
        // this call.
        b->addTarget([tapped, index](Control&) { tapped(index); }, kControlEventTouchUpInside);
        box.addSubview(b);
        y += kButtonHeight;
    }
    // The bottom edge of the last button, or the y passed in when there are no titles.
    return y;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

namespace detail {

// Drops the window and the whole stack in one go, without passing through finish(), so no delegate
// hears of a dismissal.
void resetAlerts() { alertState() = AlertState{}; }

}  // namespace detail

// --- AlertPanel --------------------------------------------------------------------------

AlertPanel::AlertPanel(std::string title, bool sheet) : View(Screen::bounds()), m_title(std::move(title)), m_sheet(sheet)
{
    // The panel itself is the dimmed full-screen area; the visible box is a subview of it.
    setBackgroundColor(Color::colorWithWhite(0, kDimmingAlpha));
    setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
}

// The new button goes to the end, and its position is returned: with two buttons present it is 2.
// The existing numbers, including the cancel index, stay as they are. A panel on screen is laid
// out again at once to show it.
long AlertPanel::addButtonWithTitle(std::string title)
{
    m_buttons.push_back(std::move(title));
    if (m_visible) rebuild();
    return static_cast<long>(m_buttons.size()) - 1;
}

// An index out of range gives an empty string rather than a fault.
std::string AlertPanel::buttonTitleAtIndex(long index) const
{
    return index >= 0 && index < numberOfButtons() ? m_buttons[static_cast<size_t>(index)] : std::string();
}

// The pointer is borrowed from the stack, so it must not be kept past the panel's dismissal.
AlertPanel* AlertPanel::topPanel()
{
    auto& panels = alertState().panels;
    return panels.empty() ? nullptr : panels.back().get();
}

// Replaces the box with a new one made from the current title, buttons and fields. It is called on
// showing and when a button is added to a visible panel; other setters do not call it.
void AlertPanel::rebuild()
{
    if (m_box) m_box->removeFromSuperview();
    Rect screen = Screen::bounds();
    setFrame(screen);
    double width = m_sheet ? screen.width() : kAlertWidth;
    m_box = std::make_shared<View>(Rect(0, 0, width, 0));
    m_box->setBackgroundColor(Color::colorWithWhite(0.97, 1));
    m_box->setFoldedInDumps(true);
    buildContent(*m_box, width);
    double h = 0;
    // The height is known only once the content is in place, so it is taken from the lowest
    // subview edge. An alert with title, message and two buttons has texts down to 56, buttons
    // from 68, and so a height of 68 + 88 = 156.
    for (auto& sub : m_box->subviews()) h = std::max(h, sub->frame().maxY());
    m_box->setFrame(boxFrame(Size{width, h}, m_sheet));
    addSubview(m_box);
}

// The steps run in a fixed order: join the stack, tell will-present, build the box, enter the
// window, tell did-present. Showing a panel that is already visible does nothing.
void AlertPanel::showPanel()
{
    auto& s = alertState();
    if (m_visible) return;
    if (!s.window) {
        s.window = std::make_shared<Window>(Screen::bounds());
        s.window->setWindowLevel(fd::kWindowLevelAlert);
    }
    // The panel must already be owned by a shared_ptr; shared_from_this() throws for one made on
    // the stack.
    auto self = std::static_pointer_cast<AlertPanel>(shared_from_this());
    // Only the newest panel is seen; finish() uncovers this one again.
    if (!s.panels.empty()) s.panels.back()->setHidden(true);
    s.panels.push_back(self);
    m_visible = true;
    // Comes before the box is built, so a title, message or button the delegate changes in this
    // call still reaches the screen.
    willPresent();
    rebuild();
    followKeyboard<AlertPanel>(self, [](AlertPanel& panel) {
        if (panel.m_box) panel.m_box->setFrame(boxFrame(panel.m_box->frame().size, panel.m_sheet));
    });
    // The window is reused from one alert to the next, so its frame is refreshed from the current
    // screen bounds, and it is unhidden because finish() hides it when the stack empties.
    s.window->setFrame(Screen::bounds());
    s.window->addSubview(self);
    s.window->setHidden(false);
    didPresent();
}

void AlertPanel::clickButtonAtIndex(long index) { finish(index, true); }

// The animated flag is ignored; the panel leaves the screen at once either way.
void AlertPanel::dismissWithClickedButtonIndex(long index, bool) { finish(index, false); }

// The one way out for taps and for dismissals from code. The delegate hears clicked and
// will-dismiss while the panel is still visible and in the stack, and did-dismiss only after it
// has left both.
void AlertPanel::finish(long index, bool tellClicked)
{
    if (!m_visible) return;
    // The stack may hold the last reference, and the erase below drops it. This one keeps the
    // object alive through the function and, by way of the closure, until did-dismiss has been
    // told.
    auto keep = std::static_pointer_cast<AlertPanel>(shared_from_this());
    if (tellClicked) clicked(index);
    willDismiss(index);
    m_visible = false;
    // Gives up focus only if it lies inside this panel, such as in one of its text fields; focus
    // elsewhere is left alone.
    if (Responder* first = Responder::firstResponder())
        if (auto* v = dynamic_cast<View*>(first); v && v->isDescendantOfView(this)) v->resignFirstResponder();
    removeFromSuperview();
    auto& s = alertState();
    // Searches the whole stack, as code may dismiss a panel that is covered by a newer one.
    s.panels.erase(std::remove(s.panels.begin(), s.panels.end(), keep), s.panels.end());
    if (!s.panels.empty())
        s.panels.back()->setHidden(false);
    else if (s.window)
        s.window->setHidden(true);
    detail::afterLayout([keep, index] { keep->didDismiss(index); });
}

void AlertPanel::describe(Description& d) const
{
    View::describe(d);
    d.setText(m_title);
    for (long i = 0; i < numberOfButtons(); ++i) d.add("[" + std::to_string(i) + "]", quoted(m_buttons[static_cast<size_t>(i)]));
}

// --- AlertView ------------------------------------------------------------------------------

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : AlertPanel(std::move(title), false), m_message(std::move(message)), m_delegate(delegate)
{
    // With a cancel title "No" and others "Yes" and "Later", the numbers are 0, 1 and 2. Without a
    // cancel title the others start at 0 and the cancel index stays -1.
    if (cancelButtonTitle) {
        m_buttons.push_back(*cancelButtonTitle);
        m_cancel = 0;
    }
    for (auto& t : otherButtonTitles) m_buttons.push_back(std::move(t));
}

// Gives -1 when there is no other button: with a lone cancel button, first is 1 and the count is
// 1, so the test fails.
long AlertView::firstOtherButtonIndex() const
{
    long first = m_cancel == 0 ? 1 : 0;
    return first < numberOfButtons() ? first : -1;
}

// Discards the present fields with their text and makes new ones. The box is not rebuilt here, so
// the style has to be set before the alert is shown.
void AlertView::setAlertViewStyle(AlertViewStyle style)
{
    m_style = style;
    m_fields.clear();
    int count = style == AlertViewStyle::Default ? 0 : style == AlertViewStyle::LoginAndPasswordInput ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        auto f = std::make_shared<TextField>(Rect(0, 0, kAlertWidth - 2 * kPadding, kFieldHeight));
        f->setBorderStyle(TextBorderStyle::Line);
        // In the login style the first field is readable and the second, at index 1, hides its
        // text.
        bool secure = style == AlertViewStyle::SecureTextInput || (style == AlertViewStyle::LoginAndPasswordInput && i == 1);
        f->setSecureTextEntry(secure);
        m_fields.push_back(f);
    }
}

TextField* AlertView::textFieldAtIndex(long index) const
{
    return index >= 0 && index < static_cast<long>(m_fields.size()) ? m_fields[static_cast<size_t>(index)].get() : nullptr;
}

void AlertView::show() { showPanel(); }

void AlertView::buildContent(View& box, double width)
{
    double y = addTexts(box, width, m_title, m_message, true, m_fields);
    // The panel owns the box, the box its buttons, and the buttons this callback. A strong
    // reference here would close that circle and keep the alert from being freed.
    std::weak_ptr<Responder> weak = weak_from_this();
    addButtons(box, y + kPadding, width, m_buttons, [weak](long i) {
        if (auto self = std::static_pointer_cast<AlertView>(weak.lock())) self->clickButtonAtIndex(i);
    });
}

void AlertView::willPresent()
{
    if (auto* d = delegate()) d->willPresentAlertView(*this);
}

void AlertView::didPresent()
{
    // Focus moves first, so the delegate's did-present call comes after the first field has been
    // asked to take it.
    if (!m_fields.empty()) m_fields.front()->becomeFirstResponder();
    if (auto* d = delegate()) d->didPresentAlertView(*this);
}

void AlertView::clicked(long index)
{
    if (auto* d = delegate()) d->alertView_clickedButtonAtIndex(*this, index);
}

void AlertView::willDismiss(long index)
{
    if (auto* d = delegate()) d->alertView_willDismissWithButtonIndex(*this, index);
}

void AlertView::didDismiss(long index)
{
    if (auto* d = delegate()) d->alertView_didDismissWithButtonIndex(*this, index);
}

void AlertView::describe(Description& d) const
{
    AlertPanel::describe(d);
    if (!m_message.empty()) d.add("message", quoted(m_message));
    d.add("kind", "alert-view");
}

// --- ActionSheet --------------------------------------------------------------------------------

ActionSheet::ActionSheet(std::string title, ActionSheetDelegate* delegate, std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : AlertPanel(std::move(title), true), m_delegate(delegate)
{
    // With "Delete", others "Copy" and "Move", and "Cancel", the numbers are 0, 1, 2 and 3, the
    // first other being 1 and the cancel index 3. A kind that is not given keeps its index of -1.
    if (destructiveButtonTitle) {
        m_destructive = 0;
        m_buttons.push_back(*destructiveButtonTitle);
    }
    if (!otherButtonTitles.empty()) m_firstOther = static_cast<long>(m_buttons.size());
    for (auto& t : otherButtonTitles) m_buttons.push_back(std::move(t));
    if (cancelButtonTitle) {
        m_cancel = static_cast<long>(m_buttons.size());
        m_buttons.push_back(*cancelButtonTitle);
    }
}

void ActionSheet::showInView(View*) { showPanel(); }

void ActionSheet::buildContent(View& box, double width)
{
    // Without a title the buttons begin at the box's top edge; with one they begin at 22 + 24 =
    // 46.
    double y = 0;
    if (!m_title.empty()) {
        box.addSubview(textLabel(m_title, kPadding, width, false));
        y = kTextLineHeight + 2 * kPadding;
    }
    std::vector<AlertActionStyle> styles(m_buttons.size(), AlertActionStyle::Default);
    // Both indexes are checked before use: -1 means there is no such button, and the cancel index
    // can be set to any number from outside. If the two were equal, the cancel style would win,
    // being written last.
    if (m_destructive >= 0 && static_cast<size_t>(m_destructive) < styles.size())
        styles[static_cast<size_t>(m_destructive)] = AlertActionStyle::Destructive;
    if (m_cancel >= 0 && static_cast<size_t>(m_cancel) < styles.size())
        styles[static_cast<size_t>(m_cancel)] = AlertActionStyle::Cancel;
    std::weak_ptr<Responder> weak = weak_from_this();
    addButtons(
        box, y, width, m_buttons,
        [weak](long i) {
            if (auto self = std::static_pointer_cast<ActionSheet>(weak.lock())) self->clickButtonAtIndex(i);
        },
        styles);
}

void ActionSheet::touchesEnded(const TouchSet& touches, Event*)
{
    if (touches.empty() || !m_box) return;
    // The point is taken in the panel's own coordinates because the box's frame is expressed in
    // them. Only the first touch is looked at, and a sheet without a cancel button stays up.
    Point p = touches.front()->locationInView(this);
    if (!m_box->frame().contains(p) && m_cancel >= 0) clickButtonAtIndex(m_cancel);
}

void ActionSheet::clicked(long index)
{
    if (auto* d = delegate()) d->actionSheet_clickedButtonAtIndex(*this, index);
}

void ActionSheet::willDismiss(long index)
{
    if (auto* d = delegate()) d->actionSheet_willDismissWithButtonIndex(*this, index);
}

void ActionSheet::didDismiss(long index)
{
    if (auto* d = delegate()) d->actionSheet_didDismissWithButtonIndex(*this, index);
}

// --- AlertController ---------------------------------------------------------------------------

std::shared_ptr<AlertAction> AlertAction::actionWithTitle(std::string title, AlertActionStyle style, Handler handler)
{
    auto a = std::make_shared<AlertAction>();
    a->m_title = std::move(title);
    a->m_style = style;
    a->m_handler = std::move(handler);
    return a;
}

AlertController::AlertController(std::string title, std::string message, AlertControllerStyle style)
    : m_message(std::move(message)), m_style(style)
{
    // The title is kept by the base class, so the layout and the dump read it through title().
    ViewController::setTitle(std::move(title));
    // Presented over the full screen, so that the screen beneath still shows through the dimmed
    // root view.
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
}

// A null action is ignored, and a second cancel action leaves the list unchanged. Buttons are made
// from this list when the view loads, so actions have to be added before that.
void AlertController::addAction(std::shared_ptr<AlertAction> action)
{
    if (!action) return;
    if (action->style() == AlertActionStyle::Cancel &&
        std::any_of(m_actions.begin(), m_actions.end(), [](const auto& a) { return a->style() == AlertActionStyle::Cancel; })) {
        detail::fault("an alert controller can only have one action with the cancel style");
        return;
    }
    m_actions.push_back(std::move(action));
}

void AlertController::addTextFieldWithConfigurationHandler(std::function<void(TextField&)> configure)
{
    if (m_style != AlertControllerStyle::Alert) {
        detail::fault("text fields can only be added to an alert controller of the alert style");
        return;
    }
    auto f = std::make_shared<TextField>(Rect(0, 0, kAlertWidth - 2 * kPadding, kFieldHeight));
    f->setBorderStyle(TextBorderStyle::Line);
    // Runs right away, while the field is being added and not when the alert appears. The field is
    // already created and bordered, so the handler can override both settings and text; an empty
    // handler is skipped.
    if (configure) configure(*f);
    m_fields.push_back(f);
}

void AlertController::loadView()
{
    Rect screen = Screen::bounds();
    auto root = std::make_shared<View>(screen);
    root->setBackgroundColor(Color::colorWithWhite(0, kDimmingAlpha));
    bool sheet = m_style == AlertControllerStyle::ActionSheet;
    double width = sheet ? screen.width() : kAlertWidth;
    auto box = std::make_shared<View>(Rect(0, 0, width, 0));
    box->setBackgroundColor(Color::colorWithWhite(0.97, 1));
    box->setFoldedInDumps(true);
    double y = addTexts(*box, width, title(), m_message, !sheet, m_fields);
    // Titles and styles are filled in step with the actions, so button i belongs to action i and
    // tapAction() can use the number directly.
    std::vector<std::string> titles;
    std::vector<AlertActionStyle> styles;
    for (auto& a : m_actions) {
        titles.push_back(a->title());
        styles.push_back(a->style());
    }
    std::weak_ptr<Responder> weak = weak_from_this();
    y = addButtons(
        *box, y + kPadding, width, titles,
        [weak](long i) {
            if (auto self = std::static_pointer_cast<AlertController>(weak.lock())) self->tapAction(static_cast<size_t>(i));
        },
        styles);
    // The buttons come last, so the bottom edge they return is the box's height. With title,
    // message, one field and two buttons that is 94 + 12 + 88 = 194.
    box->setFrame(boxFrame(Size{width, y}, sheet));
    root->addSubview(box);
    // Held weakly, as the view tree owns the box; the keyboard callback below does nothing once
    // the box is gone.
    m_box = box;
    followKeyboard<AlertController>(std::static_pointer_cast<AlertController>(shared_from_this()),
                                    [](AlertController& alert) {
                                        if (auto b = alert.m_box.lock())
                                            b->setFrame(boxFrame(b->frame().size,
                                                                 alert.m_style == AlertControllerStyle::ActionSheet));
                                    });
    // A tap on the dimmed area beside the box.
    std::weak_ptr<View> weakBox = box;
    // The root view owns the recognizer, so both the controller and the box are captured weakly to
    // avoid a reference cycle.
    auto outside = std::make_shared<TapGestureRecognizer>([weak, weakBox](GestureRecognizer& r) {
        auto self = std::static_pointer_cast<AlertController>(weak.lock());
        auto b = weakBox.lock();
        if (!self || !b || r.state() != GestureRecognizer::State::Ended) return;
        // The box's frame is in its superview's coordinates, so the tap is converted to the same
        // ones before the test.
        if (b->frame().contains(r.locationInView(b->superview()))) return;
        self->tapOutside();
    });
    outside->setBuiltIn(true);
    root->addGestureRecognizer(outside);
    setView(root);
}

void AlertController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // Takes focus only when nothing else has it, so a field that was focused earlier keeps it.
    if (!m_fields.empty() && !Responder::firstResponder()) m_fields.front()->becomeFirstResponder();
}

void AlertController::tapAction(size_t index)
{
    // The flag turns away a second tap that arrives while the dismissal is under way; otherwise a
    // handler could run twice.
    if (index >= m_actions.size() || m_dismissing) return;
    auto action = m_actions[index];
    // A disabled action leaves the alert up and does not set the flag, so other actions still
    // work.
    if (!action->isEnabled()) return;
    m_dismissing = true;
    auto keep = std::static_pointer_cast<AlertController>(shared_from_this());
    resignCurrentFirstResponder();
    // The closure holds the controller and the action, so both last until the handler has run,
    // even if the presenter lets go of the alert first.
    dismissViewControllerAnimated(true, [keep, action] {
        if (action->m_handler) action->m_handler(*action);
    });
}

void AlertController::tapOutside()
{
    // An alert ignores taps beside its box; the recognizer is installed for both styles, so the
    // choice is made here.
    if (m_style != AlertControllerStyle::ActionSheet) return;
    // addAction() admits at most one cancel action, so the first match is the only one. With none,
    // the sheet stays up.
    for (size_t i = 0; i < m_actions.size(); ++i)
        if (m_actions[i]->style() == AlertActionStyle::Cancel) {
            tapAction(i);
            return;
        }
}

void AlertController::describe(Description& d) const
{
    d.setText(title());
    if (!m_message.empty()) d.add("message", quoted(m_message));
    d.add("kind", m_style == AlertControllerStyle::Alert ? "alert" : "action-sheet");
    // Indexed by the numeric value of AlertActionStyle, so the order must match the enum, and a
    // new style needs an entry here. A destructive "Delete" is dumped as "Delete"(destructive), a
    // default action as its title alone.
    static const char* kStyles[] = {"", "cancel", "destructive"};
    for (size_t i = 0; i < m_actions.size(); ++i) {
        std::string v = quoted(m_actions[i]->title());
        if (m_actions[i]->style() != AlertActionStyle::Default) v += "(" + std::string(kStyles[static_cast<int>(m_actions[i]->style())]) + ")";
        d.add("[" + std::to_string(i) + "]", v);
    }
}

}  // namespace talvo::platform::ui
