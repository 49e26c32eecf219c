/*
 * Lays help pictures over the whole screen, each at most once as long as its flag in the settings
 * stays cleared. A request passes the flag test, puts the picture on the one shared window, then
 * clears the flag and saves it, so the next request for that type stops at the test. A touch on a
 * picture comes back through the shared instance, which takes a picture off and decides whether
 * the window stays.
 */
#include "app/shell/MMHelpWindow.h"

#include <algorithm>

#include "app/core/QXConfigration.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Platform.h"
#include "platform/ui/Control.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

// Getter and setter of one flag sit in one row, so the test and the clearing for a type cannot
// reach different flags.
struct HelpPage {
    bool (QXConfigration::*flag)() const;
    void (QXConfigration::*setFlag)(bool);
    const char* tallPicture;
    const char* shortPicture;
};

// The position in this table is the page type: reordering rows would give callers' numbers another
// flag and picture.
const HelpPage kPages[] = {
    {&QXConfigration::bShowHelp1, &QXConfigration::setBShowHelp1, "5 help11_vto.png", "4s help11_vto.png"},
    {&QXConfigration::bShowHelp2, &QXConfigration::setBShowHelp2, "5 help22.png", "4s help22.png"},
    {&QXConfigration::bShowHelp3, &QXConfigration::setBShowHelp3, "5 help33.png", "4s help33.png"},
    {&QXConfigration::bShowHelp4, &QXConfigration::setBShowHelp4, "5 help44.png", "4s help44.png"},
    {&QXConfigration::bShowHelp1_door, &QXConfigration::setBShowHelp1_door, "door_5_help1.png", "door_4s_help1.png"},
};

const HelpPage* pageOf(int type)
{
    // With five rows, -1 and 5 both give null, which the callers take as nothing to show.
    if (type < 0 || type >= static_cast<int>(std::size(kPages))) return nullptr;
    return &kPages[type];
}

MMHelpWindow* g_instance = nullptr;

}  // namespace

MMHelpWindow& MMHelpWindow::shareInstance()
{
    // The static initialiser runs once per process, so making the instance again after a reset
    // adds no second hook.
    static bool hooked = [] {
        fd::Platform::addResetHook([] {
            delete g_instance;
            g_instance = nullptr;
        });
        return true;
    }();
    (void)hooked;
    if (!g_instance) g_instance = new MMHelpWindow;
    return *g_instance;
}

MMHelpWindow::MMHelpWindow()
{
    mHelpWindow = std::make_shared<ui::Window>(ui::Screen::bounds());
    mHelpWindow->setBackgroundColor(ui::Color::clearColor());
    mHelpWindow->setWindowLevel(fd::kWindowLevelStatusBar + 1);
    mHelpWindow->setHidden(true);
}

MMHelpWindow::~MMHelpWindow() = default;

std::string MMHelpWindow::pictureOf(int type)
{
    const HelpPage* page = pageOf(type);
    if (!page) return {};
    return isTallScreen() ? page->tallPicture : page->shortPicture;
}

bool MMHelpWindow::shouldShowPage(int type) const
{
    // The flag is left alone here, so a page refused in landscape is still due at the next request
    // in portrait.
    if (ui::isLandscape(ui::StatusBar::orientation())) return false;
    const HelpPage* page = pageOf(type);
    return page && (QXConfigration::shareInstance().*(page->flag))();
}

void MMHelpWindow::showPage(int type)
{
    if (!shouldShowPage(type)) return;
    createHelpImage(pictureOf(type));
    // Cleared while the picture is still up, not on the touch: a page left on screen when the app
    // ends does not return.
    saveConfig(type);
}

void MMHelpWindow::saveConfig(int type)
{
    const HelpPage* page = pageOf(type);
    if (!page) return;
    auto& settings = QXConfigration::shareInstance();
    if (!(settings.*(page->flag))()) return;
    (settings.*(page->setFlag))(false);
    settings.saveConfigFile();
}

void MMHelpWindow::createHelpImage(const std::string& picture)
{
    auto cover = std::make_shared<ui::Control>(ui::Screen::bounds());
    cover->layer().setContents(bundleImage(picture));
    cover->addTarget([](ui::Control&) { MMHelpWindow::shareInstance().dismissHelpModelWindow(); },
                     ui::kControlEventTouchDown);
    mHelpWindow->setHidden(false);
    mHelpWindow->addSubview(cover);
}

void MMHelpWindow::dismissHelpModelWindow()
{
    auto pages = mHelpWindow->subviews();
    // With page 1 over page 0, the first touch removes page 1 and the second, finding one page,
    // removes page 0 and hides the window.
    if (pages.size() == 2) {
        pages.back()->removeFromSuperview();
        return;
    }
    if (!pages.empty()) pages.front()->removeFromSuperview();
    mHelpWindow->setHidden(true);
}

void MMHelpWindow::hideAllpage()
{
    for (const auto& page : mHelpWindow->subviews()) page->removeFromSuperview();
    mHelpWindow->setHidden(true);
}

}  // namespace talvo::app
