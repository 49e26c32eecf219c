// Windows, the screen, the interface orientation and the status bar.
//
// A window is the root of a view tree on the screen; the application object
// (foundation) lists the windows by level. A window registers there when it
// is first made visible and stays listed (hidden or not) for its life. At the
// end of every turn of the main loop the windows are laid out and their
// views drawn.
#pragma once

#include <memory>

#include "platform/foundation/Application.h"
#include "platform/ui/View.h"

namespace talvo::platform::ui {

class ViewController;

enum class InterfaceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

enum InterfaceOrientationMask : unsigned {
    kOrientationMaskPortrait = 1 << 1,
    kOrientationMaskPortraitUpsideDown = 1 << 2,
    kOrientationMaskLandscapeRight = 1 << 3,
    kOrientationMaskLandscapeLeft = 1 << 4,
    kOrientationMaskLandscape = kOrientationMaskLandscapeLeft | kOrientationMaskLandscapeRight,
    kOrientationMaskAllButUpsideDown = kOrientationMaskPortrait | kOrientationMaskLandscape,
    kOrientationMaskAll = kOrientationMaskAllButUpsideDown | kOrientationMaskPortraitUpsideDown,
};

inline bool isLandscape(InterfaceOrientation o)
{
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}
inline unsigned maskOf(InterfaceOrientation o) { return 1u << static_cast<unsigned>(o); }
const char* orientationName(InterfaceOrientation o);

// Status bar styles (the application object keeps the style).
enum StatusBarStyle { kStatusBarStyleDefault = 0, kStatusBarStyleLightContent = 1, kStatusBarStyleBlackOpaque = 2 };

class Screen {
public:
    // The main screen in points: on system version 8 and later it turns
    // with the interface orientation, before it stays portrait.
    static Rect bounds();
    static double scale();
};

class StatusBar {
public:
    static constexpr double kHeight = 20;
    static bool isHidden();
    static void setHidden(bool hidden);
    static int style();
    static void setStyle(int style);
    // The interface orientation.
    static InterfaceOrientation orientation();
    // The status bar's frame in screen coordinates (empty when hidden).
    static Rect frame();
};

class Window : public View, public foundation::ApplicationWindow {
public:
    // Windows start hidden, at the normal level, with the screen's frame
    // when none is given.
    explicit Window(Rect frame = Screen::bounds());
    ~Window() override;

    double windowLevel() const override { return m_level; }
    void setWindowLevel(double level);
    int tag() const override { return View::tag(); }

    ViewController* rootViewController() const { return m_root.get(); }
    std::shared_ptr<ViewController> sharedRootViewController() const { return m_root; }
    // The new root's view fills the window; the old root's view leaves it.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    void setHidden(bool hidden) override;

    View* hitTest(Point p, Event* event) override;
    Responder* nextResponder() const override { return nullptr; }
    void layoutSubviews() override;
    void describe(Description& d) const override;

    // The visible windows, highest level first (the order touches try
    // them), and every listed window in level order.
    static std::vector<std::shared_ptr<Window>> visibleWindowsTopFirst();
    static std::vector<std::shared_ptr<Window>> allWindows();
    static std::shared_ptr<Window> keyWindow();

private:
    void registerWithApplication();
    double m_level = foundation::kWindowLevelNormal;
    std::shared_ptr<ViewController> m_root;
    bool m_registered = false;
};

// The system's side: the person turns the device; the key window's top
// screen decides whether the interface follows.
void turnDevice(InterfaceOrientation orientation);
InterfaceOrientation deviceOrientation();

// App faults the platform would complain about (an exception, or a warning
// in the console): each is printed on standard error and counted, so tests
// notice them.
size_t faultCount();
std::vector<std::string> faults();
void clearFaults();

// Lays out every window and draws what is marked (the end of a turn does it).
void layoutAndDisplayWindows();

}  // namespace talvo::platform::ui
