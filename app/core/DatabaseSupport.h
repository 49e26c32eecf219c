// Helpers of the device database's files: prepared statements, formatted
// statement texts, transactions and the hand-over of lists and
// notifications to the main thread. Internal to the app core.
#pragma once
#ifndef TALVO_INSIDE_app_core
#error "app_core keeps this header to itself: include app/core/QXDataBaseOperation.h"
#endif

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/QXDataBaseOperation.h"
#include "platform/foundation/Value.h"

namespace talvo::app::detail {

// A statement text with its "%d" fields replaced by the decimal values.
std::string formatSql(const char* text, int a);
std::string formatSql(const char* text, int a, int b);

// One prepared statement, finalized when it goes.
class Statement {
public:
    Statement(sqlite3* db, std::string_view text);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return m_stmt != nullptr; }
    Statement& bind(int index, int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bindNull(int index);
    // Binds one value for each "?" in order.
    template <class... Args>
    Statement& bindAll(const Args&... args)
    {
        int index = 1;
        (bind(index++, args), ...);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or the error code.
    int step();
    // Steps to the end: true when the statement completed.
    bool run();
    int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;  // NULL reads as empty
    bool isNull(int column) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_bindFailed = false;
};

// The lock held and the file open for one operation; released when it goes.
class DatabaseSession {
public:
    explicit DatabaseSession(QXDataBaseOperation& owner) : m_owner(owner), m_open(owner.useDataBase()) {}
    ~DatabaseSession()
    {
        if (m_held) m_owner.leaveDataBase();
    }
    DatabaseSession(const DatabaseSession&) = delete;
    DatabaseSession& operator=(const DatabaseSession&) = delete;
    bool open() const { return m_open; }
    sqlite3* db() const { return m_owner.database_; }
    // Releases the lock early (before posting or calling back in).
    void release()
    {
        if (m_held) m_owner.leaveDataBase();
        m_held = false;
    }
    // Takes the lock again after `release`.
    bool retake()
    {
        if (!m_held) m_open = m_owner.useDataBase();
        m_held = true;
        return m_open;
    }
    // Runs a statement; a failure is noted in the owner's last error and
    // logged.
    bool run(std::string_view text);
    // The first column of the first row, nothing when there is none or the
    // statement fails.
    std::optional<int64_t> scalar(std::string_view text);
    void noteFailure(std::string_view what);

    // One transaction around a writer's statements.
    bool begin();
    bool commit();
    void rollback();

private:
    QXDataBaseOperation& m_owner;
    bool m_open;
    bool m_held = true;
};

// Posts on the default centre, on the main thread when called elsewhere.
void postNotification(std::string name, platform::foundation::Value object = {},
                      platform::foundation::Value userInfo = {});

// The devices' passwords in the secret store ("device", identifier), by
// identifier text.
std::map<std::string, std::string> devicePasswords();
bool storeDevicePassword(int32_t deviceID, const std::string& password);
// The stored password of one device; nothing when the store has no item
// for it (a device never saved) or the item does not open.
std::optional<std::string> storedDevicePassword(int32_t deviceID);
void removeDevicePassword(int32_t deviceID);

// Binds the DEVICES row values of a device (password always empty).
void bindDeviceRow(Statement& st, const QXDevice& device, const std::string& alarms);
// Inserts the device's channel rows with new row identifiers.
bool insertChannels(DatabaseSession& session, const char* text, QXDevice& device, int32_t& maxChannelID);

}  // namespace talvo::app::detail
