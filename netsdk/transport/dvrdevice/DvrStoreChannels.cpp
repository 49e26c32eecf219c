// Record download (playback, configuration export, black/white lists) and
// the search channel.
#include <cstring>
#include <memory>
#include <new>

#include "netsdk/transport/dvrdevice/DvrChannels.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrJsonPacket.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/dvrdevice/DvrRequests.h"
#include "netsdk/transport/dvrdevice/DvrSend.h"

namespace {

// Answers of the search channel.
constexpr unsigned kShortRecordAnswer = 128;  // one short record entry
constexpr uint8_t kLogText = 0;               // header byte 12 of a log answer
constexpr uint8_t kLogFailed = 1;
constexpr uint8_t kLogPiece = 2;
constexpr unsigned kLogMorePiece = 2048;      // a longer piece asks for the next one
constexpr intptr_t kSearchTimedOut = 2;       // callback parameter of a timed-out search
constexpr uint32_t kKeyedAlarmState = 17;     // alarm-state subtype keyed by its query parameter
// Configuration subtypes whose answer hands on header byte 20, system
// information kinds that hand on header byte 16, and the kind that carries
// the alarm counts.
constexpr int kConfigWithByte20[] = {13, 14};
constexpr int kSystemInfoWithByte16[] = {6, 14, 15, 17, 25};
constexpr int kSystemInfoAlarmCounts = 1;

template <std::size_t N>
bool among(int v, const int (&values)[N])
{
    for (int x : values) {
        if (v == x) return true;
    }
    return false;
}

// The callback's parameter slot is a pointer, but many answers carry a plain number in it, which
// the receiver casts back and must not follow. Log pieces and alarm answers pass a real pointer
// into the packet header instead.
void* intParam(intptr_t v) { return reinterpret_cast<void*>(v); }

}  // namespace

// --- download -------------------------------------------------------------------

CDvrDownLoadChannel::CDvrDownLoadChannel(CDvrDevice* device, ChannelKind kind, const afk_download_channel_param_s* p)
    : CDvrChannel(device, kind), m_param(copyRecord(p))
{
    // The record comes from the caller; forcing the last byte to zero keeps a text that fills its
    // whole field from being read past its end.
    m_param.conn.szDevIp[sizeof m_param.conn.szDevIp - 1] = '\0';
    m_param.file.filename[sizeof m_param.file.filename - 1] = '\0';
    m_nPurpose = m_param.conn.nPurpose;
}

CDvrDownLoadChannel::~CDvrDownLoadChannel() = default;

// A download is found by its connection identifier alone. Either download kind matches, whatever
// kind this channel was made with, and key1 plays no part.
bool CDvrDownLoadChannel::MatchLookup(ChannelKind kind, unsigned int, unsigned int key2) const
{
    return (kind == ChannelKind::Download || kind == ChannelKind::SynopsisDownload) &&
           static_cast<int>(key2) == m_param.conn.nConnectID;
}

// Nonzero counts as success. With an unlisted mode channel_open therefore still succeeds, although
// OnRespond delivers nothing for modes outside 0 to 4.
int CDvrDownLoadChannel::sendStart()
{
    switch (m_param.mode) {
    case 0: return sendDownload_comm(m_pDevice, &m_param, true);
    case 1: return sendExportCfgFile_comm(m_pDevice, true, m_param.requestWord);
    case 2: return sendLoadBlackWhiteFile_comm(m_pDevice, true, &m_param);
    case 3: return sendSynopsisDownload_comm(m_pDevice, &m_param, true);
    case 4: return sendMultiRecordDownload_comm(m_pDevice, &m_param, true);
    default: return 1;  // any other mode sends nothing
    }
}

int CDvrDownLoadChannel::channel_open()
{
    // Only a TCP download at protocol level 5 or below opens no connection of its own here; level
    // 5 with UDP opens one, and so does level 6 with TCP.
    if (m_pDevice->ProtocolVersion() > 5 || m_param.conn.nConnType != ConnectionKind::Tcp) {
        m_pSubSocket = OpenSubConn(m_param.conn);
        if (m_pSubSocket == nullptr) return static_cast<int>(0x90002003);
    }
    // Started before the request goes out: a short file can come back whole,
    // end mark included, before sendStart returns, and the end's restart with
    // the next file needs a started channel.
    m_bStarted = 1;
    // Success is 0 for this method but nonzero for the send functions. A request that was not sent
    // takes back both the flag and the connection.
    if (sendStart() != 0) return 0;
    m_bStarted = 0;
    CloseSubConn(m_param.conn, m_pSubSocket);
    return static_cast<int>(0x90002008);
}

// The callback is stopped first, then the device is asked to stop sending, then the channel leaves
// the device, and the sub-connection is closed last. A stop request that fails does not hold up
// the rest, and the result is 1 either way.
int CDvrDownLoadChannel::channel_close()
{
    StopDeliveries(m_param.fun);
    if (m_bStarted != 0) {
        int sent = 0;
        switch (m_param.mode) {
        case 0:
            sent = sendDownload_dvr2(m_pDevice, &m_param.file, false, m_param.isTime, m_param.conn.nConnectID,
                                     m_param.start, m_param.requestWord, m_param.offLength, m_param.requestWord2,
                                     m_param.ip, m_param.direction);
            break;
        case 1: sent = sendExportCfgFile_dvr2(m_pDevice, false, 0); break;
        case 2: sent = sendLoadBlackWhiteFile_comm(m_pDevice, false, &m_param); break;
        case 3: sent = sendSynopsisDownload_comm(m_pDevice, &m_param, false); break;
        case 4: sent = sendMultiRecordDownload_comm(m_pDevice, &m_param, false); break;
        default: break;
        }
        if (sent != 0) m_bStarted = 0;
    }
    m_pDevice->device_remove_channel(this);
    CloseSubConn(m_param.conn, m_pSubSocket);
    return 1;
}

int CDvrDownLoadChannel::channel_pause(bool pause)
{
    if (m_bStarted == 0 || (m_param.mode != 0 && m_param.mode != 3)) return 0;
    return sendDownLoad_pause_dvr2(m_pDevice, m_param.file.channel, pause, m_param.conn.nConnectID);
}

// The requested type is ignored: the answer is the frame rate OnRespond stored from the latest
// media packet, read without the callback lock.
int CDvrDownLoadChannel::channel_get_info(ChannelInfo, void*) { return m_byFrameRate.load(); }

int CDvrDownLoadChannel::channel_set_info(ChannelInfo type, void* data)
{
    switch (type) {
    case ChannelInfo::DownloadOffset: {
        if (m_bStarted == 0 || data == nullptr) return 0;
        auto* v = static_cast<int32_t*>(data);
        return sendDownload_control_dvr2(m_pDevice, m_param.file.channel, static_cast<uint32_t>(v[0]),
                                         static_cast<uint32_t>(v[1]), m_param.conn.nConnectID);
    }
    case ChannelInfo::DownloadRestart: {
        if (m_bStarted == 0 || data == nullptr) return 0;
        auto* other = static_cast<afk_download_channel_param_s*>(data);
        // Only the request word and the file are taken over. Callback, mode and connection
        // identifier stay, so packets of the next file still find this channel through
        // MatchLookup. The request goes out as a plain download whatever the mode.
        m_param.requestWord = other->requestWord;
        m_param.file = other->file;
        return sendDownload_comm(m_pDevice, &m_param, true);
    }
    case ChannelInfo::PlaySpeed: {
        if (data == nullptr) return 0;
        std::memcpy(&m_speed, data, sizeof m_speed);
        return sendPlaySpeed_control_dvr2(m_pDevice, &m_speed);
    }
    case ChannelInfo::IntelligentPlay:
        if (data == nullptr) return 0;
        return sendIntelligentPlayBack_control_dvr2(m_pDevice,
                                                    static_cast<const afk_IntelligentSearchPlay_control_param_s*>(data));
    case ChannelInfo::DownloadConnectionId:
        if (data == nullptr) return 0;
        // This is the key MatchLookup compares, so from here on packets under the old identifier
        // no longer find the channel.
        m_param.conn.nConnectID = *static_cast<int32_t*>(data);
        return 1;
    default: return 0;
    }
}

// Negative lengths are notices, not sizes: -1 may come without a packet, -2 needs one. A real
// packet has at least its 32-byte header. The result is the callback's own answer, or -1 when
// nothing was delivered.
int CDvrDownLoadChannel::OnRespond(unsigned char* p, int length)
{
    int result = -1;
    {
        CallbackLock lock(m_csCallback);
        if (m_param.fun == nullptr || m_param.mode > 4 || m_param.mode < 0) return -1;
        if (p == nullptr && length != -1) return -1;
        if (p != nullptr && length >= 0 && length < 32) return -1;
        switch (m_param.mode) {
        // A missing packet, a bare header with 0xFF in byte 8, or a nonzero byte 12 becomes a call
        // with length -1 and no data. A 40-byte packet with 0xFF in byte 8 and 0 in byte 12 still
        // delivers its 8 payload bytes.
        case 1:
            if (p == nullptr) {
                result = m_param.fun(this, nullptr, static_cast<unsigned>(-1), nullptr, m_param.userdata);
            } else if ((p[8] == 0xFF && length == 32) || p[12] != 0) {
                result = m_param.fun(this, nullptr, static_cast<unsigned>(-1), nullptr, m_param.userdata);
            } else if (length >= 32) {
                result = m_param.fun(this, p + 32, static_cast<unsigned>(length - 32), nullptr, m_param.userdata);
            }
            break;
        case 2:
            // This mode hands over the whole packet, header included. Other values of byte 8 and
            // both notices are dropped with -1.
            if (p != nullptr && length >= 32 && (p[8] == 0 || p[8] == 1 || p[8] == 3)) {
                result = m_param.fun(this, p, static_cast<unsigned>(length), intParam(p[8]), m_param.userdata);
            }
            break;
        default:
            // Modes 0, 3 and 4 share this path. The callback sees the notices as huge unsigned
            // lengths, -1 as 0xFFFFFFFF, so it must test for them before using the length.
            if (length == -2) {
                result = m_param.fun(this, p, static_cast<unsigned>(-2), nullptr, m_param.userdata);
            } else if (length == -1) {
                result = m_param.fun(this, nullptr, static_cast<unsigned>(-1), nullptr, m_param.userdata);
            } else {
                // The rate comes from header byte 1 of each packet; it is kept for
                // channel_get_info and also passed to the callback.
                const int rate = getframerate_comm(m_pDevice, p[1]);
                m_byFrameRate = static_cast<uint8_t>(rate);
                result = m_param.fun(this, p + 32, static_cast<unsigned>(length - 32), intParam(rate), m_param.userdata);
            }
            break;
        }
    }
    // The base class gets real packets only, after the callback and outside its lock.
    if (p != nullptr && length >= 0) CDvrChannel::OnRespond(p, length);
    return result;
}

// --- search ------------------------------------------------------------------------

CDvrSearchChannel::CDvrSearchChannel(CDvrDevice* device, ChannelKind kind, const afk_search_channel_param_s* p)
    : CDvrChannel(device, kind), m_param(copyRecord(p)), m_openTick(GetTickCountEx())
{
    m_param.query.cardText[sizeof m_param.query.cardText - 1] = '\0';
}

// key1 is the query type and key2 the subtype, except for serial ports, where key2 is unpacked and
// compared with one half of the stored subtype. With subtype 0x00050002, selector 0 matches port 2
// and selector 1 matches id 5.
bool CDvrSearchChannel::MatchLookup(ChannelKind kind, unsigned int key1, unsigned int key2) const
{
    if (kind != m_type || static_cast<SearchQuery>(key1) != m_param.queryType) return false;
    if (m_param.queryType == SearchQuery::SerialPorts) {
        uint8_t port = 0, selector = 0;
        uint16_t id = 0;
        CDvrTransChannel::ParseParam(key2, port, selector, id);
        const uint32_t sub = static_cast<uint32_t>(m_param.subtype);
        if (selector == 1) return (sub >> 16) == id;
        if (selector == 0) return (sub & 0xFFFF) == port;
        return false;
    }
    if (static_cast<uint32_t>(m_param.subtype) != (key2 & 0xFFFF)) return false;
    // The high half of key2 must then equal the stored mode: key2 0x00030011 has 17 in its low
    // half and finds the channel whose mode is 3.
    if ((key2 & 0xFFFF) == kKeyedAlarmState) return static_cast<uint32_t>(m_param.mode & 0xFFFF) == (key2 >> 16);
    return true;
}

int CDvrSearchChannel::channel_close()
{
    StopDeliveries(m_param.fun);
    return LeaveDevice();
}

// The verdict is in the byte behind data, not in the return value, which is 0 in both cases. Only
// a RecordFilesTimed search can time out, and only once more than timeoutMs has passed.
int CDvrSearchChannel::channel_get_info(ChannelInfo type, void* data)
{
    if (type != ChannelInfo::TimedOut || data == nullptr) return 0;
    auto* ended = static_cast<uint8_t*>(data);
    *ended = 0;
    if (m_param.queryType != SearchQuery::RecordFilesTimed) return 0;
    if (GetTickCountEx() - m_openTick <= m_param.timeoutMs) return 0;
    CallbackLock lock(m_csCallback);
    // A cleared callback means the search has already ended, so no timeout is reported. Clearing
    // it below makes the notice come once and lets OnRespond turn away late answers.
    if (m_param.fun == nullptr) return 0;
    *ended = 1;
    m_param.fun(this, nullptr, 0, intParam(kSearchTimedOut), m_param.userdata);
    m_param.fun = nullptr;
    return 0;
}

int CDvrSearchChannel::channel_set_info(ChannelInfo type, void* data)
{
    switch (type) {
    case ChannelInfo::SearchFrom:
        if (data == nullptr) return 0;
        std::memcpy(m_param.query.startTime, data, sizeof m_param.query.startTime);
        return sendQueryRecord_comm(m_pDevice, &m_param.query, m_param.mode) != 0 ? 0 : -1;
    case ChannelInfo::EndAfterFirst:
        if (data != nullptr) m_endAfterFirst = *static_cast<uint8_t*>(data);
        return 0;
    case ChannelInfo::Requery:
        // The flag stays set in the stored query, so a later SearchFrom sends it too.
        m_param.query.requery = 1;
        sendQueryRecord_comm(m_pDevice, &m_param.query, m_param.mode);
        return 0;
    default: return 0;
    }
}

int CDvrSearchChannel::OnRespond(unsigned char* p, int length)
{
    if (p == nullptr || length < 32) return -1;
    unsigned char* payload = p + 32;
    const unsigned n = static_cast<unsigned>(length - 32);
    int result = -1;
    bool endSelf = false;
    {
        CallbackLock lock(m_csCallback);
        if (m_param.fun == nullptr) return -1;
        auto call = [&](unsigned char* data, unsigned len, void* param) {
            result = m_param.fun(this, data, len, param, m_param.userdata);
        };
        using Q = SearchQuery;
        switch (m_param.queryType) {
        case Q::RecordFiles:
        case Q::RecordFilesTimed: {
            // A raw answer goes out unparsed with parameter 1, where parsed records get 0, and it
            // leaves before the end-after-first check.
            if (m_param.query.rawAnswer == 1) {
                call(payload, n, intParam(1));
                break;
            }
            if (n == kShortRecordAnswer) {
                // An answer of one short entry with nothing in its second half is empty.
                bool zero = true;
                // Bytes 64 to 127 are tested. If all are zero the method returns at once, with no
                // callback and without the base class seeing the packet.
                for (unsigned i = kShortRecordAnswer / 2; i < kShortRecordAnswer; ++i) zero = zero && payload[i] == 0;
                if (zero) return -1;
            }
            afk_record_file_info_s* records = nullptr;
            int count = 0;
            parseSearchRecordResult_dvr2(m_param.no, payload, static_cast<int>(n), &records, &count, p[17] == 6, p[16],
                                         m_param.query.longEntries != 0);
            // This takes over the array from the parser, which is freed after the call; the
            // callback must copy what it wants to keep. Its length argument is in bytes, not
            // records.
            std::unique_ptr<afk_record_file_info_s[]> hold(records);
            call(reinterpret_cast<unsigned char*>(records), static_cast<unsigned>(count) * sizeof(afk_record_file_info_s),
                 intParam(0));
            if (m_param.queryType == Q::RecordFilesTimed && m_endAfterFirst != 0) {
                m_param.fun = nullptr;
                // Only noted here: leaving the device can end the channel, and the lock is a
                // member of it that is still held.
                endSelf = true;
            }
            break;
        }
        case Q::Log:
            if (p[12] == kLogPiece) {
                call(payload, n, p + 13);
            } else if (p[12] == kLogFailed) {
                call(payload, n, intParam(-2));
            } else if (p[12] == kLogText) {
                // Bytes 8 to 11 give the total, and the payloads are added up until they reach it.
                // With a total of 5000 and pieces of 2100, 2100 and 800, the first two pass 5000
                // as the parameter and ask for more; the last brings the sum to 5000 and passes
                // -1.
                m_expected = DvrPacket::GetU32(p + 8);
                m_received += static_cast<int32_t>(n);
                if (static_cast<uint32_t>(m_received) == m_expected) call(payload, n, intParam(-1));
                else call(payload, n, intParam(static_cast<intptr_t>(m_expected)));
                if (n > kLogMorePiece) sendQueryLog_dvr2(m_pDevice, -1, 0, nullptr, 0);
            }
            break;
        case Q::ChannelNames: call(payload, n, intParam(p[8])); break;
        case Q::AlarmInputs:
        case Q::AlarmOutputs: {
            afk_alarm_info_s* info = nullptr;
            if (parseSearchAlarmResult_dvr2(p, length, &info) != 0 && info != nullptr) {
                call(reinterpret_cast<unsigned char*>(info), 24, intParam(0));
                // The parser's result belongs to this method. The entries go first, since their
                // pointer is inside info, and the callback may use both only during the call.
                delete[] info->entries;
                delete info;
            }
            break;
        }
        case Q::Config:
            call(payload, n, intParam(among(m_param.subtype, kConfigWithByte20) ? p[20] : 0));
            break;
        case Q::Alarm: call(payload, n, p + 15); break;
        case Q::DeviceTime:
        case Q::DeviceState:
        case Q::TestFunction: call(p, static_cast<unsigned>(length), intParam(0)); break;
        case Q::Protocol:
        // The cast to a signed 32-bit number keeps negative values: 0xFFFFFFFF arrives as -1, not
        // as 4294967295.
        case Q::Protocol1: call(payload, n, intParam(static_cast<int32_t>(DvrPacket::GetU32(p + 10)))); break;
        case Q::SystemInfo: {
            const int s = m_param.subtype;
            // 38 bytes are needed because the counts are at 36 and 37. They are stored only while
            // the device reports none as valid, so counts it already has are not overwritten.
            if (s == kSystemInfoAlarmCounts && length >= 38) {
                AFK_ALARM_CHANNEL counts{};
                if (m_pDevice->device_get_info(DeviceInfo::AlarmCounts, &counts) == 0 && counts.valid == 0) {
                    m_pDevice->SetDeviceInfo(DescriptionCount::AlarmInputs, p[36]);
                    m_pDevice->SetDeviceInfo(DescriptionCount::AlarmOutputs, p[37]);
                }
            }
            call(payload, n, intParam(among(s, kSystemInfoWithByte16) ? p[16] : 0));
            break;
        }
        case Q::AlarmState:
            // A matching answer delivers its payload; anything else goes out as the whole packet
            // with parameter 0, so the receiver gets 32 bytes more in that case.
            if (p[0] == 0x69 && p[12] == m_param.mode && (p[8] == 1 || p[8] == 4)) {
                call(payload, n, intParam(p[16]));
            } else {
                call(p, static_cast<unsigned>(length), intParam(0));
            }
            break;
        case Q::Protocol2:
            if (p[0] == 0xE4) call(payload, n, intParam(0));
            break;
        case Q::AlarmTriggerModes:
            if (p[8] == 5) {
                // Byte 0 is the number of alarm outputs, followed by header bytes 12 to 27. The
                // record is on the stack and ends with the call.
                unsigned char record[17];
                record[0] = static_cast<unsigned char>(m_pDevice->afk_device_s::alarmoutputcount(m_pDevice));
                std::memcpy(record + 1, p + 12, 16);
                call(record, 17, intParam(1));
            }
            break;
        case Q::SerialPorts:
            if (p[0] == 0x20) call(payload, n, intParam(0));
            break;
        default: break;
        }
    }
    CDvrChannel::OnRespond(p, length);
    // The lock is free by now. channel_decRef may drop the last reference, so nothing of the
    // channel is touched after it; result is a local.
    if (endSelf) {
        m_pDevice->device_remove_channel(this);
        channel_decRef();
    }
    return result;
}

// --- name query ------------------------------------------------------------------

int CDvrSearchChannel_DDNS::OnRespond(unsigned char* p, int length)
{
    if (p == nullptr || length < 32) return -1;
    int result = -1;
    {
        CallbackLock lock(m_csCallback);
        // Only an answer with 0 in byte 12 is delivered. Others give -1 but still reach the base
        // class.
        if (m_param.queryType == SearchQuery::NameQuery && m_param.fun != nullptr && p[12] == 0) {
            result = m_param.fun(this, p + 32, static_cast<unsigned>(length - 32), nullptr, m_param.userdata);
        }
    }
    CDvrChannel::OnRespond(p, length);
    return result;
}
