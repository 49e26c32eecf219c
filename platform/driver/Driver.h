// The person-level driver: finds what is on the screen and works it with
// touches, typing and the system's events, on the virtual clock. The time
// an action takes (a long press, a pan) passes on the platform clock, and
// every action ends with the person's reaction time (0.5 s, so the
// platform's transitions finish) and, when gesture recognisers are still
// deciding (a tap waiting for a second one), until they have decided.
//
// Targets name an element of the short screen dump:
//   "text" or text   an element showing exactly this text
//   key:KEY          an element showing the text of this string key
//   image:NAME       an element showing this image (or background image)
//   #12/#3           the view with tag 12 in the top window, then tag 3 in it
//   X,Y or @X,Y      a point of the screen
// A suffix [n] picks the n-th match (0 first) in dump order; without it the
// front-most match of the top-most window wins. Touches always go through
// the hit test at the element's centre, so a covered element is not hit.
//
// Commands of `execute` (one per line, as the console reads them):
//   tap TARGET [times N]     longpress TARGET [SECONDS]
//   pan TARGET DX DY [SECONDS]   swipe TARGET left|right|up|down
//   pinch TARGET SCALE        type TEXT ("\b" deletes, "\n" is return)
//   return                    row S/R [in TARGET]
//   alert N|TITLE             back
//   rotate portrait|landscape-left|landscape-right|upside-down
//   background   foreground   push FILE   reachability on|off|wwan
//   push-folder DIR|off   delivers each JSON file that appears in DIR
//                    afterwards as a push (checked every 0.1 s)
//   memory-warning   advance SECONDS   settle
//   wait text|image VALUE [timeout SECONDS]
//   wait-for TEXT SECONDS   turns the app in real time (the platform clock
//                    keeping pace) until the screen dump shows TEXT; fails
//                    when it has not after SECONDS
//   sleep SECONDS    turns the app that long in real time
//   screen   tree   link TEXT (follows a link of the web view on screen)
//   frames DIR       one PNG per video view on screen ("cell-00.png", ...,
//                    in dump order) of its last frame
//   picture FILE     a PNG of the whole screen as a person sees it
//   camera FILE...|none   what the camera sees (pictures in turn) or no camera
//   route NAME [new|old|category]   the audio route changes (by default a
//                    new device, "old" when back to "Speaker")
//   interrupt begin|end   a phone call interrupts the sound, or ends
//   outbox           what the app saved to the album or handed to other apps
//   secrets          the accounts of the secret store (service and account),
//                    never their values
//   help             these commands
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace talvo::platform::ui {
class View;
}

namespace talvo::platform::driver {

struct Outcome {
    bool ok = true;
    std::string text;  // what happened, or why it failed
};

class Driver {
public:
    // Seconds a tap's finger rests on the glass.
    static constexpr double kTapDuration = 0.05;
    static constexpr double kDefaultLongPress = 1.0;
    static constexpr double kDefaultPan = 0.3;
    static constexpr int kGestureSteps = 10;
    static constexpr double kSwipeDistance = 150;
    static constexpr double kSwipeDuration = 0.15;
    static constexpr double kPinchSpread = 50;
    static constexpr double kWaitStep = 0.1;
    static constexpr double kDefaultWait = 5;
    // What a person waits after an action before the next: transitions,
    // keyboard and sheet animations (0.25 to 0.35 s) are over by then.
    static constexpr double kReactionTime = 0.5;

    // The element a target names (nullptr with the reason in `error`).
    ui::View* find(const std::string& target, std::string* error = nullptr) const;
    // The screen point a target names (an element's centre).
    std::optional<ui::Point> pointOf(const std::string& target, std::string* error = nullptr) const;

    Outcome tap(const std::string& target, int times = 1);
    Outcome tapAt(ui::Point screenPoint, int times = 1);
    Outcome longPress(const std::string& target, double seconds = kDefaultLongPress);
    Outcome pan(const std::string& target, double dx, double dy, double seconds = kDefaultPan);
    Outcome panAt(ui::Point start, double dx, double dy, double seconds = kDefaultPan);
    Outcome swipe(const std::string& target, const std::string& direction);
    Outcome pinch(const std::string& target, double scale);
    Outcome type(const std::string& text);
    Outcome pressReturn();
    Outcome row(long section, long row, const std::string& tableTarget = {});
    Outcome alert(const std::string& numberOrTitle);
    Outcome back();
    Outcome rotate(const std::string& orientation);
    Outcome background();
    Outcome foreground();
    Outcome push(const std::string& jsonFile);
    Outcome pushFolder(const std::string& folder);
    Outcome reachability(const std::string& state);
    Outcome memoryWarning();
    Outcome advance(double seconds);
    Outcome settle();
    Outcome wait(const std::string& kind, const std::string& value, double timeout = kDefaultWait);
    Outcome waitFor(const std::string& text, double seconds);
    Outcome sleep(double seconds);
    Outcome link(const std::string& text);
    Outcome frames(const std::string& folder);
    Outcome picture(const std::string& path);
    Outcome camera(const std::vector<std::string>& pictures);
    Outcome route(const std::string& name, const std::string& reason = {});
    Outcome interrupt(const std::string& state);
    Outcome outbox() const;
    Outcome secrets() const;

    std::string screen() const;
    std::string tree() const;

    // One command line (see above). A missing word or a word that is not the
    // number the command takes fails with the command's usage.
    Outcome execute(const std::string& line);
    // The commands with their words, one per line (the command "help").
    static std::string commandHelp();

private:
    void settleLoop() const;
    // Lets pending gestures (a single tap waiting for a double) decide.
    void resolveGestures() const;
};

// Turns the main loop for at most `seconds` of real time, moving the
// platform clock along with it, until `done` (asked after every turn) is
// true; whether it came true. The seconds waited go to `waited`.
bool turnInRealTime(double seconds, const std::function<bool()>& done, double* waited = nullptr);

// Splits a command line into words; double quotes group words; "\n", "\b"
// (a deletion), "\"" and "\\" are escapes.
std::vector<std::string> splitCommand(const std::string& line);

}  // namespace talvo::platform::driver
