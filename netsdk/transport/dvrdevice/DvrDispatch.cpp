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

struct MethodType {
    const char* method;
    int type;
};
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
constexpr const char* ANY = "*";

const NameRow kTextTypes[] = {
    {"Talvo.Device.VideoOut.TV.CfgTv", {{G, 5}, {S, 13}}},
    {"Talvo.Device.Network.RegSubLink.Port", {{A, 346}}},
    {"Talvo.Device.Decode.TipLayout", {{G, 19}, {S, 20}}},
    {"Talvo.Device.Decode.Cfg", {{G, 6}}},
    {"Talvo.Device.VideoOut.TV.MultiCombin", {{G, 10}, {S, 9}, {A, 7}, {D, 8}}},
    {"Talvo.Device.VideoOut.TV.Scout.CfgScout", {{G, 12}, {S, 11}}},
    {"Talvo.Device.Decode.ControlPlayback.Start", {{S, 14}}},
    {"Talvo.Device.Decode.ControlPlayback.Resume", {{S, 15}}},
    {"Talvo.Device.Decode.ControlPlayback.Pause", {{S, 15}}},
    {"Talvo.Device.Decode.ControlPlayback.Stop", {{S, 15}}},
    {"Talvo.Device.Network.IPFilter", {{G, 257}, {S, 258}, {A, 259}, {D, 260}}},
    {"Talvo.Device.Network.MacFilter", {{G, 342}, {S, 343}}},
    {"Talvo.Device.Network.IPMacFilter", {{G, 344}, {S, 345}}},
    {"Talvo.Device.Audio.Talkback.Cfg", {{G, 261}, {S, 262}}},
    {"Talvo.Device.Record.General.RecordLen", {{G, 263}, {S, 264}}},
    {"Talvo.Device.VideoOut.General", {{GN, 270}, {SN, 17}}},
    {"Talvo.Device.Network.Mobile.EventMessageSending.Cfg", {{G, 271}, {S, 272}}},
    {"Talvo.Device.Network.Mobile.SMSActivation.Cfg", {{G, 273}, {S, 274}}},
    {"Talvo.Device.Network.Mobile.DialInActivation.Cfg", {{G, 275}, {S, 276}}},
    {"Talvo.Device.Record.Backup.Extra", {{G, 279}, {S, 280}}},
    {"Talvo.Device.Network.ControlConnection.Passive", {{A, 277}, {D, 278}}},
    {"Talvo.Device.Network.ControlConnection.Port", {{A, 265}, {G, 267}, {D, 269}}},
    {"Talvo.Device.Network.CtrolRegister.Choose", {{G, 266}, {S, 268}}},
    {"Talvo.Device.Record.Backup.Extra.Option", {{G, 281}, {S, 282}}},
    {"Talvo.Device.Network.Sniffer.Cfg.Group", {{G, 284}, {S, 283}}},
    {"Talvo.Device.Network.Sniffer.Cfg.Group.Frame", {{G, 284}, {S, 283}}},
    {"Talvo.Device.Network.Sniffer.Cfg.Group.Frame.Content", {{G, 284}, {S, 283}}},
    {"Talvo.Device.NetWork.DownloadBitrate.Cfg", {{G, 286}, {S, 285}}},
    {"Talvo.Device.Decode.ChannelState", {{G, 16}}},
    {"Talvo.Device.Oem.Pemba.Intelligent.General", {{GN, 287}, {SN, 288}}},
    {"Talvo.Device.Oem.Sorvan.Video.OSD", {{G, 289}, {S, 290}}},
    {"Talvo.Device.VideoOut.TV.Cfg.Adjust", {{G, 292}, {S, 293}}},
    {"Talvo.Device.Record.General", {{G, 294}}},
    {"Talvo.Device.OnVehicle.General", {{G, 295}, {S, 296}}},
    {"Talvo.Device.ATM.Overlap.General", {{G, 297}}},
    {"Talvo.Device.ATM.Overlap.Config", {{G, 298}, {S, 299}}},
    {"Talvo.Device.Record.Backup.General", {{G, 300}}},
    {"Talvo.Device.Record.Backup.Device", {{G, 301}}},
    {"Talvo.Device.Record.Backup.Control.Start", {{G, 302}}},
    {"Talvo.Device.Record.Backup.Control.Stop", {{G, 303}}},
    {"Talvo.Device.Record.Backup.Control.Progress", {{G, 304}}},
    {"Talvo.Device.Record.Backup.FormatDevice", {{S, 339}}},
    {"Talvo.Device.ATM.General", {{G, 305}}},
    {"Talvo.Device.Decode.TourCfg", {{G, 306}, {S, 307}}},
    {"Talvo.Device.Decode.Control", {{S, 18}}},
    {"Talvo.Device.StreamMedia.Info", {{GN, 318}}},
    {"Talvo.Device.StreamMedia.SIP.Cfg", {{G, 316}, {S, 317}}},
    {"Talvo.Device.StreamMedia.SIP.State", {{G, 319}}},
    {"Talvo.Device.OnVehicle.Wifi.State", {{GN, 320}}},
    {"Talvo.Device.OnVehicle.Wifi.Config", {{A, 321}, {D, 322}}},
    {"Talvo.Device.OnVehicle.Wifi.List", {{G, 323}, {S, 324}}},
    {"Talvo.Device.Decode.Policy", {{G, 325}, {S, 326}}},
    {"Talvo.Device.Network.Talk.General", {{ANY, 327}}},
    {"Talvo.Device.SysInfo.Query.SubModules", {{ANY, 336}}},
    {"Talvo.Device.IDEInfo.Query.ExtInfo", {{ANY, 337}}},
    {"Talvo.Device.StreamMedia.SIP.HardKey", {{G, 338}}},
    {"Talvo.Device.PlaybackCompress.Control", {{S, 348}, {GN, 349}}},
};

CDvrDevice* asDevice(void* p) { return static_cast<CDvrDevice*>(static_cast<afk_device_s*>(p)); }
CDvrChannel* asChannel(void* p) { return static_cast<CDvrChannel*>(static_cast<afk_channel_s*>(p)); }

// Delivers to a looked-up channel (null: nothing) and drops its reference.
void deliver(CDvrChannel* channel, unsigned char* packet, int length)
{
    if (channel == nullptr) return;
    channel->OnRespond(packet, length);
    channel->channel_decRef();
}

void deliverTo(CDvrDevice* d, int kind, unsigned int key1, unsigned int key2, unsigned char* packet, int length)
{
    deliver(d->device_get_channel(kind, key1, key2), packet, length);
}

struct StreamFault {
    CDvrChannel* channel;
    int32_t code;
    int32_t zero;
};

void streamFault(CDvrDevice* d, int event, CDvrChannel* channel, int code)
{
    StreamFault f{channel, code, 0};
    d->RaiseEvent(event, &f);
}

unsigned int serialKey(uint8_t port, uint8_t selector, uint16_t id)
{
    return static_cast<unsigned int>(port) | (static_cast<unsigned int>(selector) << 8) |
           (static_cast<unsigned int>(id) << 16);
}

// The text of a text answer: the extension, ended where the packet's last
// two bytes are (they are cleared, the channel receives the packet so).
std::string answerText(unsigned char* packet, int length)
{
    if (length >= 34) {
        packet[length - 1] = 0;
        packet[length - 2] = 0;
    }
    return std::string(reinterpret_cast<const char*>(packet) + 32,
                       ::strnlen(reinterpret_cast<const char*>(packet) + 32, static_cast<std::size_t>(length - 32)));
}

bool value(const std::string& text, const char* key, char out[64])
{
    return GetProtocolValue(text.c_str(), key, "\r\n", out, 64) != nullptr;
}

void deliverRequest(CDvrDevice* d, int requestType, int id, unsigned char* packet, int length)
{
    CDvrChannel* c = d->device_get_channel(19, static_cast<unsigned int>(requestType), static_cast<unsigned int>(id));
    if (c == nullptr && requestType == 6) {
        requestType = 350;
        c = d->device_get_channel(19, 350, static_cast<unsigned int>(id));
    }
    if (c == nullptr) return;
    c->channel_set_info(2, &requestType);
    c->channel_set_info(3, &id);
    deliver(c, packet, length);
}

void textAnswer(CDvrDevice* d, unsigned char* packet, int length)
{
    std::string text = answerText(packet, length);
    char name[64] = {};
    char method[64] = {};
    int requestType = 0;
    if (value(text, "ParameterName:", name) && value(text, "Method:", method)) {
        char detail[64] = {};
        value(text, "Detail:", detail);
        requestType = DvrTextRequestType(name, method, detail);
        if (_stricmp(name, "Talvo.Device.Decode.ControlPlayback.Progress") == 0 && _stricmp(method, "Inform") == 0) {
            char v[64] = {};
            int32_t progress[3] = {0, 0, 0};
            if (value(text, "DisChn:", v)) progress[0] = std::atoi(v);
            if (value(text, "RecTotalLength:", v)) progress[1] = std::atoi(v);
            if (value(text, "CurrentLength:", v)) progress[2] = std::atoi(v);
            d->RaiseEvent(5, progress);
        } else if (_stricmp(method, "GetParameterNamesResponse") == 0) {
            int which = 0;
            if (_stricmp(name, "Talvo.Device.Network.Monitor.General") == 0) which = 1;
            else if (_stricmp(name, "Talvo.Device.Network.Preview.General") == 0) which = 2;
            else if (_stricmp(name, "Talvo.Device.Network.PlayBack.General") == 0 ||
                     _stricmp(name, "Talvo.Device.Network.PlayBack.download") == 0 ||
                     _stricmp(name, "Talvo.Device.Network.PlayBack.Compress") == 0)
                which = 3;
            char fault[64] = {};
            char tid[64] = {};
            if (which != 0 && value(text, "FaultCode:", fault) && _stricmp(fault, "OK") != 0) {
                value(text, "TransactionID:", tid);
                int id = std::atoi(tid);
                CDvrChannel* c = which == 1   ? d->GetMonitorChannel(id)
                                 : which == 2 ? d->GetPreviewChannel(id)
                                              : d->GetPlaybackChannel(id);
                if (c != nullptr) {
                    streamFault(d, which == 3 ? 10 : 9, c, ParseDynamicResponseCode(fault));
                    c->channel_decRef();
                }
            }
        }
    }
    char tid[64] = {};
    int id = value(text, "TransactionID:", tid) ? std::atoi(tid) : 0;
    deliverRequest(d, requestType, id, packet, length);
}

void configTextAnswer(CDvrDevice* d, unsigned char* packet, int length)
{
    std::string text = answerText(packet, length);
    char proto[64] = {};
    int requestType = 0;
    if (value(text, "ProtocolType:", proto)) {
        bool c1 = packet[0] == 0xC1;
        if (_stricmp(proto, "CfgTVCombin") == 0) requestType = c1 ? 1 : 3;
        else if (_stricmp(proto, "CfgDigitalChn") == 0) requestType = c1 ? 2 : 4;
        else if (_stricmp(proto, "CfgRtspUrl") == 0) requestType = c1 ? 22 : 21;
    }
    char seq[64] = {};
    int sequence = value(text, "PacketSequence:", seq) ? std::atoi(seq) : 0;
    CDvrChannel* c = d->device_get_channel(19, static_cast<unsigned int>(requestType), static_cast<unsigned int>(sequence));
    if (c == nullptr) return;
    c->channel_set_info(2, &requestType);
    c->channel_set_info(3, &sequence);
    deliver(c, packet, length);
}

}  // namespace

int DvrTextRequestType(const char* name, const char* method, const char* detail)
{
    if (name == nullptr || method == nullptr) return 0;
    if (_stricmp(name, "Talvo.Device.OnVehicle.Wifi.Action") == 0) {
        if (_stricmp(method, "ActionResponse") != 0 || detail == nullptr) return 0;
        if (_stricmp(detail, "Connect") == 0) return 340;
        if (_stricmp(detail, "Disconnect") == 0) return 341;
        return 0;
    }
    for (const NameRow& row : kTextTypes) {
        if (_stricmp(row.name, name) != 0) continue;
        for (const MethodType& m : row.methods) {
            if (m.method == nullptr) break;
            if (m.method == ANY || _stricmp(m.method, method) == 0) return m.type;
        }
        return 0;
    }
    return 0;
}

int OnOtherPacket(unsigned char* p, int length, void* device)
{
    if (length < 32 || device == nullptr || p == nullptr) return -1;
    CDvrDevice* d = asDevice(device);
    const uint8_t b8 = p[8];
    const uint32_t ext = DvrPacket::ExtLength(p);
    switch (p[0]) {
    case 0x1A:
    case 0x1B:
    case 0x60: deliverTo(d, 7, 0, 0, p, length); break;
    case 0x1D: {
        CDvrChannel* c = d->device_get_channel(11, b8, 0);
        if (c == nullptr && p[12] != b8) c = d->device_get_channel(11, p[12], 0);
        deliver(c, p, length);
        break;
    }
    case 0x1E:
        if (b8 == 3 || b8 == 2) d->RaiseEvent(b8, nullptr);
        break;
    case 0x20:
        if (p[9] == 5) deliverTo(d, 2, 16, serialKey(b8, p[16], p[15]), p, length);
        else deliverTo(d, 10, serialKey(b8, p[16], p[15]), 0, p, length);
        break;
    case 0x24:
        if (b8 == 0) deliverTo(d, 2, 7, 0, p, length);
        else deliverTo(d, 8, 7, 0, p, length);
        break;
    case 0x62: deliverTo(d, 2, 17, b8, p, length); break;
    case 0x69:
        if (length >= 33) {
            if (b8 == 1 || b8 == 4) {
                CDvrChannel* c = d->device_get_channel(2, 12, 17u + static_cast<unsigned int>(p[12]) * 65536u);
                if (c == nullptr) c = d->device_get_channel(6, 0, 0);
                deliver(c, p, length);
            } else if (b8 == 2 && p[12] == 0xA3) {
                deliverTo(d, 18, 2, 0, p, length);
            } else if (b8 == 2 && p[12] == 0x9B) {
                deliverTo(d, 18, 1, 0, p, length);
            } else {
                deliverTo(d, 6, 0, 0, p, length);
            }
        } else if (p[12] == 0xA1 && b8 == 1) {
            deliverTo(d, 6, 0, 0, p, length);
        }
        break;
    case 0x80: deliverTo(d, 8, 19, 0, p, length); break;
    case 0x81: deliverTo(d, 8, 20, 0, p, length); break;
    case 0x82:
        if (d->DeviceInfo().type == 14 && b8 == 0x32) deliverTo(d, 2, 100, 0, p, length);
        else deliverTo(d, 2, 11, 0, p, length);
        break;
    case 0x83: deliverTo(d, 2, 5, 210, p, length); break;
    case 0xB1:
        if (length == 32) {
            if (b8 != 0 && b8 != 10) deliverTo(d, 2, 12, 0, p, length);
            deliverTo(d, 2, 12, 16, p, length);
            deliverTo(d, 2, 12, 18, p, length);
            deliverTo(d, 6, 0, 0, p, length);
            CDvrChannel* c = d->device_get_channel(2, 6, 0);
            if (c != nullptr) {
                deliver(c, p, length);
            } else if (b8 == 0) {
                d->afk_device_s::sendspecialpacket(d, 2, nullptr);
            }
        } else if (b8 == 1 || b8 == 14) {
            deliverTo(d, 2, 6, b8, p, length);
        } else if (b8 == 3 || b8 == 6 || b8 == 8 || b8 == 9) {
            deliverTo(d, 6, 0, 0, p, length);
        } else if (b8 == 4 || (b8 >= 11 && b8 <= 18 && b8 != 14)) {
            deliverTo(d, 2, 12, 0, p, length);
        }
        break;
    case 0xB2: deliverTo(d, 2, 1, p[16], p, length); break;
    case 0xB3:
        if (p[16] == 0xF7) {
            if (length >= 33) configTextAnswer(d, p, length);
        } else if (p[16] == 0x7C) {
            deliverTo(d, 2, 5, static_cast<unsigned int>(p[24]) + 249u, p, length);
        } else {
            deliverTo(d, 2, 5, p[16], p, length);
        }
        break;
    case 0xB4: deliverTo(d, 2, 10, b8, p, length); break;
    case 0xB5:
        if (b8 == 11) deliverTo(d, 2, 12, 0, p, length);
        else deliverTo(d, 12, 0, 0, p, length);
        break;
    case 0xB6:
    case 0xB7:
    case 0xE5:
        deliverTo(d, 2, 0, 0, p, length);
        deliverTo(d, 2, 18, 0, p, length);
        break;
    case 0xB8:
        deliverTo(d, 2, 2, 0, p, length);
        deliverTo(d, 2, 5, 10, p, length);
        break;
    case 0xBA: deliverTo(d, 4, 0, 0, p, length); break;
    case 0xBB: {
        unsigned int ch = b8;
        if (d->DeviceInfo().channelcount >= 256 && p[2] != (p[1] ^ 0xFF)) ch = b8 + p[2] * 256u;
        CDvrChannel* c = d->device_get_channel(3, 0, ch - 1);
        if (c == nullptr) break;
        if (p[14] != 0 && ext == 0) {
            streamFault(d, 10, c, p[14]);
            c->OnRespond(p, -2);
        } else {
            c->OnRespond(p, length);
            if (DvrPacket::GetU32(p + 15) == 18 || ext == 0) c->OnRespond(nullptr, -1);
        }
        c->channel_decRef();
        break;
    }
    case 0xBC: {
        unsigned int ch = b8;
        const uint32_t count = d->DeviceInfo().channelcount;
        if (count >= 256) ch = b8 + p[2] * 256u;
        int kind = ch == count ? 5 : (p[24] == 10 ? 17 : 1);
        CDvrChannel* c = d->device_get_channel(kind, ch, 0);
        if (c == nullptr) break;
        if (p[16] != 0) streamFault(d, 9, c, p[16]);
        deliver(c, p, length);
        break;
    }
    case 0xC0: deliverTo(d, 11, p[12], 0, p, length); break;
    case 0xC1:
        if (p[16] == 0xF7) {
            if (length >= 33) configTextAnswer(d, p, length);
            break;
        }
        if (p[9] == 1) d->RaiseEvent(0, nullptr);
        if (p[16] == 0xF2) {
            d->RaiseEvent(4, nullptr);
        } else {
            unsigned char record[16] = {};
            DvrPacket::SetU32(record, p[16]);
            DvrPacket::SetU32(record + 4, p[24]);
            DvrPacket::SetU32(record + 8, p[8]);
            record[12] = p[9] != 0 ? 1 : 0;
            d->RaiseEvent(1, record);
        }
        deliverTo(d, 8, 0, 0, p, length);
        break;
    case 0xD1: deliverTo(d, 4, 2, DvrPacket::GetU32(p + 12), p, length); break;
    case 0xD2: deliverTo(d, 3, 0, DvrPacket::GetU32(p + 12), p, length); break;
    case 0xDA:
    case 0xF6:
        deliverTo(d, b8, static_cast<unsigned int>(p[9]) | (static_cast<unsigned int>(p[10]) << 8) |
                             (static_cast<unsigned int>(p[11]) << 16),
                  0, p, length);
        break;
    case 0xE3:
        if (b8 == 5) deliverTo(d, 2, 15, 0, p, length);
        else if (b8 == 1) deliverTo(d, 2, 4, 0, p, length);
        else if (b8 == 0) deliverTo(d, 2, 3, 0, p, length);
        break;
    case 0xE4:
        if (b8 == 2) deliverTo(d, 2, 13, 0, p, length);
        else if (b8 == 1) deliverTo(d, 2, 9, 0, p, length);
        else if (b8 == 0) deliverTo(d, 2, 8, 0, p, length);
        break;
    case 0xF3:
        if (b8 == 0xFF || b8 == 2) deliverTo(d, 3, 0, 16, p, length);
        else if (b8 == 3) deliverTo(d, 4, 1, 0, p, length);
        break;
    case 0xF4: textAnswer(d, p, length); break;
    case 0xF5: deliverTo(d, 22, 0, DvrPacket::GetU32(p + 8), p, length); break;
    default: break;
    }
    return 1;
}

int OnReceivePacket(unsigned char*, int length, void* device)
{
    if (device == nullptr) return -1;
    asDevice(device)->statiscing(static_cast<unsigned int>(length));
    return 1;
}

int OnDisconnect(void* device)
{
    if (device == nullptr) return 1;
    CDvrDevice* d = asDevice(device);
    int state = 0;
    d->afk_device_s::set_info(d, 17, &state);
    d->ReportDisconnect(nullptr, 0);
    return 1;
}

int OnReConnect(void* device)
{
    if (device == nullptr) return 1;
    CDvrDevice* d = asDevice(device);
    int state = 1;
    d->afk_device_s::set_info(d, 17, &state);
    return 1;
}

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
        if (cmd == 0xBC && p[16] != 0 && d != nullptr) streamFault(d, 9, c, p[16]);
        if (cmd == 0xBB && (DvrPacket::GetU32(p + 15) == 18 || DvrPacket::ExtLength(p) == 0)) {
            c->OnRespond(nullptr, -1);
            if (p[14] != 0 && d != nullptr) streamFault(d, 10, c, p[14]);
        }
    }
    c->channel_decRef();
    return 1;
}

int OnSubReceivePacket(unsigned char*, int length, void* channel)
{
    if (length < 32 || channel == nullptr) return -1;
    CDvrDevice* d = asChannel(channel)->GetDevice();
    if (d == nullptr) return -1;
    d->statiscing(static_cast<unsigned int>(length));
    return 1;
}

int OnSubDisconnect(void* channel)
{
    if (channel == nullptr) return -1;
    CDvrChannel* c = asChannel(channel);
    CDvrDevice* d = c->GetDevice();
    if (d == nullptr) return -1;
    d->afk_device_s::set_info(d, 60, nullptr);
    d->ReportDisconnect(c, c->GetConnectionId());
    return 1;
}

int OnSubReConnect(void*) { return 1; }
