/*
 * Keeps the state of one logged-in device: its main socket and sub-connections, the registry of
 * open channels, the caller's callbacks and the values kept per information type. Locate maps a
 * channel kind to its place in the registry, and lookup, registration and removal all go through
 * it. Registration stores bare pointers, while lookups return a channel with an added reference
 * that the caller must release. device_close ends traffic but leaves the object in place; the last
 * device_DecRef destroys it. Sockets awaiting destruction sit in queues that CleanDisConn empties.
 */
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrForwarders.h"
#include "netsdk/transport/dvrdevice/DvrChannels.h"
#include "netsdk/transport/dvrdevice/DvrRequests.h"

#include <cstring>
#include <new>

#include "netsdk/transport/Net/MulticastSocket.h"
#include "netsdk/transport/Net/UdpSocket.h"
#include "netsdk/transport/dvrdevice/DvrChannel.h"
#include "netsdk/transport/dvrdevice/DvrMediaChannel.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/dvrdevice/DvrSend.h"
#include "netsdk/transport/platform/LogManager.h"

namespace {

const char* const kSource = "dvrdevice";

// Clearing the whole field and copying at most size - 1 characters leaves the text terminated even
// when it is cut. A null text gives an empty field; size must be at least 1.
void copyText(char* field, std::size_t size, const char* text)
{
    std::memset(field, 0, size);
    if (text != nullptr) std::strncpy(field, text, size - 1);
}

}  // namespace

// Takes over mainSocket, which the destructor deletes. The texts, the device information and the
// proxy settings are copied, so the caller's originals need not outlive the call; userData is kept
// as a pointer and handed back in the callbacks.
CDvrDevice::CDvrDevice(afk_dvrdevice_info info, CTcpSocket* mainSocket, const char* ip, int port, const char* user,
                       const char* password, afk_disconnect_callback disconnect, afk_event_callback event,
                       void* userData, int specCap, void* loginExtraText, int /*reserved*/, __afk_proxy_info* proxy,
                       int loginArg)
    : m_pMainSocket(mainSocket),
      m_stuDevInfo(info),
      m_pfnDisConnect(disconnect),
      m_pfnEvent(event),
      m_pUserData(userData),
      m_nPort(port),
      m_nSpecCap(specCap),
      m_nLoginArg(loginArg)
{
    CreateEventEx(m_evSubConn, true, false);
    // Callers that hold the device as a plain afk_device_s reach it through these function
    // pointers, so they must be set before the object is handed out.
    afk_device_s::version = interface_version;
    afk_device_s::manufactory = interface_manufactory;
    afk_device_s::product = interface_product;
    afk_device_s::ip = interface_ip;
    afk_device_s::port = interface_port;
    afk_device_s::type = interface_type;
    afk_device_s::close = interface_close;
    afk_device_s::channelcount = interface_channelcount;
    afk_device_s::alarminputcount = interface_alarminputcount;
    afk_device_s::alarmoutputcount = interface_alarmoutputcount;
    afk_device_s::get_channel = interface_get_channel;
    afk_device_s::open_channel = interface_open_channel;
    afk_device_s::channel_is_opened = interface_channel_is_opened;
    afk_device_s::get_info = interface_get_info;
    afk_device_s::set_info = interface_set_info;
    afk_device_s::dev_addref = interface_dev_addref;
    afk_device_s::dev_decref = interface_dev_decref;
    afk_device_s::dev_refvalue = interface_dev_refvalue;
    afk_device_s::sendspecialpacket = interface_sendspecialpacket;
    afk_device_s::reset_reg_subconnect = interface_reset_reg_subconnect;

    // The structure arrives as a plain copy, so its text field may lack a terminator; the last
    // byte is forced to one.
    m_stuDevInfo.szDevType[sizeof m_stuDevInfo.szDevType - 1] = '\0';
    copyText(m_szIp, sizeof m_szIp, ip);
    // User and password are taken only as a pair: if either is null, neither is copied.
    if (user != nullptr && password != nullptr) {
        copyText(m_szUser, sizeof m_szUser, user);
        copyText(m_szPassword, sizeof m_szPassword, password);
    }
    copyText(m_szLoginExtra, sizeof m_szLoginExtra, static_cast<const char*>(loginExtraText));
    // Read as signed, so a count such as 0xFFFFFFFF becomes -1 and no table is made, instead of
    // one with four billion entries. Without a table, capture channels can be neither registered
    // nor found.
    if (static_cast<int32_t>(m_stuDevInfo.channelcount) > 0) {
        m_vecCaptureChannel.assign(m_stuDevInfo.channelcount, nullptr);
    }
    // The first reference belongs to whoever creates the device; giving it up with device_DecRef
    // destroys the object if nobody else holds one.
    InterlockedSetEx(&m_nRefCount, 1);
    if (proxy != nullptr) m_stuProxyInfo = *proxy;

    // All plain values are zeroed first and six then get -1, so the two loops cannot change
    // places.
    for (auto& v : m_plain) v.store(0);
    for (DeviceInfo t : {DeviceInfo::RecordProtocol, DeviceInfo::CoreValue4, DeviceInfo::CoreValue32,
                         DeviceInfo::PicInPicAbility, DeviceInfo::CoreValue50, DeviceInfo::SupportsF6}) {
        plain(t).store(-1);
    }
    // A block size of 0 marks a type without a block. The blocks have to exist at full size before
    // the writes below, which go straight through data() and do not grow them.
    for (int t = 0; t <= static_cast<int>(DeviceInfo::Last); ++t) {
        const auto type = static_cast<DeviceInfo>(t);
        if (std::size_t size = BlockSize(type); size != 0) m_blocks[type].assign(size, 0);
    }
    {
        // Talk format: encoding -1, 8 bits, 8000 Hz.
        unsigned char* f = m_blocks[DeviceInfo::TalkFormat].data();
        // 0xFFFF is -1 in 16 bits. The fields lie at byte offsets 0, 2 and 4, the last one 4 bytes
        // wide.
        DvrPacket::SetU16(f, 0xFFFF);
        DvrPacket::SetU16(f + 2, 8);
        DvrPacket::SetU32(f + 4, 8000);
    }
    std::fill(m_blocks[DeviceInfo::UserRights].begin(), m_blocks[DeviceInfo::UserRights].end(), 1);
    DvrPacket::SetU32(m_blocks[DeviceInfo::DynamicRecord].data() + offsetof(afk_dynamic_record, word3), 6);
    m_stuInfo83.flag = 1;
}

// Reached through device_DecRef. The main socket and the sub-connections still registered are
// deleted here; after device_close those are the TCP ones, as the UDP and multicast ones have
// moved to the queues.
CDvrDevice::~CDvrDevice()
{
    CloseEventEx(m_evSubConn);
    // Every channel holds a reference to its device, so none is registered by
    // now; entries left by a kind that forgot to unregister are only unlinked,
    // never deleted under a holder.
    for (ChannelList& l : m_lists) {
        QXTools::CReadWriteMutexLock lock(l.lock, true);
        l.items.clear();
    }
    for (ChannelSlot& s : m_slots) {
        QXTools::CReadWriteMutexLock lock(s.lock, true);
        s.item = nullptr;
    }
    {
        QXTools::CReadWriteMutexLock lock(m_csCaptureChannel, true);
        m_vecCaptureChannel.clear();
    }
    {
        QXTools::CReadWriteMutexLock lock(m_csTalkChannel, true);
        m_mapTalkChannel.clear();
    }
    delete m_pMainSocket;
    m_pMainSocket = nullptr;
    {
        QXTools::CReadWriteMutexLock lock(m_csSubConn, true);
        // Each socket has a single owner at a time, either these containers or the closed queues.
        // A socket put in a queue must leave its container, or it would be deleted twice.
        for (CTcpSocket* s : m_lstTcpSubConn) delete s;
        for (auto& [id, s] : m_mapUdpSubConn) delete s;
        for (auto& [id, s] : m_mapMulticastSubConn) delete s;
        m_lstTcpSubConn.clear();
        m_mapUdpSubConn.clear();
        m_mapMulticastSubConn.clear();
    }
    // Sockets still queued for deferred destruction go too: nothing else
    // would free them once the device is gone.
    CleanDisConn();
}

// ---------------------------------------------------------------------------
// References

int CDvrDevice::device_AddRef() { return InterlockedIncrementEx(&m_nRefCount); }

// The object must live on the heap, and a caller that gets 0 must not touch it again. The decision
// uses the value returned by the decrement; reading the counter afresh could let two threads both
// see 0.
int CDvrDevice::device_DecRef()
{
    int n = InterlockedDecrementEx(&m_nRefCount);
    if (n <= 0) {
        delete this;
        return 0;
    }
    return n;
}

// A snapshot: other threads may change the count as soon as the mutex is released, so it must not
// decide whether the device can be destroyed.
int CDvrDevice::device_RefValue()
{
    pthread_mutex_lock(&m_nRefCount.mutex);
    int v = m_nRefCount.value;
    pthread_mutex_unlock(&m_nRefCount.mutex);
    return v;
}

// ---------------------------------------------------------------------------
// Registry

CDvrDevice::Where CDvrDevice::Locate(ChannelKind kind)
{
    using K = ChannelKind;
    // Several kinds can share one list, such as Download and SynopsisDownload, so a list entry
    // still has to be matched against the wanted kind. For Capture, Talk and Upgrade the index is
    // unused, because a key chooses the entry.
    switch (kind) {
    case K::Media: return {pList, gMedia};
    case K::Preview: return {pList, gPreview};
    case K::Download:
    case K::SynopsisDownload: return {pList, gDownload};
    case K::Transparent: return {pList, gTrans};
    case K::Search: return {pList, gSearch};
    case K::Config: return {pList, gConfig};
    case K::Request: return {pList, gRequest};
    case K::JsonCall:
    case K::JsonCall28:
    case K::JsonCallEx:
    case K::JsonCall44:
    case K::JsonCallEx62:
    case K::JsonCallEx65: return {pList, gJson};
    case K::AsyncQuery:
    case K::AsyncQuery52:
    case K::AsyncQuery53:
    case K::AsyncFileFind: return {pList, gAsynQuery};
    case K::NewConfig: return {pList, gNewConfig};
    case K::JsonFileFind: return {pList, gJsonSearchPic};
    case K::Gps: return {pList, gGps};
    case K::Capture: return {pCapture, 0};
    case K::Talk: return {pTalk, 0};
    case K::Upgrade: return {pUpgrade, 0};
    case K::Alarm: return {pSlot, sAlarm};
    case K::Control: return {pSlot, sControl};
    case K::Statistics: return {pSlot, sStatisc};
    case K::User: return {pSlot, sUser};
    default: break;
    }
    // Must come before the range test below, which would otherwise file a refused kind in the
    // picture list.
    if (IsRefusedKind(kind)) return {pUnsupported, 0};
    // The picture load kinds and every attach kind share one list.
    if (kind >= K::Media && kind <= K::Last) return {pList, gLoadPicture};
    return {pNone, 0};
}

// The reference is taken while the read lock is held, so the channel cannot be unregistered
// between being found and being counted. One that grants no further reference is passed over and
// the search goes on. The caller releases the result with channel_decRef.
CDvrChannel* CDvrDevice::LookupList(ChannelList& list, ChannelKind kind, unsigned int key1, unsigned int key2)
{
    QXTools::CReadWriteMutexLock lock(list.lock, false);
    for (CDvrChannel* c : list.items) {
        if (c != nullptr && c->MatchLookup(kind, key1, key2) && c->channel_tryAddRef()) return c;
    }
    return nullptr;
}

// What the keys mean depends on the place: key1 is the index of a capture channel, the number of a
// talk channel or the selector of an upgrade, while list kinds leave both keys to MatchLookup.
// Slot kinds ignore the keys, as a slot holds one channel. Null means not registered, or no longer
// granting references.
CDvrChannel* CDvrDevice::device_get_channel(ChannelKind kind, unsigned int key1, unsigned int key2)
{
    Where w = Locate(kind);
    switch (w.place) {
    case pList: return LookupList(m_lists[static_cast<std::size_t>(w.index)], kind, key1, key2);
    case pSlot: {
        ChannelSlot& s = m_slots[static_cast<std::size_t>(w.index)];
        QXTools::CReadWriteMutexLock lock(s.lock, false);
        return s.item != nullptr && s.item->channel_tryAddRef() ? s.item : nullptr;
    }
    case pCapture: {
        QXTools::CReadWriteMutexLock lock(m_csCaptureChannel, false);
        // key1 is unsigned, so a caller's -1 arrives as 4294967295 and fails this test as well.
        if (key1 >= m_vecCaptureChannel.size()) return nullptr;
        CDvrChannel* c = m_vecCaptureChannel[key1];
        return c != nullptr && c->channel_tryAddRef() ? c : nullptr;
    }
    case pTalk: {
        QXTools::CReadWriteMutexLock lock(m_csTalkChannel, false);
        // The map is keyed by signed numbers, as RegisterAt stores them; the cast lets 0xFFFFFFFF
        // find an entry registered under -1.
        auto it = m_mapTalkChannel.find(static_cast<int32_t>(key1));
        if (it == m_mapTalkChannel.end() || it->second == nullptr) return nullptr;
        return it->second->channel_tryAddRef() ? it->second : nullptr;
    }
    case pUpgrade: {
        // Keys 0 and 1 name two slots with one channel each, key 2 a list that can hold several.
        // RegisterAt has to use the same split.
        if (key1 == 0 || key1 == 1) {
            ChannelSlot& s = m_slots[key1 == 0 ? sUpgrade : sImport];
            QXTools::CReadWriteMutexLock lock(s.lock, false);
            return s.item != nullptr && s.item->channel_tryAddRef() ? s.item : nullptr;
        }
        if (key1 == 2) return LookupList(m_lists[gIpcUpgrade], kind, key1, key2);
        return nullptr;
    }
    case pUnsupported:
    case pNone: break;
    }
    SDK_LOG(kSource, SDKLOG_INFO, 0x90001004, "Unspported channel type:%d", static_cast<int>(kind));
    return nullptr;
}

// Stores the pointer without taking a reference, so the channel has to be removed before it is
// destroyed. Lists accept every channel without looking for duplicates; an occupied slot keeps its
// channel and the call returns false. Kinds that need a key also get false here and belong in
// RegisterAt.
bool CDvrDevice::RegisterChannel(CDvrChannel* channel, ChannelKind kind)
{
    Where w = Locate(kind);
    switch (w.place) {
    case pList: {
        ChannelList& l = m_lists[static_cast<std::size_t>(w.index)];
        QXTools::CReadWriteMutexLock lock(l.lock, true);
        l.items.push_back(channel);
        return true;
    }
    case pSlot: {
        ChannelSlot& s = m_slots[static_cast<std::size_t>(w.index)];
        QXTools::CReadWriteMutexLock lock(s.lock, true);
        if (s.item != nullptr) return false;
        s.item = channel;
        return true;
    }
    default: return false;
    }
}

// Registers the kinds that are found by a key and passes the others to RegisterChannel, ignoring
// the key. False means that the key is out of range or already taken, and the earlier channel
// stays registered.
bool CDvrDevice::RegisterAt(CDvrChannel* channel, ChannelKind kind, int key)
{
    switch (Locate(kind).place) {
    case pCapture: {
        QXTools::CReadWriteMutexLock lock(m_csCaptureChannel, true);
        // The negative case is tested before the cast, which would turn it into a huge index. The
        // constructor sets the table's size, so with 4 channels the keys 0 to 3 are valid.
        if (key < 0 || static_cast<std::size_t>(key) >= m_vecCaptureChannel.size()) return false;
        if (m_vecCaptureChannel[static_cast<std::size_t>(key)] != nullptr) return false;
        m_vecCaptureChannel[static_cast<std::size_t>(key)] = channel;
        return true;
    }
    case pTalk: {
        QXTools::CReadWriteMutexLock lock(m_csTalkChannel, true);
        // emplace leaves an existing entry alone and reports false in second.
        return m_mapTalkChannel.emplace(key, channel).second;
    }
    case pUpgrade: {
        if (key == 0 || key == 1) {
            ChannelSlot& s = m_slots[key == 0 ? sUpgrade : sImport];
            QXTools::CReadWriteMutexLock lock(s.lock, true);
            if (s.item != nullptr) return false;
            s.item = channel;
            return true;
        }
        if (key == 2) {
            QXTools::CReadWriteMutexLock lock(m_lists[gIpcUpgrade].lock, true);
            m_lists[gIpcUpgrade].items.push_back(channel);
            return true;
        }
        return false;
    }
    default: return RegisterChannel(channel, kind);
    }
}

// Only unlinks the channel; its references stay as they are. The place comes from the channel's
// own type, so that type must lead to the place where it was registered. The write lock waits for
// running lookups, after which no new lookup can find the channel there.
void CDvrDevice::device_remove_channel(CDvrChannel* channel)
{
    if (channel == nullptr) return;
    const ChannelKind kind = channel->GetChannelType();
    Where w = Locate(kind);
    switch (w.place) {
    case pList: {
        ChannelList& l = m_lists[static_cast<std::size_t>(w.index)];
        QXTools::CReadWriteMutexLock lock(l.lock, true);
        l.items.remove(channel);
        return;
    }
    case pSlot: {
        // A slot is cleared only when it holds this very channel: clearing it
        // for a channel that never held it unregistered the open channel,
        // whose answers were then lost.
        ChannelSlot& s = m_slots[static_cast<std::size_t>(w.index)];
        QXTools::CReadWriteMutexLock lock(s.lock, true);
        if (s.item == channel) s.item = nullptr;
        return;
    }
    case pCapture: {
        QXTools::CReadWriteMutexLock lock(m_csCaptureChannel, true);
        // The key is not known here, so the whole table is searched for the pointer. Entries are
        // set to null, not erased, because a position is the channel's key.
        for (CDvrChannel*& c : m_vecCaptureChannel) {
            if (c == channel) c = nullptr;
        }
        return;
    }
    case pTalk: {
        QXTools::CReadWriteMutexLock lock(m_csTalkChannel, true);
        // The search is by value, as the talk number is not at hand. The loop has to stop after
        // the erase, which makes the iterator invalid.
        for (auto it = m_mapTalkChannel.begin(); it != m_mapTalkChannel.end(); ++it) {
            if (it->second == channel) {
                m_mapTalkChannel.erase(it);
                break;
            }
        }
        return;
    }
    case pUpgrade: {
        // The upgrade key is not known either, so both slots and the list are searched. Each
        // slot's lock is released before the next one is taken, so no two are held together.
        for (Slot s : {sUpgrade, sImport}) {
            QXTools::CReadWriteMutexLock lock(m_slots[s].lock, true);
            if (m_slots[s].item == channel) m_slots[s].item = nullptr;
        }
        QXTools::CReadWriteMutexLock lock(m_lists[gIpcUpgrade].lock, true);
        m_lists[gIpcUpgrade].items.remove(channel);
        return;
    }
    case pUnsupported:
        // 13 to 15 leave silently; the other refused kinds are logged.
        if (kind >= ChannelKind{13} && kind <= ChannelKind{15}) return;
        break;
    case pNone: break;
    }
    SDK_LOG(kSource, SDKLOG_INFO, 0x90001004, "Unspported channel type:%d", static_cast<int>(kind));
}

// Counts the whole list, so kinds that share one are counted together: two Download channels and
// one SynopsisDownload give 3 for either kind. Capture, Talk and Upgrade report 0 however many are
// registered.
int CDvrDevice::RegisteredCount(ChannelKind kind)
{
    Where w = Locate(kind);
    if (w.place == pList) {
        ChannelList& l = m_lists[static_cast<std::size_t>(w.index)];
        QXTools::CReadWriteMutexLock lock(l.lock, false);
        return static_cast<int>(l.items.size());
    }
    if (w.place == pSlot) {
        ChannelSlot& s = m_slots[static_cast<std::size_t>(w.index)];
        QXTools::CReadWriteMutexLock lock(s.lock, false);
        return s.item != nullptr ? 1 : 0;
    }
    return 0;
}

// Finds a channel by the sequence number of its request, for the three getters below. As in
// LookupList, the reference is taken under the lock and the caller must release it.
CDvrChannel* CDvrDevice::LookupSequence(ChannelList& list, uint32_t id)
{
    QXTools::CReadWriteMutexLock lock(list.lock, false);
    for (CDvrChannel* c : list.items) {
        if (c != nullptr && c->GetRequestSequence() == id && c->channel_tryAddRef()) return c;
    }
    return nullptr;
}

CDvrChannel* CDvrDevice::GetMonitorChannel(int id) { return LookupSequence(m_lists[gMedia], static_cast<uint32_t>(id)); }
CDvrChannel* CDvrDevice::GetPreviewChannel(int id)
{
    return LookupSequence(m_lists[gPreview], static_cast<uint32_t>(id));
}
// Playback has no list of its own here: the id is looked up among the download channels.
CDvrChannel* CDvrDevice::GetPlaybackChannel(int id)
{
    return LookupSequence(m_lists[gDownload], static_cast<uint32_t>(id));
}

// Drops a reference only if this call took the channel out of the list. When it competes with
// EndAsynQueries, just one of them finds the entry, so the reference is not dropped twice.
int CDvrDevice::RemoveAsynQueryChannel(CDvrChannel* channel)
{
    bool found = false;
    {
        QXTools::CReadWriteMutexLock lock(m_lists[gAsynQuery].lock, true);
        auto& items = m_lists[gAsynQuery].items;
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (*it == channel) {
                items.erase(it);
                found = true;
                break;
            }
        }
    }
    if (!found) return 0;
    // Done after the lock is released, so that whatever the release sets off can take the list
    // lock again.
    channel->channel_decRef();
    return 1;
}

// Empties the list of running queries, marks each as ended and drops one reference to it. With
// sendEnd the device is also told, which needs a connection that is still open.
void CDvrDevice::EndAsynQueries(bool sendEnd)
{
    // The channels are taken out of the list first and ended after the lock
    // is released: ending one calls its caller back, and that callback may
    // reach the list again.
    std::list<CDvrChannel*> taken;
    {
        QXTools::CReadWriteMutexLock lock(m_lists[gAsynQuery].lock, true);
        taken.swap(m_lists[gAsynQuery].items);
    }
    for (CDvrChannel* c : taken) {
        if (sendEnd) c->channel_set_info(ChannelInfo::EndRemoteQuery, nullptr);
        unsigned char ended = 1;
        c->channel_get_info(ChannelInfo::TimedOut, &ended);
        c->channel_decRef();
    }
}

int CDvrDevice::StreamTypeOfOpenMedia(int channel, bool* open)
{
    *open = false;
    // The lock is held for the whole search, so the channels can be examined without taking
    // references. A return of 0 does not by itself mean that nothing is open; callers have to look
    // at *open.
    QXTools::CReadWriteMutexLock lock(m_lists[gMedia].lock, false);
    for (CDvrChannel* c : m_lists[gMedia].items) {
        // The cast relies on Locate, which files nothing but Media channels in this list.
        auto* m = static_cast<CDvrMediaChannel*>(c);
        if (m != nullptr && m->GetChannelNo() == channel && m->IsStarted()) {
            *open = true;
            return m->GetStreamType();
        }
    }
    return 0;
}

// The index plays no part: the first preview channel in the list answers for any of them. On
// false, split and subMode are left untouched.
bool CDvrDevice::PreviewOpenAt(int /*index*/, int* split, int* subMode)
{
    QXTools::CReadWriteMutexLock lock(m_lists[gPreview].lock, false);
    for (CDvrChannel* c : m_lists[gPreview].items) {
        if (c != nullptr) {
            static_cast<CDvrPreviewChannel*>(c)->GetPreviewType(split, subMode);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Close, special packets, statistics

int CDvrDevice::device_close()
{
    // The order matters: the logout and the end messages of the queries travel over the
    // connection, so the main socket is disconnected last. It is not deleted here, because
    // channels holding a reference to the device may still use the pointer.
    if (m_pMainSocket != nullptr) {
        if (m_nLogoutOnClose.load() == 1) {
            unsigned char logout[32] = {};
            logout[0] = DvrPacket::Cmd::CloseDevice;
            DvrPacket::SetU32(logout + 8, m_nSessionId.load());
            // Waits up to 500 ms for the reply, and only if the packet was sent. The outcome of
            // the wait is not looked at, so a silent device delays the close but does not stop it.
            if (sendcammand_dvr2(this, logout, sizeof logout) >= 0) {
                WaitForSingleObjectEx(m_pMainSocket->m_replyEvent, 500);
            }
        }
        EndAsynQueries(true);
        m_pMainSocket->Disconnect();
    }
    {
        // Every sub-connection goes: TCP ones are disconnected here and
        // deleted with the device; UDP and multicast ones are queued for the
        // deferred destruction that ends this call.
        std::vector<CUdpSocket*> udp;
        std::vector<CMulticastSocket*> multicast;
        {
            // The sockets are gathered under this lock and queued under m_csClosed afterwards, so
            // the two locks are not held together.
            QXTools::CReadWriteMutexLock lock(m_csSubConn, true);
            for (CTcpSocket* s : m_lstTcpSubConn) s->Disconnect();
            for (auto& [id, s] : m_mapUdpSubConn) udp.push_back(s);
            for (auto& [id, s] : m_mapMulticastSubConn) multicast.push_back(s);
            // From here on the queues own these sockets. Leaving them in the maps would make the
            // destructor delete them a second time.
            m_mapUdpSubConn.clear();
            m_mapMulticastSubConn.clear();
        }
        QXTools::CReadWriteMutexLock lock(m_csClosed, true);
        for (CUdpSocket* s : udp) {
            // The callbacks are removed before the socket is queued, so that it has no device to
            // report to while it waits for destruction.
            s->SetCallBack(nullptr, nullptr, nullptr);
            m_dqClosedUdp.push_back(s);
        }
        for (CMulticastSocket* s : multicast) {
            s->SetCallBack(nullptr, nullptr, nullptr);
            m_dqClosedMulticast.push_back(s);
        }
    }
    CleanDisConn();
    return 0;
}

// Takes one socket at a time from each queue under the lock, then disconnects and deletes it with
// the lock released, so a slow disconnect does not block threads that want to queue something. Two
// threads may run this together: each socket is popped once and so deleted once. Sockets queued
// while a loop runs are handled too.
void CDvrDevice::CleanDisConn()
{
    for (;;) {
        CTcpSocket* s = nullptr;
        {
            QXTools::CReadWriteMutexLock lock(m_csClosed, true);
            if (m_dqClosedTcp.empty()) break;
            s = m_dqClosedTcp.front();
            m_dqClosedTcp.pop_front();
        }
        s->Disconnect();
        delete s;
    }
    for (;;) {
        CUdpSocket* s = nullptr;
        {
            QXTools::CReadWriteMutexLock lock(m_csClosed, true);
            if (m_dqClosedUdp.empty()) break;
            s = m_dqClosedUdp.front();
            m_dqClosedUdp.pop_front();
        }
        s->Disconnect();
        delete s;
    }
    for (;;) {
        CMulticastSocket* s = nullptr;
        {
            QXTools::CReadWriteMutexLock lock(m_csClosed, true);
            if (m_dqClosedMulticast.empty()) break;
            s = m_dqClosedMulticast.front();
            m_dqClosedMulticast.pop_front();
        }
        s->Disconnect();
        delete s;
    }
}

// One lock covers all three queues, so the sum belongs to a single moment. A socket that
// CleanDisConn has already popped is no longer counted, even if its deletion is still going on.
int CDvrDevice::QueuedForCleanCount()
{
    QXTools::CReadWriteMutexLock lock(m_csClosed, false);
    return static_cast<int>(m_dqClosedTcp.size() + m_dqClosedUdp.size() + m_dqClosedMulticast.size());
}

// The result means something for SeveralStreams only: 1 when the request was sent, 0 when not. A
// keep-alive returns 0 whether or not a packet went out.
int CDvrDevice::device_sendspecialpacket(SpecialPacket type, void* param)
{
    if (type == SpecialPacket::KeepAlive) {
        // A first mode byte of 0 switches the keep-alive packets off.
        if (m_stuKeepAliveMode[0] != 0 && m_pMainSocket != nullptr) {
            char packet[32] = {};
            packet[0] = static_cast<char>(DvrPacket::Cmd::KeepAlive);
            m_pMainSocket->WriteData(packet, sizeof packet);
        }
        return 0;
    }
    if (type == SpecialPacket::SeveralStreams) {
        auto* p = static_cast<afk_multi_realplay_param*>(param);
        if (p == nullptr || p->entries == nullptr || p->count < 0) return 0;
        // Held across the request and the flag updates, so a start and a stop of several streams
        // cannot mix and leave flags that contradict the last request.
        std::lock_guard<std::mutex> lock(m_csMonitor);
        if (p->start != 0) {
            // The channels are marked only after the request has gone out; on failure their flags
            // keep the former state. Entries without a channel are part of the request but have no
            // flag to set.
            if (!sendMonitor_dvr2_multirealplay(this, p->entries, p->count, true)) return 0;
            for (int i = 0; i < p->count; ++i) {
                if (p->entries[i].mediaChannel != nullptr) p->entries[i].mediaChannel->SetStarted(true);
            }
            return 1;
        }
        // For a stop, the channel number and stream kind come from the open channels and replace
        // what the caller put in the entries. An entry whose channel is not on TCP ends the call
        // before anything is sent: if the third of three is on UDP, the first two entries have
        // been filled in, but no stream is stopped and no flag changes.
        for (int i = 0; i < p->count; ++i) {
            CDvrMediaChannel* m = p->entries[i].mediaChannel;
            if (m == nullptr) continue;
            if (m->GetConnType() != ConnectionKind::Tcp) {
                SDK_LOG(kSource, SDKLOG_ERROR, 0x9000200a, "Unsupport net type, %d", static_cast<int>(m->GetConnType()));
                return 0;
            }
            p->entries[i].channel = m->GetChannelNo();
            p->entries[i].streamKind = m->GetStreamType();
        }
        if (!sendMonitor_dvr2_multirealplay(this, p->entries, p->count, false)) return 0;
        for (int i = 0; i < p->count; ++i) {
            if (p->entries[i].mediaChannel != nullptr) p->entries[i].mediaChannel->SetStarted(false);
        }
        return 1;
    }
    SDK_LOG(kSource, SDKLOG_INFO, 0x90001004, "Unspported channel type:%d", static_cast<int>(type));
    return 0;
}

// Changes one of the two alarm counts after login, under the lock that guards the device
// information. Any other selector is logged and changes nothing.
void CDvrDevice::SetDeviceInfo(DescriptionCount which, unsigned int value)
{
    std::lock_guard<std::mutex> lock(m_csDevInfo);
    if (which == DescriptionCount::AlarmInputs) {
        m_stuDevInfo.alarminputcount = value;
    } else if (which == DescriptionCount::AlarmOutputs) {
        m_stuDevInfo.alarmoutputcount = value;
    } else {
        SDK_LOG(kSource, SDKLOG_INFO, 0x90001004, "Unspported channel type:%d", static_cast<int>(which));
    }
}

// The counter is cleared before counting is switched on; the other way round, bytes counted in
// between would be lost.
void CDvrDevice::startstatisc()
{
    m_dwStatBytes = 0;
    m_bStatOn = 1;
}

void CDvrDevice::statiscing(unsigned int bytes)
{
    if (m_bStatOn.load() != 0) m_dwStatBytes += bytes;
}

// exchange reads and clears in one step, so bytes added by another thread at that moment are
// neither lost from the counter nor reported twice. Reading also ends the measurement:
// startstatisc has to be called again for the next one.
unsigned int CDvrDevice::statisc()
{
    unsigned int v = m_dwStatBytes.exchange(0);
    m_bStatOn = 0;
    return v;
}

// Runs the caller's function on the current thread and takes no lock itself. Without a callback
// the event is dropped.
void CDvrDevice::RaiseEvent(DeviceEvent event, void* data)
{
    if (m_pfnEvent != nullptr) m_pfnEvent(this, event, data, m_pUserData);
}

// The address passed on is the device's own buffer, so the callback has to copy it if it needs the
// text after the device is gone.
void CDvrDevice::ReportDisconnect(void* context, int connectionId)
{
    if (m_pfnDisConnect != nullptr) m_pfnDisConnect(this, context, 0, m_szIp, m_nPort, connectionId, m_pUserData);
}

// ---------------------------------------------------------------------------
// Socket factory

template <typename T>
T* CDvrDevice::device_create_connect(afk_connect_param_t* param, __afk_proxy_info* proxy)
{
    // Returns a connected socket that the caller then owns, or null. Each failure after the
    // allocation deletes the socket, so nothing is left to clean up.
    if (param == nullptr || param->engine == nullptr) return nullptr;
    T* socket = new (std::nothrow) T(reinterpret_cast<long>(param->engine));
    if (socket == nullptr) return nullptr;
    // The receive buffer and the proxy are set up once, before the first attempt, and serve all
    // the attempts that follow.
    if (socket->CreateRecvBuf(param->nRecvBufSize) < 0) {
        delete socket;
        return nullptr;
    }
    if (proxy != nullptr) socket->SetProxyInfo(proxy);
    // The same socket is tried up to nTryTimes times, each time with the full nConnTimeout, so 3
    // tries can take three times that long. With a count of 0 or less no attempt is made and the
    // result is null.
    for (int i = 0; i < param->nTryTimes; ++i) {
        if (socket->ConnectHost(param->szDevIp, param->nDevPort, param->nConnTimeout) >= 0) return socket;
    }
    delete socket;
    return nullptr;
}

// The template's body is in this source file, so other files can link only to the versions
// instantiated here. A further socket type needs its own line.
template CTcpSocket* CDvrDevice::device_create_connect<CTcpSocket>(afk_connect_param_t*, __afk_proxy_info*);
template CUdpSocket* CDvrDevice::device_create_connect<CUdpSocket>(afk_connect_param_t*, __afk_proxy_info*);
template CMulticastSocket* CDvrDevice::device_create_connect<CMulticastSocket>(afk_connect_param_t*,
                                                                              __afk_proxy_info*);

// ---------------------------------------------------------------------------
// Name-server variant

CDvrDevice_DDNS::CDvrDevice_DDNS(afk_dvrdevice_info info, CTcpSocket* mainSocket, const char* ip, int port,
                                 const char* user, const char* password, afk_disconnect_callback disconnect,
                                 afk_event_callback event, void* userData, int loginArg)
    : CDvrDevice(info, mainSocket, ip, port, user, password, disconnect, event, userData, 0, nullptr, 60000, nullptr,
                 loginArg)
{
}

CDvrDevice_DDNS::~CDvrDevice_DDNS() = default;

// Opens just one sort of channel, a search by name; other kinds and query types give null. *error
// is written only when memory runs out, so callers should set it beforehand and judge by the
// returned pointer.
CDvrChannel* CDvrDevice_DDNS::device_open_channel(ChannelKind kind, void* param, int* error)
{
    if (device_channel_is_opened(kind, param) != 0) return nullptr;
    auto* p = static_cast<afk_search_channel_param_s*>(param);
    if (kind != ChannelKind::Search || p == nullptr || p->queryType != SearchQuery::NameQuery) return nullptr;
    const char* name = p->query.cardText;
    // The length stops one short of the field's size, so a name without a terminator is still read
    // within the field. A result of 0 means the query was not sent, and no channel is made.
    if (sendQueryIPByName_comm(this, name, static_cast<int>(::strnlen(name, sizeof p->query.cardText - 1))) == 0) {
        return nullptr;
    }
    auto* c = new (std::nothrow) CDvrSearchChannel_DDNS(this, ChannelKind::Search, p);
    if (c == nullptr) {
        if (error != nullptr) *error = static_cast<int>(0x90000002);
        return nullptr;
    }
    // The result can be ignored: Search channels go to a list, and RegisterChannel does not refuse
    // those.
    RegisterChannel(c, ChannelKind::Search);
    return c;
}
