/*
 * Two-way audio talks with devices, each held in one heap entry whose address is the handle the
 * caller gets. StartTalk works out the audio format, lists the entry as not yet running, opens the
 * device channel and marks the entry running once the needed answers are in. TalkFunc is the
 * channel's callback and brings in both audio and the device's answer to a start. Sending and
 * stopping look the handle up in the list under m_mutex, and closing first unlinks the entry, then
 * does the slow device work without that lock. The format fields and the renderer belong to the
 * module and are shared by its talks.
 */
#include "netsdk/core/Talk.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/DecoderDevice.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/SmallModules.h"

namespace {

constexpr const char* kSource = "Talk";

// The device layer's error of a channel it could not open, as it gave it.
uint32_t openError(int error) { return static_cast<uint32_t>(qxcore::OpenChannelFailure(error)); }

}  // namespace

// Repeats the teardown of UnInit; after an earlier UnInit the list is empty and the renderer null,
// so nothing is done twice.
CTalk::~CTalk() { UnInit(); }

// Having no renderer is not a failure here: 0 comes back with m_pRender null, and StartTalk later
// refuses just those talks that need local audio.
int CTalk::Init()
{
    CQXVideoRender* r = m_pManager->RenderManager().GetRender(reinterpret_cast<void*>(static_cast<intptr_t>(-1)));
    m_pRender = r == kNoRender ? nullptr : r;
    return 0;
}

int CTalk::UnInit()
{
    std::list<st_Talk_Info*> all;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Swapping the list out makes every handle invalid at once and lets the closes below run
        // without m_mutex.
        all.swap(m_lstTalk);
    }
    for (st_Talk_Info* e : all) CloseEntry(e, CloseKind::ShutDown);
    if (m_pRender != nullptr) {
        m_pRender->CloseAudioRecord();
        m_pManager->RenderManager().ReleaseRender(m_pRender);
        m_pRender = nullptr;
    }
    return 0;
}

// The caller must already have taken the entry out of m_lstTalk, since this frees it and takes no
// lock. The kind decides how much is said to the device before that.
void CTalk::CloseEntry(st_Talk_Info* e, CloseKind kind)
{
    // The channel was opened with this entry as its user data and TalkFunc dereferences it, so the
    // channel is closed before the entry is deleted.
    if (e->channel != nullptr) {
        e->channel->close(e->channel);
        e->channel = nullptr;
    }
    if (e->protocolVersion >= 6 && e->running && kind != CloseKind::ShutDown) {
        if (kind == CloseKind::Stop) {
            // The third value is 0 for a stop, where StartTalk sends 1. The result is ignored, so
            // a device that does not answer cannot keep the talk from being closed.
            afk_talk_request_s req{e->talkChannel, e->encodeFormat, 0, static_cast<int32_t>(e->connectionId),
                                   e->talkModeByte};
            char reply[512];
            int got = 0;
            m_pManager->DecoderDevice().SysQueryInfo(e->device, TextRequest::TalkGeneral, &req, reply, sizeof reply,
                                                     &got, 3000);
        }
        // This follows the stop request because that request still names the session's connection
        // id. A removed device's talk comes straight here without the request.
        m_pManager->DevConfigEx().DestroySession(e->device, e->connectionId);
    }
    delete e;
}

// Takes the device's running talks only. One that is still starting belongs to its StartTalk call,
// which removes and frees the entry itself when the start fails.
int CTalk::CloseChannelOfDevice(afk_device_s* device)
{
    std::list<st_Talk_Info*> mine;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_lstTalk.begin(); it != m_lstTalk.end();) {
            if ((*it)->device == device && (*it)->running) {
                mine.push_back(*it);
                it = m_lstTalk.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (st_Talk_Info* e : mine) CloseEntry(e, CloseKind::Device);
    return 0;
}

// The record begins with a 16-bit type, 16-bit sample size and 32-bit rate at offsets 0, 2 and 4.
// A type outside the table keeps the defaults set here: code 0, 8 bits, 8000 samples a second.
bool CTalk::ApplyEncoding(afk_device_s* device, const unsigned char* record)
{
    uint16_t type = 0;
    uint16_t bits = 0;
    uint32_t rate = 0;
    std::memcpy(&type, record, 2);
    std::memcpy(&bits, record + 2, 2);
    std::memcpy(&rate, record + 4, 4);
    m_nEncodeCode = 0;
    m_nFrameLength = 1024;
    m_nSampleRate = 8000;
    m_nBits = 8;
    struct Row {
        uint16_t type;
        int code;
        int frame;
    };
    // Code equals type except in the last row, where type 22 becomes code 10. Types are unique, so
    // at most one row applies although the loop has no break.
    static const Row table[] = {{0, 0, 1024}, {1, 1, 1024}, {2, 2, 1280}, {3, 3, 320},  {4, 4, 1280},
                                {5, 5, 320},  {8, 8, 1024}, {9, 9, 1280}, {21, 21, 1010}, {22, 10, 1280}};
    for (const Row& r : table) {
        if (r.type == type) {
            m_nEncodeCode = r.code;
            m_nFrameLength = r.frame;
            m_nSampleRate = static_cast<int>(rate);
            m_nBits = bits;
        }
    }
    // Type 0xFFFF names no format, so the device's own list is asked for. The reply is a 32-byte
    // header, whose first byte is the entry count, and then 72-byte entries: 176 bytes hold two. A
    // failed query or an odd size is no error and leaves the defaults.
    if (type == 0xFFFF) {
        std::vector<char> buf(1184, 0);
        int len = 0;
        int r = m_pManager->DevConfig().QuerySystemInfo(device, 10, buf.data(), 1184, &len, 500);
        if (r >= 0 && len >= 32 && (len - 32) % 72 == 0) {
            int entries = static_cast<unsigned char>(buf[0]);
            if (entries == 0) return false;
            // Both the stated count and the received length bound the loop. With a count of 3 in
            // 176 bytes, the third entry would end at 248, so the loop stops after two.
            for (int i = 0; i < entries && 32 + 72 * (i + 1) <= len; ++i) {
                const unsigned char* e = reinterpret_cast<const unsigned char*>(buf.data()) + 32 + 72 * i;
                uint16_t t = 0;
                uint16_t b = 0;
                uint32_t s = 0;
                std::memcpy(&t, e, 2);
                std::memcpy(&b, e + 2, 2);
                std::memcpy(&s, e + 4, 4);
                // Of the listed formats just type 1 is taken, and the first one wins because the
                // code is no longer 0 afterwards.
                if (t == 1 && m_nEncodeCode == 0) {
                    m_nEncodeCode = 1;
                    m_nFrameLength = 1024;
                    m_nSampleRate = static_cast<int>(s);
                    m_nBits = b;
                }
            }
        }
    }
    // Bits times rate over 200 is the byte size of 40 ms of plain samples: 16 bits at 8000 gives
    // 640, the defaults give 320. Code 3 keeps its table length of 320, unless the rate is 48000,
    // which fixes the length at 3840 for any code.
    if (m_nEncodeCode != 3) m_nFrameLength = m_nBits * m_nSampleRate / 200;
    if (m_nSampleRate == 48000) m_nFrameLength = 3840;
    return true;
}

// Returns the entry's address as the handle, or 0. Checks that need no entry come first; once the
// entry is listed, failures go through the fail lambda.
LLONG CTalk::StartTalk(afk_device_s* device, pfAudioDataCallBack callback, LLONG user)
{
    int32_t talkMode = 0;
    device->get_info(device, DeviceInfo::TalkMode, &talkMode);
    unsigned char encoding[72] = {};
    device->get_info(device, DeviceInfo::TalkFormat, encoding);
    int32_t transferMode = 0;
    device->get_info(device, DeviceInfo::TalkTransferMode, &transferMode);
    uint8_t waitReply = 0;
    device->get_info(device, DeviceInfo::TalkWaitReply, &waitReply);

    if (m_nEncodeCode == 0 && m_nFrameLength == 0) m_nFrameLength = 1024;
    uint16_t type = 0;
    std::memcpy(&type, encoding, 2);
    if (type == 0xFFFF) {
        std::vector<char> probe;
        try {
            probe.reserve(1184);
        } catch (...) {
            CManager::SetLastError(NET_SYSTEM_ERROR);
            return 0;
        }
    }
    if (!ApplyEncoding(device, encoding)) {
        CManager::SetLastError(NET_UNSUPPORTED);
        return 0;
    }
    // From here the type is the resolved code. If the list gave nothing it is 0, which the entry
    // turns into 1 before it is sent to the device.
    if (type == 0xFFFF) type = static_cast<uint16_t>(m_nEncodeCode);

    if (transferMode == 0 && talkMode != 1) {
        if (m_pRender == nullptr) {
            CManager::SetLastError(0x8000001bu);
            return 0;
        }
        static const int classTwo[] = {1, 2, 3, 4, 5, 8, 9, 10, 21};
        // Of the codes ApplyEncoding can set, 0 is the one missing from classTwo, so it alone
        // starts the decoder with 1.
        bool two = std::find(std::begin(classTwo), std::end(classTwo), m_nEncodeCode) != std::end(classTwo);
        if (m_pRender->StartDec(false, two ? 2 : 1) < 0) {
            CManager::SetLastError(NET_AUDIOENCODE_ERROR);
            return 0;
        }
    }

    int32_t talkChannel = 0;
    device->get_info(device, DeviceInfo::TalkChannel, &talkChannel);
    auto* entry = new (std::nothrow) st_Talk_Info;
    if (entry == nullptr) {
        CManager::SetLastError(NET_SYSTEM_ERROR);
        return 0;
    }
    entry->device = device;
    entry->talkChannel = talkChannel;
    entry->transferMode = transferMode;
    entry->encodeFormat = type == 0 ? 1 : type;
    entry->audioCallback = callback;
    entry->audioUser = user;
    device->get_info(device, DeviceInfo::TalkTransfer, &entry->talkModeByte);
    device->get_info(device, DeviceInfo::ProtocolVersion, &entry->protocolVersion);

    // One talk per device and talk channel: the entry is listed (as
    // starting) before the wait, under the lock only for the check.
    {
        // Check and insert share one lock, so two simultaneous starts on the same talk channel
        // cannot both pass.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (st_Talk_Info* e : m_lstTalk) {
            if (e->device == device && e->talkChannel == talkChannel) {
                delete entry;
                CManager::SetLastError(NET_ERROR_TALK_OPENED);
                return 0;
            }
        }
        m_lstTalk.push_back(entry);
    }
    // Undoes a start after the entry is listed. It locks m_mutex itself, so it must not be called
    // with that lock held. Code 0 leaves the thread's last error as it was.
    auto fail = [&](uint32_t code) {
        if (code != 0) CManager::SetLastError(code);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lstTalk.remove(entry);
        }
        if (entry->channel != nullptr) entry->channel->close(entry->channel);
        delete entry;
        if (talkMode != 1 && m_pRender != nullptr) {
            m_pRender->CloseAudio();
            m_pRender->StopDec();
        }
        return LLONG{0};
    };

    afk_talk_channel_param_s rec{};
    rec.fun = TalkFunc;
    rec.userdata = entry;
    rec.no = talkChannel;
    rec.word = entry->encodeFormat;
    rec.conn.engine = reinterpret_cast<void*>(m_pManager->EngineHandle());
    rec.flag = entry->talkModeByte;
    if (entry->protocolVersion >= 6) {
        if (transferMode >= 1) return fail(NET_ERROR_TALK_CHANNEL);
        int r = m_pManager->DevConfigEx().SetupSession(device, 0, &rec.conn, 0);
        if (r < 0) return fail(static_cast<uint32_t>(r));
        entry->connectionId = static_cast<uint32_t>(rec.conn.nConnectID);
    }
    int error = 0;
    afk_channel_s* ch = device->open_channel(device, ChannelKind::Talk, &rec, &error);
    if (ch == nullptr) return fail(openError(error));
    entry->channel = ch;

    if (transferMode == 1 || waitReply != 0) {
        NET_PARAM p{};
        m_pManager->GetNetParameter(&p);
        bool answered = false;
        bool woken = false;
        {
            // A logout or shut-down ends the wait.
            using Entry = std::remove_pointer_t<decltype(entry)>;
            // The wake callback takes and drops replyMutex before notifying, so the wake-up cannot
            // slip in between the waiter's test and its sleep.
            DvrCallWait listed(
                device,
                [](void* arg) {
                    auto* e = static_cast<Entry*>(arg);
                    { std::lock_guard<std::mutex> lock(e->replyMutex); }
                    e->replyCv.notify_all();
                },
                entry);
            std::unique_lock<std::mutex> lock(entry->replyMutex);
            // An answer that came before the wait began is not lost, because the predicate reads
            // the stored flag. A wake-up outranks an answer that arrived as well.
            answered = entry->replyCv.wait_for(lock, std::chrono::milliseconds(p.nLoginWaitMs),
                                               [&] { return entry->replied || listed.woken(); }) &&
                       !listed.woken();
            woken = listed.woken();
        }
        // Tested before the missing answer, since a woken wait also counts as unanswered and would
        // otherwise be reported as a network error.
        if (woken) return fail(static_cast<uint32_t>(qxcore::WokenCallError()));
        if (!answered) return fail(NET_NETWORK_ERROR);
        switch (entry->replyType) {
        case 0: return fail(NET_ERROR_TALK_REJECT);
        case 1: break;
        case 2: return fail(NET_ERROR_TALK_RESOURCE_CONFLICIT);
        case 3: return fail(NET_ERROR_TALK_UNSUPPORTED_ENCODE);
        case 4: return fail(NET_ERROR_TALK_RIGHTLESS);
        default: return fail(0);  // no new last error
        }
    }
    if (entry->protocolVersion >= 6) {
        afk_talk_request_s req{talkChannel, entry->encodeFormat, 1, static_cast<int32_t>(entry->connectionId),
                               entry->talkModeByte};
        char reply[512] = {};
        int got = 0;
        int r = m_pManager->DecoderDevice().SysQueryInfo(device, TextRequest::TalkGeneral, &req, reply, sizeof reply, &got, 3000);
        if (r < 0) {
            m_pManager->DevConfigEx().DestroySession(device, entry->connectionId);
            // A reply without "ErrorReason:" sets no new last error.
            uint32_t code = 0;
            std::string v;
            if (got == 0) {
                code = NET_ERROR_TALK_FAILED;
            } else if (CDecoderDevice::FindValue(reply, "ErrorReason:", v)) {
                long reason = std::strtol(v.substr(0, 48).c_str(), nullptr, 10);
                // Reasons 0 to 4 map onto consecutive codes, so "ErrorReason:2" gives 0x80000179,
                // while 7 gives NET_ERROR_TALK_FAILED.
                code = reason >= 0 && reason <= 4 ? 0x80000177u + static_cast<uint32_t>(reason)
                                                  : NET_ERROR_TALK_FAILED;
            }
            return fail(code);
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // SendData2Dev and StopTalk refuse the handle until this is set.
    entry->running = true;
    return reinterpret_cast<LLONG>(entry);
}

// One callback serves two kinds of message. With no reply value, or -1, the data is audio for the
// caller, which may come before StartTalk has returned; any other value is the device's answer to
// the start.
int CTalk::TalkFunc(afk_channel_s*, unsigned char* data, unsigned int length, void* reply, void* user)
{
    auto* entry = static_cast<st_Talk_Info*>(user);
    if (entry == nullptr) return -1;
    int32_t kind = reply != nullptr ? *static_cast<int32_t*>(reply) : -1;
    if (kind == -1) {
        if (entry->audioCallback != nullptr && length != 0 && data != nullptr)
            entry->audioCallback(reinterpret_cast<LLONG>(entry), reinterpret_cast<char*>(data), length, 1,
                                 entry->audioUser);
        return 0;
    }
    {
        // Type and flag are set under the mutex the waiter tests them with, so it sees both or
        // neither.
        std::lock_guard<std::mutex> lock(entry->replyMutex);
        entry->replyType = kind;
        entry->replied = true;
    }
    entry->replyCv.notify_all();
    return 0;
}

LLONG CTalk::TalkSendData(LLONG handle, const char* data, uint32_t length)
{
    return SendData2Dev(handle, data, length);
}

// The handle is compared as an address and not dereferenced until found, so a stale one ends as
// NET_INVALID_HANDLE. The lock is held through the send, which keeps StopTalk from freeing the
// entry midway.
LLONG CTalk::SendData2Dev(LLONG handle, const char* data, uint32_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find(m_lstTalk.begin(), m_lstTalk.end(), reinterpret_cast<st_Talk_Info*>(handle));
    if (it == m_lstTalk.end() || !(*it)->running) {
        CManager::SetLastError(NET_INVALID_HANDLE);
        return -1;
    }
    st_Talk_Info* e = *it;
    if (e->channel == nullptr || data == nullptr || length == 0) {
        CManager::SetLastError(NET_ILLEGAL_PARAM);
        return -1;
    }
    afk_talk_data_s rec{reinterpret_cast<const unsigned char*>(data), static_cast<int32_t>(length)};
    if (e->channel->set_info(e->channel, ChannelInfo::TalkAudio, &rec) != 1) {
        CManager::SetLastError(NET_TALK_SENDDATA_ERROR);
        return -1;
    }
    return static_cast<LLONG>(length);
}

bool CTalk::StopTalk(LLONG handle)
{
    st_Talk_Info* e = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find(m_lstTalk.begin(), m_lstTalk.end(), reinterpret_cast<st_Talk_Info*>(handle));
        if (it == m_lstTalk.end() || !(*it)->running) {
            CManager::SetLastError(NET_INVALID_HANDLE);
            return false;
        }
        e = *it;
        // Unlinking under the lock means that of two simultaneous stops one gets the entry and the
        // other NET_INVALID_HANDLE.
        m_lstTalk.erase(it);
    }
    CloseEntry(e, CloseKind::Stop);
    if (m_pRender != nullptr) {
        m_pRender->StopDec();
        m_pRender->CloseAudio();
    }
    return true;
}
