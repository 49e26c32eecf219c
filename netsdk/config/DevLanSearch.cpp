// The LAN device search and the decoding of its answers.
#include "netsdk/config/DevLanSearch.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "netsdk/transport/platform/JsonValue.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkTables.h"

namespace {

using NetSDK::Json::Value;

constexpr const char* kSource = "DevConfigEx.cpp";
constexpr uint32_t kTraceStop = 0x90090008;

// The transport flags of a search: broadcast and multicast.
constexpr uint32_t kBroadcastAndMulticast = 3;

// The old binary answer.
constexpr uint8_t kOldAnswer = 0xB3;
// Also the shortest datagram DecodeDatagram accepts, which puts the header fields of both answer
// forms within range before either decoder runs.
constexpr std::size_t kHeader = 32;
constexpr uint32_t kBlockLength = 88;
constexpr std::size_t kBlockEnd = kHeader + kBlockLength;  // 120: the extension begins
// Length of a MAC address as text: six pairs of hex digits and five separators.
constexpr std::size_t kMacLength = 17;
constexpr std::size_t kMaxTypeExtension = 48;
constexpr std::size_t kAddressFlag = 16;
constexpr uint8_t kAddressesGiven = 2;
// These offsets and the ones below count from the start of the datagram, not of the block. All of
// them lie before byte 120, which the length check in decodeOld covers.
constexpr std::size_t kIpAt = 56, kMaskAt = 60, kGatewayAt = 64;
constexpr std::size_t kProtocolTypeAt = 78;
constexpr std::size_t kHttpPortAt = 94;
constexpr std::size_t kServicePortAt = 98;
constexpr std::size_t kExtensionLengthAt = 2;
constexpr std::size_t kBlockLengthAt = 4;
constexpr std::size_t kTextLengthAt = 20;
// The JSON answer.
constexpr char kMagic[4] = {'Q', 'X', 'I', 'P'};
constexpr std::size_t kMagicAt = 4;
constexpr std::size_t kBodyLengthAt = 24;
constexpr std::size_t kIPv6KeyLength = 9;  // "IPv6Addr:"

// Put together byte by byte, so neither the host's byte order nor the alignment of the pointer
// matters. Bytes 58 00 00 00 (hex) give 88.
uint32_t le32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A text into a member of N characters: cut to N - 1 and terminated.
template <std::size_t N>
void put(char (&member)[N], std::string_view text)
{
    // One place is held back for the terminator: a text of 70 characters in a member of 64 is cut
    // to 63.
    const std::size_t n = std::min(text.size(), N - 1);
    if (n > 0) std::memcpy(member, text.data(), n);
    member[n] = '\0';
}

// A text of at most `limit` bytes, ending at its first NUL.
std::string_view textOf(const unsigned char* p, std::size_t limit)
{
    const auto* c = reinterpret_cast<const char*>(p);
    // The view points into the datagram itself and is good only as long as that buffer is.
    return std::string_view(c, ::strnlen(c, limit));
}

void dotted(char (&member)[64], const unsigned char* p)
{
    in_addr a{};
    // The four bytes are already in network order, which is what inet_ntop expects, so they are
    // copied unswapped: C0 A8 01 0A (hex) becomes 192.168.1.10.
    std::memcpy(&a.s_addr, p, 4);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    put(member, text);
}

// The value after `key` up to `end` (or the end of the text), searched from `from`.
std::string_view valueAfter(std::string_view text, std::string_view key, std::string_view end, std::size_t from = 0)
{
    const std::size_t at = text.find(key, from);
    // A missing key and an empty value both come back as an empty view; callers cannot tell them
    // apart.
    if (at == std::string_view::npos) return {};
    const std::size_t begin = at + key.size();
    const std::size_t stop = text.find(end, begin);
    // Without the end mark the value runs to the end of the text, so a last line that lacks its
    // line break is still read.
    return text.substr(begin, stop == std::string_view::npos ? std::string_view::npos : stop - begin);
}

// An object that is there (a missing member reads as an empty object).
bool present(const Value& v) { return v.type() == NetSDK::Json::objectValue; }

bool noCase(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

// --- the old binary answer ---------------------------------------------------------

void decodeOld(const unsigned char* d, std::size_t length, const std::function<void(DEVICE_NET_INFO_EX&)>& emit)
{
    // The answer is a 32-byte header, the 88-byte block, an extension of x bytes and a text of t
    // bytes. The extension length is a single byte and the text length two.
    const std::size_t x = d[kExtensionLengthAt];
    const uint32_t block = le32(d + kBlockLengthAt);
    const std::size_t t = le16(d + kTextLengthAt);
    // The lengths must add up exactly, with no bytes missing or left over: x = 17 and t = 40 need
    // a datagram of 177 bytes. Every read below relies on this check.
    if (block != kBlockLength || length != kBlockEnd + x + t) return;
    const unsigned char* extension = d + kBlockEnd;
    const std::string_view text(reinterpret_cast<const char*>(extension + x), t);

    // What the IPv4 result and the IPv6 results share.
    auto common = [&](DEVICE_NET_INFO_EX& r) {
        // The extension begins with the MAC text; a shorter one leaves the member empty.
        if (x >= kMacLength) put(r.szMac, textOf(extension, kMacLength));
        // What follows the MAC is the device type: an extension of 25 bytes holds 8 bytes of it.
        // Above 48 bytes the MAC is still taken but the type is not.
        if (x > kMacLength && x <= kMaxTypeExtension) {
            const std::string_view type = textOf(extension + kMacLength, x - kMacLength);
            put(r.szDeviceType, type);
            put(r.szDetailType, type);
        }
        r.byManuFactory = d[kProtocolTypeAt];
        // The raw block, not a text; the JSON form stores a fixed word in this same member.
        std::memcpy(r.verifyData, d + kHeader, kBlockLength);
        r.nHttpPort = le16(d + kHttpPortAt);
        put(r.szSerialNo, valueAfter(text, "SerialNo:", "\r\n"));
    };

    DEVICE_NET_INFO_EX v4{};
    v4.iIPVersion = 4;
    common(v4);
    // Without this flag the addresses and the port keep their zeros, yet the result is still
    // handed over with the MAC, type and serial number.
    if (d[kAddressFlag] == kAddressesGiven) {
        dotted(v4.szIP, d + kIpAt);
        dotted(v4.szSubmask, d + kMaskAt);
        dotted(v4.szGateway, d + kGatewayAt);
        v4.nPort = le16(d + kServicePortAt);
    }
    emit(v4);

    // One result per IPv6 entry in the text. The next search starts 9 characters further on, past
    // the key just found; starting at the same place would find it again forever.
    for (std::size_t at = text.find("IPv6Addr:"); at != std::string_view::npos;
         at = text.find("IPv6Addr:", at + kIPv6KeyLength)) {
        // An entry reads like "IPv6Addr:fe80::2;gateway:fe80::1" and a line break: the address
        // stops at the semicolon, the gateway at the line break.
        const std::string_view address = valueAfter(text, "IPv6Addr:", ";", at);
        const std::string_view gateway = valueAfter(text, "gateway:", "\r\n", at);
        // An entry needs both parts; one without is skipped and the search goes on behind it.
        if (address.empty() || gateway.empty()) continue;
        DEVICE_NET_INFO_EX v6{};
        v6.iIPVersion = 6;
        common(v6);
        put(v6.szIP, address);
        put(v6.szGateway, gateway);
        v6.nPort = le16(d + kServicePortAt);
        emit(v6);
    }
}

// --- the JSON answer ---------------------------------------------------------------

template <std::size_t N>
void putMember(char (&member)[N], const Value& object, const char* key)
{
    // A missing member or one of another type leaves the target as it was. The device type
    // fallback in decodeJson builds on that.
    if (object[key].isString()) put(member, object[key].asString());
}

void putShort(uint16_t& member, const Value& object, const char* key)
{
    // As with texts, a missing or non-integer value leaves the member unchanged, here the 0 it was
    // initialised with.
    if (object[key].isIntegral()) member = static_cast<uint16_t>(object[key].asUInt());
}

void decodeJson(const unsigned char* d, std::size_t length, const std::function<void(DEVICE_NET_INFO_EX&)>& emit)
{
    // The first four bytes give the offset of the JSON text and bytes 24 to 27 its length. With 32
    // and 200 the datagram needs at least 232 bytes; extra bytes at the end are tolerated, unlike
    // in the old form. As an example of wrapping, 0xFFFFFFF0 + 0x20 would be 16 in 32 bits but is
    // 4294967312 here.
    const uint64_t head = le32(d);
    const uint64_t body = le32(d + kBodyLengthAt);
    // In 64 bits: a header and body length that wrap 32 bits stay too long.
    if (head + body > length) return;
    const std::string text(reinterpret_cast<const char*>(d + head), static_cast<std::size_t>(body));
    Value root;
    NetSDK::Json::Reader reader;
    // The root has to be an object before members are looked up in it by name; a bare number or
    // array ends here.
    if (!reader.parse(text, root, false) || !present(root)) return;
    // An answer without a method is accepted. One that has it must name this notification, in
    // upper or lower case.
    if (root.isMember("method") && !(root["method"].isString() && noCase(root["method"].asString(), "client.notifyDevInfo")))
        return;
    const Value& info = root["params"]["deviceInfo"];
    if (!present(info)) return;

    DEVICE_NET_INFO_EX r{};
    if (info["Vendor"].isString()) {
        // The vendor is looked up from a copy cut to 63 characters; the result's own member is cut
        // separately to its own size.
        char vendor[64] = {};
        put(vendor, info["Vendor"].asString());
        r.byManuFactory = TranslateIPCType(vendor);
        put(r.szVendor, info["Vendor"].asString());
    }
    put(r.verifyData, "Multicast");
    putMember(r.szMac, root, "mac");
    putMember(r.szDeviceType, info, "DeviceClass");
    // DeviceClass is preferred, with DeviceType standing in when the class is empty or is this
    // placeholder text. The detail type is taken from DeviceType in either case.
    if (r.szDeviceType[0] == '\0' || noCase(r.szDeviceType, "Not deal!")) putMember(r.szDeviceType, info, "DeviceType");
    putMember(r.szDetailType, info, "DeviceType");
    putMember(r.szSerialNo, info, "SerialNo");
    putMember(r.szDevSoftVersion, info, "Version");
    putMember(r.szDevName, info, "MachineName");
    if (info["Definition"].isString()) {
        const std::string definition = info["Definition"].asString();
        // Any other definition text leaves the value at 0.
        if (noCase(definition, "Standard")) r.byDefinition = 1;
        else if (noCase(definition, "High")) r.byDefinition = 2;
    }
    if (info["Port"].isIntegral()) r.nPort = static_cast<int32_t>(info["Port"].asUInt());
    putShort(r.nHttpPort, info, "HttpPort");
    putShort(r.wVideoInputCh, info, "VideoInputChannels");
    putShort(r.wRemoteVideoInputCh, info, "RemoteVideoInputChannels");
    putShort(r.wVideoOutputCh, info, "VideoOutputChannels");
    putShort(r.wAlarmInputCh, info, "AlarmInputChannels");
    putShort(r.wAlarmOutputCh, info, "AlarmOutputChannels");

    // Fills the members both address families share, writing into the one result used for both.
    auto address = [&r](const Value& a) {
        putMember(r.szIP, a, "IPAddress");
        putMember(r.szGateway, a, "DefaultGateway");
        if (a["DhcpEnable"].isBool()) r.bDhcpEn = a["DhcpEnable"].asBool() ? 1 : 0;
    };
    const Value& v4 = info["IPv4Address"];
    if (present(v4)) {
        r.iIPVersion = 4;
        address(v4);
        putMember(r.szSubmask, v4, "SubnetMask");
        // Handed over before the IPv6 part reuses the same object. A device with both families
        // gives two results, IPv4 first; one with neither gives none.
        emit(r);
    }
    const Value& v6 = info["IPv6Address"];
    if (present(v6)) {
        r.iIPVersion = 6;
        // Cleared so that an IPv6 entry without a gateway does not show the IPv4 one left from
        // above.
        r.szGateway[0] = '\0';
        address(v6);
        emit(r);
    }
}

}  // namespace

// The request as the JSON writer writes it: compact, ending with a line feed.
const char* CLanSearch::RequestText() { return "{\"method\":\"QXDiscover.search\",\"params\":{\"mac\":\"\"}}\n"; }

void CLanSearch::DecodeDatagram(const unsigned char* data, std::size_t length,
                                const std::function<void(DEVICE_NET_INFO_EX&)>& emit)
{
    // Shorter datagrams are dropped silently, as are those that match neither form below.
    if (data == nullptr || length < kHeader) return;
    if (data[0] == kOldAnswer) decodeOld(data, length, emit);
    else if (std::memcmp(data + kMagicAt, kMagic, sizeof kMagic) == 0) decodeJson(data, length, emit);
}

// The engine holds this object's address as callback data, so the search has to end before the
// object goes away.
CLanSearch::~CLanSearch() { StopRunning(); }

void CLanSearch::StopRunning()
{
    LLONG handle = 0;
    {
        // The lock covers only the copy of the handle: StopSearchDevice takes the same mutex,
        // which is not recursive, so calling it from inside this block would deadlock.
        std::lock_guard<std::mutex> lock(m_lock);
        handle = m_handle;
    }
    if (handle != 0) StopSearchDevice(handle);
}

// Ends any running search, stores the callback and then starts the engine, which delivers
// broadcast and multicast answers through the two static callbacks. A null callback is refused
// before the running search is touched; an engine without a start operation is refused only after
// it has been stopped.
LLONG CLanSearch::StartSearchDevice(fSearchDevicesCB callback, void* userData, char* localAddress,
                                    const LanSearchEngine& engine, int* error)
{
    if (error != nullptr) *error = 0;
    if (callback == nullptr) {
        if (error != nullptr) *error = static_cast<int>(NET_ILLEGAL_PARAM);
        return 0;
    }
    // Has to come before the lock below, because it takes that lock itself.
    StopRunning();
    if (engine.ops == nullptr || engine.ops->start_search_device == nullptr) {
        if (error != nullptr) *error = static_cast<int>(NET_UNSUPPORTED);
        return 0;
    }
    // Held across the engine's start, so an answer arriving on another thread waits in
    // OnSearchDevice until the outcome is known. The engine must therefore not deliver an answer
    // on this thread from within the start call.
    std::lock_guard<std::mutex> lock(m_lock);
    const char* request = RequestText();
    afk_search_deviceInfo info{};
    info.engine = engine.engine;
    info.request = request;
    // The length leaves out the terminating zero.
    info.requestLength = static_cast<int32_t>(std::strlen(request));
    info.multicastCallback = cbStartSearchDevice_MU;
    info.multicastUser = this;
    info.flags = kBroadcastAndMulticast;
    info.broadcastLocalPort = engine.broadcastLocalPort;
    info.broadcastPort = engine.broadcastPort;
    info.multicastPort = engine.multicastPort;
    // Stored before the engine starts, so that the very first answer already finds its callback.
    m_callback = callback;
    m_user = userData;
    m_ops = engine.ops;
    int failure = 0;
    void* handle = engine.ops->start_search_device(cbStartSearchDevice, this, localAddress, &info, &failure);
    if (handle == nullptr) {
        // Undone on failure. The operations pointer may stay, since with no handle
        // StopSearchDevice refuses before it gets to use it.
        m_callback = nullptr;
        m_user = nullptr;
        if (error != nullptr) *error = failure != 0 ? failure : static_cast<int>(NET_NETWORK_ERROR);
        return 0;
    }
    // The handle is the engine's pointer as a number; StopSearchDevice passes the same value back
    // to the engine.
    m_handle = reinterpret_cast<LLONG>(handle);
    return m_handle;
}

int CLanSearch::StopSearchDevice(LLONG handle)
{
    afk_prob_ops* ops = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Zero is tested by itself because an idle module also holds 0, and a plain comparison
        // would accept it as the running search.
        if (handle == 0 || handle != m_handle) {
            SetBasicInfo(kSource, __LINE__, SDKLOG_ERROR);
            SDKLogTraceOut(static_cast<int>(kTraceStop), "Failed to stop search dvice! m_Hl:%d, lSHl:%d",
                           static_cast<int>(m_handle), static_cast<int>(handle));
            return static_cast<int>(NET_INVALID_HANDLE);
        }
        // Cleared first: a datagram decoded from now on finds no callback.
        // The sockets are closed outside the lock, so that a receive thread
        // waiting for it is never waited for under it.
        ops = m_ops;
        m_handle = 0;
        m_callback = nullptr;
        m_user = nullptr;
    }
    // Uses the copy taken under the lock, since a new start may replace the member once the lock
    // is free.
    if (ops != nullptr && ops->stop_search_device != nullptr) ops->stop_search_device(static_cast<long>(handle));
    return 1;
}

int CLanSearch::OnSearchDevice(const unsigned char* data, unsigned length)
{
    fSearchDevicesCB callback = nullptr;
    void* user = nullptr;
    {
        // Callback and user data are copied as a pair, so they belong to the same search. The
        // callback then runs without the lock, and calls it makes into this class do not block on
        // it. A datagram past this point still goes to the callback copied here, even if a stop
        // clears the members meanwhile.
        std::lock_guard<std::mutex> lock(m_lock);
        callback = m_callback;
        user = m_user;
    }
    if (callback == nullptr) return 0;
    // Called once per address found, so one datagram may lead to several calls. The result lives
    // in the decoder's frame: the callback must copy what it wants to keep.
    DecodeDatagram(data, length, [callback, user](DEVICE_NET_INFO_EX& r) { callback(&r, user); });
    return 1;
}

int CLanSearch::cbStartSearchDevice(void*, unsigned char* data, unsigned length, void*, void* user)
{
    if (user != nullptr && data != nullptr) static_cast<CLanSearch*>(user)->OnSearchDevice(data, length);
    return 1;
}

int CLanSearch::cbStartSearchDevice_MU(unsigned char* data, int length, void* user)
{
    // The length is signed in this callback and is checked before the cast; -1 would otherwise
    // become 4294967295 and pass the length checks.
    if (user != nullptr && data != nullptr && length > 0)
        static_cast<CLanSearch*>(user)->OnSearchDevice(data, static_cast<unsigned>(length));
    return 1;
}
