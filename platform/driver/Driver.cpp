/*
 * Turns text commands into input for the running app and reports each result as an Outcome.
 * execute() splits a line, checks it against the command table and calls the method for it. A
 * target word goes through parseSpec(), find() and pointOf() to a point on the screen, where
 * TouchInput plays the touches. Methods that send touches or keys finish with resolveGestures(),
 * which runs the main loop on so that the next command meets a screen that has reacted. The push
 * folder watch outlives its command as a chain of delayed checks, ended by a generation number.
 */
#include "platform/driver/Driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "platform/driver/ScreenDump.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Audio.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretStore.h"
#include "platform/media/Media.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Event.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace talvo::platform::driver {

namespace fd = foundation;
using namespace ui;

namespace {

// Gesture rounds the driver waits through for pending recognisers.
constexpr int kMaxGestureRounds = 8;
// The pause between the taps of a multi-tap.
constexpr double kBetweenTaps = 0.1;
constexpr double kInvisibleAlpha = 0.01;

// A parsed target. kind tells which field holds it: value for Text, Key and Image, tags for Tags,
// point for Point. index picks among several matches and has no effect on points and tag paths,
// which find() answers before it looks at index.
struct Spec {
    enum class Kind { Text, Key, Image, Tags, Point } kind = Kind::Text;
    std::string value;
    std::optional<size_t> index;
    Point point;
    std::vector<int> tags;
};

// True only when strtod consumes the whole word: "1.5" passes, "1.5s" does not. strtod also takes
// "inf" and "nan", which is why checkForm() tests for finite values itself. out may be changed
// even when the result is false.
bool parseNumber(const std::string& s, double& out)
{
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

// The order of the tests decides the kind: an index in brackets is cut off first, then come
// points, tag paths and the "key:" and "image:" prefixes, and what is left is text. "Send[1]"
// gives the text "Send" with index 1, while "Send[x]" stays text as a whole. Only a bad tag path
// gives no result.
std::optional<Spec> parseSpec(std::string target, std::string* error)
{
    Spec spec;
    if (target.size() > 2 && target.back() == ']') {
        size_t open = target.rfind('[');
        double n;
        if (open != std::string::npos && parseNumber(target.substr(open + 1, target.size() - open - 2), n) && n >= 0) {
            spec.index = static_cast<size_t>(n);
            target = target.substr(0, open);
        }
    }
    // The @ is optional: "@10,20" and "10,20" are the same point. Text that happens to be two
    // numbers with a comma is therefore a point too, unless the target still has quotes around it
    // here, which make the number test fail.
    std::string body = !target.empty() && target[0] == '@' ? target.substr(1) : target;
    if (size_t comma = body.find(','); comma != std::string::npos) {
        double x, y;
        if (parseNumber(body.substr(0, comma), x) && parseNumber(body.substr(comma + 1), y)) {
            spec.kind = Spec::Kind::Point;
            spec.point = {x, y};
            return spec;
        }
    }
    if (!target.empty() && target[0] == '#') {
        spec.kind = Spec::Kind::Tags;
        std::stringstream ss(target);
        std::string part;
        // "#3/#7" becomes the tags 3 and 7, outermost first. Each part needs its own #, so "#3/7"
        // is refused.
        while (std::getline(ss, part, '/')) {
            double n;
            if (part.size() < 2 || part[0] != '#' || !parseNumber(part.substr(1), n)) {
                if (error) *error = "bad tag path " + target;
                return std::nullopt;
            }
            spec.tags.push_back(static_cast<int>(n));
        }
        return spec;
    }
    if (target.rfind("key:", 0) == 0) {
        spec.kind = Spec::Kind::Key;
        spec.value = fd::Bundle::main().localizedString(target.substr(4));
        return spec;
    }
    if (target.rfind("image:", 0) == 0) {
        spec.kind = Spec::Kind::Image;
        spec.value = target.substr(6);
        return spec;
    }
    // The quotes let text that starts like another kind be matched as text: "#1" in quotes is not
    // a tag path. The size test keeps a single quote character from being cut.
    if (target.size() >= 2 && target.front() == '"' && target.back() == '"') target = target.substr(1, target.size() - 2);
    spec.value = target;
    return spec;
}

// Visits the visible views of a window (the short dump's rules), front
// window first is the caller's business.
template <class Fn>
void visitVisible(View& v, const Rect& clip, Fn&& fn)
{
    // A hidden view ends the walk for its whole subtree. Otherwise fn sees a parent before its
    // subviews and siblings in their order, back to front, so a caller that keeps the last match
    // has the front-most one.
    if (v.isHidden() || v.alpha() < kInvisibleAlpha) return;
    Rect inWindow = v.convertRectToView(v.bounds(), nullptr);
    Rect visible = inWindow.intersection(clip);
    if (!visible.isEmpty()) fn(v, visible);
    // Only a view that clips narrows the area for its subviews. One that does not may have visible
    // subviews outside its own bounds, so they are visited even when fn was not called for the
    // view itself.
    Rect childClip = v.clipsToBounds() ? clip.intersection(inWindow) : clip;
    for (const auto& sub : v.subviews()) visitVisible(*sub, childClip, fn);
}

// Compares the target with what the view writes into a Description. The whole text must be equal;
// there is no partial match. Point and Tags never match here, as find() settles those before it
// walks the views.
bool matches(const View& v, const Spec& spec)
{
    Description d;
    v.describe(d);
    if (auto* vc = v.viewController())
        if (auto* alert = dynamic_cast<AlertController*>(vc)) alert->describe(d);
    switch (spec.kind) {
    case Spec::Kind::Text:
    case Spec::Kind::Key:
        if (v.isFoldedInDumps()) return false;
        if (d.hasText && d.text == spec.value) return true;
        // An empty field goes by its placeholder.
        for (const auto& [k, value] : d.values)
            if (k == "placeholder" && value == "\"" + spec.value + "\"" && d.text.empty()) return true;
        return false;
    case Spec::Kind::Image:
        if (d.image == spec.value) return true;
        for (const auto& [k, value] : d.values)
            if (k == "background" && value == spec.value) return true;
        return false;
    default:
        return false;
    }
}

// Touches use screen coordinates, so the window's origin is added to the centre: (50, 20) in a
// window at (0, 100) becomes (50, 120).
Point screenPointOf(const View& v, const Rect& visibleInWindow)
{
    Point c = visibleInWindow.center();
    if (Window* w = v.window()) return {c.x + w->frame().x(), c.y + w->frame().y()};
    return c;
}

template <class T>
T* frontMost(std::vector<std::pair<T*, Rect>>* where = nullptr)
{
    for (auto& w : Window::visibleWindowsTopFirst()) {
        // Each match replaces the one before, and later views lie in front. The first window with
        // a match ends the search, so a lower window is never chosen over a higher one.
        T* found = nullptr;
        Rect at;
        visitVisible(*w, w->bounds(), [&](View& v, const Rect& visible) {
            if (auto* t = dynamic_cast<T*>(&v)) {
                found = t;
                at = visible;
            }
        });
        if (found) {
            if (where) where->emplace_back(found, at);
            return found;
        }
    }
    return nullptr;
}

Outcome fail(std::string text) { return {false, std::move(text)}; }

// The commands of execute, as `help` lists them: the words each needs (its
// name included) and the words that must be numbers (when given) with their
// lowest value.
struct NumberWord {
    size_t index;
    double lowest;
};
struct CommandForm {
    const char* name;
    const char* usage;
    size_t words;
    std::vector<NumberWord> numbers;
};

// So low that the lower bound does not matter in practice: pan distances may be negative, but they
// still have to be finite numbers.
constexpr double kAnyNumber = -1e300;

const std::vector<CommandForm>& commandForms()
{
    // checkForm() and commandHelp() both read this table, and execute() has a branch for each
    // name, so a new command needs an entry here and a branch there. Word positions count from the
    // command name as 0: {3, 1} for "tap" means that word 3 must be at least 1, so "tap Send times
    // 0" is refused.
    static const std::vector<CommandForm> forms = {
        {"tap", "tap TARGET [times N]", 2, {{3, 1}}},
        {"longpress", "longpress TARGET [SECONDS]", 2, {{2, 0}}},
        {"pan", "pan TARGET DX DY [SECONDS]", 4, {{2, kAnyNumber}, {3, kAnyNumber}, {4, 0}}},
        {"swipe", "swipe TARGET left|right|up|down", 3, {}},
        {"pinch", "pinch TARGET SCALE", 3, {{2, 0}}},
        {"type", "type TEXT", 2, {}},
        {"return", "return", 1, {}},
        {"row", "row SECTION/ROW [in TARGET]", 2, {}},
        {"alert", "alert N|TITLE", 2, {}},
        {"back", "back", 1, {}},
        {"rotate", "rotate portrait|landscape-left|landscape-right|upside-down", 2, {}},
        {"background", "background", 1, {}},
        {"foreground", "foreground", 1, {}},
        {"push", "push FILE", 2, {}},
        {"push-folder", "push-folder DIR|off", 2, {}},
        {"reachability", "reachability on|off|wwan", 2, {}},
        {"memory-warning", "memory-warning", 1, {}},
        {"advance", "advance SECONDS", 2, {{1, 0}}},
        {"settle", "settle", 1, {}},
        {"wait", "wait text|image VALUE [timeout SECONDS]", 3, {{4, 0}}},
        {"wait-for", "wait-for TEXT SECONDS", 3, {{2, 0}}},
        {"sleep", "sleep SECONDS", 2, {{1, 0}}},
        {"link", "link TEXT", 2, {}},
        {"frames", "frames DIR", 2, {}},
        {"picture", "picture FILE", 2, {}},
        {"camera", "camera FILE...|none", 2, {}},
        {"route", "route NAME [new|old|category]", 2, {}},
        {"interrupt", "interrupt begin|end", 2, {}},
        {"outbox", "outbox", 1, {}},
        {"secrets", "secrets", 1, {}},
        {"screen", "screen", 1, {}},
        {"tree", "tree", 1, {}},
        {"help", "help", 1, {}},
    };
    return forms;
}

// Empty when the words fit their command's form; otherwise why not.
std::string checkForm(const std::vector<std::string>& w)
{
    for (const CommandForm& form : commandForms()) {
        if (w[0] != form.name) continue;
        if (w.size() < form.words) return std::string("usage: ") + form.usage;
        for (const NumberWord& n : form.numbers) {
            double v = 0;
            if (n.index >= w.size()) continue;
            if (!parseNumber(w[n.index], v) || !std::isfinite(v))
                return w[0] + ": '" + w[n.index] + "' is not a number (usage: " + form.usage + ")";
            if (v < n.lowest) return w[0] + ": " + w[n.index] + " is below " + formatNumber(n.lowest);
        }
        return "";
    }
    return "unknown command " + w[0] + " (help lists the commands)";
}

std::optional<InterfaceOrientation> orientationNamed(const std::string& s)
{
    if (s == "portrait") return InterfaceOrientation::Portrait;
    if (s == "landscape-left" || s == "left") return InterfaceOrientation::LandscapeLeft;
    if (s == "landscape-right" || s == "right") return InterfaceOrientation::LandscapeRight;
    if (s == "upside-down") return InterfaceOrientation::PortraitUpsideDown;
    return std::nullopt;
}

}  // namespace

// Splits at blanks and tabs outside quotes. A backslash, inside or outside quotes, turns n into a
// newline and b into a backspace and takes any other character as it is; as the last character of
// the line it stands for itself. A quote that is not closed runs to the end. The line type "a b"\n
// gives two words, the second being "a b" followed by a newline.
std::vector<std::string> splitCommand(const std::string& line)
{
    std::vector<std::string> words;
    std::string cur;
    bool quoted = false, any = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '\\' && i + 1 < line.size()) {
                char n = line[++i];
                cur += n == 'n' ? '\n' : n == 'b' ? '\b' : n;
            } else if (c == '"') {
                quoted = false;
            } else {
                cur += c;
            }
            continue;
        }
        if (c == '\\' && i + 1 < line.size()) {
            char n = line[++i];
            cur += n == 'n' ? '\n' : n == 'b' ? '\b' : n;
        } else if (c == '"') {
            quoted = true;
            // Remembers that quotes were seen, so that "" makes an empty word instead of none.
            any = true;
        } else if (c == ' ' || c == '\t') {
            if (any || !cur.empty()) words.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
        }
    }
    if (any || !cur.empty()) words.push_back(cur);
    return words;
}

// --- finding ----------------------------------------------------------------------

View* Driver::find(const std::string& target, std::string* error) const
{
    // New or moved views have their final frames only after layout, and the searches below work on
    // positions.
    layoutAndDisplayWindows();
    auto spec = parseSpec(target, error);
    if (!spec) return nullptr;
    if (spec->kind == Spec::Kind::Point) {
        for (auto& w : Window::visibleWindowsTopFirst()) {
            Point q{spec->point.x - w->frame().x(), spec->point.y - w->frame().y()};
            if (View* hit = w->hitTest(q, nullptr)) return hit;
        }
        if (error) *error = "nothing takes touches at " + target;
        return nullptr;
    }
    if (spec->kind == Spec::Kind::Tags) {
        for (auto& w : Window::visibleWindowsTopFirst()) {
            View* v = w.get();
            for (int tag : spec->tags) {
                // Each tag is searched below the view found for the tag before it. When one is
                // missing, v stays null and the next window is tried from the first tag.
                v = v ? v->viewWithTag(tag) : nullptr;
            }
            if (v) return v;
        }
        if (error) *error = "no view at " + target;
        return nullptr;
    }
    // Matches in dump order (lowest window first); by default the front-most
    // match of the top-most window that has one.
    std::vector<View*> all;
    View* front = nullptr;
    auto windows = Window::allWindows();
    for (auto& w : windows) {
        if (w->isHidden()) continue;
        visitVisible(*w, w->bounds(), [&](View& v, const Rect&) {
            if (matches(v, *spec)) {
                all.push_back(&v);
                front = &v;
            }
        });
    }
    // An index counts from 0 through the matches of all windows, lowest window first. With two
    // matches, "Send[0]" is therefore the rear one, and "Send" alone is the same view as
    // "Send[1]".
    if (spec->index) {
        if (*spec->index < all.size()) return all[*spec->index];
        if (error) *error = "no match " + std::to_string(*spec->index) + " for " + target + " (" + std::to_string(all.size()) + " found)";
        return nullptr;
    }
    if (!front && error) *error = "nothing on the screen matches " + target;
    return front;
}

// Gives the point a touch should go to. A target that is already a point is returned unchecked;
// whether something takes touches there shows only when the touch begins.
std::optional<Point> Driver::pointOf(const std::string& target, std::string* error) const
{
    auto spec = parseSpec(target, error);
    if (!spec) return std::nullopt;
    if (spec->kind == Spec::Kind::Point) return spec->point;
    View* v = find(target, error);
    if (!v) return std::nullopt;
    Window* w = v->window();
    Rect inWindow = v->convertRectToView(v->bounds(), nullptr);
    // Cuts the view down to what its window and its clipping ancestors let through, so that the
    // centre lies on a part that can be seen. Of a row 44 high with only its lower 20 in view, the
    // touch lands 10 from its lower edge.
    Rect visible = w ? inWindow.intersection(w->bounds()) : inWindow;
    for (View* p = v->superview(); p; p = p->superview())
        if (p->clipsToBounds()) visible = visible.intersection(p->convertRectToView(p->bounds(), nullptr));
    // A view wholly clipped away, which a tag path can name, keeps its full rectangle so that
    // there is still a centre to return.
    if (visible.isEmpty()) visible = inWindow;
    return screenPointOf(*v, visible);
}

// --- touches ----------------------------------------------------------------------------

void Driver::settleLoop() const { fd::MainLoop::settle(); }

// Gives the app time to react, then goes on for as long as some recogniser is undecided, such as a
// single tap waiting for a second one. kMaxGestureRounds bounds this, so a recogniser that never
// decides cannot hold the driver up.
void Driver::resolveGestures() const
{
    settleLoop();
    fd::MainLoop::advance(kReactionTime);
    for (int i = 0; i < kMaxGestureRounds && TouchInput::gesturesPending(); ++i) fd::MainLoop::advance(kMultiTapInterval);
}

Outcome Driver::tapAt(Point p, int times)
{
    std::string hitName;
    // A count below 1 still taps once. The pause comes only between taps, so 3 taps have 2 pauses,
    // and pending recognisers are waited for after the last tap, when the whole series can be
    // judged.
    for (int i = 0; i < std::max(1, times); ++i) {
        int id = TouchInput::begin(p);
        if (id < 0) return fail("nothing takes touches at " + describe(p));
        if (View* v = TouchInput::viewOfTouch(id)) hitName = className(typeid(*v));
        fd::MainLoop::advance(kTapDuration);
        TouchInput::end(id);
        settleLoop();
        if (i + 1 < times) fd::MainLoop::advance(kBetweenTaps);
    }
    resolveGestures();
    return {true, "tapped " + hitName + " at " + describe(p)};
}

Outcome Driver::tap(const std::string& target, int times)
{
    std::string error;
    auto p = pointOf(target, &error);
    if (!p) return fail(error);
    return tapAt(*p, times);
}

Outcome Driver::longPress(const std::string& target, double seconds)
{
    std::string error;
    auto p = pointOf(target, &error);
    if (!p) return fail(error);
    int id = TouchInput::begin(*p);
    if (id < 0) return fail("nothing takes touches at " + describe(*p));
    fd::MainLoop::advance(seconds);
    TouchInput::end(id);
    resolveGestures();
    return {true, "pressed " + describe(*p) + " for " + formatNumber(seconds) + " s"};
}

Outcome Driver::panAt(Point start, double dx, double dy, double seconds)
{
    int id = TouchInput::begin(start);
    if (id < 0) return fail("nothing takes touches at " + describe(start));
    // Time passes before each move, so the movement is spread over the given seconds. Step k is
    // computed from the start point and not added up from the step before, so the last one, where
    // k equals kGestureSteps, lands on the full distance.
    for (int k = 1; k <= kGestureSteps; ++k) {
        fd::MainLoop::advance(seconds / kGestureSteps);
        TouchInput::move(id, {start.x + dx * k / kGestureSteps, start.y + dy * k / kGestureSteps});
    }
    TouchInput::end(id);
    resolveGestures();
    return {true, "panned from " + describe(start) + " by " + describe(Point{dx, dy})};
}

Outcome Driver::pan(const std::string& target, double dx, double dy, double seconds)
{
    std::string error;
    auto p = pointOf(target, &error);
    if (!p) return fail(error);
    return panAt(*p, dx, dy, seconds);
}

Outcome Driver::swipe(const std::string& target, const std::string& direction)
{
    std::string error;
    auto p = pointOf(target, &error);
    if (!p) return fail(error);
    double dx = 0, dy = 0;
    if (direction == "left") dx = -kSwipeDistance;
    else if (direction == "right") dx = kSwipeDistance;
    else if (direction == "up") dy = -kSwipeDistance;
    else if (direction == "down") dy = kSwipeDistance;
    else return fail("no direction " + direction);
    return panAt(*p, dx, dy, kSwipeDuration);
}

Outcome Driver::pinch(const std::string& target, double scale)
{
    std::string error;
    auto p = pointOf(target, &error);
    if (!p) return fail(error);
    Point c = *p;
    int a = TouchInput::begin({c.x - kPinchSpread, c.y});
    int b = TouchInput::begin({c.x + kPinchSpread, c.y});
    if (a < 0 || b < 0) return fail("nothing takes touches at " + describe(c));
    for (int k = 1; k <= kGestureSteps; ++k) {
        fd::MainLoop::advance(kDefaultPan / kGestureSteps);
        // The spread goes in equal steps from kPinchSpread to kPinchSpread * scale. For scale 2 it
        // is 1.5 times as wide at the halfway mark, and both fingers move by the same amount in
        // opposite directions, which keeps the centre in place.
        double spread = kPinchSpread * (1 + (scale - 1) * k / kGestureSteps);
        TouchInput::moveTouches({{a, {c.x - spread, c.y}}, {b, {c.x + spread, c.y}}});
    }
    TouchInput::endTouches({a, b});
    resolveGestures();
    return {true, "pinched " + describe(c) + " to " + formatNumber(scale)};
}

// --- keyboard --------------------------------------------------------------------------------

Outcome Driver::type(const std::string& text)
{
    auto* input = dynamic_cast<KeyInput*>(Responder::firstResponder());
    if (!input) return fail("no text input has the keyboard");
    // Plain characters are collected here and inserted as one string. flush() comes before each
    // backspace or return to keep the order: "ab", backspace, "c" inserts "ab", deletes one
    // character and then inserts "c".
    std::string run;
    auto flush = [&] {
        if (!run.empty()) input->insertText(run);
        run.clear();
    };
    for (char c : text) {
        if (c == '\b') {
            flush();
            input->deleteBackward();
        } else if (c == '\n') {
            flush();
            input->returnKey();
            // Return may move the keyboard to another field or close it, so the responder is asked
            // for again. If none is left, the remaining text is dropped; run is empty then, so the
            // flush() after the loop does not use the null input.
            input = dynamic_cast<KeyInput*>(Responder::firstResponder());
            if (!input) break;
        } else {
            run += c;
        }
    }
    flush();
    resolveGestures();
    return {true, "typed"};
}

Outcome Driver::pressReturn()
{
    auto* input = dynamic_cast<KeyInput*>(Responder::firstResponder());
    if (!input) return fail("no text input has the keyboard");
    input->returnKey();
    resolveGestures();
    return {true, "return"};
}

// --- screens ---------------------------------------------------------------------------------------

Outcome Driver::row(long section, long rowIndex, const std::string& tableTarget)
{
    layoutAndDisplayWindows();
    TableView* table = nullptr;
    if (!tableTarget.empty()) {
        std::string error;
        View* v = find(tableTarget, &error);
        if (!v) return fail(error);
        // The target may name anything inside the table, such as a label in a cell: the climb
        // through the superviews ends at the nearest table around it.
        for (; v && !table; v = v->superview()) table = dynamic_cast<TableView*>(v);
    } else {
        table = frontMost<TableView>();
    }
    if (!table) return fail("no table on the screen");
    IndexPath ip{section, rowIndex};
    if (section >= table->numberOfSections() || rowIndex >= table->numberOfRowsInSection(section) || section < 0 ||
        rowIndex < 0)
        return fail("no row " + std::to_string(section) + "/" + std::to_string(rowIndex));
    // A row outside the visible part may have no cell. It is scrolled in without animation and
    // laid out, and then the cell is asked for again.
    if (!table->cellForRowAtIndexPath(ip)) {
        table->scrollToRowAtIndexPath(ip, TableViewScrollPosition::None, false);
        layoutAndDisplayWindows();
    }
    TableViewCell* cell = table->cellForRowAtIndexPath(ip);
    if (!cell) return fail("row " + std::to_string(section) + "/" + std::to_string(rowIndex) + " is not shown");
    Rect r = cell->convertRectToView(cell->bounds(), nullptr);
    Rect visible = r.intersection(table->convertRectToView(table->bounds(), nullptr));
    return tapAt(screenPointOf(*cell, visible.isEmpty() ? r : visible));
}

// Presses a button by its number, counted from 0, or by its exact title. An AlertPanel is served
// before any AlertController. A word that reads as a number is always taken as one, so a button
// titled "2" cannot be named by its title.
Outcome Driver::alert(const std::string& numberOrTitle)
{
    double n = 0;
    bool byNumber = parseNumber(numberOrTitle, n);
    if (AlertPanel* panel = AlertPanel::topPanel()) {
        long index = -1;
        if (byNumber) {
            index = static_cast<long>(n);
        } else {
            for (long i = 0; i < panel->numberOfButtons(); ++i)
                if (panel->buttonTitleAtIndex(i) == numberOrTitle) index = i;
        }
        if (index < 0 || index >= panel->numberOfButtons()) return fail("the alert has no button " + numberOrTitle);
        std::string title = panel->buttonTitleAtIndex(index);
        panel->clickButtonAtIndex(index);
        resolveGestures();
        return {true, "alert button " + std::to_string(index) + " \"" + title + "\""};
    }
    AlertController* alert = nullptr;
    for (auto& w : Window::visibleWindowsTopFirst()) {
        // Follows the presented controllers to the end, so of several alerts in one chain the last
        // presented is used. A lower window is looked at only when the higher ones have none.
        for (ViewController* vc = w->rootViewController(); vc; vc = vc->presentedViewController())
            if (auto* a = dynamic_cast<AlertController*>(vc)) alert = a;
        if (alert) break;
    }
    if (!alert) return fail("no alert on the screen");
    long index = -1;
    const auto& actions = alert->actions();
    if (byNumber) {
        index = static_cast<long>(n);
    } else {
        for (size_t i = 0; i < actions.size(); ++i)
            if (actions[i]->title() == numberOrTitle) index = static_cast<long>(i);
    }
    if (index < 0 || index >= static_cast<long>(actions.size())) return fail("the alert has no action " + numberOrTitle);
    std::string title = actions[static_cast<size_t>(index)]->title();
    alert->tapAction(static_cast<size_t>(index));
    resolveGestures();
    return {true, "alert action " + std::to_string(index) + " \"" + title + "\""};
}

Outcome Driver::back()
{
    layoutAndDisplayWindows();
    std::vector<std::pair<NavigationBar*, Rect>> where;
    NavigationBar* bar = frontMost<NavigationBar>(&where);
    if (!bar) return fail("no navigation bar on the screen");
    View* button = nullptr;
    // The bar's own back button comes first when it is shown. Otherwise the first left item that
    // is not a space stands in for it: its custom view, or without one the first button in the bar
    // other than the back button. Later left items are not tried.
    if (Button* b = bar->backButton(); b && !b->isHidden()) {
        button = b;
    } else if (NavigationItem* top = bar->topItem()) {
        for (const auto& item : top->leftBarButtonItems()) {
            if (item->isSpace()) continue;
            for (const auto& sub : bar->subviews())
                if (sub.get() == item->customView().get() || (!item->customView() && dynamic_cast<Button*>(sub.get()) &&
                                                               sub.get() != bar->backButton())) {
                    button = sub.get();
                    break;
                }
            break;
        }
    }
    if (!button) return fail("the navigation bar has no back button");
    Rect r = button->convertRectToView(button->bounds(), nullptr);
    return tapAt(screenPointOf(*button, r));
}

Outcome Driver::rotate(const std::string& orientation)
{
    auto o = orientationNamed(orientation);
    if (!o) return fail("no orientation " + orientation);
    turnDevice(*o);
    resolveGestures();
    // The orientation is read back after the turn, so the answer tells what the interface did,
    // which can differ from what was asked.
    return {true, std::string("interface ") + orientationName(StatusBar::orientation())};
}

Outcome Driver::background()
{
    TouchInput::cancelAll();
    fd::Application::shared().enterBackground();
    resolveGestures();
    return {true, "in the background"};
}

Outcome Driver::foreground()
{
    fd::Application::shared().enterForeground();
    resolveGestures();
    return {true, "in the foreground"};
}

Outcome Driver::push(const std::string& jsonFile)
{
    auto bytes = fd::readFileBytes(jsonFile);
    if (!bytes) return fail("cannot read " + jsonFile);
    std::string error;
    auto payload = fd::jsonValue(fd::toString(*bytes), &error);
    if (!payload) return fail("bad JSON in " + jsonFile + ": " + error);
    fd::Application::shared().receiveRemoteNotification(*payload);
    resolveGestures();
    return {true, "pushed"};
}

namespace {

// The watched push folder: the files seen so far; a new watch (or the
// platform's next start) ends the previous one.
struct PushFolderWatch {
    std::string folder;
    std::set<std::string> seen;
    // Raised to end a watch. Every pending check carries the number it was scheduled under, and
    // one with an old number returns without scheduling another.
    int generation = 0;
};
PushFolderWatch& pushWatch()
{
    // Made once and never deleted, because the reset hook keeps a pointer to it. Being made once
    // also means that the hook is added only once.
    static PushFolderWatch* watch = [] {
        auto* w = new PushFolderWatch;
        fd::Platform::addResetHook([w] { ++w->generation; });
        return w;
    }();
    return *watch;
}

// A folder that cannot be opened gives an empty list, as the error goes to ec. The order of a
// directory listing is unspecified, so the paths are sorted, and files that arrive together are
// delivered by name.
std::vector<std::string> jsonFilesIn(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ".json") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

void checkPushFolder(int generation)
{
    PushFolderWatch& watch = pushWatch();
    if (generation != watch.generation) return;
    for (const auto& file : jsonFilesIn(watch.folder))
        if (watch.seen.insert(file).second) {
            // Reached once for each path in a watch, as insert() has already marked it seen. A
            // file that cannot be parsed is reported and not tried again, so a file has to be
            // complete when it gets its .json name.
            auto bytes = fd::readFileBytes(file);
            auto payload = bytes ? fd::jsonValue(fd::toString(*bytes)) : std::nullopt;
            if (payload) fd::Application::shared().receiveRemoteNotification(*payload);
            else std::fprintf(stderr, "push-folder: cannot read %s\n", file.c_str());
        }
    fd::dispatchAfterMain(0.1, [generation] { checkPushFolder(generation); });
}

}  // namespace

Outcome Driver::pushFolder(const std::string& folder)
{
    PushFolderWatch& watch = pushWatch();
    // Ends the previous watch first, so it is over even when the new folder turns out not to
    // exist.
    ++watch.generation;
    if (folder == "off") return {true, "push folder off"};
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return fail("no folder " + folder);
    watch.folder = folder;
    watch.seen.clear();
    // Files already there count as seen: only those added later are delivered.
    for (const auto& file : jsonFilesIn(folder)) watch.seen.insert(file);
    const int generation = watch.generation;
    fd::dispatchAfterMain(0.1, [generation] { checkPushFolder(generation); });
    return {true, "watching " + folder};
}

Outcome Driver::reachability(const std::string& state)
{
    fd::NetworkStatus status;
    if (state == "on" || state == "wifi") status = fd::NetworkStatus::ReachableViaWiFi;
    else if (state == "wwan") status = fd::NetworkStatus::ReachableViaWWAN;
    else if (state == "off") status = fd::NetworkStatus::NotReachable;
    else return fail("no reachability " + state);
    fd::Reachability::setNetworkStatus(status);
    settleLoop();
    return {true, "network " + state};
}

Outcome Driver::memoryWarning()
{
    fd::Application::shared().memoryWarning();
    settleLoop();
    return {true, "memory warning"};
}

Outcome Driver::advance(double seconds)
{
    if (!fd::MainLoop::advance(seconds)) return fail("the app did not settle");
    return {true, ""};
}

Outcome Driver::settle()
{
    if (!fd::MainLoop::settle()) return fail("the app did not settle");
    return {true, ""};
}

Outcome Driver::wait(const std::string& kind, const std::string& value, double timeout)
{
    std::string target = kind == "image" ? "image:" + value : value;
    if (kind != "image" && kind != "text") return fail("wait for text or image, not " + kind);
    double waited = 0;
    for (;;) {
        // Looking comes before the time check, so a timeout of 0 still looks once. The time is
        // added up from the steps handed to the loop, not read from a clock.
        if (find(target)) return {true, "found after " + formatNumber(waited) + " s"};
        if (waited >= timeout) return fail(kind + " " + value + " did not show within " + formatNumber(timeout) + " s");
        fd::MainLoop::advance(kWaitStep);
        waited += kWaitStep;
    }
}

Outcome Driver::link(const std::string& text)
{
    layoutAndDisplayWindows();
    WebView* web = frontMost<WebView>();
    if (!web) return fail("no web view on the screen");
    if (!web->tapLink(text)) return fail("the page has no link " + text);
    resolveGestures();
    return {true, "followed " + text};
}

std::string Driver::screen() const { return dumpScreen(DumpForm::Screen); }
std::string Driver::tree() const { return dumpScreen(DumpForm::Tree); }

// --- commands -----------------------------------------------------------------------------------------

namespace {

// The video views a person sees, in dump order.
void collectDrawables(const View& v, std::vector<const View*>& out)
{
    // Goes by hidden and alpha only. Clipping is not looked at, so a video view scrolled out of
    // sight is collected too.
    if (v.isHidden() || v.alpha() < kInvisibleAlpha) return;
    if (media::drawableLayerOf(v)) out.push_back(&v);
    for (const auto& sub : v.subviews()) collectDrawables(*sub, out);
}

}  // namespace

Outcome Driver::frames(const std::string& folder)
{
    settleLoop();
    layoutAndDisplayWindows();
    std::vector<const View*> views;
    for (const auto& w : Window::allWindows()) collectDrawables(*w, views);
    if (views.empty()) return fail("no video view on the screen");
    if (!fd::FileManager::defaultManager().createDirectory(folder, true)) return fail("cannot make " + folder);
    std::string text;
    for (size_t i = 0; i < views.size(); ++i) {
        char name[32];
        // The number is the view's place in the list, so a view without a frame uses up its number
        // but gets no file: if the second of three has none, cell-00.png and cell-02.png are
        // written. The 32 bytes hold even the largest 64-bit index.
        std::snprintf(name, sizeof name, "cell-%02zu.png", i);
        auto frame = media::drawableLayerOf(*views[i])->lastFrame();
        const std::string path = fd::appendingPathComponent(folder, name);
        if (frame && !media::writeBitmapFile(*frame, path)) return fail("cannot write " + path);
        text += std::string(frame ? name : "(no frame)") + " " + describeView(*views[i]) + "\n";
    }
    text.pop_back();
    return {true, text};
}

Outcome Driver::picture(const std::string& path)
{
    settleLoop();
    if (media::pictureFileType(path) == media::PictureFileType::None) return fail("a picture is a .png or .jpg file");
    if (!media::writeScreenPicture(path)) return fail("cannot write " + path);
    return {true, "screen picture " + path};
}

Outcome Driver::camera(const std::vector<std::string>& pictures)
{
    if (pictures.size() == 1 && pictures[0] == "none") {
        media::CameraFeed::setPictures({});
        return {true, "no camera"};
    }
    // Every file is tried before the feed is touched, so one bad picture leaves the camera as it
    // was.
    for (const auto& p : pictures)
        if (!ui::Image::imageWithContentsOfFile(p)) return fail("not a picture: " + p);
    media::CameraFeed::setPictures(pictures);
    return {true, "the camera sees " + std::to_string(pictures.size()) + " picture(s)"};
}

Outcome Driver::route(const std::string& name, const std::string& reason)
{
    // Without a reason the name decides: a change to the default route means that a device went
    // away, a change to any other route that one was added. A given reason overrides this.
    media::RouteChange change = name == fd::kDefaultAudioRoute ? media::RouteChange::OldDeviceUnavailable
                                                               : media::RouteChange::NewDeviceAvailable;
    if (reason == "new") change = media::RouteChange::NewDeviceAvailable;
    else if (reason == "old") change = media::RouteChange::OldDeviceUnavailable;
    else if (reason == "category") change = media::RouteChange::CategoryChange;
    else if (!reason.empty()) return fail("no route change " + reason);
    media::changeAudioRoute(name, change);
    settleLoop();
    return {true, "audio route " + name};
}

Outcome Driver::interrupt(const std::string& state)
{
    if (state != "begin" && state != "end") return fail("interrupt begin or end");
    media::interruptAudio(state == "begin");
    settleLoop();
    return {true, "interruption " + state + "s"};
}

Outcome Driver::outbox() const
{
    std::string text;
    for (const auto& r : media::Outbox::records()) {
        text += r.kind + " " + fd::lastPathComponent(r.file);
        if (!r.application.empty()) text += " to " + r.application;
        text += "\n";
    }
    if (text.empty()) return {true, "(empty)"};
    text.pop_back();
    return {true, text};
}

Outcome Driver::secrets() const
{
    std::string text;
    for (const auto& [service, account] : fd::SecretStore::accounts()) text += service + " " + account + "\n";
    if (text.empty()) return {true, "(empty)"};
    text.pop_back();
    return {true, text};
}

Outcome Driver::execute(const std::string& line)
{
    auto w = splitCommand(line);
    if (w.empty()) return {true, ""};
    const std::string& cmd = w[0];
    auto arg = [&](size_t i) { return i < w.size() ? w[i] : std::string(); };
    auto number = [&](size_t i, double fallback) {
        double v;
        return i < w.size() && parseNumber(w[i], v) ? v : fallback;
    };
    // Past the form check every command has its words.
    if (std::string why = checkForm(w); !why.empty()) return fail(why);
    if (cmd == "help") return {true, commandHelp()};
    if (cmd == "tap") {
        // The count is used only after the word "times": "tap Send times 3" taps three times, "tap
        // Send 3" once.
        int times = arg(2) == "times" ? static_cast<int>(number(3, 1)) : 1;
        return tap(w[1], times);
    }
    if (cmd == "longpress") return longPress(w[1], number(2, kDefaultLongPress));
    if (cmd == "pan") return pan(w[1], number(2, 0), number(3, 0), number(4, kDefaultPan));
    if (cmd == "swipe") return swipe(w[1], w[2]);
    if (cmd == "pinch") return pinch(w[1], number(2, 1));
    if (cmd == "type") return type(w[1]);
    if (cmd == "return") return pressReturn();
    if (cmd == "row") {
        // The form table tests whole words only, so "1/4" is split and checked here: section 1,
        // row 4, both counted from 0.
        size_t slash = w[1].find('/');
        double s = 0, r = 0;
        if (slash == std::string::npos || !parseNumber(w[1].substr(0, slash), s) || !parseNumber(w[1].substr(slash + 1), r))
            return fail("row takes SECTION/ROW");
        return row(static_cast<long>(s), static_cast<long>(r), arg(2) == "in" ? arg(3) : std::string());
    }
    if (cmd == "alert") return alert(w[1]);
    if (cmd == "back") return back();
    if (cmd == "rotate") return rotate(w[1]);
    if (cmd == "background") return background();
    if (cmd == "foreground") return foreground();
    if (cmd == "push") return push(w[1]);
    if (cmd == "push-folder") return pushFolder(w[1]);
    if (cmd == "reachability") return reachability(w[1]);
    if (cmd == "memory-warning") return memoryWarning();
    if (cmd == "advance") return advance(number(1, 0));
    if (cmd == "settle") return settle();
    if (cmd == "wait") return wait(w[1], w[2], arg(3) == "timeout" ? number(4, kDefaultWait) : kDefaultWait);
    if (cmd == "wait-for") return waitFor(w[1], number(2, 0));
    if (cmd == "sleep") return sleep(number(1, 0));
    if (cmd == "link") return link(w[1]);
    if (cmd == "frames") return frames(w[1]);
    if (cmd == "picture") return picture(w[1]);
    if (cmd == "camera") return camera(std::vector<std::string>(w.begin() + 1, w.end()));
    if (cmd == "route") return route(w[1], arg(2));
    if (cmd == "interrupt") return interrupt(w[1]);
    if (cmd == "outbox") return outbox();
    if (cmd == "secrets") return secrets();
    if (cmd == "screen") return {true, screen()};
    if (cmd == "tree") return {true, tree()};
    return fail("unknown command " + cmd);
}

std::string Driver::commandHelp()
{
    std::string text = "commands:\n";
    for (const CommandForm& form : commandForms()) text += std::string("  ") + form.usage + "\n";
    // Added by hand: the console handles quit before a line gets to execute(), so the table has no
    // entry for it.
    text += "  quit (the console: ends the session)";
    return text;
}

}  // namespace talvo::platform::driver
