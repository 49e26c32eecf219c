#include "netsdk/transport/dvrdevice/DvrRequestBuilder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/dvrdevice/DvrRequests.h"
#include "netsdk/transport/dvrdevice/DvrSend.h"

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
    case 291: {
        unsigned char p[32] = {};
        p[0] = DvrPacket::Cmd::CloseDevice;
        DvrPacket::SetU32(p + 8, d->SessionId());
        return sendcammand_dvr2(d, p, sizeof p) >= 0 ? 1 : 0;
    }
    default: break;
    }
    (void)mode;
    return 0;
}

int sendRequestPacket_comm(CDvrDevice* d, int type, int transactionId, int mode, void* param)
{
    return sendRequestPacket_dvr2(d, type, transactionId, mode, param);
}
