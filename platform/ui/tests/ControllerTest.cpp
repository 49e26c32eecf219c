/*
 * Checks the order and timing of the calls screens receive as they are pushed, presented, swapped,
 * rotated and covered, and where their views end up. Page writes its callbacks into a log shared
 * by the screens of a test, so one string shows how the calls of several screens interleave. A
 * test clears the log, makes one change, compares the will-calls straight away, then steps time
 * and compares the did-calls. Tests about geometry or touches pass a null log and look at frames,
 * windows and hits instead.
 */
#include "platform/foundation/Application.h"
#include "platform/ui/Drawer.h"
#include "platform/ui/Event.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/tests/UiFixture.h"

namespace talvo::platform::ui::test {

namespace {

// A screen that writes its life cycle into a shared log.
class Page : public ViewController {
public:
    // By default a page is portrait and refuses to rotate; a test about rotation must pass both a
    // wider mask and true.
    Page(std::string name, CallLog* log, unsigned orientations = kOrientationMaskPortrait, bool rotates = false)
        : m_name(std::move(name)), m_log(log), m_orientations(orientations), m_rotates(rotates)
    {
    }
    void viewDidLoad() override { log("viewDidLoad"); }
    // The one appearance call that records its animated flag. The other lines look the same with
    // and without animation, so their lack of "animated" proves nothing.
    void viewWillAppear(bool a) override { log(std::string("viewWillAppear") + (a ? " animated" : "")); }
    void viewDidAppear(bool) override { log("viewDidAppear"); }
    void viewWillDisappear(bool) override { log("viewWillDisappear"); }
    void viewDidDisappear(bool) override { log("viewDidDisappear"); }
    void viewDidLayoutSubviews() override
    {
        // Off by default, because layout passes would put extra lines between the life cycle calls
        // that the tests compare exactly.
        if (m_logLayout) log("viewDidLayoutSubviews " + ui::describe(view().frame()));
    }
    bool shouldAutorotate() const override { return m_rotates; }
    unsigned supportedInterfaceOrientations() const override { return m_orientations; }
    void willRotateToInterfaceOrientation(InterfaceOrientation to, double d) override
    {
        log(std::string("willRotate ") + orientationName(to) + " " + formatNumber(d));
    }
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation to, double) override
    {
        log(std::string("willAnimateRotation ") + orientationName(to));
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation from) override
    {
        log(std::string("didRotate from ") + orientationName(from));
    }
    void didReceiveMemoryWarning() override { log("memoryWarning"); }
    void log(const std::string& s)
    {
        // A null log silences the page.
        if (m_log) (*m_log)(m_name + " " + s);
    }
    // Public so that a test can switch it on after show(), when the first layout is already past.
    bool m_logLayout = false;

private:
    std::string m_name;
    // Not owned; it must outlive the page. The tests use the fixture's log, which outlives their
    // local pages.
    CallLog* m_log;
    unsigned m_orientations;
    bool m_rotates;
};

class ControllerTest : public UiTest {
protected:
    CallLog log;
};

// The will-calls come inside push or pop. The did-calls wait for the end of the transition, or for
// the end of the turn when there is no animation.
TEST_F(ControllerTest, PushAndPopCallWillSynchronouslyAndDidAfterTheTransition)
{
    auto root = std::make_shared<Page>("root", &log);
    auto nav = std::make_shared<NavigationController>(root);
    show(nav);
    EXPECT_EQ(log.joined(), "root viewDidLoad\nroot viewWillAppear\nroot viewDidAppear\n");
    log.clear();
    auto second = std::make_shared<Page>("second", &log);
    nav->pushViewController(second, true);
    // The new page loads its view before the old one hears that it will disappear.
    EXPECT_EQ(log.joined(), "second viewDidLoad\nroot viewWillDisappear\nsecond viewWillAppear animated\n");
    log.clear();
    // Stops 0.01 s short of the end to show that no did-call comes early; the next step covers the
    // remainder.
    advance(kTransitionDuration - 0.01);
    EXPECT_TRUE(log.lines.empty());
    advance(0.01);
    EXPECT_EQ(log.joined(), "root viewDidDisappear\nsecond viewDidAppear\n");
    EXPECT_EQ(second->navigationController(), nav.get());
    // The old page's view left; the back button shows the old title.
    EXPECT_EQ(root->view().superview(), nullptr);
    // Set while the page is already covered: the back button still takes the new title at the next
    // settle().
    root->setTitle("Home");
    settle();
    ASSERT_NE(nav->navigationBar().backButton(), nullptr);
    EXPECT_EQ(nav->navigationBar().backButton()->currentTitle(), "Home");

    // Without animation: will now, did at the end of the turn.
    log.clear();
    auto popped = nav->popViewControllerAnimated(false);
    EXPECT_EQ(popped, second);
    EXPECT_EQ(log.joined(), "second viewWillDisappear\nroot viewWillAppear\n");
    settle();
    EXPECT_EQ(log.joined(), "second viewWillDisappear\nroot viewWillAppear\nsecond viewDidDisappear\nroot viewDidAppear\n");
    // The pop cuts the parent link as well as taking the view away.
    EXPECT_EQ(second->parentViewController(), nullptr);
    EXPECT_EQ(nav->navigationBar().backButton(), nullptr);
}

TEST_F(ControllerTest, PopToRootSkipsTheMiddlePagesAndTheBackButtonPops)
{
    auto root = std::make_shared<Page>("root", &log);
    auto nav = std::make_shared<NavigationController>(root);
    show(nav);
    nav->pushViewController(std::make_shared<Page>("a", &log), false);
    settle();
    nav->pushViewController(std::make_shared<Page>("b", &log), false);
    settle();
    log.clear();
    // Goes from "b" straight to the root. "a" is removed too, so two pages are returned, but its
    // view was not on screen and it gets no appearance calls.
    auto removed = nav->popToRootViewControllerAnimated(false);
    settle();
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(log.joined(), "b viewWillDisappear\nroot viewWillAppear\nb viewDidDisappear\nroot viewDidAppear\n");
    // Pushing one page twice is refused.
    auto c = std::make_shared<Page>("c", &log);
    // Of the two pushes the first counts: the stack holds root and "c", and the second push leaves
    // one fault.
    nav->pushViewController(c, false);
    nav->pushViewController(c, false);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(faultCount(), 1u);
    settle();
    // The back button (a tap through the hit test) pops, animated.
    Button* back = nav->navigationBar().backButton();
    ASSERT_NE(back, nullptr);
    // A null target view means window coordinates, which is what a touch needs; (5, 5) lies just
    // inside the button's corner.
    Point p = back->convertPointToView({5, 5}, nullptr);
    int id = TouchInput::begin(p);
    TouchInput::end(id);
    advance(0.5);
    EXPECT_EQ(nav->topViewController(), root.get());
}

// A root page that pushes a remembered page while its own view loads: only
// the pushed page's view is on the screen, and it takes the touches.
class PushingRoot : public Page {
public:
    using Page::Page;
    void viewDidLoad() override
    {
        Page::viewDidLoad();
        // Pushes while the navigation is still asking for this page's view. It works because the
        // navigation is set as the parent when it is constructed with its root.
        if (auto* nav = navigationController()) nav->pushViewController(next, false);
    }
    // Must be set before the view loads, since viewDidLoad pushes it.
    std::shared_ptr<Page> next;
};

TEST_F(ControllerTest, ARootThatPushesWhileItsViewLoadsLeavesOnlyThePushedPageOnScreen)
{
    auto root = std::make_shared<PushingRoot>("root", &log);
    root->next = std::make_shared<Page>("remembered", &log);
    auto nav = std::make_shared<NavigationController>(root);
    // Showing the navigation loads the root's view, and so the push happens inside this call.
    show(nav);
    EXPECT_EQ(nav->topViewController(), root->next.get());
    // The pushed page must sit directly in the navigation's view, while the root's view must be in
    // no view at all. Had the root's view been added after the push, it would cover the page.
    EXPECT_EQ(root->next->view().superview(), &nav->view());
    EXPECT_EQ(root->view().superview(), nullptr);
    Point centre = root->next->view().convertPointToView({160, 200}, nullptr);
    // Tests the touch path as well as the tree: the view hit at this point must be the pushed
    // page's view or one inside it.
    View* hit = nav->view().window()->hitTest(centre, nullptr);
    EXPECT_TRUE(hit && hit->isDescendantOfView(&root->next->view()));
    EXPECT_EQ(faultCount(), 0u);
}

TEST_F(ControllerTest, ContentSitsBelowAnOpaqueBarAndUnderATranslucentOrHiddenOne)
{
    auto root = std::make_shared<Page>("root", nullptr);
    auto nav = std::make_shared<NavigationController>(root);
    show(nav);
    EXPECT_EQ(root->view().frame(), Rect(0, 0, 320, 568));  // translucent by default
    EXPECT_EQ(nav->navigationBar().frame(), Rect(0, 20, 320, 44));
    nav->navigationBar().setTranslucent(false);
    settle();
    // The status bar's 20 and the bar's 44 points make 64, and 568 - 64 leaves 504 for the page.
    EXPECT_EQ(root->view().frame(), Rect(0, 64, 320, 504));
    nav->setNavigationBarHidden(true, false);
    settle();
    // The bar is still opaque here, but once hidden it takes no room, so the page is back to the
    // full 568 points.
    EXPECT_EQ(root->view().frame(), Rect(0, 0, 320, 568));
    EXPECT_TRUE(nav->navigationBar().isHidden());
}

// The same swipe runs with the gesture off and then on. The second run shows that the movement is
// a valid back swipe, so the first one failed because of the setting.
TEST_F(ControllerTest, BackSwipeFromTheEdgePopsUnlessDisabled)
{
    auto root = std::make_shared<Page>("root", nullptr);
    auto nav = std::make_shared<NavigationController>(root);
    show(nav);
    auto swipe = [&] {
        // Starts 5 points from the left edge and moves in ten steps of 25 points, ending at x =
        // 255 after 0.2 s.
        int id = TouchInput::begin({5, 300});
        for (int i = 1; i <= 10; ++i) {
            advance(0.02);
            TouchInput::move(id, {5.0 + 25 * i, 300});
        }
        TouchInput::end(id);
        // Leaves time for the pop to finish before the stack is counted.
        advance(0.5);
    };
    nav->pushViewController(std::make_shared<Page>("a", nullptr), false);
    settle();
    nav->setInteractivePopGestureEnabled(false);
    swipe();
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    nav->setInteractivePopGestureEnabled(true);
    swipe();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// A full-screen presentation takes the presenter's view out of its window once the transition
// ends, so the dismissal has to put it back and give it its appearance calls.
TEST_F(ControllerTest, FullScreenPresentationTakesThePresenterOffTheScreenAndBack)
{
    auto root = std::make_shared<Page>("root", &log);
    show(root);
    log.clear();
    auto modal = std::make_shared<Page>("modal", &log);
    bool presented = false, dismissed = false;
    root->presentViewController(modal, true, [&] { presented = true; });
    EXPECT_EQ(log.joined(), "modal viewDidLoad\nroot viewWillDisappear\nmodal viewWillAppear animated\n");
    advance(kTransitionDuration);
    EXPECT_TRUE(presented);
    EXPECT_EQ(root->view().window(), nullptr);
    EXPECT_EQ(modal->presentingViewController(), root.get());
    log.clear();
    // Called on the presented screen itself, yet it ends the presentation that its presenter
    // began.
    modal->dismissViewControllerAnimated(false, [&] { dismissed = true; });
    // The presenter is told first here, while in the presentation above the screen that leaves was
    // told first. The missing "animated" comes from the false passed in.
    EXPECT_EQ(log.joined(), "root viewWillAppear\nmodal viewWillDisappear\n");
    // Without animation the completion and the did-calls wait for the end of the turn.
    settle();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_NE(root->view().window(), nullptr);
    EXPECT_EQ(log.lines.back(), "root viewDidAppear");
}

// A person who leaves a presented screen before its transition ended (a
// back tap within the animation) finds the presenter on the screen again.
TEST_F(ControllerTest, ADismissalBeforeThePresentationEndedBringsThePresenterBack)
{
    // Both kinds of dismissal must undo a half-finished presentation; each round has a fresh pair
    // of screens.
    for (bool animatedDismissal : {true, false}) {
        SCOPED_TRACE(animatedDismissal ? "animated dismissal" : "dismissal at once");
        auto root = std::make_shared<Page>("root", &log);
        show(root);
        auto modal = std::make_shared<Page>("modal", &log);
        root->presentViewController(modal, true);
        advance(kTransitionDuration / 2);
        modal->dismissViewControllerAnimated(animatedDismissal);
        // Twice the duration covers a full dismissal and whatever was left of the presentation, so
        // a late end of the presentation would show up here.
        advance(kTransitionDuration * 2);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(modal->view().window(), nullptr);
        ASSERT_NE(root->view().window(), nullptr);
        // It is not enough for the presenter to be back in a window: it must also fill it, with no
        // offset left from the broken transition.
        EXPECT_EQ(root->view().frame(), root->view().window()->bounds());
    }
}

TEST_F(ControllerTest, ChildrenAppearWithTheirParentAndThroughTransitions)
{
    auto parent = std::make_shared<Page>("parent", &log);
    show(parent);
    auto a = std::make_shared<Page>("a", &log);
    auto b = std::make_shared<Page>("b", &log);
    log.clear();
    // A child's view entering the visible parent appears.
    parent->addChildViewController(a);
    // Adding the view to a parent that is on screen is what triggers the child's appearance calls;
    // the test makes none itself.
    parent->view().addSubview(a->sharedView());
    a->didMoveToParentViewController(parent.get());
    settle();
    EXPECT_EQ(log.joined(), "a viewDidLoad\na viewWillAppear\na viewDidAppear\n");
    log.clear();
    // Both screens must be children of the parent for the transition that follows.
    parent->addChildViewController(b);
    bool done = false;
    // The completion stores the flag it is given, so done stays false if the transition is
    // reported as unfinished.
    parent->transitionFromViewController(a, b, 0.3, 0, nullptr, [&](bool finished) { done = finished; });
    EXPECT_EQ(log.joined(), "b viewDidLoad\na viewWillDisappear\nb viewWillAppear animated\n");
    advance(0.3);
    EXPECT_TRUE(done);
    // The transition removes the old child's view itself, but "a" remains a child of the parent.
    EXPECT_EQ(a->view().superview(), nullptr);
    log.clear();
    // The parent's appearance reaches the child that is shown.
    parent->beginAppearanceTransition(false, false);
    // Begin produces the will-calls and end the did-calls, parent before child both times. "a"
    // gets none, since its view left with the transition.
    parent->endAppearanceTransition();
    EXPECT_EQ(log.joined(), "parent viewWillDisappear\nb viewWillDisappear\nparent viewDidDisappear\nb viewDidDisappear\n");
}

TEST_F(ControllerTest, NewWindowRootWithATransitionEndsAfterItsDuration)
{
    auto first = std::make_shared<Page>("first", &log);
    Window& w = show(first);
    auto second = std::make_shared<Page>("second", &log);
    log.clear();
    bool stopped = false;
    // Swaps the root within the call: the old screen disappears completely, did-call included,
    // before the new one loads its view. The animation added below is a visual effect that does
    // not delay these calls.
    w.setRootViewController(second);
    auto fade = LayerAnimation::transition("fade", "fromBottom");
    fade.didStop = [&](bool finished) { stopped = finished; };
    w.layer().addAnimation(fade, "transition");
    EXPECT_EQ(log.joined(), "first viewWillDisappear\nfirst viewDidDisappear\nsecond viewDidLoad\nsecond viewWillAppear\n");
    settle();
    EXPECT_EQ(log.lines.back(), "second viewDidAppear");
    // The new screen has already appeared while the window's transition is still running.
    EXPECT_EQ(w.layer().animationKeys(), std::vector<std::string>{"transition"});
    // No duration was set on the animation, so this checks that the default one is over within
    // 0.25 s.
    advance(0.25);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(w.layer().animationKeys().empty());
}

TEST_F(ControllerTest, WindowsListByLevelAndTheHigherOneTakesTouches)
{
    auto root = std::make_shared<Page>("root", nullptr);
    show(root);
    auto help = std::make_shared<Window>();
    // One level above the status bar puts this window over the main one.
    help->setWindowLevel(fd::kWindowLevelStatusBar + 1);
    auto page = std::make_shared<View>(help->bounds());
    help->addSubview(page);
    EXPECT_EQ(Window::allWindows().size(), 1u);  // hidden, never shown: not listed
    help->setHidden(false);
    auto windows = Window::allWindows();
    ASSERT_EQ(windows.size(), 2u);
    // The list runs from the lowest level to the highest, so the top window is at the back.
    EXPECT_EQ(windows.back(), help);
    int id = TouchInput::begin({100, 100});
    // Both windows cover this point; the touch goes to the page in the higher one.
    EXPECT_EQ(TouchInput::viewOfTouch(id), page.get());
    TouchInput::end(id);
    help->setHidden(true);
    EXPECT_EQ(Window::allWindows().size(), 2u);  // listed, hidden
    // The same point now reaches the main window: a hidden window stays in the list but takes no
    // touches.
    id = TouchInput::begin({100, 100});
    EXPECT_EQ(TouchInput::viewOfTouch(id), &root->view());
    TouchInput::end(id);
}

// The live screen: portrait and both landscapes (mask 26), turning only
// while allowed; the calls come in the platform's order with the new
// layout between the will-calls.
TEST_F(ControllerTest, RotationSequenceOfARotatingScreen)
{
    auto live = std::make_shared<Page>("live", &log, kOrientationMaskAllButUpsideDown, true);
    // 26 is 2 + 8 + 16, one bit for each of the three allowed orientations.
    EXPECT_EQ(kOrientationMaskAllButUpsideDown, 26u);
    show(live);
    // Switched on after show(), so the layout logged below is the one the rotation causes.
    live->m_logLayout = true;
    log.clear();
    turnDevice(InterfaceOrientation::LandscapeLeft);
    // The page is already laid out at 568 by 320 when willAnimateRotation arrives, so a screen can
    // read its final size there.
    EXPECT_EQ(log.joined(),
              "live willRotate landscape-left 0.4\n"
              "live viewDidLayoutSubviews (0,0 568x320)\n"
              "live willAnimateRotation landscape-left\n");
    // The status bar and the screen's bounds switch at the start of the rotation, not after its
    // 0.4 s.
    EXPECT_EQ(StatusBar::orientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(Screen::bounds(), Rect(0, 0, 568, 320));
    log.clear();
    advance(0.4);
    EXPECT_EQ(log.joined(), "live didRotate from portrait\n");
    // Upside down is not in the mask: nothing happens.
    log.clear();
    turnDevice(InterfaceOrientation::PortraitUpsideDown);
    advance(1);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(StatusBar::orientation(), InterfaceOrientation::LandscapeLeft);
    // From one landscape to the other is a half turn: twice the time.
    turnDevice(InterfaceOrientation::LandscapeRight);
    // Twice the 0.4 s of a quarter turn gives 0.8.
    EXPECT_EQ(log.lines.front(), "live willRotate landscape-right 0.8");
}

TEST_F(ControllerTest, TheTopScreenOfANavigationDecidesRotation)
{
    auto root = std::make_shared<Page>("root", &log);  // portrait only, no autorotation
    auto nav = std::make_shared<NavigationController>(root);
    show(nav);
    // The root page refuses, so the interface stays in portrait while the device itself remains
    // turned.
    turnDevice(InterfaceOrientation::LandscapeRight);
    settle();
    EXPECT_EQ(StatusBar::orientation(), InterfaceOrientation::Portrait);
    auto rotating = std::make_shared<Page>("rotating", &log, kOrientationMaskAll, true);
    nav->pushViewController(rotating, false);
    settle();
    log.clear();
    // The device is still turned: the screens now allow it.
    ViewController::attemptRotationToDeviceOrientation();
    // The log was cleared after the push and its first new line is willRotate, so the turn came
    // from the attempt and not from the push.
    EXPECT_EQ(StatusBar::orientation(), InterfaceOrientation::LandscapeRight);
    // The rotation calls reach the navigation and its visible page only.
    EXPECT_EQ(log.lines.front(), "rotating willRotate landscape-right 0.4");
    // rfind with position 0 matches at the start of the line only, so npos means that the line
    // does not belong to the root page.
    for (const auto& l : log.lines) EXPECT_EQ(l.rfind("root", 0), std::string::npos) << l;
}

TEST_F(ControllerTest, TheDrawerFollowsItsCentreAndClosesOnATap)
{
    auto centerPage = std::make_shared<Page>("centre", &log, kOrientationMaskAllButUpsideDown, true);
    auto center = std::make_shared<NavigationController>(centerPage);
    auto menu = std::make_shared<Page>("menu", &log);
    auto drawer = std::make_shared<DrawerController>(center, menu);
    drawer->setCenterHiddenInteractionMode(CenterHiddenInteractionMode::None);
    // Of the ways to close the drawer, a tap on the centre or on its navigation bar is allowed.
    drawer->setCloseDrawerGestureModeMask(kDrawerGestureTapCenterView | kDrawerGestureTapNavigationBar);
    show(drawer);
    // The page is not a direct child of the drawer: the search has to climb through the navigation
    // between them.
    EXPECT_EQ(DrawerController::drawerControllerOf(centerPage.get()), drawer.get());
    // The mask comes from the centre's top page by way of the navigation. The menu is portrait
    // only and does not narrow it.
    EXPECT_EQ(drawer->supportedInterfaceOrientations(), kOrientationMaskAllButUpsideDown);
    log.clear();
    drawer->toggleDrawerSide(DrawerSide::Left, true);
    EXPECT_EQ(drawer->openSide(), DrawerSide::Left);
    advance(kTransitionDuration);
    // The menu's view loads at the first opening. The centre page logs nothing, because it stays
    // on screen and merely moves aside.
    EXPECT_EQ(log.joined(), "menu viewDidLoad\nmenu viewWillAppear animated\nmenu viewDidAppear\n");
    EXPECT_EQ(center->view().frame().x(), DrawerController::kDefaultDrawerWidth);
    // A tap on the centre closes the menu and reaches nothing in the centre.
    int presses = 0;
    // Spans the page's width from y = 100 to 200, so without the drawer's guard the tap at (300,
    // 150) would press it.
    auto button = std::make_shared<Button>(Rect(0, 100, 320, 100));
    button->addTarget([&](Control&) { ++presses; }, kControlEventTouchUpInside);
    centerPage->view().addSubview(button);
    int id = TouchInput::begin({300, 150});
    advance(0.05);
    TouchInput::end(id);
    advance(1);
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(drawer->openSide(), DrawerSide::None);
    // Closing takes the menu's view out of the tree and moves the centre back to x = 0.
    EXPECT_EQ(menu->view().superview(), nullptr);
    EXPECT_EQ(center->view().frame().x(), 0);
}

// Two modes are checked. By default the top screen's preferences win; with the Info.plist key set
// to false the app's own calls win and the screen's preferences count for nothing.
TEST_F(ControllerTest, StatusBarFollowsTheTopScreenOrTheAppsCalls)
{
    class Hiding : public ViewController {
    public:
        bool prefersStatusBarHidden() const override { return true; }
        int preferredStatusBarStyle() const override { return kStatusBarStyleLightContent; }
    };
    show(std::make_shared<Hiding>());
    EXPECT_TRUE(StatusBar::isHidden());
    EXPECT_EQ(StatusBar::style(), kStatusBarStyleLightContent);
    StatusBar::setHidden(false);  // ignored: by screen
    EXPECT_TRUE(StatusBar::isHidden());

    // Written before startPlatform(), so that the new start finds the setting.
    putBundleFile("Info.plist",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>UIViewControllerBasedStatusBarAppearance</key>"
                  "<false/></dict></plist>");
    startPlatform();
    // The same kind of screen as before, which asks for a hidden bar; this time the bar stays
    // visible.
    show(std::make_shared<Hiding>());
    EXPECT_FALSE(StatusBar::isHidden());
    StatusBar::setHidden(true);
    EXPECT_TRUE(StatusBar::isHidden());
    // A hidden bar reports an empty frame, not its usual one.
    EXPECT_TRUE(StatusBar::frame().isEmpty());
}

// The root's view is off screen under the pushed page, yet the root is warned too, and before the
// page above it. The calls come inside memoryWarning(), with no settle() needed.
TEST_F(ControllerTest, MemoryWarningsReachEveryScreen)
{
    auto root = std::make_shared<Page>("root", &log);
    auto nav = std::make_shared<NavigationController>(root);
    show(nav);
    nav->pushViewController(std::make_shared<Page>("top", &log), false);
    settle();
    log.clear();
    fd::Application::shared().memoryWarning();
    EXPECT_EQ(log.joined(), "root memoryWarning\ntop memoryWarning\n");
}

}  // namespace

}  // namespace talvo::platform::ui::test

namespace talvo::platform::ui::test {
namespace {

// The app puts a fixed space of -12 points before each side's item on newer
// systems: a 32-point button then sits 4 points from the edge.
TEST_F(ControllerTest, BarItemsFollowFixedSpacesAndTitleAttributes)
{
    auto root = std::make_shared<Page>("root", nullptr);
    auto nav = std::make_shared<NavigationController>(root);
    show(nav);
    auto space = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FixedSpace);
    // The expected 4-point gap means a normal margin of 16 points: 16 - 12 = 4.
    space->setWidth(-12);
    auto menu = std::make_shared<Button>(Rect(0, 0, 32, 32));
    auto add = std::make_shared<Button>(Rect(0, 0, 32, 32));
    root->navigationItem().setLeftBarButtonItems({space, BarButtonItem::withCustomView(menu)});
    // The space comes first on this side as well: the items of the right side are placed from the
    // edge inwards, so it shifts the button towards the right edge.
    root->navigationItem().setRightBarButtonItems({space, BarButtonItem::withCustomView(add)});
    nav->navigationBar().setTitleTextAttributes({Color::whiteColor(), Font::systemFontOfSize(20)});
    root->setTitle("fun_preview");
    settle();
    // A 32-point button in a 44-point bar is centred at (44 - 32) / 2 = 6 from the top.
    EXPECT_EQ(menu->frame(), Rect(4, 6, 32, 32));
    // Mirrors the left side: 320 - 4 - 32 puts the button at x = 284.
    EXPECT_EQ(add->frame(), Rect(320 - 4 - 32, 6, 32, 32));
    Label* title = nav->navigationBar().titleLabel();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "fun_preview");
    EXPECT_EQ(title->font().pointSize(), 20);
    EXPECT_EQ(title->textColor(), Color::whiteColor());
    // Half of 320; the buttons on the two sides take equal room, so the title can sit in the exact
    // middle. The tolerance absorbs rounding in the floating-point frame.
    EXPECT_NEAR(title->frame().midX(), 160, 1e-9);
    // No back button while the page has left items.
    nav->pushViewController(std::make_shared<Page>("next", nullptr), false);
    settle();
    // The pushed page has no left items of its own, so it gets the back button; the root's items
    // do not carry over.
    EXPECT_NE(nav->navigationBar().backButton(), nullptr);
}

}  // namespace
}  // namespace talvo::platform::ui::test
