// Media sub-connection sessions and the addresses of multicast and UDP
// logins (CDevConfigEx). Newer devices are asked for each session over the
// text protocol; older ones are served from the description the device
// object keeps since login.
#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "netsdk/config/DevTextConfig.h"
#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DecoderDevice.h"
#include "netsdk/core/DevSession.h"
#include "netsdk/core/Manager.h"
#include "netsdk/requests/ReqConfig.h"
#include "netsdk/transport/platform/JsonValue.h"

using namespace qxsession;

namespace {

// Works out the address, port and connection id that a media sub-connection should use and writes
// them into the caller's connection parameters. SetupSession fills in missing settings, then goes
// by protocol version: AskSession queries the device and parses its "Key:value" reply, KeptSession
// reads a SessionDescription held by the device object. GetMulticastAddr and GetUdpPort fill a
// description of that same type from the device's configuration. The two sides also share the
// kMulticastSource value in the device object, which multicastSource stores and KeptSession reads
// to decide whether a port still needs an offset per channel. DestroySession releases a session on
// devices new enough to be asked for one.
const char* const kSource = "DevConfigEx.cpp";

constexpr int kSessionReplySize = 512;
constexpr int kSessionValueLimit = 64;  // characters of one reply value
constexpr uint32_t kMulticastTextSize = 1024 * 1024;
// Upper bound for every index into SessionDescription::channels.
constexpr int kMaxChannels = kDescriptionChannels;

int code(uint32_t c) { return static_cast<int>(c); }

// The value of a "Key:value" line whose key begins the text or a line, up to
// the line's end; false when there is none or it is longer than the limit.
bool lineValue(const char* text, const char* key, std::string& value)
{
    // The text must be zero-terminated, since both the search and the length of a last line
    // without CRLF rely on it. The value is left as it was when the result is false.
    const std::size_t keyLength = std::strlen(key);
    for (const char* at = std::strstr(text, key); at != nullptr; at = std::strstr(at + 1, key)) {
        // A hit inside another key is passed over: looking for "IP:" skips the one in "HostIP:"
        // and searches on. The distance test keeps at[-2] from reading before the text.
        if (at != text && !(at - text >= 2 && at[-2] == '\r' && at[-1] == '\n')) continue;
        const char* begin = at + keyLength;
        const char* end = std::strstr(begin, "\r\n");
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - begin) : std::strlen(begin);
        // 64 characters still pass, 65 do not, and an overlong value ends the search instead of
        // trying a later line with the same key.
        if (length > static_cast<std::size_t>(kSessionValueLimit)) return false;
        value.assign(begin, length);
        return true;
    }
    return false;
}

// Zero-fills the whole field, then copies at most size - 1 characters, so the result is always
// terminated. A null text leaves the field empty; the size must be at least 1.
void copyText(char* out, std::size_t size, const char* text)
{
    std::memset(out, 0, size);
    if (text != nullptr) std::memcpy(out, text, ::strnlen(text, size - 1));
}

// An address of the network block (network order) as dotted text.
void dottedAddress(const unsigned char* at, char* out, std::size_t size)
{
    in_addr a{};
    std::memcpy(&a.s_addr, at, 4);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    copyText(out, size, text);
}

// Low byte first: 0x90, 0x1F gives 0x1F90 = 8080.
uint16_t u16At(const unsigned char* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

int videoChannels(afk_device_s* device)
{
    const int n = device->channelcount != nullptr ? device->channelcount(device) : 0;
    // The count is used as a loop limit and index check for the description's channel array, so it
    // may neither be negative nor exceed that array.
    return std::clamp(n, 0, kMaxChannels);
}

int protocolVersion(afk_device_s* device)
{
    int32_t version = 0;
    device->get_info(device, DeviceInfo::ProtocolVersion, &version);
    return version;
}

}  // namespace

// --- sessions ---------------------------------------------------------------------

int CDevConfigEx::SetupSession(afk_device_s* device, int channel, afk_connect_param_t* param, int streamType)
{
    if (device == nullptr || param == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param, Device:%p, ConnParam:%p",
                 static_cast<void*>(device), static_cast<void*>(param));
        return code(NET_ILLEGAL_PARAM);
    }
    // The connection settings the caller left open come from the manager's
    // network settings.
    NET_PARAM net{};
    m_pManager->GetNetParameter(&net);
    // Zero, or a null engine, counts as left open. The defaults are written into the caller's own
    // structure, so they remain there after the call.
    if (param->nRecvBufSize == 0) param->nRecvBufSize = static_cast<uint32_t>(net.nRecvBufSize);
    if (param->nConnTimeout == 0) param->nConnTimeout = net.nConnectTimeoutMs;
    if (param->nTryTimes == 0) param->nTryTimes = net.nConnectTries;
    if (param->nAckWait == 0) param->nAckWait = net.nLoginWaitMs;
    if (param->nLoginWait == 0) param->nLoginWait = net.nLoginWaitMs;
    if (param->engine == nullptr) param->engine = reinterpret_cast<void*>(m_pManager->EngineHandle());
    // The query waits for the manager's login wait, even when the caller set an nLoginWait of its
    // own in param.
    if (protocolVersion(device) >= kSessionQueryVersion)
        return AskSession(device, channel, param, streamType, net.nLoginWaitMs);
    return KeptSession(device, channel, param, streamType);
}

// A newer device names the session's address, port and connection id.
int CDevConfigEx::AskSession(afk_device_s* device, int channel, afk_connect_param_t* param, int streamType,
                             int waitMs)
{
    int32_t tag = 0;
    device->get_info(device, kConnectionTag, &tag);
    // Registered connections differ throughout: they use another request, fall back to the
    // registration point instead of the device's address, and read their id under another key.
    const bool registered = param->nConnType == ConnectionKind::Registered;
    RegistrationPoint point{};
    char reply[kSessionReplySize] = {};
    int got = 0;
    int r = 0;
    if (registered) {
        device->get_info(device, kRegistrationPoint, &point);
        point.szAddress[sizeof point.szAddress - 1] = '\0';
        afk_regsublink_s link{};
        constexpr int32_t kRawAnswer = 3;  // the answer reaches the query as it came
        link.use = static_cast<int32_t>(ConnectionKind::Registered);
        copyText(link.ip, sizeof link.ip, point.szAddress);
        link.port = point.nPort;
        link.mode = kRawAnswer;
        r = m_pManager->DecoderDevice().SysQueryInfo(device, TextRequest::RegSubLinkAdd, &link, reply, sizeof reply,
                                                     &got, waitMs);
    } else {
        // The channel is not part of this request; further down it only shifts a multicast port.
        int32_t request[2] = {static_cast<int32_t>(param->nConnType), streamType};
        r = m_pManager->DecoderDevice().SysQueryInfo(device, TextRequest::PassiveConnectionAdd, request, reply,
                                                     sizeof reply, &got, waitMs);
    }
    if (r < 0 || got <= 0) {
        if (registered) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x80000055, "Leave SetupSession NET_ERROR_GETCFG_SESSION");
        } else {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x80000055,
                     "Leave SetupSession NET_ERROR_GETCFG_SESSION. nRet = %d, nRetLen = %d", r, got);
        }
        // The query's own error code is replaced by this one, and only the log of the unregistered
        // case still shows it.
        return code(NET_ERROR_GETCFG_SESSION);
    }
    std::string value;
    if (!lineValue(reply, "IP:", value)) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x80000015, "Leave SetupSession IP = null");
        return code(NET_RETURN_DATA_ERROR);
    }
    // An all-zero address names no host to connect to, so the one already known is used: the
    // registration point's or the device's own.
    if (::strcasecmp(value.c_str(), "0.0.0.0") == 0) {
        value = registered ? point.szAddress : device->ip(device);
        if (!registered) CORE_LOG(kSource, SDKLOG_DEBUG, 0, "IN SetupSession IP=0 and IP: %s", value.c_str());
    }
    // From here on param is being changed, so a caller that gets an error for a missing port or id
    // may find a new address in it.
    copyText(param->szDevIp, sizeof param->szDevIp, value.c_str());
    if (!lineValue(reply, "Port:", value)) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x80000015, "Leave SetupSession Port = null");
        return code(NET_RETURN_DATA_ERROR);
    }
    int port = std::atoi(value.c_str());
    // Text that is not a number also reads as 0 and takes this fallback.
    if (port == 0) {
        port = registered ? point.nPort : device->port(device);
        if (!registered) CORE_LOG(kSource, SDKLOG_DEBUG, 0, "IN SetupSession PORT=0 and PORT: %d", port);
    }
    // Comes after the fallback so that it applies to either port: 20000 with channel 2 becomes
    // 20002.
    if (param->nConnType == ConnectionKind::Multicast) port += channel;
    param->nDevPort = port;
    if (!lineValue(reply, registered ? "ConnectID:" : "ConnectionID:", value)) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x80000015, "Leave SetupSession ConnectionID = null");
        return code(NET_RETURN_DATA_ERROR);
    }
    uint32_t id = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    // Puts the low byte of the device's connection tag into the top byte of the id: tag 5 and id
    // 1200 (0x4B0) give 0x050004B0. The bits are ORed in, so a top byte already set in the reply
    // is kept as well. From tag 0x80 on, nConnectID reads as negative, but its bits are unchanged.
    if (!registered) id |= static_cast<uint32_t>(tag & 0xFF) << 24;
    param->nConnectID = static_cast<int32_t>(id);
    return 0;
}

// An older device: the kept description, the channel as connection id.
int CDevConfigEx::KeptSession(afk_device_s* device, int channel, afk_connect_param_t* param, int streamType)
{
    param->nConnectID = channel;
    auto desc = std::make_unique<SessionDescription>();
    device->get_info(device, DeviceInfo::Description, desc.get());
    const SessionAddress* from = nullptr;
    int port = 0;
    if (param->nConnType == ConnectionKind::Udp) {
        from = &desc->udp;
        port = static_cast<int>(from->nPort);
    } else if (param->nConnType == ConnectionKind::Multicast && channel >= 0 && channel < kMaxChannels) {
        const SessionChannel& c = desc->channels[channel];
        // Any stream type other than 0 shares the one extra entry; only the port offset below
        // tells such streams apart.
        from = streamType == 0 ? &c.main : &c.extra;
        int32_t source = kMulticastUnprobed;
        device->get_info(device, kMulticastSource, &source);
        port = static_cast<int>(from->nPort);
        // Entries read by name already carry their own port. The network block gives one group to
        // all channels, so the port must separate them: with base 30000, 16 channels, channel 3
        // and stream 1 it is 30000 + 3 + 16 = 30019.
        if (source != kMulticastFromConfigByName) {
            port += channel;
            if (streamType != 0 && device->channelcount != nullptr) port += streamType * device->channelcount(device);
        }
    }
    // Still null for the other connection kinds and for a multicast channel out of range; those
    // fall through to the device's own address and port.
    if (from != nullptr) {
        // One byte longer than the field, so an address that fills it completely still ends in a
        // zero.
        char address[sizeof from->szAddress + 1] = {};
        std::memcpy(address, from->szAddress, sizeof from->szAddress);
        copyText(param->szDevIp, sizeof param->szDevIp, address);
        param->nDevPort = port;
        return 0;
    }
    copyText(param->szDevIp, sizeof param->szDevIp, device->ip != nullptr ? device->ip(device) : nullptr);
    param->nDevPort = device->port != nullptr ? device->port(device) : 0;
    return 0;
}

// Returns 0 without a request for an older device, because KeptSession never asked it to open a
// session.
int CDevConfigEx::DestroySession(afk_device_s* device, uint32_t connectionId)
{
    if (device == nullptr) return code(NET_ILLEGAL_PARAM);
    if (protocolVersion(device) < kSessionQueryVersion) return 0;
    NET_PARAM net{};
    m_pManager->GetNetParameter(&net);
    return m_pManager->DecoderDevice().SysSetupInfo(device, TextRequest::PassiveConnectionDelete,
                                                    reinterpret_cast<void*>(static_cast<uintptr_t>(connectionId)),
                                                    net.nLoginWaitMs);  // the set-up's wait
}

int CDevConfigEx::GetValueFormNewPacket(const char* text, const char* key, char* value, int size)
{
    return CTextConfig::GetValueFormNewPacket(text, key, value, size);
}

// --- login addresses -------------------------------------------------------------

namespace {

// The device's network block; kNetworkConfigUnread when it cannot be read
// whole.
int readNetworkBlock(CManager* manager, afk_device_s* device, unsigned char (&block)[kNetworkBlockSize])
{
    int got = 0;
    const int r = manager->DevConfig().QueryConfig(device, kNetworkBlockType, 0, reinterpret_cast<char*>(block),
                                                   kNetworkBlockSize, &got, manager->RequestWait(0));
    // A short answer counts as a failure, since the callers read addresses and ports at fixed
    // offsets and would otherwise take zeros for settings.
    return r < 0 || got != kNetworkBlockSize ? code(kNetworkConfigUnread) : r;
}

// Whether the device keeps its multicast table by name; probed once per
// device and kept in the device object.
int multicastSource(CManager* manager, afk_device_s* device)
{
    int32_t source = kMulticastUnprobed;
    device->get_info(device, kMulticastSource, &source);
    if (source != kMulticastUnprobed) return source;
    std::vector<char> ability(kAbilityRecordSize, 0);
    int got = 0;
    const int r = manager->DevConfig().GetDevFunctionInfo(device, kAbilityRecordType, ability.data(),
                                                          kAbilityRecordSize, &got, manager->RequestWait(0));
    uint32_t word = 0;
    // Without an answer the word stays 0 and the network block is chosen. An answer that ends
    // before this offset has the same effect, because the buffer starts zeroed.
    if (r >= 0 && got > 0) {
        const auto* at = reinterpret_cast<const unsigned char*>(ability.data()) + kAbilityMulticastByNameAt;
        word = static_cast<uint32_t>(at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24));
    }
    source = word != 0 ? kMulticastFromConfigByName : kMulticastFromNetworkBlock;
    // Stored before returning, so later calls leave at the check above, and KeptSession computes
    // its ports to match the chosen source.
    device->set_info(device, kMulticastSource, &source);
    return source;
}

// The "Multicast" configuration's own stream entries into the channels'
// slots.
int multicastByName(CManager* manager, afk_device_s* device, SessionDescription& desc, int channels)
{
    std::vector<char> text;
    try {
        text.assign(kMulticastTextSize, 0);
    } catch (const std::bad_alloc&) {
        return code(NET_SYSTEM_ERROR);
    }
    int error = 0;
    const int r = manager->DevNewConfig().GetDevConfig(device, "Multicast", 0, text.data(), kMulticastTextSize, &error,
                                                       manager->RequestWait(0));
    if (r < 0) return r;
    NetSDK::Json::Value root;
    NetSDK::Json::Reader reader;
    // A text that cannot be decoded fills nothing; the result stays the read's.
    if (!reader.parse(std::string(text.data(), ::strnlen(text.data(), kMulticastTextSize)), root, false)) return r;
    NetSDK::Json::Value reply;
    if (root.isObject() && root.isMember("params")) {
        reply = root;
    } else {
        // The text may be the bare table rather than a full reply; it is wrapped so that
        // MulticastParse finds params.table either way.
        reply["params"]["table"] = root;
    }
    auto table = std::make_unique<tagCFG_MULTICASTS_INFO_OUT>();
    std::memset(table.get(), 0, sizeof *table);
    if (CReqConfig::MulticastParse(reply, table.get()) == 0) return r;
    const tagCFG_MULTICASTS_INFO& own = table->stuQXIIMulticast;
    // The reported count is capped at the array's size before it serves as the loop limit.
    const int count = static_cast<int>(std::min<uint32_t>(own.nCount, QX_MAX_MULTICAST_NUM));
    for (int i = 0; i < count; ++i) {
        const tagCFG_MULTICAST_INFO& e = own.stuMulticast[i];
        // An entry for a channel the device does not have is skipped. As channels never exceeds
        // kMaxChannels, this also keeps the index below inside the description.
        if (e.nChannelID < 0 || e.nChannelID >= channels) continue;
        SessionChannel& slot = desc.channels[e.nChannelID];
        // Every nonzero stream type lands in the extra slot, so of several such entries for one
        // channel the last one wins.
        SessionAddress& to = e.nStreamType != 0 ? slot.extra : slot.main;
        copyText(to.szAddress, sizeof to.szAddress, e.szMulticastAddr);
        to.nPort = static_cast<uint32_t>(e.nPort);
    }
    return r;
}

}  // namespace

int CDevConfigEx::GetMulticastAddr(afk_device_s* device, void* description)
{
    if (device == nullptr || description == nullptr) return code(NET_ILLEGAL_PARAM);
    const int channels = videoChannels(device);
    auto desc = std::make_unique<SessionDescription>();
    // Works on a copy that starts from the caller's content, so the parts not filled here, such as
    // the UDP address, survive the write-back at the end.
    std::memcpy(desc.get(), description, sizeof *desc);
    int r = 0;
    if (multicastSource(m_pManager, device) == kMulticastFromConfigByName) {
        r = multicastByName(m_pManager, device, *desc, channels);
    } else {
        unsigned char block[kNetworkBlockSize] = {};
        r = readNetworkBlock(m_pManager, device, block);
        // Leaves before the write-back, so the caller's description stays as it was.
        if (r < 0) return r;
        SessionAddress group{};
        dottedAddress(block + kNetworkMulticastAddressAt, group.szAddress, sizeof group.szAddress);
        group.nPort = u16At(block + kNetworkMulticastPortAt);
        // Main and extra stream of every channel get the same group and port; the offset per
        // channel and stream is added later in KeptSession.
        for (int i = 0; i < channels; ++i) desc->channels[i] = {group, group};
    }
    std::memcpy(description, desc.get(), sizeof *desc);
    return r;
}

int CDevConfigEx::GetUdpPort(afk_device_s* device, void* description)
{
    if (device == nullptr || description == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return code(NET_ILLEGAL_PARAM);
    }
    unsigned char block[kNetworkBlockSize] = {};
    const int r = readNetworkBlock(m_pManager, device, block);
    if (r < 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90040003, "Failed to get network config");
        return r;
    }
    SessionAddress udp{};
    dottedAddress(block + kNetworkAddressAt, udp.szAddress, sizeof udp.szAddress);
    udp.nPort = u16At(block + kNetworkUdpPortAt);
    // Overwrites only the udp member, so channel addresses already in the description are kept.
    // KeptSession reads this member for UDP connections.
    std::memcpy(static_cast<unsigned char*>(description) + offsetof(SessionDescription, udp), &udp, sizeof udp);
    return r;
}
