/*
 * Runs live views and multi-picture previews: a start sets up a session, an optional renderer and
 * a media channel, then waits for the device's first packet when the caller wants data. Each view
 * is one st_Monitor_Info record, passed to the channel as user data and listed in m_lstMonitor
 * once the start has succeeded; the channel's address is the handle given out. MonitorFunc
 * receives the packets, feeds renderer and callback and wakes the waiting start. Stopping closes
 * the channel before the renderer and the record go, since packets use both. Clean-up for one
 * device or for all also drops the PTZ repeats and gates kept in the same object.
 */
#include "netsdk/core/RealPlay.h"

#include <chrono>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CallDeadline.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"

namespace {

constexpr const char* kSource = "RealPlay";

// The device layer's error of a channel it could not open, as it gave it.
uint32_t openError(int error) { return static_cast<uint32_t>(qxcore::OpenChannelFailure(error)); }

// Wakes a start that waits for the first packet; later packets leave at the first line without
// locking. The flag is set under answerMutex, otherwise it could change between the waiter's test
// and its sleep and the wake-up would be lost.
void signalAnswer(st_Monitor_Info* info)
{
    if (info->answered.load(std::memory_order_acquire)) return;
    {
        std::lock_guard<std::mutex> lock(info->answerMutex);
        info->answered.store(true, std::memory_order_release);
    }
    info->answerCv.notify_all();
}

}  // namespace

CRealPlay::CRealPlay(CManager* manager) : m_pManager(manager) {}

CRealPlay::~CRealPlay()
{
    Uninit();
}

// Starts from the empty state that Uninit leaves.
int CRealPlay::Init() { return Uninit(); }

// Empties the object in an order that lets running work end: repeats, timer, views, gates. With
// the list cleared first, a tick already under way finds its entries gone and sends nothing.
int CRealPlay::Uninit()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_csPTZ);
        for (PtzControl_Info* p : m_lstPTZ) delete p;
        m_lstPTZ.clear();
    }
    // Called without m_csPTZ, because the timer's callback takes that lock and could not finish if
    // it were held here.
    m_timer.KillTimer();
    {
        std::lock_guard<std::recursive_mutex> lock(m_csPTZ);
        m_bTimerRunning = false;
    }
    std::list<st_Monitor_Info*> all;
    {
        std::lock_guard<std::recursive_mutex> lock(m_csMonitor);
        // The swap makes this call the sole owner of the records: a StopRealPlay coming now finds
        // no entry and cannot delete one a second time. The channels are then closed without the
        // list lock.
        all.swap(m_lstMonitor);
    }
    for (st_Monitor_Info* info : all) {
        ProcessStopRealPlay(*info);
        // A channel that would not close has had its callback cleared all the
        // same (the close clears it first), so the record can go.
        delete info;
    }
    std::lock_guard<std::mutex> lock(m_csGates);
    m_gates.clear();
    return 0;
}

std::size_t CRealPlay::LiveViewCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_csMonitor);
    return m_lstMonitor.size();
}

// ===========================================================================
// Start

LLONG CRealPlay::StartRealPlay(afk_device_s* device, int channel, void* window, int subType,
                               fRealDataCallBackEx data, fRealPlayDisConnect disconnect, LLONG user, int waitMs)
{
    return StartCommon(device, channel, window, false, subType, 0, 0, data, disconnect, user, waitMs);
}

// Checks the device and channel, translates the preview type into a number of pictures and a first
// channel, and leaves the rest to StartCommon.
LLONG CRealPlay::StartMultiPlay(afk_device_s* device, int channel, void* window, int previewType,
                                fRealDataCallBackEx data, fRealPlayDisConnect disconnect, LLONG user, int waitMs)
{
    if (m_pManager->IsDeviceValid(device, 0) != 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000009, "Invalid login handle:%p", static_cast<void*>(device));
        CManager::SetLastError(NET_INVALID_HANDLE);
        return 0;
    }
    int count = device->channelcount(device);
    if (channel < 0 || channel >= count) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param(ChannelID):%d", channel);
        CManager::SetLastError(NET_ILLEGAL_PARAM);
        return 0;
    }
    int pictures = 0;
    int first = channel;
    // Only type 1 shows all channels and therefore starts at 0. On a device with 16 channels, type
    // 7 with channel 4 gives 4 pictures from channel 4, while type 1 gives 16 pictures from 0
    // whatever channel was asked for.
    switch (previewType) {
    case 1: pictures = count; first = 0; break;
    case 6: pictures = 1; break;
    case 7: pictures = 4; break;
    case 8: pictures = 8; break;
    case 9: pictures = 9; break;
    case 10: pictures = 16; break;
    case 11: pictures = 6; break;
    case 12: pictures = 12; break;
    case 13: pictures = 25; break;
    case 14: pictures = 36; break;
    default: CManager::SetLastError(NET_ILLEGAL_PARAM); return 0;
    }
    return StartCommon(device, channel, window, true, -1, pictures, first, data, disconnect, user, waitMs);
}

// Shared start of both kinds of view. It returns the channel's address as the handle, or 0 on
// failure. pictures and firstChannel are used only for a preview, channel and subType only for a
// single view.
LLONG CRealPlay::StartCommon(afk_device_s* device, int channel, void* window, bool multi, int subType, int pictures,
                             int firstChannel, fRealDataCallBackEx data, fRealPlayDisConnect disconnect, LLONG user,
                             int waitMs)
{
    if (m_pManager->IsDeviceValid(device, 0) != 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000009, "Invalid login handle:%p", static_cast<void*>(device));
        CManager::SetLastError(NET_INVALID_HANDLE);
        return 0;
    }
    if (!multi) {
        m_pManager->GetPicInPicAblity(device, 3000);
        int32_t no = channel;
        // Here 0 means that the device does not accept the channel number. A preview skips this,
        // as StartMultiPlay has compared its channel with the channel count.
        if (device->get_info(device, DeviceInfo::ValidChannel, &no) == 0) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param(ChannelID):%d", channel);
            CManager::SetLastError(NET_ILLEGAL_PARAM);
            return 0;
        }
    }
    afk_connect_param_t conn{};
    {
        auto* desc = new (std::nothrow) afk_login_device_type{};
        if (desc == nullptr) {
            CManager::SetLastError(NET_SYSTEM_ERROR);
            return 0;
        }
        device->get_info(device, DeviceInfo::Description, desc);
        conn.nConnType = desc->connectionKind;
        // One byte less than the field is copied; conn was zeroed, so the text stays terminated
        // even when it fills the field.
        if (!multi) std::memcpy(conn.szLocalIp, desc->text, sizeof desc->text - 1);
        delete desc;
    }
    conn.nPurpose = multi ? 2 : 1;
    conn.engine = reinterpret_cast<void*>(m_pManager->EngineHandle());
    NET_PARAM param{};
    m_pManager->GetNetParameter(&param);
    conn.nRecvBufSize = static_cast<uint32_t>(param.nRecvBufSize);
    conn.nConnTimeout = param.nConnectTimeoutMs;
    conn.nTryTimes = param.nConnectTries;
    conn.nAckWait = param.nLoginWaitMs;
    conn.nLoginWait = param.nLoginWaitMs;
    // For a registered device the sub-connection state is reset before the session is set up, and
    // the new connection id is announced below before the channel is opened.
    if (!multi && conn.nConnType == ConnectionKind::Registered) device->reset_reg_subconnect(device);

    // A preview passes the channel count in place of a channel: with 16 channels that is 16, one
    // above the highest single channel. The call gets conn by address, and its connection id is
    // read only after this.
    int r = m_pManager->DevConfigEx().SetupSession(device, multi ? device->channelcount(device) : channel, &conn,
                                                   multi ? -1 : subType);
    if (r < 0) {
        CManager::SetLastError(static_cast<uint32_t>(r));
        return 0;
    }
    if (!multi && conn.nConnType == ConnectionKind::Registered) {
        uint32_t id = static_cast<uint32_t>(conn.nConnectID);
        device->set_info(device, DeviceInfo::AwaitedSubConnections, &id);
    }
    CQXVideoRender* render = m_pManager->RenderManager().GetRender(window);
    // GetRender has three outcomes: kNoRender is a failure, null means a view without drawing, and
    // anything else is a renderer that has to be released again.
    if (render == kNoRender) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x9000000a, "Error occurs when apply for render resources.");
        CManager::SetLastError(NET_RENDER_OPEN_ERROR);
        return 0;
    }
    if (render != nullptr) {
        // There is no channel yet, so only the device is given; the call is repeated with the
        // channel once that is open. The decoder starts before the channel does, so that it is
        // ready for the first packet.
        render->SetDrawCallBack(nullptr, device, nullptr, nullptr);
        if (render->StartDec(false, 0) < 0) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x9000000b,
                     multi ? " Error occurs when opening the decoder library"
                           : "Error occurs when opening the decoder library");
            CManager::SetLastError(NET_DEC_OPEN_ERROR);
            render->StopDec();
            m_pManager->RenderManager().ReleaseRender(render);
            return 0;
        }
    }
    // The record has to exist before open_channel, because it is the callback's user data and
    // packets may arrive before that call returns.
    auto* info = new (std::nothrow) st_Monitor_Info;
    if (info == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000002, "Windows system error,Failed to new memory,size:%d",
                 static_cast<int>(sizeof(st_Monitor_Info)));
        CManager::SetLastError(NET_SYSTEM_ERROR);
        if (render != nullptr) {
            render->StopDec();
            m_pManager->RenderManager().ReleaseRender(render);
        }
        return 0;
    }
    info->channelNo = multi ? 0 : channel;
    info->render = render;
    info->dataCallback = data;
    info->disconnectCallback = disconnect;
    // Bit 0 lets MonitorFunc hand the payload to the data callback.
    info->dataFlags = 1;
    info->user = user;
    // Kept so that the session can be destroyed later, when conn is gone.
    info->connectionId = static_cast<uint32_t>(conn.nConnectID);

    int error = 0;
    afk_channel_s* ch = nullptr;
    if (multi) {
        afk_preview_channel_param_s p{};
        p.fun = MonitorFunc;
        p.userdata = info;
        p.conn = conn;
        p.splitType = pictures;
        p.subMode = firstChannel;
        p.requestSeq = CManager::GetPacketSequence();
        ch = device->open_channel(device, ChannelKind::Preview, &p, &error);
    } else {
        afk_media_channel_param_s p{};
        p.fun = MonitorFunc;
        p.userdata = info;
        p.conn = conn;
        p.no = channel;
        p.subtype = subType;
        p.registerOnly = 0;
        p.requestSeq = CManager::GetPacketSequence();
        ch = device->open_channel(device, ChannelKind::Media, &p, &error);
    }
    // The record has no channel at this point, so ProcessStopRealPlay only winds up the renderer.
    if (ch == nullptr) {
        CManager::SetLastError(openError(error));
        ProcessStopRealPlay(*info);
        // The session set up for the channel goes too: the stop destroys a
        // session only with its channel, so it stayed open on the device.
        m_pManager->DevConfigEx().DestroySession(device, info->connectionId);
        delete info;
        return 0;
    }
    info->channel = ch;
    if (render != nullptr) {
        render->SetDrawCallBack(nullptr, device, ch, nullptr);
        render->SetMonitorInfo(info);
    }
    // Without a data callback the start does not wait: it succeeds as soon as the channel is open,
    // and a later refusal does not change its result.
    if (data != nullptr) {
        // A negative wait is no wait: taken as it stands it would be an
        // endless one for a device that never answers.
        const int wait = waitMs > 0 ? waitMs : 0;
        bool answered = false;
        bool woken = false;
        {
            // A logout or shut-down ends the wait.
            using Info = std::remove_pointer_t<decltype(info)>;
            DvrCallWait listed(
                device,
                [](void* arg) {
                    // The empty lock has a purpose: once it is obtained, the waiter is either
                    // asleep or has yet to make its test, so the notification cannot fall between
                    // the two.
                    auto* i = static_cast<Info*>(arg);
                    { std::lock_guard<std::mutex> lock(i->answerMutex); }
                    i->answerCv.notify_all();
                },
                info);
            std::unique_lock<std::mutex> lock(info->answerMutex);
            // An answer that comes together with a logout counts as woken, not as answered. With a
            // wait of 0 the condition is still tested, so an answer that is already there is used.
            answered = info->answerCv.wait_for(lock, std::chrono::milliseconds(wait),
                                               [&] { return info->answered.load() || listed.woken(); }) &&
                       !listed.woken();
            woken = listed.woken();
        }
        uint32_t failure = 0;
        const char* text = nullptr;
        // A refusal whose reply type has no meaning of its own fails without
        // a last error of its own.
        bool refused = false;
        if (woken) {
            failure = static_cast<uint32_t>(qxcore::WokenCallError());
            text = "The wait was ended by a logout or the SDK's clean-up";
        } else if (!answered) {
            // No answer within the wait: a single live view runs (its answer
            // may still come), a preview fails.
            if (multi) {
                failure = NET_NETWORK_ERROR;
                text = "Protocol error it may result from network timeout";
            }
        } else {
            // 0 and 10 are accepted for both kinds, 20 only for a single view. A preview answered
            // with 20 matches no case below, so it fails as refused and leaves the last error
            // untouched; the same happens to a preview with 11 or 12.
            uint32_t reply = info->replyType.load();
            bool ok = reply == 0 || reply == 10 || (!multi && reply == 20);
            if (!ok) {
                switch (reply) {
                case 1: failure = NET_ERROR_TALK_RIGHTLESS; text = "no right"; break;
                case 2:
                    failure = NET_UNSUPPORTED;
                    text = multi ? " The device does not support current operation."
                                 : "The device does not support current operation.";
                    break;
                case 3: failure = NET_DEVICE_BUSY; text = "Device resources is not sufficient."; break;
                case 4: failure = NET_ERROR_GET_DATA_FAILED; text = multi ? "get data failed" : " get data failed"; break;
                case 11:
                    if (!multi) {
                        failure = NET_ERROR_REAL_RESOURCE_GRABBED;
                        text = "advanced users grab low-level user resource";
                    }
                    break;
                case 12:
                    if (!multi) {
                        failure = NET_ERROR_REAL_NET_FORBID;
                        text = "net forbid";
                    }
                    break;
                default: break;
                }
                refused = failure == 0;
            }
        }
        if (failure != 0 || refused) {
            if (failure != 0) {
                CORE_LOG(kSource, SDKLOG_ERROR, failure, "%s", text);
                CManager::SetLastError(failure);
            }
            // The stop comes before the delete because the channel still holds the record as its
            // callback's user data.
            ProcessStopRealPlay(*info);
            delete info;
            return 0;
        }
    }
    // The record is listed last, so until then StopRealPlay does not know the handle, although
    // data callbacks may already have passed it to the caller. push_back can throw when memory is
    // short; the view is then taken down like any failed start.
    try {
        std::lock_guard<std::recursive_mutex> lock(m_csMonitor);
        m_lstMonitor.push_back(info);
    } catch (...) {
        CManager::SetLastError(NET_SYSTEM_ERROR);
        ProcessStopRealPlay(*info);
        delete info;
        return 0;
    }
    return reinterpret_cast<LLONG>(ch);
}

// ===========================================================================
// Packets

int CRealPlay::MonitorFunc(afk_channel_s* channel, unsigned char* data, unsigned int length, void*, void* user)
{
    auto* info = static_cast<st_Monitor_Info*>(user);
    if (info == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param, udata:%p", user);
        return -1;
    }
    // The upper bound keeps the payload size positive when it is cast to int for the renderer. A
    // packet of exactly 32 bytes passes and brings only a reply type.
    if (data != nullptr && length >= 32 && length < 0x80000000u) {
        unsigned char* payload = data + 32;
        unsigned int size = length - 32;
        uint8_t reply = data[16];
        // Packets of type 20 are neither drawn nor delivered; their type is still stored below and
        // can answer a waiting start.
        if (size >= 1 && reply != 20) {
            if (info->render != nullptr) info->render->Play(payload, static_cast<int>(size));
            // Before the open call has returned the record does not know its
            // channel yet; the calling channel is the same one. Its packets
            // are delivered: dropped, the stream's first frames were lost.
            afk_channel_s* own = info->channel.load();
            if ((own == nullptr || own == channel) && (info->dataFlags & 1) != 0 && info->dataCallback != nullptr)
                info->dataCallback(reinterpret_cast<LLONG>(channel), 0, payload, size, 0, info->user);
        }
        // Must be stored before signalAnswer, since the woken start reads it at once.
        info->replyType = reply;
        // Runs for each packet of type 11 or 12, also while the start is still waiting, so the
        // user can get this callback for a view whose start then fails.
        if (info->disconnectCallback != nullptr && (reply == 11 || reply == 12)) {
            info->disconnectCallback(reinterpret_cast<LLONG>(channel),
                                     reply == 12 ? DISCONNECT_EVENT_NETFORBID : DISCONNECT_EVENT_REAVE, nullptr,
                                     info->user);
        }
    }
    // A packet too short to have a reply type also ends the wait; replyType then keeps its earlier
    // value.
    signalAnswer(info);
    return 1;
}

// ===========================================================================
// Stop

int CRealPlay::ProcessStopRealPlay(st_Monitor_Info& info)
{
    int result = 0;
    afk_channel_s* ch = info.channel.load();
    if (ch != nullptr) {
        // Read before the close, after which the channel must not be used; the device is still
        // needed to destroy the session.
        afk_device_s* device = ch->get_device(ch);
        // close returns nonzero on success. After a failure the channel stays in the record, so
        // StopRealPlay can still find it by its handle.
        if (ch->close(ch) != 0) {
            info.channel = nullptr;
        } else {
            result = static_cast<int>(NET_CLOSE_CHANNEL_ERROR);
        }
        if (device != nullptr) m_pManager->DevConfigEx().DestroySession(device, info.connectionId);
    }
    if (info.render != nullptr) {
        if (info.render->StopDec() < 0) {
            result = static_cast<int>(NET_DEC_CLOSE_ERROR);
        } else {
            // The callback data is cleared before the renderer goes back, so it does not carry
            // this view's device and channel to its next user.
            info.render->SetDrawCallBack(nullptr, nullptr, nullptr, nullptr);
            m_pManager->RenderManager().ReleaseRender(info.render);
            info.render = nullptr;
        }
    }
    return result;
}

// Stops the view with this handle. When the stop fails, the record stays listed and the error is
// returned; only a full stop removes and deletes it.
int CRealPlay::StopRealPlay(LLONG handle)
{
    st_Monitor_Info* info = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_csMonitor);
        for (auto it = m_lstMonitor.begin(); it != m_lstMonitor.end(); ++it) {
            // Handle 0 is excluded because a record without a channel would compare equal to it.
            if (*it != nullptr && reinterpret_cast<LLONG>((*it)->channel.load()) == handle && handle != 0) {
                info = *it;
                int r = ProcessStopRealPlay(*info);
                if (r < 0) return r;
                m_lstMonitor.erase(it);
                break;
            }
        }
    }
    if (info == nullptr) return static_cast<int>(NET_INVALID_HANDLE);
    delete info;
    return 0;
}

// Drops everything kept for one device. Repeats go before gates: a timer send that had already
// copied its entry then fails the check for a standing one. Records of other devices stay.
int CRealPlay::CloseChannelOfDevice(afk_device_s* device)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_csPTZ);
        for (auto it = m_lstPTZ.begin(); it != m_lstPTZ.end();) {
            if ((*it)->device == device) {
                delete *it;
                it = m_lstPTZ.erase(it);
            } else {
                ++it;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_csGates);
        for (auto it = m_gates.begin(); it != m_gates.end();) {
            // The key is the pair of device and channel, so all channels of this device match. A
            // sender inside a gate keeps it alive through its own shared pointer.
            if (it->first.first == device) {
                it = m_gates.erase(it);
            } else {
                ++it;
            }
        }
    }
    int result = 0;
    std::vector<st_Monitor_Info*> mine;
    {
        std::lock_guard<std::recursive_mutex> lock(m_csMonitor);
        for (auto it = m_lstMonitor.begin(); it != m_lstMonitor.end();) {
            afk_channel_s* ch = (*it)->channel.load();
            afk_device_s* owner = ch != nullptr ? ch->get_device(ch) : nullptr;
            // A channel that cannot name its device is left in the list and reported with -1, as
            // nothing shows whose it is.
            if (ch != nullptr && owner == nullptr) result = -1;
            if (owner == device) {
                mine.push_back(*it);
                it = m_lstMonitor.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The views are stopped outside m_csMonitor. Unlike in StopRealPlay, a failed stop does not
    // keep the record: it has left the list already and is deleted in any case.
    for (st_Monitor_Info* info : mine) {
        ProcessStopRealPlay(*info);
        delete info;
    }
    return result;
}

// Moves a running view to a new connection id and tells both the channel and the device. An
// unknown handle changes nothing.
void CRealPlay::SetMonitorConnectID(LLONG handle, uint32_t id, bool destroyOld)
{
    std::lock_guard<std::recursive_mutex> lock(m_csMonitor);
    for (st_Monitor_Info* info : m_lstMonitor) {
        afk_channel_s* ch = info->channel.load();
        if (reinterpret_cast<LLONG>(ch) != handle || ch == nullptr) continue;
        if (info->connectionId == id) return;
        afk_device_s* device = ch->get_device(ch);
        // Only the low 24 bits decide whether the old session differs. From 0x01000005 to
        // 0x02000005 they are equal and the session is kept; from 0x01000005 to 0x01000006 it is
        // destroyed if destroyOld asks for it.
        if (((info->connectionId ^ id) & 0xFFFFFFu) != 0 && destroyOld && device != nullptr)
            m_pManager->DevConfigEx().DestroySession(device, info->connectionId);
        uint32_t newId = id;
        ch->set_info(ch, ChannelInfo::MediaConnectionId, &newId);
        if (device != nullptr) {
            // The pair holds the old id and then the new one, so it has to be filled before the
            // record is updated.
            uint32_t pair[2] = {info->connectionId, id};
            device->set_info(device, DeviceInfo::MediaConnectionChanged, pair);
        }
        info->connectionId = id;
        return;
    }
}

// Tells the user that a view's sub-connection was lost. It returns true only when a callback was
// there to be called; an unknown channel and a view without a callback both give false.
bool CRealPlay::NotifyDisconnect(afk_channel_s* channel)
{
    fRealPlayDisConnect cb = nullptr;
    LLONG user = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_csMonitor);
        for (st_Monitor_Info* info : m_lstMonitor) {
            if (info->channel.load() == channel) {
                cb = info->disconnectCallback;
                user = info->user;
                break;
            }
        }
    }
    if (cb == nullptr) return false;
    // Called after the lock is released, from copies made under it, so the callback may stop the
    // view, even through another thread, without waiting on this one.
    cb(reinterpret_cast<LLONG>(channel), DISCONNECT_EVENT_SUBCONNECT, nullptr, user);
    return true;
}
