// The small requests that are not configuration blocks: system information
// by type, channel names (read and write), the record state of all
// channels, the device clock, the serial-port protocol lists, the device
// test request and the device attribute record.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/transport/platform/SdkConfigText.h"

using namespace devconfig;

namespace {

// The gaps are refused before anything is sent: 21 to 24, 38, 41 to 46, 48 to 100, and everything
// below 0 or above 102.
bool systemInfoTypeValid(int type)
{
    return (type >= 0 && type <= 20) || (type >= 25 && type <= 37) || type == 39 || type == 40 || type == 47 ||
           type == 101 || type == 102;
}

constexpr int kFixedNameSize = 32;   // a name of the fixed form
constexpr int kTextNameSize = 64;    // a slot of the text form
constexpr int kNameBufferMin = 512;  // the smallest name buffer, and the fixed write
constexpr int kNameBytesPerChannel = 66;
constexpr int kNameProbeWaitMs = 1000;  // the write's probe of the name form
constexpr int kChannelNameType = 10;  // configuration type of the name write
constexpr int32_t kTextNameForm = 1;  // form marker of a text reply
constexpr int32_t kTextFormFlag = 2;  // protocol feature bit of the text form
constexpr uint32_t kRecordMarkerRight = 1;
constexpr uint32_t kRecordMarkerUnsupported = 2;
constexpr int kRecordStreamMain = 1;    // the request code of the main stream
constexpr int kRecordStreamExtra = 14;  // and of the extra stream
constexpr int kTimeByte = 16;           // header bytes 16-21 carry the clock
constexpr int kYearBase = 2000;
constexpr int kRecordStatePauseMs = 200;
constexpr int kAttributeSize = 32;

}  // namespace

// --- system information --------------------------------------------------------------

int CDevConfig::QuerySystemInfoFunc(afk_channel_s*, unsigned char* body, unsigned int length, void* value,
                                    void* record)
{
    auto* rec = static_cast<receivedata_s*>(record);
    // Without a record there is no event to signal, so the callback can only decline the reply.
    if (rec == nullptr) return -1;
    if (rec->data == nullptr || rec->datalen == nullptr) {
        CONFIG_LOG(kTraceParam, "receivedata->data=%p, receivedata->datalen=%p", static_cast<void*>(rec->data),
                   static_cast<void*>(rec->datalen));
        // The result is set before the event, because the waiting call reads the record as soon as
        // it wakes.
        rec->result = code(NET_SYSTEM_ERROR);
        SetEventEx(rec->event);
        return -1;
    }
    // The copy below has no length test of its own and relies on this check having passed.
    if (!FitsOrRefuse(*rec, length)) return -1;
    rec->result = valueOf(value);
    // An empty reply is accepted here: the result is still taken from value and the waiter is
    // woken with nothing copied.
    if (length > 0 && body != nullptr) std::memcpy(rec->data, body, length);
    SetEventEx(rec->event);
    return 1;
}

// Checks the arguments, sends one search request answered by QuerySystemInfoFunc, and turns the
// reply's status into a return code. The returned length is cleared before the request, so a
// failure without a reply leaves 0 there.
int CDevConfig::QuerySystemInfo(afk_device_s* device, int type, char* buffer, int length, int* returned, int waitMs,
                                int param)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) {
        CONFIG_LOG(kTraceHandle, "Invalid login handle:%p", static_cast<void*>(device));
        return code(NET_INVALID_HANDLE);
    }
    if (buffer == nullptr || returned == nullptr) {
        CONFIG_LOG(kTraceParam, "Invalid prm, pSysInfoBuffer:%p, nSysInfolen:%p", static_cast<void*>(buffer),
                   static_cast<void*>(returned));
        return code(NET_ILLEGAL_PARAM);
    }
    if (!systemInfoTypeValid(type)) {
        CONFIG_LOG(kTraceParam, "Invalid prm, nSystemType:%d", type);
        return code(NET_ILLEGAL_PARAM);
    }
    *returned = 0;
    receivedata_s rec;
    const SyncOutcome o = RunSearch(
        device, {QuerySystemInfoFunc, SearchQuery::SystemInfo, type, param, buffer, length, returned, 0}, rec, waitMs);
    // The timeout is only logged here; the return code for it comes from Finish.
    if (o.end == SyncEnd::TimedOut)
        CONFIG_LOG(kTraceTimeout, "Protocol error it may result from network timeout");
    // Statuses below 1 pass through, so 0 is success and negative codes survive. Status 3 has its
    // own error, and other positive ones, such as 1 or 2, become NET_RETURN_DATA_ERROR.
    return Finish(o, rec, [](int32_t r) {
        if (r < 1) return static_cast<int>(r);
        if (r == 3) return code(kErrSystemInfoStatus3);
        return code(NET_RETURN_DATA_ERROR);
    });
}

// --- channel names ---------------------------------------------------------------------

int CDevConfig::QueryChannelNameFunc(afk_channel_s*, unsigned char* body, unsigned int length, void* value,
                                     void* record)
{
    auto* rec = static_cast<receivedata_s*>(record);
    // Unlike the system information callback, this one does not take an empty reply as an answer:
    // the event stays unset and the caller goes on waiting.
    if (rec == nullptr || body == nullptr || length == 0) return -1;
    if (rec->data == nullptr || rec->datalen == nullptr) {
        SetEventEx(rec->event);
        return -1;
    }
    if (!FitsOrRefuse(*rec, length)) return -1;
    // The value is the form marker by which QueryChannelName decides how to read the copied bytes.
    rec->result = valueOf(value);
    std::memcpy(rec->data, body, length);
    SetEventEx(rec->event);
    return 1;
}

// Reads the reply into a buffer of its own, then spreads the names over fixed slots in the
// caller's buffer. The form marker selects between "text", parsed by ParseChannelNameBuf, and
// "fixed", which is copied in 32-byte pieces.
int CDevConfig::QueryChannelName(afk_device_s* device, char* buffer, int length, int* count, int waitMs,
                                 int* nameLength)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (buffer == nullptr || count == nullptr || length < kNameBufferMin) return code(NET_ILLEGAL_PARAM);
    // The names are copied below without terminators, so this clearing is what ends a name shorter
    // than its slot.
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    *count = 0;
    // A negative count is treated as no channels, which keeps the size calculations below from
    // going negative.
    const int channels = std::max(device->channelcount(device), 0);
    std::vector<char> reply;
    try {
        // The reply buffer grows with the channel count but never falls below 512 bytes: 4
        // channels need 264 and get 512, while 16 channels get 1056.
        reply.assign(static_cast<std::size_t>(std::max(channels * kNameBytesPerChannel, kNameBufferMin)), 0);
    } catch (const std::bad_alloc&) {
        return code(NET_SYSTEM_ERROR);
    }
    int32_t got = 0;
    receivedata_s rec;
    const SyncOutcome o = RunSearch(device,
                                    {QueryChannelNameFunc, SearchQuery::ChannelNames, 0, 0, reply.data(),
                                     static_cast<int32_t>(reply.size()), &got, 0},
                                    rec, waitMs);
    // Without a signalled reply there is no form marker to read, so Finish alone decides the
    // result.
    if (o.end != SyncEnd::Signalled) return Finish(o, rec, nullptr);
    const int32_t form = rec.result;
    if (form < 0 && form != -1) return form;
    if (form == kTextNameForm) {
        // Remembers on the device object that it speaks the text form. SetupChannelName reads this
        // flag to choose how it sends names.
        int32_t flag = kTextFormFlag;
        device->set_info(device, DeviceInfo::QueryAbility, &flag);
        // One 64-byte slot per channel (none for a device without channels).
        std::vector<char> slots;
        try {
            slots.assign(static_cast<std::size_t>(channels) * kTextNameSize + 1, 0);
        } catch (const std::bad_alloc&) {
            return code(NET_SYSTEM_ERROR);
        }
        // The slots are parsed at 64 bytes whatever width the caller gets; the narrowing happens
        // in the copy below.
        const int n = ParseChannelNameBuf(reply.data(), got, slots.data(), channels * kTextNameSize);
        if (n < 0) return code(NET_RETURN_DATA_ERROR);
        // A caller that passes no nameLength cannot learn of wider slots, so it gets the 32-byte
        // layout and longer names are cut.
        const int slot = nameLength != nullptr ? kTextNameSize : kFixedNameSize;
        for (int i = 0; i < n; ++i) {
            // Copying stops at the last whole slot, yet count still reports the parsed number.
            // With 20 names, 32-byte slots and a 512-byte buffer, 16 names are copied and count is
            // 20.
            if ((i + 1) * slot > length) break;
            const char* name = slots.data() + static_cast<std::size_t>(i) * kTextNameSize;
            // A name that fills its slot has no terminator, so readers must limit themselves to
            // the slot width.
            std::memcpy(buffer + static_cast<std::size_t>(i) * slot, name,
                        std::min<std::size_t>(::strnlen(name, kTextNameSize), static_cast<std::size_t>(slot)));
        }
        *count = n;
        if (nameLength != nullptr) *nameLength = kTextNameSize;
        return 0;
    }
    if (form == 0) {
        // The count comes from the reply's length, not from the channel count: 512 bytes give 16
        // names, and a trailing piece under 32 bytes is ignored.
        const int n = got / kFixedNameSize;
        for (int i = 0; i < n && (i + 1) * kFixedNameSize <= length; ++i)
            std::memcpy(buffer + i * kFixedNameSize, reply.data() + i * kFixedNameSize, kFixedNameSize);
        *count = n;
        if (nameLength != nullptr) *nameLength = kFixedNameSize;
        return 0;
    }
    // An unknown form marker.
    return -1;
}

// Sends the names in the form the device is known to use. The names are read as an array of equal
// slots, nameLength bytes wide, or 32 when nameLength is 0.
int CDevConfig::SetupChannelName(afk_device_s* device, const char* names, int length, bool probe, int nameLength)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    // The 512-byte minimum matters to the fixed form, which reads exactly that much from names.
    if (names == nullptr || length < kNameBufferMin || nameLength < 0 || nameLength > kTextNameSize)
        return code(NET_ILLEGAL_PARAM);
    const int slot = nameLength == 0 ? kFixedNameSize : nameLength;
    // The query runs for its side effect: a text reply sets the flag read just below. Its names
    // and its result are dropped, so a failed probe leaves the form as already known.
    if (probe) {
        std::vector<char> scratch(kNameBufferMin, 0);
        int n = 0;
        QueryChannelName(device, scratch.data(), kNameBufferMin, &n, kNameProbeWaitMs);
    }
    // Starts at 0, so the fixed form is used if get_info leaves it unwritten.
    int32_t flags = 0;
    device->get_info(device, DeviceInfo::QueryAbility, &flags);
    std::string text;
    if ((flags & kTextFormFlag) != 0) {
        const int channels = std::max(device->channelcount(device), 0);
        // Stops at the last slot that lies wholly inside the caller's buffer, even when the device
        // has more channels.
        for (int i = 0; i < channels && (i + 1) * slot <= length; ++i) {
            const char* name = names + static_cast<std::size_t>(i) * slot;
            text.append(name, ::strnlen(name, static_cast<std::size_t>(std::min(slot, kTextNameSize))));
            text += "&&";
        }
        // Removes the separator after the last name, so "A" and "B" go out as "A&&B". A single
        // empty name leaves nothing and is refused, while empty names among several keep their
        // position through the separators.
        if (text.size() >= 2) text.resize(text.size() - 2);
        if (text.empty()) return code(NET_ILLEGAL_PARAM);
    } else {
        // Sixteen 32-byte names: the first 512 bytes of the caller's names,
        // whatever their slot width.
        text.assign(names, static_cast<std::size_t>(kNameBufferMin));
    }
    // The length passed is that of the text itself, without a terminator.
    return SetupConfig(device, kChannelNameType, 0, text.data(), static_cast<int>(text.size()));
}

// --- record state -------------------------------------------------------------------------

int CDevConfig::QueryRecordStateFunc(afk_channel_s*, unsigned char* body, unsigned int length, void* value,
                                     void* record)
{
    receivedata_s* rec = BufferedRecord(record);
    if (rec == nullptr) return -1;
    rec->result = 0;
    // The channel hands the reply's header bytes 15-18 (the refusal marker).
    const uint32_t marker = value != nullptr ? getU32(static_cast<const unsigned char*>(value)) : 0;
    // A refusal travels as a trace code in the result, to be translated by QueryRecordState. An
    // empty reply with marker 0 counts as unsupported, while any other marker with a body keeps
    // the result at 0.
    if (marker == kRecordMarkerRight) rec->result = static_cast<int32_t>(kTraceRecordRight);
    else if (marker == kRecordMarkerUnsupported || (marker == 0 && length == 0))
        rec->result = static_cast<int32_t>(kTraceRecordUnsupported);
    // The marker is stored before this check, and the body of a refused query is still copied if
    // it fits.
    if (!FitsOrRefuse(*rec, length)) return -1;
    if (length > 0 && body != nullptr) std::memcpy(rec->data, body, length);
    SetEventEx(rec->event);
    return 1;
}

// Builds the search parameters itself because it also has to set alarmFlag. Any non-zero stream
// means the extra stream, which is request code 14 with the flag at 1; zero means code 1 with the
// flag at 0.
int CDevConfig::QueryRecordState(afk_device_s* device, char* buffer, int length, int* returned, int waitMs,
                                 int stream)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (buffer == nullptr || returned == nullptr) return code(NET_ILLEGAL_PARAM);
    *returned = 0;
    afk_search_channel_param_s p{};
    p.fun = QueryRecordStateFunc;
    p.queryType = SearchQuery::Alarm;
    p.alarmFlag = stream != 0 ? 1 : 0;
    p.subtype = stream != 0 ? kRecordStreamExtra : kRecordStreamMain;
    receivedata_s rec;
    rec.data = buffer;
    rec.maxlen = length;
    rec.datalen = returned;
    // Preset to -1 so that a record no callback has filled cannot pass for success.
    rec.result = -1;
    const SyncOutcome o = RunSync(device, ChannelKind::Search, &p, &p.userdata, rec, waitMs);
    // The two refusal markers are tested first, since they are trace codes and must not leave as
    // return codes. They also set the host's last error, which the other branches do not.
    return Finish(o, rec, [&](int32_t r) {
        if (r == static_cast<int32_t>(kTraceRecordRight)) {
            CONFIG_LOG(kTraceRecordRight, "Failed to query record state, auth is not permitted!");
            m_host->SetLastError(NET_NOT_AUTHORIZED);
            return code(NET_NOT_AUTHORIZED);
        }
        if (r == static_cast<int32_t>(kTraceRecordUnsupported)) {
            CONFIG_LOG(kTraceRecordUnsupported, "Failed to query record state, device not support!");
            m_host->SetLastError(kErrRecordUnsupported);
            return code(kErrRecordUnsupported);
        }
        if (r == -1) return code(NET_RETURN_DATA_ERROR);
        // Other negative results pass through, and the rest become 0.
        return r < 0 ? static_cast<int>(r) : 0;
    });
}

// Opens a configuration channel with no callback and closes it at once, so a result of 0 says the
// channel opened, not that the device applied the states.
int CDevConfig::SetupRecordState(afk_device_s* device, const char* data, int length, int stream)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (data == nullptr || length < 0) return code(NET_ILLEGAL_PARAM);
    afk_config_channel_param_s p{};
    p.kind = ConfigKind::RecordState;
    p.data = reinterpret_cast<const unsigned char*>(data);
    p.dataLength = length;
    p.recordStateWord = stream;
    int error = 0;
    int result = 0;
    afk_channel_s* channel = device->open_channel(device, ChannelKind::Config, &p, &error);
    // The error from open_channel is preferred; the general code stands in when it left 0.
    if (channel == nullptr) result = error != 0 ? error : code(NET_OPEN_CHANNEL_ERROR);
    else channel->close(channel);
    // The device takes the states without an answer; give it time before
    // the next request.
    std::this_thread::sleep_for(std::chrono::milliseconds(kRecordStatePauseMs));
    // The pause above is taken even after a failed open, so every call that passes the argument
    // checks lasts at least 200 ms.
    return result;
}

// --- device time -------------------------------------------------------------------------

int CDevConfig::QueryTimeFunc(afk_channel_s*, unsigned char* packet, unsigned int length, void*, void* record)
{
    auto* rec = static_cast<receivedata_s*>(record);
    if (rec == nullptr) return -1;
    // This callback gets the packet with its header, and the length test ensures the clock bytes
    // are there. A packet that fails it still wakes the waiter, but without setting a result.
    if (rec->data == nullptr || packet == nullptr || length < static_cast<unsigned>(kConfigHeaderSize)) {
        SetEventEx(rec->event);
        return -1;
    }
    // The record's data must point to a whole NET_TIME, as QueryDeviceTime arranges; no size is
    // compared here.
    auto* t = reinterpret_cast<NET_TIME*>(rec->data);
    const unsigned char* h = packet + kTimeByte;
    // The year travels as one byte counted from 2000: the bytes 24, 3, 15 give 15 March 2024, and
    // the highest year that can be expressed is 2255.
    t->dwYear = static_cast<uint32_t>(h[0] + kYearBase);
    t->dwMonth = h[1];
    t->dwDay = h[2];
    t->dwHour = h[3];
    t->dwMinute = h[4];
    t->dwSecond = h[5];
    rec->result = 0;
    SetEventEx(rec->event);
    return 1;
}

int CDevConfig::QueryDeviceTime(afk_device_s* device, NET_TIME* out, int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (out == nullptr) return code(NET_ILLEGAL_PARAM);
    // The callback fills this local record, so the caller's is never left half written.
    NET_TIME got{};
    receivedata_s rec;
    const SyncOutcome o = RunSearch(
        device, {QueryTimeFunc, SearchQuery::DeviceTime, 0, 0, reinterpret_cast<char*>(&got), sizeof got, nullptr, 0},
        rec, waitMs);
    const int r = Finish(o, rec, [](int32_t v) { return v == -1 ? code(NET_RETURN_DATA_ERROR) : 0; });
    // Both conditions are needed: the caller's time changes only when a reply arrived and was
    // accepted, and otherwise it keeps its old content.
    if (r == 0 && o.end == SyncEnd::Signalled) *out = got;
    return r;
}

// The arrival of a reply is itself the confirmation; its content is not looked at.
int CDevConfig::SetupTimeFunc(afk_channel_s*, unsigned char*, unsigned int, void*, void* record)
{
    auto* rec = static_cast<receivedata_s*>(record);
    if (rec == nullptr) return -1;
    rec->result = 0;
    SetEventEx(rec->event);
    return 1;
}

int CDevConfig::SetupDeviceTime(afk_device_s* device, const NET_TIME* in, int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (in == nullptr) return code(NET_ILLEGAL_PARAM);
    // A zero or negative wait is replaced by the host's default, so the call does not turn into
    // one that sends without waiting.
    if (waitMs <= 0) waitMs = m_host->DefaultWaitMs();
    afk_config_channel_param_s p{};
    p.fun = SetupTimeFunc;
    p.kind = ConfigKind::DeviceTime;
    // The order year, month, day, hour, minute, second is the one deviceTime is filled in. The
    // year goes in full, without subtracting 2000 as the query's reply does.
    const uint32_t fields[6] = {in->dwYear, in->dwMonth, in->dwDay, in->dwHour, in->dwMinute, in->dwSecond};
    for (int i = 0; i < 6; ++i) p.deviceTime[i] = static_cast<int32_t>(fields[i]);
    receivedata_s rec;
    // SetupTimeFunc changes this to 0; a remaining -1 is reported as a data error.
    rec.result = -1;
    const SyncOutcome o = RunSync(device, ChannelKind::Config, &p, &p.userdata, rec, waitMs);
    return Finish(o, rec, [](int32_t v) { return v == -1 ? code(NET_RETURN_DATA_ERROR) : 0; });
}

// --- protocol lists ---------------------------------------------------------------------------

int CDevConfig::QueryProtocolFunc(afk_channel_s*, unsigned char* body, unsigned int length, void* value,
                                  void* record)
{
    receivedata_s* rec = BufferedRecord(record);
    if (rec == nullptr) return -1;
    const int64_t kind = rec->extra[0];
    // For kind 1 the reply's value is put in front of the body as a 4-byte number, so a body of
    // 100 bytes is reported as 104.
    const uint32_t prefix = kind == 1 ? 4u : 0u;
    // A reply that does not fit leaves the result at -1.
    rec->result = -1;
    *rec->datalen = static_cast<int32_t>(length + prefix);
    // The full length has already been stored at this point, so a caller whose buffer is too small
    // can read from it how much was needed.
    if (length + prefix > static_cast<uint32_t>(rec->maxlen)) {
        SetEventEx(rec->event);
        return -1;
    }
    if (prefix != 0) putU32(reinterpret_cast<unsigned char*>(rec->data), static_cast<uint32_t>(valueOf(value)));
    if (length > 0 && body != nullptr) std::memcpy(rec->data + prefix, body, length);
    rec->result = 0;
    SetEventEx(rec->event);
    return 1;
}

int CDevConfig::QueryComProtocol(afk_device_s* device, int kind, char* buffer, int length, int* returned, int waitMs,
                                 int index)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (buffer == nullptr || returned == nullptr) return code(NET_ILLEGAL_PARAM);
    // Indexed directly by kind, so the order and number of entries must match the 0 to 2 range
    // check that follows.
    static constexpr SearchQuery kQueries[] = {SearchQuery::Protocol, SearchQuery::Protocol1, SearchQuery::Protocol2};
    if (kind < 0 || kind > 2) return code(NET_ILLEGAL_PARAM);
    *returned = 0;
    receivedata_s rec;
    const SyncOutcome o = RunSearch(
        device, {QueryProtocolFunc, kQueries[kind], 0, index, buffer, length, returned, kind}, rec, waitMs);
    return Finish(o, rec, [](int32_t r) { return r == -1 ? code(NET_RETURN_DATA_ERROR) : 0; });
}

// --- test request ----------------------------------------------------------------------------

int CDevConfig::QueryEffectiveFunc(afk_channel_s*, unsigned char* packet, unsigned int length, void* value,
                                   void* record)
{
    // Wakes the waiter whenever there is a record, even if the packet was not taken. The preset -1
    // then tells QueryTestFunInfo that nothing was stored.
    auto* rec = static_cast<receivedata_s*>(record);
    if (rec == nullptr) return -1;
    // A packet that does not fit is not copied and leaves the result at -1.
    if (rec->data != nullptr && rec->datalen != nullptr && packet != nullptr &&
        length <= static_cast<uint32_t>(rec->maxlen)) {
        std::memcpy(rec->data, packet, length);
        *rec->datalen = static_cast<int32_t>(length);
        rec->result = valueOf(value);
    }
    SetEventEx(rec->event);
    return 1;
}

int CDevConfig::QueryTestFunInfo(afk_device_s* device, int kind, char* buffer, int length, int* returned,
                                 const unsigned char* payload, int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (buffer == nullptr || returned == nullptr || kind < 1 || kind > 4) return code(NET_ILLEGAL_PARAM);
    // Kinds 3 and 4 carry data to the device, so they are refused without a payload.
    if ((kind == 3 || kind == 4) && payload == nullptr) return code(NET_ILLEGAL_PARAM);
    *returned = 0;
    afk_search_channel_param_s p{};
    p.fun = QueryEffectiveFunc;
    p.queryType = SearchQuery::TestFunction;
    p.subtype = kind;
    // A payload given with kind 1 or 2 is ignored. Only the pointer is stored, so the bytes must
    // stay valid during the request.
    p.testData = kind >= 3 ? payload : nullptr;
    receivedata_s rec;
    rec.data = buffer;
    rec.maxlen = length;
    rec.datalen = returned;
    rec.result = -1;
    const SyncOutcome o = RunSync(device, ChannelKind::Search, &p, &p.userdata, rec, waitMs);
    // Every result other than -1 reaches the caller unchanged, positive ones included.
    return Finish(o, rec, [](int32_t r) { return r == -1 ? code(NET_RETURN_DATA_ERROR) : static_cast<int>(r); });
}

// --- attribute -----------------------------------------------------------------------------

int CDevConfig::QueryAttribute(afk_device_s* device, tagafk_dev_attribute_s& out, int waitMs)
{
    if (device == nullptr) return code(NET_ILLEGAL_PARAM);
    if (!m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    // Asks the device object for a record kept from an earlier call, so that the network is used
    // only until the first full reply.
    tagafk_dev_attribute_s kept{};
    device->get_info(device, DeviceInfo::Attribute, &kept);
    if (kept.iValid == 1) {
        out = kept;
        return 0;
    }
    unsigned char reply[kAttributeSize] = {};
    int got = 0;
    // Type 1 of the system information supplies the attribute bytes. On any failure below, out is
    // left untouched.
    const int r = QuerySystemInfo(device, 1, reinterpret_cast<char*>(reply), sizeof reply, &got, waitMs);
    if (r < 0) return r;
    // A short reply is refused: marking the record filled from it kept
    // counts that the device never sent for the life of the device object.
    if (got < kAttributeSize) return code(NET_RETURN_DATA_ERROR);
    // Set only after the length check, because iValid at 1 makes later calls return the kept
    // record without asking again.
    kept.iValid = 1;
    kept.nValue30 = reply[30];
    kept.nAlarmInCount = reply[4];
    kept.nAlarmOutCount = reply[5];
    kept.byValue26 = reply[26];
    kept.byValue27 = reply[27];
    // Stores the record on the device object, where the get_info call above finds it next time.
    device->set_info(device, DeviceInfo::Attribute, &kept);
    out = kept;
    return 0;
}
