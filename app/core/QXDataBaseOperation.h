// The device database "Devices.sqlite3" of the support folder: devices,
// their channels and alarm outputs, favourite groups, saved views and window
// memories, e-maps, push events and downloads. The loaders fill the lists of
// `QXConfigration`; the writers make each change of the screens lasting.
//
// One connection, guarded by a lock that every operation holds throughout
// (the lock is not recursive). Each writer runs its statements in one
// transaction (rolled back when a statement fails), answers whether it was
// committed, and posts its notifications only after the commit and after the
// lock is released: a failed statement skipped left half a change (a channel
// list deleted and partly written again, a device row without its channels)
// and the screens were told of a change that was not made; an observer that
// read the database on the posting thread waited for ever on the lock. The loaders build their lists on the calling thread; on
// another thread than the main one the main queue swaps them in and posts.
// A busy timeout of 2 s covers other connections to the file. Device
// passwords live in the secret store (service "device", account the device
// identifier); the PASSWORD column is written empty, and the device loader
// moves a legacy password found there into the store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/Models.h"
#include "app/core/QXEmap.h"
#include "app/core/QXPublicFun.h"

struct sqlite3;

namespace talvo::app {

namespace detail {
class DatabaseSession;
}  // namespace detail

// "deviceListChangeType" of a "DeviceListChanged" post.
enum class DeviceListChange : int { Added = 0, Changed = 1, Deleted = 2 };

class QXDataBaseOperation {
public:
    static QXDataBaseOperation& shareInstance();
    // Closes and drops the shared instance (a new platform start in tests).
    static void resetShareInstance();

    QXDataBaseOperation();
    virtual ~QXDataBaseOperation();
    QXDataBaseOperation(const QXDataBaseOperation&) = delete;
    QXDataBaseOperation& operator=(const QXDataBaseOperation&) = delete;

    static std::string databaseFilePath();
    static std::string thumbsFilePath();
    static std::string eventFilePath();

    // Takes the lock and opens the file when needed; true when a connection
    // is open. Every call is matched by one `leaveDataBase`.
    bool useDataBase();
    void leaveDataBase();
    void closeDataBase();
    // The connection while the lock is held (nullptr when not open).
    sqlite3* database() const { return database_; }

    // Creates the tables and brings older databases up to date.
    bool createDevicesSQL();

    // Devices, channels, alarm outputs.
    bool GetDevicesFromSql();
    bool addDevice(const std::shared_ptr<QXDevice>& device);
    bool addDevices(const std::vector<std::shared_ptr<QXDevice>>& devices);
    bool modifyDevice(const std::shared_ptr<QXDevice>& device);
    bool deleteDevice(const std::shared_ptr<QXDevice>& device);
    bool updateChannels(const std::shared_ptr<QXDevice>& device);
    bool modifyChannel(const std::shared_ptr<QXChannel>& channel);
    bool updateAlarmouts(const std::shared_ptr<QXDevice>& device);
    bool modifyAlarmout(const std::shared_ptr<QXAlarmout>& alarmout);
    bool getChannelVTOinfo(const std::shared_ptr<QXChannel>& channel);
    bool updateChannelsForHaveVto(const std::shared_ptr<QXDevice>& device);

    // Favourite groups, saved views, window memories, e-maps.
    bool GetChannelRelatedObjectsFromSql();
    bool addMultiFavor(const std::shared_ptr<QXMultiFavor>& favor);
    bool updateMultiFavor(const std::shared_ptr<QXMultiFavor>& favor);
    bool deleteMultiFavor(const std::shared_ptr<QXMultiFavor>& favor);
    bool updateMemorys();
    bool addEmap(const std::shared_ptr<QXEmap>& map);
    bool modifyEmap(const std::shared_ptr<QXEmap>& map);
    bool deleteEmap(const std::shared_ptr<QXEmap>& map);

    // Events and downloads.
    bool GetEventsFromSql();
    bool addEvent(const std::shared_ptr<QXEvent>& event);
    bool modifyEvent(const std::shared_ptr<QXEvent>& event);
    bool deleteEvent(const std::shared_ptr<QXEvent>& event);
    void deleteImageOfEvent(const std::shared_ptr<QXEvent>& event);
    void deleteImageOfEventBySubscribeTime(const std::string& subscribeTime);
    bool deleteAllEvent();
    bool addDownLoad(const std::shared_ptr<QXDownloadVideo>& download);
    bool modifyDownLoad(const std::shared_ptr<QXDownloadVideo>& download);
    bool deleteDownLoad(const std::shared_ptr<QXDownloadVideo>& download);

    // The push-subscription text of DEVICES.ALARMS ("none" for a missing
    // list) and its reading back into a device.
    static std::string subscriptionText(const QXDevice& device);
    static void readSubscriptionText(QXDevice& device, std::string_view text);
    // The marker text of EMAPS.CHANNELS ("%d_%d_%f_%f:" per marker, always
    // with a decimal point) and its pieces of four fields.
    struct MarkerFields {
        int32_t deviceID = 0;
        int32_t channel = 0;
        double dx = 0;
        double dy = 0;
    };
    static std::string markerText(const QXEmap& map);
    static std::vector<MarkerFields> readMarkerText(std::string_view text);
    // "%4d-%02d-%02d %02d:%02d:%02d".
    static std::string timeText(const AVTime& time);
    // The face-detection picture of an event (empty when none).
    static std::string eventImagePath(const QXEvent& event);

    // SQLite's message of the last failure (for logs and tests).
    std::string lastError() const;

    int32_t maxDeviceID() const { return maxDeviceID_; }
    int32_t maxDownloadID() const { return maxDownloadID_; }

private:
    friend class detail::DatabaseSession;
    bool openLocked();
    void closeLocked();

    sqlite3* database_ = nullptr;
    QXMutex pDBMutex_;
    int32_t maxDeviceID_ = 0;
    int32_t maxMultiFavorID_ = 0;
    int32_t maxChannelID_ = 0;
    int32_t maxEventID_ = 0;
    int32_t maxAlarmoutID_ = 0;
    int32_t maxDownloadID_ = 0;
    std::string m_lastError;
};

}  // namespace talvo::app
