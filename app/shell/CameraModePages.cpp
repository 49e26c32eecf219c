/*
 * Keeps one process-wide set of page makers and calls them for the shell. Each wrapper checks its
 * own maker first, so a partly filled set works too.
 */
#include "app/shell/CameraModePages.h"

#include <utility>

#include "platform/ui/ViewController.h"

namespace talvo::app {

namespace {

CameraModePages& registeredCameraModePages()
{
    // Built on first use, so registering does not depend on the order in which static objects are
    // set up.
    static CameraModePages pages;
    return pages;
}

std::shared_ptr<platform::ui::ViewController> makeWith(
    const std::function<std::shared_ptr<platform::ui::ViewController>()>& maker)
{
    // Calling an empty std::function would throw, so an unset maker gives null.
    return maker ? maker() : nullptr;
}

}  // namespace

void setCameraModePages(CameraModePages pages)
{
    // Replaces the whole set; members left empty in the new one lose their earlier maker.
    registeredCameraModePages() = std::move(pages);
}

const CameraModePages& cameraModePages()
{
    return registeredCameraModePages();
}

std::shared_ptr<platform::ui::ViewController> makeLivePage()
{
    return makeWith(cameraModePages().makeLivePage);
}

std::shared_ptr<platform::ui::ViewController> makeEmapsPage()
{
    return makeWith(cameraModePages().makeEmapsPage);
}

std::shared_ptr<platform::ui::ViewController> makeChannelPicker()
{
    return makeWith(cameraModePages().makeChannelPicker);
}

void leaveLiveModule(platform::ui::ViewController* page)
{
    if (page && cameraModePages().leaveLiveModule) cameraModePages().leaveLiveModule(*page);
}

}  // namespace talvo::app
