// The states of a device's alarm ports: alarm inputs and outputs, the
// decoder's alarm outputs and the trigger mode of the alarm outputs, read
// through the query channel and set through the configuration channel (or,
// on devices of more than 20 ports, one control request).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"

using namespace devconfig;

namespace {

constexpr int kPacketPorts = 20;        // ports a per-port command has room for
constexpr int kTriggerModes = 16;       // outputs of the trigger-mode record
constexpr int kTextPortsLimit = 512;    // record bytes of one control request
constexpr int kControlTextSize = 1024;
constexpr int kAbilityWaitMs = 1000;
// Counted in bytes: IOControl divides it by the record size to get the number of modes it reads.
constexpr int kModeReadSize = 512;
constexpr int32_t kRepliedStates = 0;   // callback value of an alarm-state reply
constexpr int32_t kRepliedModes = 1;    // and of a trigger-mode reply
// The control request of the text form.
constexpr int32_t kControlAlarmText = 4;
constexpr int32_t kControlTextKind = 2;
constexpr int32_t kControlTextValue = 1;

// Device trigger-mode bytes as the caller reads them.
uint16_t modeOfDevice(uint8_t v) { return v == 0 ? 1 : v == 2 ? 0 : 2; }

// The trigger-mode ability (ability type 305): its four-byte answer, 1 when
// the device supports the trigger mode (an answer that could not be had is
// 0).
int triggerAbility(CDevConfig& config, afk_device_s* device)
{
    // Zeroed first because the call's result is dropped: when nothing is written the value stays
    // 0, which both callers (they test for less than 1) treat as unsupported.
    char answer[4] = {};
    int got = 0;
    config.GetDevFunctionInfo(device, ABILITY_TRIGGER_MODE, answer, sizeof answer, &got, kAbilityWaitMs);
    return static_cast<int32_t>(getU32(reinterpret_cast<unsigned char*>(answer)));
}

}  // namespace

// Takes one reply for the query waiting in QueryIOControlState. Both reply forms are brought down
// to a count and a run of state bytes, which are then checked against the room in the record and
// copied. The result becomes 0 only after every check has passed; a failed check signals the event
// with the result untouched, so the waiter wakes and sees a failure.
int CDevConfig::QueryIOControlStateFunc(afk_channel_s*, unsigned char* body, unsigned int length, void* value,
                                        void* record)
{
    auto* rec = static_cast<receivedata_s*>(record);
    if (rec == nullptr) return -1;
    if (body == nullptr) {
        SetEventEx(rec->event);
        return -1;
    }
    const int32_t form = valueOf(value);
    // A reply of another kind is passed over without signalling the event, so the query goes on
    // waiting for its own.
    if (form != kRepliedStates && form != kRepliedModes) return 1;
    uint32_t count = 0;
    const unsigned char* states = nullptr;
    uint8_t flag = 0;
    if (form == kRepliedStates) {
        // The length must cover the whole structure before its fields are read through the cast
        // below.
        if (length < sizeof(afk_alarm_info_s)) {
            SetEventEx(rec->event);
            return -1;
        }
        const auto* info = reinterpret_cast<const afk_alarm_info_s*>(body);
        count = info->count;
        states = info->entries;
        flag = info->second;
    } else {
        // The count byte must be there before it is read; this also keeps length - 1 below from
        // wrapping.
        if (length < 1) {
            SetEventEx(rec->event);
            return -1;
        }
        // The first byte announces the count and one byte per output follows. The count is held to
        // the bytes that arrived: an announced 16 in a 9-byte body gives 8.
        count = std::min<uint32_t>(body[0], length - 1);
        states = body + 1;
    }
    // A null data pointer asks for the count alone, so the room is checked only when there is a
    // buffer. A reply with more ports than the buffer holds is refused whole, not cut.
    if (rec->datalen == nullptr || (rec->data != nullptr && count > static_cast<uint32_t>(rec->maxlen))) {
        SetEventEx(rec->event);
        return -1;
    }
    *rec->datalen = static_cast<int32_t>(count);
    // Only the alarm-state form carries this flag; QueryIOControlState returns it when called
    // without a buffer.
    if (form == kRepliedStates) rec->extra[1] = flag;
    if (rec->data != nullptr && count > 0 && states != nullptr) std::memcpy(rec->data, states, count);
    // Set before the event is signalled, since the waiter reads it as soon as it wakes.
    rec->result = 0;
    SetEventEx(rec->event);
    return 1;
}

// Reads one state byte per port into a work buffer, then widens the bytes into the caller's
// records. With a null buffer only the count is stored, and for alarm inputs and outputs the
// return value is the reply's flag instead of 0. The caller's buffer is written only after the
// reply has been accepted.
int CDevConfig::QueryIOControlState(afk_device_s* device, int kind, void* buffer, int size, int* count, int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    // The count is stored on every reply: a call without it is refused.
    if (count == nullptr) return code(NET_ILLEGAL_PARAM);
    SearchQuery query{};
    int recordSize = 0;
    switch (kind) {
    case QX_ALARM_TRIGGER_MODE: {
        // Asked before the query goes out, so a device without the ability is never sent the
        // trigger-mode request.
        if (triggerAbility(*this, device) < 1) return code(NET_UNSUPPORTED);
        query = SearchQuery::AlarmTriggerModes;
        recordSize = sizeof(QX_TRIGGER_MODE_CONTROL);
        break;
    }
    case QX_ALARMINPUT: query = SearchQuery::AlarmInputs; recordSize = sizeof(QX_ALARM_CONTROL); break;
    case QX_ALARMOUTPUT: query = SearchQuery::AlarmOutputs; recordSize = sizeof(QX_ALARM_CONTROL); break;
    default: return code(NET_ILLEGAL_PARAM);
    }
    std::vector<unsigned char> work;
    int n = 0;
    if (buffer != nullptr) {
        // A negative size would turn into a huge element count in the cast below.
        if (size < 0) return code(NET_SYSTEM_ERROR);
        // Only whole records count; bytes left over at the end of the buffer are not written.
        n = size / recordSize;
        try {
            work.assign(static_cast<std::size_t>(n), 0);
        } catch (const std::bad_alloc&) {
            // Running out of memory becomes an error code here, so the exception does not reach
            // the caller.
            return code(NET_SYSTEM_ERROR);
        }
    }
    // The callback writes into this count, the record and the work buffer by address, so all three
    // have to outlive the search.
    int32_t reported = 0;
    receivedata_s rec;
    char* into = buffer != nullptr ? reinterpret_cast<char*>(work.data()) : nullptr;
    const SyncOutcome o =
        RunSearch(device, {QueryIOControlStateFunc, query, 0, 0, into, n, &reported, 0}, rec, waitMs);
    // Without a wait there is no reply to hand over: the caller's count and buffer stay as they
    // were.
    if (o.end == SyncEnd::NoWait) return 0;
    const int r = Finish(o, rec, [](int32_t v) { return v == -1 ? code(NET_RETURN_DATA_ERROR) : 0; });
    if (r < 0) return r;
    *count = reported;
    // This also keeps the loop below from writing through a null buffer.
    if (buffer == nullptr) return kind == QX_ALARM_TRIGGER_MODE ? 0 : static_cast<int>(rec.extra[1]);
    // Every record that fits is written, not just the reported ones. With room for 20 and 8
    // reported, records 0 to 7 carry device states and 8 to 19 carry 0.
    for (int i = 0; i < n; ++i) {
        // Ports the device did not report carry state 0.
        const bool known = i < reported;
        if (kind == QX_ALARM_TRIGGER_MODE) {
            auto* out = static_cast<QX_TRIGGER_MODE_CONTROL*>(buffer) + i;
            out->wIndex = static_cast<uint16_t>(i);
            // Mode 0 is ambiguous by itself: device byte 2 also translates to 0. Only the stored
            // count tells a reported output from one that was not.
            out->wMode = known ? modeOfDevice(work[static_cast<std::size_t>(i)]) : 0;
        } else {
            auto* out = static_cast<QX_ALARM_CONTROL*>(buffer) + i;
            out->wIndex = static_cast<uint16_t>(i);
            out->wState = known ? work[static_cast<std::size_t>(i)] : 0;
        }
    }
    return 0;
}

namespace {

// Opens a configuration channel with `p`, which sends the request, and
// closes it at once: 0 or the device layer's code.
int sendWrite(afk_device_s* device, afk_config_channel_param_s& p)
{
    int error = 0;
    afk_channel_s* channel = device->open_channel(device, ChannelKind::Config, &p, &error);
    // The device layer's own code goes first; the general one is used when the channel failed to
    // open without giving a code.
    if (channel == nullptr) return error != 0 ? error : code(NET_OPEN_CHANNEL_ERROR);
    channel->close(channel);
    return 0;
}

// The device layer's record of each write.
void packInto(afk_config_channel_param_s& p, const afk_alarm_control_info_s& info)
{
    p.kind = ConfigKind::AlarmOutput;
    // Type in the low 32 bits, port index in the high 32. Type 2 with index 5 packs to
    // 0x0000000500000002.
    p.alarmOutput = static_cast<uint64_t>(info.type) | (static_cast<uint64_t>(static_cast<uint32_t>(info.index)) << 32);
    p.alarmOutputState = info.state;
}
void packInto(afk_config_channel_param_s& p, const afk_decoder_alarm_info_s& info)
{
    p.kind = ConfigKind::DecoderAlarm;
    // Decoder in bits 0 to 31, alarm output from bit 32, state in bits 48 to 55. Decoder 1, output
    // 3, state 1 packs to 0x0001000300000001. IOControl lets through only outputs below 20, so the
    // output never reaches the state bits.
    p.decoderAlarm = static_cast<uint32_t>(info.decoder) | (static_cast<uint64_t>(info.alarm) << 32) |
                     (static_cast<uint64_t>(info.state & 0xFF) << 48);
}
// This record carries the whole table of modes, not a single output, so whoever fills it must
// supply the modes that are not meant to change too.
void packInto(afk_config_channel_param_s& p, const afk_alarm_trriger_mode_s& info)
{
    p.kind = ConfigKind::AlarmTriggerModes;
    p.triggerByte = info.count;
    std::memcpy(p.triggerModes, info.modes, sizeof p.triggerModes);
}

}  // namespace

// Sends one configuration write per record. `kept` is the caller's result so far and comes back
// unchanged when no write fails. A failing write does not stop the rest, so some ports may have
// been set even though an error is returned.
int CDevConfig::SendWritePerPort(afk_device_s* device, int kind, const QX_ALARM_CONTROL* records, int count, int ports,
                                 int kept)
{
    if (count > ports) return code(NET_ILLEGAL_PARAM);
    // The command has room for ports 0 to 19 only.
    for (int i = 0; i < count; ++i) {
        // All indexes are checked before the first write, so a list with one bad port changes
        // nothing on the device.
        if (records[i].wIndex >= kPacketPorts) return code(NET_ILLEGAL_PARAM);
    }
    for (int i = 0; i < count; ++i) {
        // Any state other than 0 is sent as 1 here, while the text form in IOControl sends the
        // number as given.
        const afk_alarm_control_info_s info{static_cast<uint8_t>(kind), records[i].wIndex,
                                            static_cast<uint8_t>(records[i].wState != 0 ? 1 : 0)};
        afk_config_channel_param_s p{};
        packInto(p, info);
        const int r = sendWrite(device, p);
        // When several writes fail, the last failure is the one returned.
        if (r < 0) kept = r;
    }
    return kept;
}

// Sets ports by kind. Inputs and outputs go out as one write per port or as a single text request,
// depending on the port count; decoder outputs are one write per record; trigger modes are read,
// changed and written back as a whole table.
int CDevConfig::IOControl(afk_device_s* device, int kind, void* records, int size, int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (records == nullptr || size < 1) return code(NET_ILLEGAL_PARAM);
    switch (kind) {
    case QX_ALARMINPUT:
    case QX_ALARMOUTPUT:
    case QX_ALARMOUTPUT_SECOND: {
        const bool inputs = kind == QX_ALARMINPUT;
        // The counts the device object holds are the fallback; a successful attribute query just
        // below replaces them.
        int ports = inputs ? device->alarminputcount(device) : device->alarmoutputcount(device);
        tagafk_dev_attribute_s attribute{};
        const int kept = QueryAttribute(device, attribute, waitMs);
        if (kept >= 0) ports = inputs ? attribute.nAlarmInCount : attribute.nAlarmOutCount;
        const auto* controls = static_cast<const QX_ALARM_CONTROL*>(records);
        const int count = size / static_cast<int>(sizeof(QX_ALARM_CONTROL));
        // The port count decides the form, not the number of records: one record for a 16-port
        // device takes the per-port command, the same record for a 32-port device the text
        // request.
        if (ports <= kPacketPorts) return SendWritePerPort(device, kind, controls, count, ports, kept);
        if (size > kTextPortsLimit || count > ports) return code(NET_ILLEGAL_PARAM);
        std::string text;
        for (int i = 0; i < count; ++i) {
            if (!text.empty()) text += "&&";
            // Each record becomes index:state, joined by a double ampersand. Port 0 on and port 3
            // off give "0:1&&3:0".
            text += std::to_string(controls[i].wIndex) + ":" + std::to_string(controls[i].wState);
        }
        // The text is cut to its 1024-byte buffer.
        text.resize(std::min<std::size_t>(text.size(), kControlTextSize - 1));
        afk_control_channel_param_s p{};
        p.type = kControlAlarmText;
        p.kind = kControlTextKind;
        p.p1 = kControlTextValue;
        p.p2 = ports;
        // A borrowed pointer: the string must stay alive and unchanged until the channel has been
        // closed.
        p.text = text.c_str();
        int error = 0;
        afk_channel_s* channel = device->open_channel(device, ChannelKind::Control, &p, &error);
        if (channel == nullptr) return error != 0 ? error : code(NET_OPEN_CHANNEL_ERROR);
        channel->close(channel);
        return kept;
    }
    case QX_DECODER_ALARMOUT: {
        // Less than one record: nothing to send.
        if (size < static_cast<int>(sizeof(QX_DECODER_ALARM_CONTROL))) return 0;
        const auto* controls = static_cast<const QX_DECODER_ALARM_CONTROL*>(records);
        const int count = size / static_cast<int>(sizeof(QX_DECODER_ALARM_CONTROL));
        for (int i = 0; i < count; ++i) {
            // Checked for the whole list first, so a bad index is refused before anything has been
            // sent.
            if (controls[i].wIndex >= kPacketPorts) return code(NET_ILLEGAL_PARAM);
        }
        int result = 0;
        for (int i = 0; i < count; ++i) {
            const afk_decoder_alarm_info_s info{controls[i].nDecoder, controls[i].wIndex, controls[i].wState};
            afk_config_channel_param_s p{};
            packInto(p, info);
            const int r = sendWrite(device, p);
            // The remaining records are still sent after a failure, and the last failure is
            // returned.
            if (r < 0) result = r;
        }
        return result;
    }
    case QX_ALARM_TRIGGER_MODE: {
        if (triggerAbility(*this, device) < 1) return code(NET_UNSUPPORTED);
        const auto* controls = static_cast<const QX_TRIGGER_MODE_CONTROL*>(records);
        const int count = size / static_cast<int>(sizeof(QX_TRIGGER_MODE_CONTROL));
        for (int i = 0; i < count; ++i) {
            // The index is used as a subscript into the 16 modes further down, so this check keeps
            // that write inside the array.
            if (controls[i].wIndex >= kTriggerModes) return code(NET_ILLEGAL_PARAM);
        }
        // Read, change and write the modes under the device's lock.
        DeviceLock lock = LockDevice(device);
        afk_alarm_trriger_mode_s modes{};
        modes.count = static_cast<uint8_t>(device->alarmoutputcount(device));
        // Must hold at least 16 records, because the copy loop below reads that many whatever the
        // device reported; 512 bytes are enough for records of up to 32 bytes.
        std::vector<QX_TRIGGER_MODE_CONTROL> current(kModeReadSize / sizeof(QX_TRIGGER_MODE_CONTROL));
        int reported = 0;
        const int r = QueryIOControlState(device, QX_ALARM_TRIGGER_MODE, current.data(), kModeReadSize, &reported, waitMs);
        // The write replaces every mode, so without the current ones nothing is sent.
        if (r < 0) return r;
        for (int i = 0; i < kTriggerModes; ++i) modes.modes[i] = static_cast<uint8_t>(current[static_cast<std::size_t>(i)].wMode);
        // Laid over the modes just read, so outputs the caller did not name keep the values copied
        // above. If an index appears twice the later record wins: output 3 given as 1 and then as
        // 2 is sent as 2.
        for (int i = 0; i < count; ++i) modes.modes[controls[i].wIndex] = static_cast<uint8_t>(controls[i].wMode);
        // Sent and closed at once: 0 whether or not the channel opened.
        afk_config_channel_param_s p{};
        packInto(p, modes);
        sendWrite(device, p);
        return 0;
    }
    default: return code(NET_ILLEGAL_PARAM);
    }
}
