/*
 * Opens and closes the SQLite connection to the device database on demand, creates its schema, and
 * converts subscriptions, map markers and times to the texts kept in it. useDataBase takes the
 * lock and opens the file; leaveDataBase gives the lock back but leaves the connection open for
 * the next user. SQL runs through Statement, which owns one compiled statement, and
 * DatabaseSession, which adds transactions and puts failure messages into the owner's m_lastError.
 * Device passwords go to the secret store through small helpers.
 */
#include "app/core/MainThread.h"
#include "app/core/QXDataBaseOperation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <mutex>

#include "app/core/DatabaseSupport.h"
#include "app/core/DeviceDatabaseSql.h"
#include "app/core/QXFolderPath.h"
#include "app/core/QXPubfun.h"
#include "base/Log/MobileLog.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretStore.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

constexpr int kBusyTimeoutMs = 2000;
constexpr const char* kPasswordService = "device";

// Guards the creation and dropping of g_instance, not the use of the object behind it.
std::mutex g_instanceMutex;
std::unique_ptr<QXDataBaseOperation> g_instance;

}  // namespace

namespace detail {

// The text is a printf format that may ask for no more than one int. A result longer than 511
// characters is cut to fit the buffer.
std::string formatSql(const char* text, int a)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, text, a);
    return buf;
}

std::string formatSql(const char* text, int a, int b)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, text, a, b);
    return buf;
}

// The length is passed because a string_view need not end in a null byte. SQLite compiles the
// first statement of the text and the rest is ignored. After a failure m_stmt is null, which the
// bind methods and step() check for.
Statement::Statement(sqlite3* db, std::string_view text) : m_db(db)
{
    if (!db || sqlite3_prepare_v2(db, text.data(), static_cast<int>(text.size()), &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement& Statement::bind(int index, int64_t value)
{
    // A failed bind is remembered rather than returned, so that calls can be chained; step()
    // reports it. Parameter indexes start at 1, column indexes at 0.
    if (m_stmt && sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) m_bindFailed = true;
    return *this;
}

Statement& Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end before step(). A view
    // whose data pointer is null binds SQL NULL, not an empty text.
    if (m_stmt &&
        sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        m_bindFailed = true;
    return *this;
}

Statement& Statement::bindNull(int index)
{
    if (m_stmt && sqlite3_bind_null(m_stmt, index) != SQLITE_OK) m_bindFailed = true;
    return *this;
}

// Refuses to run after a failed bind: the parameter would otherwise count as NULL and could be
// written as such.
int Statement::step()
{
    if (!m_stmt) return SQLITE_ERROR;
    if (m_bindFailed) return SQLITE_MISUSE;
    return sqlite3_step(m_stmt);
}

// Steps over any result rows, so a statement that returns rows also runs to its end; anything but
// SQLITE_DONE is a failure.
bool Statement::run()
{
    int rc;
    while ((rc = step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

// The column readers are valid after step() has returned SQLITE_ROW. A NULL column reads as 0
// here, so isNull() is needed to tell the two apart.
int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}
double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}
bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::string Statement::text(int column) const
{
    // The text is fetched before its byte count, because fetching may convert the value and change
    // its length. Copying by length keeps embedded null bytes.
    const auto* p = sqlite3_column_text(m_stmt, column);
    if (!p) return {};
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)));
}

void DatabaseSession::noteFailure(std::string_view what)
{
    sqlite3* handle = db();
    std::string message = handle ? sqlite3_errmsg(handle) : "no connection";
    // Kept for the caller's diagnostics only: a failed statement is not
    // logged.
    m_owner.m_lastError = std::string(what) + ": " + message;
}

bool DatabaseSession::run(std::string_view text)
{
    // The statement is still alive when noteFailure reads the connection's message, so the message
    // is that of this failure.
    Statement st(db(), text);
    if (st.prepared() && st.run()) return true;
    noteFailure(text);
    return false;
}

// The first column of the first row. No row, a failed statement and a NULL all give nullopt: MAX
// over an empty table, for example, returns one row holding NULL.
std::optional<int64_t> DatabaseSession::scalar(std::string_view text)
{
    Statement st(db(), text);
    if (st.step() != SQLITE_ROW || st.isNull(0)) return std::nullopt;
    return st.integer(0);
}

// IMMEDIATE takes the write lock at once, so waiting for another connection happens here and not
// halfway through the changes.
bool DatabaseSession::begin()
{
    return open() && run("BEGIN IMMEDIATE");
}
// A COMMIT that fails, for example because the file is busy, can leave the transaction open; the
// rollback ends it so that a later BEGIN can succeed.
bool DatabaseSession::commit()
{
    if (run("COMMIT")) return true;
    rollback();
    return false;
}
void DatabaseSession::rollback()
{
    // Autocommit is off only inside a transaction, so this does nothing when none is open or
    // SQLite has already rolled back by itself. It bypasses run() so that m_lastError keeps the
    // original failure.
    if (db() && !sqlite3_get_autocommit(db())) sqlite3_exec(db(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void postNotification(std::string name, fd::Value object, fd::Value userInfo)
{
    // The lambda owns the name and both values, so they stay valid if it runs after the caller has
    // returned.
    onMainThread([name = std::move(name), object = std::move(object), userInfo = std::move(userInfo)] {
        fd::NotificationCenter::defaultCenter().post(name, object, userInfo);
    });
}

std::map<std::string, std::string> devicePasswords()
{
    return fd::SecretStore::values(kPasswordService);
}

// The account is the decimal identifier, so device 12 is stored under "12"; reading and removing
// must build the same key.
bool storeDevicePassword(int32_t deviceID, const std::string& password)
{
    std::string error;
    if (fd::SecretStore::set(kPasswordService, std::to_string(deviceID), password, &error)) return true;
    MobileLogPrintFull(nullptr, 0, nullptr, 1, "QXDataBase", "secret store: %s", error.c_str());
    return false;
}

std::optional<std::string> storedDevicePassword(int32_t deviceID)
{
    return fd::SecretStore::get(kPasswordService, std::to_string(deviceID));
}

void removeDevicePassword(int32_t deviceID)
{
    fd::SecretStore::remove(kPasswordService, std::to_string(deviceID));
}

}  // namespace detail

using detail::DatabaseSession;
using detail::Statement;

QXDataBaseOperation& QXDataBaseOperation::shareInstance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance) g_instance = std::make_unique<QXDataBaseOperation>();
    return *g_instance;
}

void QXDataBaseOperation::resetShareInstance()
{
    // The instance is destroyed with this lock held, so its destructor must not call
    // shareInstance().
    std::lock_guard lock(g_instanceMutex);
    g_instance.reset();
}

QXDataBaseOperation::QXDataBaseOperation() = default;

QXDataBaseOperation::~QXDataBaseOperation()
{
    // Closes without taking pDBMutex_, so no other thread may still be using the object.
    closeLocked();
}

std::string QXDataBaseOperation::databaseFilePath()
{
    return fd::appendingPathComponent(QXFolderPath::supportFolder(), "Devices.sqlite3");
}
std::string QXDataBaseOperation::thumbsFilePath()
{
    return fd::appendingPathComponent(QXFolderPath::supportFolder(), "Thumbs");
}
std::string QXDataBaseOperation::eventFilePath()
{
    return fd::appendingPathComponent(QXFolderPath::supportFolder(), "Events");
}

// The caller holds pDBMutex_, except that a second call with an open connection simply returns
// true.
bool QXDataBaseOperation::openLocked()
{
    if (database_) return true;
    const std::string path = databaseFilePath();
    // A new file is the owner's alone from its first byte.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_lastError = "cannot create " + path;
        return false;
    }
    ::close(fd);
    // No create flag is needed because the file was made just above; SQLite accepts an empty file
    // as an empty database.
    if (sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. The message is copied from it
        // first, then the handle is closed.
        m_lastError = database_ ? sqlite3_errmsg(database_) : "cannot open";
        closeLocked();
        return false;
    }
    sqlite3_busy_timeout(database_, kBusyTimeoutMs);
    // What is deleted or overwritten (a legacy password) leaves no trace in
    // the file's free pages.
    sqlite3_exec(database_, "PRAGMA secure_delete = ON", nullptr, nullptr, nullptr);
    return true;
}

void QXDataBaseOperation::closeLocked()
{
    // The v2 close waits for statements not yet finalized, so a Statement still in scope can be
    // destroyed afterwards.
    if (database_) sqlite3_close_v2(database_);
    database_ = nullptr;
}

// The lock stays held even when the answer is false, so leaveDataBase is due in that case too.
bool QXDataBaseOperation::useDataBase()
{
    pDBMutex_.Lock();
    return openLocked();
}

void QXDataBaseOperation::leaveDataBase()
{
    pDBMutex_.Unlock();
}

void QXDataBaseOperation::closeDataBase()
{
    // Must not be called between useDataBase and leaveDataBase on the same thread, which would
    // wait on its own lock.
    pDBMutex_.Lock();
    closeLocked();
    pDBMutex_.Unlock();
}

std::string QXDataBaseOperation::lastError() const
{
    return m_lastError;
}

// Walks a table of steps in order. Rows without a create text probe after the tables of the rows
// above them exist.
bool QXDataBaseOperation::createDevicesSQL()
{
    DatabaseSession session(*this);
    // One transaction for the whole schema: a first start writes (and
    // syncs) the file once instead of once per table.
    if (!session.begin()) return false;
    struct Step {
        const char* create;
        const char* probe;
        const char* add;
    };
    const Step steps[] = {
        {sql::kCreateDevices, sql::kProbeDdnsType, sql::kAddDdnsType},
        {sql::kCreateDevicesEx, nullptr, nullptr},
        {sql::kCreateChannels, sql::kProbeFavor, sql::kAddFavor},
        {nullptr, sql::kProbeHaveVto, sql::kAddHaveVto},
        {nullptr, sql::kProbeZeroChannel, sql::kAddZeroChannel},
        {sql::kCreateAlarmouts, nullptr, nullptr},
        {sql::kCreateMultiFavor, sql::kProbeWndMod, sql::kAddWndMod},
        {nullptr, sql::kProbeType, sql::kAddType},
        {sql::kCreateFavorChannel, sql::kProbeStreamType, sql::kAddStreamType},
        {sql::kCreateEmaps, nullptr, nullptr},
        {sql::kCreateDownloads, nullptr, nullptr},
        {sql::kCreateFavorViews, nullptr, nullptr},
        {sql::kCreateFavorViewChannels, nullptr, nullptr},
    };
    for (const Step& step : steps) {
        bool ok = true;
        if (step.create) ok = session.run(step.create);
        // The probe is compiled but not stepped. When SQLite cannot compile it, for instance
        // because a column it names does not exist, the add text runs. The temporary statement is
        // finalized before that.
        if (ok && step.probe && !Statement(database_, step.probe).prepared()) ok = session.run(step.add);
        if (!ok) {
            // Rolled back before closing, since the rollback needs the connection.
            session.rollback();
            closeLocked();
            return false;
        }
    }
    if (!session.commit()) {
        closeLocked();
        return false;
    }
    return true;
}

// --- texts ------------------------------------------------------------------

namespace {

constexpr std::string_view kFirstSeparator = "qxomlevi";
constexpr std::string_view kSecondSeparator = "ivelmoxq";
// Begins with the whole of kSecondSeparator, so a reader has to find the second separator first
// and look for this marker behind it.
constexpr std::string_view kTypeMarker = "ivelmoxqalarmtype=";

// The leading decimal integer of at most `maxChars` characters (0 when none).
int leadingInt(std::string_view text, size_t maxChars)
{
    text = text.substr(0, maxChars);
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    // from_chars accepts a minus sign but not a plus, so a plus is skipped by hand.
    if (i < text.size() && text[i] == '+') ++i;
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    (void)ptr;
    // Text after the digits is ignored and an overflow gives 0: " +42x" reads as 42 and
    // "99999999999" as 0. With a limit of 7 characters "12345678" reads as 1234567.
    return ec == std::errc() ? value : 0;
}

std::string fixedDecimal(double value)
{
    char buf[64];
    // to_chars ignores the locale, so 0.5 becomes "0.500000" everywhere. A number too long for the
    // buffer falls back to zero.
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (ec != std::errc()) return "0.000000";
    return std::string(buf, ptr);
}

}  // namespace

std::string QXDataBaseOperation::subscriptionText(const QXDevice& device)
{
    // Stays "none" when the list is nil or cannot be turned into JSON. Period 365, time "T", no
    // list and push type 2 give "365qxomleviTivelmoxqnoneivelmoxqalarmtype=2".
    std::string list = "none";
    if (!device.m_arraySubscribes.isNil())
        if (auto json = fd::jsonText(device.m_arraySubscribes, fd::JsonStyle::Pretty)) list = *json;
    return std::to_string(device.m_nPeriod) + std::string(kFirstSeparator) + device.m_szSubscribeTime +
           std::string(kSecondSeparator) + list + std::string(kTypeMarker) + std::to_string(device.m_emPushType);
}

void QXDataBaseOperation::readSubscriptionText(QXDevice& device, std::string_view text)
{
    // Fields are set as they are found: without the first separator the device is untouched,
    // without the second only the period changes.
    size_t first = text.find(kFirstSeparator);
    if (first == std::string_view::npos) return;
    int period = leadingInt(text.substr(0, first), 7);
    // Zero, negative or unreadable periods become 365, so a period written as 0 does not come back
    // as 0.
    device.m_nPeriod = period <= 0 ? 365 : period;
    std::string_view rest = text.substr(first + kFirstSeparator.size());
    size_t second = rest.find(kSecondSeparator);
    if (second == std::string_view::npos) return;
    device.m_szSubscribeTime = cutToField(rest.substr(0, second), 64);
    rest = rest.substr(second + kSecondSeparator.size());
    std::string_view list = rest;
    // Texts without the marker are accepted: all the rest is then the list, and the push type
    // keeps its value.
    if (size_t marker = rest.find(kTypeMarker); marker != std::string_view::npos) {
        list = rest.substr(0, marker);
        device.m_emPushType = leadingInt(rest.substr(marker + kTypeMarker.size()), 7);
    }
    if (!list.empty()) {
        // A list that yields no value replaces the old one with a default Value; an empty list
        // text leaves the old one in place.
        auto value = fd::jsonValue(list);
        device.m_arraySubscribes = value ? *value : fd::Value();
    }
}

std::string QXDataBaseOperation::markerText(const QXEmap& map)
{
    std::string text;
    for (const auto& marker : map.pChannels) {
        if (!marker) continue;
        // A marker without a device is written with identifier 0. Device 3, channel 1 at 0.5 and
        // 0.25 gives "3_1_0.500000_0.250000:".
        text += std::to_string(marker->pDevice ? marker->pDevice->m_nDeviceID : 0) + "_" +
                std::to_string(marker->nChannel) + "_" + fixedDecimal(marker->dx) + "_" + fixedDecimal(marker->dy) +
                ":";
    }
    return text;
}

std::vector<QXDataBaseOperation::MarkerFields> QXDataBaseOperation::readMarkerText(std::string_view text)
{
    std::vector<MarkerFields> out;
    size_t start = 0;
    // The closing ':' leaves start equal to the size, where substr still works and yields an empty
    // part. That part has one field and is dropped below.
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        std::string_view part =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::vector<std::string_view> fields;
        size_t f = 0;
        while (true) {
            size_t u = part.find('_', f);
            fields.push_back(part.substr(f, u == std::string_view::npos ? std::string_view::npos : u - f));
            if (u == std::string_view::npos) break;
            f = u + 1;
        }
        if (fields.size() == 4) {
            MarkerFields m;
            m.deviceID = leadingInt(fields[0], fields[0].size());
            m.channel = leadingInt(fields[1], fields[1].size());
            // The results are not checked: from_chars leaves its target alone on failure, so an
            // unreadable coordinate stays 0.
            std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), m.dx);
            std::from_chars(fields[3].data(), fields[3].data() + fields[3].size(), m.dy);
            out.push_back(m);
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

std::string QXDataBaseOperation::timeText(const AVTime& t)
{
    // Six ints of at most 11 characters and five separators need 71, so the text fits whatever the
    // fields hold.
    char buf[96];
    std::snprintf(buf, sizeof buf, "%4d-%02d-%02d %02d:%02d:%02d", t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute,
                  t.nSecond);
    return buf;
}

}  // namespace talvo::app
