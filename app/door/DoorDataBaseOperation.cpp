/*
 * Loads and saves door devices and their events in SQLite, and keeps the devices' passwords in the
 * secret store. An operation opens a DoorSession, which holds the store's lock and connection, and
 * runs DoorStatements inside it; a writer that returns early is rolled back by the session's
 * destructor. Devices must be loaded before events, because an event row is tied to its device
 * through the list the device load has filled. The loads also raise the ID counters from which the
 * add methods take new IDs.
 */
#include "app/door/DoorDataBaseOperation.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/QXFolderPath.h"
#include "app/door/DoorEvent.h"
#include "base/Log/MobileLog.h"
#include "p2p/namesolution/LoginDeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/SecretStore.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

// clang-format off
constexpr const char* kDoorCreateDevices = "CREATE TABLE IF NOT EXISTS DOORDEVICES (ID INTEGER PRIMARY KEY,  NAME TEXT, IP TEXT, PORT INTEGER ,USER TEXT, PASSWORD TEXT, ROOMID TEXT, PUSH INTEGER, SOUND INTEGER,DDNSTYPE INTEGER, SUBSCRIBETIME TEXT);";
// The loader reads these columns by position, counted from 0: ID is 0, PUSH is 6, SUBSCRIBETIME is
// 9. A column added in the middle shifts the ones after it.
constexpr const char* kDoorSelectDevices = "SELECT ID, NAME, IP, PORT, USER, PASSWORD ,PUSH , SOUND, DDNSTYPE ,SUBSCRIBETIME FROM DOORDEVICES";
// The ten placeholders are filled by bindDoorDevice, which also serves the replace statement
// below, so both column lists must keep the same order.
constexpr const char* kDoorInsertDevice = "INSERT INTO DOORDEVICES (ID, NAME, IP, PORT, USER, PASSWORD, PUSH , SOUND, DDNSTYPE ,SUBSCRIBETIME) VALUES(?,?,?,?,?,?,?,?,?,?); ";
constexpr const char* kDoorReplaceDevice = "INSERT OR REPLACE INTO  DOORDEVICES (ID, NAME, IP, PORT, USER, PASSWORD, PUSH , SOUND,DDNSTYPE,SUBSCRIBETIME) VALUES(?,?,?,?,?,?,?,?,?,?); ";
constexpr const char* kDoorDeleteDevice = "DELETE  FROM DOORDEVICES WHERE ID = %d";
constexpr const char* kDoorCreateEvents = "CREATE TABLE IF NOT EXISTS DOOREVENTSEX(ID INTEGER PRIMARY KEY,  DEVID INTEGER, CHANNEL INTEGER , ALARMTYPE TEXT, ALARMTIME TEXT, CHECKED    INTEGER);";
constexpr const char* kDoorSelectEvents = "SELECT ID,  DEVID, CHANNEL, ALARMTYPE, ALARMTIME , CHECKED FROM DOOREVENTSEX";
constexpr const char* kDoorInsertEvent = "INSERT INTO DOOREVENTSEX (ID, DEVID, CHANNEL,ALARMTYPE,ALARMTIME,CHECKED) VALUES(?,?,?,?,?,?); ";
constexpr const char* kDoorReplaceEvent = "INSERT  OR REPLACE INTO DOOREVENTSEX (ID, DEVID, CHANNEL,ALARMTYPE,ALARMTIME,CHECKED) VALUES(?,?,?,?,?,?); ";
constexpr const char* kDoorDeleteEvent = "DELETE  FROM DOOREVENTSEX WHERE ID = %d";
constexpr const char* kDoorDeleteAllEvents = "DELETE  FROM  DOOREVENTSEX ";
// What this version adds: a device's events go with it, rows of devices that
// are gone leave at load, legacy passwords leave the table.
constexpr const char* kDoorDeleteDeviceEvents = "DELETE  FROM DOOREVENTSEX WHERE DEVID = %d";
// The NULL test is needed: NULL NOT IN (1, 2) yields NULL, not true, so such rows would otherwise
// stay. With no devices in the table, all events are deleted.
constexpr const char* kDoorDeleteOrphanEvents = "DELETE FROM DOOREVENTSEX WHERE DEVID IS NULL OR DEVID NOT IN (SELECT ID FROM DOORDEVICES)";
constexpr const char* kDoorBlankPassword = "UPDATE DOORDEVICES SET PASSWORD = '' WHERE ID = ?";
// clang-format on

std::string doorSql(const char* text, int id)
{
    // The text must hold exactly one %d. The longest one passed here has just over 40 characters,
    // so even an 11-character negative ID fits well within the buffer.
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, text, id);
    return buffer;
}

void doorLog(sqlite3* db, std::string_view what)
{
    // The text is printed with an explicit length because a string_view need not end in a
    // terminator.
    MobileLogPrintFull(nullptr, 0, nullptr, 1, "DoorDataBase", "%.*s: %s", static_cast<int>(what.size()), what.data(),
                       db ? sqlite3_errmsg(db) : "no database");
}

// One prepared statement of the door tables.
class DoorStatement {
public:
    // A statement that cannot be prepared is logged and stays null. Binding then does nothing and
    // step answers SQLITE_ERROR, but the column readers need a row from a successful step.
    DoorStatement(sqlite3* db, std::string_view text) : m_db(db)
    {
        if (!db || sqlite3_prepare_v2(db, text.data(), static_cast<int>(text.size()), &m_stmt, nullptr) != SQLITE_OK) {
            doorLog(db, text);
            m_stmt = nullptr;
        }
    }
    ~DoorStatement() { sqlite3_finalize(m_stmt); }
    DoorStatement(const DoorStatement&) = delete;
    DoorStatement& operator=(const DoorStatement&) = delete;

    bool prepared() const { return m_stmt != nullptr; }
    void bind(int index, int64_t value)
    {
        if (m_stmt && sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) m_failed = true;
    }
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so callers may bind temporaries such as
    // the result of timeText.
    void bind(int index, const std::string& text)
    {
        if (m_stmt &&
            sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            m_failed = true;
    }
    // One failed bind blocks the statement for good; otherwise it would run with NULL in place of
    // the value that was not bound.
    int step() { return m_stmt && !m_failed ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    // Runs the statement to its end, passing over rows, and succeeds only on SQLITE_DONE.
    bool run()
    {
        int rc = step();
        while (rc == SQLITE_ROW) rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_DONE) doorLog(m_db, m_stmt ? sqlite3_sql(m_stmt) : "statement");
        return rc == SQLITE_DONE;
    }
    int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::string text(int column) const
    {
        // The text is fetched before its length, since the fetch may convert the value and the
        // length must be that of the converted text. NULL becomes an empty string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_failed = false;
};

// For statements without parameters; the statement is finalized before this returns, so nothing
// stays open on the connection.
bool doorExec(sqlite3* db, const std::string& text)
{
    DoorStatement st(db, text);
    return st.prepared() && st.run();
}

// The store's lock and connection for one operation, with an optional
// transaction that rolls back unless committed.
class DoorSession {
public:
    // The destructor calls leaveDataBase even if useDataBase answered false, so the two stay
    // paired. Statements must be declared after their session, so that they are finalized before
    // its rollback and before the lock is given up.
    explicit DoorSession(DoorDataBaseOperation& store) : m_store(store), m_open(store.useDataBase()) {}
    ~DoorSession()
    {
        if (m_inTransaction) doorExec(db(), "ROLLBACK");
        m_store.leaveDataBase();
    }
    DoorSession(const DoorSession&) = delete;
    DoorSession& operator=(const DoorSession&) = delete;

    bool open() const { return m_open && db(); }
    sqlite3* db() const { return m_store.database(); }
    // IMMEDIATE asks for the write lock now, so a competing writer on the same file shows up here
    // and not halfway through the changes.
    bool begin() { return m_inTransaction = open() && doorExec(db(), "BEGIN IMMEDIATE"); }
    bool commit()
    {
        if (!m_inTransaction) return false;
        // Cleared first, so the destructor does not roll back a second time. A COMMIT that fails
        // can leave the transaction open, hence the explicit ROLLBACK below.
        m_inTransaction = false;
        if (doorExec(db(), "COMMIT")) return true;
        doorExec(db(), "ROLLBACK");
        return false;
    }
    // For a caller that goes on using the session after a failed change; others can leave the
    // rollback to the destructor.
    void rollback()
    {
        if (m_inTransaction) doorExec(db(), "ROLLBACK");
        m_inTransaction = false;
    }

private:
    DoorDataBaseOperation& m_store;
    bool m_open;
    bool m_inTransaction = false;
};

// Placeholders count from 1, while the result columns read in the loader count from 0: the name is
// bound at 2 and read at 1.
void bindDoorDevice(DoorStatement& st, const DoorDevice& d)
{
    st.bind(1, int64_t{d.m_nDeviceID});
    st.bind(2, d.m_szDeviceName);
    st.bind(3, d.m_szIP);
    st.bind(4, int64_t{d.m_nPort});
    st.bind(5, d.m_szUser);
    st.bind(6, std::string());  // the password lives in the secret store
    st.bind(7, int64_t{d.m_bPushNotify ? 1 : 0});
    st.bind(8, int64_t{d.m_sound ? 1 : 0});
    st.bind(9, int64_t{d.m_ddnsType});
    st.bind(10, d.m_szSubscribeTime);
}

void bindDoorEvent(DoorStatement& st, const DoorEvent& e)
{
    st.bind(1, int64_t{e.m_nEventID});
    // An event without a device is written with 0. The counter hands out device IDs from 1
    // upwards, so such a row counts as orphaned at the next load unless a device row with ID 0
    // exists.
    st.bind(2, int64_t{e.m_pDevice ? e.m_pDevice->m_nDeviceID : 0});
    st.bind(3, int64_t{e.m_nChannel});
    st.bind(4, e.m_szType);
    st.bind(5, QXDataBaseOperation::timeText(e.m_stTime));
    st.bind(6, int64_t{e.m_bChecked ? 1 : 0});
}

bool storeDoorPassword(int32_t id, const std::string& password)
{
    std::string error;
    // The account is the ID in decimal, so device 7 is kept under "7"; the loader builds the same
    // key to find it again.
    if (fd::SecretStore::set(DoorDataBaseOperation::kPasswordService, std::to_string(id), password, &error))
        return true;
    MobileLogPrintFull(nullptr, 0, nullptr, 1, "DoorDataBase", "secret store: %s", error.c_str());
    return false;
}

std::mutex g_doorStoreMutex;
DoorDataBaseOperation* g_doorStore = nullptr;

}  // namespace

DoorDataBaseOperation& DoorDataBaseOperation::shareInstance()
{
    static std::once_flag hook;
    // Registered once per process, however often the instance is dropped and made anew.
    std::call_once(hook, [] { fd::Platform::addResetHook([] { DoorDataBaseOperation::resetShareInstance(); }); });
    std::lock_guard lock(g_doorStoreMutex);
    if (!g_doorStore) g_doorStore = new DoorDataBaseOperation();
    return *g_doorStore;
}

void DoorDataBaseOperation::resetShareInstance()
{
    std::lock_guard lock(g_doorStoreMutex);
    // References obtained from shareInstance are dangling from here on, so callers must fetch the
    // instance again after a reset.
    delete g_doorStore;
    g_doorStore = nullptr;
    DoorDataCenter::shareInstance().doorDevices().clear();
    DoorDataCenter::shareInstance().doorEvents().clear();
}

bool DoorDataBaseOperation::createDevicesSQLForDoor()
{
    bool ok;
    {
        DoorSession session(*this);
        ok = session.open() && doorExec(session.db(), kDoorCreateDevices);
    }
    // Done after the block, when the session has already left the database, so the connection is
    // not closed underneath it.
    if (!ok) closeDataBase();  // the next operation opens the file again
    return ok;
}

bool DoorDataBaseOperation::createEventsSQLForDoor()
{
    bool ok;
    {
        DoorSession session(*this);
        ok = session.open() && doorExec(session.db(), kDoorCreateEvents);
    }
    if (!ok) closeDataBase();
    return ok;
}

bool DoorDataBaseOperation::getDevicesFromSqlForDoor()
{
    auto& list = DoorDataCenter::shareInstance().doorDevices();
    DoorSession session(*this);
    // Cleared before the open check, so a failed load leaves an empty list and not the devices of
    // an earlier one.
    list.clear();
    if (!session.open()) return false;
    // Read once for all rows, instead of asking the secret store for each device.
    const auto passwords = fd::SecretStore::values(kPasswordService);
    std::vector<std::pair<int32_t, std::string>> legacy;
    {
        DoorStatement st(session.db(), kDoorSelectDevices);
        if (!st.prepared()) return false;
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            auto device = std::make_shared<DoorDevice>();
            const auto id = static_cast<int32_t>(st.integer(0));
            // Keeps the counter at the highest ID seen: rows 2 and 5 leave it at 5, and the next
            // device added gets 6.
            m_maxDoorDeviceID = std::max(m_maxDoorDeviceID, id);
            device->m_nDeviceID = id;
            device->m_szDeviceName = st.text(1);
            device->m_szIP = st.text(2);
            device->m_nPort = static_cast<int32_t>(st.integer(3));
            device->m_szUser = st.text(4);
            if (!st.isNull(5)) {
                std::string inRow = st.text(5);
                // A password kept in the secret store leaves its row blank.
                device->m_szPassword.clear();
                // A value still in the row wins over one in the secret store and is noted for the
                // move below. A NULL column skips both sources and leaves the device's password as
                // constructed.
                if (!inRow.empty()) {
                    device->m_szPassword = inRow;
                    legacy.emplace_back(id, std::move(inRow));
                } else if (auto it = passwords.find(std::to_string(id)); it != passwords.end()) {
                    device->m_szPassword = it->second;
                }
            }
            device->m_bPushNotify = st.integer(6) > 0;
            device->m_sound = st.integer(7) > 0;
            device->m_ddnsType = static_cast<int32_t>(st.integer(8));
            if (!st.isNull(9)) device->m_szSubscribeTime = st.text(9);
            list.push_back(std::move(device));
        }
        if (rc != SQLITE_DONE) doorLog(session.db(), kDoorSelectDevices);
    }
    // A password found in the row moves to the secret store; the rows are
    // blanked in one transaction once every value is kept there.
    if (!legacy.empty()) {
        bool kept = true;
        // The call stands left of the && on purpose: after one failure the remaining passwords are
        // still stored. A single failure keeps all rows unblanked, so no password is lost and the
        // next load tries again.
        for (const auto& [id, password] : legacy) kept = storeDoorPassword(id, password) && kept;
        if (kept && session.begin()) {
            bool ok = true;
            for (const auto& entry : legacy) {
                DoorStatement st(session.db(), kDoorBlankPassword);
                st.bind(1, int64_t{entry.first});
                // Leaving the loop with ok false skips the commit, and the session's destructor
                // then restores the rows blanked so far.
                if (!(ok = st.prepared() && st.run())) break;
            }
            if (ok) session.commit();
        }
    }
    return true;
}

bool DoorDataBaseOperation::addDeviceForDoor(const std::shared_ptr<DoorDevice>& device)
{
    if (!device) return false;
    DoorSession session(*this);
    if (!session.begin()) return false;
    const int32_t id = ++m_maxDoorDeviceID;  // a failed insert skips the ID
    DoorStatement st(session.db(), kDoorInsertDevice);
    // A copy carries the new ID into the row; the caller's device receives it only after the
    // commit and is unchanged on failure.
    DoorDevice row = *device;
    row.m_nDeviceID = id;
    bindDoorDevice(st, row);
    // The commit comes last, so a password that cannot be stored also takes the inserted row back.
    if (!st.prepared() || !st.run() || !storeDoorPassword(id, device->m_szPassword) || !session.commit()) return false;
    device->m_nDeviceID = id;
    return true;
}

// Replaces the row that has the device's ID, or inserts one if there is none. The ID counter is
// not touched, so the device should already have its ID from addDeviceForDoor or a load.
bool DoorDataBaseOperation::modifyDeviceForDoor(const std::shared_ptr<DoorDevice>& device)
{
    if (!device) return false;
    DoorSession session(*this);
    if (!session.begin()) return false;
    DoorStatement st(session.db(), kDoorReplaceDevice);
    bindDoorDevice(st, *device);
    return st.prepared() && st.run() && storeDoorPassword(device->m_nDeviceID, device->m_szPassword) &&
           session.commit();
}

bool DoorDataBaseOperation::deleteDeviceForDoor(const std::shared_ptr<DoorDevice>& device)
{
    if (!device) return false;
    const int32_t id = device->m_nDeviceID;
    {
        DoorSession session(*this);
        if (!session.begin()) return false;
        {
            DoorStatement st(session.db(), doorSql(kDoorDeleteDevice, id));
            if (!st.prepared()) return false;
            if (!st.run()) {
                MobileLogPrintFull(nullptr, 0, nullptr, 1, "DoorDataBase", "failed delete");
                return false;
            }
        }
        // The events go in the same transaction as the device, so a failure here brings the
        // device's row back too.
        if (!doorExec(session.db(), doorSql(kDoorDeleteDeviceEvents, id)) || !session.commit()) return false;
    }
    // Removed only after the commit: had the deletion been rolled back, the device would still
    // need its password.
    fd::SecretStore::remove(kPasswordService, std::to_string(id));
    return true;
}

bool DoorDataBaseOperation::getEventsFromSqlForDoor()
{
    auto& list = DoorDataCenter::shareInstance().doorEvents();
    // The list must already be loaded. With an empty list no event is shown, although the rows
    // whose device is still in the table are kept.
    const auto& devices = DoorDataCenter::shareInstance().doorDevices();
    DoorSession session(*this);
    list.clear();
    if (!session.open()) return false;
    // Rows of devices that are gone are removed, not only skipped: device IDs
    // are reused, so a station added later under that ID would show them.
    if (session.begin()) {
        // A failed cleanup does not stop the load. The rollback closes the transaction before the
        // select, and leftover rows are passed over because they find no owner.
        if (doorExec(session.db(), kDoorDeleteOrphanEvents)) session.commit();
        else session.rollback();
    }
    DoorStatement st(session.db(), kDoorSelectEvents);
    if (!st.prepared()) return false;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        auto event = std::make_shared<DoorEvent>();
        const auto id = static_cast<int32_t>(st.integer(0));
        // Counted before the owner is known, so a skipped row still reserves its ID and a new
        // event cannot collide with it.
        m_maxDoorEventID = std::max(m_maxDoorEventID, id);
        event->m_nEventID = id;
        const auto devID = static_cast<int32_t>(st.integer(1));
        std::shared_ptr<DoorDevice> owner;
        for (const auto& d : devices)
            if (d && d->m_nDeviceID == devID) {
                owner = d;
                break;
            }
        event->m_pDevice = owner;
        event->m_nChannel = static_cast<int32_t>(st.integer(2));
        MMEvent::string(st.text(4), &event->m_stTime);
        event->m_szType = st.text(3);
        event->m_bChecked = st.integer(5) > 0;
        // Each event goes to the front, which reverses the order read: rows 1, 2, 3 give the list
        // 3, 2, 1.
        if (owner) list.insert(list.begin(), std::move(event));
    }
    if (rc != SQLITE_DONE) doorLog(session.db(), kDoorSelectEvents);
    return rc == SQLITE_DONE;
}

bool DoorDataBaseOperation::addEventForDoor(const std::shared_ptr<DoorEvent>& event,
                                            const std::vector<std::shared_ptr<DoorEvent>>& replaced)
{
    if (!event) return false;
    {
        DoorSession session(*this);
        if (!session.begin()) return false;
        // Null entries are skipped. If one deletion fails, the session rolls back the earlier ones
        // as well, so old events do not vanish without the new one being stored.
        for (const auto& old : replaced)
            if (old && !doorExec(session.db(), doorSql(kDoorDeleteEvent, old->m_nEventID))) return false;
        const int32_t id = ++m_maxDoorEventID;
        // As with devices, the caller's event gets its ID after the commit, and a failed insert
        // leaves a gap in the numbers.
        DoorEvent row = *event;
        row.m_nEventID = id;
        DoorStatement st(session.db(), kDoorInsertEvent);
        bindDoorEvent(st, row);
        if (!st.prepared() || !st.run() || !session.commit()) return false;
        event->m_nEventID = id;
    }
    fd::NotificationCenter::defaultCenter().post("DoorEventRecieved");
    return true;
}

// Writes the whole row again, so the device must still be set on the event; without it the row
// would be stored under device 0.
bool DoorDataBaseOperation::modifyEventForDoor(const std::shared_ptr<DoorEvent>& event)
{
    if (!event) return false;
    DoorSession session(*this);
    if (!session.begin()) return false;
    DoorStatement st(session.db(), kDoorReplaceEvent);
    bindDoorEvent(st, *event);
    return st.prepared() && st.run() && session.commit();
}

bool DoorDataBaseOperation::deleteEventForDoor(const std::shared_ptr<DoorEvent>& event)
{
    if (!event) return false;
    DoorSession session(*this);
    return session.begin() && doorExec(session.db(), doorSql(kDoorDeleteEvent, event->m_nEventID)) && session.commit();
}

// The counter keeps its value, so after event 7 the next one in this run is 8 even though the
// table is empty.
bool DoorDataBaseOperation::deleteAllEventForDoor()
{
    DoorSession session(*this);
    return session.begin() && doorExec(session.db(), kDoorDeleteAllEvents) && session.commit();
}

std::shared_ptr<DoorDevice> getDeviceByInfoForDoor(const TagLoginDeviceInfo& info)
{
    for (const auto& d : DoorDataCenter::shareInstance().doorDevices())
        if (d && d->m_szUUID == info.strDeviceID) return d;
    return nullptr;
}

namespace {

// The path is returned whether or not the folder could be created, so it is no proof that the
// folder exists.
std::string doorEnsureFolder(const std::string& path)
{
    auto& files = fd::FileManager::defaultManager();
    if (!files.fileExists(path)) files.createDirectory(path, false);
    return path;
}

}  // namespace

std::string DoorFolder::doorfolderPath()
{
    return doorEnsureFolder(QXFolderPath::documentFolder() + "/Door");
}

std::string DoorFolder::folderPathInDoor(const std::string& name)
{
    // doorfolderPath makes the parent first, so "Door" is in place before a folder such as
    // "Door/Videos" is created in it.
    return doorEnsureFolder(doorfolderPath() + "/" + name);
}

std::string DoorFolder::videosFolderForDoor()
{
    return folderPathInDoor("Videos");
}

std::string DoorFolder::capturesFolderForDoor()
{
    return folderPathInDoor("Capture");
}

}  // namespace talvo::app
