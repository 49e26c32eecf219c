/*
 * Keeps what has to be closed or freed when a device goes or the SDK shuts down: channels with
 * their files or events, shared channels, data records, attachments and device objects. Each kind
 * has its own list and lock; the Add methods fill the lists, and CloseChannelOfDevice and Uninit
 * empty them through the same release helpers, one picking by device and the other taking
 * everything. A list's lock stays held while its entries are closed or detached, so those
 * callbacks must not come back into the same list.
 */
#include "netsdk/config/ConfigRegistries.h"

#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/platform/SdkBase.h"

namespace {

int code(uint32_t c) { return static_cast<int>(c); }

// One registry: its entries and the lock held while they are walked.
template <typename Entry>
struct EntryList {
    // Mutable so that the const size() can take it.
    mutable std::mutex lock;
    std::list<Entry> entries;

    template <typename... Args>
    void add(Args&&... args)
    {
        std::lock_guard<std::mutex> guard(lock);
        // Builds the entry in place. SharedChannel needs this, as its mutex makes it neither
        // copyable nor movable.
        entries.emplace_back(std::forward<Args>(args)...);
    }
    // Offers the entries `pick` chooses to `release`, which says whether the
    // entry leaves the registry (and is freed).
    template <typename Pick, typename Release>
    void walk(Pick pick, Release release)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = entries.begin(); it != entries.end();) {
            // `release` runs only for picked entries, and its answer decides between erasing and
            // stepping on. erase returns the next entry, so the walk continues correctly after a
            // removal.
            if (pick(*it) && release(*it))
                it = entries.erase(it);
            else
                ++it;
        }
    }
    std::size_t size() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return entries.size();
    }
};

struct FileChannel {
    afk_channel_s* channel;
    std::FILE* file;
};
struct EventChannel {
    afk_channel_s* channel;
    std::unique_ptr<COSEvent> event;
};
// Has a constructor because the list builds it from separate arguments. `own` guards closing the
// channel together with the count in `uses`.
struct SharedChannel {
    SharedChannel(afk_device_s* d, afk_channel_s* c, std::unique_ptr<COSEvent> e, int u)
        : device(d), channel(c), event(std::move(e)), uses(u)
    {
    }
    afk_device_s* device;
    afk_channel_s* channel;
    std::unique_ptr<COSEvent> event;
    std::mutex own;
    int uses;
};
struct Record {
    afk_device_s* device;
    std::shared_ptr<void> data;
};

// Reads the channel itself, so it has to be asked before the channel is closed; walk ensures this
// by calling `pick` before `release`. A null channel belongs to the null device.
afk_device_s* deviceOf(afk_channel_s* channel)
{
    if (channel == nullptr) return nullptr;
    return channel->get_device != nullptr ? channel->get_device(channel) : channel->m_device;
}

// Returns 0 when there is nothing to close, which releaseShared reads as no use having ended.
int closeChannel(afk_channel_s* channel)
{
    return channel != nullptr && channel->close != nullptr ? channel->close(channel) : 0;
}

}  // namespace

struct CConfigRegistries::Registries {
    EntryList<FileChannel> files;
    EntryList<EventChannel> events;
    EntryList<SharedChannel> shared;
    EntryList<Record> records;
    EntryList<std::unique_ptr<CNetStorageAttachWriteInfo>> netStorage;
    EntryList<std::unique_ptr<CSCADAAlarmInfo>> scada;
    EntryList<std::unique_ptr<CDeviceObject>> objects;
    // How attachments leave their devices (SetDetach); the static ones
    // without.
    CConfigRegistries::Detach netStorageDetach = &CConfigRegistries::DoNetStorageDetachWriteInfo;
    CConfigRegistries::Detach scadaDetach = &CConfigRegistries::DoSCADADetachAlarmInfo;

    // Each walk releases the entries whose device `of` picks.
    template <typename Of>
    void releaseChannels(const Of& of)
    {
        files.walk([&](const FileChannel& e) { return of(deviceOf(e.channel)); },
                   [](FileChannel& e) {
                       // The channel is closed before its file, so the file is still open for
                       // whatever the channel does until close returns. The result of close is
                       // ignored and the entry leaves either way.
                       closeChannel(e.channel);
                       if (e.file != nullptr) std::fclose(e.file);
                       return true;
                   });
        events.walk([&](const EventChannel& e) { return of(deviceOf(e.channel)); },
                    [](EventChannel& e) {
                        // The event is freed when the entry is erased, after close has returned.
                        closeChannel(e.channel);
                        return true;
                    });
    }
    // A shared channel leaves when its last use is closed; `dropShared`: in
    // any case.
    template <typename Of>
    void releaseShared(const Of& of, bool dropShared)
    {
        shared.walk([&](const SharedChannel& e) { return of(e.device); },
                    [&](SharedChannel& e) {
                        // Declared outside the inner block so that the guard is released before
                        // the lambda returns: the entry may be erased right after, and destroying
                        // a locked mutex is undefined.
                        bool gone = false;
                        {
                            std::lock_guard<std::mutex> guard(e.own);
                            // Only a nonzero result ends a use. With uses 2, the first such close
                            // leaves 1 and the entry stays; the second reaches 0 and it goes.
                            if (closeChannel(e.channel) != 0) gone = --e.uses <= 0;
                        }
                        return gone || dropShared;
                    });
    }
    template <typename Of>
    void releaseRecords(const Of& of)
    {
        // Drops this registry's reference only; data that is also held elsewhere lives on.
        records.walk([&](const Record& e) { return of(e.device); }, [](Record&) { return true; });
    }
    template <typename Of>
    void releaseAttachments(const Of& of)
    {
        netStorage.walk([&](const auto& e) { return of(e->device); },
                        [this](auto& e) {
                            // The detach function borrows the pointer and must not free it, since
                            // the list's unique_ptr does so right after. Its result does not keep
                            // the entry.
                            netStorageDetach(e.get());
                            return true;
                        });
        scada.walk([&](const auto& e) { return of(e->device); },
                   [this](auto& e) {
                       scadaDetach(e.get());
                       return true;
                   });
        // Objects have no detach step; erasing the entry destroys them.
        objects.walk([&](const auto& e) { return of(e->device); }, [](auto&) { return true; });
    }
};

CConfigRegistries::CConfigRegistries() : m_registries(std::make_unique<Registries>()) {}
// Defined here, where Registries is complete, as its unique_ptr needs. It calls no close, fclose
// or detach itself, so Uninit has to run first.
CConfigRegistries::~CConfigRegistries() = default;

// Takes over the file: releasing the entry calls fclose on it, so the caller must not close it
// too. A null file is allowed.
void CConfigRegistries::AddFileChannel(afk_channel_s* channel, std::FILE* file)
{
    m_registries->files.add(FileChannel{channel, file});
}
void CConfigRegistries::AddEventChannel(afk_channel_s* channel, std::unique_ptr<COSEvent> event)
{
    m_registries->events.add(EventChannel{channel, std::move(event)});
}
void CConfigRegistries::AddSharedChannel(afk_device_s* device, afk_channel_s* channel, std::unique_ptr<COSEvent> event,
                                         int uses)
{
    m_registries->shared.add(device, channel, std::move(event), uses);
}
void CConfigRegistries::AddRecord(afk_device_s* device, std::shared_ptr<void> record)
{
    m_registries->records.add(Record{device, std::move(record)});
}
// A null argument keeps the function already set. The pointers have no lock of their own, so set
// them before another thread can release attachments.
void CConfigRegistries::SetDetach(Detach netStorage, Detach scada)
{
    if (netStorage != nullptr) m_registries->netStorageDetach = netStorage;
    if (scada != nullptr) m_registries->scadaDetach = scada;
}

void CConfigRegistries::AddNetStorage(std::unique_ptr<CNetStorageAttachWriteInfo> info)
{
    m_registries->netStorage.add(std::move(info));
}
void CConfigRegistries::AddScada(std::unique_ptr<CSCADAAlarmInfo> info) { m_registries->scada.add(std::move(info)); }
void CConfigRegistries::AddObject(std::unique_ptr<CDeviceObject> object) { m_registries->objects.add(std::move(object)); }

int CConfigRegistries::Uninit(const std::function<void()>& stopSearch)
{
    const auto every = [](afk_device_s*) { return true; };
    Registries& r = *m_registries;
    r.releaseChannels(every);
    // Runs between two walks, when this call holds no list lock.
    if (stopSearch) stopSearch();
    r.releaseRecords(every);
    // Each shared channel gets one close call and then leaves, whatever its use count says.
    r.releaseShared(every, true);
    r.releaseAttachments(every);
    return 0;
}

// Matches by pointer only, but asks file and event channels for their device, so those channels
// must still be alive.
int CConfigRegistries::CloseChannelOfDevice(afk_device_s* device)
{
    const auto mine = [device](afk_device_s* d) { return d == device; };
    Registries& r = *m_registries;
    r.releaseChannels(mine);
    r.releaseRecords(mine);
    // Ends at most one use per call, so a channel with uses left stays registered for a later
    // call.
    r.releaseShared(mine, false);
    r.releaseAttachments(mine);
    return 0;
}

std::size_t CConfigRegistries::Count(Registry registry) const
{
    // Each size is read under that list's lock alone, so counts of several registries are not one
    // common snapshot.
    const Registries& r = *m_registries;
    switch (registry) {
    case Registry::FileChannels: return r.files.size();
    case Registry::EventChannels: return r.events.size();
    case Registry::SharedChannels: return r.shared.size();
    case Registry::Records: return r.records.size();
    case Registry::NetStorage: return r.netStorage.size();
    case Registry::Scada: return r.scada.size();
    case Registry::Objects: return r.objects.size();
    }
    return 0;
}

int CConfigRegistries::DoNetStorageDetachWriteInfo(CNetStorageAttachWriteInfo* info)
{
    if (info == nullptr) return code(NET_INVALID_HANDLE);
    // An attachment without a callback still counts as detached and gives 0; only a null pointer
    // is an error.
    if (info->detach) info->detach(*info);
    return 0;
}

int CConfigRegistries::DoSCADADetachAlarmInfo(CSCADAAlarmInfo* info)
{
    if (info == nullptr) return code(NET_INVALID_HANDLE);
    if (info->detach) info->detach(*info);
    return 0;
}
