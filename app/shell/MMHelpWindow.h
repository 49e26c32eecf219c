// First-use help pictures: a window above the status bar that lays a
// full-screen picture over everything the first time a screen or function
// is used. Five pages (types 0 to 4), each shown at most once: its flag in
// the settings store is cleared as soon as it is put on screen. A tap
// removes a page.
#pragma once

#include <memory>
#include <string>

namespace talvo::platform::ui {
class Window;
}

namespace talvo::app {

class MMHelpWindow {
public:
    // The one instance (a new one after every platform start).
    static MMHelpWindow& shareInstance();

    // Shows the page of that type if it is still to be shown.
    void showPage(int type);
    // No while the status bar is in landscape or for a type outside 0 to 4;
    // otherwise the type's flag.
    bool shouldShowPage(int type) const;
    // Clears the type's flag and saves the settings.
    void saveConfig(int type);
    // Adds one page with the picture (a missing picture still covers the
    // screen and takes the tap).
    void createHelpImage(const std::string& picture);
    // The tap on a page: with two pages the upper goes and the window
    // stays; otherwise the lowest goes and the window hides.
    void dismissHelpModelWindow();
    // Every page goes and the window hides; the flags stay cleared.
    void hideAllpage();

    // The picture of a type on this screen ("" outside 0 to 4).
    static std::string pictureOf(int type);

    platform::ui::Window& helpWindow() const { return *mHelpWindow; }

    MMHelpWindow();
    ~MMHelpWindow();

private:
    std::shared_ptr<platform::ui::Window> mHelpWindow;
};

}  // namespace talvo::app
