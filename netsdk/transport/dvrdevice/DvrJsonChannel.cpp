/*
 * Sends a JSON request with its binary data to a device and turns the packets that come back into
 * one answer for the caller. channel_open transmits the request; the packets then enter through
 * OnRespond, which copies header fields into the caller's slots, puts the pieces in order and
 * hands the finished answer to the callback. CDvrJsonChannel assembles in the caller's buffer,
 * while CDvrJsonChannelEx gathers in its own growing vector and passes on a reference-counted
 * buffer. Both end a bad answer through fail, which stores a code, wakes the waiter and drops the
 * rest of that answer. The caller's slots are touched only under m_csCallback, and once a channel
 * is retired its packets are ignored.
 */
#include "netsdk/transport/dvrdevice/DvrJsonChannel.h"

#include <algorithm>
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
#include "netsdk/transport/platform/SharedSettings.h"

namespace {

const char* const kSource = "dvrdevice/dvrjsonchannel";

struct CodePair {
    uint32_t device;
    uint32_t sdk;
};
// Searched from the top by ParseErrorCode with the first match winning, so a device code should
// appear once; for example 0x11030002 becomes 0x80000198.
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
    // The bound is the stripped length, so the scan cannot leave the payload even when no NUL is
    // present. An empty text counts as a failed parse.
    std::size_t end = ::strnlen(text, length);  // stop at an inner NUL (the text's end)
    NetSDK::Json::Reader reader;
    return end > 0 && reader.parse(text, text + end, root, false);
}

// A non-negative integral member as a 64-bit value.
bool integralMember(const NetSDK::Json::Value& object, const char* name, uint64_t& out)
{
    // The object is const here, so a missing member reads as null and is not inserted. Negative
    // numbers and strings fail the test below and leave out untouched.
    const NetSDK::Json::Value& v = object[name];
    if (v.isUInt64()) {
        out = v.asUInt64();
        return true;
    }
    return false;
}

// Returns the code as 32 bits whatever integer type the parser chose. A code above 0x7FFFFFFF
// arrives unsigned and turns negative here, but casting it back to uint32_t restores the same
// bits, which ParseErrorCode relies on. A missing or non-integral code gives 0.
int32_t errorCodeMember(const NetSDK::Json::Value& root)
{
    const NetSDK::Json::Value& code = root["error"]["code"];
    if (code.isNull()) return 0;
    if (code.isInt()) return code.asInt();
    if (code.isUInt()) return static_cast<int32_t>(code.asUInt());
    if (code.isIntegral()) return static_cast<int32_t>(code.asInt64());
    return 0;
}

SharedSettings<DvrJsonSettings> g_settings;

}  // namespace

// Returns the settings by value, so editing the result changes nothing until it is passed to
// SetDvrJsonSettings. The extended channel reads them at the start of each answer, so a new limit
// applies from the next answer on.
DvrJsonSettings GetDvrJsonSettings() { return g_settings.get(); }

void SetDvrJsonSettings(const DvrJsonSettings& settings) { g_settings.set(settings); }

namespace DvrJson {

// Falls back to 0x80000015 both when the code is missing or not integral and when the table has no
// entry for it, so the two cases look the same to the caller.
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

// On false, code is left as it was, which lets both OnRespond methods keep the header's status
// byte. A code member that is present but not integral still gives true, with the fallback value
// of ParseErrorCode.
bool ErrorAnswerCode(const unsigned char* payload, std::size_t length, uint32_t& code)
{
    NetSDK::Json::Value root;
    if (payload == nullptr || length == 0 || !parsePayload(payload, length, root) || !root.isObject() ||
        root["error"]["code"].isNull())
        return false;
    code = ParseErrorCode(root);
    return true;
}

// Pads every field but the year to two digits: 2024, 3, 5, 7, 0, 9 becomes "2024-03-05 07:00:09".
// The fields are not range-checked, and the result is 1 in every case.
int SetJsonTime(NetSDK::Json::Value& value, const afk_time_s& t)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", static_cast<int>(t.year), static_cast<int>(t.month),
                  static_cast<int>(t.day), static_cast<int>(t.hour), static_cast<int>(t.minute),
                  static_cast<int>(t.second));
    value = buf;
    return 1;
}

// Returns 0 and leaves value alone when info is null, otherwise the 1 that SetJsonTime gives. Type
// numbers other than 0 and 1 are written as "Unknown" rather than refused.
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

CDvrJsonChannel::CDvrJsonChannel(CDvrDevice* device, ChannelKind kind, const afk_json_channel_param* param)
    : CDvrChannel(device, kind), m_param(copyRecord(param))
{
    // Ids are compared on 24 bits, the same mask packetIdOf applies, so 0x01000005 and 5 name the
    // same request.
    m_param.requestId &= 0xFFFFFF;
    // Kept apart because bookkeeping overwrites m_param.jsonLength with the length of each answer;
    // channel_open must send the request's own length.
    m_requestLength = m_param.jsonLength;
    // The record was copied as a whole, so its fixed-size texts may fill their arrays; the last
    // byte is forced to zero to end them.
    m_param.codeText[sizeof m_param.codeText - 1] = '\0';
    m_param.conn.szDevIp[sizeof m_param.conn.szDevIp - 1] = '\0';
    m_param.conn.szLocalIp[sizeof m_param.conn.szLocalIp - 1] = '\0';
    m_openTick = GetTickCountEx();
    // What the answers must carry back.
    NetSDK::Json::Value request;
    if (m_param.jsonText != nullptr && m_requestLength > 0 &&
        parsePayload(reinterpret_cast<const unsigned char*>(m_param.jsonText),
                     ::strnlen(m_param.jsonText, static_cast<std::size_t>(m_requestLength)), request) &&
        request.isObject()) {
        // A request whose id or session is missing, negative or not a number leaves the flag
        // false, and answersRequest then skips that comparison.
        m_haveId = integralMember(request, "id", m_requestIdMember);
        m_haveSession = integralMember(request, "session", m_requestSession);
    }
}

CDvrJsonChannel::~CDvrJsonChannel() = default;

// The second key plays no part. key1 must already be cut to 24 bits, or it can never equal the
// masked request id.
bool CDvrJsonChannel::MatchLookup(ChannelKind kind, unsigned int key1, unsigned int) const
{
    return kind == m_type && key1 == m_param.requestId;
}

uint32_t CDvrJsonChannel::session() const { return m_pDevice != nullptr ? m_pDevice->SessionId() : 0; }

uint32_t CDvrJsonChannel::packetIdOf(uint32_t sequence) const { return sequence & 0xFFFFFF; }

// Returns 0 once the request is sent, otherwise an error code cast to int. Devices with a protocol
// version above 5 get a separate connection first; for the others m_param.conn is used as the
// caller gave it.
int CDvrJsonChannel::channel_open()
{
    if (m_pDevice->ProtocolVersion() > 5) {
        m_pSubSocket = OpenSubConn(m_param.conn);
        if (m_pSubSocket == nullptr) return static_cast<int>(0x90002003);
    }
    if (sendJsonPacket_comm(m_pDevice, m_type, m_param.requestId, m_param.jsonText, m_requestLength,
                            m_param.binaryData, m_param.binaryLength, m_param.conn.nConnectID) != 0) {
        return 0;
    }
    // Retiring comes before closing, so that an answer arriving in between can no longer reach the
    // callback or the slots of a caller who is told that the open failed.
    Retire();
    CloseSubConn(m_param.conn, m_pSubSocket);
    return static_cast<int>(0x90002008);
}

// The caller must hold m_csCallback. Clearing the callback together with setting the flag keeps
// any later path from calling it.
void CDvrJsonChannel::retireLocked()
{
    m_retired = true;
    m_param.fun = nullptr;
}

// Callbacks run under the same lock, so this waits for one in progress on another thread; after it
// returns, the caller may release what the slots point to.
void CDvrJsonChannel::Retire()
{
    CallbackLock lock(m_csCallback);
    retireLocked();
}

// Copies the header fields: status at byte 12, second status at 13, piece index at 15, JSON length
// at 16 and binary length at 20. It must run under the callback lock and before takeFragment,
// which copies the lastIndex set here.
void CDvrJsonChannel::bookkeeping(const unsigned char* p)
{
    // A caller woken with an error keeps reading that error while a new
    // answer is still in pieces: success is only told with a whole answer.
    if (m_param.resultSlot != nullptr && !(m_errorHeld && p[12] == 0)) *m_param.resultSlot = p[12];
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

void CDvrJsonChannel::resetAssembly()
{
    m_param.prevIndex = -1;
    m_fragments = 0;
}

// Accepts a piece only if its index byte equals the count so far modulo 256: after 256 pieces the
// expected index is 0 again. A lost, repeated or reordered piece returns false and changes
// nothing.
bool CDvrJsonChannel::takeFragment(const unsigned char* packet)
{
    if (packet[15] != (m_fragments & 0xFF)) return false;
    ++m_fragments;
    m_param.prevIndex = m_param.lastIndex;
    return true;
}

// Rejects only a contradiction. With request id 7, an answer with id 8 or with the text "7" is
// refused, while one without an id passes. A member named method also lets the answer through
// unchecked.
bool CDvrJsonChannel::answersRequest(const unsigned char* text, std::size_t length) const
{
    if (!m_haveId && !m_haveSession) return true;
    NetSDK::Json::Value answer;
    // Text that is no JSON object is left to the caller's own reading.
    if (!parsePayload(text, length, answer) || !answer.isObject() || answer.isMember("method")) return true;
    uint64_t value = 0;
    if (m_haveId && answer.isMember("id") && (!integralMember(answer, "id", value) || value != m_requestIdMember)) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90002008, "Answer of another request");
        return false;
    }
    if (m_haveSession && answer.isMember("session") &&
        (!integralMember(answer, "session", value) || value != m_requestSession)) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90002008, "Answer of another session");
        return false;
    }
    return true;
}

// Must be called with m_csCallback held. The code is stored before the event is set, so the woken
// caller finds it in the slot. m_errorHeld then keeps zero status bytes of later pieces from
// erasing it until a whole good answer is in.
int CDvrJsonChannel::fail(uint32_t code)
{
    m_discarding = true;
    m_errorHeld = true;
    if (m_param.resultSlot != nullptr) *m_param.resultSlot = static_cast<int32_t>(code);
    resetAssembly();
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
    // The smaller size wins: with 100 bytes after the header, an announced 80 gives 80 and an
    // announced 500 gives 100.
    if (DvrPacket::ExtLength(packet) < payload) payload = DvrPacket::ExtLength(packet);
    const unsigned char* data = packet + DvrPacket::kHeaderSize;
    bool asyncDone = false;
    int result = -1;
    {
        CallbackLock lock(m_csCallback);
        if (m_retired || skipRest(packet)) return -1;
        bookkeeping(packet);
        if (m_param.resultSlot != nullptr && packet[12] != 0) {
            resetAssembly();
            if (m_param.lengthSlot != nullptr) *m_param.lengthSlot = 0;
            // The status byte stands unless the answer carries a code.
            uint32_t mapped = 0;
            if (DvrJson::ErrorAnswerCode(data, static_cast<std::size_t>(payload), mapped))
                *m_param.resultSlot = static_cast<int32_t>(mapped);
            if (payload > 0) {
                // The payload must be strictly smaller than the buffer; one that is not is left
                // out and the length slot stays 0, while the error code is still reported.
                if (m_param.recvBuf != nullptr && payload < static_cast<uint64_t>(m_param.recvBufSize)) {
                    std::memcpy(m_param.recvBuf, data, static_cast<std::size_t>(payload));
                    if (m_param.lengthSlot != nullptr) *m_param.lengthSlot = static_cast<int32_t>(payload);
                }
            }
            if (m_param.waitEvent != nullptr) SetEventEx(*m_param.waitEvent);
            return -1;
        }
        // Without a buffer, and for file readers, each packet goes straight to the callback
        // unassembled, and the callback's result is returned.
        if (m_param.recvBuf == nullptr || m_type == ChannelKind::FileReader) {
            if (m_param.fun == nullptr) return -1;
            return m_param.fun(this, const_cast<unsigned char*>(data), static_cast<unsigned int>(payload), &m_param,
                               m_param.userdata);
        }
        // Assembly in the caller's buffer: the pieces come in order, the
        // first with index 0.
        if (!takeFragment(packet)) return fail(0x80000015);
        // The length slot doubles as the write position, so it has to be zero when the first piece
        // arrives. Without a slot the position is always 0, and only an answer that fits in one
        // packet can be completed.
        int32_t have = m_param.lengthSlot != nullptr ? *m_param.lengthSlot : 0;
        if (have < 0 || static_cast<uint64_t>(have) + payload > static_cast<uint64_t>(m_param.recvBufSize)) {
            return fail(0x80000016);
        }
        // Going through uint32_t keeps a length with its top bit set from being sign-extended.
        // With JSON 300 and binary 1000 the total is 1300: a piece of 800 returns -1 to wait for
        // more, and a further 500 completes it.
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
        const uint64_t jsonPart = std::min<uint64_t>(static_cast<uint32_t>(m_param.jsonLength), have);
        // An answer that names another request or session is not handed to
        // this caller as its own.
        if (!answersRequest(m_param.recvBuf, static_cast<std::size_t>(jsonPart))) return fail(0x80000015);
        if (m_errorHeld) {
            m_errorHeld = false;
            if (m_param.resultSlot != nullptr) *m_param.resultSlot = 0;
        }
        result = m_param.fun(this, m_param.recvBuf, static_cast<unsigned int>(have), &m_param, m_param.userdata);
        // These queries end with their first whole answer, so the channel retires itself.
        // AsyncFileFind and the other kinds stay open, with the assembly reset for the next
        // answer.
        if (IsAsyncQueryKind(m_type) && m_type != ChannelKind::AsyncFileFind) {
            retireLocked();
            asyncDone = true;
        } else {
            resetAssembly();
            if (m_param.lengthSlot != nullptr) *m_param.lengthSlot = 0;
        }
    }
    // Done after the callback lock is released, so that the device's own work does not run under
    // it. The result sits in a local, so no member is read after the removal.
    if (asyncDone) {
        m_pDevice->RemoveAsynQueryChannel(this);
    }
    return result;
}

// Takes only the assembly lock and leaves m_fragments alone. With m_total at 0, a packet of index
// 0 and a non-zero total starts afresh instead of counting as a continuation.
void CDvrJsonChannelEx::ResetReceived()
{
    std::lock_guard<std::mutex> assembly(m_assembly);
    m_answer.clear();
    m_total = 0;
}

// Call with m_assembly held and m_csCallback not held, since it takes the latter itself. The swap
// gives the memory back, which clear would not do. On a retired channel the slots are left
// untouched.
int CDvrJsonChannelEx::failEx(uint32_t code)
{
    std::vector<char>().swap(m_answer);
    m_total = 0;
    CallbackLock lock(m_csCallback);
    if (m_retired) return -1;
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
    // Added in 64 bits, so two large 32-bit lengths cannot wrap to a small total and slip under
    // the size limit.
    const uint64_t total = static_cast<uint64_t>(DvrPacket::GetU32(packet + 16)) + DvrPacket::GetU32(packet + 20);
    // One answer at a time; the caller's slots only under the callback lock.
    std::lock_guard<std::mutex> assembly(m_assembly);
    {
        CallbackLock lock(m_csCallback);
        if (m_retired || skipRest(packet)) return -1;
        bookkeeping(packet);
        if (m_param.resultSlot != nullptr && packet[12] != 0) {
            resetAssembly();
            m_answer.clear();
            m_total = 0;
            // An error answer is an error whatever its code's type, read as
            // the plain channel reads it (the status byte stands unless the
            // answer carries a code); one that carries a detail is still put
            // together for the caller to read, and the error stays. The
            // device's own code (not an SDK code, positive) would let the
            // blocking call read an error answer that says "result": true as
            // a success.
            uint32_t mapped = 0;
            if (DvrJson::ErrorAnswerCode(data, static_cast<std::size_t>(payload), mapped))
                *m_param.resultSlot = static_cast<int32_t>(mapped);
            m_errorHeld = true;
            m_errorAnswer = true;
            if (da || payload == 0) {
                if (m_param.waitEvent != nullptr) SetEventEx(*m_param.waitEvent);
                return -1;
            }
            NetSDK::Json::Value root;
            bool detail = false;
            // The detail is found only if the JSON text parses from this packet alone; otherwise
            // the waiter is woken at once with the error code.
            if (parsePayload(data, static_cast<std::size_t>(payload), root) && root.isObject())
                detail = !root["params"]["detail"].isNull();
            if (!detail) {
                if (m_param.waitEvent != nullptr) SetEventEx(*m_param.waitEvent);
                return -1;
            }
        }
        if (da) m_param.daDirection = packet[1] == 1 ? 2 : 1;
    }
    // An index 0 starts an answer, unless it is the continuation of one
    // whose fragment count has just wrapped the index byte.
    const bool continues = m_fragments != 0 && (m_fragments & 0xFF) == packet[15] && total == m_total;
    if (packet[15] == 0 && !continues) {
        // A JsonKind65 packet may announce nothing at all; it then completes below with an empty
        // text and a received length of 0.
        if (total == 0 && !da) return failEx(0x80000015);
        if (total > GetDvrJsonSettings().maxAnswerBytes) {
            SDK_LOG(kSource, SDKLOG_ERROR, 0x90002008, "Answer too long, size:%llu",
                    static_cast<unsigned long long>(total));
            return failEx(0x80000016);
        }
        // Room grows with the bytes that come, not with what the header
        // announces.
        m_answer.clear();
        m_total = total;
        m_fragments = 0;
        m_errorAnswer = packet[12] != 0;
    } else if (total != m_total) {
        return failEx(0x80000015);
    }
    if (!takeFragment(packet)) return failEx(0x80000015);
    // Checked before the insert, so the vector never grows past the announced total, which was
    // itself held to the limit when the answer began.
    if (static_cast<uint64_t>(m_answer.size()) + payload > m_total) return failEx(0x80000016);
    try {
        m_answer.insert(m_answer.end(), data, data + payload);
    } catch (const std::bad_alloc&) {
        return failEx(0x80000001);
    }
    // Here -1 only means that more pieces are due; no slot is marked as failed and the waiter
    // sleeps on.
    if (static_cast<uint64_t>(m_answer.size()) < m_total) return -1;
    // Complete: the caller's buffer holds the answer and a terminating zero.
    m_answer.push_back('\0');
    CAutoBuffer* buffer = CAutoBuffer::CreateBuffer(static_cast<int>(m_answer.size()), m_answer.data(), true);
    const int32_t received = static_cast<int32_t>(m_total);
    const uint64_t jsonPart = std::min<uint64_t>(DvrPacket::GetU32(packet + 16), m_total);
    // Must be worked out before the swap below frees the text. Only the JSON part is compared, so
    // binary data behind it cannot disturb the parse.
    const bool ours =
        answersRequest(reinterpret_cast<const unsigned char*>(m_answer.data()), static_cast<std::size_t>(jsonPart));
    std::vector<char>().swap(m_answer);
    m_total = 0;
    if (buffer == nullptr) return failEx(0x80000001);
    QXTools::CBaseReferablePtr held(buffer);  // the first reference, dropped on every way out
    // Stays ahead of the lock below, because failEx takes the callback lock itself.
    if (!ours) return failEx(0x80000015);
    CallbackLock lock(m_csCallback);
    // The callback lock was free while the pieces were joined, so the channel may have been
    // retired since the first check.
    if (m_retired) return -1;
    resetAssembly();
    if (m_param.answerHolder == nullptr) {
        if (m_param.lengthSlot != nullptr) *m_param.lengthSlot = 0;
        return fail(0x80000001);
    }
    // The holder and the slots are filled before the callback runs, so it can already read them.
    m_param.answerHolder->assign(buffer);
    // An answer that itself carried an error status leaves the error in the slot even though it is
    // complete; only a good one clears an older error.
    if (m_errorHeld && !m_errorAnswer) {
        m_errorHeld = false;
        if (m_param.resultSlot != nullptr) *m_param.resultSlot = 0;
    }
    // Counts the answer without its terminating zero: 500 bytes received means a buffer of 501.
    if (m_param.lengthSlot != nullptr) *m_param.lengthSlot = received;
    if (m_param.fun == nullptr) return -1;
    // The callback runs with both m_assembly and m_csCallback held, so it must not call
    // ResetReceived on this channel: std::mutex cannot be locked twice by one thread.
    return m_param.fun(this, reinterpret_cast<unsigned char*>(buffer->GetBuf()), static_cast<unsigned int>(received),
                       &m_param, m_param.userdata);
}
