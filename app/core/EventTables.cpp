// The device database's tables EVENTSEX and DOWNLOADS, and the files of an
// event.
#include <algorithm>
#include <cstdio>

#include "app/core/DatabaseSupport.h"
#include "app/core/DeviceDatabaseSql.h"
#include "app/core/MainThread.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXPubfun.h"
#include "platform/foundation/FileManager.h"

namespace talvo::app {

namespace fd = platform::foundation;
using detail::DatabaseSession;
using detail::Statement;

namespace {

// Serves both kInsertEvent and kReplaceEvent, whose six places have the same order. The event must
// already have its identifier, and one without a device is stored under device 0.
bool writeEvent(DatabaseSession& session, const char* text, const QXEvent& event)
{
    Statement st(session.db(), text);
    st.bindAll(int64_t{event.m_nEventID}, int64_t{event.m_pDevice ? event.m_pDevice->m_nDeviceID : 0},
               int64_t{event.m_nChannel}, event.m_szType.str(), QXDataBaseOperation::timeText(event.m_stTime),
               int64_t{event.m_bChecked ? 1 : 0});
    if (st.run()) return true;
    session.noteFailure(text);
    return false;
}

// The counterpart of writeEvent for kInsertDownload and kReplaceDownload, with seven values. Both
// times are stored as text through timeText.
bool writeDownload(DatabaseSession& session, const char* text, const QXDownloadVideo& d)
{
    Statement st(session.db(), text);
    st.bindAll(int64_t{d.m_nID}, int64_t{d.m_pDevice ? d.m_pDevice->m_nDeviceID : 0}, int64_t{d.m_nChannel},
               QXDataBaseOperation::timeText(d.m_stuStartTime), QXDataBaseOperation::timeText(d.m_stuEndTime),
               int64_t{d.m_nDownloadStatus}, d.m_szFilePath.str());
    if (st.run()) return true;
    session.noteFailure(text);
    return false;
}

// Whether a subscription identifier (read back from the stored device row)
// names a folder inside the event folder: one holding "/" or being ".." led
// the removals to files and folders outside it.
bool insideEventFolder(const std::string& subscribeTime)
{
    // An empty identifier is refused as well, since joined to the event folder it would name no
    // folder of its own. "abc" passes, while "a/b" and ".." do not.
    return !subscribeTime.empty() && subscribeTime.find('/') == std::string::npos && subscribeTime != "." &&
           subscribeTime != "..";
}

}  // namespace

// Reads the stored events, ties each to its device object and swaps the finished list in on the
// main thread. It also raises the event and download counters; without that, addEvent and
// addDownLoad could pick an identifier already used as a primary key.
bool QXDataBaseOperation::GetEventsFromSql()
{
    DatabaseSession session(*this);
    if (!session.open()) return false;
    if (!session.run(sql::kCreateEventsEx)) {
        closeLocked();
        return false;
    }
    const uint64_t started = QXPublicFun::getTickCount();
    if (auto v = session.scalar(sql::kSelectMaxEventID))
        maxEventID_ = std::max<int32_t>(maxEventID_, static_cast<int32_t>(*v));
    if (auto v = session.scalar(sql::kSelectMaxDownloadID))
        maxDownloadID_ = std::max<int32_t>(maxDownloadID_, static_cast<int32_t>(*v));
    // A copy of the list, whose shared pointers keep the devices alive during the loop. The
    // devices must have been loaded before, because an event that finds no device is left out.
    const auto devices = QXConfigration::shareInstance().pDevicesArray_;
    std::vector<std::shared_ptr<QXEvent>> events;
    Statement st(session.db(), sql::kSelectEvents);
    while (st.step() == SQLITE_ROW) {
        auto event = std::make_shared<QXEvent>();
        event->m_nEventID = static_cast<int>(st.integer(0));
        maxEventID_ = std::max(maxEventID_, event->m_nEventID);
        const int64_t deviceID = st.integer(1);
        for (const auto& d : devices)
            if (d && d->m_nDeviceID == deviceID) {
                event->m_pDevice = d;
                break;
            }
        event->m_nChannel = static_cast<int>(st.integer(2));
        QXEvent::string(st.text(4), &event->m_stTime);
        event->m_szType = st.text(3);
        event->m_bChecked = st.integer(5) > 0;
        // The channel number is used as a position in the device's list: with 4 channels, 0 to 3
        // are accepted. Events that fail the test are missing from memory, but their rows stay in
        // the table.
        if (event->m_pDevice && event->m_nChannel >= 0 &&
            static_cast<size_t>(event->m_nChannel) < event->m_pDevice->m_Channels.size())
            events.push_back(std::move(event));
    }
    // Turns the reading order round; SQLite normally reads such a table by rising ID, so the
    // latest events come first.
    std::reverse(events.begin(), events.end());
    std::fprintf(stderr, "GetEventsFromSql:%lu\n", static_cast<unsigned long>(QXPublicFun::getTickCount() - started));
    session.release();
    onMainThread(
        [events = std::move(events)]() mutable { QXConfigration::shareInstance().pEventsArray_ = std::move(events); });
    return true;
}

// The event takes the next identifier before the insert, since it is part of the row. If the
// insert fails the event gets its former identifier back, but the counter stays raised. The list
// in memory is not extended here.
bool QXDataBaseOperation::addEvent(const std::shared_ptr<QXEvent>& event)
{
    if (!event) return false;
    {
        DatabaseSession session(*this);
        if (!session.open()) return false;
        const int previous = event->m_nEventID;
        event->m_nEventID = ++maxEventID_;
        if (!writeEvent(session, sql::kInsertEvent, *event)) {
            event->m_nEventID = previous;
            return false;
        }
    }
    detail::postNotification("EventRecieved");
    return true;
}

// Replaces the row with the event's identifier, or inserts it if there is none. No notification is
// sent.
bool QXDataBaseOperation::modifyEvent(const std::shared_ptr<QXEvent>& event)
{
    if (!event) return false;
    DatabaseSession session(*this);
    return session.open() && writeEvent(session, sql::kReplaceEvent, *event);
}

// The row goes first, and a failure there keeps the files. Once it is gone the result is true,
// whatever happens to the files.
bool QXDataBaseOperation::deleteEvent(const std::shared_ptr<QXEvent>& event)
{
    if (!event) return false;
    {
        DatabaseSession session(*this);
        if (!session.open() || !session.run(detail::formatSql(sql::kDeleteEvent, event->m_nEventID))) return false;
    }
    fd::FileManager::defaultManager().removeItem(eventFilePath() + "/" + std::to_string(event->m_nEventID));
    deleteImageOfEvent(event);
    return true;
}

// An empty result means the event has no picture: it is of another type, has no device, or its
// device's subscription identifier does not name a folder of its own.
std::string QXDataBaseOperation::eventImagePath(const QXEvent& event)
{
    if (event.m_szType.str() != "FaceDetection" || !event.m_pDevice ||
        !insideEventFolder(event.m_pDevice->m_szSubscribeTime))
        return {};
    const AVTime& t = event.m_stTime;
    char name[96];
    // The name is the event time without separators: 5 March 2024, 07:08:09 gives
    // 20240305070809.jpg. The zero padding keeps the digits in fixed places, so the stored time
    // must be read back exactly for the file to be found.
    std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d%s", t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute,
                  t.nSecond, ".jpg");
    return fd::appendingPathComponent(
        fd::appendingPathComponent(QXPubfun::eventFolder(), event.m_pDevice->m_szSubscribeTime), name);
}

void QXDataBaseOperation::deleteImageOfEvent(const std::shared_ptr<QXEvent>& event)
{
    if (!event) return;
    const std::string path = eventImagePath(*event);
    if (!path.empty() && fd::FileManager::defaultManager().fileExists(path))
        fd::FileManager::defaultManager().removeItem(path);
}

// Removes the whole folder from which eventImagePath takes a device's pictures, so it suits the
// deletion of a device, not of a single event.
void QXDataBaseOperation::deleteImageOfEventBySubscribeTime(const std::string& subscribeTime)
{
    if (!insideEventFolder(subscribeTime)) return;
    const std::string folder = fd::appendingPathComponent(QXPubfun::eventFolder(), subscribeTime);
    if (fd::FileManager::defaultManager().fileExists(folder)) fd::FileManager::defaultManager().removeItem(folder);
}

// Clears the table alone. The event files and the list in memory stay as they are.
bool QXDataBaseOperation::deleteAllEvent()
{
    DatabaseSession session(*this);
    return session.open() && session.run(sql::kDeleteAllEvents);
}

// The new identifier is set on the download before the write, and modifyDownLoad and
// deleteDownLoad later find the row by it.
bool QXDataBaseOperation::addDownLoad(const std::shared_ptr<QXDownloadVideo>& download)
{
    if (!download) return false;
    DatabaseSession session(*this);
    if (!session.open()) return false;
    download->m_nID = ++maxDownloadID_;
    return writeDownload(session, sql::kInsertDownload, *download);
}

bool QXDataBaseOperation::modifyDownLoad(const std::shared_ptr<QXDownloadVideo>& download)
{
    if (!download) return false;
    DatabaseSession session(*this);
    return session.open() && writeDownload(session, sql::kReplaceDownload, *download);
}

// Deletes the row but not the video at m_szFilePath.
bool QXDataBaseOperation::deleteDownLoad(const std::shared_ptr<QXDownloadVideo>& download)
{
    if (!download) return false;
    DatabaseSession session(*this);
    return session.open() && session.run(detail::formatSql(sql::kDeleteDownload, download->m_nID));
}

}  // namespace talvo::app
