#include "netsdk/transport/dvrdevice/DvrJsonChannel.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrJsonPacket.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkBase.h"
#include "netsdk/transport/platform/SdkDigest.h"
#include "netsdk/transport/platform/SdkText.h"

namespace {

const char* const kSource = "dvrdevice/dvrjsonchannel";

struct CodePair {
    uint32_t device;
    uint32_t sdk;
};
constexpr CodePair kErrorCodes[] = {
    {0x11020402, 0x80000186}, {0x11030001, 0x80000007}, {0x11030002, 0x80000198}, {0x11030003, 0x80000199},
    {0x11030004, 0x80000018}, {0x110F0000, 0x8000019A}, {0x110F0001, 0x8000019B}, {0x110F0002, 0x8000019C},
    {0x110F0003, 0x8000019D}, {0x110F000C, 0x80000019}, {0x11100000, 0x800001A0}, {0x11100001, 0x800001A1},
    {0x11100002, 0x80000093}, {0x11100003, 0x80000096}, {0x11100004, 0x800001A2}, {0x11100005, 0x800001A3},
    {0x11100006, 0x800001A4}, {0x11100007, 0x80000154}, {0x11100008, 0x800001A5}, {0x11160001, 0x800001A8},
};

// Parses the payload of an answer within its length: the text need not be
// terminated, and trailing NULs are not part of it.
bool parsePayload(const unsigned char* data, std::size_t length, NetSDK::Json::Value& root)
{
    while (length > 0 && data[length - 1] == 0) --length;
    const char* text = reinterpret_cast<const char*>(data);
    std::size_t end = ::strnlen(text, length);  // stop at an inner NUL (the text's end)
    NetSDK::Json::Reader reader;
    return end > 0 && reader.parse(text, text + end, root, false);
}

int32_t errorCodeMember(const NetSDK::Json::Value& root)
{
    const NetSDK::Json::Value& code = root["error"]["code"];
    if (code.isNull()) return 0;
    if (code.isInt()) return code.asInt();
    if (code.isUInt()) return static_cast<int32_t>(code.asUInt());
    if (code.isIntegral()) return static_cast<int32_t>(code.asInt64());
    return 0;
}

}  // namespace

namespace DvrJson {

uint32_t ParseErrorCode(const NetSDK::Json::Value& reply)
{
    const NetSDK::Json::Value& code = reply["error"]["code"];
    if (code.isNull() || !code.isIntegral()) return 0x80000015;
    const uint32_t value = static_cast<uint32_t>(errorCodeMember(reply));
    for (const CodePair& p : kErrorCodes) {
        if (p.device == value) return p.sdk;
    }
    return 0x80000015;
}

int SetJsonTime(NetSDK::Json::Value& value, const afk_time_s& t)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", static_cast<int>(t.year), static_cast<int>(t.month),
                  static_cast<int>(t.day), static_cast<int>(t.hour), static_cast<int>(t.minute),
                  static_cast<int>(t.second));
    value = buf;
    return 1;
}

int PacketSearchInfo(NetSDK::Json::Value& value, const akf_downlaod_condition_info* info)
{
    if (info == nullptr) return 0;
    value["Channel"] = info->channel;
    SetJsonString(value["TimeType"],
                  info->timeType == 0 ? "Snap" : info->timeType == 1 ? "Storage" : "Unknown", true);
    SetJsonString(value["DataType"], info->dataType == 0 ? "dav" : info->dataType == 1 ? "jpg" : "Unknown", true);
    SetJsonTime(value["StartTime"], info->start);
    return SetJsonTime(value["EndTime"], info->end);
}

}  // namespace DvrJson

CDvrJsonChannel::CDvrJsonChannel(CDvrDevice* device, int type, const afk_json_channel_param* param)
    : CDvrChannel(device, type), m_param(copyRecord(param))
{
    m_param.requestId &= 0xFFFFFF;
    m_requestLength = m_param.jsonLength;
    m_param.codeText[sizeof m_param.codeText - 1] = '\0';
    m_param.conn.szDevIp[sizeof m_param.conn.szDevIp - 1] = '\0';
    m_param.conn.szLocalIp[sizeof m_param.conn.szLocalIp - 1] = '\0';
    m_openTick = GetTickCountEx();
}

CDvrJsonChannel::~CDvrJsonChannel() = default;

bool CDvrJsonChannel::MatchLookup(int kind, unsigned int key1, unsigned int) const
{
    return kind == m_type && key1 == m_param.requestId;
}

uint32_t CDvrJsonChannel::session() const { return m_pDevice != nullptr ? m_pDevice->SessionId() : 0; }

uint32_t CDvrJsonChannel::packetIdOf(uint32_t sequence) const { return sequence & 0xFFFFFF; }

int CDvrJsonChannel::channel_open()
{
    if (m_pDevice->ProtocolVersion() > 5) {
        m_pSubSocket = OpenSubConn(m_param.conn);
        if (m_pSubSocket == nullptr) {
            SDK_LOG(kSource, SDKLOG_ERROR, 0x90002003, "Create SubSocket Failed");
            return static_cast<int>(0x90002003);
        }
    }
    if (sendJsonPacket_comm(m_pDevice, m_type, m_param.requestId, m_param.jsonText, m_requestLength,
                            m_param.binaryData, m_param.binaryLength, m_param.conn.nConnectID) != 0) {
        return 0;
    }
    CloseSubConn(m_param.conn, m_pSubSocket);
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90002008, "Failed to send message");
    return static_cast<int>(0x90002008);
}

void CDvrJsonChannel::bookkeeping(const unsigned char* p)
{
    if (m_param.resultSlot != nullptr) *m_param.resultSlot = p[12];
    if (m_param.status2Slot != nullptr) *m_param.status2Slot = p[13];
    m_param.lastIndex = p[15];
    m_param.jsonLength = static_cast<int32_t>(DvrPacket::GetU32(p + 16));
    m_param.binaryLength = static_cast<int32_t>(DvrPacket::GetU32(p + 20));
    if (m_param.jsonLengthSlot != nullptr) *m_param.jsonLengthSlot = m_param.jsonLength;
    if (m_param.binaryLengthSlot != nullptr) *m_param.binaryLengthSlot = m_param.binaryLength;
}

bool CDvrJsonChannel::skipRest(const unsigned char* packet)
{
    // The rest of an answer that already failed is dropped without touching
    // the caller's slots, so the first error stays what the caller reads.
    if (packet[15] == 0) m_discarding = false;
    return m_discarding;
}

int CDvrJsonChannel::fail(uint32_t code)
{
    m_discarding = true;
    if (m_param.resultSlot != nullptr) *m_param.resultSlot = static_cast<int32_t>(code);
    m_param.prevIndex = -1;
    if (m_param.lengthSlot != nullptr) *m_param.lengthSlot = 0;
    if (m_param.waitEvent != nullptr) SetEventEx(*m_param.waitEvent);
    return -1;
}

int CDvrJsonChannel::OnRespond(unsigned char* packet, int length)
{
    if (packet == nullptr || length < static_cast<int>(DvrPacket::kHeaderSize)) return -1;
    CDvrChannel::OnRespond(packet, length);
    // The payload is what the packet holds after the header, never more than
    // its header announces.
    uint64_t payload = static_cast<uint64_t>(length) - DvrPacket::kHeaderSize;
    if (DvrPacket::ExtLength(packet) < payload) payload = DvrPacket::ExtLength(packet);
    const unsigned char* data = packet + DvrPacket::kHeaderSize;
    bool asyncDone = false;
    int result = -1;
    {
        CallbackLock lock(m_csCallback);
        if (skipRest(packet)) return -1;
        bookkeeping(packet);
        if (m_param.resultSlot != nullptr && packet[12] != 0) {
            m_param.prevIndex = -1;
            if (m_param.lengthSlot != nullptr) *m_param.lengthSlot = 0;
            if (payload > 0) {
                NetSDK::Json::Value root;
                if (parsePayload(data, static_cast<std::size_t>(payload), root) && root.isObject() &&
                    !root["error"]["code"].isNull()) {
                    *m_param.resultSlot = static_cast<int32_t>(DvrJson::ParseErrorCode(root));
                }
                if (m_param.recvBuf != nullptr && payload < static_cast<uint64_t>(m_param.recvBufSize)) {
                    std::memcpy(m_param.recvBuf, data, static_cast<std::size_t>(payload));
                    if (m_param.lengthSlot != nullptr) *m_param.lengthSlot = static_cast<int32_t>(payload);
                }
            }
            if (m_param.waitEvent != nullptr) SetEventEx(*m_param.waitEvent);
            return -1;
        }
        if (m_param.recvBuf == nullptr || m_type == 36) {
            if (m_param.fun == nullptr) return -1;
            return m_param.fun(this, const_cast<unsigned char*>(data), static_cast<unsigned int>(payload), &m_param,
                               m_param.userdata);
        }
        // Assembly in the caller's buffer: the pieces come in order, the
        // first with index 0.
        if (m_param.lastIndex - m_param.prevIndex != 1) return fail(0x80000015);
        m_param.prevIndex = m_param.lastIndex;
        int32_t have = m_param.lengthSlot != nullptr ? *m_param.lengthSlot : 0;
        if (have < 0 || static_cast<uint64_t>(have) + payload > static_cast<uint64_t>(m_param.recvBufSize)) {
            return fail(0x80000016);
        }
        const uint64_t total =
            static_cast<uint64_t>(static_cast<uint32_t>(m_param.jsonLength)) + static_cast<uint32_t>(m_param.binaryLength);
        if (static_cast<uint64_t>(have) + payload > total) return fail(0x80000016);
        std::memcpy(m_param.recvBuf + have, data, static_cast<std::size_t>(payload));
        have += static_cast<int32_t>(payload);
        if (m_param.lengthSlot != nullptr) *m_param.lengthSlot = have;
        if (static_cast<uint64_t>(have) < total || m_param.fun == nullptr) {
            if (m_param.lengthSlot == nullptr) return fail(0x80000016);  // no place to count the pieces in
            return -1;
        }
        result = m_param.fun(this, m_param.recvBuf, static_cast<unsigned int>(have), &m_param, m_param.userdata);
        if (m_type == 50 || m_type == 52 || m_type == 53) {
            m_param.fun = nullptr;
            asyncDone = true;
        } else {
            m_param.prevIndex = -1;
            if (m_param.lengthSlot != nullptr) *m_param.lengthSlot = 0;
        }
    }
    if (asyncDone) {
        bool done = true;
        channel_set_info(m_type, &done);
        m_pDevice->RemoveAsynQueryChannel(this);
    }
    return result;
}

int CDvrJsonChannelEx::failEx(uint32_t code)
{
    m_received = 0;
    return fail(code);
}

int CDvrJsonChannelEx::OnRespond(unsigned char* packet, int length)
{
    // A null or short packet is refused here too.
    if (packet == nullptr || length < static_cast<int>(DvrPacket::kHeaderSize)) return -1;
    CDvrChannel::OnRespond(packet, length);
    uint64_t payload = static_cast<uint64_t>(length) - DvrPacket::kHeaderSize;
    if (DvrPacket::ExtLength(packet) < payload) payload = DvrPacket::ExtLength(packet);
    const unsigned char* data = packet + DvrPacket::kHeaderSize;
    const bool da = packet[0] == DvrPacket::Cmd::JsonKind65;
    CallbackLock lock(m_csCallback);
    if (skipRest(packet)) return -1;
    bookkeeping(packet);
    if (m_param.resultSlot != nullptr && packet[12] != 0) {
        m_param.prevIndex = -1;
        if (da || payload == 0) {
            if (m_param.waitEvent != nullptr) SetEventEx(*m_param.waitEvent);
            return -1;
        }
        NetSDK::Json::Value root;
        bool detail = false;
        if (parsePayload(data, static_cast<std::size_t>(payload), root) && root.isObject()) {
            *m_param.resultSlot = errorCodeMember(root);
            detail = !root["params"]["detail"].isNull();
        }
        if (!detail) {
            if (m_param.waitEvent != nullptr) SetEventEx(*m_param.waitEvent);
            return -1;
        }
    }
    if (da) m_param.daDirection = packet[1] == 1 ? 2 : 1;
    const uint64_t total =
        static_cast<uint64_t>(static_cast<uint32_t>(m_param.jsonLength)) + static_cast<uint32_t>(m_param.binaryLength);
    if (m_param.lastIndex - m_param.prevIndex != 1 && total < DvrPacket::ExtLength(packet)) return failEx(0x80000015);
    if (m_param.lastIndex == 0) {
        if (total == 0 && !da) return failEx(0x80000015);
        if (total >= 0x7FFFFFFF) return failEx(0x80000016);
        CAutoBuffer* buffer = nullptr;
        if (total == 0) {
            char zero = 0;
            buffer = CAutoBuffer::CreateBuffer(1, &zero, true);
        } else {
            std::vector<char> zeros;
            try {
                zeros.assign(static_cast<std::size_t>(total) + 1, 0);
            } catch (const std::bad_alloc&) {
                return failEx(0x80000001);
            }
            buffer = CAutoBuffer::CreateBuffer(static_cast<int>(total) + 1, zeros.data(), true);
        }
        if (buffer == nullptr) return failEx(0x80000001);
        // A new buffer has no reference yet: the holder takes the first.
        if (m_param.answerHolder == nullptr) {
            buffer->addRef();
            buffer->release();
            return failEx(0x80000001);
        }
        m_param.answerHolder->assign(buffer);
        m_received = 0;
    } else if (m_param.lastIndex - m_param.prevIndex != 1) {
        // Pieces out of order never land in the answer.
        return failEx(0x80000015);
    }
    m_param.prevIndex = m_param.lastIndex;
    if (static_cast<uint64_t>(m_received) + payload > total) return failEx(0x80000016);
    auto* buffer = m_param.answerHolder != nullptr ? static_cast<CAutoBuffer*>(m_param.answerHolder->getBase()) : nullptr;
    if (buffer == nullptr || buffer->BufferSize() < static_cast<int>(total)) return failEx(0x80000015);
    std::memcpy(buffer->GetBuf() + m_received, data, static_cast<std::size_t>(payload));
    m_received += static_cast<int32_t>(payload);
    if (static_cast<uint64_t>(m_received) < total) return -1;
    if (m_param.lengthSlot != nullptr) *m_param.lengthSlot = m_received;
    int result = -1;
    if (m_param.fun != nullptr) {
        result = m_param.fun(this, reinterpret_cast<unsigned char*>(buffer->GetBuf()), static_cast<unsigned int>(m_received),
                             &m_param, m_param.userdata);
    }
    m_param.prevIndex = -1;
    m_received = 0;
    return result;
}
