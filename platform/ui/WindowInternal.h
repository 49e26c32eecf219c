// Internals shared between the views layer's parts; not for the app.
#pragma once
#ifndef TALVO_INSIDE_platform_ui
#error "platform_ui keeps this header to itself: include a door of platform/ui"
#endif

#include <functional>

#include "platform/ui/UiInternal.h"

namespace talvo::platform::ui {

class GestureRecognizer;
class Responder;
class View;
class ViewController;
class Window;
enum class InterfaceOrientation;

namespace detail {

// Something in a view tree changed (the end of the turn has work).
void markTreeChanged();

Responder* firstResponderRaw();
// Changes the first responder; shows or hides the keyboard as text input
// gains or loses it.
void setFirstResponderRaw(Responder* responder);
// While one responder hands the keyboard to another, it stays up.
void holdKeyboard(bool hold);

void attachRecognizer(GestureRecognizer& recognizer, View* view);
// A recogniser in the middle of a gesture is cancelled (its actions told)
// unless `quiet`.
void detachRecognizer(GestureRecognizer& recognizer, bool quiet);

void rootViewMovedToWindow(ViewController& controller, Window* oldWindow, Window* newWindow);
void viewWillLayout(ViewController& controller);
void viewDidLayout(ViewController& controller);

// While a container moves views of its children itself, the automatic
// appearance calls of views entering and leaving windows are off.
class ManualAppearance {
public:
    ManualAppearance();
    ~ManualAppearance();
    ManualAppearance(const ManualAppearance&) = delete;
    ManualAppearance& operator=(const ManualAppearance&) = delete;
    static bool active();
};

// Runs the task at the end of this turn, after the windows' layout (the end
// of a transition without animation).
void afterLayout(std::function<void()> task);

// Interface orientation: what the status bar shows, and the device's.
inline constexpr double kRotationDuration = 0.4;
void setInterfaceOrientation(InterfaceOrientation orientation);
InterfaceOrientation deviceOrientation();
// Turns the device: the key window's top screen decides whether the
// interface follows (the platform's rotation calls on the way).
void rotateDevice(InterfaceOrientation orientation);
void rotateInterface(InterfaceOrientation orientation);
// The status bar as the deciding screen prefers it.
void setStatusBarByController(bool hidden, int style);
void updateStatusBarAppearance();
ViewController* statusBarController();
void memoryWarningToControllers();

// Parts' state back to the start (the platform's start and shutdown).
void resetAnimations();
void resetWindows();
void resetTextInput();
void resetTouches();
void resetAlerts();
void resetAlbum();
void resetComponents();
void ensureRegistered();

}  // namespace detail
}  // namespace talvo::platform::ui
