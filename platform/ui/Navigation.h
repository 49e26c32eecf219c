// Navigation: bar button items, navigation items, the navigation bar and
// the navigation controller with its stack of screens.
//
// The controller answers rotation with its top screen's answers (every
// navigation controller of the app does so). The top screen's view sits
// under an opaque bar (below it) or fills the controller's view under a
// translucent or hidden one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/ViewController.h"

namespace talvo::platform::ui {

// Declared ahead because NavigationItem names the bar as a friend and keeps a pointer to it, while
// the bar is defined further down and in turn uses NavigationItem.
class NavigationBar;

// Plain data about one button. The setters only store their value: an item has no link to the
// NavigationItem or bar that holds it, so changing its title, width or enabled state does not
// raise NavigationItem::version().
class BarButtonItem {
public:
    enum class SystemItem { Done = 0, Cancel = 1, Edit = 2, Save = 3, Add = 4, FlexibleSpace = 5, FixedSpace = 6 };
    enum class Style { Plain = 0, Bordered = 1, Done = 2 };
    using Action = std::function<void(BarButtonItem&)>;

    static std::shared_ptr<BarButtonItem> withTitle(std::string title, Style style, Action action);
    static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<const Image> image, Style style, Action action);
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
    static std::shared_ptr<BarButtonItem> withSystemItem(SystemItem item, Action action = {});

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const std::shared_ptr<const Image>& image() const { return m_image; }
    const std::shared_ptr<View>& customView() const { return m_customView; }
    double width() const { return m_width; }
    void setWidth(double width) { m_width = width; }
    Style style() const { return m_style; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    std::optional<SystemItem> systemItem() const { return m_system; }
    // An item without a system kind has an empty m_system, and an empty optional never equals a
    // value, so such an item answers false without a separate test.
    bool isSpace() const
    {
        return m_system == SystemItem::FixedSpace || m_system == SystemItem::FlexibleSpace;
    }
    // Runs the item's action (the bar does on a tap).
    void trigger();

private:
    std::string m_title;
    std::shared_ptr<const Image> m_image;
    std::shared_ptr<View> m_customView;
    double m_width = 0;
    Style m_style = Style::Plain;
    bool m_enabled = true;
    int m_tag = 0;
    std::optional<SystemItem> m_system;
    // Receives the item itself, so one handler can serve several items and tell them apart, by
    // tag() for instance. It may be empty, as the default argument of withSystemItem allows;
    // calling an empty std::function throws std::bad_function_call, so test it before a call.
    Action m_action;
};

class NavigationItem {
public:
    explicit NavigationItem(std::string title = {}) : m_title(std::move(title)) {}
    ~NavigationItem();
    // Bars hold plain pointers to items, and an item points back through m_bar, so identity
    // matters: a copied m_bar would name a bar that does not list the copy.
    NavigationItem(const NavigationItem&) = delete;
    NavigationItem& operator=(const NavigationItem&) = delete;

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    const std::shared_ptr<View>& titleView() const { return m_titleView; }
    void setTitleView(std::shared_ptr<View> view);

    // One item stands for a list of one; nullptr empties the side.
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const;
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return m_left; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items);
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const;
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return m_right; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items);
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return m_hidesBack; }
    void setHidesBackButton(bool hides);

    // Bumped by every change (the bar rebuilds when it sees a new one).
    uint64_t version() const { return m_version; }

private:
    // The friendship runs both ways: the bar can reach m_bar and changed() here, and the item can
    // reach the private members of the bar.
    friend class NavigationBar;
    void changed();
    std::string m_title;
    std::shared_ptr<View> m_titleView;
    std::vector<std::shared_ptr<BarButtonItem>> m_left;
    std::vector<std::shared_ptr<BarButtonItem>> m_right;
    std::shared_ptr<BarButtonItem> m_back;
    bool m_hidesBack = false;
    uint64_t m_version = 0;
    // Borrowed, and null while no bar is linked. It does not keep the bar alive, so it has to be
    // cleared before that bar is destroyed.
    NavigationBar* m_bar = nullptr;
};

// An empty field means that the attribute was not given, which stays distinct from one set to some
// default colour or font.
struct TitleTextAttributes {
    std::optional<Color> textColor;
    std::optional<Font> font;
};

class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;
    static constexpr double kLandscapeHeight = 32;
    // Distance of the first item from each edge, and between items.
    static constexpr double kEdgeMargin = 16;
    static constexpr double kItemSpacing = 8;

    explicit NavigationBar(Rect frame = {});
    ~NavigationBar() override;

    // The items of the stack, bottom first (the controller sets them).
    void setItems(std::vector<NavigationItem*> items);
    NavigationItem* topItem() const { return m_items.empty() ? nullptr : m_items.back(); }
    // The item below the top one: with three items, index 1. The size test must come first,
    // because the subtraction is unsigned and would wrap to a huge index for zero or one item.
    NavigationItem* backItem() const { return m_items.size() < 2 ? nullptr : m_items[m_items.size() - 2]; }

    const Color& barTintColor() const { return m_barTint; }
    void setBarTintColor(const Color& color) { m_barTint = color; }
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);
    const TitleTextAttributes& titleTextAttributes() const { return m_titleAttributes; }
    void setTitleTextAttributes(TitleTextAttributes attributes);
    // What the back button does (the controller pops).
    void setBackAction(std::function<void()> action) { m_backAction = std::move(action); }
    // The back button shown now, or nullptr.
    Button* backButton() const { return m_backButton.get(); }
    // The bar keeps ownership, so the pointer is good only while the bar still holds this label.
    Label* titleLabel() const { return m_titleLabel.get(); }

    void layoutSubviews() override;
    void describe(Description& d) const override;

private:
    friend class NavigationItem;
    void rebuild();
    View* viewOfItem(const BarButtonItem* item) const;
    std::shared_ptr<View> viewForItem(const std::shared_ptr<BarButtonItem>& item);
    // Borrowed: the bar does not keep the items alive. An item must leave this list before it is
    // destroyed, or topItem() and backItem() would hand out a dangling pointer.
    std::vector<NavigationItem*> m_items;
    Color m_barTint;
    bool m_translucent = true;
    TitleTextAttributes m_titleAttributes;
    std::function<void()> m_backAction;
    std::shared_ptr<Button> m_backButton;
    std::shared_ptr<Label> m_titleLabel;
    std::vector<std::shared_ptr<View>> m_content;
    // Ties an item to the view that stands for it. The item's address does not keep the item
    // alive, while the view is held by shared ownership.
    std::vector<std::pair<const BarButtonItem*, std::shared_ptr<View>>> m_itemViews;
    // Every item counts its own changes, so two items can have equal counts. A remembered count
    // therefore means something only next to the address of the item it came from.
    NavigationItem* m_shownItem = nullptr;
    uint64_t m_shownVersion = 0;
    uint64_t m_shownBackVersion = 0;
    size_t m_shownDepth = 0;
    // Starts true: the remembered values above begin as null and zero, which also describe a bar
    // without items, so they could not by themselves call for a first build.
    bool m_dirty = true;
};

class NavigationController;

// Every operation is optional.
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationController_willShowViewController_animated(NavigationController&, ViewController&, bool) {}
    virtual void navigationController_didShowViewController_animated(NavigationController&, ViewController&, bool) {}
};

class NavigationController : public ViewController, public GestureRecognizerDelegate {
public:
    explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);
    ~NavigationController() override;

    // Returns a copy. A caller can walk it while screens are pushed or popped, the copy keeps its
    // screens alive meanwhile, and editing it leaves the real stack alone.
    std::vector<std::shared_ptr<ViewController>> viewControllers() const { return m_stack; }
    ViewController* topViewController() const { return m_stack.empty() ? nullptr : m_stack.back().get(); }
    // The presented screen over the top one, or the top one.
    ViewController* visibleViewController() const;

    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // The result shares ownership of the screen, so a caller that keeps it can go on using the
    // screen after it has left the stack.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* controller, bool animated);
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);

    NavigationBar& navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated);
    // The back swipe from the left edge (the interactive pop gesture).
    bool isInteractivePopGestureEnabled() const { return m_popGestureEnabled; }
    // Only stores the flag. The recognizer itself is not switched here, so the setting works
    // through the code that reads the flag.
    void setInteractivePopGestureEnabled(bool enabled) { m_popGestureEnabled = enabled; }
    void setDelegate(NavigationControllerDelegate* delegate) { m_delegate = delegate; }
    NavigationControllerDelegate* delegate() const { return m_delegate.get(); }

    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;
    // Passes the status bar question to the top screen. With an empty stack this is null, the same
    // answer as topViewController().
    ViewController* childViewControllerForStatusBarHidden() const override { return topViewController(); }

    void loadView() override;
    void viewWillLayoutSubviews() override;
    bool gestureRecognizer_shouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) override;

    // The width of the edge where a back swipe starts.
    static constexpr double kBackSwipeEdge = 20;

private:
    // What a transition needs until it is finished. The shared pointers keep both screens and the
    // removed ones alive for that time, even when the stack no longer holds them.
    struct Pending {
        std::shared_ptr<ViewController> from;
        std::shared_ptr<ViewController> to;
        std::vector<std::shared_ptr<ViewController>> removed;
        bool animated = false;
        uint64_t serial = 0;
    };
    // The screens come in by value, so they outlive the call even if the stack has already let go
    // of them. The direction is a separate argument and is not stored in Pending.
    void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                    std::vector<std::shared_ptr<ViewController>> removed, bool animated, bool backwards);
    void finishPending();
    void updateBar();
    bool onScreen() const;
    Rect contentFrame() const;
    void onBackSwipe(GestureRecognizer& recognizer);

    // Bottom first: the root is at the front and the top screen at the back, which is where
    // topViewController() looks. The stack shares ownership of its screens.
    std::vector<std::shared_ptr<ViewController>> m_stack;
    std::shared_ptr<NavigationBar> m_bar;
    bool m_barHidden = false;
    bool m_popGestureEnabled = true;
    std::shared_ptr<PanGestureRecognizer> m_backSwipe;
    WeakRef<NavigationControllerDelegate> m_delegate;
    // Room for a single unfinished transition, so an earlier one has to be settled before another
    // can be stored. Empty means that nothing is waiting.
    std::optional<Pending> m_pending;
    uint64_t m_serial = 0;
};

}  // namespace talvo::platform::ui
