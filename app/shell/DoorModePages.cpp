/*
 * Keeps the door mode's functions in one process-wide set and forwards the shell's calls to them.
 * Each forwarder tests its function before the call, since an empty std::function would throw.
 */
#include "app/shell/DoorModePages.h"

#include <utility>

#include "platform/foundation/Value.h"
#include "platform/ui/ViewController.h"

namespace talvo::app {

namespace {

DoorModePages& registeredDoorModePages()
{
    static DoorModePages pages;
    return pages;
}

}  // namespace

void setDoorModePages(DoorModePages pages)
{
    registeredDoorModePages() = std::move(pages);
}

const DoorModePages& doorModePages()
{
    return registeredDoorModePages();
}

std::shared_ptr<platform::ui::ViewController> makeDoorRoot()
{
    return doorModePages().makeRoot ? doorModePages().makeRoot() : nullptr;
}

bool isDoorRoot(const platform::ui::ViewController* page)
{
    // The null test comes first because the page is passed on by reference.
    return page && doorModePages().isRoot && doorModePages().isRoot(*page);
}

void handOverDoorCall(platform::ui::ViewController* page, const platform::foundation::Value& event)
{
    if (page && doorModePages().handOverCall) doorModePages().handOverCall(*page, event);
}

void openDoorStore()
{
    if (doorModePages().openStore) doorModePages().openStore();
}

bool offerDoorPush(const platform::foundation::Value& alarmInfo, const platform::foundation::Value& aps)
{
    // False means either that no intake is registered or that it declined the payload; the caller
    // cannot tell which.
    return doorModePages().processAlarmInfo && doorModePages().processAlarmInfo(alarmInfo, aps);
}

}  // namespace talvo::app
