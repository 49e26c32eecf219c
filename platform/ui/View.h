// Views: rectangles in a tree that lay out, draw and take touches, and the
// responder chain they belong to. Geometry follows the platform: a view's
// frame (in its superview's coordinates) comes from its centre, its bounds
// and its transform; its own coordinates are its bounds. The tree owns its
// views downwards; a view knows its superview and its view controller
// without owning them. Everything here runs on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace talvo::platform::ui {

class Event;
class GestureRecognizer;
class Layer;
class Touch;
class View;
class ViewController;
class Window;

using TouchSet = std::vector<std::shared_ptr<Touch>>;

enum class ContentMode {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

// Autoresizing: which margins and sizes follow a change of the superview's
// size (the platform's bit values).
enum AutoresizingMask : unsigned {
    kAutoresizingNone = 0,
    kAutoresizingFlexibleLeftMargin = 1,
    kAutoresizingFlexibleWidth = 2,
    kAutoresizingFlexibleRightMargin = 4,
    kAutoresizingFlexibleTopMargin = 8,
    kAutoresizingFlexibleHeight = 16,
    kAutoresizingFlexibleBottomMargin = 32,
};

// What a screen dump says of a view (see the driver). Views fill it in
// `describe`; subclasses add to their base's description.
struct Description {
    std::string text;        // the text shown (label, title, field)
    bool hasText = false;
    std::string image;       // the name of the image shown
    std::vector<std::string> states;  // "selected", "disabled", "on", ...
    std::vector<std::pair<std::string, std::string>> values;  // key=value
    bool touchable = false;  // a control a person would touch

    void setText(std::string t)
    {
        text = std::move(t);
        hasText = true;
    }
    void add(std::string key, std::string value) { values.emplace_back(std::move(key), std::move(value)); }
};

// The class name of an object without its namespaces ("TableView").
std::string className(const std::type_info& type);

// A reference to a delegate or data source that does not keep it alive. Set
// from a raw pointer (the platform's "self" in an initialiser): when the
// object is a responder owned by a shared pointer, the reference learns of
// its end and answers nullptr from then on.
template <class T>
class WeakRef {
public:
    WeakRef() = default;
    WeakRef(T* p) : m_raw(p) { resolve(); }
    T* get() const
    {
        if (!m_raw) return nullptr;
        resolve();
        if (m_tracked && m_weak.expired()) return nullptr;
        return m_raw;
    }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }

private:
    void resolve() const;
    T* m_raw = nullptr;
    mutable std::weak_ptr<const void> m_weak;
    mutable bool m_tracked = false;  // its life is known through m_weak
    mutable bool m_plain = false;    // not a responder: trusted as it is
};

// The responder chain: touches travel from the view that was hit towards its
// superviews and view controllers until one handles them.
class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder();
    virtual Responder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // The responder that has the keyboard (or nullptr).
    static Responder* firstResponder();

    // The default passes them on to the next responder.
    virtual void touchesBegan(const TouchSet& touches, Event* event);
    virtual void touchesMoved(const TouchSet& touches, Event* event);
    virtual void touchesEnded(const TouchSet& touches, Event* event);
    virtual void touchesCancelled(const TouchSet& touches, Event* event);

    // Edit menu actions ("paste:", "copy:", ...): the default asks the next
    // responder; nothing answers yes at the end of the chain.
    virtual bool canPerformAction(const std::string& action, Responder* sender) const;

    template <class T>
    std::shared_ptr<T> self()
    {
        return std::static_pointer_cast<T>(shared_from_this());
    }
};

class View : public Responder {
public:
    explicit View(Rect frame = {});
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // --- geometry ---------------------------------------------------------
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    const Rect& bounds() const { return m_bounds; }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return m_center; }
    void setCenter(Point center);
    const AffineTransform& transform() const { return m_transform; }
    void setTransform(const AffineTransform& transform);

    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool on) { m_autoresizesSubviews = on; }
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // Points and rectangles between the coordinates of two views of one
    // screen; nullptr stands for the window of this view.
    Point convertPointToView(Point p, const View* view) const;
    Point convertPointFromView(Point p, const View* view) const;
    Rect convertRectToView(const Rect& r, const View* view) const;
    Rect convertRectFromView(const Rect& r, const View* view) const;

    // --- tree ------------------------------------------------------------
    View* superview() const { return m_superview; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    void addSubview(std::shared_ptr<View> view);
    void insertSubviewAtIndex(std::shared_ptr<View> view, size_t index);
    void insertSubviewAboveSubview(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewBelowSubview(std::shared_ptr<View> view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviewAtIndex(size_t a, size_t b);
    bool isDescendantOfView(const View* view) const;
    // The window this view is in (nullptr when none).
    Window* window() const;
    // The view controller whose root view this is.
    ViewController* viewController() const { return m_viewController; }
    std::shared_ptr<View> sharedView() { return self<View>(); }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // This view or the first descendant with the tag (depth first, in
    // subview order).
    View* viewWithTag(int tag) const;

    // Hooks of the tree; empty by default.
    virtual void willMoveToSuperview(View* newSuperview);
    virtual void didMoveToSuperview();
    virtual void willMoveToWindow(Window* newWindow);
    virtual void didMoveToWindow();
    virtual void didAddSubview(View* subview);
    virtual void willRemoveSubview(View* subview);

    // --- appearance ------------------------------------------------------
    bool isHidden() const { return m_hidden; }
    virtual void setHidden(bool hidden);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    const Color& backgroundColor() const { return m_backgroundColor; }
    virtual void setBackgroundColor(const Color& color);
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips) { m_clipsToBounds = clips; }
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    const Color& tintColor() const { return m_tintColor; }
    void setTintColor(const Color& color) { m_tintColor = color; }
    Layer& layer() const;
    std::shared_ptr<Layer> sharedLayer() const;

    // --- touches -----------------------------------------------------------
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool on) { m_userInteractionEnabled = on; }
    bool isExclusiveTouch() const { return m_exclusiveTouch; }
    void setExclusiveTouch(bool on) { m_exclusiveTouch = on; }
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool on) { m_multipleTouchEnabled = on; }
    // The deepest view under the point (in this view's coordinates) that
    // takes touches: hidden views, views without user interaction and views
    // with alpha below 0.01 take none, and neither do their subviews.
    virtual View* hitTest(Point p, Event* event);
    virtual bool pointInside(Point p, Event* event) const;
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_recognizers; }
    // Asked before a recognizer of this view starts (default yes).
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer);

    Responder* nextResponder() const override;

    // --- layout and drawing --------------------------------------------
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    // Lays out this view when marked, then its subviews.
    void layoutIfNeeded();
    virtual void layoutSubviews();
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const Rect& r);
    // Draws into the current context (see Graphics.h); the default draws
    // nothing, and a view whose drawRect is never replaced keeps no bitmap.
    virtual void drawRect(const Rect& rect);
    // What the last drawRect drew (nullptr before it ran, or when the view
    // draws nothing itself).
    std::shared_ptr<const Bitmap> drawing() const { return m_drawing; }
    // Runs drawRect when marked (the end of each turn does it for views in
    // windows).
    void displayIfNeeded();

    // --- animation -------------------------------------------------------
    // Changes made in `animations` take their final values at once; the
    // completion runs (finished = true) when the duration has passed on the
    // platform clock, or at once for a duration of 0.
    enum AnimationOptions : unsigned {
        kAnimationCurveEaseInOut = 0,
        kAnimationCurveEaseIn = 1 << 16,
        kAnimationCurveEaseOut = 2 << 16,
        kAnimationCurveLinear = 3 << 16,
        kAnimationAllowUserInteraction = 1 << 1,
        kAnimationBeginFromCurrentState = 1 << 2,
    };
    static void animate(double duration, std::function<void()> animations,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, double delay, unsigned options, std::function<void()> animations,
                        std::function<void(bool finished)> completion = {});
    // The older block-less form: begin, set the duration and the did-stop
    // handler, change, commit. The handler gets the animation's identifier
    // and runs when the duration has passed.
    static void beginAnimations(std::string animationId);
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(int curve);
    static void setAnimationDidStopHandler(std::function<void(const std::string& animationId, bool finished)> handler);
    static void commitAnimations();
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);
    // Inside an animation block (for views that record it in dumps).
    static bool isAnimating();

    // --- dumps -------------------------------------------------------------
    // Fills in what a dump says of this view; subclasses call their base.
    virtual void describe(Description& d) const;
    // A view whose content its owner describes (a cell's text label, a
    // button's image view): the short dump leaves it out.
    bool isFoldedInDumps() const { return m_foldedInDumps; }
    void setFoldedInDumps(bool folded) { m_foldedInDumps = folded; }

    // Exact and kind-of class checks.
    template <class T>
    bool isMemberOf() const
    {
        return typeid(*this) == typeid(T);
    }
    template <class T>
    bool isKindOf() const
    {
        return dynamic_cast<const T*>(this) != nullptr;
    }

protected:
    // The layer made for this view (the platform's layer class); media
    // views return their drawable layers here.
    virtual std::shared_ptr<Layer> makeLayer() const;

private:
    friend class ViewController;
    friend class Window;
    void insertAt(std::shared_ptr<View> view, size_t index);
    void moveToWindow(Window* newWindow);
    void autoresizeSubviews(Size oldSize);
    void resizeWithOldSuperviewSize(Size oldSize, Size newSize);
    void boundsSizeChanged(Size oldSize);
    AffineTransform toSuperview() const;
    AffineTransform toRoot(const View** root) const;

    Point m_center;
    Rect m_bounds;
    AffineTransform m_transform;
    unsigned m_autoresizingMask = kAutoresizingNone;
    bool m_autoresizesSubviews = true;
    View* m_superview = nullptr;
    Window* m_window = nullptr;
    ViewController* m_viewController = nullptr;
    std::vector<std::shared_ptr<View>> m_subviews;
    int m_tag = 0;
    bool m_hidden = false;
    double m_alpha = 1;
    bool m_opaque = true;
    Color m_backgroundColor;
    bool m_clipsToBounds = false;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    Color m_tintColor = Color(0, 122 / 255.0, 1, 1);
    mutable std::shared_ptr<Layer> m_layer;
    bool m_userInteractionEnabled = true;
    bool m_exclusiveTouch = false;
    bool m_multipleTouchEnabled = false;
    std::vector<std::shared_ptr<GestureRecognizer>> m_recognizers;
    bool m_needsLayout = true;
    bool m_needsDisplay = true;
    bool m_drawsNothing = false;
    bool m_inDrawRect = false;
    std::shared_ptr<Bitmap> m_drawing;
    bool m_foldedInDumps = false;
};

template <class T>
void WeakRef<T>::resolve() const
{
    if (m_tracked || m_plain || !m_raw) return;
    if (auto* r = dynamic_cast<const Responder*>(m_raw)) {
        // Inside the object's constructor it is not yet shared: asked again
        // at the next use.
        std::weak_ptr<const Responder> w = r->weak_from_this();
        if (auto strong = w.lock()) {
            m_weak = std::shared_ptr<const void>(strong);
            m_tracked = true;
        }
    } else {
        m_plain = true;
    }
}

}  // namespace talvo::platform::ui
