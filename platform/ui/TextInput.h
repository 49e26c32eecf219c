// Text entry: text fields, text views and the virtual keyboard.
//
// The keyboard shows when a text field or an editable text view becomes
// the first responder and hides when none is. Showing posts, at once,
// will-change-frame and will-show, and 0.25 s later (the keyboard's
// animation) did-change-frame and did-show; hiding likewise with
// will-hide and did-hide. The user information carries the frames (rects,
// see rectValue) under the platform's keys: the keyboard is 216 points high
// along the bottom of the screen.
//
// Typing goes through the delegate one character at a time, at the end of
// the text (a person's keystrokes); a deletion removes the last character.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"

namespace talvo::platform::ui {

inline constexpr char kKeyboardWillShowNotification[] = "UIKeyboardWillShowNotification";
inline constexpr char kKeyboardDidShowNotification[] = "UIKeyboardDidShowNotification";
inline constexpr char kKeyboardWillHideNotification[] = "UIKeyboardWillHideNotification";
inline constexpr char kKeyboardDidHideNotification[] = "UIKeyboardDidHideNotification";
inline constexpr char kKeyboardWillChangeFrameNotification[] = "UIKeyboardWillChangeFrameNotification";
inline constexpr char kKeyboardDidChangeFrameNotification[] = "UIKeyboardDidChangeFrameNotification";
inline constexpr char kKeyboardFrameBeginUserInfoKey[] = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr char kKeyboardFrameEndUserInfoKey[] = "UIKeyboardFrameEndUserInfoKey";
inline constexpr char kKeyboardBoundsUserInfoKey[] = "UIKeyboardBoundsUserInfoKey";
inline constexpr char kKeyboardAnimationDurationUserInfoKey[] = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr char kKeyboardAnimationCurveUserInfoKey[] = "UIKeyboardAnimationCurveUserInfoKey";
inline constexpr char kTextFieldTextDidBeginEditingNotification[] = "UITextFieldTextDidBeginEditingNotification";
inline constexpr char kTextFieldTextDidChangeNotification[] = "UITextFieldTextDidChangeNotification";
inline constexpr char kTextFieldTextDidEndEditingNotification[] = "UITextFieldTextDidEndEditingNotification";
inline constexpr char kTextViewTextDidChangeNotification[] = "UITextViewTextDidChangeNotification";

// A rectangle as notification user information carries it: a dictionary
// with "x", "y", "width" and "height".
foundation::Value rectValue(const Rect& r);
std::optional<Rect> rectFromValue(const foundation::Value& v);

class Keyboard {
public:
    static constexpr double kHeight = 216;
    static constexpr double kAnimationDuration = 0.25;
    static constexpr int kAnimationCurve = 7;
    static bool isVisible();
    // In screen coordinates (empty while hidden).
    static Rect frame();
};

// Takes keystrokes (text fields and text views).
class KeyInput {
public:
    virtual ~KeyInput() = default;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    // The return key.
    virtual void returnKey() = 0;
};

enum class ReturnKeyType { Default = 0, Go = 1, Google = 2, Join = 3, Next = 4, Route = 5, Search = 6, Send = 7, Yahoo = 8, Done = 9, EmergencyCall = 10 };
enum class KeyboardType { Default = 0, ASCIICapable = 1, NumbersAndPunctuation = 2, URL = 3, NumberPad = 4, PhonePad = 5, NamePhonePad = 6, EmailAddress = 7, DecimalPad = 8 };
enum class TextFieldViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };
enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class TextAutocapitalizationType { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };

class TextField;

// Every operation is optional.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // Whether the characters in the range (UTF-8 bytes) may be replaced.
    virtual bool textField(TextField&, Range, const std::string& /*replacement*/) { return true; }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control, public KeyInput {
public:
    explicit TextField(Rect frame = {});

    const std::string& text() const { return m_text; }
    // From code: no delegate question, no event.
    void setText(std::string text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string text) { m_placeholder = std::move(text); }
    const Font& font() const { return m_font; }
    void setFont(const Font& font) { m_font = font; }
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color) { m_textColor = color; }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment a) { m_alignment = a; }
    TextBorderStyle borderStyle() const { return m_border; }
    void setBorderStyle(TextBorderStyle style) { m_border = style; }
    TextFieldViewMode clearButtonMode() const { return m_clearMode; }
    void setClearButtonMode(TextFieldViewMode mode) { m_clearMode = mode; }
    bool clearsOnBeginEditing() const { return m_clearsOnBegin; }
    void setClearsOnBeginEditing(bool on) { m_clearsOnBegin = on; }
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool on) { m_secure = on; }
    ReturnKeyType returnKeyType() const { return m_returnKey; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKey = type; }
    KeyboardType keyboardType() const { return m_keyboard; }
    void setKeyboardType(KeyboardType type) { m_keyboard = type; }
    TextAutocapitalizationType autocapitalizationType() const { return m_capitalization; }
    void setAutocapitalizationType(TextAutocapitalizationType type) { m_capitalization = type; }
    bool adjustsFontSizeToFitWidth() const { return m_shrink; }
    void setAdjustsFontSizeToFitWidth(bool on) { m_shrink = on; }
    const std::shared_ptr<View>& leftView() const { return m_leftView; }
    void setLeftView(std::shared_ptr<View> view);
    TextFieldViewMode leftViewMode() const { return m_leftMode; }
    void setLeftViewMode(TextFieldViewMode mode) { m_leftMode = mode; }
    void setDelegate(TextFieldDelegate* delegate) { m_delegate = delegate; }
    TextFieldDelegate* delegate() const { return m_delegate.get(); }
    bool isEditing() const { return m_editing; }
    // Whether the clear button shows now.
    bool showsClearButton() const;

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // Edit menu: paste while editing, copy and cut of visible text.
    bool canPerformAction(const std::string& action, Responder* sender) const override;

    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKey() override;
    // The clear button.
    void clear();
    // Pastes the text (when the edit menu offers "paste:").
    bool paste(const std::string& text);

    void touchesEnded(const TouchSet& touches, Event* event) override;
    void describe(Description& d) const override;

private:
    bool replace(Range range, const std::string& replacement);
    std::string m_text;
    std::string m_placeholder;
    Font m_font = Font::systemFontOfSize(Font::kDefaultSize);
    Color m_textColor = Color::blackColor();
    TextAlignment m_alignment = TextAlignment::Left;
    TextBorderStyle m_border = TextBorderStyle::None;
    TextFieldViewMode m_clearMode = TextFieldViewMode::Never;
    bool m_clearsOnBegin = false;
    bool m_secure = false;
    ReturnKeyType m_returnKey = ReturnKeyType::Default;
    KeyboardType m_keyboard = KeyboardType::Default;
    TextAutocapitalizationType m_capitalization = TextAutocapitalizationType::Sentences;
    bool m_shrink = false;
    std::shared_ptr<View> m_leftView;
    TextFieldViewMode m_leftMode = TextFieldViewMode::Never;
    WeakRef<TextFieldDelegate> m_delegate;
    bool m_editing = false;
};

class TextView;

// Every operation is optional.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    virtual bool textView(TextView&, Range, const std::string& /*replacement*/) { return true; }
    virtual void textViewDidChange(TextView&) {}
};

class TextView : public ScrollView, public KeyInput {
public:
    explicit TextView(Rect frame = {});

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Font& font() const { return m_font; }
    void setFont(const Font& font) { m_font = font; }
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color) { m_textColor = color; }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment a) { m_alignment = a; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool on);
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool on) { m_selectable = on; }
    void setDelegate(TextViewDelegate* delegate);
    TextViewDelegate* textDelegate() const { return m_textDelegate.get(); }

    bool canBecomeFirstResponder() const override { return m_editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKey() override { insertText("\n"); }

    void touchesEnded(const TouchSet& touches, Event* event) override;
    void describe(Description& d) const override;

private:
    bool replace(Range range, const std::string& replacement);
    std::string m_text;
    Font m_font = Font::systemFontOfSize(12);
    Color m_textColor = Color::blackColor();
    TextAlignment m_alignment = TextAlignment::Left;
    bool m_editable = true;
    bool m_selectable = true;
    WeakRef<TextViewDelegate> m_textDelegate;
};

// Resigns whatever is the first responder (the platform's resign action
// sent to no particular target).
void resignCurrentFirstResponder();

}  // namespace talvo::platform::ui
