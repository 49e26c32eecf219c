/*
 * Keeps the first responder and the on-screen keyboard's state in one process-wide record, and
 * implements the editable text controls on top of it. Focus changes reach setFirstResponderRaw,
 * which decides from the responder's type whether the keyboard moves and posts the notifications.
 * Keystrokes, deletions and pastes funnel into each control's replace, which asks the delegate
 * first, edits the UTF-8 bytes and then reports the change. Setting text from code or clearing a
 * field bypasses that path. Focus has to be gained before typing has any effect.
 */
#include "platform/ui/TextInput.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowInternal.h"

namespace talvo::platform::ui {

namespace fd = foundation;

namespace {

// The bullet a hidden entry shows for each character in dumps.
constexpr const char* kSecureBullet = "\xe2\x80\xa2";

struct InputState {
    Responder* first = nullptr;
    bool keyboard = false;
    bool hold = false;  // a responder hands over to another: no keyboard move
    // Counts keyboard moves, so that a delayed did-notification can tell whether a newer move has
    // replaced its own.
    uint64_t serial = 0;
};

InputState& inputState()
{
    static InputState s;
    return s;
}

// On a 320 by 480 screen this is y = 480 - 216 = 264; the hidden frame has the same size but
// starts at y = 480, just below the edge.
Rect keyboardShownFrame()
{
    Rect screen = Screen::bounds();
    return {0, screen.height() - Keyboard::kHeight, screen.width(), Keyboard::kHeight};
}

Rect keyboardHiddenFrame()
{
    Rect screen = Screen::bounds();
    return {0, screen.height(), screen.width(), Keyboard::kHeight};
}

fd::Value keyboardInfo(const Rect& begin, const Rect& end)
{
    fd::Value info;
    info.set(kKeyboardFrameBeginUserInfoKey, rectValue(begin));
    info.set(kKeyboardFrameEndUserInfoKey, rectValue(end));
    // The bounds carry only the size, with the origin at zero, unlike the two frames, which are in
    // screen coordinates.
    info.set(kKeyboardBoundsUserInfoKey, rectValue(Rect(0, 0, end.width(), end.height())));
    info.set(kKeyboardAnimationDurationUserInfoKey, Keyboard::kAnimationDuration);
    info.set(kKeyboardAnimationCurveUserInfoKey, Keyboard::kAnimationCurve);
    return info;
}

void moveKeyboard(bool show)
{
    InputState& s = inputState();
    if (s.keyboard == show) return;
    // Set before anything is posted, so observers that ask Keyboard::isVisible() or frame() during
    // a will-notification already get the final state, not the animated one.
    s.keyboard = show;
    Rect begin = show ? keyboardHiddenFrame() : keyboardShownFrame();
    Rect end = show ? keyboardShownFrame() : keyboardHiddenFrame();
    fd::Value info = keyboardInfo(begin, end);
    auto& center = fd::NotificationCenter::defaultCenter();
    center.post(kKeyboardWillChangeFrameNotification, fd::Value(), info);
    center.post(show ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, fd::Value(), info);
    // Example: a show takes serial 1 and a hide 0.1 s later takes serial 2. At 0.25 s the first
    // callback finds 2 instead of 1 and posts nothing; at 0.35 s the second posts the did-hide
    // pair.
    uint64_t serial = ++s.serial;
    fd::dispatchAfterMain(Keyboard::kAnimationDuration, [show, info, serial] {
        if (inputState().serial != serial) return;
        auto& c = fd::NotificationCenter::defaultCenter();
        c.post(kKeyboardDidChangeFrameNotification, fd::Value(), info);
        c.post(show ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, fd::Value(), info);
    });
}

// Cuts out the character starting at byte i and moves i past it. Bytes of the form 10xxxxxx
// continue a character, so "ñ" (c3 b1) gives a length of 2. At least one byte is consumed even in
// malformed text, which guarantees that the callers' loops end. i must be below text.size().
std::string utf8Char(const std::string& text, size_t& i)
{
    size_t len = 1;
    while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xc0) == 0x80) ++len;
    std::string c = text.substr(i, len);
    i += len;
    return c;
}

}  // namespace

namespace detail {

Responder* firstResponderRaw() { return inputState().first; }

void setFirstResponderRaw(Responder* responder)
{
    inputState().first = responder;
    // A null responder also fails the cast, so losing focus hides the keyboard. Moving between two
    // key inputs asks for the state it already has, and moveKeyboard returns without posting.
    bool wantsKeyboard = dynamic_cast<KeyInput*>(responder) != nullptr;
    if (!inputState().hold) moveKeyboard(wantsKeyboard);
    markTreeChanged();
}

// Releasing the hold does not move the keyboard by itself; it catches up at the next
// setFirstResponderRaw call made with the hold off.
void holdKeyboard(bool hold) { inputState().hold = hold; }

// Drops the state silently: no responder is told to resign and no notification is posted.
void resetTextInput() { inputState() = InputState{}; }

}  // namespace detail

fd::Value rectValue(const Rect& r)
{
    return fd::Value::dictionary({{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}});
}

std::optional<Rect> rectFromValue(const fd::Value& v)
{
    if (!v.isDictionary()) return std::nullopt;
    return Rect(v["x"].doubleValue(), v["y"].doubleValue(), v["width"].doubleValue(), v["height"].doubleValue());
}

bool Keyboard::isVisible() { return inputState().keyboard; }
Rect Keyboard::frame() { return isVisible() ? keyboardShownFrame() : Rect(); }

void resignCurrentFirstResponder()
{
    // The delegate may refuse, in which case the responder keeps focus; the result is not
    // reported.
    if (Responder* r = Responder::firstResponder()) r->resignFirstResponder();
}

// --- TextField ---------------------------------------------------------------------------

TextField::TextField(Rect frame) : Control(frame) { setOpaque(false); }

void TextField::setText(std::string text)
{
    m_text = std::move(text);
    setNeedsDisplay();
}

void TextField::setLeftView(std::shared_ptr<View> view)
{
    // The old view is removed only if it is still a child of this field, since it may have been
    // moved to another parent meanwhile.
    if (m_leftView && m_leftView->superview() == this) m_leftView->removeFromSuperview();
    m_leftView = std::move(view);
    if (m_leftView) addSubview(m_leftView);
}

bool TextField::showsClearButton() const
{
    switch (m_clearMode) {
    case TextFieldViewMode::Always: return !m_text.empty();
    case TextFieldViewMode::WhileEditing: return m_editing && !m_text.empty();
    case TextFieldViewMode::UnlessEditing: return !m_editing && !m_text.empty();
    default: return false;
    }
}

bool TextField::canBecomeFirstResponder() const { return isEnabled(); }

bool TextField::becomeFirstResponder()
{
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Holds the field alive while delegates, actions and observers run, as any of them may drop
    // the last other reference. The field must therefore be owned by a shared_ptr.
    auto keep = shared_from_this();
    if (auto* d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!Responder::becomeFirstResponder()) return false;
    m_editing = true;
    // This clearing asks no delegate and sends no changed event; it happens before
    // textFieldDidBeginEditing, which sees the empty text.
    if (m_clearsOnBegin) m_text.clear();
    if (auto* d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(kControlEventEditingDidBegin);
    fd::NotificationCenter::defaultCenter().post(kTextFieldTextDidBeginEditingNotification);
    return true;
}

bool TextField::resignFirstResponder()
{
    if (!isFirstResponder()) return true;
    auto keep = shared_from_this();
    // A refusal leaves the field first responder and still editing. The delegate is fetched again
    // below because this call may have replaced it.
    if (auto* d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
    if (!Responder::resignFirstResponder()) return false;
    m_editing = false;
    if (auto* d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(kControlEventEditingDidEnd);
    fd::NotificationCenter::defaultCenter().post(kTextFieldTextDidEndEditingNotification);
    return true;
}

bool TextField::canPerformAction(const std::string& action, Responder*) const
{
    if (action == "paste:") return m_editing;
    // Secure text can't be copied or cut out, though selecting it is still offered.
    if (action == "copy:" || action == "cut:") return !m_secure && !m_text.empty();
    if (action == "select:" || action == "selectAll:") return !m_text.empty();
    return false;
}

// The single path for typed, deleted and pasted text. The range counts bytes, and its location
// must not exceed the text's size, or std::string::replace throws. The delegate is asked while the
// old text is still in place; a refusal changes nothing and sends no event.
bool TextField::replace(Range range, const std::string& replacement)
{
    if (auto* d = delegate(); d && !d->textField(*this, range, replacement)) return false;
    m_text.replace(range.location, range.length, replacement);
    sendActionsForControlEvents(kControlEventEditingChanged);
    fd::NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification);
    setNeedsDisplay();
    return true;
}

void TextField::insertText(const std::string& text)
{
    if (!m_editing) return;
    auto keep = shared_from_this();
    for (size_t i = 0; i < text.size();) {
        std::string c = utf8Char(text, i);
        // The end is read again for each character, because the delegate may refuse one or alter
        // the text. Typing "añ" into an empty field asks for {0, 0} with "a", then {1, 0} with
        // "ñ", and leaves 3 bytes.
        replace({m_text.size(), 0}, c);
    }
}

void TextField::deleteBackward()
{
    if (!m_editing || m_text.empty()) return;
    // Removes a whole character, not a byte: for "añ" the start is 1 and the range is {1, 2}.
    size_t start = utf8LastCharacterStart(m_text);
    replace({start, m_text.size() - start}, "");
}

void TextField::returnKey()
{
    if (!m_editing) return;
    auto keep = shared_from_this();
    bool proceed = true;
    if (auto* d = delegate()) proceed = d->textFieldShouldReturn(*this);
    // Return ends editing only when some action is registered for this event; otherwise the field
    // keeps focus. The action runs before the resignation, so its handler still finds the field
    // editing.
    if (proceed && hasActionsForEvents(kControlEventEditingDidEndOnExit)) {
        sendActionsForControlEvents(kControlEventEditingDidEndOnExit);
        resignFirstResponder();
    }
}

void TextField::clear()
{
    if (auto* d = delegate(); d && !d->textFieldShouldClear(*this)) return;
    m_text.clear();
    sendActionsForControlEvents(kControlEventEditingChanged);
    fd::NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification);
}

bool TextField::paste(const std::string& text)
{
    if (!canPerformAction("paste:", nullptr)) return false;
    // The pasted text goes in as one replacement, so the delegate accepts or refuses it whole,
    // unlike insertText.
    return replace({m_text.size(), 0}, text);
}

void TextField::touchesEnded(const TouchSet& touches, Event* event)
{
    Control::touchesEnded(touches, event);
    if (isEnabled() && isTouchInside()) becomeFirstResponder();
}

void TextField::describe(Description& d) const
{
    Control::describe(d);
    if (m_secure) {
        std::string bullets;
        // One bullet per character rather than per byte, so "añ" shows two.
        for (size_t i = 0; i < utf8CharacterCount(m_text); ++i) bullets += kSecureBullet;
        d.setText(bullets);
        d.states.push_back("secure");
    } else {
        d.setText(m_text);
    }
    if (!m_placeholder.empty()) d.add("placeholder", "\"" + m_placeholder + "\"");
    if (m_editing) d.states.push_back("editing");
    if (m_returnKey != ReturnKeyType::Default) d.add("return", std::to_string(static_cast<int>(m_returnKey)));
    d.touchable = isEnabled();
}

// --- TextView ------------------------------------------------------------------------------

TextView::TextView(Rect frame) : ScrollView(frame) { setBackgroundColor(Color::whiteColor()); }

void TextView::setText(std::string text)
{
    m_text = std::move(text);
    setNeedsDisplay();
}

void TextView::setEditable(bool on)
{
    // Cleared before resigning, so delegate callbacks during the resignation already see the view
    // as read-only.
    m_editable = on;
    if (!on && isFirstResponder()) resignFirstResponder();
}

// The delegate is kept twice: the base class gets it for scrolling, and the typed reference serves
// the text callbacks without a downcast.
void TextView::setDelegate(TextViewDelegate* delegate)
{
    m_textDelegate = delegate;
    ScrollView::setDelegate(delegate);
}

// There is no separate editing flag as in TextField: being first responder is what counts as
// editing, here and in the typing methods.
bool TextView::becomeFirstResponder()
{
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto keep = shared_from_this();
    if (auto* d = textDelegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
    if (!Responder::becomeFirstResponder()) return false;
    if (auto* d = textDelegate()) d->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder()
{
    if (!isFirstResponder()) return true;
    auto keep = shared_from_this();
    if (auto* d = textDelegate(); d && !d->textViewShouldEndEditing(*this)) return false;
    if (!Responder::resignFirstResponder()) return false;
    if (auto* d = textDelegate()) d->textViewDidEndEditing(*this);
    return true;
}

bool TextView::replace(Range range, const std::string& replacement)
{
    if (auto* d = textDelegate(); d && !d->textView(*this, range, replacement)) return false;
    m_text.replace(range.location, range.length, replacement);
    // Changes are reported to the delegate first and then to observers; a text view sends no
    // control events.
    if (auto* d = textDelegate()) d->textViewDidChange(*this);
    fd::NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification);
    return true;
}

void TextView::insertText(const std::string& text)
{
    if (!isFirstResponder()) return;
    auto keep = shared_from_this();
    for (size_t i = 0; i < text.size();) replace({m_text.size(), 0}, utf8Char(text, i));
}

void TextView::deleteBackward()
{
    if (!isFirstResponder() || m_text.empty()) return;
    size_t start = utf8LastCharacterStart(m_text);
    replace({start, m_text.size() - start}, "");
}

void TextView::touchesEnded(const TouchSet& touches, Event* event)
{
    // An editable view takes focus on any ended touch, without testing whether it ended inside;
    // only a read-only view passes the touch on to the scroll view.
    if (m_editable) {
        becomeFirstResponder();
        return;
    }
    ScrollView::touchesEnded(touches, event);
}

void TextView::describe(Description& d) const
{
    ScrollView::describe(d);
    d.setText(m_text);
    if (isFirstResponder()) d.states.push_back("editing");
    // Only ever raises the flag; a read-only view keeps whatever ScrollView::describe chose.
    if (m_editable) d.touchable = true;
}

}  // namespace talvo::platform::ui
