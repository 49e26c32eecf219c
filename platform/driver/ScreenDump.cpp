/*
 * Turns the live view tree into indented text. dumpScreen lays the windows out, writes a header
 * line for each and hands its subviews to dumpView, which recurses with a clip rectangle in window
 * coordinates and an indent depth, and has line format what it prints. describeView formats a
 * single view in the same way, with no clip or visibility test.
 */
#include "platform/driver/ScreenDump.h"

#include <sstream>

#include "platform/ui/Alert.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace talvo::platform::driver {

using namespace ui;

namespace {

// Alpha below which a view counts as invisible.
constexpr double kInvisibleAlpha = 0.01;

// Kinds that get a line in the short form even without a text, image or touch of their own.
// Subclasses match too, as the casts go by the dynamic type.
bool isContainer(const View& v)
{
    return dynamic_cast<const ScrollView*>(&v) || dynamic_cast<const NavigationBar*>(&v) ||
           dynamic_cast<const WebView*>(&v) || dynamic_cast<const Window*>(&v);
}

std::string line(const View& v, const Description& d, const std::string& screen)
{
    std::ostringstream out;
    out << className(typeid(v));
    if (v.tag() != 0) out << "#" << v.tag();
    if (!screen.empty()) out << " screen=" << screen;
    out << " " << describe(v.convertRectToView(v.bounds(), nullptr));
    if (d.hasText) out << " \"" << d.text << "\"";
    if (!d.image.empty()) out << " image=" << d.image;
    if (!d.states.empty()) {
        out << " [";
        for (size_t i = 0; i < d.states.size(); ++i) out << (i ? "," : "") << d.states[i];
        out << "]";
    }
    for (const auto& [k, value] : d.values) out << " " << k << "=" << value;
    // Eight characters of the hash are enough to make a change in drawn content show up when two
    // dumps are compared.
    if (auto bitmap = v.drawing()) out << " drawn=" << bitmap->hash().substr(0, 8);
    return out.str();
}

// Sets screen only when the view has a controller, so callers pass in an empty string. An alert
// controller adds its own details after those of its view.
Description describeWithScreen(const View& v, std::string& screen)
{
    Description d;
    v.describe(d);
    if (ViewController* vc = v.viewController()) {
        screen = className(typeid(*vc));
        if (auto* alert = dynamic_cast<AlertController*>(vc)) alert->describe(d);
    }
    return d;
}

void dumpView(const View& v, const Rect& clip, int depth, DumpForm form, std::ostringstream& out)
{
    bool hidden = v.isHidden() || v.alpha() < kInvisibleAlpha;
    Rect inWindow = v.convertRectToView(v.bounds(), nullptr);
    Rect visible = inWindow.intersection(clip);
    // Returning here drops the whole subtree, not just this line.
    if (form == DumpForm::Screen && (hidden || v.isFoldedInDumps())) return;
    std::string screen;
    Description d = describeWithScreen(v, screen);
    bool shown = true;
    if (form == DumpForm::Screen) {
        // An empty rectangle has no intersection with anything, so a view of zero size counts as
        // on screen when its origin lies in the clip.
        bool onScreen = !visible.isEmpty() || (inWindow.isEmpty() && clip.contains(inWindow.origin));
        if (!onScreen && !v.clipsToBounds() && !v.subviews().empty()) onScreen = true;  // children may stick out
        if (!onScreen) return;
        shown = !visible.isEmpty() &&
                (d.hasText || !d.image.empty() || d.touchable || isContainer(v) || !screen.empty() || v.drawing());
    } else {
        if (v.isHidden()) d.states.push_back("hidden");
        if (v.alpha() < 1) d.add("alpha", formatNumber(v.alpha()));
        if (v.isFoldedInDumps()) d.states.push_back("part");
    }
    // A view that is not printed adds no indent, so its children line up under the nearest printed
    // ancestor.
    int childDepth = depth;
    if (shown) {
        out << std::string(static_cast<size_t>(depth) * 2, ' ') << line(v, d, screen) << "\n";
        childDepth = depth + 1;
    }
    // The clip can only shrink on the way down: with a clip from x 0 to 320, a clipping view from
    // 300 to 400 leaves 300 to 320 for its children.
    Rect childClip = v.clipsToBounds() ? clip.intersection(inWindow) : clip;
    for (const auto& sub : v.subviews()) dumpView(*sub, childClip, childDepth, form, out);
}

}  // namespace

std::string describeView(const View& view)
{
    std::string screen;
    Description d = describeWithScreen(view, screen);
    return line(view, d, screen);
}

std::string dumpScreen(DumpForm form)
{
    // Has to come before any frame is read, or changes made since the last layout would be missing
    // from the dump.
    layoutAndDisplayWindows();
    std::ostringstream out;
    for (auto& w : Window::allWindows()) {
        if (form == DumpForm::Screen && w->isHidden()) continue;
        Description d;
        w->describe(d);
        out << "window";
        for (const auto& [k, v] : d.values) out << " " << k << "=" << v;
        if (!d.states.empty()) out << " [" << d.states.front() << "]";
        if (w->isHidden()) out << " [hidden]";
        out << " " << describe(w->frame()) << "\n";
        for (const auto& sub : w->subviews()) dumpView(*sub, w->bounds(), 1, form, out);
    }
    if (Keyboard::isVisible()) out << "keyboard " << describe(Keyboard::frame()) << "\n";
    return out.str();
}

}  // namespace talvo::platform::driver
