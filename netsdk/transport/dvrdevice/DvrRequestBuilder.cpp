#include "netsdk/transport/dvrdevice/DvrRequestBuilder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/dvrdevice/DvrRequests.h"
#include "netsdk/transport/dvrdevice/DvrSend.h"
#include "netsdk/transport/platform/SdkTables.h"

namespace {

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...)
{
    va_list a;
    va_start(a, f);
    va_list b;
    va_copy(b, a);
    int n = std::vsnprintf(nullptr, 0, f, a);
    va_end(a);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, f, b);
    va_end(b);
    return out;
}

int sendPacket(CDvrDevice* d, uint8_t command, const std::string& text, uint8_t byte16 = 0)
{
    std::string p(32, '\0');
    p[0] = static_cast<char>(command);
    p[16] = static_cast<char>(byte16);
    DvrPacket::SetU32(reinterpret_cast<uint8_t*>(p.data()) + 4, static_cast<uint32_t>(text.size()));
    p += text;
    return sendcammand_dvr2(d, reinterpret_cast<const unsigned char*>(p.data()), static_cast<int>(p.size())) >= 0 ? 1 : 0;
}

// A text request that must fit a buffer of `bufferSize` bytes (header included).
int sendText(CDvrDevice* d, const std::string& text, std::size_t bufferSize)
{
    if (text.size() + 32 > bufferSize) return 0;
    return sendPacket(d, DvrPacket::Cmd::TextProtocol, text);
}

std::string head(int tid, const char* method, const char* name)
{
    return fmt("TransactionID:%d\r\nMethod:%s\r\nParameterName:Talvo.Device.%s\r\n", tid, method, name);
}

int asNumber(void* p) { return static_cast<int>(reinterpret_cast<intptr_t>(p)); }

const int32_t* ints(void* p) { return static_cast<const int32_t*>(p); }

// Forwarding types: the caller's text after the transaction line, bounded by
// the type's buffer.
std::size_t forwardBuffer(int t, const char* text)
{
    if ((t >= 321 && t <= 324) || t == 340 || t == 341) return 102400;
    if (t == 283 || t == 284) return 16416;
    if (t >= 297 && t <= 299) return 4096;
    if (t == 316 || t == 317) return 4128;
    if (t >= 287 && t <= 290) return 2080;
    if (t >= 294 && t <= 296) return 1056;
    if (t == 325 || t == 326) return 1024;
    if (t == 318) return 288;
    if (t == 306 || t == 307) return text != nullptr ? std::strlen(text) + 160 : 0;
    return 0;
}

// Filter lists: trusted entries, then banned ones, each a one-line text
// within its entry.
template <int N>
int sendFilter(CDvrDevice* d, int tid, const afk_filter_s<N>* f, const char* name, const char* trustKey,
               const char* banKey)
{
    if (f == nullptr || f->trustedCount < 0 || f->trustedCount > 512 || f->bannedCount < 0 || f->bannedCount > 512) {
        return 0;
    }
    std::string s = head(tid, "SetParameterValues", name) + fmt("Enable:%d\r\nType:%d\r\n", f->enable, f->type);
    for (int i = 0; i < f->trustedCount; ++i) {
        if (!DvrTextFieldOk(f->trusted[i], N - 1)) return 0;
        s += fmt("%s:%s\r\n", trustKey, f->trusted[i]);
    }
    for (int i = 0; i < f->bannedCount; ++i) {
        if (!DvrTextFieldOk(f->banned[i], N - 1)) return 0;
        s += fmt("%s:%s\r\n", banKey, f->banned[i]);
    }
    return sendText(d, s + "\r\n", 160032);
}

}  // namespace

int sendRequestPacket_dvr2(CDvrDevice* d, int t, int tid, int mode, void* param)
{
    if (d == nullptr) return 0;
    if (t == 265 || t == 269 || (t >= 308 && t <= 315) || (t >= 328 && t <= 335) || t == 347) return 0;
    if (std::size_t buffer = forwardBuffer(t, static_cast<const char*>(param)); buffer != 0) {
        const char* text = static_cast<const char*>(param);
        if (text == nullptr) return 0;
        std::string body = fmt("TransactionID:%d\r\n", tid) + text;
        return body.size() + 32 < buffer ? sendPacket(d, DvrPacket::Cmd::TextProtocol, body) : 0;
    }
    const int32_t* P = ints(param);
    const char* text = static_cast<const char*>(param);
    switch (t) {
    case 3:
        return sendPacket(d, DvrPacket::Cmd::QueryConfig,
                          fmt("ProtocolType:CfgTVCombin\r\nPacketSequence:%d\r\nDisTV:%d\r\n\r\n", tid, asNumber(param)),
                          0xF7);
    case 4:
        return sendPacket(d, DvrPacket::Cmd::QueryConfig,
                          fmt("ProtocolType:CfgDigitalChn\r\nPacketSequence:%d\r\nDisChn:%d\r\n\r\n", tid, asNumber(param)),
                          0xF7);
    case 21:
        if (P == nullptr) return 0;
        return sendPacket(d, DvrPacket::Cmd::QueryConfig,
                          fmt("ProtocolType:CfgRtspUrl\r\nPacketSequence:%d\r\nDisChn:%d\r\n\r\n", tid, P[0]), 0xF7);
    case 5: return sendText(d, head(tid, "GetParameterValues", "VideoOut.TV.CfgTv") + "\r\n", 544);
    case 6:
    case 350: return sendText(d, head(tid, "GetParameterValues", "Decode.Cfg") + "\r\n", 544);
    case 8:
    case 10:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, t == 8 ? "DeleteObject" : "GetParameterValues", "VideoOut.TV.MultiCombin") +
                               fmt("TV:%d\r\nCombinID:%d\r\n\r\n", P[0], P[1]),
                        544);
    case 7:
    case 9: {
        auto* c = static_cast<const afk_tv_combin_s*>(param);
        if (c == nullptr || c->count < 0 || c->count > 64) return 0;
        std::string s = t == 7 ? head(tid, "AddObject", "VideoOut.TV.MultiCombin") +
                                     fmt("TV:%d\r\nDisMode:%d\r\n", c->tv, c->disMode)
                               : head(tid, "AddObject", "VideoOut.TV.MultiCombin") +
                                     fmt("TV:%d\r\nCombinID:%d\r\nDisMode:%d\r\n", c->tv, c->combin, c->disMode);
        for (int i = 0; i < c->count; ++i) s += fmt("DisChn:%d\r\n", c->channels[i]);
        return sendText(d, s + "\r\n", 2080);
    }
    case 12:
        return sendText(d, head(tid, "GetParameterValues", "VideoOut.TV.Scout.CfgScout") +
                               fmt("TV:%d\r\n\r\n", asNumber(param)),
                        544);
    case 13: {
        auto* e = static_cast<const afk_tv_enable_s*>(param);
        if (e == nullptr || e->count < 0 || e->count > 64) return 0;
        std::string s = head(tid, "SetParameterValues", "VideoOut.TV.CfgTv");
        for (int i = 0; i < e->count; ++i) s += fmt("TVEnable:%s\r\n", e->enable[i] != 0 ? "True" : "False");
        return sendText(d, s + "\r\n", 2080);
    }
    case 16:
        return sendText(d, head(tid, "GetParameterValues", "Decode.ChannelState") +
                               fmt("DisChn:%d\r\n\r\n", asNumber(param)),
                        544);
    case 17:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, "SetParameterNames", "VideoOut.General") +
                               fmt("DefaultItem:%d\r\nDefaultResolution:%d\r\n\r\n", P[0], P[1]),
                        544);
    case 18: {
        if (P == nullptr || P[0] != 0) return 0;
        const char* action = P[1] == 1 ? "Start" : P[1] == 2 ? "Pause" : P[1] == 3 ? "Resume" : "Stop";
        return sendText(d, head(tid, "SetParameterValues", "Decode.Control") +
                               fmt("OperateType:Tour\r\nAction:%s\r\nDisChn:%d\r\n\r\n", action, P[2] + 1),
                        544);
    }
    case 19:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, "GetParameterValues", "Decode.TipLayout") + fmt("DisChn:%d\r\n\r\n", P[0]), 544);
    case 20:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, "SetParameterValues", "Decode.TipLayout") +
                               fmt("DisChn:%d\r\nLayoutEnable:%s\r\n\r\n", P[0],
                                   P[1] == 0 ? "False" : P[1] == 1 ? "True" : ""),
                        544);
    case 257: return sendText(d, head(tid, "GetParameterValues", "Network.IPFilter") + "\r\n", 544);
    case 261: return sendText(d, head(tid, "GetParameterValues", "Audio.Talkback.Cfg") + "\r\n", 544);
    case 262:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, "SetParameterValues", "Audio.Talkback.Cfg") +
                               fmt("\t\t\t\tCompression:%d\r\nMode:%d\r\n\r\n", P[0], P[4]),
                        544);
    case 263: return sendText(d, head(tid, "GetParameterValues", "Record.General.RecordLen") + "\r\n", 544);
    case 264:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, "SetParameterValues", "Record.General.RecordLen") +
                               fmt("nType:%d\r\nnValue:%d\r\n\r\n", P[0], P[1]),
                        544);
    case 266: return sendText(d, head(tid, "GetParameterValues", "Network.CtrolRegister.Choose") + "\r\n", 544);
    case 267:
    case 268:
        return sendText(d, head(tid, t == 267 ? "GetParameterValues" : "SetParameterValues",
                                t == 267 ? "Network.ControlConnection.Port" : "Network.CtrolRegister.Choose") +
                               fmt("ConnectionID:%d\r\n\r\n", asNumber(param) & 0xFFFFFF),
                        544);
    case 270: return sendText(d, head(tid, "GetParameterNames", "VideoOut.General") + "\r\n", 544);
    case 271: return sendText(d, head(tid, "GetParameterValues", "Network.Mobile.EventMessageSending.Cfg") + "\r\n", 544);
    case 273: return sendText(d, head(tid, "GetParameterValues", "Network.Mobile.SMSActivation.Cfg") + "\r\n", 544);
    case 275: return sendText(d, head(tid, "GetParameterValues", "Network.Mobile.DialInActivation.Cfg") + "\r\n", 544);
    case 277:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, "AddObject", "Network.ControlConnection.Passive") +
                               fmt("ConnectProtocol:%d\r\n", P[0]) +
                               (P[0] == 2 ? fmt("StreamType:%d\r\n", P[1]) : std::string()) + "\r\n",
                        544);
    case 278:
        return sendText(d, head(tid, "DeleteObject", "Network.ControlConnection.Passive") +
                               fmt("ConnectionID:%d\r\n\r\n", asNumber(param) & 0xFFFFFF),
                        288);
    case 279: return sendText(d, head(tid, "GetParameterValues", "Record.Backup.Extra") + "\r\n", 288);
    case 281: return sendText(d, head(tid, "GetParameterValues", "Record.Backup.Extra.Option") + "\r\n", 288);
    case 285:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, "SetParameterValues", "NetWork.DownloadBitrate.Cfg") +
                               fmt("DownloadRate:%d\r\n\r\n", P[0]),
                        544);
    case 286: return sendText(d, head(tid, "GetParameterValues", "NetWork.DownloadBitrate.Cfg") + "\r\n", 544);
    case 292:
        return sendText(d, head(tid, "GetParameterValues", "VideoOut.TV.Cfg.Adjust") +
                               fmt("TVNo:%d\r\n\r\n", asNumber(param)),
                        544);
    case 293:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, "SetParameterValues", "VideoOut.TV.Cfg.Adjust") +
                               fmt("TVNo:%d\r\nTop:%d\r\nBottom:%d\r\nRight:%d\r\nLeft:%d\r\n\r\n", P[0], P[1], P[2],
                                   P[4], P[3]),
                        544);
    case 300: return sendText(d, head(tid, "GetParameterValues", "Record.Backup.General") + "\r\n", 288);
    case 301:
    case 303:
    case 304:
    case 339: {
        // The device name goes into the request text: one line, bounded.
        if (!DvrTextFieldOk(text, 900)) return 0;
        const char* name = t == 301   ? "Record.Backup.Device"
                           : t == 303 ? "Record.Backup.Control.Stop"
                           : t == 304 ? "Record.Backup.Control.Progress"
                                      : "Record.Backup.FormatDevice";
        return sendText(d, head(tid, t == 339 ? "SetParameterValues" : "GetParameterValues", name) +
                               fmt(t == 339 ? "Name:%s\r\n\r\n" : "DeviceName:%s\r\n\r\n", text),
                        1056);
    }
    case 305: return sendText(d, head(tid, "GetParameterValues", "ATM.General") + "\r\n", 288);
    case 319:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, "GetParameterValues", "StreamMedia.SIP.State") + fmt("Chan:%d\r\n\r\n", P[0] + 1),
                        288);
    case 320: return sendText(d, head(tid, "GetParameterNames", "OnVehicle.Wifi.State") + "\r\n", 544);
    case 327: {
        if (P == nullptr) return 0;
        const uint8_t talkMode = reinterpret_cast<const uint8_t*>(P + 4)[0];
        return sendText(d, head(tid, "GetParameterNames", "Network.Talk.General") +
                               fmt("Channel:%d\r\nEncodeFormat:%d\r\nState:%d\r\nConnectionID:%d\r\nTalkMode:%d\r\n\r\n",
                                   P[0], P[1], P[2] > 0 ? 1 : 0, P[3] & 0xFFFFFF, talkMode),
                        1024);
    }
    case 336: return sendText(d, head(tid, "GetParameterValues", "SysInfo.Query.SubModules") + "\r\n", 544);
    case 337: return sendText(d, head(tid, "GetParameterNames", "IDEInfo.Query.ExtInfo") + "\r\n", 544);
    case 338: return sendText(d, head(tid, "GetParameterValues", "StreamMedia.SIP.HardKey") + "\r\n", 288);
    case 342: return sendText(d, head(tid, "GetParameterValues", "Network.MacFilter") + "\r\n", 544);
    case 344: return sendText(d, head(tid, "GetParameterValues", "Network.IPMacFilter") + "\r\n", 544);
    case 346: {
        auto* r = static_cast<const afk_regsublink_s*>(param);
        if (r == nullptr || !DvrTextFieldOk(r->ip, sizeof r->ip - 1) || !DvrTextFieldOk(r->token, sizeof r->token - 1)) {
            return 0;
        }
        return sendText(d, head(tid, "AddObject", "Network.RegSubLink.Port") +
                               fmt("Use:%d\r\nIP:%s\r\nPort:%d\r\nToken:%s\r\n\r\n", r->use, r->ip, r->port, r->token),
                        544);
    }
    case 349: return sendText(d, head(tid, "GetParameterNames", "PlaybackCompress.Control") + "\r\n", 288);
    case 1: {
        auto* c = static_cast<const afk_tv_combin_cfg_s*>(param);
        if (c == nullptr || c->count < 0 || c->count > 64) return 0;
        std::string s = fmt("ProtocolType:CfgTVCombin\r\nPacketSequence:%d\r\nDisTV:%d\r\nDisMode:%d\r\n", tid, c->tv,
                            c->disMode);
        if (c->layoutKind == 2) {
            s += fmt("GroupNo:%d\r\nDisplayType:PIP\r\n", c->group);
        } else {
            for (int i = 0; i < c->count; ++i) s += fmt("DisChn:%d\r\n", c->channels[i]);
        }
        s += fmt("Enable:%s\r\n\r\n", c->enable != 0 ? "True" : "False");
        if (s.size() + 32 > 4128) return 0;
        return sendPacket(d, DvrPacket::Cmd::SetupConfig, s, 0xF7);
    }
    case 2: {
        auto* c = static_cast<const afk_digital_channel_s*>(param);
        if (c == nullptr) return 0;
        for (const char* text : {c->ip, c->user, c->password, c->serviceIp, c->deviceName, c->dstChannelName}) {
            if (!DvrTextFieldOk(text, 63)) return 0;
        }
        static const char* const pics[] = {"main", "second", "snap", "second2"};
        static const char* const services[] = {"AUTO", "TCP", "UDP", "MCAST"};
        static const char* const protos[] = {"ProtoType:TalvoII\r\n", "ProtoType:TalvoXTJC\r\n", "ProtoType:TalvoKaveo\r\n",
                                             "ProtoType:TalvoRtsp\r\n", "ProtoType:TS\r\n"};
        static const char* const policies[] = {"DecodePolicy:LatencyLevel3\r\n", "DecodePolicy:LatencyLevel2\r\n",
                                               "DecodePolicy:LatencyLevel1\r\n", "DecodePolicy:MiddleLevel\r\n",
                                               "DecodePolicy:FluencyLevel3\r\n", "DecodePolicy:FluencyLevel2\r\n",
                                               "DecodePolicy:FluencyLevel1\r\n"};
        char maker[64] = {};
        TranslateIPCTypeTostr(c->cameraType, maker);
        maker[sizeof maker - 1] = '\0';
        const std::string text = fmt(
            "ProtocolType:CfgDigitalChn\r\nPacketSequence:%d\r\nDisChn:%d\r\nEnable:%s\r\nIP:%s\r\nPort:%d\r\nDstChn:%d"
            "\r\nDstPicType:%s\r\nUserName:%s\r\nPassWord:%s\r\nMode:%s\r\nServiceType:%s\r\nServiceIP:%s\r\n"
            "ServicePort:%d\r\n%sDeviceName:%s\r\n%sSnapMode:%d\r\nHttpPort:%d\r\nRtspPort:%d\r\n%s%s%s%sDstChnName:%s"
            "\r\n\r\n",
            tid, c->channel, c->enable != 0 ? "True" : "False", c->ip, c->port, c->dstChannel,
            c->streamIndex >= 0 && c->streamIndex <= 3 ? pics[c->streamIndex] : "main", c->user, c->password,
            c->connectFlag == 0 ? "DirectConn" : "Transmit",
            c->serviceKind >= -1 && c->serviceKind <= 2 ? services[c->serviceKind + 1] : "", c->serviceIp,
            c->servicePort, c->protocolKind >= 1 && c->protocolKind <= 5 ? protos[c->protocolKind - 1] : "",
            c->deviceName, c->inputKind == 1 ? "VideoIn_Type:HD\r\n" : c->inputKind == 0 ? "VideoIn_Type:SD\r\n" : "",
            c->snapMode, c->httpPort, c->rtspPort, fmt("ManuFactory:%s\r\n", maker).c_str(), "DeviceType:IPC\r\n",
            c->policy >= 1 && c->policy <= 7 ? policies[c->policy - 1] : "",
            c->tipFlag == 0 ? "TVTipEnalbe:False\r\n" : c->tipFlag == 1 ? "TVTipEnalbe:True\r\n" : "", c->dstChannelName);
        return sendPacket(d, DvrPacket::Cmd::SetupConfig, text, 0xF7);
    }
    case 14: {
        auto* c = static_cast<const afk_decode_playback_s*>(param);
        if (c == nullptr || (mode != 1 && mode != 2)) return 0;
        if (!DvrTextFieldOk(c->ip, 63) || !DvrTextFieldOk(c->user, 63) || !DvrTextFieldOk(c->password, 63)) return 0;
        int s[6];
        int e[6];
        DvrPacket::UnpackTime(c->start, s);
        DvrPacket::UnpackTime(c->end, e);
        std::string text;
        if (mode == 2) {
            text = fmt("TransactionID:%d\r\nMethod:SetParameterValues\r\nParameterName:Talvo.Device.Decode.ControlPlayback."
                       "Start\r\nProtoType:TalvoII\r\nMode:ByTime\r\nDisChn:%d\r\nIP:%s\r\nPort:%d\r\nDstChn:%d\r\n"
                       "DstPicType:%s\r\nUserName:%s\r\nPassWord:%s\r\nRecChn:%d\r\nRecDiskNO:0\r\nRecClusNo:0\r\n"
                       "RecStartTime:%d-%d-%d-%d-%d-%d\r\nRecEndTime:%d-%d-%d-%d-%d-%d\r\nRecHint:0\r\n\r\n",
                       tid, c->disChn, c->ip, c->port, c->dstChn, "main", c->user, c->password, c->dstChn, s[0], s[1],
                       s[2], s[3], s[4], s[5], e[0], e[1], e[2], e[3], e[4], e[5]);
        } else {
            text = fmt("TransactionID:%d\r\nMethod:SetParameterValues\r\nParameterName:Talvo.Device.Decode.ControlPlayback."
                       "Start\r\nProtoType:TalvoII\r\nMode:ByFile\r\nDisChn:%d\r\nIP:%s\r\nPort:%d\r\nDstChn:%d\r\n"
                       "DstPicType:%s\r\nUserName:%s\r\nPassWord:%s\r\nRecChn:%d\r\nRecDiskNO:%d\r\nRecClusNo:%d\r\n"
                       "RecStartTime:%d-%d-%d-%d-%d-%d\r\nRecEndTime:%d-%d-%d-%d-%d-%d\r\nRecHint:%d\r\n"
                       "RecFileLength:%d\r\nRecFileType:%s\r\n\r\n",
                       tid, c->disChn, c->ip, c->port, c->dstChn, "main", c->user, c->password, c->dstChn, c->disk,
                       c->cluster, s[0], s[1], s[2], s[3], s[4], s[5], e[0], e[1], e[2], e[3], e[4], e[5], c->hint,
                       c->fileLength, c->fileKind == 0 ? "R" : "A");
        }
        return sendText(d, text, 1056);
    }
    case 302: {
        auto* b = static_cast<const afk_backup_start_s*>(param);
        if (b == nullptr || b->count < 0 || b->count > 1024 || (b->count > 0 && b->records == nullptr) ||
            !DvrTextFieldOk(b->deviceName, sizeof b->deviceName - 1)) {
            return 0;
        }
        std::string s = head(tid, "GetParameterValues", "Record.Backup.Control.Start") +
                        fmt("DeviceName:%s\r\n", b->deviceName);
        auto timeText = [](uint32_t packed) {
            int t[6];
            DvrPacket::UnpackTime(packed, t);
            return fmt("%d-%d-%d-%d-%d-%d", t[0], t[1], t[2], t[3], t[4], t[5]);
        };
        for (int i = 0; i < b->count; ++i) {
            const uint32_t* w = b->records + static_cast<std::ptrdiff_t>(i) * 9;
            const int type = static_cast<int>(w[1] & 0xFF);
            const int stream = static_cast<int>((w[1] >> 8) & 0xFF);
            const bool picture = type == 4;
            const std::string alarm = picture ? "0" : (type <= 5 ? std::to_string(type) : std::string());
            s += fmt("Record.Channel[%d]:%d\r\nRecord.Type[%d]:%s\r\nRecord.Alarm[%d]:%s\r\nRecord.StartTime[%d]:%s\r\n"
                     "Record.EndTime[%d]:%s\r\nRecord.FileSize[%d]:%d\r\nRecord.DriveNo[%d]:%d\r\nRecord.Cluster[%d]:%d"
                     "\r\nRecord.Hint[%d]:%d\r\nRecord.ImportantRecID[%d]:%d\r\nRecord.StreamType:%d\r\n",
                     i, static_cast<int>(w[0]), i, picture ? "2" : "1", i, alarm.c_str(), i, timeText(w[2]).c_str(), i,
                     timeText(w[3]).c_str(), i, static_cast<int>(w[4]), i, static_cast<int>(w[5]), i,
                     static_cast<int>(w[6]), i, static_cast<int>(w[7]), i, static_cast<int>(w[8]), stream - 1);
        }
        return sendText(d, s + "\r\n", 512 * static_cast<std::size_t>(b->count + 1));
    }
    case 11: {
        auto* t = static_cast<const afk_tv_tour_s*>(param);
        if (t == nullptr || t->count < 0 || t->count > 64) return 0;
        std::string s = head(tid, "SetParameterValues", "VideoOut.TV.Scout.CfgScout") +
                        fmt("TV:%d\r\nInterval:%d\r\n", t->tv, t->interval);
        for (int i = 0; i < t->count; ++i) s += fmt("ComBinID:%d\r\n", t->combin[i]);
        for (int i = 0; i < t->count; ++i) s += fmt("CombinState:%s\r\n", t->state[i] != 0 ? "True" : "False");
        return sendText(d, s + "\r\n", 2080);
    }
    case 15: {
        auto* c = static_cast<const afk_decode_playback_ctrl_s*>(param);
        if (c == nullptr) return 0;
        if (c->operation == 0) {
            std::string p(32, '\0');
            auto* b = reinterpret_cast<uint8_t*>(p.data());
            b[0] = DvrPacket::Cmd::DownloadControl;
            b[2] = static_cast<uint8_t>((c->channel + 1) >> 8);
            b[8] = static_cast<uint8_t>(c->channel + 1);
            DvrPacket::SetU32(b + 9, c->offset);
            DvrPacket::SetU32(b + 16, c->offset);
            return sendcammand_dvr2(d, b, 32) >= 0 ? 1 : 0;
        }
        const char* name = c->operation == 1   ? "Decode.ControlPlayback.Resume"
                           : c->operation == 2 ? "Decode.ControlPlayback.Pause"
                           : c->operation == 3 ? "Decode.ControlPlayback.Stop"
                                               : nullptr;
        if (name == nullptr) return 0;
        return sendText(d, head(tid, "SetParameterValues", name) + fmt("ProtoType:TalvoII\r\nDisChn:%d\r\n\r\n", c->channel),
                        544);
    }
    case 22: {
        auto* u = static_cast<const afk_rtsp_url_s*>(param);
        if (u == nullptr || !DvrTextFieldOk(u->mainUrl, sizeof u->mainUrl - 1) ||
            !DvrTextFieldOk(u->extraUrl, sizeof u->extraUrl - 1)) {
            return 0;
        }
        std::string text = fmt("ProtocolType:CfgRtspUrl\r\nPacketSequence:%d\r\nDisChn:%d\r\nMainStreamUrl:%s\r\n"
                               "ExtraStreamUrl:%s\r\n\r\n",
                               tid, u->channel, u->mainUrl, u->extraUrl);
        if (text.size() + 32 > 1056) return 0;
        return sendPacket(d, DvrPacket::Cmd::SetupConfig, text, 0xF7);
    }
    case 258: return sendFilter(d, tid, static_cast<const afk_ip_filter_s*>(param), "Network.IPFilter", "TrustIp", "BannedIp");
    case 343: return sendFilter(d, tid, static_cast<const afk_mac_filter_s*>(param), "Network.MacFilter", "TrustMac", "BannedMac");
    case 345:
        return sendFilter(d, tid, static_cast<const afk_ipmac_filter_s*>(param), "Network.IPMacFilter", "TrustIPMac",
                          "BannedIPMac");
    case 259:
    case 260: {
        auto* f = static_cast<const afk_ip_filter_item_s*>(param);
        if (f == nullptr || !DvrTextFieldOk(f->ip, sizeof f->ip - 1) || !DvrTextFieldOk(f->first, sizeof f->first - 1) ||
            !DvrTextFieldOk(f->second, sizeof f->second - 1)) {
            return 0;
        }
        return sendText(d, head(tid, t == 259 ? "AddObject" : "DeleteObject", "Network.IPFilter") +
                               fmt("Enable:%d\r\nType:%d\r\nIp:%s\r\nList:%s,%s\r\n\r\n", f->enable, f->type, f->ip,
                                   f->first, f->second),
                        288);
    }
    case 272:
    case 274:
    case 276: {
        auto* m = static_cast<const afk_mobile_list_s*>(param);
        if (m == nullptr || m->count < 0 || m->count > 256) return 0;
        const char* name = t == 272   ? "Network.Mobile.EventMessageSending.Cfg"
                           : t == 274 ? "Network.Mobile.SMSActivation.Cfg"
                                      : "Network.Mobile.DialInActivation.Cfg";
        const char* key = t == 272 ? "Receivers" : t == 274 ? "Senders" : "Callers";
        std::string s = head(tid, "SetParameterValues", name) + fmt("Enable:%d\r\n", m->enable);
        if (t == 272) {
            if (!DvrTextFieldOk(m->title, sizeof m->title - 1)) return 0;
            s += fmt("Type:%d\r\nTitle:%s\r\n", m->type, m->title);
        }
        for (int i = 0; i < m->count; ++i) {
            if (!DvrTextFieldOk(m->entries[i], 31)) return 0;
            s += fmt("%s:%s\r\n", key, m->entries[i]);
        }
        return sendText(d, s + "\r\n", 10032);
    }
    case 280: {
        auto* b = static_cast<const afk_backup_extra_s*>(param);
        if (b == nullptr || !DvrTextFieldOk(b->fileName, sizeof b->fileName - 1)) return 0;
        return sendText(d, head(tid, "SetParameterValues", "Record.Backup.Extra") +
                               fmt("ConnectionID:%d\r\nFileName:%s\r\nFileSize:%d\r\n\r\n", b->connectionId & 0xFFFFFF,
                                   b->fileName, b->fileSize),
                        288);
    }
    case 282: {
        if (param == nullptr) return 0;
        return sendText(d, head(tid, "SetParameterValues", "Record.Backup.Extra.Option") +
                               fmt("EnableExBackup:%d\r\n\r\n", *static_cast<const uint8_t*>(param)),
                        288);
    }
    case 348: {
        auto* c = static_cast<const afk_playback_compress_s*>(param);
        if (c == nullptr || !DvrTextFieldOk(c->subChannels, sizeof c->subChannels - 1)) return 0;
        return sendText(d, head(tid, "SetParameterValues", "PlaybackCompress.Control") +
                               fmt("SubChannels:%s\r\nConnectionID:%d\r\n\r\n", c->subChannels,
                                   c->connectionId & 0xFFFFFF),
                        288);
    }
    case 291: {
        unsigned char p[32] = {};
        p[0] = DvrPacket::Cmd::CloseDevice;
        DvrPacket::SetU32(p + 8, d->SessionId());
        return sendcammand_dvr2(d, p, sizeof p) >= 0 ? 1 : 0;
    }
    default: break;
    }
    return 0;
}

int sendRequestPacket_comm(CDvrDevice* d, int type, int transactionId, int mode, void* param)
{
    return sendRequestPacket_dvr2(d, type, transactionId, mode, param);
}
