// Controls and the plain views most screens are made of: the control base
// (touch tracking, states, actions by event), buttons, labels and image
// views.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/View.h"

namespace talvo::platform::ui {

class Touch;

// Each event is one bit, so a target can register for several with | and one send can carry
// several at once.
enum ControlEvents : unsigned {
    kControlEventTouchDown = 1u << 0,
    kControlEventTouchDownRepeat = 1u << 1,
    kControlEventTouchDragInside = 1u << 2,
    kControlEventTouchDragOutside = 1u << 3,
    kControlEventTouchDragEnter = 1u << 4,
    kControlEventTouchDragExit = 1u << 5,
    kControlEventTouchUpInside = 1u << 6,
    kControlEventTouchUpOutside = 1u << 7,
    kControlEventTouchCancel = 1u << 8,
    kControlEventValueChanged = 1u << 12,
    kControlEventEditingDidBegin = 1u << 16,
    kControlEventEditingChanged = 1u << 17,
    kControlEventEditingDidEnd = 1u << 18,
    kControlEventEditingDidEndOnExit = 1u << 19,
    // Covers bits 0 to 11, so value-changed (bit 12) and the editing events are not part of it.
    kControlEventAllTouchEvents = 0x0fffu,
    kControlEventAllEvents = 0xffffffffu,
};

// Bits that combine into the state of a control. Normal is 0, the absence of the others, so it has
// to be compared with == and cannot be tested with &.
enum ControlState : unsigned {
    kControlStateNormal = 0,
    kControlStateHighlighted = 1,
    kControlStateDisabled = 2,
    kControlStateSelected = 4,
};

enum class ContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };
enum class ContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3 };

// Base for views that react to touches. It must be held by a shared_ptr before events are sent,
// because sending takes a reference to the control itself.
class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    explicit Control(Rect frame = {});

    // The platform's target and action: the action (which holds its
    // target) runs for each of the events. Returns a number for removal.
    int addTarget(Action action, unsigned events);
    // Takes the number that addTarget returned. It may be called from within an action; a round of
    // events already under way is not changed by it.
    void removeTarget(int number);
    void removeAllTargets();
    bool hasActionsForEvents(unsigned events) const;
    // Runs the actions of these events now, in the order they were added.
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return m_enabled; }
    // The state setters are virtual so that a subclass can update its look whenever the touch
    // handlers change the state. An override should call the base version, which stores the flag
    // that state() reads.
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    unsigned state() const;
    // True from an accepted begin until the touch ends or is cancelled, or until the continue hook
    // answers false.
    bool isTracking() const { return m_tracking; }
    // Includes the tracking margin, so it can be true for a touch beyond the visible bounds.
    bool isTouchInside() const { return m_touchInside; }

    ContentVerticalAlignment contentVerticalAlignment() const { return m_vertical; }
    void setContentVerticalAlignment(ContentVerticalAlignment a) { m_vertical = a; }
    ContentHorizontalAlignment contentHorizontalAlignment() const { return m_horizontal; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a) { m_horizontal = a; }

    // Tracking a touch; subclasses refine these. Answering false from begin
    // or continue stops the tracking.
    virtual bool beginTrackingWithTouch(const Touch& touch, Event* event);
    virtual bool continueTrackingWithTouch(const Touch& touch, Event* event);
    // Called only if tracking is still on when the touch is lifted. The touch may be outside the
    // control, so an override has to test the position itself.
    virtual void endTrackingWithTouch(const Touch& touch, Event* event);
    virtual void cancelTrackingWithEvent(Event* event);

    // The handlers drive the flags, hooks and events in a fixed order. A subclass that overrides
    // one without calling the base version loses all three for that stage.
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;

    void describe(Description& d) const override;

    // How far outside its bounds a tracked touch still counts as inside.
    static constexpr double kTrackingMargin = 70;

private:
    // One registration. The mask may hold several events, and a send that matches more than one of
    // them still runs the action once.
    struct Target {
        int number;
        unsigned events;
        Action action;
    };
    // Kept in the order of registration, which is also the order the actions run in.
    std::vector<Target> m_targets;
    int m_nextNumber = 1;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_touchInside = false;
    ContentVerticalAlignment m_vertical = ContentVerticalAlignment::Center;
    ContentHorizontalAlignment m_horizontal = ContentHorizontalAlignment::Center;
};

enum class LineBreakMode { WordWrap = 0, CharWrap = 1, Clip = 2, TruncatingHead = 3, TruncatingTail = 4, TruncatingMiddle = 5 };

// Shows text in one font and colour. The font size and the line breaks are not stored but derived
// from the text, bounds and settings on each request, so there is no cached layout to invalidate.
class Label : public View {
public:
    explicit Label(Rect frame = {});

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color) { m_textColor = color; }
    const Color& highlightedTextColor() const { return m_highlightedTextColor; }
    // A clear colour, the default, means that highlighted text keeps the normal colour.
    void setHighlightedTextColor(const Color& color) { m_highlightedTextColor = color; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment a) { m_alignment = a; }
    // 0: as many lines as the text needs.
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(LineBreakMode mode) { m_lineBreak = mode; }
    bool adjustsFontSizeToFitWidth() const { return m_shrink; }
    // Takes effect only while the number of lines is 1.
    void setAdjustsFontSizeToFitWidth(bool on) { m_shrink = on; }
    double minimumScaleFactor() const { return m_minimumScale; }
    // A fraction of the set font size: 0.5 lets 20 points shrink to 10. At 0 the minimum font size
    // applies instead.
    void setMinimumScaleFactor(double f) { m_minimumScale = f; }
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size) { m_minimumFontSize = size; }

    // The font the text is drawn in (smaller when it shrinks to fit).
    Font effectiveFont() const;
    // The lines as shown: wrapped, cut to the line count, the last one
    // truncated when the text does not fit.
    std::vector<std::string> displayedLines() const;
    // Depends on the present bounds, so the answer can change when the label is resized.
    bool isTruncated() const;

    // A one-line label ignores the offered size and reports the natural size of its first line.
    Size sizeThatFits(Size size) const override;
    // Draws the text into the current context.
    virtual void drawTextInRect(const Rect& rect);
    void describe(Description& d) const override;

private:
    std::string m_text;
    Font m_font = Font::systemFontOfSize(Font::kDefaultSize);
    Color m_textColor = Color::blackColor();
    Color m_highlightedTextColor;
    bool m_highlighted = false;
    bool m_enabled = true;
    TextAlignment m_alignment = TextAlignment::Left;
    // One line by default, so text after a line break stays hidden until the count is changed.
    int m_lines = 1;
    LineBreakMode m_lineBreak = LineBreakMode::TruncatingTail;
    bool m_shrink = false;
    double m_minimumScale = 0;
    double m_minimumFontSize = 0;
};

// Shows one of two images depending on the highlight. Images are shared and const, so several
// views can hold the same one.
class ImageView : public View {
public:
    explicit ImageView(Rect frame = {});
    // Sized to the image.
    explicit ImageView(std::shared_ptr<const Image> image);

    const std::shared_ptr<const Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<const Image> image);
    // May be null, in which case the normal image is shown while highlighted.
    const std::shared_ptr<const Image>& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(std::shared_ptr<const Image> image) { m_highlightedImage = std::move(image); }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    // The image shown now.
    std::shared_ptr<const Image> currentImage() const;

    Size sizeThatFits(Size size) const override;
    void describe(Description& d) const override;

private:
    std::shared_ptr<const Image> m_image;
    std::shared_ptr<const Image> m_highlightedImage;
    bool m_highlighted = false;
};

// The constructor only tells Custom from the rest: Custom gets a white title at 18 points, the
// others a tinted one at 15.
enum class ButtonType { Custom = 0, System = 1, DetailDisclosure = 2, InfoLight = 3, InfoDark = 4, ContactAdd = 5 };

// A control that keeps titles, colours and images per state and shows the set for the present one
// through a label and an image view it owns. Any change of state or content goes through
// refresh(), which also places the two parts at once.
class Button : public Control {
public:
    explicit Button(Rect frame = {}, ButtonType type = ButtonType::Custom);
    // Returns a shared pointer, the kind of ownership that sending events requires.
    static std::shared_ptr<Button> buttonWithType(ButtonType type) { return std::make_shared<Button>(Rect{}, type); }

    ButtonType buttonType() const { return m_type; }

    // Per state; a state without a value shows the normal state's.
    void setTitle(std::string title, unsigned state);
    std::string titleForState(unsigned state) const;
    void setTitleColor(const Color& color, unsigned state);
    Color titleColorForState(unsigned state) const;
    void setImage(std::shared_ptr<const Image> image, unsigned state);
    std::shared_ptr<const Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<const Image> image, unsigned state);
    std::shared_ptr<const Image> backgroundImageForState(unsigned state) const;
    // The current values are looked up from state() on each call, so they follow a flag as soon as
    // the base setter has stored it.
    std::string currentTitle() const { return titleForState(state()); }
    std::shared_ptr<const Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<const Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // For settings such as the font, which stay in place. Text and colour set directly on the
    // label are overwritten by the next refresh.
    Label& titleLabel();
    ImageView& imageView();

    const EdgeInsets& contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(EdgeInsets insets);
    const EdgeInsets& titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(EdgeInsets insets);
    const EdgeInsets& imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(EdgeInsets insets);
    bool adjustsImageWhenHighlighted() const { return m_adjustsImage; }
    void setAdjustsImageWhenHighlighted(bool on) { m_adjustsImage = on; }

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;

    Size sizeThatFits(Size size) const override;
    // Also called directly by refresh(), so it can run more often than the view's layout passes
    // and must depend only on present values.
    void layoutSubviews() override;
    void describe(Description& d) const override;

private:
    // Shared by the per-state maps. The template can be defined in the source file because it is
    // private and used only there.
    template <class T>
    static T lookup(const std::map<unsigned, T>& m, unsigned state);
    void refresh();

    ButtonType m_type;
    // Keys are combined state numbers, not single flags: 5 holds the value for highlighted and
    // selected together.
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, std::shared_ptr<const Image>> m_images;
    std::map<unsigned, std::shared_ptr<const Image>> m_backgrounds;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<ImageView> m_imageView;
    // Narrows the area that both parts are laid out in, whereas the title and image insets below
    // only shift their own part.
    EdgeInsets m_contentInsets;
    EdgeInsets m_titleInsets;
    EdgeInsets m_imageInsets;
    bool m_adjustsImage = true;
};

}  // namespace talvo::platform::ui
