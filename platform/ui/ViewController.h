// View controllers: a screen's view with its life cycle, containment of
// child screens, presentation of screens over others, rotation and the
// status bar.
//
// Appearance: will-appear and will-disappear run synchronously inside the
// call that shows or hides a screen (push, pop, present, dismiss, a new
// window root, a child's view entering a window); did-appear and
// did-disappear run when the transition ends: after 0.35 s on the platform
// clock when animated, at the end of the turn otherwise. Each screen passes
// its appearance on to the children whose views lie in its view.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace talvo::platform::ui {

class NavigationController;
class NavigationItem;

enum class ModalPresentationStyle { FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3, OverFullScreen = 5, OverCurrentContext = 6 };
enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

// The duration of the platform's animated transitions.
inline constexpr double kTransitionDuration = 0.35;

class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;

    // --- view ----------------------------------------------------------------
    // The view, loaded on first use (loadView, then viewDidLoad).
    View& view();
    std::shared_ptr<View> sharedView();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<View> view);
    // Makes the view; the default is a plain view of the screen's size.
    virtual void loadView();
    virtual void viewDidLoad();
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    virtual void viewWillLayoutSubviews();
    virtual void viewDidLayoutSubviews();
    virtual void didReceiveMemoryWarning();

    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return m_appearance; }
    // Runs the appearance calls by hand (containers do).
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();

    const std::string& title() const { return m_title; }
    // Also the navigation item's title.
    virtual void setTitle(std::string title);
    NavigationItem& navigationItem();
    // The nearest navigation controller above this screen.
    NavigationController* navigationController() const;

    // --- containment -----------------------------------------------------
    ViewController* parentViewController() const { return m_parent; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent);
    virtual void didMoveToParentViewController(ViewController* parent);
    // Replaces the view of one child by another's inside the same
    // superview: appearance calls of both, the animations at once, then
    // after the duration the old view leaves, the did-calls run and the
    // completion gets true.
    void transitionFromViewController(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, double duration, unsigned options,
                                      std::function<void()> animations, std::function<void(bool)> completion);

    // --- presentation ----------------------------------------------------
    // Shows the screen over this one (over the window's content when this
    // screen is inside a container). A screen that already presents one, or
    // whose view is in no window, presents nothing (a fault).
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this screen presents (or, called on the presented
    // screen, itself).
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return m_presented.get(); }
    ViewController* presentingViewController() const { return m_presenting; }
    ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_presentationStyle = style; }
    ModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_transitionStyle = style; }

    // --- rotation ----------------------------------------------------------
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const { return kOrientationMaskAllButUpsideDown; }
    // The older per-orientation query; only the app's own code asks it.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const;
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation to, double duration);
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation to, double duration);
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation from);
    InterfaceOrientation interfaceOrientation() const;
    // Rotates to the device's orientation when the screens now allow it.
    static void attemptRotationToDeviceOrientation();

    // --- status bar --------------------------------------------------------
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual int preferredStatusBarStyle() const { return kStatusBarStyleDefault; }
    // With status bar appearance by screen (the Info key
    // "UIViewControllerBasedStatusBarAppearance", on by default), the top
    // screen's preferences take effect.
    void setNeedsStatusBarAppearanceUpdate();

    // The screen whose status bar preferences stand for this one's (a
    // container answers its visible child).
    virtual ViewController* childViewControllerForStatusBarHidden() const { return nullptr; }

    Responder* nextResponder() const override;

protected:
    // Containers lay out their children's views themselves.
    void forwardAppearance(bool appearing, bool animated);
    void forwardEndAppearance();

private:
    friend struct ControllerAccess;
    void loadViewIfNeeded();

    std::shared_ptr<View> m_view;
    bool m_loading = false;
    Appearance m_appearance = Appearance::Disappeared;
    bool m_appearingAnimated = false;
    std::string m_title;
    std::unique_ptr<NavigationItem> m_navigationItem;
    ViewController* m_parent = nullptr;
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::shared_ptr<ViewController> m_presented;
    ViewController* m_presenting = nullptr;
    ModalPresentationStyle m_presentationStyle = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle m_transitionStyle = ModalTransitionStyle::CoverVertical;
    // Where this screen's view was while a full-screen presentation over it
    // took it off the screen.
    std::weak_ptr<View> m_placeSuperview;
    size_t m_placeIndex = 0;
};

}  // namespace talvo::platform::ui
