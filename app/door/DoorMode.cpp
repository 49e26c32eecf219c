/*
 * Fills a table of callbacks with the door station's root page, call hand-over, store opening and
 * alarm intake, then gives it to the shell. The shell can thus reach the door code without naming
 * its classes.
 */
#include "app/door/DoorMode.h"

#include <memory>
#include <utility>

#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorPushAlarmCenter.h"
#include "app/door/DoorRootViewController.h"
#include "app/shell/DoorModePages.h"

namespace talvo::app {

void installDoorMode()
{
    DoorModePages pages;
    pages.makeRoot = [] { return std::make_shared<DoorRootViewController>(); };
    pages.isRoot = [](const platform::ui::ViewController& page) {
        return dynamic_cast<const DoorRootViewController*>(&page) != nullptr;
    };
    pages.handOverCall = [](platform::ui::ViewController& page, const platform::foundation::Value& event) {
        // A page of another type is ignored, so the event is dropped rather than misdirected.
        if (auto* door = dynamic_cast<DoorRootViewController*>(&page)) door->processCalling(event);
    };
    // Each create call precedes the matching read, devices before events; keep that order when
    // adding tables.
    pages.openStore = [] {
        auto& doorStore = DoorDataBaseOperation::shareInstance();
        doorStore.createDevicesSQLForDoor();
        doorStore.getDevicesFromSqlForDoor();
        doorStore.createEventsSQLForDoor();
        doorStore.getEventsFromSqlForDoor();
    };
    pages.processAlarmInfo = [](const platform::foundation::Value& alarmInfo, const platform::foundation::Value& aps) {
        return DoorPushAlarmCenter::shareInstance().processAlarmInfo(alarmInfo, aps);
    };
    setDoorModePages(std::move(pages));
}

}  // namespace talvo::app
