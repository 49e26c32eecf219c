/*
 * Takes packets that arrived on a device's connections, finds the channel waiting for each by its
 * kind and two keys, and hands the packet over through OnRespond. On the main connection the
 * callbacks get the device, and the command in byte 0 decides which header bytes become the lookup
 * keys. Text answers are first turned into a TextRequest, by table or protocol name, and then
 * matched by the number they echo. On a sub connection the callbacks get the channel itself, so no
 * lookup is needed. Stream faults, talk changes, configuration answers and playback progress are
 * also raised as device events, and connection losses are reported to the device.
 */
#include "netsdk/transport/dvrdevice/DvrDispatch.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "netsdk/transport/dvrdevice/DvrChannel.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/platform/SdkBase.h"
#include "netsdk/transport/platform/SdkConfigText.h"
#include "netsdk/transport/platform/SdkText.h"

namespace {

// One answer method and the request it belongs to; a null method marks an unused slot.
struct MethodType {
    const char* method;
    TextRequest type;
};
// A parameter name with room for four methods. Slots left out of an initializer are zeroed, and
// the lookup stops at the first null method, so used slots must come first without gaps. A fifth
// method needs a larger array.
struct NameRow {
    const char* name;
    MethodType methods[4];
};

constexpr const char* G = "GetParameterValuesResponse";
constexpr const char* S = "SetParameterValuesResponse";
constexpr const char* A = "AddObjectResponse";
constexpr const char* D = "DeleteObjectResponse";
constexpr const char* GN = "GetParameterNamesResponse";
constexpr const char* SN = "SetParameterNamesResponse";
// Matches whatever method arrives. The lookup recognises it by its address, not its text, so rows
// must use this constant and not a literal "*" of their own.
constexpr const char* ANY = "*";

using T = TextRequest;
// Names are compared whole and without regard to case, so "Talvo.Device.Record.General" does not
// catch "Talvo.Device.Record.General.RecordLen". The first row with a matching name decides alone;
// a second row for the same name would never be reached, so put all its methods in one row.
const NameRow kTextTypes[] = {
    {"Talvo.Device.VideoOut.TV.CfgTv", {{G, T::TvConfigQuery}, {S, T::TvEnableSet}}},
    {"Talvo.Device.Network.RegSubLink.Port", {{A, T::RegSubLinkAdd}}},
    {"Talvo.Device.Decode.TipLayout", {{G, T::TipLayoutQuery}, {S, T::TipLayoutSet}}},
    {"Talvo.Device.Decode.Cfg", {{G, T::DecodeConfigQuery}}},
    {"Talvo.Device.VideoOut.TV.MultiCombin", {{G, T::MultiCombinQuery}, {S, T::MultiCombinSet}, {A, T::MultiCombinAdd}, {D, T::MultiCombinDelete}}},
    {"Talvo.Device.VideoOut.TV.Scout.CfgScout", {{G, T::TourQuery}, {S, T::TourSet}}},
    {"Talvo.Device.Decode.ControlPlayback.Start", {{S, T::DecodePlaybackStart}}},
    {"Talvo.Device.Decode.ControlPlayback.Resume", {{S, T::DecodePlaybackControl}}},
    {"Talvo.Device.Decode.ControlPlayback.Pause", {{S, T::DecodePlaybackControl}}},
    {"Talvo.Device.Decode.ControlPlayback.Stop", {{S, T::DecodePlaybackControl}}},
    {"Talvo.Device.Network.IPFilter", {{G, T::IpFilterQuery}, {S, T::IpFilterSet}, {A, T::IpFilterAdd}, {D, T::IpFilterDelete}}},
    {"Talvo.Device.Network.MacFilter", {{G, T::MacFilterQuery}, {S, T::MacFilterSet}}},
    {"Talvo.Device.Network.IPMacFilter", {{G, T::IpMacFilterQuery}, {S, T::IpMacFilterSet}}},
    {"Talvo.Device.Audio.Talkback.Cfg", {{G, T::TalkConfigQuery}, {S, T::TalkConfigSet}}},
    {"Talvo.Device.Record.General.RecordLen", {{G, T::RecordLengthQuery}, {S, T::RecordLengthSet}}},
    {"Talvo.Device.VideoOut.General", {{GN, T::VideoOutNamesQuery}, {SN, T::VideoOutDefaultSet}}},
    {"Talvo.Device.Network.Mobile.EventMessageSending.Cfg", {{G, T::EventMessageQuery}, {S, T::EventMessageSet}}},
    {"Talvo.Device.Network.Mobile.SMSActivation.Cfg", {{G, T::SmsActivationQuery}, {S, T::SmsActivationSet}}},
    {"Talvo.Device.Network.Mobile.DialInActivation.Cfg", {{G, T::DialInQuery}, {S, T::DialInSet}}},
    {"Talvo.Device.Record.Backup.Extra", {{G, T::BackupExtraQuery}, {S, T::BackupExtraSet}}},
    {"Talvo.Device.Network.ControlConnection.Passive", {{A, T::PassiveConnectionAdd}, {D, T::PassiveConnectionDelete}}},
    {"Talvo.Device.Network.ControlConnection.Port", {{A, T::ControlPortAdd}, {G, T::ControlPortQuery}, {D, T::ControlPortDelete}}},
    {"Talvo.Device.Network.CtrolRegister.Choose", {{G, T::RegisterChoiceQuery}, {S, T::RegisterChoiceSet}}},
    {"Talvo.Device.Record.Backup.Extra.Option", {{G, T::BackupExtraOptionQuery}, {S, T::BackupExtraOptionSet}}},
    {"Talvo.Device.Network.Sniffer.Cfg.Group", {{G, T::SnifferQuery}, {S, T::SnifferSet}}},
    {"Talvo.Device.Network.Sniffer.Cfg.Group.Frame", {{G, T::SnifferQuery}, {S, T::SnifferSet}}},
    {"Talvo.Device.Network.Sniffer.Cfg.Group.Frame.Content", {{G, T::SnifferQuery}, {S, T::SnifferSet}}},
    {"Talvo.Device.NetWork.DownloadBitrate.Cfg", {{G, T::DownloadBitrateQuery}, {S, T::DownloadBitrateSet}}},
    {"Talvo.Device.Decode.ChannelState", {{G, T::DecodeChannelStateQuery}}},
    {"Talvo.Device.Oem.Pemba.Intelligent.General", {{GN, T::IntelligentNamesQuery}, {SN, T::IntelligentNamesSet}}},
    {"Talvo.Device.Oem.Sorvan.Video.OSD", {{G, T::VideoOsdQuery}, {S, T::VideoOsdSet}}},
    {"Talvo.Device.VideoOut.TV.Cfg.Adjust", {{G, T::TvAdjustQuery}, {S, T::TvAdjustSet}}},
    {"Talvo.Device.Record.General", {{G, T::RecordGeneralQuery}}},
    {"Talvo.Device.OnVehicle.General", {{G, T::VehicleGeneralQuery}, {S, T::VehicleGeneralSet}}},
    {"Talvo.Device.ATM.Overlap.General", {{G, T::AtmOverlapGeneralQuery}}},
    {"Talvo.Device.ATM.Overlap.Config", {{G, T::AtmOverlapQuery}, {S, T::AtmOverlapSet}}},
    {"Talvo.Device.Record.Backup.General", {{G, T::BackupGeneralQuery}}},
    {"Talvo.Device.Record.Backup.Device", {{G, T::BackupDeviceQuery}}},
    {"Talvo.Device.Record.Backup.Control.Start", {{G, T::BackupStart}}},
    {"Talvo.Device.Record.Backup.Control.Stop", {{G, T::BackupStop}}},
    {"Talvo.Device.Record.Backup.Control.Progress", {{G, T::BackupProgress}}},
    {"Talvo.Device.Record.Backup.FormatDevice", {{S, T::BackupFormatDevice}}},
    {"Talvo.Device.ATM.General", {{G, T::AtmGeneralQuery}}},
    {"Talvo.Device.Decode.TourCfg", {{G, T::DecodeTourQuery}, {S, T::DecodeTourSet}}},
    {"Talvo.Device.Decode.Control", {{S, T::DecodeTour}}},
    {"Talvo.Device.StreamMedia.Info", {{GN, T::StreamMediaInfoQuery}}},
    {"Talvo.Device.StreamMedia.SIP.Cfg", {{G, T::SipConfigQuery}, {S, T::SipConfigSet}}},
    {"Talvo.Device.StreamMedia.SIP.State", {{G, T::SipStateQuery}}},
    {"Talvo.Device.OnVehicle.Wifi.State", {{GN, T::WifiStateQuery}}},
    {"Talvo.Device.OnVehicle.Wifi.Config", {{A, T::WifiConfigAdd}, {D, T::WifiConfigDelete}}},
    {"Talvo.Device.OnVehicle.Wifi.List", {{G, T::WifiListQuery}, {S, T::WifiListSet}}},
    {"Talvo.Device.Decode.Policy", {{G, T::DecodePolicyQuery}, {S, T::DecodePolicySet}}},
    {"Talvo.Device.Network.Talk.General", {{ANY, T::TalkGeneral}}},
    {"Talvo.Device.SysInfo.Query.SubModules", {{ANY, T::SubModulesQuery}}},
    {"Talvo.Device.IDEInfo.Query.ExtInfo", {{ANY, T::IdeExtInfoQuery}}},
    {"Talvo.Device.StreamMedia.SIP.HardKey", {{G, T::SipHardKeyQuery}}},
    {"Talvo.Device.PlaybackCompress.Control", {{S, T::PlaybackCompressSet}, {GN, T::PlaybackCompressQuery}}},
};

// Byte 24 of a media packet that carries a snapshot.
constexpr uint8_t kCaptureMedia = 10;

// The void pointer must hold the address of the afk_device_s base. Casting to that base first lets
// the compiler apply any offset between base and derived object, which a direct cast from void
// would skip. asChannel follows the same rule.
CDvrDevice* asDevice(void* p) { return static_cast<CDvrDevice*>(static_cast<afk_device_s*>(p)); }
CDvrChannel* asChannel(void* p) { return static_cast<CDvrChannel*>(static_cast<afk_channel_s*>(p)); }

// Delivers to a looked-up channel (null: nothing) and drops its reference.
void deliver(CDvrChannel* channel, unsigned char* packet, int length)
{
    if (channel == nullptr) return;
    channel->OnRespond(packet, length);
    channel->channel_decRef();
}

// What the two keys mean depends on the kind. A miss is silent, so a caller may offer one packet
// to several lookups in turn.
void deliverTo(CDvrDevice* d, ChannelKind kind, unsigned int key1, unsigned int key2, unsigned char* packet, int length)
{
    deliver(d->device_get_channel(kind, key1, key2), packet, length);
}

// Payload of the two stream fault events, handed over by address.
struct StreamFault {
    CDvrChannel* channel;
    int32_t code;
    int32_t zero;
};

unsigned int query(SearchQuery q) { return static_cast<unsigned int>(q); }
unsigned int config(ConfigKind k) { return static_cast<unsigned int>(k); }
unsigned int request(TextRequest t) { return static_cast<unsigned int>(t); }

// The record lives in this stack frame, so its address is good only while RaiseEvent runs. Callers
// raise the event before they drop their own reference, which keeps the channel pointer in it
// valid.
void streamFault(CDvrDevice* d, DeviceEvent event, CDvrChannel* channel, int code)
{
    StreamFault f{channel, code, 0};
    d->RaiseEvent(event, &f);
}

// Packs port into bits 0 to 7, selector into bits 8 to 15 and id from bit 16 up. Port 1, selector
// 2 and id 3 give 0x00030201. The channel must have been registered under the same packing to be
// found.
unsigned int serialKey(uint8_t port, uint8_t selector, uint16_t id)
{
    return static_cast<unsigned int>(port) | (static_cast<unsigned int>(selector) << 8) |
           (static_cast<unsigned int>(id) << 16);
}

// The text of a text answer: the extension, ended where the packet's last
// two bytes are (they are cleared, the channel receives the packet so).
std::string answerText(unsigned char* packet, int length)
{
    // Both writes need a packet of at least two bytes, and the subtraction below needs at least
    // 32; the length checks in OnOtherPacket ensure this.
    packet[length - 1] = 0;
    packet[length - 2] = 0;
    // The text ends at the first zero byte or at the end of the packet, whichever comes first.
    // With a length of 40 the extension has 8 bytes, of which at most 6 are text.
    return std::string(reinterpret_cast<const char*>(packet) + 32,
                       ::strnlen(reinterpret_cast<const char*>(packet) + 32, static_cast<std::size_t>(length - 32)));
}

// True when the key was found. The array parameter is really a pointer, so the 64 passed on is not
// checked against the argument; every buffer given here must hold 64 bytes.
bool value(const std::string& text, const char* key, char out[64])
{
    return GetProtocolValue(text.c_str(), key, "\r\n", out, 64) != nullptr;
}

// Finds the waiting request by type and echoed number, so two requests of the same type stay apart
// by their id.
void deliverRequest(CDvrDevice* d, TextRequest requestType, int id, unsigned char* packet, int length)
{
    CDvrChannel* c = d->device_get_channel(ChannelKind::Request, request(requestType), static_cast<unsigned int>(id));
    // The name and method of this answer lead to one type in the table, yet the request may be
    // waiting under a second one. The type is overwritten before the retry so that the channel is
    // told the type it was found under.
    if (c == nullptr && requestType == TextRequest::DecodeConfigQuery) {
        requestType = TextRequest::DecodeConfigQueryAgain;
        c = d->device_get_channel(ChannelKind::Request, request(requestType), static_cast<unsigned int>(id));
    }
    if (c == nullptr) return;
    // Type and number are set before delivery, so they are in place when OnRespond runs for this
    // packet.
    c->channel_set_info(ChannelInfo::AnswerRequestType, &requestType);
    c->channel_set_info(ChannelInfo::AnswerTransaction, &id);
    deliver(c, packet, length);
}

// Works out the request type from name, method and detail, raises the events that some names call
// for, and then in every case tries to deliver the packet to the request with the same
// TransactionID. An answer without a name or method goes on as TextRequest::None.
void textAnswer(CDvrDevice* d, unsigned char* packet, int length)
{
    std::string text = answerText(packet, length);
    char name[64] = {};
    char method[64] = {};
    TextRequest requestType = TextRequest::None;
    if (value(text, "ParameterName:", name) && value(text, "Method:", method)) {
        char detail[64] = {};
        value(text, "Detail:", detail);
        requestType = DvrTextRequestType(name, method, detail);
        if (_stricmp(name, "Talvo.Device.Decode.ControlPlayback.Progress") == 0 && _stricmp(method, "Inform") == 0) {
            char v[64] = {};
            // Order of the event's three numbers: display channel, total length, current length. A
            // key that is absent leaves its number at 0.
            int32_t progress[3] = {0, 0, 0};
            if (value(text, "DisChn:", v)) progress[0] = std::atoi(v);
            if (value(text, "RecTotalLength:", v)) progress[1] = std::atoi(v);
            if (value(text, "CurrentLength:", v)) progress[2] = std::atoi(v);
            d->RaiseEvent(DeviceEvent::PlaybackProgress, progress);
        } else if (_stricmp(method, "GetParameterNamesResponse") == 0) {
            // Selects where the faulty stream is looked up: 1 monitor, 2 preview, 3 playback, 0
            // for names that are not a stream's. These names have no row in kTextTypes, so their
            // request type stays None.
            int which = 0;
            if (_stricmp(name, "Talvo.Device.Network.Monitor.General") == 0) which = 1;
            else if (_stricmp(name, "Talvo.Device.Network.Preview.General") == 0) which = 2;
            else if (_stricmp(name, "Talvo.Device.Network.PlayBack.General") == 0 ||
                     _stricmp(name, "Talvo.Device.Network.PlayBack.download") == 0 ||
                     _stricmp(name, "Talvo.Device.Network.PlayBack.Compress") == 0)
                which = 3;
            char fault[64] = {};
            char tid[64] = {};
            value(text, "FaultCode:", fault);
            // A fault event is raised for stream names only, and only when the code is not OK in
            // any letter case.
            if (which != 0 && _stricmp(fault, "OK") != 0) {
                value(text, "TransactionID:", tid);
                int id = std::atoi(tid);
                CDvrChannel* c = which == 1   ? d->GetMonitorChannel(id)
                                 : which == 2 ? d->GetPreviewChannel(id)
                                              : d->GetPlaybackChannel(id);
                if (c != nullptr) {
                    streamFault(d, which == 3 ? DeviceEvent::PlaybackFault : DeviceEvent::LiveStreamFault, c,
                                ParseDynamicResponseCode(fault));
                    // The reference from the lookup is held until the event has been raised,
                    // because the event carries the channel pointer.
                    c->channel_decRef();
                }
            }
        }
    }
    char tid[64] = {};
    // Without a TransactionID the number is 0, and atoi also yields 0 for text that does not start
    // with a number.
    int id = value(text, "TransactionID:", tid) ? std::atoi(tid) : 0;
    deliverRequest(d, requestType, id, packet, length);
}

// Counterpart of textAnswer for answers that name a ProtocolType instead of a parameter. The text
// does not tell a set from a query, so the command byte decides: SetupConfig means set, anything
// else query. The waiting request is matched by PacketSequence; an unknown protocol is looked up
// as None.
void configTextAnswer(CDvrDevice* d, unsigned char* packet, int length)
{
    std::string text = answerText(packet, length);
    char proto[64] = {};
    using T = TextRequest;
    TextRequest requestType = T::None;
    if (value(text, "ProtocolType:", proto)) {
        bool c1 = packet[0] == DvrPacket::Cmd::SetupConfig;
        if (_stricmp(proto, "CfgTVCombin") == 0) requestType = c1 ? T::TvCombinSet : T::TvCombinQuery;
        else if (_stricmp(proto, "CfgDigitalChn") == 0) requestType = c1 ? T::DigitalChannelSet : T::DigitalChannelQuery;
        else if (_stricmp(proto, "CfgRtspUrl") == 0) requestType = c1 ? T::RtspUrlSet : T::RtspUrlQuery;
    }
    char seq[64] = {};
    int sequence = value(text, "PacketSequence:", seq) ? std::atoi(seq) : 0;
    CDvrChannel* c =
        d->device_get_channel(ChannelKind::Request, request(requestType), static_cast<unsigned int>(sequence));
    if (c == nullptr) return;
    c->channel_set_info(ChannelInfo::AnswerRequestType, &requestType);
    c->channel_set_info(ChannelInfo::AnswerTransaction, &sequence);
    deliver(c, packet, length);
}

}  // namespace

// Returns None for whatever it cannot place, including a null name or method. For example,
// "Talvo.Device.Decode.TourCfg" with "SetParameterValuesResponse" gives DecodeTourSet.
TextRequest DvrTextRequestType(const char* name, const char* method, const char* detail)
{
    if (name == nullptr || method == nullptr) return TextRequest::None;
    // Connect and disconnect share one name and one method and differ only in the detail, which
    // the table has no column for, so this name is settled before the table is searched.
    if (_stricmp(name, "Talvo.Device.OnVehicle.Wifi.Action") == 0) {
        if (_stricmp(method, "ActionResponse") != 0 || detail == nullptr) return TextRequest::None;
        if (_stricmp(detail, "Connect") == 0) return TextRequest::WifiConnect;
        if (_stricmp(detail, "Disconnect") == 0) return TextRequest::WifiDisconnect;
        return TextRequest::None;
    }
    for (const NameRow& row : kTextTypes) {
        if (_stricmp(row.name, name) != 0) continue;
        for (const MethodType& m : row.methods) {
            // First unused slot; a row with all four slots filled ends with the loop instead.
            if (m.method == nullptr) break;
            if (m.method == ANY || _stricmp(m.method, method) == 0) return m.type;
        }
        // The name matched but none of its methods did; later rows are not tried.
        return TextRequest::None;
    }
    return TextRequest::None;
}

// Dispatcher for the main connection. Returns -1 only for a null argument or a packet shorter than
// the 32-byte header, and 1 otherwise, even if the command is unknown or no channel was waiting.
// The length check is what allows header bytes 0 to 31 to be read below without further tests.
int OnOtherPacket(unsigned char* p, int length, void* device)
{
    if (length < 32 || device == nullptr || p == nullptr) return -1;
    CDvrDevice* d = asDevice(device);
    const uint8_t b8 = p[8];
    const uint32_t ext = DvrPacket::ExtLength(p);
    switch (p[0]) {
    case 0x1A:
    case 0x1B:
    case 0x60: deliverTo(d, ChannelKind::Control, 0, 0, p, length); break;
    case 0x1D: {
        CDvrChannel* c = d->device_get_channel(ChannelKind::Talk, b8, 0);
        // The talk channel may be registered under either byte, so byte 12 is tried when byte 8
        // finds nothing and the two differ.
        if (c == nullptr && p[12] != b8) c = d->device_get_channel(ChannelKind::Talk, p[12], 0);
        deliver(c, p, length);
        break;
    }
    case 0x1E:
        if (b8 == 3) d->RaiseEvent(DeviceEvent::TalkStopped, nullptr);
        if (b8 == 2) d->RaiseEvent(DeviceEvent::TalkStarted, nullptr);
        break;
    case 0x20:
        // The packed serial key is the second key for the search but the first key for a
        // transparent channel.
        if (p[9] == 5) deliverTo(d, ChannelKind::Search, query(SearchQuery::SerialPorts), serialKey(b8, p[16], p[15]), p, length);
        else deliverTo(d, ChannelKind::Transparent, serialKey(b8, p[16], p[15]), 0, p, length);
        break;
    case 0x24:
        if (b8 == 0) deliverTo(d, ChannelKind::Search, query(SearchQuery::DeviceTime), 0, p, length);
        else deliverTo(d, ChannelKind::Config, config(ConfigKind::DeviceTime), 0, p, length);
        break;
    case 0x62: deliverTo(d, ChannelKind::Search, query(SearchQuery::TestFunction), b8, p, length); break;
    case 0x69:
        // From 33 bytes on the packet has an extension; a bare header is passed on only for the
        // one combination below.
        if (length >= 33) {
            if (b8 == 1 || b8 == 4) {
                // The low half of the key is 17 and byte 12 goes above it: a value of 2 gives 17 +
                // 131072 = 131089. If no such query is waiting, the alarm channel gets the packet.
                CDvrChannel* c = d->device_get_channel(ChannelKind::Search, query(SearchQuery::AlarmState), 17u + static_cast<unsigned int>(p[12]) * 65536u);
                if (c == nullptr) c = d->device_get_channel(ChannelKind::Alarm, 0, 0);
                deliver(c, p, length);
            } else if (b8 == 2 && p[12] == 0xA3) {
                deliverTo(d, ChannelKind::Gps, 2, 0, p, length);
            } else if (b8 == 2 && p[12] == 0x9B) {
                deliverTo(d, ChannelKind::Gps, 1, 0, p, length);
            } else {
                deliverTo(d, ChannelKind::Alarm, 0, 0, p, length);
            }
        } else if (p[12] == 0xA1 && b8 == 1) {
            deliverTo(d, ChannelKind::Alarm, 0, 0, p, length);
        }
        break;
    case 0x80: deliverTo(d, ChannelKind::Config, config(ConfigKind::ForceIFrameAnswer), 0, p, length); break;
    case 0x81: deliverTo(d, ChannelKind::Config, config(ConfigKind::LimitFluxAnswer), 0, p, length); break;
    case 0x82:
        if (d->Description().type == 14 && b8 == 0x32) deliverTo(d, ChannelKind::Search, query(SearchQuery::NameQuery), 0, p, length);
        else deliverTo(d, ChannelKind::Search, query(SearchQuery::DeviceState), 0, p, length);
        break;
    case 0x83: deliverTo(d, ChannelKind::Search, query(SearchQuery::Config), 210, p, length); break;
    case 0xB1:
        // A bare header is offered to every possible waiter in turn, since several may be
        // listening at once; longer packets go to one place chosen by byte 8.
        if (length == 32) {
            if (b8 != 0 && b8 != 10) deliverTo(d, ChannelKind::Search, query(SearchQuery::AlarmState), 0, p, length);
            deliverTo(d, ChannelKind::Search, query(SearchQuery::AlarmState), 16, p, length);
            deliverTo(d, ChannelKind::Search, query(SearchQuery::AlarmState), 18, p, length);
            deliverTo(d, ChannelKind::Alarm, 0, 0, p, length);
            CDvrChannel* c = d->device_get_channel(ChannelKind::Search, query(SearchQuery::Alarm), 0);
            if (c != nullptr) {
                deliver(c, p, length);
            } else if (b8 == 0) {
                // Sent only when byte 8 is 0 and no alarm search was waiting, so a waiting search
                // takes the packet in place of this reply.
                d->afk_device_s::sendspecialpacket(d, SpecialPacket::KeepAlive, nullptr);
            }
        } else if (b8 == 1 || b8 == 14) {
            deliverTo(d, ChannelKind::Search, query(SearchQuery::Alarm), b8, p, length);
        } else if (b8 == 3 || b8 == 6 || b8 == 8 || b8 == 9) {
            deliverTo(d, ChannelKind::Alarm, 0, 0, p, length);
        } else if (b8 == 4 || (b8 >= 11 && b8 <= 18 && b8 != 14)) {
            deliverTo(d, ChannelKind::Search, query(SearchQuery::AlarmState), 0, p, length);
        }
        break;
    case 0xB2: deliverTo(d, ChannelKind::Search, query(SearchQuery::Log), p[16], p, length); break;
    case 0xB3:
        if (p[16] == 0xF7) {
            if (length >= 33) configTextAnswer(d, p, length);
        } else if (p[16] == 0x7C) {
            // Shifts byte 24 into a key range of 249 to 504; a value of 1 becomes key 250. The
            // search must be registered with the same offset.
            deliverTo(d, ChannelKind::Search, query(SearchQuery::Config), static_cast<unsigned int>(p[24]) + 249u, p, length);
        } else {
            deliverTo(d, ChannelKind::Search, query(SearchQuery::Config), p[16], p, length);
        }
        break;
    case 0xB4: deliverTo(d, ChannelKind::Search, query(SearchQuery::SystemInfo), b8, p, length); break;
    case 0xB5:
        if (b8 == 11) deliverTo(d, ChannelKind::Search, query(SearchQuery::AlarmState), 0, p, length);
        else deliverTo(d, ChannelKind::User, 0, 0, p, length);
        break;
    case 0xB6:
    case 0xB7:
    case 0xE5:
        // Both kinds of file search get the packet, as the header is not examined to tell them
        // apart.
        deliverTo(d, ChannelKind::Search, query(SearchQuery::RecordFiles), 0, p, length);
        deliverTo(d, ChannelKind::Search, query(SearchQuery::RecordFilesTimed), 0, p, length);
        break;
    case 0xB8:
        deliverTo(d, ChannelKind::Search, query(SearchQuery::ChannelNames), 0, p, length);
        deliverTo(d, ChannelKind::Search, query(SearchQuery::Config), 10, p, length);
        break;
    case 0xBA: deliverTo(d, ChannelKind::Upgrade, 0, 0, p, length); break;
    case 0xBB: {
        unsigned int ch = b8;
        // Devices with 256 or more channels carry the high part of the number in byte 2, unless
        // that byte is the bitwise complement of byte 1. Byte 8 of 4 and byte 2 of 1 make channel
        // 260, looked up as 259 because the key counts from 0.
        if (d->Description().channelcount >= 256 && p[2] != (p[1] ^ 0xFF)) ch = b8 + p[2] * 256u;
        CDvrChannel* c = d->device_get_channel(ChannelKind::Download, 0, ch - 1);
        if (c == nullptr) break;
        // An error code without data is a failed download: the event is raised first, then the
        // channel is told with length -2 in place of a real one.
        if (p[14] != 0 && ext == 0) {
            streamFault(d, DeviceEvent::PlaybackFault, c, p[14]);
            c->OnRespond(p, -2);
        } else {
            c->OnRespond(p, length);
            // A null packet with length -1 tells the channel that the stream has ended. It follows
            // the last packet, so that packet's data is handled first.
            if (DvrPacket::GetU32(p + 15) == 18 || ext == 0) c->OnRespond(nullptr, -1);
        }
        // OnRespond may run twice here, so the reference is dropped by hand at the end; deliver()
        // would release it after the first call.
        c->channel_decRef();
        break;
    }
    case 0xBC: {
        unsigned int ch = b8;
        const uint32_t count = d->Description().channelcount;
        if (count >= 256) ch = b8 + p[2] * 256u;
        // The number equal to the channel count stands for the preview: with 16 channels, 16 is
        // Preview. This is tested before the snapshot byte, so a preview packet never goes to a
        // Capture channel.
        const ChannelKind kind = ch == count ? ChannelKind::Preview
                                 : p[24] == kCaptureMedia ? ChannelKind::Capture
                                                          : ChannelKind::Media;
        CDvrChannel* c = d->device_get_channel(kind, ch, 0);
        if (c == nullptr) break;
        // Must come before deliver(), which drops the reference that keeps the channel in the
        // event alive. The packet is still delivered despite the fault.
        if (p[16] != 0) streamFault(d, DeviceEvent::LiveStreamFault, c, p[16]);
        deliver(c, p, length);
        break;
    }
    case 0xC0: deliverTo(d, ChannelKind::Talk, p[12], 0, p, length); break;
    case 0xC1:
        if (p[16] == 0xF7) {
            if (length >= 33) configTextAnswer(d, p, length);
            break;
        }
        // Independent of the events below, so one packet can raise ConfigChanged and then a second
        // event.
        if (p[9] == 1) d->RaiseEvent(DeviceEvent::ConfigChanged, nullptr);
        if (p[16] == 0xF2) {
            d->RaiseEvent(DeviceEvent::Event4, nullptr);
        } else {
            // Event layout: bytes 0, 4 and 8 start the 32-bit forms of header bytes 16, 24 and 8,
            // byte 12 is a 0 or 1 flag from byte 9, and the rest stay zero. The buffer lasts only
            // for this case.
            unsigned char record[16] = {};
            DvrPacket::SetU32(record, p[16]);
            DvrPacket::SetU32(record + 4, p[24]);
            DvrPacket::SetU32(record + 8, p[8]);
            record[12] = p[9] != 0 ? 1 : 0;
            d->RaiseEvent(DeviceEvent::ConfigAnswer, record);
        }
        deliverTo(d, ChannelKind::Config, config(ConfigKind::AnyAnswer), 0, p, length);
        break;
    case 0xD1: deliverTo(d, ChannelKind::Upgrade, 2, DvrPacket::GetU32(p + 12), p, length); break;
    case 0xD2: deliverTo(d, ChannelKind::Download, 0, DvrPacket::GetU32(p + 12), p, length); break;
    case 0xDA:
    case 0xF6:
        // The answer itself names the channel kind in byte 8 and a 24-bit key in bytes 9 to 11,
        // lowest first: 1, 2, 0 give 513. Changing the ChannelKind values would therefore break
        // this lookup.
        deliverTo(d, static_cast<ChannelKind>(b8), static_cast<unsigned int>(p[9]) | (static_cast<unsigned int>(p[10]) << 8) |
                             (static_cast<unsigned int>(p[11]) << 16),
                  0, p, length);
        break;
    case 0xE3:
        if (b8 == 5) deliverTo(d, ChannelKind::Search, query(SearchQuery::AlarmTriggerModes), 0, p, length);
        else if (b8 == 1) deliverTo(d, ChannelKind::Search, query(SearchQuery::AlarmOutputs), 0, p, length);
        else if (b8 == 0) deliverTo(d, ChannelKind::Search, query(SearchQuery::AlarmInputs), 0, p, length);
        break;
    case 0xE4:
        if (b8 == 2) deliverTo(d, ChannelKind::Search, query(SearchQuery::Protocol2), 0, p, length);
        else if (b8 == 1) deliverTo(d, ChannelKind::Search, query(SearchQuery::Protocol1), 0, p, length);
        else if (b8 == 0) deliverTo(d, ChannelKind::Search, query(SearchQuery::Protocol), 0, p, length);
        break;
    case 0xF3:
        if (b8 == 0xFF || b8 == 2) deliverTo(d, ChannelKind::Download, 0, 16, p, length);
        else if (b8 == 3) deliverTo(d, ChannelKind::Upgrade, 1, 0, p, length);
        break;
    case 0xF4: textAnswer(d, p, length); break;
    case 0xF5: deliverTo(d, ChannelKind::NewConfig, 0, DvrPacket::GetU32(p + 8), p, length); break;
    default: break;
    }
    return 1;
}

// Only adds the bytes to the device's traffic count; the contents are left to OnOtherPacket.
int OnReceivePacket(unsigned char*, int length, void* device)
{
    if (device == nullptr) return -1;
    asDevice(device)->statiscing(static_cast<unsigned int>(length));
    return 1;
}

// The state is set to 0 before the report, so whoever reacts to the report already finds the
// device marked as disconnected. A null channel and id 0 stand for the main connection.
int OnDisconnect(void* device)
{
    if (device == nullptr) return 1;
    CDvrDevice* d = asDevice(device);
    int state = 0;
    d->afk_device_s::set_info(d, DeviceInfo::ConnectionState, &state);
    d->ReportDisconnect(nullptr, 0);
    return 1;
}

void OnAnnouncedSubLost(CTcpSocket* socket, void* device)
{
    if (socket == nullptr || device == nullptr) return;
    asDevice(device)->ReportAnnouncedSubLost(socket->m_connectionId);
}

// Undoes the state change of OnDisconnect and nothing more; no event or report is sent from here.
int OnReConnect(void* device)
{
    if (device == nullptr) return 1;
    CDvrDevice* d = asDevice(device);
    int state = 1;
    d->afk_device_s::set_info(d, DeviceInfo::ConnectionState, &state);
    return 1;
}

// Dispatcher for a connection that belongs to one channel. An extra reference is held throughout,
// because OnRespond and the events run foreign code while the channel is still needed afterwards.
// Commands 0xB1 and 0xF4 are dropped without reaching the channel, yet still return 1.
int OnSubOtherPacket(unsigned char* p, int length, void* channel)
{
    if (length < 32 || channel == nullptr || p == nullptr) return -1;
    CDvrChannel* c = asChannel(channel);
    c->channel_addRef();
    const uint8_t cmd = p[0];
    if (cmd == 0x1D) {
        c->OnRespond(p, length);
    } else if (cmd != 0xB1 && cmd != 0xF4) {
        c->OnRespond(p, length);
        CDvrDevice* d = c->GetDevice();
        // Here the channel sees the packet before the event is raised, the reverse of the order on
        // the main connection.
        if (cmd == 0xBC && p[16] != 0 && d != nullptr) streamFault(d, DeviceEvent::LiveStreamFault, c, p[16]);
        // Same end condition as in OnOtherPacket, but a fault code is looked at only on the ending
        // packet and reported after the end signal, and the length -2 is not used.
        if (cmd == 0xBB && (DvrPacket::GetU32(p + 15) == 18 || DvrPacket::ExtLength(p) == 0)) {
            c->OnRespond(nullptr, -1);
            if (p[14] != 0 && d != nullptr) streamFault(d, DeviceEvent::PlaybackFault, c, p[14]);
        }
    }
    c->channel_decRef();
    return 1;
}

// Counts towards the owning device, so main and sub connections share one total. Anything shorter
// than a header is refused and not counted.
int OnSubReceivePacket(unsigned char*, int length, void* channel)
{
    if (length < 32 || channel == nullptr) return -1;
    CDvrDevice* d = asChannel(channel)->GetDevice();
    if (d == nullptr) return -1;
    d->statiscing(static_cast<unsigned int>(length));
    return 1;
}

// Reports the loss with the channel and its connection id, which sets it apart from a lost main
// connection. ConnectionState is left alone, as only this channel's connection is gone.
int OnSubDisconnect(void* channel)
{
    if (channel == nullptr) return -1;
    CDvrChannel* c = asChannel(channel);
    CDvrDevice* d = c->GetDevice();
    if (d == nullptr) return -1;
    d->afk_device_s::set_info(d, DeviceInfo::SubConnectionLost, nullptr);
    d->ReportDisconnect(c, c->GetConnectionId());
    return 1;
}

// Nothing to restore, since OnSubDisconnect does not change ConnectionState.
int OnSubReConnect(void*) { return 1; }
