/*
 * Turns touches into state flags, tracking calls and control events, and works out what labels,
 * image views and buttons show. The handlers for a touch that begins, moves or ends use the first
 * touch of the set, update the flags, call the tracking hooks and then send events to the targets
 * whose mask matches. A button overrides the state setters, so the changes those handlers make
 * also refresh its title, colour, image and layout. Labels work out their font and lines on
 * demand, and the same result serves drawing, the truncation check and dumps.
 */
#include "platform/ui/Control.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Event.h"

namespace talvo::platform::ui {

namespace {

// Text widths that agree to a hundredth of a point fit.
constexpr double kTextWidthTolerance = 0.01;

}  // namespace

// --- Control ---------------------------------------------------------------------

Control::Control(Rect frame) : View(frame) {}

// Numbers count up from 1 and are not handed out again after a removal, so an old number does not
// hit a newer target.
int Control::addTarget(Action action, unsigned events)
{
    int number = m_nextNumber++;
    m_targets.push_back({number, events, std::move(action)});
    return number;
}

// A number that matches no target leaves the list as it is.
void Control::removeTarget(int number)
{
    m_targets.erase(std::remove_if(m_targets.begin(), m_targets.end(), [&](const Target& t) { return t.number == number; }),
                    m_targets.end());
}

void Control::removeAllTargets() { m_targets.clear(); }

// One shared bit is enough for a match; a mask of 0 matches nothing.
bool Control::hasActionsForEvents(unsigned events) const
{
    return std::any_of(m_targets.begin(), m_targets.end(), [&](const Target& t) { return (t.events & events) != 0; });
}

void Control::sendActionsForControlEvents(unsigned events)
{
    // An action may drop the last outside reference to this control, so this one keeps it alive
    // until the loop ends. The control must already be owned by a shared_ptr, which rules out
    // sending events from a constructor.
    auto keep = shared_from_this();
    // The matching actions are copied first because an action may add or remove targets, which
    // would invalidate an iteration over m_targets. An action removed during the round therefore
    // still runs in that round, and one added waits for the next.
    std::vector<Action> actions;
    for (const auto& t : m_targets)
        if (t.events & events) actions.push_back(t.action);
    // Calling an empty std::function throws, so empty actions are passed over.
    for (auto& a : actions)
        if (a) a(*this);
}

void Control::setEnabled(bool enabled)
{
    m_enabled = enabled;
    setNeedsLayout();
}

void Control::setSelected(bool selected)
{
    m_selected = selected;
    setNeedsLayout();
}

void Control::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setNeedsLayout();
}

// The flags combine: a disabled and selected control gives 2 | 4 = 6. Button uses this number as
// the key for its titles, colours and images.
unsigned Control::state() const
{
    unsigned s = kControlStateNormal;
    if (m_highlighted) s |= kControlStateHighlighted;
    if (!m_enabled) s |= kControlStateDisabled;
    if (m_selected) s |= kControlStateSelected;
    return s;
}

// The default hooks accept the touch and keep tracking it, so a subclass overrides only the stages
// it needs.
bool Control::beginTrackingWithTouch(const Touch&, Event*) { return true; }
bool Control::continueTrackingWithTouch(const Touch&, Event*) { return true; }
void Control::endTrackingWithTouch(const Touch&, Event*) {}
void Control::cancelTrackingWithEvent(Event*) {}

void Control::touchesBegan(const TouchSet& touches, Event* event)
{
    if (!m_enabled || touches.empty()) return;
    const Touch& t = *touches.front();
    // A touch that begins here counts as inside without a bounds test; touchesMoved compares
    // against this value.
    m_touchInside = true;
    m_tracking = beginTrackingWithTouch(t, event);
    // The control is highlighted even if the begin hook declined to track. The setter is virtual,
    // so a button shows its highlighted look before the touch-down actions run.
    setHighlighted(true);
    sendActionsForControlEvents(t.tapCount() > 1 ? kControlEventTouchDown | kControlEventTouchDownRepeat
                                                 : kControlEventTouchDown);
}

void Control::touchesMoved(const TouchSet& touches, Event* event)
{
    if (!m_enabled || touches.empty()) return;
    const Touch& t = *touches.front();
    Point p = t.locationInView(this);
    // The area grows by the margin on each side: with a margin of 70, a control 100 wide accepts x
    // from -70 to 170.
    bool inside = bounds().insetBy(-kTrackingMargin, -kTrackingMargin).contains(p);
    // The old value has to be read before it is overwritten, since enter and exit are found by
    // comparing the two.
    bool was = m_touchInside;
    m_touchInside = inside;
    setHighlighted(inside);
    // Once the hook answers false it is not called again for this touch, and the end and cancel
    // hooks are skipped too. The drag events below are still sent.
    if (m_tracking) m_tracking = continueTrackingWithTouch(t, event);
    unsigned events = inside ? kControlEventTouchDragInside : kControlEventTouchDragOutside;
    if (inside && !was) events |= kControlEventTouchDragEnter;
    if (!inside && was) events |= kControlEventTouchDragExit;
    // Both bits go out in one call, so a target registered for drag-inside and drag-enter runs
    // once, not twice.
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, Event* event)
{
    if (!m_enabled || touches.empty()) return;
    const Touch& t = *touches.front();
    Point p = t.locationInView(this);
    bool inside = bounds().insetBy(-kTrackingMargin, -kTrackingMargin).contains(p);
    m_touchInside = inside;
    // The end hook runs before the highlight goes and before the touch-up event. A subclass that
    // sends value-changed from it thus reports the new value ahead of touch-up, and isTracking()
    // is still true meanwhile.
    if (m_tracking) endTrackingWithTouch(t, event);
    m_tracking = false;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? kControlEventTouchUpInside : kControlEventTouchUpOutside);
}

// Unlike the other handlers this one does not look at the touches, so an empty set still ends the
// tracking and sends the cancel event.
void Control::touchesCancelled(const TouchSet&, Event* event)
{
    if (!m_enabled) return;
    if (m_tracking) cancelTrackingWithEvent(event);
    m_tracking = false;
    setHighlighted(false);
    sendActionsForControlEvents(kControlEventTouchCancel);
}

void Control::describe(Description& d) const
{
    View::describe(d);
    if (!m_enabled) d.states.push_back("disabled");
    if (m_selected) d.states.push_back("selected");
    if (m_highlighted) d.states.push_back("highlighted");
    // A dump marks the control as touchable only when it is both enabled and open to user
    // interaction.
    if (m_enabled && isUserInteractionEnabled()) d.touchable = true;
}

// --- Label -----------------------------------------------------------------------

Label::Label(Rect frame) : View(frame)
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

void Label::setText(std::string text)
{
    m_text = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(const Font& font)
{
    m_font = font;
    setNeedsDisplay();
}

// Negative counts become 0, which means no fixed limit.
void Label::setNumberOfLines(int lines) { m_lines = std::max(0, lines); }

// Shrinks the font only for a one-line, non-empty text that is wider than the bounds; otherwise
// the set font comes back unchanged. The width check also keeps the division below away from zero.
Font Label::effectiveFont() const
{
    if (!m_shrink || m_lines != 1 || m_text.empty()) return m_font;
    double width = m_font.widthOfText(m_text);
    double room = bounds().width();
    if (width <= room || width <= 0) return m_font;
    // A minimum scale above 0 takes precedence over the minimum size in points.
    double minimum = m_minimumScale > 0 ? m_font.pointSize() * m_minimumScale : m_minimumFontSize;
    // Scales the size by the room and rounds down to half a point, so that rounding does not make
    // the text wider again. At 17 points with 150 of 200 available, 12.75 becomes 12.5. The
    // minimum may win, and then the text can still be too wide.
    double size = std::max(minimum, std::floor(m_font.pointSize() * room / width * 2) / 2);
    // The cap keeps a minimum larger than the set font from enlarging the text.
    return m_font.fontWithSize(std::min(size, m_font.pointSize()));
}

std::vector<std::string> Label::displayedLines() const
{
    Font f = effectiveFont();
    double width = bounds().width();
    std::vector<std::string> lines;
    // A single line is not wrapped: it ends at the first line break, or takes the whole text if
    // there is none.
    if (m_lines == 1) {
        std::string first = m_text.substr(0, m_text.find('\n'));
        lines.push_back(first);
    } else {
        lines = f.linesForText(m_text, width);
        // Without a fixed count, the height decides how many lines can show: 50 high with lines of
        // 20 gives 2. At least one line is kept even when the bounds are lower than a line.
        size_t room = m_lines > 0 ? static_cast<size_t>(m_lines)
                                  : static_cast<size_t>(std::max(1.0, std::floor(bounds().height() / f.lineHeight())));
        if (m_lines == 0 && lines.size() <= room) return lines;
        if (lines.size() > room) {
            lines.resize(room);
            lines.back() += "\xe2\x80\xa6";  // marks the cut for the truncation below
        }
    }
    if (m_lineBreak == LineBreakMode::TruncatingTail && !lines.empty()) {
        std::string& last = lines.back();
        // Tail truncation touches only the last line. The tolerance keeps a label sized exactly to
        // its text from being cut over a rounding difference.
        if (f.widthOfText(last) > width + kTextWidthTolerance) last = truncateTail(f, last, width);
    }
    return lines;
}

// Derived from an ellipsis in the shown lines, not from a stored flag, so the lines are worked out
// on each call. A text that has an ellipsis of its own is not reported as truncated.
bool Label::isTruncated() const
{
    auto lines = displayedLines();
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) joined += (i ? " " : "") + lines[i];
    return joined.find("\xe2\x80\xa6") != std::string::npos && m_text.find("\xe2\x80\xa6") == std::string::npos;
}

// Measures with the set font, not the shrunken one, as the shrunken size depends on the present
// bounds.
Size Label::sizeThatFits(Size size) const
{
    if (m_lines == 1) return m_font.sizeOfText(m_text.substr(0, m_text.find('\n')));
    // A width of 0 or less means unlimited, expressed as a width no text is expected to reach.
    double width = size.width > 0 ? size.width : 1e9;
    return m_font.boundingSize(m_text, width, m_lines);
}

// Draws nothing without a current context. The lines are centred vertically as one block: two
// lines of 20 in a height of 60 start 10 below the top, and a block taller than the rectangle
// starts above it.
void Label::drawTextInRect(const Rect& rect)
{
    GraphicsContext* c = currentContext();
    if (!c) return;
    Font f = effectiveFont();
    auto lines = displayedLines();
    double total = f.lineHeight() * static_cast<double>(lines.size());
    double y = rect.y() + (rect.height() - total) / 2;
    // A clear highlighted colour counts as unset, so highlighting alone does not make the text
    // vanish.
    Color color = m_highlighted && !m_highlightedTextColor.isClear() ? m_highlightedTextColor : m_textColor;
    for (const auto& line : lines) {
        c->drawText(line, Rect(rect.x(), y, rect.width(), f.lineHeight()), f, color, m_alignment);
        y += f.lineHeight();
    }
}

void Label::describe(Description& d) const
{
    View::describe(d);
    d.setText(m_text);
    if (m_highlighted) d.states.push_back("highlighted");
    if (isTruncated()) d.states.push_back("truncated");
}

// --- ImageView ---------------------------------------------------------------------

ImageView::ImageView(Rect frame) : View(frame)
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

ImageView::ImageView(std::shared_ptr<const Image> image)
    : ImageView(Rect(0, 0, image ? image->size().width : 0, image ? image->size().height : 0))
{
    // The move has to come after the delegated constructor, which reads the size from this same
    // pointer; a null image gives an empty frame.
    m_image = std::move(image);
}

void ImageView::setImage(std::shared_ptr<const Image> image)
{
    m_image = std::move(image);
    setNeedsDisplay();
}

// Highlighting without a highlighted image keeps showing the normal one.
std::shared_ptr<const Image> ImageView::currentImage() const
{
    if (m_highlighted && m_highlightedImage) return m_highlightedImage;
    return m_image;
}

Size ImageView::sizeThatFits(Size) const { return m_image ? m_image->size() : Size{}; }

void ImageView::describe(Description& d) const
{
    View::describe(d);
    // An unnamed image still leaves a trace in the dump, so it can be told apart from having no
    // image.
    if (auto img = currentImage()) d.image = img->name().empty() ? "(picture)" : img->name();
    if (m_highlighted) d.states.push_back("highlighted");
}

// --- Button ------------------------------------------------------------------------

Button::Button(Rect frame, ButtonType type) : Control(frame), m_type(type)
{
    m_imageView = std::make_shared<ImageView>();
    m_imageView->setFoldedInDumps(true);
    m_imageView->setContentMode(ContentMode::Center);
    addSubview(m_imageView);
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setFoldedInDumps(true);
    m_titleLabel->setFont(Font::systemFontOfSize(type == ButtonType::Custom ? 18 : 15));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    addSubview(m_titleLabel);
    if (type == ButtonType::Custom) {
        m_titleColors[kControlStateNormal] = Color::whiteColor();
    } else {
        // The tint is read once, here; these stored colours do not follow a later change of tint.
        m_titleColors[kControlStateNormal] = tintColor();
        m_titleColors[kControlStateHighlighted] = tintColor().withAlpha(0.2);
        m_titleColors[kControlStateDisabled] = Color::colorWithWhite(0.4, 0.35);
    }
}

// Tries the exact state, then plain selected if that bit is set, then normal, and last an empty
// value. With entries for 0 and 4, selected and highlighted (5) gets the entry for 4. Highlighted
// and disabled (3) goes straight to normal, even if 1 has an entry.
template <class T>
T Button::lookup(const std::map<unsigned, T>& m, unsigned state)
{
    auto it = m.find(state);
    if (it != m.end()) return it->second;
    if (state & kControlStateSelected) {
        it = m.find(kControlStateSelected);
        if (it != m.end()) return it->second;
    }
    it = m.find(kControlStateNormal);
    return it != m.end() ? it->second : T{};
}

void Button::setTitle(std::string title, unsigned state)
{
    m_titles[state] = std::move(title);
    refresh();
}

std::string Button::titleForState(unsigned state) const { return lookup(m_titles, state); }

void Button::setTitleColor(const Color& color, unsigned state)
{
    m_titleColors[state] = color;
    refresh();
}

Color Button::titleColorForState(unsigned state) const { return lookup(m_titleColors, state); }

void Button::setImage(std::shared_ptr<const Image> image, unsigned state)
{
    // A null image stored for a state counts as an entry, so lookup returns it and does not fall
    // back to the normal image.
    m_images[state] = std::move(image);
    refresh();
}

std::shared_ptr<const Image> Button::imageForState(unsigned state) const { return lookup(m_images, state); }

void Button::setBackgroundImage(std::shared_ptr<const Image> image, unsigned state)
{
    m_backgrounds[state] = std::move(image);
    refresh();
}

std::shared_ptr<const Image> Button::backgroundImageForState(unsigned state) const { return lookup(m_backgrounds, state); }

Label& Button::titleLabel() { return *m_titleLabel; }
ImageView& Button::imageView() { return *m_imageView; }

void Button::setContentEdgeInsets(EdgeInsets insets)
{
    m_contentInsets = insets;
    refresh();
}

void Button::setTitleEdgeInsets(EdgeInsets insets)
{
    m_titleInsets = insets;
    refresh();
}

void Button::setImageEdgeInsets(EdgeInsets insets)
{
    m_imageInsets = insets;
    refresh();
}

void Button::setEnabled(bool enabled)
{
    Control::setEnabled(enabled);
    refresh();
}

void Button::setSelected(bool selected)
{
    Control::setSelected(selected);
    refresh();
}

void Button::setHighlighted(bool highlighted)
{
    Control::setHighlighted(highlighted);
    refresh();
}

// Copies the values for the present state into the two subviews. Setters that affect the look must
// end here, because the subviews keep no link to the per-state maps.
void Button::refresh()
{
    m_titleLabel->setText(currentTitle());
    m_titleLabel->setTextColor(titleColorForState(state()));
    m_imageView->setImage(currentImage());
    setNeedsLayout();
    // The parts are placed now, so their frames are right before the next
    // layout (screens read them at once).
    layoutSubviews();
}

// Image and title stand side by side: widths add up, the larger height counts, and the content
// insets are added. An image 20 wide, a title of 60 and insets of 10 on each side give 100. The
// title and image insets only shift parts, so they are left out.
Size Button::sizeThatFits(Size) const
{
    auto image = currentImage();
    auto background = currentBackgroundImage();
    Size title = m_titleLabel->font().sizeOfText(currentTitle());
    double w = (image ? image->size().width : 0) + title.width + m_contentInsets.left + m_contentInsets.right;
    double h = std::max(image ? image->size().height : 0, title.height) + m_contentInsets.top + m_contentInsets.bottom;
    // The background sets a minimum for each dimension and is not widened by the insets.
    if (background) {
        w = std::max(w, background->size().width);
        h = std::max(h, background->size().height);
    }
    return {w, h};
}

// Places image and title as one group inside the content insets. In 200 of width, an image of 20
// and a title of 80 make 100, so the image starts at 50 and the title at 70. Fill matches neither
// alignment test and stays centred.
void Button::layoutSubviews()
{
    Rect content = m_contentInsets.inset(bounds());
    auto image = currentImage();
    Size imageSize = image ? image->size() : Size{};
    // The image takes its room first and the title gets what is left. The inner max keeps sizes
    // from going negative when the insets exceed the bounds.
    imageSize.width = std::min(imageSize.width, std::max(0.0, content.width()));
    imageSize.height = std::min(imageSize.height, std::max(0.0, content.height()));
    std::string title = currentTitle();
    Size titleSize = title.empty() ? Size{} : m_titleLabel->font().sizeOfText(title);
    titleSize.width = std::min(titleSize.width, std::max(0.0, content.width() - imageSize.width));
    double total = imageSize.width + titleSize.width;
    double x = content.x() + (content.width() - total) / 2;
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Left) x = content.x();
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Right) x = content.maxX() - total;
    // Insets move a part by half their difference and do not resize it: 10 on the left and 0 on
    // the right shift it 5 to the right.
    auto place = [&](double left, Size s, const EdgeInsets& insets) {
        double y = content.y() + (content.height() - s.height) / 2;
        if (contentVerticalAlignment() == ContentVerticalAlignment::Top) y = content.y();
        if (contentVerticalAlignment() == ContentVerticalAlignment::Bottom) y = content.maxY() - s.height;
        return Rect(left + (insets.left - insets.right) / 2, y + (insets.top - insets.bottom) / 2, s.width, s.height);
    };
    m_imageView->setFrame(place(x, imageSize, m_imageInsets));
    m_titleLabel->setFrame(place(x + imageSize.width, titleSize, m_titleInsets));
}

void Button::describe(Description& d) const
{
    Control::describe(d);
    std::string title = currentTitle();
    if (!title.empty()) d.setText(title);
    auto image = currentImage();
    auto background = currentBackgroundImage();
    if (image) d.image = image->name();
    if (background) {
        // The background fills the image entry if that is still empty; otherwise it gets an entry
        // of its own.
        if (d.image.empty())
            d.image = background->name();
        else
            d.add("background", background->name());
    }
}

}  // namespace talvo::platform::ui
