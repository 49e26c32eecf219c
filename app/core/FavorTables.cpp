// The device database's tables MULTIFAVOR, R_FAVOR_CHANNEL and EMAPS.
#include <algorithm>
#include <cstdio>

#include "app/core/DatabaseSupport.h"
#include "app/core/DeviceDatabaseSql.h"
#include "app/core/MainThread.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXFolderPath.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXWindowMemory.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;
using detail::DatabaseSession;
using detail::Statement;

namespace {

using Devices = std::vector<std::shared_ptr<QXDevice>>;
using Favors = std::vector<std::shared_ptr<QXMultiFavor>>;

// The scan passes over null entries and the first match wins. An unknown id gives null, which the
// loaders take as a sign to skip the row.
std::shared_ptr<QXDevice> findDevice(const Devices& devices, int64_t id)
{
    for (const auto& d : devices)
        if (d && d->m_nDeviceID == id) return d;
    return nullptr;
}

// Turns a stored pair of device id and channel number back into the live channel object, or null
// when either is no longer listed. Numbers may be negative: applyLogin numbers multi-picture
// channels -1, -2 and so on, and they match here like the rest.
std::shared_ptr<QXChannel> findChannel(const Devices& devices, int64_t deviceID, int64_t number)
{
    auto device = findDevice(devices, deviceID);
    if (!device) return nullptr;
    for (const auto& c : device->m_Channels)
        if (c && c->m_nChannel == number) return c;
    return nullptr;
}

// The records of one kind, their names cut to the field.
Favors readFavors(DatabaseSession& session, const char* text, int type, int32_t& maxID)
{
    Favors out;
    Statement st(session.db(), text);
    while (st.step() == SQLITE_ROW) {
        auto favor = std::make_shared<QXMultiFavor>();
        favor->m_nFavorID = static_cast<int>(st.integer(0));
        // All three reads of a load raise the same counter, so it ends at or above the highest id
        // of any kind. With stored ids 3, 9 and 5 and a counter starting at 0 it ends at 9, and
        // insertFavor gives the next record 10.
        maxID = std::max(maxID, favor->m_nFavorID);
        favor->m_szName = st.text(1);
        favor->m_nWndMod = static_cast<int>(st.integer(2));
        // The kind is not read from the row; the caller passes the number that goes with its
        // query.
        favor->m_nType = type;
        out.push_back(std::move(favor));
    }
    return out;
}

// Window entries of saved views and memories; records left empty go.
void readWindows(DatabaseSession& session, Favors& favors, const Devices& devices)
{
    for (const auto& favor : favors) {
        Statement st(session.db(), detail::formatSql(sql::kSelectWindowRows, favor->m_nFavorID));
        std::vector<std::shared_ptr<FavorMember>> members;
        while (st.step() == SQLITE_ROW) {
            auto channel = findChannel(devices, st.integer(0), st.integer(1));
            // A row whose device or channel is gone is skipped in memory only. It stays in the
            // table until the record is deleted or its rows are written again.
            if (!channel) continue;
            auto memory = std::make_shared<QXWindowMemory>();
            memory->pChannel = channel;
            memory->nStreamType = static_cast<int>(st.integer(3));
            memory->nWindowID = static_cast<int>(st.integer(2));
            members.push_back(std::move(memory));
        }
        favor->m_pChannels = std::move(members);
    }
    // Runs once every record has its members. Records are dropped from the list alone, not from
    // the database. Groups do not pass through here, so an empty group survives a load.
    favors.erase(std::remove_if(favors.begin(), favors.end(), [](const auto& f) { return f->m_pChannels.empty(); }),
                 favors.end());
}

// Writes the new id into the record itself, because insertFavorRows reads it from there. Neither
// the counter nor the id is put back on failure, so a failed insert leaves a gap in the numbering.
bool insertFavor(DatabaseSession& session, QXMultiFavor& favor, int32_t& maxID)
{
    favor.m_nFavorID = ++maxID;
    Statement st(session.db(), sql::kInsertMultiFavor);
    st.bindAll(int64_t{favor.m_nFavorID}, favor.m_szName.str(), int64_t{favor.m_nWndMod}, int64_t{favor.m_nType});
    if (!st.run()) {
        session.noteFailure(sql::kInsertMultiFavor);
        return false;
    }
    return true;
}

// The entry rows of a record: channels of a group, windows of a view or
// memory.
bool insertFavorRows(DatabaseSession& session, const QXMultiFavor& favor)
{
    // Other kinds have no entry rows; answering true lets the caller go on to commit.
    if (favor.m_nType != 0 && favor.m_nType != 1 && favor.m_nType != 2) return true;
    for (const auto& member : favor.m_pChannels) {
        if (!member) continue;
        // A group's rows keep -1 for window and stream, since only views and memories place a
        // channel in a window.
        int64_t deviceID = 0, number = 0, window = -1, stream = -1;
        if (favor.m_nType == 0) {
            const QXChannel* channel = member->memberChannel();
            if (!channel) continue;
            // A channel without a device is still written, under device id 0.
            deviceID = channel->m_pDevice ? channel->m_pDevice->m_nDeviceID : 0;
            number = channel->m_nChannel;
        } else {
            // Views and memories hold their channels through QXWindowMemory. A member of another
            // class, or one without a channel, is skipped without failing the record.
            auto memory = std::dynamic_pointer_cast<QXWindowMemory>(member);
            if (!memory || !memory->pChannel) continue;
            deviceID = memory->pChannel->m_pDevice ? memory->pChannel->m_pDevice->m_nDeviceID : 0;
            number = memory->pChannel->m_nChannel;
            window = memory->nWindowID;
            stream = memory->nStreamType;
        }
        Statement st(session.db(), sql::kInsertFavorRow);
        st.bindAll(int64_t{favor.m_nFavorID}, deviceID, number, window, stream);
        // The first failed row ends the work, and the caller's rollback then removes the rows
        // already written.
        if (!st.run()) {
            session.noteFailure(sql::kInsertFavorRow);
            return false;
        }
    }
    return true;
}

// Null stands for a kind that has no notification, such as a memory (2).
const char* groupNotification(int type)
{
    return type == 0 ? "ChannelGroupChanged" : type == 1 ? "ViewGroupChanged" : nullptr;
}

}  // namespace

// Builds all four lists in locals and then hands them to the main thread. Called from another
// thread, it can return true before the lists are in place.
bool QXDataBaseOperation::GetChannelRelatedObjectsFromSql()
{
    DatabaseSession session(*this);
    if (!session.open()) return false;
    const uint64_t started = QXPublicFun::getTickCount();
    // The copy holds its own references, so the devices stay alive through the load even if the
    // settings' list changes meanwhile.
    const Devices devices = QXConfigration::shareInstance().pDevicesArray_;

    Favors memories = readFavors(session, sql::kSelectMemories, 2, maxMultiFavorID_);
    readWindows(session, memories, devices);
    Favors views = readFavors(session, sql::kSelectViews, 1, maxMultiFavorID_);
    readWindows(session, views, devices);

    Favors groups;
    const std::string defaultName = QXPubfun::DPLocalizedString("default_favorite");
    for (auto& group : readFavors(session, sql::kSelectGroups, 0, maxMultiFavorID_)) {
        Statement st(session.db(), detail::formatSql(sql::kSelectGroupRows, group->m_nFavorID));
        while (st.step() == SQLITE_ROW)
            if (auto channel = findChannel(devices, st.integer(0), st.integer(1)))
                group->m_pChannels.push_back(channel);
        // The default group goes to the front and the others keep the query's order: B, default, A
        // becomes default, B, A. It is recognised by its localized name, so one saved under
        // another language's name stays where it was read.
        if (group->m_szName.str() == defaultName) groups.insert(groups.begin(), std::move(group));
        else groups.push_back(std::move(group));
    }

    const std::string mapsFolder = QXFolderPath::eMapsFolder();
    std::vector<std::shared_ptr<QXEmap>> maps;
    {
        Statement st(session.db(), sql::kSelectEmaps);
        while (st.step() == SQLITE_ROW) {
            auto map = std::make_shared<QXEmap>();
            map->nMapID = static_cast<int32_t>(st.integer(0));
            map->szName = st.text(1);
            char path[300];
            // The path is rebuilt from the current folder and the id, and column 2 is left unread.
            // Map 42 gives "000042.jpg" in the maps folder.
            std::snprintf(path, sizeof path, "%s/%06d.jpg", mapsFolder.c_str(), map->nMapID);
            map->szImagePath = path;
            for (const auto& fields : readMarkerText(st.text(3))) {
                auto device = findDevice(devices, fields.deviceID);
                // Only the device must still be listed; the channel number is kept without looking
                // it up.
                if (!device) continue;
                auto marker = std::make_shared<QXEmapChannel>();
                marker->pDevice = device;
                marker->nChannel = fields.channel;
                marker->dx = fields.dx;
                marker->dy = fields.dy;
                map->pChannels.push_back(std::move(marker));
            }
            maps.push_back(std::move(map));
        }
    }
    std::fprintf(stderr, "GetChannelRelatedObjectsFromSql:%lu\n", static_cast<unsigned long>(QXPublicFun::getTickCount() - started));
    session.release();
    // One step replaces all four lists, so main-thread code never sees new groups beside old maps.
    // The lambda is mutable because its captured lists are moved on.
    onMainThread([memories = std::move(memories), views = std::move(views), groups = std::move(groups),
                    maps = std::move(maps)]() mutable {
        QXConfigration& c = QXConfigration::shareInstance();
        c.pMemoryFavors_ = std::move(memories);
        c.pMultiFavorsArray_ = std::move(views);
        c.pMultiChannelsArray_ = std::move(groups);
        c.pEMapsArray_ = std::move(maps);
    });
    return true;
}

bool QXDataBaseOperation::addMultiFavor(const std::shared_ptr<QXMultiFavor>& favor)
{
    if (!favor) return false;
    {
        DatabaseSession session(*this);
        if (!session.begin()) return false;
        // The order matters: insertFavor sets the id that the entry rows carry. If it fails, no
        // rows are tried.
        bool ok = insertFavor(session, *favor, maxMultiFavorID_) && insertFavorRows(session, *favor);
        // The commit can fail too, so its result decides the answer.
        if (ok) ok = session.commit();
        else session.rollback();
        if (!ok) return false;
    }
    // Posted after the inner block has ended the session, so observers run with the record already
    // committed.
    if (const char* name = groupNotification(favor->m_nType); name && favor->m_nType != 2)
        detail::postNotification(name);
    return true;
}

// Stores the name and replaces the entry rows as one transaction. Only the name and id are bound
// for the record itself, so a changed m_nWndMod is not written here.
bool QXDataBaseOperation::updateMultiFavor(const std::shared_ptr<QXMultiFavor>& favor)
{
    if (!favor) return false;
    {
        DatabaseSession session(*this);
        if (!session.begin()) return false;
        Statement st(session.db(), sql::kRenameMultiFavor);
        st.bindAll(favor->m_szName.str(), int64_t{favor->m_nFavorID});
        bool ok = st.run();
        if (!ok) session.noteFailure(sql::kRenameMultiFavor);
        // A window memory's entries are written again like a view's: left
        // out, the deletion above lost them and the memory was dropped at the
        // next load.
        ok = ok && session.run(detail::formatSql(sql::kDeleteFavorRows, favor->m_nFavorID)) &&
             insertFavorRows(session, *favor);
        if (ok) ok = session.commit();
        else session.rollback();
        if (!ok) return false;
    }
    if (favor->m_nType == 0) detail::postNotification("ChannelGroupChanged");
    return true;
}

// Both tables change together, so no entry rows outlive their record. The lists in QXConfigration
// are left to the caller.
bool QXDataBaseOperation::deleteMultiFavor(const std::shared_ptr<QXMultiFavor>& favor)
{
    if (!favor) return false;
    {
        DatabaseSession session(*this);
        if (!session.begin()) return false;
        bool ok = session.run(detail::formatSql(sql::kDeleteMultiFavor, favor->m_nFavorID)) &&
                  session.run(detail::formatSql(sql::kDeleteFavorRows, favor->m_nFavorID));
        if (ok) ok = session.commit();
        else session.rollback();
        if (!ok) return false;
    }
    if (const char* name = groupNotification(favor->m_nType)) detail::postNotification(name);
    return true;
}

// Replaces the stored memories with the live ones, which get fresh ids. With 4 and 7 stored, the
// counter at 9 and two live memories, the new ids are 10 and 11. An empty live list clears the
// stored ones.
bool QXDataBaseOperation::updateMemorys()
{
    // The memories are read where the live grid keeps them.
    Favors memories;
    // Capturing by reference works because the call waits for the copy. Only pointers are copied,
    // so the ids assigned below also reach the live objects.
    auto take = [&memories] { memories = QXConfigration::shareInstance().pMemoryFavors_; };
    onMainThreadAndWait(take);
    DatabaseSession session(*this);
    if (!session.begin()) return false;
    std::vector<int> ids;
    {
        // The ids are collected first and the statement ends with this block, so no row is deleted
        // while the query is still stepping.
        Statement st(session.db(), sql::kSelectMemoryIDs);
        while (st.step() == SQLITE_ROW) ids.push_back(static_cast<int>(st.integer(0)));
    }
    bool ok = true;
    for (int id : ids) {
        ok = session.run(detail::formatSql(sql::kDeleteMultiFavor, id)) &&
             session.run(detail::formatSql(sql::kDeleteFavorRows, id));
        if (!ok) break;
    }
    const int32_t savedMax = maxMultiFavorID_;
    for (const auto& memory : memories) {
        if (!ok) break;
        if (!memory) continue;
        // Set before the inserts, because insertFavor stores the type and insertFavorRows picks
        // its branch by it.
        memory->m_nType = 2;
        ok = insertFavor(session, *memory, maxMultiFavorID_) && insertFavorRows(session, *memory);
    }
    if (ok) ok = session.commit();
    else session.rollback();
    if (!ok) maxMultiFavorID_ = std::max(maxMultiFavorID_, savedMax);
    return ok;
}

// The id comes from the caller, unlike a favor's. A single insert is atomic by itself, so the
// session is opened without a transaction.
bool QXDataBaseOperation::addEmap(const std::shared_ptr<QXEmap>& map)
{
    if (!map) return false;
    {
        DatabaseSession session(*this);
        if (!session.open()) return false;
        Statement st(session.db(), sql::kInsertEmap);
        st.bindAll(int64_t{map->nMapID}, map->szName.str(), map->szImagePath.str(), markerText(*map));
        if (!st.run()) {
            session.noteFailure(sql::kInsertEmap);
            return false;
        }
    }
    detail::postNotification("EMapsChanged");
    return true;
}

bool QXDataBaseOperation::modifyEmap(const std::shared_ptr<QXEmap>& map)
{
    if (!map) return false;
    {
        DatabaseSession session(*this);
        if (!session.open()) return false;
        Statement st(session.db(), sql::kReplaceEmap);
        // Every field is bound again, so the caller must pass the complete map and not just what
        // changed.
        st.bindAll(int64_t{map->nMapID}, map->szName.str(), map->szImagePath.str(), markerText(*map));
        if (!st.run()) {
            session.noteFailure(sql::kReplaceEmap);
            return false;
        }
    }
    detail::postNotification("EMapsChanged");
    return true;
}

bool QXDataBaseOperation::deleteEmap(const std::shared_ptr<QXEmap>& map)
{
    if (!map) return false;
    {
        DatabaseSession session(*this);
        if (!session.open()) return false;
        if (!session.run(detail::formatSql(sql::kDeleteEmap, map->nMapID))) return false;
    }
    // The picture goes only after its row is deleted, so a failed deletion keeps both. The
    // removal's result does not affect the answer.
    if (!map->szImagePath.empty()) fd::FileManager::defaultManager().removeItem(map->szImagePath.str());
    detail::postNotification("EMapsChanged");
    return true;
}

}  // namespace talvo::app
