/*
 * Keeps the interface's shared state, runs the layout and drawing at the end of each main-loop
 * turn, and implements the screen, status bar and windows. Changes elsewhere only set treeChanged
 * or queue a task; endOfTurn then lays out and draws the windows and runs the tasks. The first
 * Window made hooks this into the main loop and the platform's reset. The application object owns
 * the window list, the key window and the status bar style, so the methods here ask it each time
 * instead of keeping copies.
 */
#include "platform/ui/Window.h"

#include <cstdio>
#include <deque>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowInternal.h"

namespace talvo::platform::ui {

namespace fd = foundation;

namespace {

// How often the end of a turn lays out again when the work after layout
// changed the trees once more.
constexpr int kMaxLayoutRounds = 16;

// One instance serves the whole process. treeChanged starts true so the first turn draws.
// orientation is what the interface shows and device is how the device is held; they differ when
// the interface doesn't follow a turn.
struct UiState {
    bool treeChanged = true;
    std::deque<std::function<void()>> afterLayout;
    std::vector<std::string> faults;
    bool statusBarHidden = false;
    InterfaceOrientation orientation = InterfaceOrientation::Portrait;
    InterfaceOrientation device = InterfaceOrientation::Portrait;
    bool inEndOfTurn = false;
};

UiState& state()
{
    // Allocated once and not deleted, so it can still be reached by objects destroyed during
    // program exit.
    static UiState* s = new UiState;
    return *s;
}

// A hidden view hides its whole subtree. A parent draws before its children, and the child list is
// taken after that drawing.
void displayTree(View& v)
{
    if (v.isHidden()) return;
    v.displayIfNeeded();
    auto subs = v.subviews();
    for (auto& s : subs) displayTree(*s);
}

// Each round lays out if needed, then runs the tasks waiting for layout. If task A changes the
// tree and queues B, round 0 lays out and runs A, round 1 lays out again and runs B, and round 2
// lays out only if B changed something, then stops.
void endOfTurn()
{
    if (!fd::Platform::isRunning()) return;
    UiState& s = state();
    // A task may run the main loop itself, which would bring the turn observer back in here.
    if (s.inEndOfTurn) return;
    s.inEndOfTurn = true;
    // The limit stops tasks that keep queuing more tasks from holding the turn forever. What is
    // left waits for the next end of turn.
    for (int round = 0; round < kMaxLayoutRounds; ++round) {
        if (s.treeChanged) layoutAndDisplayWindows();
        if (s.afterLayout.empty()) break;
        std::deque<std::function<void()>> tasks;
        // Swapped out so that tasks can queue others without disturbing the loop below; those run
        // in the next round.
        tasks.swap(s.afterLayout);
        for (auto& t : tasks) t();
    }
    s.inEndOfTurn = false;
}

bool statusBarByController()
{
    const fd::Value& key = fd::Bundle::main().objectForInfoDictionaryKey("UIViewControllerBasedStatusBarAppearance");
    // A bundle without the key counts as yes, which makes the StatusBar setters do nothing.
    return key.isNil() || key.boolValue();
}

void resetAll()
{
    UiState& s = state();
    s.afterLayout.clear();
    s.faults.clear();
    s.statusBarHidden = false;
    s.orientation = InterfaceOrientation::Portrait;
    s.device = InterfaceOrientation::Portrait;
    s.treeChanged = true;
    detail::resetAnimations();
    detail::resetTextInput();
    detail::resetTouches();
    detail::resetAlerts();
    detail::resetAlbum();
    detail::resetComponents();
    // The centre was emptied by the reset before this hook.
    fd::NotificationCenter::defaultCenter().addObserver(fd::kApplicationDidReceiveMemoryWarningNotification, fd::Value(),
                                                        [](const fd::Notification&) { detail::memoryWarningToControllers(); });
}

}  // namespace

namespace detail {

void markTreeChanged() { state().treeChanged = true; }

void afterLayout(std::function<void()> task) { state().afterLayout.push_back(std::move(task)); }

// The text is copied for faults() to return later. The explicit length in the format is needed
// because a string_view need not end in a null character.
void fault(std::string_view text)
{
    state().faults.emplace_back(text);
    std::fprintf(stderr, "ui: fault: %.*s\n", static_cast<int>(text.size()), text.data());
}

void ensureRegistered()
{
    // The static initializer runs its lambda once, however many windows are made, so the observers
    // aren't doubled.
    static bool registered = [] {
        fd::MainLoop::addTurnObserver(endOfTurn);
        fd::Platform::addResetHook(resetAll);
        // resetAll adds this observer at each reset. A platform already running gets it now
        // instead of waiting for the next one.
        if (fd::Platform::isRunning())
            fd::NotificationCenter::defaultCenter().addObserver(
                fd::kApplicationDidReceiveMemoryWarningNotification, fd::Value(),
                [](const fd::Notification&) { detail::memoryWarningToControllers(); });
        return true;
    }();
    (void)registered;
}

void setInterfaceOrientation(InterfaceOrientation orientation)
{
    // Stored before the loop because Screen::bounds reads it. Each listed window, hidden or not,
    // is then given the full screen, whatever its frame was.
    state().orientation = orientation;
    for (auto& w : Window::allWindows()) w->setFrame(Screen::bounds());
    markTreeChanged();
}

InterfaceOrientation deviceOrientation() { return state().device; }

void rotateDevice(InterfaceOrientation orientation)
{
    // Recorded whether or not the interface follows, so deviceOrientation() can differ from
    // StatusBar::orientation().
    state().device = orientation;
    rotateInterface(orientation);
}

// Sets both values directly, without the statusBarByController test that blocks
// StatusBar::setHidden and setStyle when controllers decide.
void setStatusBarByController(bool hidden, int style)
{
    state().statusBarHidden = hidden;
    fd::Application::shared().setStatusBarStyle(style);
}

}  // namespace detail

const char* orientationName(InterfaceOrientation o)
{
    switch (o) {
    case InterfaceOrientation::Portrait: return "portrait";
    case InterfaceOrientation::PortraitUpsideDown: return "upside-down";
    case InterfaceOrientation::LandscapeLeft: return "landscape-left";
    case InterfaceOrientation::LandscapeRight: return "landscape-right";
    default: return "unknown";
    }
}

// --- screen and status bar ----------------------------------------------------

Rect Screen::bounds()
{
    Size s = fd::Device::screenBounds();
    // The device reports its portrait size, so the sides are swapped: 320 by 480 becomes 480 by
    // 320.
    if (isLandscape(state().orientation)) return {0, 0, s.height, s.width};
    return {0, 0, s.width, s.height};
}

double Screen::scale() { return fd::Device::screenScale(); }

bool StatusBar::isHidden() { return state().statusBarHidden; }

void StatusBar::setHidden(bool hidden)
{
    // With the status bar by screen, the platform ignores the call.
    if (statusBarByController()) return;
    state().statusBarHidden = hidden;
    detail::markTreeChanged();
}

int StatusBar::style() { return fd::Application::shared().statusBarStyle(); }

void StatusBar::setStyle(int style)
{
    if (statusBarByController()) return;
    fd::Application::shared().setStatusBarStyle(style);
}

InterfaceOrientation StatusBar::orientation() { return state().orientation; }

Rect StatusBar::frame()
{
    if (isHidden()) return {};
    // The width follows the orientation through Screen::bounds; the height stays at kHeight.
    return {0, 0, Screen::bounds().width(), kHeight};
}

void turnDevice(InterfaceOrientation orientation) { detail::rotateDevice(orientation); }
InterfaceOrientation deviceOrientation() { return detail::deviceOrientation(); }

// --- faults -----------------------------------------------------------------------

size_t faultCount() { return state().faults.size(); }
std::vector<std::string> faults() { return state().faults; }
void clearFaults() { state().faults.clear(); }

void layoutAndDisplayWindows()
{
    UiState& s = state();
    // Cleared before the layout, so a change made during layout or drawing marks the tree again
    // and isn't lost.
    s.treeChanged = false;
    for (auto& w : Window::allWindows()) w->layoutIfNeeded();
    // A separate pass, so no window draws until all are laid out. The list is fetched again to
    // include windows that layout added or removed.
    for (auto& w : Window::allWindows()) displayTree(*w);
}

// --- Window -------------------------------------------------------------------------

Window::Window(Rect frame) : View(frame)
{
    // The window can't join the application's list yet, because no shared pointer owns it during
    // construction. Showing it or making it key does that.
    detail::ensureRegistered();
    m_window = this;
    View::setHidden(true);
}

// Passes the plain address, since a shared pointer to the window can no longer be obtained here.
Window::~Window() { fd::Application::shared().removeWindow(this); }

void Window::setWindowLevel(double level)
{
    m_level = level;
    detail::markTreeChanged();
}

void Window::registerWithApplication()
{
    if (m_registered) return;
    // Set before the call and not cleared again, so the window is added at most once.
    m_registered = true;
    fd::Application::shared().addWindow(self<Window>());
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    fd::checkMainThread("Window::setRootViewController");
    if (controller == m_root) return;
    // The old view is removed only if it is loaded and still directly in this window; one that has
    // moved elsewhere is left alone.
    if (m_root && m_root->isViewLoaded() && m_root->view().superview() == this) m_root->view().removeFromSuperview();
    m_root = std::move(controller);
    // A null controller is allowed and leaves the window without a root view.
    if (!m_root) return;
    auto v = m_root->sharedView();
    v->setFrame(bounds());
    v->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    // Index 0 puts the root view beneath subviews already added to the window.
    insertSubviewAtIndex(v, 0);
    detail::updateStatusBarAppearance();
}

void Window::makeKeyAndVisible()
{
    registerWithApplication();
    setHidden(false);
    makeKeyWindow();
}

// Lists the window if needed but doesn't unhide it; makeKeyAndVisible does both.
void Window::makeKeyWindow()
{
    registerWithApplication();
    fd::Application::shared().makeKeyWindow(self<Window>());
}

bool Window::isKeyWindow() const { return fd::Application::shared().keyWindow().get() == this; }

void Window::setHidden(bool hidden)
{
    // Only showing registers. Hiding leaves a listed window in the list.
    if (!hidden) registerWithApplication();
    View::setHidden(hidden);
}

View* Window::hitTest(Point p, Event* event) { return View::hitTest(p, event); }

void Window::layoutSubviews()
{
    // Refits the root view after the window's size changes, with the same ownership test as in
    // setRootViewController.
    if (m_root && m_root->isViewLoaded() && m_root->view().superview() == this) m_root->view().setFrame(bounds());
}

void Window::describe(Description& d) const
{
    View::describe(d);
    d.add("level", formatNumber(m_level));
    if (isKeyWindow()) d.states.push_back("key");
}

std::vector<std::shared_ptr<Window>> Window::allWindows()
{
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : fd::Application::shared().windows())
        if (auto win = std::dynamic_pointer_cast<Window>(w)) out.push_back(std::move(win));
    return out;
}

std::vector<std::shared_ptr<Window>> Window::visibleWindowsTopFirst()
{
    std::vector<std::shared_ptr<Window>> out;
    auto all = allWindows();
    // The list runs from lowest to highest level, so walking it backwards puts the top window
    // first, and the later of two at the same level.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!(*it)->isHidden()) out.push_back(*it);
    return out;
}

std::shared_ptr<Window> Window::keyWindow()
{
    // Gives null when there is no key window or it isn't a Window of this kind.
    return std::dynamic_pointer_cast<Window>(fd::Application::shared().keyWindow());
}

}  // namespace talvo::platform::ui
