// The device database's tables DEVICES, DEVICESEX, CHANNELS and ALARMOUTS.
#include <algorithm>
#include <cstdio>

#include "app/core/DatabaseSupport.h"
#include "app/core/DeviceDatabaseSql.h"
#include "app/core/MainThread.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "platform/foundation/FileManager.h"

namespace talvo::app {

namespace fd = platform::foundation;
using detail::DatabaseSession;
using detail::Statement;

namespace detail {

// Fills the nine places shared by kInsertDevice and kReplaceDevice. The password place gets an
// empty text whatever the device holds, so a caller must also hand the password to
// storeDevicePassword or it is not kept.
void bindDeviceRow(Statement& st, const QXDevice& device, const std::string& alarms)
{
    st.bindAll(int64_t{device.m_nDeviceID}, device.m_szDeviceName, device.m_szIP, int64_t{device.m_nPort},
               device.m_szUser, std::string_view(), int64_t{device.m_bPushNotify ? 1 : 0}, alarms,
               int64_t{device.m_ddnsType});
}

// Writes the device's channels under new row identifiers, through a text that takes the six values
// in this order. It neither begins nor ends a transaction: the caller does, and must roll back on
// false, since earlier channels may already be written. The counter is not lowered after a
// failure, which leaves gaps but reuses no number.
bool insertChannels(DatabaseSession& session, const char* text, QXDevice& device, int32_t& maxChannelID)
{
    for (const auto& channel : device.m_Channels) {
        // An empty entry is passed over before the counter moves, so it uses up no identifier.
        if (!channel) continue;
        channel->m_nID = ++maxChannelID;
        Statement st(session.db(), text);
        st.bindAll(int64_t{channel->m_nID}, int64_t{device.m_nDeviceID}, channel->m_szName.str(),
                   int64_t{channel->m_nChannel}, int64_t{channel->m_bHaveVto ? 1 : 0},
                   int64_t{channel->m_nZeroChannelSize});
        if (!st.run()) {
            session.noteFailure(text);
            return false;
        }
    }
    return true;
}

}  // namespace detail

namespace {

// Builds the payload of "DeviceListChanged", from which a receiver can tell an addition, a change
// and a deletion apart.
fd::Value changeType(DeviceListChange type)
{
    fd::Value info;
    info.set("deviceListChangeType", static_cast<int>(type));
    return info;
}

// Adds a row without looking for an existing one. For a device already stored, the caller must
// first run kDeleteDeviceEx, or the device ends up with two rows.
bool insertDeviceEx(DatabaseSession& session, const QXDevice& device)
{
    Statement st(session.db(), sql::kInsertDeviceEx);
    st.bindAll(int64_t{device.m_nDeviceID}, int64_t{device.m_emPreviewStream}, int64_t{device.m_emPlaybackStream});
    if (st.run()) return true;
    session.noteFailure(sql::kInsertDeviceEx);
    return false;
}

}  // namespace

// Loads in stages: raise the counters, read the device rows, move old passwords out, attach
// streams and channels, add the default favourite group if due, attach alarm outputs, and publish
// the list on the main thread. It works on a local list until then, so a false return leaves the
// current devices in place. GetEventsFromSql looks devices up in the published list and so has to
// run after this.
bool QXDataBaseOperation::GetDevicesFromSql()
{
    DatabaseSession session(*this);
    if (!session.open()) return false;
    const uint64_t started = QXPublicFun::getTickCount();
    QXConfigration& config = QXConfigration::shareInstance();

    // Identifiers of deleted devices may still be referred to by rows of
    // other tables (alarm outputs, downloads and map markers outlive their
    // device): given out again, they would hand a new device the old one's
    // rows. New devices start above all of them; row counters likewise start
    // above every row, so an insert never collides with a kept row.
    for (const char* text : sql::kMaxReferencedDeviceID)
        if (auto v = session.scalar(text)) maxDeviceID_ = std::max<int32_t>(maxDeviceID_, static_cast<int32_t>(*v));
    {
        // E-map markers name their devices inside the marker text.
        Statement maps(session.db(), sql::kSelectEmaps);
        // Column 3 of kSelectEmaps is the marker text. A map can hold several markers, and each
        // may raise the counter.
        while (maps.step() == SQLITE_ROW)
            for (const auto& marker : readMarkerText(maps.text(3)))
                maxDeviceID_ = std::max(maxDeviceID_, marker.deviceID);
    }
    // The maximum with the present value means a repeated load can raise a counter but not lower
    // it, even if the highest rows have since been deleted.
    if (auto v = session.scalar(sql::kSelectMaxChannelID))
        maxChannelID_ = std::max<int32_t>(maxChannelID_, static_cast<int32_t>(*v));
    if (auto v = session.scalar(sql::kSelectMaxAlarmoutID))
        maxAlarmoutID_ = std::max<int32_t>(maxAlarmoutID_, static_cast<int32_t>(*v));

    std::vector<std::shared_ptr<QXDevice>> devices;
    std::vector<std::pair<int32_t, std::string>> legacyPasswords;
    {
        // The inner block ends this SELECT before the password step below writes to the same
        // table.
        Statement st(session.db(), sql::kSelectDevices);
        if (!st.prepared()) session.noteFailure(sql::kSelectDevices);
        const std::string oldDemo = QXConfigration::oldDemoAddress();
        const auto passwords = detail::devicePasswords();
        while (st.step() == SQLITE_ROW) {
            auto device = std::make_shared<QXDevice>();
            const auto id = static_cast<int32_t>(st.integer(0));
            maxDeviceID_ = std::max(maxDeviceID_, id);
            device->m_nDeviceID = id;
            device->m_szDeviceName = st.text(1);
            device->m_szIP = st.text(2);
            device->m_nPort = static_cast<int32_t>(st.integer(3));
            device->m_szUser = st.text(4);
            device->m_szPassword = st.text(5);
            // A password still in the table wins over the one in the secret store and is queued to
            // be moved. With an empty column the store is asked, under the identifier as decimal
            // text.
            if (!device->m_szPassword.empty()) legacyPasswords.emplace_back(id, device->m_szPassword);
            else if (auto it = passwords.find(std::to_string(id)); it != passwords.end())
                device->m_szPassword = it->second;
            device->m_bPushNotify = st.integer(6) > 0;
            device->m_emPushType = 1;
            device->m_ddnsType = static_cast<int32_t>(st.integer(8));
            // A device at the former demo address gets the present address, user and password in
            // memory; the row is not rewritten here, so the swap repeats at each load. Without the
            // test for an empty address, a device with no IP could match.
            if (!oldDemo.empty() && device->m_szIP == oldDemo) {
                device->m_szIP = QXConfigration::demoAddress();
                device->m_szUser = QXConfigration::demoUser();
                device->m_szPassword = QXConfigration::demoPassword();
            }
            readSubscriptionText(*device, st.text(7));
            devices.push_back(std::move(device));
        }
    }

    // Passwords of older versions leave the table: into the secret store
    // first, then the rows are blanked in one transaction.
    if (!legacyPasswords.empty()) {
        std::vector<int32_t> moved;
        // A password that could not be stored is left out of the list, so its row is not blanked
        // and the next load tries again.
        for (const auto& [id, password] : legacyPasswords)
            if (detail::storeDevicePassword(id, password)) moved.push_back(id);
        if (!moved.empty() && session.begin()) {
            bool ok = true;
            for (int32_t id : moved) {
                Statement st(session.db(), sql::kBlankDevicePassword);
                st.bind(1, int64_t{id});
                // One failed update ends the loop and rolls back the whole batch. The passwords
                // then remain in the table as well as in the store, and the next load moves them
                // again.
                if (!(ok = st.run())) {
                    session.noteFailure(sql::kBlankDevicePassword);
                    break;
                }
            }
            if (ok) session.commit();
            else session.rollback();
        }
    }

    bool anyFavor = false;
    for (const auto& device : devices) {
        Statement ex(session.db(), detail::formatSql(sql::kSelectDeviceEx, device->m_nDeviceID));
        // A device without a DEVICESEX row keeps the stream values that QXDevice starts with.
        if (ex.step() == SQLITE_ROW) {
            device->m_emPreviewStream = static_cast<int>(ex.integer(1));
            device->m_emPlaybackStream = static_cast<int>(ex.integer(0));
        }
        Statement st(session.db(), detail::formatSql(sql::kSelectChannels, device->m_nDeviceID));
        std::vector<std::shared_ptr<QXChannel>> channels;
        // Starts below 0 so that a first channel numbered 0 passes the test in the loop.
        int32_t previous = -1;
        while (st.step() == SQLITE_ROW) {
            auto channel = std::make_shared<QXChannel>();
            channel->m_nID = static_cast<int32_t>(st.integer(0));
            maxChannelID_ = std::max(maxChannelID_, channel->m_nID);
            channel->m_szName = st.text(1);
            channel->m_nChannel = static_cast<int32_t>(st.integer(2));
            channel->m_pDevice = device;
            channel->m_nZeroChannelSize = static_cast<int32_t>(st.integer(3));
            channel->m_bHaveVto = st.integer(4) != 0;
            channel->m_bFavor = st.integer(5) != 0;
            anyFavor = anyFavor || channel->m_bFavor;
            // Copied out because the channel pointer is empty once it has been moved into the
            // list.
            const int32_t number = channel->m_nChannel;
            // A channel is kept if its number is above that of the row just before, whether that
            // row was kept or not. The numbers 0, 1, 1, 2 give the channels 0, 1, 2. Negative
            // numbers pass regardless of order.
            if (number > previous || number < 0) channels.push_back(std::move(channel));
            previous = number;
        }
        device->m_Channels = std::move(channels);
    }

    if (auto v = session.scalar(sql::kSelectMaxFavorID))
        maxMultiFavorID_ = std::max<int32_t>(maxMultiFavorID_, static_cast<int32_t>(*v));

    // The default group is added when some channel is marked as favourite and the configuration
    // does not yet record it. The flag is then set and saved on the main thread, so later loads
    // skip this step.
    if (anyFavor && !config.bDefaultFavoriteAdded()) {
        // The session is given up while the configuration and the main thread work, then taken
        // back for the alarm outputs. If that fails, the load ends before the new list is
        // published.
        session.release();
        config.addDefaultFavorGroup(devices);
        onMainThread([] {
            QXConfigration& c = QXConfigration::shareInstance();
            c.setBDefaultFavoriteAdded(true);
            c.saveConfigFile();
        });
        if (!session.retake()) return false;
    }

    for (const auto& device : devices) {
        Statement st(session.db(), detail::formatSql(sql::kSelectAlarmouts, device->m_nDeviceID));
        std::vector<std::shared_ptr<QXAlarmout>> outs;
        while (st.step() == SQLITE_ROW) {
            auto out = std::make_shared<QXAlarmout>();
            out->m_nID = static_cast<int>(st.integer(0));
            maxAlarmoutID_ = std::max(maxAlarmoutID_, out->m_nID);
            out->m_szName = st.text(1);
            out->m_nChannel = static_cast<int>(st.integer(2));
            out->m_pDevice = device;
            outs.push_back(std::move(out));
        }
        device->m_arrayAlarmout = std::move(outs);
    }
    std::fprintf(stderr, "GetDevicesFromSql:%lu\n", static_cast<unsigned long>(QXPublicFun::getTickCount() - started));
    // Released before the hand-over, so the database is not held while the main thread swaps the
    // lists.
    session.release();
    onMainThread([devices = std::move(devices)]() mutable {
        // The devices of the old list are dropped for good: their channels
        // no longer hold them.
        auto& list = QXConfigration::shareInstance().pDevicesArray_;
        for (const auto& old : list)
            if (old) old->m_Channels.clear();
        list = std::move(devices);
    });
    return true;
}

// A null device is skipped by addDevices and so returns true, with nothing written and no
// notification.
bool QXDataBaseOperation::addDevice(const std::shared_ptr<QXDevice>& device)
{
    return addDevices({device});
}

// Each device gets its own transaction, so one failure does not undo the devices before it or stop
// those after it. The result is true if no device failed, which includes an empty list, while a
// single notification goes out if at least one was stored.
bool QXDataBaseOperation::addDevices(const std::vector<std::shared_ptr<QXDevice>>& devices)
{
    bool all = true;
    bool any = false;
    for (const auto& device : devices) {
        if (!device) continue;
        DatabaseSession session(*this);
        if (!session.begin()) {
            all = false;
            continue;
        }
        // Assigned before the rows are built, because the device row, the stream row, the channels
        // and the stored password all use it. A failed device does not give its number back.
        device->m_nDeviceID = ++maxDeviceID_;
        const std::string alarms = device->m_arraySubscribes.isNil() ? std::string() : subscriptionText(*device);
        Statement st(session.db(), sql::kInsertDevice);
        detail::bindDeviceRow(st, *device, alarms);
        bool ok = st.run();
        if (!ok) session.noteFailure(sql::kInsertDevice);
        // The chain stops at the first failure. The password comes last because a rollback covers
        // the database alone: if a row fails, nothing has been put into the secret store.
        ok = ok && insertDeviceEx(session, *device) &&
             detail::insertChannels(session, sql::kInsertChannel, *device, maxChannelID_) &&
             detail::storeDevicePassword(device->m_nDeviceID, device->m_szPassword);
        if (ok) ok = session.commit();
        else session.rollback();
        all = all && ok;
        any = any || ok;
    }
    if (any) detail::postNotification("DeviceListChanged", {}, changeType(DeviceListChange::Added));
    return all;
}

// Rewrites the device row, the stream row and the stored password under the existing identifier.
// Channels and alarm outputs are left to updateChannels and updateAlarmouts. An identifier not yet
// in the table is inserted, as REPLACE does not require an old row.
bool QXDataBaseOperation::modifyDevice(const std::shared_ptr<QXDevice>& device)
{
    if (!device) return false;
    DatabaseSession session(*this);
    if (!session.begin()) return false;
    Statement st(session.db(), sql::kReplaceDevice);
    detail::bindDeviceRow(st, *device, subscriptionText(*device));
    bool ok = st.run();
    if (!ok) session.noteFailure(sql::kReplaceDevice);
    // The old stream row has to go first, since DEVICESEX has no unique device column by which a
    // second row would be replaced.
    ok = ok && session.run(detail::formatSql(sql::kDeleteDeviceEx, device->m_nDeviceID)) &&
         insertDeviceEx(session, *device) && detail::storeDevicePassword(device->m_nDeviceID, device->m_szPassword);
    if (ok) ok = session.commit();
    else session.rollback();
    // The session object lives until the method returns, so it is released by hand before
    // observers are called.
    session.release();
    if (ok) detail::postNotification("DeviceListChanged", {}, changeType(DeviceListChange::Changed));
    return ok;
}

// Deletes the rows in one transaction, and touches the password and files after the commit. Alarm
// outputs, downloads and map markers keep the old identifier, which is why the loader counts them
// when it sets the device counter.
bool QXDataBaseOperation::deleteDevice(const std::shared_ptr<QXDevice>& device)
{
    if (!device) return false;
    const int id = device->m_nDeviceID;
    {
        DatabaseSession session(*this);
        if (!session.begin()) return false;
        // The events table is the event loader's; make sure it is there.
        bool ok = session.run(sql::kCreateEventsEx);
        // Each text takes the device identifier as its single value. After a failure the remaining
        // ones are skipped and the earlier ones are rolled back.
        for (const char* text : {sql::kDeleteDevice, sql::kDeleteDeviceEx, sql::kDeleteChannels,
                                 sql::kDeleteDeviceFavorRows, sql::kDeleteDeviceEvents})
            if (ok) ok = session.run(detail::formatSql(text, id));
        if (ok) ok = session.commit();
        else session.rollback();
        if (!ok) return false;
    }
    // From here on nothing can be rolled back, so this waits until the rows are gone. A failed
    // deletion returns earlier and leaves the device with its password and pictures.
    detail::removeDevicePassword(id);
    char folder[256];
    std::snprintf(folder, sizeof folder, "%s/%d", thumbsFilePath().c_str(), id);
    fd::FileManager::defaultManager().removeItem(folder);
    if (!device->m_szSubscribeTime.empty()) deleteImageOfEventBySubscribeTime(device->m_szSubscribeTime);
    detail::postNotification("DeviceListChanged", {}, changeType(DeviceListChange::Deleted));
    // The groups and events in memory may still come from the deleted rows. Both are read again
    // before their notifications go out.
    GetChannelRelatedObjectsFromSql();
    GetEventsFromSql();
    detail::postNotification("EventRecieved");
    detail::postNotification("ChannelGroupChanged");
    return true;
}

// Replaces the stored channels with the device's present list, giving each a new row identifier,
// and drops favourite rows past the end of the list. Delete and insert share one transaction, so a
// failure brings the old rows back.
bool QXDataBaseOperation::updateChannels(const std::shared_ptr<QXDevice>& device)
{
    if (!device) return false;
    {
        DatabaseSession session(*this);
        if (!session.begin()) return false;
        const int id = device->m_nDeviceID;
        if (!session.run(detail::formatSql(sql::kDeleteChannels, id))) {
            std::fprintf(stderr, "%s\n", sql::kDeleteChannelsFailedLog);
            session.rollback();
            return false;
        }
        // The last number kept is the list size less one: 4 channels keep 0 to 3, and an empty
        // list gives -1.
        bool ok = detail::insertChannels(session, sql::kInsertChannel, *device, maxChannelID_) &&
                  session.run(detail::formatSql(sql::kDeleteFavorRowsBeyond, id,
                                                static_cast<int>(device->m_Channels.size()) - 1));
        if (ok) ok = session.commit();
        else session.rollback();
        if (!ok) return false;
    }
    detail::postNotification("ChannelChanged");
    GetChannelRelatedObjectsFromSql();
    GetEventsFromSql();
    return true;
}

// Rewrites one channel under its existing row identifier, unlike updateChannels, which renumbers.
// A channel without a device is stored under device 0.
bool QXDataBaseOperation::modifyChannel(const std::shared_ptr<QXChannel>& channel)
{
    if (!channel) return false;
    {
        DatabaseSession session(*this);
        if (!session.begin()) return false;
        Statement st(session.db(), sql::kReplaceChannel);
        st.bindAll(int64_t{channel->m_nID}, int64_t{channel->m_pDevice ? channel->m_pDevice->m_nDeviceID : 0},
                   channel->m_szName.str(), int64_t{channel->m_nChannel}, int64_t{channel->m_bHaveVto ? 1 : 0},
                   int64_t{channel->m_nZeroChannelSize});
        bool ok = st.run();
        if (!ok) session.noteFailure(sql::kReplaceChannel);
        if (ok) ok = session.commit();
        else session.rollback();
        if (!ok) return false;
    }
    detail::postNotification("ChannelGroupChanged");
    detail::postNotification("ChannelChanged");
    // This notification alone carries the channel, so a receiver can update that one entry.
    detail::postNotification("ChannelNameChangeNotify", fd::Value::object(channel));
    return true;
}

// Deletes and rewrites the device's alarm outputs in one transaction, with new row identifiers. An
// empty list therefore just clears the stored ones. No notification is sent.
bool QXDataBaseOperation::updateAlarmouts(const std::shared_ptr<QXDevice>& device)
{
    if (!device) return false;
    DatabaseSession session(*this);
    if (!session.begin()) return false;
    bool ok = session.run(detail::formatSql(sql::kDeleteAlarmouts, device->m_nDeviceID));
    for (const auto& out : device->m_arrayAlarmout) {
        if (!ok) break;
        if (!out) continue;
        out->m_nID = ++maxAlarmoutID_;
        Statement st(session.db(), sql::kInsertAlarmout);
        st.bindAll(int64_t{out->m_nID}, int64_t{device->m_nDeviceID}, out->m_szName.str(), int64_t{out->m_nChannel});
        if (!(ok = st.run())) session.noteFailure(sql::kInsertAlarmout);
    }
    if (ok) return session.commit();
    session.rollback();
    return false;
}

// A single statement needs no explicit transaction, as SQLite commits it on its own. The output
// keeps its identifier, by which the old row is replaced.
bool QXDataBaseOperation::modifyAlarmout(const std::shared_ptr<QXAlarmout>& out)
{
    if (!out) return false;
    DatabaseSession session(*this);
    if (!session.open()) return false;
    Statement st(session.db(), sql::kReplaceAlarmout);
    st.bindAll(int64_t{out->m_nID}, int64_t{out->m_pDevice ? out->m_pDevice->m_nDeviceID : 0}, out->m_szName.str(),
               int64_t{out->m_nChannel});
    if (st.run()) return true;
    session.noteFailure(sql::kReplaceAlarmout);
    return false;
}

// Answers from the table, not from the channel's own m_bHaveVto, which may differ until it is
// saved. The first row matching device and channel number decides; false also stands for a null
// channel, no matching row or a database that did not open.
bool QXDataBaseOperation::getChannelVTOinfo(const std::shared_ptr<QXChannel>& channel)
{
    if (!channel) return false;
    DatabaseSession session(*this);
    if (!session.open()) return false;
    const int64_t deviceID = channel->m_pDevice ? channel->m_pDevice->m_nDeviceID : 0;
    Statement st(session.db(), sql::kSelectChannelVto);
    while (st.step() == SQLITE_ROW)
        if (st.integer(0) == deviceID && st.integer(1) == channel->m_nChannel) return st.integer(2) != 0;
    return false;
}

// Rewrites the channels as updateChannels does, but leaves the favourite rows alone, reloads
// nothing and sends no notification. The channels get new row identifiers here too.
bool QXDataBaseOperation::updateChannelsForHaveVto(const std::shared_ptr<QXDevice>& device)
{
    if (!device) return false;
    DatabaseSession session(*this);
    if (!session.begin()) return false;
    bool ok = session.run(detail::formatSql(sql::kDeleteChannels, device->m_nDeviceID)) &&
              detail::insertChannels(session, sql::kInsertChannelForVto, *device, maxChannelID_);
    if (ok) return session.commit();
    session.rollback();
    return false;
}

}  // namespace talvo::app
