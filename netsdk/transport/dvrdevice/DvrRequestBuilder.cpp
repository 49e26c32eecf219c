/*
 * Turns a request type and an untyped parameter into a packet for a recorder device and hands it
 * to sendcammand_dvr2. sendRequestPacket_dvr2 first asks forwardBuffer whether the caller's own
 * text is to be passed on; otherwise a switch reads the parameter in the shape that type expects
 * and composes the lines with head and fmt. Text requests leave through sendPacket, mostly by way
 * of sendText and its size limit, while logout and one playback operation fill a bare 32-byte
 * header themselves. What param means depends on the type: a record, an array of 32-bit integers,
 * a string, or a number stored in the pointer value. The result is 1 when the send call returns
 * zero or more, and 0 when a request is refused or the send fails. Nothing is kept between calls.
 */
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

// The format attribute lets the compiler check the arguments at each call against the format
// string, as it does for printf.
std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
// Formats in two passes: the first vsnprintf writes nothing and returns the length needed, the
// second fills a string of exactly that size, so no fixed buffer can cut the text short.
std::string fmt(const char* f, ...)
{
    va_list a;
    va_start(a, f);
    va_list b;
    // The measuring pass uses up the argument list a, so the copy has to be taken before it for
    // the second pass to read.
    va_copy(b, a);
    int n = std::vsnprintf(nullptr, 0, f, a);
    va_end(a);
    // A negative result (a formatting error) and a zero length both give an empty string.
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The size passed is one more than the string's length because vsnprintf also writes a
    // terminating null, which lands on the string's own terminator. Passing size() alone would
    // lose the last character.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, f, b);
    va_end(b);
    return out;
}

// Lays out a 32-byte header followed by the text: the command in byte 0, the text length from byte
// 4, byte16 in byte 16 and zeros elsewhere. The length field leaves the header out, so 100 bytes
// of text are sent as 132 bytes with 100 in the field. There is no size limit here; callers that
// need one test it first.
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
    // A request that fills the buffer exactly is still accepted: with 544 bytes the text may be up
    // to 512 bytes long, and 513 is refused before anything is sent.
    if (text.size() + 32 > bufferSize) return 0;
    return sendPacket(d, DvrPacket::Cmd::TextProtocol, text);
}

// Writes the three opening lines shared by the Method-style requests. It does not write the blank
// line that ends a request, so callers append their own fields and then a final "\r\n"; a field
// added after that blank line would fall outside the block.
std::string head(int tid, const char* method, const char* name)
{
    return fmt("TransactionID:%d\r\nMethod:%s\r\nParameterName:Talvo.Device.%s\r\n", tid, method, name);
}

// The request word of TextRequest::DecodePlaybackStart.
constexpr int kPlaybackByFile = 1;
// Both values are compared with the mode argument of sendRequestPacket_dvr2; any other mode is
// refused for that request.
constexpr int kPlaybackByTime = 2;

// For some types the caller passes a number in the pointer itself. It is converted and never
// dereferenced, so a null param simply means 0, and the cases that use this make no null check.
int asNumber(void* p) { return static_cast<int>(reinterpret_cast<intptr_t>(p)); }

// Views param as an array of 32-bit integers. The array's length is not known here, so the caller
// must supply at least as many elements as the chosen case reads, and the case must test for null
// first.
const int32_t* ints(void* p) { return static_cast<const int32_t*>(p); }

// The forwarded types: the caller's text after the transaction line, bounded
// by the type's buffer (0: not a forwarded type).
std::size_t forwardBuffer(TextRequest t, const char* text)
{
    using T = TextRequest;
    // Pairs a forwarded type with its size limit, which counts the 32-byte header as well as the
    // text.
    struct Row {
        T type;
        std::size_t buffer;
    };
    // A type listed here is handled entirely by the forwarding path and never reaches the switch,
    // so a type with its own case below must not be added.
    static constexpr Row kForwarded[] = {
        {T::WifiConfigAdd, 102400},       {T::WifiConfigDelete, 102400},   {T::WifiListQuery, 102400},
        {T::WifiListSet, 102400},         {T::WifiConnect, 102400},        {T::WifiDisconnect, 102400},
        {T::SnifferSet, 16416},           {T::SnifferQuery, 16416},        {T::AtmOverlapGeneralQuery, 4096},
        {T::AtmOverlapQuery, 4096},       {T::AtmOverlapSet, 4096},        {T::SipConfigQuery, 4128},
        {T::SipConfigSet, 4128},          {T::IntelligentNamesQuery, 2080}, {T::IntelligentNamesSet, 2080},
        {T::VideoOsdQuery, 2080},         {T::VideoOsdSet, 2080},          {T::RecordGeneralQuery, 1056},
        {T::VehicleGeneralQuery, 1056},   {T::VehicleGeneralSet, 1056},    {T::DecodePolicyQuery, 1024},
        {T::DecodePolicySet, 1024},       {T::StreamMediaInfoQuery, 288},
    };
    // These two types have no fixed limit; it grows with the text. The transaction line takes at
    // most 27 bytes and the header 32, so the 160 spare bytes are always enough. With null text
    // the result is 0, the request falls through to the switch, finds no case there and ends as 0.
    if (t == T::DecodeTourQuery || t == T::DecodeTourSet) return text != nullptr ? std::strlen(text) + 160 : 0;
    for (const Row& r : kForwarded) {
        if (r.type == t) return r.buffer;
    }
    return 0;
}

// Filter lists: trusted entries, then banned ones, each a one-line text
// within its entry.
template <int N>
int sendFilter(CDvrDevice* d, int tid, const afk_filter_s<N>* f, const char* name, const char* trustKey,
               const char* banKey)
{
    // A count beyond the record's 512 entries would read past them.
    if (f == nullptr || f->trustedCount > 512 || f->bannedCount > 512) return 0;
    // The list is built completely before anything is sent, so a bad entry further down refuses
    // the whole request rather than sending part of it.
    std::string s = head(tid, "SetParameterValues", name) + fmt("Enable:%d\r\nType:%d\r\n", f->enable, f->type);
    // A count of zero or below writes no entries, which leaves a request with just the Enable and
    // Type lines.
    for (int i = 0; i < f->trustedCount; ++i) {
        // N is the size of one entry in the record, so N - 1 leaves room for its terminating null.
        if (!DvrTextFieldOk(f->trusted[i], N - 1)) return 0;
        s += fmt("%s:%s\r\n", trustKey, f->trusted[i]);
    }
    for (int i = 0; i < f->bannedCount; ++i) {
        if (!DvrTextFieldOk(f->banned[i], N - 1)) return 0;
        s += fmt("%s:%s\r\n", banKey, f->banned[i]);
    }
    // The limit leaves 160000 bytes for text after the header. It applies on top of the 512-entry
    // limits, so lists within those counts can still be refused for their total length.
    return sendText(d, s + "\r\n", 160032);
}

}  // namespace

// Builds and sends one request. tid goes into the text as its transaction or sequence number, and
// mode is read just by DecodePlaybackStart. The caller must pass param in the shape that t
// expects, since nothing here can check it. A result of 0 does not tell a refused request from a
// failed send.
int sendRequestPacket_dvr2(CDvrDevice* d, TextRequest t, int tid, int mode, void* param)
{
    using T = TextRequest;
    if (d == nullptr) return 0;
    // A nonzero size is what marks a forwarded type. The cast of param to text is made for every
    // type, but forwardBuffer reads the characters only for the two types whose limit depends on
    // their length.
    if (std::size_t buffer = forwardBuffer(t, static_cast<const char*>(param)); buffer != 0) {
        const char* text = static_cast<const char*>(param);
        if (text == nullptr) return 0;
        // The caller's text provides everything after the transaction line, including the method,
        // the parameter name and any closing blank line, because nothing is appended to it.
        std::string body = fmt("TransactionID:%d\r\n", tid) + text;
        // The comparison is strict, unlike the one in sendText: with a 1024-byte buffer the body
        // may have at most 991 bytes, because 992 plus the 32-byte header equals the limit and is
        // refused.
        return body.size() + 32 < buffer ? sendPacket(d, DvrPacket::Cmd::TextProtocol, body) : 0;
    }
    // This view and the text view below are two readings of the same pointer. Neither may be
    // dereferenced until a case has established what param holds, since for some types it is a
    // plain number.
    const int32_t* P = ints(param);
    const char* text = static_cast<const char*>(param);
    switch (t) {
    // The ProtocolType requests use a second text form: they have no head lines, tid is sent as
    // PacketSequence, and they go straight to sendPacket with a config command and 0xF7 in header
    // byte 16. The TV number is the value of param itself.
    case T::TvCombinQuery:
        return sendPacket(d, DvrPacket::Cmd::QueryConfig,
                          fmt("ProtocolType:CfgTVCombin\r\nPacketSequence:%d\r\nDisTV:%d\r\n\r\n", tid, asNumber(param)),
                          0xF7);
    case T::DigitalChannelQuery:
        return sendPacket(d, DvrPacket::Cmd::QueryConfig,
                          fmt("ProtocolType:CfgDigitalChn\r\nPacketSequence:%d\r\nDisChn:%d\r\n\r\n", tid, asNumber(param)),
                          0xF7);
    // Unlike the two queries above, the channel is read through the pointer here, so a null param
    // has to be refused.
    case T::RtspUrlQuery:
        if (P == nullptr) return 0;
        return sendPacket(d, DvrPacket::Cmd::QueryConfig,
                          fmt("ProtocolType:CfgRtspUrl\r\nPacketSequence:%d\r\nDisChn:%d\r\n\r\n", tid, P[0]), 0xF7);
    case T::TvConfigQuery: return sendText(d, head(tid, "GetParameterValues", "VideoOut.TV.CfgTv") + "\r\n", 544);
    case T::DecodeConfigQuery:
    case T::DecodeConfigQueryAgain: return sendText(d, head(tid, "GetParameterValues", "Decode.Cfg") + "\r\n", 544);
    // Query and delete differ only in the method name. Both need two integers: the TV, then the
    // combination.
    case T::MultiCombinDelete:
    case T::MultiCombinQuery:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, t == T::MultiCombinDelete ? "DeleteObject" : "GetParameterValues", "VideoOut.TV.MultiCombin") +
                               fmt("TV:%d\r\nCombinID:%d\r\n\r\n", P[0], P[1]),
                        544);
    case T::MultiCombinAdd:
    case T::MultiCombinSet: {
        auto* c = static_cast<const afk_tv_combin_s*>(param);
        // One channel byte per picture of the display mode; a mode beyond the
        // record's 64 bytes would read past it.
        if (c == nullptr || c->disMode > 64) return 0;
        // Both forms use the AddObject method; the set request is told apart by its extra CombinID
        // line.
        std::string s = t == T::MultiCombinAdd ? head(tid, "AddObject", "VideoOut.TV.MultiCombin") +
                                     fmt("TV:%d\r\nDisMode:%d\r\n", c->tv, c->disMode)
                               : head(tid, "AddObject", "VideoOut.TV.MultiCombin") +
                                     fmt("TV:%d\r\nCombinID:%d\r\nDisMode:%d\r\n", c->tv, c->combin, c->disMode);
        for (int i = 0; i < c->disMode; ++i) s += fmt("DisChn:%d\r\n", c->channels[i]);
        return sendText(d, s + "\r\n", 2080);
    }
    case T::TourQuery:
        return sendText(d, head(tid, "GetParameterValues", "VideoOut.TV.Scout.CfgScout") +
                               fmt("TV:%d\r\n\r\n", asNumber(param)),
                        544);
    // The TVEnable lines carry no index, so their order is what ties each one to its entry. A
    // count of 3 with values 1, 0, 1 gives True, False, True, and skipping an entry would shift
    // all that follow.
    case T::TvEnableSet: {
        auto* e = static_cast<const afk_tv_enable_s*>(param);
        if (e == nullptr || e->count > 64) return 0;  // past the record's 64 entries
        std::string s = head(tid, "SetParameterValues", "VideoOut.TV.CfgTv");
        for (int i = 0; i < e->count; ++i) s += fmt("TVEnable:%s\r\n", e->enable[i] != 0 ? "True" : "False");
        return sendText(d, s + "\r\n", 2080);
    }
    case T::DecodeChannelStateQuery:
        return sendText(d, head(tid, "GetParameterValues", "Decode.ChannelState") +
                               fmt("DisChn:%d\r\n\r\n", asNumber(param)),
                        544);
    case T::VideoOutDefaultSet:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, "SetParameterNames", "VideoOut.General") +
                               fmt("DefaultItem:%d\r\nDefaultResolution:%d\r\n\r\n", P[0], P[1]),
                        544);
    case T::DecodeTour: {
        // Only requests whose first integer is 0 are sent; the action and the channel come from
        // the next two.
        if (P == nullptr || P[0] != 0) return 0;
        // Any action value other than 1, 2 or 3 becomes Stop. The channel is sent one higher than
        // given, so {0, 2, 4} yields Action:Pause and DisChn:5.
        const char* action = P[1] == 1 ? "Start" : P[1] == 2 ? "Pause" : P[1] == 3 ? "Resume" : "Stop";
        return sendText(d, head(tid, "SetParameterValues", "Decode.Control") +
                               fmt("OperateType:Tour\r\nAction:%s\r\nDisChn:%d\r\n\r\n", action, P[2] + 1),
                        544);
    }
    case T::TipLayoutQuery:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, "GetParameterValues", "Decode.TipLayout") + fmt("DisChn:%d\r\n\r\n", P[0]), 544);
    case T::TipLayoutSet:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, "SetParameterValues", "Decode.TipLayout") +
                               fmt("DisChn:%d\r\nLayoutEnable:%s\r\n\r\n", P[0],
                                   P[1] == 0 ? "False" : P[1] == 1 ? "True" : ""),
                        544);
    case T::IpFilterQuery: return sendText(d, head(tid, "GetParameterValues", "Network.IPFilter") + "\r\n", 544);
    case T::TalkConfigQuery: return sendText(d, head(tid, "GetParameterValues", "Audio.Talkback.Cfg") + "\r\n", 544);
    // The array must hold at least five integers, since the mode is taken from the fifth; the
    // three between it and the compression are not read.
    case T::TalkConfigSet:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, "SetParameterValues", "Audio.Talkback.Cfg") +
                               fmt("\t\t\t\tCompression:%d\r\nMode:%d\r\n\r\n", P[0], P[4]),
                        544);
    case T::RecordLengthQuery: return sendText(d, head(tid, "GetParameterValues", "Record.General.RecordLen") + "\r\n", 544);
    case T::RecordLengthSet:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, "SetParameterValues", "Record.General.RecordLen") +
                               fmt("nType:%d\r\nnValue:%d\r\n\r\n", P[0], P[1]),
                        544);
    case T::RegisterChoiceQuery: return sendText(d, head(tid, "GetParameterValues", "Network.CtrolRegister.Choose") + "\r\n", 544);
    case T::ControlPortQuery:
    case T::RegisterChoiceSet:
        // The two types share a body and differ in method and parameter name. The connection
        // number is cut to its low 24 bits, so 0x01000005 is sent as 5.
        return sendText(d, head(tid, t == T::ControlPortQuery ? "GetParameterValues" : "SetParameterValues",
                                t == T::ControlPortQuery ? "Network.ControlConnection.Port" : "Network.CtrolRegister.Choose") +
                               fmt("ConnectionID:%d\r\n\r\n", asNumber(param) & 0xFFFFFF),
                        544);
    case T::VideoOutNamesQuery: return sendText(d, head(tid, "GetParameterNames", "VideoOut.General") + "\r\n", 544);
    case T::EventMessageQuery: return sendText(d, head(tid, "GetParameterValues", "Network.Mobile.EventMessageSending.Cfg") + "\r\n", 544);
    case T::SmsActivationQuery: return sendText(d, head(tid, "GetParameterValues", "Network.Mobile.SMSActivation.Cfg") + "\r\n", 544);
    case T::DialInQuery: return sendText(d, head(tid, "GetParameterValues", "Network.Mobile.DialInActivation.Cfg") + "\r\n", 544);
    case T::PassiveConnectionAdd:
        if (P == nullptr) return 0;
        // StreamType is written just for protocol 2, and the second integer is read only then, so
        // for other protocols an array of one integer is enough.
        return sendText(d, head(tid, "AddObject", "Network.ControlConnection.Passive") +
                               fmt("ConnectProtocol:%d\r\n", P[0]) +
                               (P[0] == 2 ? fmt("StreamType:%d\r\n", P[1]) : std::string()) + "\r\n",
                        544);
    case T::PassiveConnectionDelete:
        return sendText(d, head(tid, "DeleteObject", "Network.ControlConnection.Passive") +
                               fmt("ConnectionID:%d\r\n\r\n", asNumber(param) & 0xFFFFFF),
                        288);
    case T::BackupExtraQuery: return sendText(d, head(tid, "GetParameterValues", "Record.Backup.Extra") + "\r\n", 288);
    case T::BackupExtraOptionQuery: return sendText(d, head(tid, "GetParameterValues", "Record.Backup.Extra.Option") + "\r\n", 288);
    case T::DownloadBitrateSet:
        if (P == nullptr) return 0;
        return sendText(d, head(tid, "SetParameterValues", "NetWork.DownloadBitrate.Cfg") +
                               fmt("DownloadRate:%d\r\n\r\n", P[0]),
                        544);
    case T::DownloadBitrateQuery: return sendText(d, head(tid, "GetParameterValues", "NetWork.DownloadBitrate.Cfg") + "\r\n", 544);
    case T::TvAdjustQuery:
        return sendText(d, head(tid, "GetParameterValues", "VideoOut.TV.Cfg.Adjust") +
                               fmt("TVNo:%d\r\n\r\n", asNumber(param)),
                        544);
    case T::TvAdjustSet:
        if (P == nullptr) return 0;
        // The values are not sent in array order: the array holds the TV number, top, bottom,
        // left, right, but the text puts Right before Left. {1, 10, 20, 30, 40} becomes Top:10,
        // Bottom:20, Right:40, Left:30.
        return sendText(d, head(tid, "SetParameterValues", "VideoOut.TV.Cfg.Adjust") +
                               fmt("TVNo:%d\r\nTop:%d\r\nBottom:%d\r\nRight:%d\r\nLeft:%d\r\n\r\n", P[0], P[1], P[2],
                                   P[4], P[3]),
                        544);
    case T::BackupGeneralQuery: return sendText(d, head(tid, "GetParameterValues", "Record.Backup.General") + "\r\n", 288);
    case T::BackupDeviceQuery:
    case T::BackupStop:
    case T::BackupProgress:
    case T::BackupFormatDevice: {
        // The device name goes into the request text: one line, bounded.
        if (!DvrTextFieldOk(text, 900)) return 0;
        // The type selects the parameter name here, and below it also selects the method and the
        // key: formatting uses SetParameterValues with Name, the other three use
        // GetParameterValues with DeviceName.
        const char* name = t == T::BackupDeviceQuery   ? "Record.Backup.Device"
                           : t == T::BackupStop ? "Record.Backup.Control.Stop"
                           : t == T::BackupProgress ? "Record.Backup.Control.Progress"
                                      : "Record.Backup.FormatDevice";
        return sendText(d, head(tid, t == T::BackupFormatDevice ? "SetParameterValues" : "GetParameterValues", name) +
                               fmt(t == T::BackupFormatDevice ? "Name:%s\r\n\r\n" : "DeviceName:%s\r\n\r\n", text),
                        1056);
    }
    case T::AtmGeneralQuery: return sendText(d, head(tid, "GetParameterValues", "ATM.General") + "\r\n", 288);
    case T::SipStateQuery:
        if (P == nullptr) return 0;
        // The caller's channel counts from 0 and the text counts from 1, so 0 is sent as Chan:1.
        return sendText(d, head(tid, "GetParameterValues", "StreamMedia.SIP.State") + fmt("Chan:%d\r\n\r\n", P[0] + 1),
                        288);
    case T::WifiStateQuery: return sendText(d, head(tid, "GetParameterNames", "OnVehicle.Wifi.State") + "\r\n", 544);
    case T::TalkGeneral: {
        if (P == nullptr) return 0;
        // The talk mode is a single byte directly after four integers, at offset 16. Reading it as
        // a fifth integer would take in the three bytes behind it.
        const uint8_t talkMode = reinterpret_cast<const uint8_t*>(P + 4)[0];
        // The state is reduced to 0 or 1, with zero and negative values giving 0, and the
        // connection number keeps only its low 24 bits.
        return sendText(d, head(tid, "GetParameterNames", "Network.Talk.General") +
                               fmt("Channel:%d\r\nEncodeFormat:%d\r\nState:%d\r\nConnectionID:%d\r\nTalkMode:%d\r\n\r\n",
                                   P[0], P[1], P[2] > 0 ? 1 : 0, P[3] & 0xFFFFFF, talkMode),
                        1024);
    }
    case T::SubModulesQuery: return sendText(d, head(tid, "GetParameterValues", "SysInfo.Query.SubModules") + "\r\n", 544);
    case T::IdeExtInfoQuery: return sendText(d, head(tid, "GetParameterNames", "IDEInfo.Query.ExtInfo") + "\r\n", 544);
    case T::SipHardKeyQuery: return sendText(d, head(tid, "GetParameterValues", "StreamMedia.SIP.HardKey") + "\r\n", 288);
    case T::MacFilterQuery: return sendText(d, head(tid, "GetParameterValues", "Network.MacFilter") + "\r\n", 544);
    case T::IpMacFilterQuery: return sendText(d, head(tid, "GetParameterValues", "Network.IPMacFilter") + "\r\n", 544);
    case T::RegSubLinkAdd: {
        auto* r = static_cast<const afk_regsublink_s*>(param);
        // The limits follow the sizes of the record's own arrays, less one for the terminating
        // null, so they stay right if those arrays are resized.
        if (r == nullptr || !DvrTextFieldOk(r->ip, sizeof r->ip - 1) || !DvrTextFieldOk(r->token, sizeof r->token - 1)) {
            return 0;
        }
        return sendText(d, head(tid, "AddObject", "Network.RegSubLink.Port") +
                               fmt("Use:%d\r\nIP:%s\r\nPort:%d\r\nToken:%s\r\n\r\n", r->use, r->ip, r->port, r->token),
                        544);
    }
    case T::PlaybackCompressQuery: return sendText(d, head(tid, "GetParameterNames", "PlaybackCompress.Control") + "\r\n", 288);
    case T::TvCombinSet: {
        auto* c = static_cast<const afk_tv_combin_cfg_s*>(param);
        // A display mode beyond the record's 64 channel bytes would read past
        // them.
        if (c == nullptr || (c->layoutKind != 2 && c->disMode > 64)) return 0;
        std::string s = fmt("ProtocolType:CfgTVCombin\r\nPacketSequence:%d\r\nDisTV:%d\r\nDisMode:%d\r\n", tid, c->tv,
                            c->disMode);
        // Layout kind 2 sends a group number and the PIP marker in place of the channel lines. The
        // channel bytes are not read then, which is why the check above leaves the display mode
        // unbounded for this kind.
        if (c->layoutKind == 2) {
            s += fmt("GroupNo:%d\r\nDisplayType:PIP\r\n", c->group);
        } else {
            for (int i = 0; i < c->disMode; ++i) s += fmt("DisChn:%d\r\n", c->channels[i]);
        }
        s += fmt("Enable:%s\r\n\r\n", c->enable != 0 ? "True" : "False");
        // This request needs the config command and byte 16, which sendText cannot set, so the
        // size is tested by hand: at most 4096 bytes of text plus the header.
        if (s.size() + 32 > 4128) return 0;
        return sendPacket(d, DvrPacket::Cmd::SetupConfig, s, 0xF7);
    }
    case T::DigitalChannelSet: {
        auto* c = static_cast<const afk_digital_channel_s*>(param);
        if (c == nullptr) return 0;
        // Each of these strings becomes the value of one line in the request. A line break inside
        // one would start a new field, so all six must pass before any text is built.
        for (const char* text : {c->ip, c->user, c->password, c->serviceIp, c->deviceName, c->dstChannelName}) {
            if (!DvrTextFieldOk(text, 63)) return 0;
        }
        // The order of the four tables below is part of the protocol mapping, because the record's
        // numbers index them directly or with an offset. Inserting or moving an entry changes the
        // meaning of existing values.
        static const char* const pics[] = {"main", "second", "snap", "second2"};
        static const char* const services[] = {"AUTO", "TCP", "UDP", "MCAST"};
        static const char* const protos[] = {"ProtoType:TalvoII\r\n", "ProtoType:TalvoXTJC\r\n", "ProtoType:TalvoKaveo\r\n",
                                             "ProtoType:TalvoRtsp\r\n", "ProtoType:TS\r\n"};
        static const char* const policies[] = {"DecodePolicy:LatencyLevel3\r\n", "DecodePolicy:LatencyLevel2\r\n",
                                               "DecodePolicy:LatencyLevel1\r\n", "DecodePolicy:MiddleLevel\r\n",
                                               "DecodePolicy:FluencyLevel3\r\n", "DecodePolicy:FluencyLevel2\r\n",
                                               "DecodePolicy:FluencyLevel1\r\n"};
        // The buffer starts zeroed and its last byte is cleared again after the call, so the %s
        // that prints it stops within the 64 bytes.
        char maker[64] = {};
        TranslateIPCTypeTostr(c->cameraType, maker);
        maker[sizeof maker - 1] = '\0';
        // Some %s slots take a whole line with its own line ending, so an empty string leaves that
        // line out; this is how an unknown protocol, input kind, policy or tip flag is handled. An
        // unknown stream index falls back to "main", and an unknown service leaves ServiceType
        // empty. Services are offset by one: -1 gives AUTO, 0 TCP, 1 UDP, 2 MCAST. Protocols and
        // policies count from 1. The temporary string with the maker name lives until fmt returns,
        // so its c_str() stays valid.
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
    case T::DecodePlaybackStart: {
        auto* c = static_cast<const afk_decode_playback_s*>(param);
        if (c == nullptr || (mode != kPlaybackByFile && mode != kPlaybackByTime)) return 0;
        if (!DvrTextFieldOk(c->ip, 63) || !DvrTextFieldOk(c->user, 63) || !DvrTextFieldOk(c->password, 63)) return 0;
        int s[6];
        int e[6];
        // Each packed time is split into six numbers, which are printed below joined by dashes in
        // the order UnpackTime stores them.
        DvrPacket::UnpackTime(c->start, s);
        DvrPacket::UnpackTime(c->end, e);
        std::string text;
        if (mode == kPlaybackByTime) {
            // By time, the disk, cluster and hint are sent as fixed zeros and the file length and
            // type are left out. In both modes the record's dstChn is used twice, as DstChn and as
            // RecChn.
            text = fmt("TransactionID:%d\r\nMethod:SetParameterValues\r\nParameterName:Talvo.Device.Decode.ControlPlayback."
                       "Start\r\nProtoType:TalvoII\r\nMode:ByTime\r\nDisChn:%d\r\nIP:%s\r\nPort:%d\r\nDstChn:%d\r\n"
                       "DstPicType:%s\r\nUserName:%s\r\nPassWord:%s\r\nRecChn:%d\r\nRecDiskNO:0\r\nRecClusNo:0\r\n"
                       "RecStartTime:%d-%d-%d-%d-%d-%d\r\nRecEndTime:%d-%d-%d-%d-%d-%d\r\nRecHint:0\r\n\r\n",
                       tid, c->disChn, c->ip, c->port, c->dstChn, "main", c->user, c->password, c->dstChn, s[0], s[1],
                       s[2], s[3], s[4], s[5], e[0], e[1], e[2], e[3], e[4], e[5]);
        } else {
            // By file, the record's disk, cluster, hint and length are sent as well, and the file
            // type is R for kind 0 and A for any other kind. The arguments must keep the order of
            // the format, since most are plain integers and a swap would still compile.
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
    case T::BackupStart: {
        auto* b = static_cast<const afk_backup_start_s*>(param);
        // A null record list is accepted as long as the count is zero or below, because the loop
        // then never reads it.
        if (b == nullptr || (b->count > 0 && b->records == nullptr) ||
            !DvrTextFieldOk(b->deviceName, sizeof b->deviceName - 1)) {
            return 0;
        }
        std::string s = head(tid, "GetParameterValues", "Record.Backup.Control.Start") +
                        fmt("DeviceName:%s\r\n", b->deviceName);
        // Formats a packed time with the same six dash-separated numbers that the playback request
        // uses.
        auto timeText = [](uint32_t packed) {
            int t[6];
            DvrPacket::UnpackTime(packed, t);
            return fmt("%d-%d-%d-%d-%d-%d", t[0], t[1], t[2], t[3], t[4], t[5]);
        };
        for (int i = 0; i < b->count; ++i) {
            // One record is nine 32-bit words, so record 2 starts at word 18. The index is widened
            // before the multiplication so that it is done in pointer width.
            const uint32_t* w = b->records + static_cast<std::ptrdiff_t>(i) * 9;
            // The second word packs two values: the type in its low byte and the stream in the
            // next one. 0x0204 means type 4 and stream 2.
            const int type = static_cast<int>(w[1] & 0xFF);
            const int stream = static_cast<int>((w[1] >> 8) & 0xFF);
            const bool picture = type == 4;
            // Type 4 is sent as Record.Type 2 with alarm 0. Other types are sent as Record.Type 1
            // with their own number as the alarm, or an empty alarm above 5: type 3 gives 1 and 3,
            // type 6 gives 1 and nothing.
            const std::string alarm = picture ? "0" : (type <= 5 ? std::to_string(type) : std::string());
            // Apart from StreamType, the keys carry the record's index in brackets, so i is passed
            // again before each value. StreamType has no index and belongs to its record by
            // position; it is one lower than the stored stream, so stream 2 is sent as 1.
            s += fmt("Record.Channel[%d]:%d\r\nRecord.Type[%d]:%s\r\nRecord.Alarm[%d]:%s\r\nRecord.StartTime[%d]:%s\r\n"
                     "Record.EndTime[%d]:%s\r\nRecord.FileSize[%d]:%d\r\nRecord.DriveNo[%d]:%d\r\nRecord.Cluster[%d]:%d"
                     "\r\nRecord.Hint[%d]:%d\r\nRecord.ImportantRecID[%d]:%d\r\nRecord.StreamType:%d\r\n",
                     i, static_cast<int>(w[0]), i, picture ? "2" : "1", i, alarm.c_str(), i, timeText(w[2]).c_str(), i,
                     timeText(w[3]).c_str(), i, static_cast<int>(w[4]), i, static_cast<int>(w[5]), i,
                     static_cast<int>(w[6]), i, static_cast<int>(w[7]), i, static_cast<int>(w[8]), stream - 1);
        }
        // The limit grows with the list, by 512 bytes per record plus 512 for the opening lines
        // and header. Three records allow 2048 bytes in all, and an empty list 512.
        return sendText(d, s + "\r\n", 512 * static_cast<std::size_t>(b->count > 0 ? b->count + 1 : 1));
    }
    case T::TourSet: {
        // Inside this case t names the record and hides the request type, so the type cannot be
        // tested here.
        auto* t = static_cast<const afk_tv_tour_s*>(param);
        if (t == nullptr || t->count > 64) return 0;  // past the record's 64 entries
        std::string s = head(tid, "SetParameterValues", "VideoOut.TV.Scout.CfgScout") +
                        fmt("TV:%d\r\nInterval:%d\r\n", t->tv, t->interval);
        // All the combination numbers come first and then all the states, so the two lists are
        // matched by position. Combinations 5 and 9 with states 1 and 0 give 5, 9, True, False;
        // merging the loops would change that order.
        for (int i = 0; i < t->count; ++i) s += fmt("ComBinID:%d\r\n", t->combin[i]);
        for (int i = 0; i < t->count; ++i) s += fmt("CombinState:%s\r\n", t->state[i] != 0 ? "True" : "False");
        return sendText(d, s + "\r\n", 2080);
    }
    case T::DecodePlaybackControl: {
        auto* c = static_cast<const afk_decode_playback_ctrl_s*>(param);
        if (c == nullptr) return 0;
        // Operation 0 is sent as a bare 32-byte header without text. The channel plus one is split
        // over two bytes, the low part in byte 8 and the high part in byte 2: channel 299 becomes
        // 300, or 0x012C, giving 0x2C and 0x01. The offset is written twice, from byte 9 and from
        // byte 16.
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
        // Operations other than 0 to 3 are refused. The text form below sends the channel as
        // given, without the plus one of the binary form.
        if (name == nullptr) return 0;
        return sendText(d, head(tid, "SetParameterValues", name) + fmt("ProtoType:TalvoII\r\nDisChn:%d\r\n\r\n", c->channel),
                        544);
    }
    case T::RtspUrlSet: {
        auto* u = static_cast<const afk_rtsp_url_s*>(param);
        if (u == nullptr || !DvrTextFieldOk(u->mainUrl, sizeof u->mainUrl - 1) ||
            !DvrTextFieldOk(u->extraUrl, sizeof u->extraUrl - 1)) {
            return 0;
        }
        std::string text = fmt("ProtocolType:CfgRtspUrl\r\nPacketSequence:%d\r\nDisChn:%d\r\nMainStreamUrl:%s\r\n"
                               "ExtraStreamUrl:%s\r\n\r\n",
                               tid, u->channel, u->mainUrl, u->extraUrl);
        // As with the other config requests sent through sendPacket, the limit is tested by hand;
        // here it allows 1024 bytes of text.
        if (text.size() + 32 > 1056) return 0;
        return sendPacket(d, DvrPacket::Cmd::SetupConfig, text, 0xF7);
    }
    // The record type fixes the entry size N in sendFilter, so the cast must match the filter kind
    // for the entries to be read at the right spacing.
    case T::IpFilterSet: return sendFilter(d, tid, static_cast<const afk_ip_filter_s*>(param), "Network.IPFilter", "TrustIp", "BannedIp");
    case T::MacFilterSet: return sendFilter(d, tid, static_cast<const afk_mac_filter_s*>(param), "Network.MacFilter", "TrustMac", "BannedMac");
    case T::IpMacFilterSet:
        return sendFilter(d, tid, static_cast<const afk_ipmac_filter_s*>(param), "Network.IPMacFilter", "TrustIPMac",
                          "BannedIPMac");
    case T::IpFilterAdd:
    case T::IpFilterDelete: {
        auto* f = static_cast<const afk_ip_filter_item_s*>(param);
        if (f == nullptr || !DvrTextFieldOk(f->ip, sizeof f->ip - 1) || !DvrTextFieldOk(f->first, sizeof f->first - 1) ||
            !DvrTextFieldOk(f->second, sizeof f->second - 1)) {
            return 0;
        }
        // Adding and deleting send the same fields and differ only in the method. The two list
        // strings share one line, separated by a comma.
        return sendText(d, head(tid, t == T::IpFilterAdd ? "AddObject" : "DeleteObject", "Network.IPFilter") +
                               fmt("Enable:%d\r\nType:%d\r\nIp:%s\r\nList:%s,%s\r\n\r\n", f->enable, f->type, f->ip,
                                   f->first, f->second),
                        288);
    }
    case T::EventMessageSet:
    case T::SmsActivationSet:
    case T::DialInSet: {
        auto* m = static_cast<const afk_mobile_list_s*>(param);
        if (m == nullptr || m->count > 256) return 0;  // past the record's 256 entries
        const char* name = t == T::EventMessageSet   ? "Network.Mobile.EventMessageSending.Cfg"
                           : t == T::SmsActivationSet ? "Network.Mobile.SMSActivation.Cfg"
                                      : "Network.Mobile.DialInActivation.Cfg";
        const char* key = t == T::EventMessageSet ? "Receivers" : t == T::SmsActivationSet ? "Senders" : "Callers";
        std::string s = head(tid, "SetParameterValues", name) + fmt("Enable:%d\r\n", m->enable);
        // Only the event message request carries a type and a title, so the title is checked just
        // for it; the other two ignore whatever those fields hold.
        if (t == T::EventMessageSet) {
            if (!DvrTextFieldOk(m->title, sizeof m->title - 1)) return 0;
            s += fmt("Type:%d\r\nTitle:%s\r\n", m->type, m->title);
        }
        for (int i = 0; i < m->count; ++i) {
            if (!DvrTextFieldOk(m->entries[i], 31)) return 0;
            s += fmt("%s:%s\r\n", key, m->entries[i]);
        }
        // The count check protects the reads from the record, while this limit of 10000 text bytes
        // is separate and can be reached first: 256 receivers of 30 characters take 42 bytes each,
        // 10752 in all, and are refused.
        return sendText(d, s + "\r\n", 10032);
    }
    case T::BackupExtraSet: {
        auto* b = static_cast<const afk_backup_extra_s*>(param);
        if (b == nullptr || !DvrTextFieldOk(b->fileName, sizeof b->fileName - 1)) return 0;
        return sendText(d, head(tid, "SetParameterValues", "Record.Backup.Extra") +
                               fmt("ConnectionID:%d\r\nFileName:%s\r\nFileSize:%d\r\n\r\n", b->connectionId & 0xFFFFFF,
                                   b->fileName, b->fileSize),
                        288);
    }
    case T::BackupExtraOptionSet: {
        if (param == nullptr) return 0;
        // Only one byte is read from param, so the caller may point at a single byte flag.
        return sendText(d, head(tid, "SetParameterValues", "Record.Backup.Extra.Option") +
                               fmt("EnableExBackup:%d\r\n\r\n", *static_cast<const uint8_t*>(param)),
                        288);
    }
    case T::PlaybackCompressSet: {
        auto* c = static_cast<const afk_playback_compress_s*>(param);
        if (c == nullptr || !DvrTextFieldOk(c->subChannels, sizeof c->subChannels - 1)) return 0;
        return sendText(d, head(tid, "SetParameterValues", "PlaybackCompress.Control") +
                               fmt("SubChannels:%s\r\nConnectionID:%d\r\n\r\n", c->subChannels,
                                   c->connectionId & 0xFFFFFF),
                        288);
    }
    case T::Logout: {
        // Logout is a header without text: the close command in byte 0 and the session number from
        // byte 8, with the rest zero. The session comes from the device object, so param, mode and
        // tid play no part.
        unsigned char p[32] = {};
        p[0] = DvrPacket::Cmd::CloseDevice;
        DvrPacket::SetU32(p + 8, d->SessionId());
        return sendcammand_dvr2(d, p, sizeof p) >= 0 ? 1 : 0;
    }
    // Types without a case end up here and return 0 with nothing sent.
    default: break;
    }
    return 0;
}

// Passes its arguments on unchanged, so the same rules for param and the same 1 or 0 result apply.
int sendRequestPacket_comm(CDvrDevice* d, TextRequest type, int transactionId, int mode, void* param)
{
    return sendRequestPacket_dvr2(d, type, transactionId, mode, param);
}
