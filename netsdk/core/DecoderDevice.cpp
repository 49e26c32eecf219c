/*
 * Talks to a decoder device in text requests and turns the "Key:value" lines of its replies into
 * structures. Blocking calls go through SysQueryInfo or SysSetupInfo, which open a request
 * channel, wait until a static callback signals an event, then close the channel and return the
 * result. The callbacks gather reply blocks or store the device's answer code, and FindValue then
 * picks values out of the text. Connect-id and channel-count requests instead return at once and
 * keep a heap query in m_lstQuery, guarded by m_mutex, until it is stopped, its device is closed,
 * or Uninit runs.
 */
#include "netsdk/core/DecoderDevice.h"
#include "netsdk/core/JsonRpcCall.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/Manager.h"
#include "netsdk/transport/platform/SdkTables.h"
#include "netsdk/transport/platform/SdkText.h"

namespace {

constexpr const char* kSource = "DecoderDevice";

// The device layer's error of a channel it could not open, as it gave it.
uint32_t openError(int error) { return static_cast<uint32_t>(qxcore::OpenChannelFailure(error)); }

// Fills a fixed text field so that it ends in a zero byte: the field is cleared first and at most
// size - 1 characters go in. With size 8, "abcdefghij" is stored as "abcdefg". The size must be at
// least 1, since size - 1 would wrap around at 0.
void copyCut(char* out, std::size_t size, const std::string& value)
{
    std::memset(out, 0, size);
    std::memcpy(out, value.data(), std::min(value.size(), size - 1));
}

}  // namespace

// Queries still listed are closed here, because their callbacks write into memory that the list
// owns.
CDecoderDevice::~CDecoderDevice() { Uninit(); }

// Reads the value after a key, up to the line end or limit characters. When it returns false,
// value and next keep what they held, so callers can test optional keys one after another with the
// same variables.
bool CDecoderDevice::FindValue(const char* text, const char* key, std::string& value, const char** next,
                              int limit)
{
    // A limit below 1 is refused before it is used to size the buffer below, which needs one more
    // byte for the terminator.
    if (text == nullptr || key == nullptr || *key == '\0' || limit < 1) return false;
    // A plain substring search: a key found inside a longer one ("Mode:" in
    // "SnapMode:") is taken where it is found first.
    std::vector<char> out(static_cast<std::size_t>(limit) + 1);
    const char* at = GetProtocolValue(text, key, "\r\n", out.data(), limit + 1);
    if (at == nullptr) return false;
    value = out.data();
    // The search position moves past the value and the two characters of "\r\n", so repeated keys
    // are read in turn by passing next back in as text.
    if (next != nullptr) *next = at + value.size() + 2;
    return true;
}

// ===========================================================================
// Query and set-up

int CDecoderDevice::QueryFunc(afk_channel_s* channel, unsigned char* data, unsigned int length, void* marker,
                              void* record)
{
    // Reply callback of SysQueryInfo. It may run several times for one request, and each call
    // appends a block to the caller's buffer. The slots it writes through are local variables of
    // the waiting SysQueryInfo.
    auto* reply = static_cast<afk_reply_info_s*>(record);
    if (channel == nullptr || data == nullptr || reply == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param!");
        return -1;
    }
    // A reference to the waiter's own count, so the total carries over from one block to the next.
    int32_t& got = *reply->lengthSlot;
    if (reply->result != 0) {
        // The result slot is left at its initial -1 here, which SysQueryInfo reports as
        // NET_RETURN_DATA_ERROR once it wakes.
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000008, "Error device response code: %d", reply->result);
        // The refusal's text stays readable (its reason), within the buffer.
        if (got == 0 && reply->buffer != nullptr && reply->bufferSize > 0) {
            std::size_t n = std::min<std::size_t>(length, static_cast<std::size_t>(reply->bufferSize) - 1);
            std::memcpy(reply->buffer, data, n);
            reply->buffer[n] = '\0';
            got = static_cast<int32_t>(n);
        }
        if (reply->waitEvent != nullptr) SetEventEx(*reply->waitEvent);
        return -1;
    }
    // The comparison is strict to keep one byte for the terminator: with a 512-byte buffer and 500
    // bytes received, a block of 11 fits and one of 12 does not. The sum is made in long long so
    // that a large length cannot wrap it.
    if (static_cast<long long>(got) + length < reply->bufferSize) {
        std::memcpy(reply->buffer + got, data, length);
        got += static_cast<int32_t>(length);
        reply->buffer[got] = '\0';
        // A marker of -1 is taken as the last block. Until it comes the waiter is not woken, so a
        // reply in several blocks is not read half complete.
        if (reinterpret_cast<intptr_t>(marker) == -1) {
            *reply->resultSlot = 0;
            if (reply->waitEvent != nullptr) SetEventEx(*reply->waitEvent);
        }
        return 0;
    }
    // The waiter is woken at once with this error, without waiting for the remaining blocks.
    CORE_LOG(kSource, SDKLOG_ERROR, 0x90000004, "Insufficient recv buf. nBufLen=%d, datalen=%d, recvlen=%d",
             reply->bufferSize, static_cast<int>(length), got);
    *reply->resultSlot = static_cast<int32_t>(NET_INSUFFICIENT_RECV_BUFFER);
    if (reply->waitEvent != nullptr) SetEventEx(*reply->waitEvent);
    return -1;
}

// Sends one text request and blocks until QueryFunc signals or the wait fails. Returns 0 on a
// complete reply and an error code otherwise. The buffer is cleared first, so it reads as an empty
// text if nothing arrives, and returned gets the number of bytes stored without the terminator.
int CDecoderDevice::SysQueryInfo(afk_device_s* device, TextRequest type, void* param, char* buffer, int length,
                                 int* returned, int waitMs)
{
    if (device == nullptr || buffer == nullptr || length <= 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param(SysQueryInfo), Device:%p, OutBuffer:%p",
                 static_cast<void*>(device), static_cast<void*>(buffer));
        return static_cast<int>(NET_ILLEGAL_PARAM);
    }
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    if (returned != nullptr) *returned = 0;
    int32_t got = 0;
    // -1 stands for "no usable answer" and is tested after the wait; a callback that accepts the
    // reply overwrites it.
    int32_t result = -1;
    COSEvent event;
    CreateEventEx(event, true, false);
    afk_request_channel_param_s rec{};
    rec.fun = QueryFunc;
    rec.transactionId = static_cast<int32_t>(CManager::GetPacketSequence());
    rec.requestType = type;
    rec.requestInfo = param;
    rec.buffer = reinterpret_cast<unsigned char*>(buffer);
    rec.bufferSize = length;
    rec.waitEvent = &event;
    rec.resultSlot = &result;
    rec.lengthSlot = &got;
    int error = 0;
    afk_channel_s* ch = device->open_channel(device, ChannelKind::Request, &rec, &error);
    if (ch == nullptr) return static_cast<int>(openError(error));
    int w = WaitForDeviceAnswer(device, event, static_cast<unsigned>(waitMs));
    // The close must come before any return below: event, result and got live on this stack, and
    // QueryFunc writes to them.
    ch->close(ch);  // no callback runs after this
    // Set before the error checks, so the caller also learns how much arrived when the request
    // failed.
    if (returned != nullptr) *returned = got;
    if (w != 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x80000002, "Network error!");
        return static_cast<int>(NET_NETWORK_ERROR);
    }
    if (result == -1) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x80000015, "Return data error!");
        return static_cast<int>(NET_RETURN_DATA_ERROR);
    }
    return result;
}

// Reply callback of SysSetupInfo. The data is ignored, since the answer code alone decides.
int CDecoderDevice::SetupFunc(afk_channel_s* channel, unsigned char*, unsigned int, void*, void* record)
{
    auto* reply = static_cast<afk_reply_info_s*>(record);
    if (channel == nullptr || reply == nullptr) return -1;
    // Codes other than 0 and 1 leave the slot at -1, so SysSetupInfo returns NET_RETURN_DATA_ERROR
    // for them. The slot is written before the event is set, because the waiter reads it as soon
    // as it wakes.
    if (reply->result == 0 || reply->result == 1) *reply->resultSlot = reply->result;
    if (reply->waitEvent != nullptr) SetEventEx(*reply->waitEvent);
    return 0;
}

// Blocking counterpart of SysQueryInfo for settings: there is no reply buffer, and the return
// value is the device's 0 or 1, or an error code.
int CDecoderDevice::SysSetupInfo(afk_device_s* device, TextRequest type, void* param, int waitMs)
{
    if (device == nullptr) return static_cast<int>(NET_ILLEGAL_PARAM);
    int32_t result = -1;
    COSEvent event;
    CreateEventEx(event, true, false);
    afk_request_channel_param_s rec{};
    rec.fun = SetupFunc;
    rec.transactionId = static_cast<int32_t>(CManager::GetPacketSequence());
    rec.requestType = type;
    rec.requestInfo = param;
    rec.waitEvent = &event;
    rec.resultSlot = &result;
    int error = 0;
    afk_channel_s* ch = device->open_channel(device, ChannelKind::Request, &rec, &error);
    if (ch == nullptr) return static_cast<int>(openError(error));
    int w = WaitForDeviceAnswer(device, event, static_cast<unsigned>(waitMs));
    ch->close(ch);
    if (w != 0) return static_cast<int>(NET_NETWORK_ERROR);
    if (result == -1) return static_cast<int>(NET_RETURN_DATA_ERROR);
    // Raised after the channel is closed, so the event's handler runs with this request already
    // finished.
    if (result == 1) m_pManager->DeviceEvent(device, DeviceEvent::ConfigChanged, nullptr);
    return result;
}

// ===========================================================================
// Decoder queries

int CDecoderDevice::QueryDecoderInfo(afk_device_s* device, __DEV_DECODER_INFO* info, int waitMs, bool withLayouts)
{
    // Fills info from up to 66 requests: monitors, decoder channels, then a tip layout for each of
    // at most 64 channels. waitMs applies to each request, not to the whole call. A first request
    // that fails leaves the monitor fields zero and the work goes on; the return value is that of
    // the last request sent.
    if (device == nullptr || info == nullptr) return static_cast<int>(NET_ILLEGAL_PARAM);
    std::memset(info, 0, sizeof *info);
    char text[64] = {};
    device->get_info(device, DeviceInfo::DeviceTypeName, text);
    copyCut(info->szDecType, sizeof info->szDecType, text);
    std::vector<char> buf;
    try {
        buf.assign(4096, 0);
    } catch (...) {
        return static_cast<int>(NET_SYSTEM_ERROR);
    }
    int got = 0;
    int r = SysQueryInfo(device, TextRequest::TvConfigQuery, nullptr, buf.data(), 4096, &got, waitMs);
    std::string v;
    if (r >= 0 && got > 0) {
        const char* next = nullptr;
        if (!FindValue(buf.data(), "TvNum:", v, &next)) return static_cast<int>(NET_RETURN_DATA_ERROR);
        info->nMonitorNum = std::atoi(v.c_str());
        // Each announced monitor must have its "TVEnable:" line, even those beyond the 16 that
        // info can hold; a missing one fails the whole call.
        for (int i = 0; i < info->nMonitorNum; ++i) {
            if (!FindValue(next, "TVEnable:", v, &next)) return static_cast<int>(NET_RETURN_DATA_ERROR);
            if (i < 16) info->bMonitorEnable[i] = ::strcasecmp(v.c_str(), "True") == 0 ? 1 : 0;
        }
        // Split modes are read in a second pass from the start of the text. They are optional, and
        // the first missing line ends the pass. The index is tested before the search, so no 17th
        // entry is written.
        next = buf.data();
        for (int i = 0; i < 16 && FindValue(next, "TvSplitMode:", v, &next); ++i)
            info->szSplitMode[i] = static_cast<uint8_t>(std::atoi(v.c_str()));
    }
    got = 0;
    // The buffer is reused with a limit of 512. QueryFunc puts a terminator behind the new text,
    // so what is left of the longer first reply is not searched.
    r = SysQueryInfo(device, TextRequest::DecodeConfigQuery, nullptr, buf.data(), 512, &got, waitMs);
    if (r >= 0 && got > 0) {
        if (!FindValue(buf.data(), "ChannelNum:", v)) return static_cast<int>(NET_RETURN_DATA_ERROR);
        info->nEncoderNum = std::atoi(v.c_str());
        if (FindValue(buf.data(), "TVTipDisplay:", v)) info->bTVTipDisplay = ::strcasecmp(v.c_str(), "True") == 0;
        // The device object is given the count too, through a local copy of the type passed by
        // address.
        int32_t count = info->nEncoderNum;
        device->set_info(device, DeviceInfo::DecoderChannelCount, &count);
    }
    // A device that does not report tip display is not asked for layouts, which saves one round
    // trip per channel.
    if (!withLayouts || info->bTVTipDisplay == 0) return r;
    // 64 is the number of bits in the two 32-bit words of dwLayoutEnMask used below.
    int channels = std::min(info->nEncoderNum, 64);
    for (int i = 0; i < channels; ++i) {
        int32_t index = i;
        got = 0;
        // This request takes the address of the channel number, which stays valid because the call
        // blocks.
        r = SysQueryInfo(device, TextRequest::TipLayoutQuery, &index, buf.data(), 512, &got, waitMs);
        // A channel that does not answer is left as disabled and the others are still asked.
        if (r < 0 || got == 0) continue;
        if (!FindValue(buf.data(), "LayoutEnable:", v)) return static_cast<int>(NET_RETURN_DATA_ERROR);
        if (::strcasecmp(v.c_str(), "True") == 0) {
            // The byte array covers channels 0 to 47, the mask all 64. Channel 50 gets no byte,
            // only bit 18 of mask word 1 (50 / 32 = 1, 50 % 32 = 18).
            if (i < 48) info->byLayoutEnable[i] = 1;
            info->dwLayoutEnMask[i / 32] |= 1u << (i % 32);
        }
    }
    return r;
}

// Asks for one digital channel and copies each key it finds. Keys missing from the reply leave
// their fields at the zero set by the memset, so absent and zero look the same to the caller.
int CDecoderDevice::QueryDecEncoderInfo(afk_device_s* device, int channel, __DEV_ENCODER_INFO* info, int waitMs)
{
    if (device == nullptr || info == nullptr) return static_cast<int>(NET_ILLEGAL_PARAM);
    std::memset(info, 0, sizeof *info);
    char buf[512];
    int got = 0;
    // Here the channel number itself is passed in the pointer argument, not its address.
    int r = SysQueryInfo(device, TextRequest::DigitalChannelQuery, reinterpret_cast<void*>(static_cast<intptr_t>(channel)),
                         buf, sizeof buf, &got, waitMs);
    if (r < 0 || got == 0) return r;
    std::string v;
    // Compares without regard to case. It captures v by reference, so it tests whichever value was
    // read last and must be used right after its own FindValue.
    auto is = [&v](const char* word) { return ::strcasecmp(v.c_str(), word) == 0; };
    if (FindValue(buf, "IP:", v)) {
        // Both address fields are terminated texts: a 16-character address
        // filling the short field unterminated was read past it.
        copyCut(info->szDevIp, sizeof info->szDevIp, v);
        copyCut(info->szDevIpEx, sizeof info->szDevIpEx, v);
    }
    if (FindValue(buf, "Port:", v)) info->wDevPort = static_cast<uint16_t>(std::atoi(v.c_str()));
    if (FindValue(buf, "Enable:", v)) info->bDevChnEnable = is("True") ? 1 : 0;
    if (FindValue(buf, "DisChn:", v)) info->byEncoderID = static_cast<uint8_t>(std::atoi(v.c_str()));
    if (FindValue(buf, "UserName:", v)) copyCut(info->szDevUser, sizeof info->szDevUser, v);
    if (FindValue(buf, "PassWord:", v)) copyCut(info->szDevPwd, sizeof info->szDevPwd, v);
    if (FindValue(buf, "DstChn:", v)) info->nDevChannel = std::atoi(v.c_str());
    // An unknown word gives 0, the same as "main". The two choices below also fall back to 0.
    if (FindValue(buf, "DstPicType:", v))
        info->nStreamType = is("main") ? 0 : is("second") ? 1 : is("snap") ? 2 : is("second2") ? 3 : 0;
    if (FindValue(buf, "ServiceType:", v))
        info->byConnType = is("TCP") ? 0 : is("UDP") ? 1 : is("MCAST") ? 2 : is("AUTO") ? 255 : 0;
    if (FindValue(buf, "Mode:", v)) info->byWorkMode = is("Transmit") ? 1 : 0;
    if (FindValue(buf, "ServicePort:", v)) info->wListenPort = static_cast<uint16_t>(std::atoi(v.c_str()));
    if (FindValue(buf, "ProtoType:", v)) {
        info->dwProtoType = is("TalvoII")      ? 1
                            : is("TalvoXTJC")  ? 2
                            : is("TalvoKaveo") ? 3
                            : is("TalvoRtsp")  ? 4
                            : is("TS")         ? 5
                                               : 0;
    }
    // The null argument is there to reach the limit, which replaces the default for this value.
    if (FindValue(buf, "DeviceName:", v, nullptr, kLongValue)) copyCut(info->szDevName, sizeof info->szDevName, v);
    if (FindValue(buf, "VideoIn_Type:", v)) info->byVideoInType = is("HD") ? 1 : 0;
    if (FindValue(buf, "SnapMode:", v)) info->bySnapMode = static_cast<uint8_t>(std::atoi(v.c_str()));
    if (FindValue(buf, "ManuFactory:", v)) info->byManuFactory = TranslateIPCType(v.c_str());
    if (FindValue(buf, "DeviceType:", v)) info->byDeviceType = 0;
    if (FindValue(buf, "DecodePolicy:", v)) {
        static const char* const policies[] = {"LatencyLevel3", "LatencyLevel2", "LatencyLevel1", "MiddleLevel",
                                               "FluencyLevel3", "FluencyLevel2", "FluencyLevel1"};
        // The stored number is the position in the list plus one: "LatencyLevel3" gives 1,
        // "MiddleLevel" 4, "FluencyLevel1" 7. An unknown policy stays 0.
        for (int i = 0; i < 7; ++i) {
            if (is(policies[i])) info->byDecodePolicy = static_cast<uint8_t>(i + 1);
        }
    }
    if (FindValue(buf, "HttpPort:", v)) info->dwHttpPort = std::atoi(v.c_str());
    if (FindValue(buf, "RtspPort:", v)) info->dwRtspPort = std::atoi(v.c_str());
    if (FindValue(buf, "DstChnName:", v)) copyCut(info->szChnName, sizeof info->szChnName, v);
    return r;
}

// ===========================================================================
// Connect-id queries and the digital channel count

int CDecoderDevice::ConnectIdFunc(afk_channel_s* channel, unsigned char* data, unsigned int length, void*,
                                  void* record)
{
    // Reply callback of StartQueryConnetID. It fills the query object and takes no lock, so the
    // fields are meant to be read after the event is set.
    auto* reply = static_cast<afk_reply_info_s*>(record);
    if (channel == nullptr || data == nullptr || reply == nullptr || reply->userdata == nullptr) return -1;
    auto* q = static_cast<st_QueryConnectID_Info*>(reply->userdata);
    // A refusal wakes the waiter but leaves q->result as it was, which tells it apart from a
    // success, where 0 is stored.
    if (reply->result != 0) {
        SetEventEx(q->event);
        return -1;
    }
    if (length == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data), length);
    std::string v;
    afk_device_s* device = channel->get_device(channel);
    if (FindValue(text.c_str(), "IP:", v)) {
        if (v == "0.0.0.0" && device != nullptr) v = device->ip(device);
        copyCut(q->szIp, sizeof q->szIp, v);
    }
    if (FindValue(text.c_str(), "Port:", v)) {
        q->nPort = std::atoi(v.c_str());
        if (q->nPort == 0 && device != nullptr) q->nPort = device->port(device);
    }
    // Both spellings of the key are accepted, the longer one being tried first.
    if (FindValue(text.c_str(), "ConnectionID:", v) || FindValue(text.c_str(), "ConnectID:", v)) {
        int32_t top = 0;
        if (device != nullptr) device->get_info(device, DeviceInfo::ReloginCount, &top);
        // The low byte of the relogin count is merged into the top byte of the id, so ids from
        // different logins can differ even if the device repeats a number. Id 5 with count 2
        // becomes 0x02000005.
        q->nConnectId = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10)) |
                        (static_cast<uint32_t>(top & 0xFF) << 24);
    }
    // Result and event come last, after the fields they announce.
    q->result = 0;
    SetEventEx(q->event);
    return 0;
}

// Starts a connect-id request and returns without waiting. The returned query stays owned by
// m_lstQuery: the caller may wait on it but must give it back through StopQueryConnetID, not
// delete it. On failure it returns null and sets the last error.
st_QueryConnectID_Info* CDecoderDevice::StartQueryConnetID(afk_device_s* device, void* param, TextRequest type)
{
    if (device == nullptr) {
        CManager::SetLastError(NET_ILLEGAL_PARAM);
        return nullptr;
    }
    auto* q = new (std::nothrow) st_QueryConnectID_Info;
    if (q == nullptr) {
        CManager::SetLastError(NET_SYSTEM_ERROR);
        return nullptr;
    }
    q->device = device;
    CreateEventEx(q->event, true, false);
    afk_request_channel_param_s rec{};
    rec.fun = ConnectIdFunc;
    rec.userdata = q;
    rec.transactionId = static_cast<int32_t>(CManager::GetPacketSequence());
    rec.requestType = type;
    rec.requestInfo = param;
    rec.waitEvent = &q->event;
    rec.resultSlot = &q->result;
    int error = 0;
    q->channel = device->open_channel(device, ChannelKind::Request, &rec, &error);
    if (q->channel == nullptr) {
        delete q;
        CManager::SetLastError(openError(error));
        return nullptr;
    }
    // The lock covers only the insertion, so the channel is opened without it. A reply may arrive
    // before the query is listed, as ConnectIdFunc does not use the list.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lstQuery.push_back(q);
    return q;
}

// Releases a query. The channel is closed first because its callback writes to q and signals its
// event. Callers hold m_mutex and take the entry off the list themselves; the callbacks must
// therefore not lock m_mutex, or closing could wait on them forever.
void CDecoderDevice::EndQuery(st_QueryConnectID_Info* q)
{
    if (q->channel != nullptr) q->channel->close(q->channel);
    CloseEventEx(q->event);
    delete q;
}

int CDecoderDevice::StopQueryConnetID(st_QueryConnectID_Info* handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The handle is only compared with the listed pointers, so a null or already released one is
    // not dereferenced.
    auto it = std::find(m_lstQuery.begin(), m_lstQuery.end(), handle);
    if (it != m_lstQuery.end()) {
        EndQuery(*it);
        m_lstQuery.erase(it);
    }
    return -1;
}

// Ends all queries of one device, including channel-count queries, for which no handle was handed
// out.
int CDecoderDevice::CloseChannelOfDevice(afk_device_s* device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_lstQuery.begin(); it != m_lstQuery.end();) {
        if ((*it)->device == device) {
            EndQuery(*it);
            it = m_lstQuery.erase(it);
        } else {
            ++it;
        }
    }
    return 0;
}

// Ends all queries whatever their device. A second call, such as the destructor's after an
// explicit one, finds the list empty.
int CDecoderDevice::Uninit()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (st_QueryConnectID_Info* q : m_lstQuery) EndQuery(q);
    m_lstQuery.clear();
    return 0;
}

int CDecoderDevice::CountFunc(afk_channel_s* channel, unsigned char* data, unsigned int length, void*, void* user)
{
    auto* q = static_cast<st_QueryConnectID_Info*>(user);
    if (channel == nullptr || data == nullptr || length == 0 || q == nullptr) return 0;
    std::string text(reinterpret_cast<const char*>(data), length);
    std::string v;
    // A reply without the key counts as 0 channels.
    int32_t count = FindValue(text.c_str(), "ChannelNum:", v) ? std::atoi(v.c_str()) : 0;
    if (q->device != nullptr) q->device->set_info(q->device, DeviceInfo::DigitalChannelCount, &count);
    q->result = 0;
    SetEventEx(q->event);
    return 0;
}

// Failures here are silent: nothing is returned and the last error is not set, unlike in
// StartQueryConnetID.
void CDecoderDevice::GetDigitalChannelCountAsync(afk_device_s* device)
{
    if (device == nullptr) return;
    // The query is kept until its device goes (the channel is closed then,
    // answered or not), so no channel outlives the device's removal.
    auto* q = new (std::nothrow) st_QueryConnectID_Info;
    if (q == nullptr) return;
    q->device = device;
    CreateEventEx(q->event, true, false);
    afk_request_channel_param_s rec{};
    rec.fun = CountFunc;
    rec.userdata = q;
    rec.transactionId = static_cast<int32_t>(CManager::GetPacketSequence());
    rec.requestType = TextRequest::DecodeConfigQueryAgain;
    rec.waitEvent = &q->event;
    rec.resultSlot = &q->result;
    int error = 0;
    q->channel = device->open_channel(device, ChannelKind::Request, &rec, &error);
    // The query is not in the list yet, so it has to be freed here.
    if (q->channel == nullptr) {
        CloseEventEx(q->event);
        delete q;
        return;
    }
    // From here on the list owns the query, and CloseChannelOfDevice or Uninit releases it.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lstQuery.push_back(q);
}
