// The door-station mode's store: the tables DOORDEVICES and DOOREVENTSEX of
// the device database "Devices.sqlite3", with a connection, a lock and id
// counters of its own (apart from the main store's, same file, same 2 s busy
// timeout). The loaders fill the lists of `DoorDataCenter`; every writer runs
// in one transaction and answers whether it was committed, and callers
// change the lists only when it was. Passwords live in the secret store
// (service "door", account the door device's ID); the PASSWORD column is
// written empty and a legacy value found there moves to the store at load.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Models.h"
#include "app/core/QXDataBaseOperation.h"

struct TagLoginDeviceInfo;

namespace talvo::app {

class DoorEvent;

class DoorDataBaseOperation : public QXDataBaseOperation {
public:
    static DoorDataBaseOperation& shareInstance();
    // Closes and drops the shared instance and empties the door lists (a new
    // run of the app in tests).
    static void resetShareInstance();

    bool createDevicesSQLForDoor();
    bool getDevicesFromSqlForDoor();
    bool addDeviceForDoor(const std::shared_ptr<DoorDevice>& device);
    bool modifyDeviceForDoor(const std::shared_ptr<DoorDevice>& device);
    // Deletes the device's row, its events and its password item.
    bool deleteDeviceForDoor(const std::shared_ptr<DoorDevice>& device);

    bool createEventsSQLForDoor();
    // Event rows whose device is gone are deleted first.
    bool getEventsFromSqlForDoor();
    // Posts "DoorEventRecieved" after the commit, outside the lock. The
    // rows of `replaced` (trimmed or repeated events) are deleted in the
    // same transaction.
    bool addEventForDoor(const std::shared_ptr<DoorEvent>& event,
                         const std::vector<std::shared_ptr<DoorEvent>>& replaced = {});
    bool modifyEventForDoor(const std::shared_ptr<DoorEvent>& event);
    bool deleteEventForDoor(const std::shared_ptr<DoorEvent>& event);
    bool deleteAllEventForDoor();

    int32_t maxDoorDeviceID() const { return m_maxDoorDeviceID; }
    int32_t maxDoorEventID() const { return m_maxDoorEventID; }

    // The secret store's service of door passwords.
    static constexpr const char* kPasswordService = "door";

private:
    int32_t m_maxDoorDeviceID = 0;
    int32_t m_maxDoorEventID = 0;
};

// The first door device whose identifier is the description's device id
// (nullptr when none).
std::shared_ptr<DoorDevice> getDeviceByInfoForDoor(const TagLoginDeviceInfo& info);

// The door folders in the documents folder, made again whenever missing.
struct DoorFolder {
    static std::string doorfolderPath();
    static std::string folderPathInDoor(const std::string& name);
    static std::string videosFolderForDoor();
    static std::string capturesFolderForDoor();
};

}  // namespace talvo::app
