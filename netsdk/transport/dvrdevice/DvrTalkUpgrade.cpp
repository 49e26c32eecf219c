// Two-way talk and the upgrade (firmware, configuration import, camera
// firmware) channels.
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "netsdk/transport/Net/TcpSocket.h"
#include "netsdk/transport/dvrdevice/DvrChannels.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/dvrdevice/DvrRequests.h"

namespace {

// The number itself travels in the pointer-typed argument, so a callback has to convert it back
// and must not follow it as an address.
void* intParam(intptr_t v) { return reinterpret_cast<void*>(v); }

// Built on the stack of CDvrTalkChannel::OnRespond, so its address holds only until the block that
// raises the event ends.
struct TalkResult {
    void* userdata;
    int32_t code;
};

}  // namespace

// --- talk --------------------------------------------------------------------------

CDvrTalkChannel::CDvrTalkChannel(CDvrDevice* device, ChannelKind kind, const afk_talk_channel_param_s* p)
    : CDvrChannel(device, kind), m_param(copyRecord(p))
{
    // An address that fills the whole array would leave the copied record without an end mark, so
    // the last byte is forced to zero.
    m_param.conn.szDevIp[sizeof m_param.conn.szDevIp - 1] = '\0';
}

// Above protocol 5 the audio has a sub-connection of its own; up to 5 it goes through the device.
// When the sub-connection fails, m_bTalking stays unset, so channel_close sends no stop request.
int CDvrTalkChannel::channel_open()
{
    if (m_pDevice->ProtocolVersion() > 5) {
        m_pSubSocket = OpenSubConn(m_param.conn);
        if (m_pSubSocket == nullptr) return static_cast<int>(0x90002003);
    }
    m_bTalking = 1;
    return 0;
}

// The kind is ignored: each call is one piece of audio. The version test must split at the same
// place as channel_open, because the second branch needs the sub-connection opened there.
int CDvrTalkChannel::channel_set_info(ChannelInfo, void* data)
{
    auto* d = static_cast<afk_talk_data_s*>(data);
    if (d == nullptr) return 0;
    if (m_pDevice->ProtocolVersion() < 6) {
        return sendTalkData_dvr2(m_pDevice, m_param.no, d->data, d->length, m_param.word);
    }
    return sendTalkDataV6_dvr2(static_cast<CTcpSocket*>(m_pSubSocket), m_param.no, d->data, d->length, m_param.word);
}

int CDvrTalkChannel::OnRespond(unsigned char* p, int length)
{
    // The first 32 bytes are the header and the rest is payload: a 352-byte packet hands 320 bytes
    // to the callback. The code stays -1 unless the packet answers a talk request.
    if (p == nullptr || length < 32) return -1;
    int32_t code = -1;
    if (p[0] == DvrPacket::Cmd::TalkRequest) {
        code = p[8];
        // The exchange lets a refusal through once per channel; later refusals still reach the
        // callback but raise no further event. Code 1 is not raised at all and leaves the flag
        // unused.
        if (code != 1 && m_bNotified.exchange(1) == 0) {
            TalkResult r{m_param.userdata, code};
            m_pDevice->RaiseEvent(DeviceEvent::TalkResult, &r);
        }
    }
    int result = -1;
    {
        CallbackLock lock(m_csCallback);
        if (m_param.fun != nullptr) {
            result = m_param.fun(this, p + 32, static_cast<unsigned>(length - 32), &code, m_param.userdata);
        }
    }
    CDvrChannel::OnRespond(p, length);
    return result;
}

// Deliveries stop first, and the sub-connection is closed last, after the channel has left the
// device's list. A stop request is sent only up to protocol 5.
int CDvrTalkChannel::channel_close()
{
    StopDeliveries(m_param.fun);
    if (m_bTalking != 0) {
        if (m_pDevice->ProtocolVersion() <= 5) {
            sendTalkRequest_dvr2(m_pDevice, m_param.no, false, m_param.word, m_param.flag != 0);
        }
        m_bTalking = 0;
    }
    m_pDevice->device_remove_channel(this);
    CloseSubConn(m_param.conn, m_pSubSocket);
    return 1;
}

// --- upgrade -----------------------------------------------------------------------

CDvrUpgradeChannel::CDvrUpgradeChannel(CDvrDevice* device, ChannelKind kind, const afk_upgrade_channel_param_s* p)
    : CDvrChannel(device, kind), m_param(copyRecord(p))
{
    m_param.filepath[sizeof m_param.filepath - 1] = '\0';
    CreateEventEx(m_stop, true, false);
}

// channel_close clears m_threadStarted after its own wait, so the wait here is for a channel whose
// thread was not yet waited for. It is limited to 10 seconds.
CDvrUpgradeChannel::~CDvrUpgradeChannel()
{
    if (m_threadStarted) {
        SetEventEx(m_stop);
        // The sending thread may drop the last reference itself: it is then
        // let go, not joined.
        if (!pthread_equal(m_threadId.load(), pthread_self())) WaitForSingleObjectEx(m_thread, 10000);
        CloseThreadEx(m_thread);
    }
    CloseEventEx(m_stop);
    m_param.fun = nullptr;
}

// Only camera firmware channels can be found this way: key1 carries the mode and key2 the handle
// given in the parameters.
bool CDvrUpgradeChannel::MatchLookup(ChannelKind kind, unsigned int key1, unsigned int key2) const
{
    return kind == m_type && static_cast<UpgradeMode>(key1) == UpgradeMode::CameraFirmware &&
           m_param.mode == UpgradeMode::CameraFirmware && key2 == m_param.handle;
}

// Translates the device's answer into the code passed as the callback's fourth argument. Each mode
// has its own answer layout, and bytes that match no case cause no callback.
int CDvrUpgradeChannel::OnRespond(unsigned char* p, int length)
{
    if (p == nullptr || length < 32) return -1;
    {
        CallbackLock lock(m_csCallback);
        if (m_param.fun != nullptr) {
            auto code = [&](int c) { m_param.fun(this, nullptr, 0, intParam(c), m_param.userdata); };
            if (m_param.mode == UpgradeMode::Firmware) {
                if (std::memcmp(p + 9, "start", 5) == 0) {
                    // The resume offset is kept in m_param, but run() copies m_param when it
                    // begins. An offset that arrives after channel_set_info has started the thread
                    // does not move the sending.
                    if (p[15] == 1) {
                        m_param.resume = 1;
                        m_param.resumeOffset = DvrPacket::GetU32(p + 20);
                    }
                    code(1);
                } else if (std::memcmp(p + 9, "right", 5) == 0) {
                    code(2);
                } else if (std::memcmp(p + 9, "error", 5) == 0) {
                    code(3);
                } else if (p[24] == 2) {
                    m_param.fun(this, p + 26, 1, intParam(4), m_param.userdata);
                }
            } else if (m_param.mode == UpgradeMode::ConfigImport) {
                // Answer bytes 4 to 8 become codes 1 to 5, so 6 is reported as 3.
                if (p[10] >= 4 && p[10] <= 8) code(p[10] - 3);
            } else if (m_param.mode == UpgradeMode::CameraFirmware) {
                // Bytes 10 to 15 become codes 3 to 8 and 16 to 18 become 10 to 12: 12 gives 5, 17
                // gives 11. Byte 3 fills the gap as code 9 and passes the packet itself, with
                // length 0.
                const uint8_t b = p[10];
                if (b == 1) code(1);
                else if (b == 2) code(2);
                else if (b == 3) m_param.fun(this, p, 0, intParam(9), m_param.userdata);
                else if (b >= 10 && b <= 15) code(b - 7);
                else if (b >= 16 && b <= 18) code(b - 6);
            }
        }
    }
    CDvrChannel::OnRespond(p, length);
    return 0;
}

int CDvrUpgradeChannel::channel_set_info(ChannelInfo, void*)
{
    if (m_threadStarted) return 1;
    ResetEventEx(m_stop);
    // Taken before the thread exists, since the thread may finish and release it before
    // CreateThreadEx returns. If creation fails, the reference is given back below.
    channel_addRef();  // the thread's
    if (CreateThreadEx(m_thread, 0, UpgradeThreadProc, this, 0, nullptr) == 0) {
        m_threadStarted = true;
    } else {
        channel_decRef();
    }
    return 1;
}

unsigned CDvrUpgradeChannel::UpgradeThreadProc(void* self)
{
    auto* c = static_cast<CDvrUpgradeChannel*>(self);
    // Lets channel_close and the destructor see that they run on this very thread, as when a
    // callback closes the channel, and skip waiting for themselves.
    c->m_threadId = pthread_self();
    c->run();
    // May destroy the object, so nothing of it may be touched afterwards.
    c->channel_decRef();
    return 0;
}

// Null data with length -1 is the end mark, and the index then carries the file size. A result of
// -3 makes run() try again; its piece loop takes other negative results as failure.
int CDvrUpgradeChannel::sendPiece(int index, const unsigned char* data, int length, afk_upgrade_channel_param_s& r)
{
    switch (r.mode) {
    case UpgradeMode::Firmware: return sendUpgradeData_comm(m_pDevice, index, data, length, &r);
    case UpgradeMode::ConfigImport: return sendImportCfgData_comm(m_pDevice, index, data, length, &r);
    default: return sendIPCUpgradeData_comm(m_pDevice, index, data, length, &r);
    }
}

// Works from a copy of the parameters, while the callback is read from m_param at each report, so
// that a close in between is noticed.
void CDvrUpgradeChannel::run()
{
    afk_upgrade_channel_param_s r;
    {
        CallbackLock lock(m_csCallback);
        r = m_param;
    }
    auto report = [&](unsigned char* data, unsigned length, intptr_t code) {
        // The caller's callback, unless the channel was closed meanwhile.
        CallbackLock lock(m_csCallback);
        if (m_param.fun != nullptr) m_param.fun(this, data, length, intParam(code), m_param.userdata);
    };
    const intptr_t failCode = r.mode == UpgradeMode::CameraFirmware ? 7 : 3;
    std::FILE* f = std::fopen(r.filepath, "rb");
    if (f == nullptr) return;  // a file that cannot be opened ends the thread silently
    uint32_t sent = 0;
    if (r.mode == UpgradeMode::Firmware && r.resume != 0 && r.resumeOffset != 0) {
        // An offset past the image's end is the device's error: reported as
        // a failed seek, not followed by an end mark for nothing sent.
        if (r.resumeOffset > r.size || std::fseek(f, static_cast<long>(r.resumeOffset), SEEK_SET) != 0) {
            m_bAllSent = 0;
            std::fclose(f);
            report(nullptr, 0, 3);
            return;
        }
        sent = r.resumeOffset;
        // Resuming exactly at the end leaves nothing to read: the first read gives 0 and the end
        // mark follows at once.
        if (sent >= r.size) m_bAllSent = 1;
    }
    int index = 0;
    unsigned char piece[1024];
    for (;;) {
        // A stop leaves m_bAllSent as it is, so channel_close can still send the end mark when
        // every piece had gone out.
        if (WaitForSingleObjectEx(m_stop, 0) == 0) {
            std::fclose(f);
            return;
        }
        const std::size_t n = std::fread(piece, 1, sizeof piece, f);
        if (n == 0) {
            int result;
            while ((result = sendPiece(static_cast<int>(r.size), nullptr, -1, r)) == -3 &&
                   WaitForSingleObjectEx(m_stop, 0) != 0) {
                usleep(10000);
            }
            m_bAllSent = 0;
            std::fclose(f);
            if (r.mode != UpgradeMode::Firmware) report(reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(r.size)),
                                    static_cast<unsigned>(-1), 0);
            return;
        }
        const int result = sendPiece(index, piece, static_cast<int>(n), r);
        if (result == -3) {
            // Steps back over the piece just read so that the next round sends the same bytes: a
            // piece read at 4096 leaves the file at 5120, and the seek returns it to 4096.
            std::fseek(f, -static_cast<long>(n), SEEK_CUR);
            usleep(10000);
            if (r.mode != UpgradeMode::CameraFirmware) ++index;
            continue;
        }
        if (result < 0) {
            std::fclose(f);
            report(nullptr, 0, failCode);
            return;
        }
        ++index;
        sent += static_cast<uint32_t>(n);
        // For a size of 2500 the count runs 1024, 2048, 2500, and the third piece sets the flag.
        // After a resume it starts at the offset, so the progress covers the whole image.
        if (sent >= r.size) m_bAllSent = 1;
        // The total size travels in the data pointer and the bytes sent in the length; neither
        // describes a buffer.
        report(reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(r.size)), sent, 0);
    }
}

int CDvrUpgradeChannel::channel_close()
{
    StopDeliveries(m_param.fun);
    SetEventEx(m_stop);
    if (m_threadStarted && !pthread_equal(m_threadId.load(), pthread_self())) {
        // The thread is joined (never cancelled): it looks at the stop event
        // between pieces.
        WaitForSingleObjectEx(m_thread, 10000);
        CloseThreadEx(m_thread);
        m_threadStarted = false;
    }
    // Pays the end mark that run() still owed when it was stopped after the last piece. The flag
    // stays set if sending fails.
    if (m_bAllSent != 0) {
        afk_upgrade_channel_param_s r = m_param;
        if (sendPiece(static_cast<int>(r.size), nullptr, -1, r) >= 0) m_bAllSent = 0;
    }
    m_pDevice->device_remove_channel(this);
    return 1;
}
