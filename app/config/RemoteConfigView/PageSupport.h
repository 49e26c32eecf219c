// Small helpers the configuration pages share: the page itself from a weak
// reference (for actions that may outlive it), navigation buttons, the
// cell look and a tip.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace talvo::platform::ui {
class Label;
class TableView;
class TableViewCell;
class ViewController;
class View;
}  // namespace talvo::platform::ui

namespace talvo::app {

// A function that answers the page while it lives, else nullptr.
template <class Page>
std::function<std::shared_ptr<Page>()> weakPage(Page& page)
{
    std::weak_ptr<Page> weak = std::static_pointer_cast<Page>(page.shared_from_this());
    return [weak] { return weak.lock(); };
}

// Reloads the page's table (the member `table`, when there is one) on the
// main thread, while the page lives; from any thread.
void reloadTableOnMain(const std::function<platform::ui::TableView*()>& table);
template <class Page, class Table>
void reloadTableOnMain(Page& page, std::shared_ptr<Table> Page::*table)
{
    auto self = weakPage(page);
    reloadTableOnMain([self, table]() -> platform::ui::TableView* {
        auto live = self();
        return live ? ((*live).*table).get() : nullptr;
    });
}

// A 32 x 32 bar button with the images "<image>_n" / "<image>_h": left
// (type 0) or right (type 1).
void configNavButton(platform::ui::ViewController& page, const std::string& image, int type, std::function<void()> action);
// The list cell of the pages: palette backgrounds and a bottom line.
void styleConfigCell(platform::ui::TableViewCell& cell, double width, double height);
// A tip of the key's text for 1.0 second, unless the text is empty; from any
// thread.
void showKeyTip(const std::string& key);
void showTextTip(const std::string& text);
// Pops the page off its navigation stack (animated).
void popPage(platform::ui::ViewController& page);

// A settings page that could not read the device says so where its rows
// would be: a note naming the cause as the table's footer, and its save
// button hidden (values that never came from the device are not offered for
// saving). An empty text takes the note away and shows the button again.
void showReadFailure(platform::ui::ViewController& page, platform::ui::TableView& table, const std::string& text);
// The parts of it: the page's right bar button shown or hidden, and the
// note (a label of the width, as high as its text, `kReadNoteTag`).
void offerSaving(platform::ui::ViewController& page, bool offered);
std::shared_ptr<platform::ui::Label> readFailureNote(double width, const std::string& text);
constexpr int kReadNoteTag = 9401;
// "The configuration could not be read: CAUSE".
std::string readFailureText(const std::string& cause);
// The cause of a read whose login succeeded: the device did not send it.
std::string notSentCause();

}  // namespace talvo::app
