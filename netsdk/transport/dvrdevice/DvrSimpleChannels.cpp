// The simple channel kinds: configuration, control, alarm, text-protocol
// request, new-style configuration, GPS, user, statistics, transparent
// serial and capture.
#include <cstring>
#include <new>

#include "netsdk/transport/dvrdevice/DvrChannels.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/dvrdevice/DvrRequestBuilder.h"
#include "netsdk/transport/dvrdevice/DvrRequests.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkText.h"

namespace {

// Carries a small number in the callback's pointer argument. The receiver must turn it back into
// an integer and never dereference it.
void* intParam(intptr_t v) { return reinterpret_cast<void*>(v); }

// A configuration channel made without a record.
constexpr ConfigKind kNoConfigKind = ConfigKind{-1};
// How long a request without a waiting caller waits for its answer.
constexpr unsigned kRequestWaitMs = 10000;
// afk_regsublink_s::mode that asks for the answer raw.
constexpr int32_t kRawRegistration = 3;

}  // namespace

// --- configuration --------------------------------------------------------------

CDvrConfigChannel::CDvrConfigChannel(CDvrDevice* device, ChannelKind kind, const afk_config_channel_param_s* p)
    : CDvrChannel(device, kind), m_fun(p != nullptr ? p->fun : nullptr), m_user(p != nullptr ? p->userdata : nullptr),
      m_kind(p != nullptr ? p->kind : kNoConfigKind)
{
}

// Hands over the callback that OnRespond tests under the lock before the channel leaves the
// device, so that deliveries end first.
int CDvrConfigChannel::channel_close()
{
    StopDeliveries(m_fun);
    return LeaveDevice();
}

bool CDvrConfigChannel::MatchLookup(ChannelKind kind, unsigned int key1, unsigned int) const
{
    // The setup answer (0xC1) is looked up with key 0: it names no kind, so
    // it reaches the configuration channel that is open.
    return kind == m_type && (static_cast<ConfigKind>(key1) == m_kind || static_cast<ConfigKind>(key1) == ConfigKind::AnyAnswer);
}

// Kinds that expect no answer leave with -1 before the callback and before the base class sees the
// packet. Otherwise the callback's own return value is the result, or -1 if there is no callback.
int CDvrConfigChannel::OnRespond(unsigned char* packet, int length)
{
    if (packet == nullptr || length < 32) return -1;
    // The bandwidth, decoder alarm, OSD and I-frame kinds expect no answer.
    if (m_kind >= ConfigKind::Bandwidth && m_kind <= ConfigKind::ForceIFrame) return -1;
    int result = -1;
    {
        CallbackLock lock(m_csCallback);
        // No data is passed: the argument that holds a byte count in other channels carries header
        // byte 8 here.
        if (m_fun != nullptr) result = m_fun(this, nullptr, packet[8], nullptr, m_user);
    }
    // Called after the callback lock's scope has closed, and also when there was no callback to
    // run.
    CDvrChannel::OnRespond(packet, length);
    return result;
}

// --- control -----------------------------------------------------------------------

CDvrControlChannel::CDvrControlChannel(CDvrDevice* device, ChannelKind kind, const afk_control_channel_param_s* p)
    : CDvrChannel(device, kind), m_param(copyRecord(p))
{
}

// Only the registered control type is taken off the device; for other types closing just ends the
// deliveries.
int CDvrControlChannel::channel_close()
{
    StopDeliveries(m_param.fun);
    if (m_param.type == kRegisteredControl) m_pDevice->device_remove_channel(this);
    return 1;
}

// Picks one status byte from the header according to the command in byte 0 and passes it on as a
// number, without data. Commands not listed here never reach the callback, though the base class
// still gets the packet.
int CDvrControlChannel::OnRespond(unsigned char* p, int length)
{
    if (p == nullptr || length < 32) return -1;
    int result = -1;
    {
        CallbackLock lock(m_csCallback);
        if (m_param.fun != nullptr) {
            // Means that nothing was found to report. Real values come from one byte, 0 to 255, so
            // they cannot be mistaken for it.
            int param = -1;
            if (p[0] == 0x1A || p[0] == 0x1B) param = p[8];
            else if (p[0] == 0xE3) param = p[9];
            else if (p[0] == 0x60) {
                const uint8_t s = p[8];
                // Only these subcommands of 0x60 have their value in byte 12. For others, such as
                // 4, 5 and 11, param stays -1 and the callback is not called.
                if ((s >= 1 && s <= 3) || (s >= 6 && s <= 10) || (s >= 12 && s <= 25)) param = p[12];
            }
            if (param >= 0) result = m_param.fun(this, nullptr, 0, intParam(param), m_param.userdata);
        }
    }
    CDvrChannel::OnRespond(p, length);
    return result;
}

// --- alarm -------------------------------------------------------------------------

CDvrAlarmChannel::CDvrAlarmChannel(CDvrDevice* device, ChannelKind kind, const afk_alarm_channel_param_s* p)
    : CDvrChannel(device, kind), m_param(copyRecord(p))
{
    // The counts are read once here. OnRespond later uses them to accept old-style answers and to
    // limit its loops, so a change in the device description afterwards is not noticed.
    if (device != nullptr) {
        m_state.channelCount = static_cast<int32_t>(device->Description().channelcount);
        m_state.alarmInputCount = static_cast<int32_t>(device->Description().alarminputcount);
    }
}

int CDvrAlarmChannel::channel_close()
{
    StopDeliveries(m_param.fun);
    return LeaveDevice();
}

namespace {
// Decides which kinds of the 0x69 answer are delivered with their payload. The kind tested is the
// one after the replacement of 5 by 254, so 254 has to be in the list.
bool newAlarmKind(int k)
{
    if ((k >= 1 && k <= 7) || (k >= 10 && k <= 20) || k == 22 || k == 23 || (k >= 25 && k <= 30) ||
        (k >= 32 && k <= 46))
        return true;
    if (k == 156 || (k >= 162 && k <= 183) || k == 189 || k == 190 || k == 194 || k == 200 || k == 202 || k == 254)
        return true;
    return false;
}
}  // namespace

// The record's protocol value selects one of two answer formats: 1 takes only command 0x69,
// anything else only 0xB1. The callback can tell them apart by number, as 0x69 kinds are raised by
// 100 and 0xB1 kinds stay at 15 or below. A packet that matches neither is just passed to the base
// class.
int CDvrAlarmChannel::OnRespond(unsigned char* p, int length)
{
    if (p == nullptr || length < 32) return -1;
    int result = -1;
    {
        CallbackLock lock(m_csCallback);
        // Leaves result at -1 when there is no callback, so the branches below need no test of
        // their own.
        auto call = [&](unsigned char* data, unsigned int n, intptr_t kind) {
            if (m_param.fun != nullptr) result = m_param.fun(this, data, n, intParam(kind), m_param.userdata);
        };
        if (m_param.protocol == 1) {
            if (p[0] == 0x69) {
                int k = p[12];
                // Kind 5 splits in two by byte 13: with 1 there it becomes 254 and is delivered as
                // 354, otherwise it is delivered as 105.
                if (k == 5 && p[13] == 1) k = 254;
                // Delivers the bytes after the header with the kind raised by 100, so 22 arrives
                // as 122. Kind 161 differs: its callback gets the 32-byte header itself, under
                // number 261.
                if (newAlarmKind(k)) call(p + 32, static_cast<unsigned>(length - 32), k + 100);
                else if (k == 161) call(p, 32, 261);
            }
        } else if (p[0] == 0xB1 && m_state.channelCount <= 16 && m_state.alarmInputCount <= 16) {
            const uint8_t s = p[8];
            const int ext = length - 32;
            // Each kind reads a fixed number of bytes: shorter answers are not delivered.
            if (length != 32) {
                // The number passed to the callback is not the subcommand: 3 is reported as 5, 8
                // as 2 and 9 as 1. The callback's cases depend on this mapping, so both sides must
                // change together.
                if (s == 3 && ext >= 16) call(p + 32, 16, 5);
                else if (s == 6) call(p + 32, static_cast<unsigned>(ext), 3);
                else if (s == 8 && ext >= 1) call(p + 32, 1, 2);
                else if (s == 9 && ext >= 4) call(p + 32, 4, 1);
                else if (s == 10) call(p + 29, 2, 4);
                else if (s == 14 && ext >= 16) call(p + 32, 16, 15);
            } else if (s == 10) {
                // The two bytes lie inside the header at offset 29, so this kind can be delivered
                // with or without an extension.
                call(p + 29, 2, 4);
            } else {
                // The arrays are kept between answers and the loops fill only as many places as
                // the device has, so old values are cleared first.
                std::memset(m_state.inputs, 0, sizeof m_state.inputs);
                std::memset(m_state.first, 0, sizeof m_state.first);
                std::memset(m_state.second, 0, sizeof m_state.second);
                // Three bit masks, one bit per input or channel starting at the lowest. A mask of
                // 5 on a device with 4 inputs gives 1, 0, 1, 0.
                const uint32_t in = DvrPacket::GetU32(p + 16);
                const uint32_t a = DvrPacket::GetU32(p + 20);
                const uint32_t b = DvrPacket::GetU32(p + 24);
                for (int i = 0; i < m_state.alarmInputCount && i < 16; ++i) m_state.inputs[i] = (in >> i) & 1;
                for (int i = 0; i < m_state.channelCount && i < 16; ++i) {
                    m_state.first[i] = (a >> i) & 1;
                    m_state.second[i] = (b >> i) & 1;
                }
                // The callback receives the channel's own state record, which the next answer
                // overwrites, so it must copy what it wants to keep.
                call(reinterpret_cast<unsigned char*>(&m_state), sizeof m_state, 0);
            }
        }
    }
    CDvrChannel::OnRespond(p, length);
    return result;
}

// --- request -------------------------------------------------------------------------

CRequestChannel::CRequestChannel(CDvrDevice* device, ChannelKind kind, const afk_request_channel_param_s* p)
    : CDvrChannel(device, kind), m_param(copyRecord(p)), m_openTick(GetTickCountEx())
{
}

// Both the request type and the transaction number must agree, so two open requests of the same
// type do not receive each other's answers.
bool CRequestChannel::MatchLookup(ChannelKind kind, unsigned int key1, unsigned int key2) const
{
    return kind == m_type && static_cast<TextRequest>(key1) == m_param.requestType &&
           static_cast<int32_t>(key2) == m_param.transactionId;
}

// Collects what the callback needs to complete the request: the outcome, the caller's buffer, its
// event and its result slots. The record is a local copy in OnRespond, so its address is good only
// during the callback.
afk_reply_info_s CRequestChannel::reply(int32_t result) const
{
    afk_reply_info_s r{};
    r.result = result;
    r.buffer = m_param.buffer;
    r.bufferSize = m_param.bufferSize;
    r.channel = const_cast<CRequestChannel*>(this);
    std::memcpy(r.context, m_param.context, sizeof r.context);
    r.spare = m_param.spare;
    r.waitEvent = m_param.waitEvent;
    r.lengthSlot = m_param.lengthSlot;
    r.resultSlot = m_param.resultSlot;
    r.userdata = m_param.userdata;
    return r;
}

int CRequestChannel::channel_close()
{
    StopDeliveries(m_param.fun);
    return LeaveDevice();
}

// Notes what the arriving answer is. This must happen before OnRespond, which chooses the delivery
// by m_answerType and not by the type of the original request.
int CRequestChannel::channel_set_info(ChannelInfo type, void* data)
{
    if (data == nullptr) return 0;
    if (type == ChannelInfo::AnswerRequestType) m_answerType = *static_cast<TextRequest*>(data);
    if (type == ChannelInfo::AnswerTransaction) m_answerId = *static_cast<int32_t*>(data);
    return 0;
}

// Serves two queries. One hands out a pointer to the live request record, not a copy; the other
// both checks the timeout and, when it has passed, delivers the failure itself.
int CRequestChannel::channel_get_info(ChannelInfo type, void* data)
{
    if (type == ChannelInfo::RequestRecord && data != nullptr) {
        *static_cast<void**>(data) = &m_param;
        return 0;
    }
    if (type != ChannelInfo::TimedOut || data == nullptr) return 0;
    bool* ended = static_cast<bool*>(data);
    *ended = false;
    // Requests with a wait event are left to their waiting caller. The others expire only once
    // more than 10000 ms have gone by: at exactly 10000 they are still open.
    if (m_param.waitEvent != nullptr || GetTickCountEx() - m_openTick <= kRequestWaitMs) return 0;
    // The event and the result slot stay null here, since an expired request has no waiting caller
    // to signal.
    afk_reply_info_s r{};
    r.result = -1;
    r.buffer = m_param.buffer;
    r.channel = this;
    std::memcpy(r.context, m_param.context, sizeof r.context);
    r.spare = m_param.spare;
    r.lengthSlot = m_param.lengthSlot;
    // Taken before the callback is tested, because an answer may be arriving at the same time.
    // Whichever side gets the lock first delivers and clears the callback; the other then finds it
    // null.
    CallbackLock lock(m_csCallback);
    // ended becomes true only if the failure was delivered by this call. If an answer came first
    // it stays false, even though the time has passed.
    if (m_param.fun != nullptr) {
        *ended = true;
        m_param.fun(this, reinterpret_cast<unsigned char*>(&r), sizeof r, intParam(-1), m_param.userdata);
        m_param.fun = nullptr;
    }
    return 0;
}

// Removes the channel when no caller is waiting for it; with a wait event, cleaning up is left to
// that caller. It gives up a reference to the channel itself, so no member may be used afterwards.
void CRequestChannel::endSelf()
{
    if (m_param.waitEvent != nullptr) return;
    m_pDevice->device_remove_channel(this);
    channel_decRef();
}

namespace {
// How an answer reaches the callback. Payload passes the bytes after the header and Bare no data,
// both with the reply record as last argument. Record passes the reply record as the data. Raw350
// passes the bytes with the user data, on success only. Special346 depends on the registration
// mode, and None delivers nothing.
enum RequestDelivery { None, Payload, Bare, Record, Raw350, Special346 };

// A request type missing from these lists ends up as None: its answer is dropped and the callback
// stays set. A new type therefore needs an entry here before its caller can get an answer.
RequestDelivery deliveryOf(TextRequest t)
{
    using T = TextRequest;
    switch (t) {
    case T::TvCombinQuery: case T::DigitalChannelQuery: case T::TvConfigQuery: case T::DecodeConfigQuery:
    case T::MultiCombinAdd: case T::MultiCombinQuery: case T::TourQuery: case T::DecodeChannelStateQuery:
    case T::TipLayoutQuery: case T::RtspUrlQuery: case T::RtspUrlSet: case T::IpFilterQuery:
    case T::TalkConfigQuery: case T::RecordLengthQuery: case T::RegisterChoiceQuery: case T::ControlPortQuery:
    case T::VideoOutNamesQuery: case T::EventMessageQuery: case T::SmsActivationQuery: case T::DialInQuery:
    case T::PassiveConnectionAdd: case T::PassiveConnectionDelete: case T::BackupExtraQuery:
    case T::BackupExtraSet: case T::BackupExtraOptionQuery: case T::BackupExtraOptionSet: case T::SnifferSet:
    case T::SnifferQuery: case T::DownloadBitrateSet: case T::DownloadBitrateQuery:
    case T::IntelligentNamesQuery: case T::IntelligentNamesSet: case T::VideoOsdQuery: case T::VideoOsdSet:
    case T::TvAdjustQuery: case T::RecordGeneralQuery: case T::VehicleGeneralQuery: case T::VehicleGeneralSet:
    case T::AtmOverlapGeneralQuery: case T::AtmOverlapQuery: case T::AtmOverlapSet: case T::BackupGeneralQuery:
    case T::BackupDeviceQuery: case T::BackupProgress: case T::AtmGeneralQuery: case T::DecodeTourQuery:
    case T::DecodeTourSet: case T::SipConfigQuery: case T::SipConfigSet: case T::StreamMediaInfoQuery:
    case T::SipStateQuery: case T::WifiStateQuery: case T::WifiConfigAdd: case T::WifiConfigDelete:
    case T::WifiListQuery: case T::WifiListSet: case T::DecodePolicyQuery: case T::DecodePolicySet:
    case T::TalkGeneral: case T::SubModulesQuery: case T::IdeExtInfoQuery: case T::SipHardKeyQuery:
    case T::WifiConnect: case T::WifiDisconnect: case T::MacFilterQuery: case T::IpMacFilterQuery:
    case T::PlaybackCompressQuery:
        return Payload;
    case T::MultiCombinDelete: case T::MultiCombinSet: case T::TourSet: case T::TvEnableSet:
    case T::DecodePlaybackControl: case T::VideoOutDefaultSet: case T::DecodeTour: case T::TipLayoutSet:
    case T::IpFilterSet: case T::TalkConfigSet: case T::RecordLengthSet: case T::RegisterChoiceSet:
    case T::EventMessageSet: case T::SmsActivationSet: case T::DialInSet: case T::TvAdjustSet:
    case T::BackupStart: case T::BackupStop: case T::BackupFormatDevice: case T::MacFilterSet:
    case T::IpMacFilterSet: case T::PlaybackCompressSet:
        return Bare;
    case T::TvCombinSet: case T::DigitalChannelSet: case T::DecodePlaybackStart:
        return Record;
    case T::RegSubLinkAdd: return Special346;
    case T::DecodeConfigQueryAgain: return Raw350;
    default: return None;
    }
}
}  // namespace

// Reads the outcome from the answer text, then delivers according to the answer type, at most
// once. Paths that return early leave the callback set, so a later answer or the timeout can still
// use it.
int CRequestChannel::OnRespond(unsigned char* p, int length)
{
    if (p == nullptr || length < 32) return -1;
    // Copied into a string because the packet need not end in a zero byte, which the text search
    // relies on.
    const std::string text(reinterpret_cast<const char*>(p) + 32, static_cast<std::size_t>(length - 32));
    char value[64] = {};
    // Counts as failed until the text says otherwise. FaultCode is looked up only when there is no
    // Result; OK gives 0 and OK_Restart gives 1, in upper or lower case, and any other value
    // leaves -1.
    int32_t result = -1;
    if (GetProtocolValue(text.c_str(), "Result:", "\r\n", value, sizeof value) != nullptr ||
        GetProtocolValue(text.c_str(), "FaultCode:", "\r\n", value, sizeof value) != nullptr) {
        if (_stricmp(value, "OK") == 0) result = 0;
        else if (_stricmp(value, "OK_Restart") == 0) result = 1;
    }
    afk_reply_info_s r = reply(result);
    unsigned char* payload = p + 32;
    const unsigned n = static_cast<unsigned>(length - 32);
    bool end = false;
    {
        CallbackLock lock(m_csCallback);
        // Null means that the answer was already delivered, the request expired or the channel was
        // closed; the packet then counts as handled.
        if (m_param.fun == nullptr) return 1;
        switch (deliveryOf(m_answerType)) {
        case Payload: m_param.fun(this, payload, n, intParam(-1), &r); break;
        case Bare: m_param.fun(this, nullptr, 0, intParam(-1), &r); break;
        case Record:
            // The reply record takes the place of the data, and the user data goes in the last
            // argument, where Payload and Bare pass the record. The callback must know which form
            // its request type uses.
            m_param.fun(this, reinterpret_cast<unsigned char*>(&r), sizeof r, intParam(-1), m_param.userdata);
            end = true;
            break;
        case Raw350:
            // A failed answer is not reported here: the callback stays set and the channel stays
            // open.
            if (result == -1) return 1;
            m_param.fun(this, payload, n, intParam(-1), m_param.userdata);
            end = true;
            break;
        case Special346: {
            // The registration record is needed to learn the mode; without it the answer is
            // refused with 0 and nothing is delivered.
            if (m_param.requestInfo == nullptr) return 0;
            const int32_t mode = static_cast<const afk_regsublink_s*>(m_param.requestInfo)->mode;
            // In raw mode the text is passed on whatever its outcome, and the channel does not end
            // itself.
            if (mode == kRawRegistration) {
                m_param.fun(this, payload, n, intParam(-1), &r);
            } else if (result != -1) {
                // The reply now points into the received packet instead of the caller's buffer, so
                // the callback must copy the bytes before it returns.
                r.buffer = payload;
                r.bufferSize = static_cast<int32_t>(n);
                m_param.fun(this, reinterpret_cast<unsigned char*>(&r), sizeof r, intParam(-1), m_param.userdata);
                end = true;
            } else {
                return 1;
            }
            break;
        }
        case None: return 1;
        }
        m_param.fun = nullptr;  // at most one delivery
    }
    // Done after the lock's scope has closed: endSelf gives up a reference to the channel, and the
    // lock uses a member of it.
    if (end) endSelf();
    return 1;
}

// --- new configuration ----------------------------------------------------------------

CDvrNewConfigChannel::CDvrNewConfigChannel(CDvrDevice* device, ChannelKind kind, const afk_newconfig_channel_param* p)
    : CDvrChannel(device, kind), m_param(copyRecord(p))
{
}

bool CDvrNewConfigChannel::MatchLookup(ChannelKind kind, unsigned int, unsigned int key2) const
{
    // The request word alone identifies the answer; the first key is not looked at.
    return kind == m_type && key2 == m_param.requestWord;
}

int CDvrNewConfigChannel::channel_close()
{
    StopDeliveries(m_param.fun);
    return LeaveDevice();
}

// An answer may come in several packets. Each is handed on as it arrives, and the numeric argument
// tells the callback whether more will follow (0) or this was the last (-1), after which the
// callback is cleared.
int CDvrNewConfigChannel::OnRespond(unsigned char* p, int length)
{
    if (p == nullptr || length < 32) return -1;
    afk_reply_info_s r{};
    r.result = -1;
    r.buffer = m_param.buffer;
    r.bufferSize = m_param.bufferSize;
    r.channel = this;
    std::memcpy(r.context, m_param.context, sizeof r.context);
    r.spare = m_param.spare;
    r.waitEvent = m_param.waitEvent;
    r.lengthSlot = m_param.lengthSlot;
    r.resultSlot = m_param.resultSlot;
    r.subResultSlot = m_param.subResultSlot;
    // Only this command carries outcome codes in bytes 12 and 13; for any other the result stays
    // -1.
    if (p[0] == DvrPacket::Cmd::NewConfig) {
        r.result = p[12];
        r.subResult = p[13];
    }
    CallbackLock lock(m_csCallback);
    // Counts payload bytes over all packets of the answer, and must include the current one before
    // the comparison with the announced total below.
    m_received += length - 32;
    if (m_param.fun == nullptr) return 1;
    if (length == 32) {
        // A packet with a header only completes the request without data.
        m_param.fun(this, nullptr, 0, intParam(-1), &r);
        m_param.fun = nullptr;
    } else if (DvrPacket::GetU32(p + 16) != static_cast<uint32_t>(m_received) && p[15] != 0) {
        // More packets follow when the total at offset 16 is not yet reached and byte 15 is not 0.
        // With a total of 3000 in parts of 1000, the first two arrive here and the third in the
        // final branch. A byte 15 of 0 ends the answer whatever the count.
        m_param.fun(this, p + 32, static_cast<unsigned>(length - 32), intParam(0), &r);
    } else {
        m_param.fun(this, p + 32, static_cast<unsigned>(length - 32), intParam(-1), &r);
        m_param.fun = nullptr;
    }
    return 1;
}

// --- GPS -------------------------------------------------------------------------------

CDvrGpsChannel::CDvrGpsChannel(CDvrDevice* device, ChannelKind kind, const afk_gps_channel_param_s* p)
    : CDvrChannel(device, kind), m_param(copyRecord(p))
{
}

bool CDvrGpsChannel::MatchLookup(ChannelKind kind, unsigned int key1, unsigned int) const
{
    // The key is compared with the third word of the subscription record, so the caller of the
    // lookup must pass that same value.
    return kind == m_type && static_cast<int32_t>(key1) == m_param.words[2];
}

int CDvrGpsChannel::channel_close()
{
    StopDeliveries(m_param.fun);
    return LeaveDevice();
}

int CDvrGpsChannel::OnRespond(unsigned char* p, int length)
{
    if (p == nullptr || length < 32) return -1;
    int result = -1;
    {
        CallbackLock lock(m_csCallback);
        if (m_param.fun != nullptr) {
            result = m_param.fun(this, p + 32, static_cast<unsigned>(length - 32), nullptr, m_param.userdata);
            // The second callback is an addition to the first, not a replacement: it runs only
            // when the first is set, and its return value does not affect the result.
            if (m_param.fun2 != nullptr) m_param.fun2(m_param.userdata2, p + 32, length - 32, m_param.param2);
        }
    }
    CDvrChannel::OnRespond(p, length);
    return result;
}

// --- user --------------------------------------------------------------------------------

CDvrUserChannel::CDvrUserChannel(CDvrDevice* device, ChannelKind kind, const afk_user_channel_param_s* p)
    : CDvrChannel(device, kind), m_param(copyRecord(p))
{
}

int CDvrUserChannel::channel_close()
{
    StopDeliveries(m_param.fun);
    return LeaveDevice();
}

int CDvrUserChannel::OnRespond(unsigned char* p, int length)
{
    if (p == nullptr || length < 32) return -1;
    int result = -1;
    {
        CallbackLock lock(m_csCallback);
        // The callback gets the entire packet, header included, where most channels here pass only
        // what follows it. Byte 12 travels as the number.
        if (m_param.fun != nullptr) result = m_param.fun(this, p, static_cast<unsigned>(length), intParam(p[12]), m_param.userdata);
    }
    CDvrChannel::OnRespond(p, length);
    return result;
}

// --- statistics ------------------------------------------------------------------------------

CDvrStatiscChannel::CDvrStatiscChannel(CDvrDevice* device, ChannelKind kind) : CDvrChannel(device, kind) {}

// There is no callback to stop, so closing only takes the channel off the device.
int CDvrStatiscChannel::channel_close()
{
    m_pDevice->device_remove_channel(this);
    return 1;
}

// The byte count itself is the return value, not a success code. Each call restarts the counter it
// read, so the next one reports only what came since; two readers of one counter would take bytes
// from each other.
int CDvrStatiscChannel::channel_get_info(ChannelInfo, void* data)
{
    if (data != nullptr) {
        // The pointer must have been an afk_channel_s pointer when it was passed in. Going back
        // through that type first lets the second cast find the right address of the derived
        // object.
        auto* target = static_cast<CDvrChannel*>(static_cast<afk_channel_s*>(data));
        int v = static_cast<int>(target->statisc());
        target->startstatisc();
        return v;
    }
    // Without a channel the counter of the whole device is read and restarted.
    int v = static_cast<int>(m_pDevice->statisc());
    m_pDevice->startstatisc();
    return v;
}

// --- transparent serial ---------------------------------------------------------------------------

CDvrTransChannel::CDvrTransChannel(CDvrDevice* device, ChannelKind kind, const afk_trans_channel_param_s* p)
    : CDvrChannel(device, kind), m_param(copyRecord(p))
{
}

// Packs the lookup key that ParseParam takes apart: a = 2, b = 1 and c = 3 give 0x00030102. The
// two must keep the same layout.
unsigned int CDvrTransChannel::PacketParam(uint8_t a, uint8_t b, uint16_t c)
{
    return static_cast<unsigned int>(c) << 16 | static_cast<unsigned int>(b) << 8 | a;
}

void CDvrTransChannel::ParseParam(unsigned int v, uint8_t& a, uint8_t& b, uint16_t& c)
{
    a = static_cast<uint8_t>(v & 0xFF);
    b = static_cast<uint8_t>((v >> 8) & 0xFF);
    c = static_cast<uint16_t>(v >> 16);
}

// The selector in the key says which half of the port value is compared: 1 takes the upper half
// against the 16-bit id, 0 the lower half against the port. The port has one byte in the key, so
// selector 0 matches only lower halves up to 255. Other selectors match nothing.
bool CDvrTransChannel::MatchLookup(ChannelKind kind, unsigned int key1, unsigned int) const
{
    if (kind != m_type) return false;
    uint8_t port = 0, selector = 0;
    uint16_t id = 0;
    ParseParam(key1, port, selector, id);
    if (selector == 1) return (m_param.port >> 16) == id;
    if (selector == 0) return (m_param.port & 0xFFFF) == port;
    return false;
}

// Sends data whatever the info type is, so data must point to an afk_talk_data_s record. The
// result is 1 when the packet was queued.
int CDvrTransChannel::channel_set_info(ChannelInfo, void* data)
{
    auto* d = static_cast<afk_talk_data_s*>(data);
    if (d == nullptr) return 0;
    return sendTransSerialData_dvr2(m_pDevice, static_cast<int>(m_param.port), d->data, d->length);
}

int CDvrTransChannel::channel_close()
{
    // Tells the device to end the serial link while the record and the connection are still at
    // hand. The result is not checked, so the channel is removed even if this packet cannot be
    // sent.
    sendSettingSerial_dvr2(m_pDevice, &m_param, false);
    StopDeliveries(m_param.fun);
    m_pDevice->device_remove_channel(this);
    return 1;
}

int CDvrTransChannel::OnRespond(unsigned char* p, int length)
{
    if (p == nullptr || length < 32) return -1;
    int result = -1;
    {
        CallbackLock lock(m_csCallback);
        // Never more than the packet holds.
        uint32_t n = DvrPacket::ExtLength(p);
        if (n > static_cast<uint32_t>(length - 32)) n = static_cast<uint32_t>(length - 32);
        // Bytes 9 and 10 are joined into one number with the high byte first: 1 and 2 give 258.
        if (m_param.fun != nullptr) result = m_param.fun(this, p + 32, n, intParam(p[9] * 256 + p[10]), m_param.userdata);
    }
    CDvrChannel::OnRespond(p, length);
    return result;
}

// --- capture ------------------------------------------------------------------------------------

CDvrSnapChannel::CDvrSnapChannel(CDvrDevice* device, ChannelKind kind, const afk_snap_channel_param_s* p)
    : CDvrChannel(device, kind), m_param(copyRecord(p))
{
    // A size outside the allowed range leaves the buffer empty. OnRespond then treats any picture
    // data as too large and reports a failure at the end.
    if (m_param.bufferSize >= 1 && m_param.bufferSize <= kMaxPicture) {
        // Running out of memory must not escape the constructor; it leaves the same empty buffer
        // as a size out of range.
        try {
            m_buffer.resize(static_cast<std::size_t>(m_param.bufferSize));
        } catch (const std::bad_alloc&) {
            m_buffer.clear();
        }
    }
}

int CDvrSnapChannel::channel_close()
{
    StopDeliveries(m_param.fun);
    return LeaveDevice();
}

// A picture arrives as packets with data followed by one with a header only. The former are
// collected in the buffer, and the latter delivers the result and makes the channel ready for the
// next picture.
int CDvrSnapChannel::OnRespond(unsigned char* p, int length)
{
    if (p == nullptr || length < 32) return -1;
    {
        CallbackLock lock(m_csCallback);
        if (m_param.fun != nullptr) {
            if (length > 32) {
                const int32_t n = length - 32;
                // The sum is made in 64 bits so that it cannot overflow. With a buffer of 100000
                // bytes and 99000 collected, a part of 1448 bytes no longer fits and is dropped
                // whole.
                if (!m_buffer.empty() && static_cast<int64_t>(m_collected) + n <= static_cast<int64_t>(m_buffer.size())) {
                    std::memcpy(m_buffer.data() + m_collected, p + 32, static_cast<std::size_t>(n));
                    m_collected += n;
                } else {
                    // The flag stays set until the end of the picture. A smaller part may still
                    // fit and be copied after this one, but the result is reported as failed all
                    // the same.
                    m_overflow = true;  // the picture is incomplete from here on
                }
            } else {
                if (m_overflow) {
                    // A picture that did not fit is reported as a failure
                    // (no data), never handed on cut short.
                    SDK_LOG("dvrdevice/dvrsnapchannel", SDKLOG_ERROR, 0x80000016,
                            "Picture larger than its buffer of %d bytes", m_param.bufferSize);
                    m_param.fun(this, nullptr, 0, &m_param, m_param.userdata);
                } else {
                    // The second callback sees only pictures that have data, while the first is
                    // also told about an empty one, with length 0.
                    if (m_collected >= 1 && m_param.fun2 != nullptr) {
                        m_param.fun2(m_param.userdata2, m_buffer.data(), static_cast<unsigned>(m_collected), p[28],
                                     DvrPacket::GetU16(p + 25), m_param.last);
                    }
                    // The data is the channel's own buffer, which the next picture overwrites, so
                    // the callback must copy what it keeps.
                    m_param.fun(this, m_buffer.data(), static_cast<unsigned>(m_collected), &m_param, m_param.userdata);
                }
                // Both are reset together; a leftover count or flag would spoil the next picture.
                m_collected = 0;
                m_overflow = false;
            }
        }
    }
    CDvrChannel::OnRespond(p, length);
    // The return value is -1 in every case; what the callbacks return is not used.
    return -1;
}
