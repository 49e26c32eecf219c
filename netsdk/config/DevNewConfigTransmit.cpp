// The JSON pass-through with its three transports (JSON-RPC, the older text
// configuration protocol, the binary bridge) and the two exchanges under
// them.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "netsdk/config/NewConfigUtil.h"
#include "netsdk/transport/platform/SdkBase.h"

using namespace newconfig;
using NetSDK::Json::Value;

namespace {

constexpr const char* kGetConfig = "configManager.getConfig";
constexpr const char* kSetConfig = "configManager.setConfig";
// NameOf cuts with resize(kNameBuffer - 1): a name of 70 characters comes out with 63, while one
// of 63 passes whole.
constexpr uint32_t kNameBuffer = 64;          // names read from a request are cut to 63 characters
constexpr uint32_t kF5ConfigBuffer = 0x80000;  // the current older-text configuration of a write
constexpr uint32_t kShortReply = 1024;

// The failure words of a write's options; error output = kFirstFailure + index.
constexpr const char* kFailureWords[] = {"WriteFileError", "CapsNotSupport", "ValidateFailed", "PartSuccessed",
                                         "DisConnect"};
// The index is the word's place in kFailureWords, so "ValidateFailed" at index 2 is reported as
// 12. Reordering the words changes the numbers callers see; new words belong at the end.
constexpr int kFirstFailure = 10;

// The exchange state the text channel's callback fills; lives on the
// waiting thread until the channel is closed.
struct NewExchange {
    // The caller's buffer, borrowed. The callback writes the pieces of the reply into it one after
    // another.
    char* out = nullptr;
    uint32_t size = 0;
    // Bytes stored so far, which is also the offset where the next piece goes.
    int32_t length = 0;
    // Stays -1 until a reply arrives; then it holds the reply's result, or kTooSmall when a piece
    // does not fit.
    int32_t status = -1;
    int32_t restart = 0;
    // Set once the exchange has its outcome; the callback turns away whatever comes after it.
    bool done = false;
    COSEvent* event = nullptr;
};

// The flag is set before the event, so the exchange is already marked as finished when the waiter
// wakes.
void signal(NewExchange& x)
{
    x.done = true;
    SetEventEx(*x.event);
}

// The members of the pass-through extension after dwSize, copied as far as
// both records' sizes cover each one.
void ConvertExt(const tagNET_TRANSMIT_EXT_INFO* from, tagNET_TRANSMIT_EXT_INFO* to)
{
    // A missing record or a dwSize of zero means nothing is copied, which lets callers pass a null
    // extension straight through.
    if (from == nullptr || to == nullptr || from->dwSize == 0 || to->dwSize == 0) return;
    // A member is copied only if its last byte lies within both dwSize values. A caller built with
    // a shorter record therefore never has memory past its end read or written, and the target
    // keeps its own value for the members left out.
    const auto covers = [&](std::size_t end) { return from->dwSize >= end && to->dwSize >= end; };
    using T = tagNET_TRANSMIT_EXT_INFO;
    if (covers(offsetof(T, pInBinaryBuf) + sizeof(T::pInBinaryBuf))) to->pInBinaryBuf = from->pInBinaryBuf;
    if (covers(offsetof(T, nInBinaryLen) + sizeof(T::nInBinaryLen))) to->nInBinaryLen = from->nInBinaryLen;
    if (covers(offsetof(T, nOutJsonLen) + sizeof(T::nOutJsonLen))) to->nOutJsonLen = from->nOutJsonLen;
    if (covers(offsetof(T, nOutBinaryLen) + sizeof(T::nOutBinaryLen))) to->nOutBinaryLen = from->nOutBinaryLen;
}

// {"Request":{"Channel":c,"Name":name,"OperateType":op}} and the members of
// `members` after it, each written by the JSON writer: a name or text
// formatted in raw broke the request object with its quotes or braces.
std::string F5Request(int channel, const char* name, const char* operation, const Value* members = nullptr)
{
    Value request;
    request["Channel"] = channel;
    request["Name"] = name;
    request["OperateType"] = operation;
    std::string text = "{\"Request\":" + WriteJson(request);
    if (members != nullptr && members->isObject()) {
        // The members come from the device's own configuration text on a write. A "Request" among
        // them is skipped so that the object does not carry that key twice.
        for (const std::string& key : members->getMemberNames()) {
            if (key == "Request") continue;
            text += ',';
            text += WriteJson(Value(key));
            text += ':';
            text += WriteJson((*members)[key]);
        }
    }
    return text + "}";
}

// Logs a reply that does not fit the caller's buffer.
int TooSmall(uint32_t outSize)
{
    // The number logged is the size of the caller's buffer, not the size the reply would have
    // needed.
    NEWCONFIG_LOG(SDKLOG_ERROR, kTraceBuffer, "No enough buffer to save json, inbuffer len:%d", static_cast<int>(outSize));
    return kTooSmall;
}

// The fixed-name converter's request for one configuration of one channel.
NewConfigFixRequest FixRequest(const std::string& name, int channel)
{
    // The request borrows the characters of `name`, so that string must outlive the returned
    // value. Passing a temporary would leave fix.name dangling; the callers here pass a local that
    // lives through the conversion.
    NewConfigFixRequest fix;
    fix.dataType = 1;
    fix.name = name.c_str();
    fix.channel = channel;
    return fix;
}

// Gives an empty string when the name is absent or is not a string, so callers need no check of
// their own before looking it up.
std::string NameOf(const Value& request)
{
    const Value& name = request["params"]["name"];
    if (!name.isString()) return {};
    std::string n = name.asString();
    if (n.size() >= kNameBuffer) n.resize(kNameBuffer - 1);
    return n;
}

// Gives -1 when the request has no integral channel. The older text protocol counts one higher
// than the request does: channel 0 is sent as 1, and a request without a channel is sent as 0.
int ChannelOf(const Value& request)
{
    const Value& c = request["params"]["channel"];
    return c.isIntegral() ? c.asInt() : -1;
}

}  // namespace

// Opens the file-local request builder to code outside this file, with the same quoting of names
// and members.
std::string newconfig::F5RequestText(int channel, const char* name, const char* operation, const Value* members)
{
    return F5Request(channel, name, operation, members);
}

uint32_t CDevNewConfig::SessionOf(afk_device_s* device)
{
    // Stays 0 when there is no device or no get_info, so a request can still be written with a
    // session member.
    uint32_t session = 0;
    if (device != nullptr && device->get_info != nullptr) device->get_info(device, DeviceInfo::SessionId, &session);
    return session;
}

// --- the two exchanges ---------------------------------------------------------------

namespace {

// The lengths of a complete JSON answer, taken when it is complete (the
// channel starts its count again after the callback), and when it came.
struct JsonAnswer {
    // The total length handed to the callback, covering the JSON text and any binary data behind
    // it.
    int32_t length = 0;
    int32_t jsonLength = 0;
    int32_t binaryLength = 0;
    std::chrono::steady_clock::time_point at{};
};

}  // namespace

// Runs when a JSON answer is complete. It copies the lengths and the time into the waiter's
// JsonAnswer and only then sets the event, so a woken waiter finds them filled in. Without a
// channel, a parameter block or an event it does nothing and returns -1.
int CDevNewConfig::SynConfigInfoFunc_Json(afk_channel_s* channel, unsigned char*, unsigned int length, void* block,
                                          void* user)
{
    if (channel == nullptr || block == nullptr) return -1;
    auto* p = static_cast<afk_json_channel_param*>(block);
    if (p->waitEvent == nullptr) return -1;
    // The user pointer is the exchange's m_answer, given as userdata when the channel was opened.
    if (auto* answer = static_cast<JsonAnswer*>(user); answer != nullptr) {
        answer->length = static_cast<int32_t>(length);
        answer->jsonLength = p->jsonLength;
        answer->binaryLength = p->binaryLength;
        answer->at = std::chrono::steady_clock::now();
    }
    SetEventEx(*p->waitEvent);
    return 0;
}

namespace {

// One JSON text on a channel of its own: sent when made, its answer waited
// for in as many steps as the caller likes (an answer that came meanwhile
// is kept), the channel closed before the answer is read.
class JsonExchange {
public:
    // Opening the channel is what sends the text. The channel is given pointers to the members of
    // this object as well as to `text` and `out`, so the object must stay where it is, which is
    // why copying is deleted, and both buffers must outlive it.
    JsonExchange(afk_device_s* device, const char* text, uint32_t sequence, char* out, uint32_t outSize,
                 tagNET_TRANSMIT_EXT_INFO* ext)
        : m_device(device)
    {
        CreateEventEx(m_event, true, false);
        afk_json_channel_param& p = m_param;
        p.fun = CDevNewConfig::SynConfigInfoFunc_Json;
        p.userdata = &m_answer;
        p.requestId = sequence;
        p.jsonText = text;
        // The length comes from strlen, so the request text must be terminated. Binary data, if
        // any, is passed separately with its own length.
        p.jsonLength = static_cast<int32_t>(std::strlen(text));
        if (ext != nullptr) {
            p.binaryData = ext->pInBinaryBuf;
            p.binaryLength = static_cast<int32_t>(ext->nInBinaryLen);
        }
        p.kind = ChannelKind::JsonCall;
        p.recvBuf = reinterpret_cast<unsigned char*>(out);
        // With a buffer of 1024 the channel may fill 1023 bytes. ExchangeJson has zeroed the
        // buffer beforehand, so the last byte stays zero and ends the text.
        p.recvBufSize = outSize > 0 ? static_cast<int32_t>(outSize - 1) : 0;  // room for the terminator
        p.lengthSlot = &m_received;
        p.jsonLengthSlot = &m_jsonLength;
        p.binaryLengthSlot = &m_binaryLength;
        p.prevIndex = -1;
        p.waitEvent = &m_event;
        p.resultSlot = &m_state;
        p.status2Slot = &m_restart;
        int error = 0;
        m_channel = device->open_channel(device, ChannelKind::JsonCall, &p, &error);
        // A channel that fails to open without giving a reason still gets a code, since
        // openError() reads 0 as success.
        if (m_channel == nullptr) m_openError = error != 0 ? error : code(NET_OPEN_CHANNEL_ERROR);
    }
    // The channel is closed before the event is destroyed, because its callback could otherwise
    // set an event that no longer exists.
    ~JsonExchange()
    {
        close();
        CloseEventEx(m_event);
    }
    JsonExchange(const JsonExchange&) = delete;
    JsonExchange& operator=(const JsonExchange&) = delete;

    // 0 when the text went out, else the channel's error.
    int openError() const { return m_openError; }
    // Whether the answer is in, waiting at most `waitMs` for it.
    bool wait(int waitMs)
    {
        // After close, or when the channel never opened, there is nothing to wait on, and the last
        // known state is given.
        if (m_channel == nullptr) return m_answered;
        // Once seen, the answer is remembered, so later calls return at once. A negative wait
        // counts as zero and only looks whether the answer is in.
        if (!m_answered)
            m_answered = WaitForDeviceAnswer(m_device, m_event, static_cast<unsigned>(std::max(waitMs, 0))) == 0;
        return m_answered;
    }
    // When the answer came (after close, once answered).
    std::chrono::steady_clock::time_point answeredAt() const { return m_answer.at; }
    // No callback after this.
    void close()
    {
        // Closing twice does no harm: the destructor calls this again after ExchangeJson has
        // already closed the channel.
        if (m_channel == nullptr) return;
        m_channel->close(m_channel);
        m_channel = nullptr;
        ResetEventEx(m_event);
    }
    // The answer's outputs (after close): 0, kRefused, or the channel's code.
    int read(int* length, int* status, int* restart, tagNET_TRANSMIT_EXT_INFO* ext) const
    {
        if (length != nullptr) *length = m_answer.length;
        if (restart != nullptr) *restart = m_restart;
        if (ext != nullptr) {
            // The JSON part is held within the total and the rest counts as binary. With a total
            // of 1000 and a JSON length of 800 the parts are 800 and 200; a reported JSON length
            // of 1200 gives 1000 and 0.
            ext->nOutJsonLen = static_cast<uint32_t>(std::clamp(m_answer.jsonLength, 0, m_answer.length));
            ext->nOutBinaryLen = static_cast<uint32_t>(m_answer.length) - ext->nOutJsonLen;
        }
        // A negative state is the channel's own error and is returned as it is, with the status
        // set to 0. A positive one is the device's refusal: it goes into the status and the call
        // returns kRefused.
        if (m_state < 0) {
            if (status != nullptr) *status = 0;
            return m_state;
        }
        if (status != nullptr) *status = m_state;
        return m_state == 0 ? 0 : kRefused;
    }

private:
    afk_device_s* m_device;
    COSEvent m_event;
    // A member rather than a local, so that the block the channel was opened with lives as long as
    // the exchange.
    afk_json_channel_param m_param{};
    JsonAnswer m_answer;
    // Slots handed to the channel. m_state starts at -1, so an exchange whose slot was never
    // written does not read as a success.
    int32_t m_received = 0, m_jsonLength = 0, m_binaryLength = 0, m_state = -1, m_restart = 0;
    afk_channel_s* m_channel = nullptr;
    int m_openError = 0;
    bool m_answered = false;
};

}  // namespace

// The plain form of ExchangeJson: it starts a deadline of its own and has no second way to try
// while waiting.
int CDevNewConfig::SysConfigInfo_Json(afk_device_s* device, const char* text, uint32_t sequence, char* out,
                                      uint32_t outSize, int* length, int* status, int* restart, int waitMs,
                                      tagNET_TRANSMIT_EXT_INFO* ext)
{
    return ExchangeJson(device, text, sequence, out, outSize, length, status, restart, CallDeadline(waitMs), ext, {});
}

// Sends the text and waits until the deadline. Given `meanwhile`, it first waits for half, then
// runs that function on this same thread with the channel still open, and finally waits out what
// remains. It returns kServedMeanwhile when the function succeeded and the answer was still
// missing; then `out` is not the reply to use.
int CDevNewConfig::ExchangeJson(afk_device_s* device, const char* text, uint32_t sequence, char* out,
                                uint32_t outSize, int* length, int* status, int* restart, const CallDeadline& deadline,
                                tagNET_TRANSMIT_EXT_INFO* ext, const std::function<bool()>& meanwhile)
{
    if (device == nullptr || out == nullptr || text == nullptr) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceParam, "[SysConfigInfo_Json]device ||  pOutBuffer is NULL");
        return kIllegalParam;
    }
    // Besides ending the text, this leaves an empty string in the buffer when no answer comes.
    std::memset(out, 0, outSize);
    if (length != nullptr) *length = 0;
    if (status != nullptr) *status = -1;
    if (restart != nullptr) *restart = 0;
    JsonExchange exchange(device, text, sequence, out, outSize, ext);
    if (exchange.openError() != 0) {
        NEWCONFIG_LOG(SDKLOG_ERROR, exchange.openError(), "[SysConfigInfo_Json]Open Channel Error");
        return exchange.openError();
    }
    // Unanswered after half the wait: the other way runs while the answer
    // may still come; its success ends the wait unless the answer is in.
    if (meanwhile && !exchange.wait(deadline.halfMs()) && meanwhile() && !exchange.wait(0)) return kServedMeanwhile;
    // Without `meanwhile` this is the whole wait. After a `meanwhile` that failed it is whatever
    // time that left, and an answer that came while it ran is picked up here at once.
    bool answered = exchange.wait(deadline.remainingMs());
    // Closing first stops the callback, so the buffer and the lengths no longer change while they
    // are judged and read.
    exchange.close();
    // An answer that came after the caller's wait is not taken, though its
    // waiter, woken late, found it in.
    if (answered && deadline.endedBefore(exchange.answeredAt())) {
        answered = false;
        // The late answer has already been written into the buffer; clearing it keeps a caller
        // from finding text next to kTimeout.
        std::memset(out, 0, outSize);
    }
    if (!answered) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceTimeout, "[SysConfigInfo_Json]May Time Out");
        return kTimeout;
    }
    return exchange.read(length, status, restart, ext);
}

// Collects a reply that may come in several pieces. Each piece is appended to the caller's buffer,
// and the waiter is woken by the last piece, a reply without data, an error result or a piece that
// does not fit.
int CDevNewConfig::SynConfigInfoFunc_New(afk_channel_s*, unsigned char* data, unsigned int length, void* flag,
                                         void* reply)
{
    auto* r = static_cast<afk_reply_info_s*>(reply);
    if (r == nullptr) return -1;
    NewExchange* x = nullptr;
    // The context holds the address of the waiter's NewExchange as raw bytes, put there by
    // SysConfigInfo_New; memcpy reads it back whatever the alignment.
    std::memcpy(&x, r->context, sizeof x);
    if (x == nullptr || x->done) return -1;
    x->status = r->result;
    x->restart = r->subResult;
    // A reply without data ends the exchange, and its result alone decides the outcome.
    if (data == nullptr) {
        signal(*x);
        return r->result >= 0 ? 0 : -1;
    }
    if (r->result != 0) {
        signal(*x);
        return -1;
    }
    // The sum is taken in 64 bits so that it cannot wrap, and one byte is kept for the terminator.
    // With a buffer of 1024 and 1000 bytes stored, a piece of 23 fits and one of 24 does not.
    if (static_cast<uint64_t>(x->length) + length >= x->size) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceBuffer, "No enough buffer to save json, inbuffer len:%d",
                      static_cast<int>(x->size));
        x->status = kTooSmall;
        signal(*x);
        return -1;
    }
    std::memcpy(x->out + x->length, data, length);
    x->length += static_cast<int32_t>(length);
    // A flag of -1 marks the last piece. For other values the waiter sleeps on, and the next piece
    // goes behind this one.
    if (static_cast<int>(reinterpret_cast<intptr_t>(flag)) == -1) signal(*x);
    return 0;
}

// One exchange over the older text protocol. The unnamed number is not used. The request goes out
// when the channel is opened, and the callback fills a NewExchange on this stack frame, so no path
// may leave the function with the channel open.
int CDevNewConfig::SysConfigInfo_New(afk_device_s* device, int, const char* text, char* out, uint32_t outSize,
                                     int* length, int* status, int* restart, int waitMs)
{
    if (device == nullptr || out == nullptr || text == nullptr) return kIllegalParam;
    std::memset(out, 0, outSize);
    if (length != nullptr) *length = 0;
    if (status != nullptr) *status = -1;
    if (restart != nullptr) *restart = 0;
    COSEvent event;
    CreateEventEx(event, true, false);
    NewExchange x;
    x.out = out;
    x.size = outSize;
    x.event = &event;
    NewExchange* xp = &x;
    afk_newconfig_channel_param p{};
    p.fun = SynConfigInfoFunc_New;
    p.requestWord = NextSequence();
    p.body = text;
    p.buffer = reinterpret_cast<unsigned char*>(out);
    p.bufferSize = static_cast<int32_t>(outSize);
    // What is copied is the pointer's value, not the structure; the callback takes it out of the
    // context the same way.
    std::memcpy(p.context, &xp, sizeof xp);
    p.waitEvent = &event;
    int error = 0;
    afk_channel_s* channel = device->open_channel(device, ChannelKind::NewConfig, &p, &error);
    if (channel == nullptr) {
        CloseEventEx(event);
        return error != 0 ? error : code(NET_OPEN_CHANNEL_ERROR);
    }
    const bool signalled = WaitForDeviceAnswer(device, event, static_cast<unsigned>(std::max(waitMs, 0))) == 0;
    // After this the callback no longer touches `x`, `out` or the event, so the results can be
    // read and the event destroyed.
    channel->close(channel);
    ResetEventEx(event);
    CloseEventEx(event);
    // The outputs keep their starting values of length 0, status -1 and restart 0, but the buffer
    // may hold the pieces that did arrive.
    if (!signalled) return kTimeout;
    if (length != nullptr) *length = x.length;
    if (status != nullptr) *status = x.status;
    if (restart != nullptr) *restart = x.restart;
    if (x.status == 0) return 0;
    // A negative status is returned as the error itself. A positive one becomes kRefused, and the
    // caller finds the number in `status`.
    return x.status < 0 ? x.status : kRefused;
}

// Reads the words a device attaches to a write. Without a non-empty array it returns false and
// leaves the outputs alone, so values set earlier survive; otherwise it clears them first.
// ["NeedReboot", "PartSuccessed"] gives reboot 1 and error 13, and returns true.
bool CDevNewConfig::ParseSetConfigOptions(const Value& options, int* error, int* reboot, int* restart)
{
    if (options.isNull() || !options.isArray() || options.size() == 0) return false;
    if (error != nullptr) *error = 0;
    if (reboot != nullptr) *reboot = 0;
    if (restart != nullptr) *restart = 0;
    for (unsigned i = 0; i < options.size(); ++i) {
        if (!options[i].isString()) continue;
        const std::string word = options[i].asString();
        if (word == "NeedRestart") {
            if (restart != nullptr) *restart = 1;
        } else if (word == "NeedReboot") {
            if (reboot != nullptr) *reboot = 1;
        } else {
            // Unknown words are passed over. With several failure words the last one decides:
            // "WriteFileError" followed by "ValidateFailed" gives 12.
            for (int k = 0; k < static_cast<int>(std::size(kFailureWords)); ++k)
                if (word == kFailureWords[k] && error != nullptr) *error = kFirstFailure + k;
        }
    }
    return true;
}

// --- the pass-through ------------------------------------------------------------------

bool CDevNewConfig::F5Capable(afk_device_s* device, const char* name)
{
    constexpr int kManyChannels = 16;
    // From 17 channels up the device counts as older without its ability word being asked;
    // otherwise the lowest bit of that word decides.
    const bool older = m_host->ChannelCount(device) > kManyChannels ||
                       (m_host->AbilityWord(device, kWordConfigGen, false, 0) & 1u) != 0;
    return older && IsF5Config(name);
}

// Tries the older text protocol for half the wait and goes on to the binary bridge only if that
// timed out. Any other failure is an outcome in itself and is returned, so a write the device
// turned down is not repeated over the bridge.
int CDevNewConfig::F5OrBinary(afk_device_s* device, const char* request, char* out, uint32_t outSize,
                              const CallDeadline& deadline, int* error, int* restart, bool logBinary,
                              bool logFailure)
{
    const int r = TransmitInfoByF5(device, request, out, outSize, deadline.halfMs(), error, restart);
    if (r >= 0) return r;
    if (r == kTimeout) {
        if (deadline.over()) return r;
        if (logBinary) NEWCONFIG_LOG(SDKLOG_INFO, kTraceRoute, "TransmitInfoForWeb use B2.");
        return TransmitInfoByBinary(device, request, out, outSize, deadline.remainingMs());
    }
    if (logFailure) NEWCONFIG_LOG(SDKLOG_ERROR, kTraceTimeout, "Net error, may timeout");
    return r;
}

// Chooses the older way after JSON-RPC has failed. `f6Result` says how it failed, and it is
// returned unchanged when no other way may be tried: on a device with the configuration framework,
// or once the deadline is over.
int CDevNewConfig::FallBackFromF6(afk_device_s* device, const char* request, char* out, uint32_t outSize,
                                  const CallDeadline& deadline, int* error, int* restart, const char* name,
                                  int f6Result)
{
    if ((m_host->AbilityWord(device, kWordFramework, false, deadline.remainingMs()) & 1u) != 0) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceFramework, "Device config json err, but this device support framework!");
        return f6Result;
    }
    // The caller's wait is over: a request sent now could not be waited for.
    if (deadline.over()) return f6Result;
    // After a reply whose "result" is false the switch to the binary bridge
    // is logged; after a failed exchange, an older-text failure is.
    const bool afterRefusal = f6Result == kRefused;
    if (F5Capable(device, name))
        return F5OrBinary(device, request, out, outSize, deadline, error, restart, afterRefusal, !afterRefusal);
    if (afterRefusal) NEWCONFIG_LOG(SDKLOG_INFO, kTraceRoute, "TransmitInfoForWeb use B2.");
    return TransmitInfoByBinary(device, request, out, outSize, deadline.remainingMs());
}

// Routes a request by its method. Configuration reads and writes go by the protocol the device
// supports for that name, with older transports behind JSON-RPC; log searches try JSON-RPC and
// then the binary query; every other method goes over JSON-RPC or not at all.
int CDevNewConfig::TransmitInfoForWeb(afk_device_s* device, const char* request, uint32_t requestSize, char* out,
                                      uint32_t outSize, int waitMs, int* error, int* restart,
                                      tagNET_TRANSMIT_EXT_INFO* ext)
{
    if (device == nullptr || request == nullptr || out == nullptr) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceParam, "Invalid param, p1:%p, p2:%p,p3:%p", static_cast<void*>(device),
                      static_cast<const void*>(request), static_cast<void*>(out));
        return kIllegalParam;
    }
    Value req;
    if (!ParseJson(request, req) || !req.isObject()) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceParse, "Parse json failed");
        return kIllegalParam;
    }
    if (!req["method"].isString()) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceNoMethod, "Invalid json, no method");
        return -1;
    }
    const std::string method = req["method"].asString();
    // One deadline for the whole call: a transport that gets no answer
    // leaves the rest of the caller's wait to the next, never a wait of its own.
    const CallDeadline deadline(waitMs);

    if (method == kGetConfig || method == kSetConfig) {
        const std::string name = req["params"]["name"].isString() ? req["params"]["name"].asString() : "";
        const int generation = m_host->QuerySupportProtocol(device, ProtocolPurpose::ConfigByName,
                                                            deadline.remainingMs(), method.c_str(), name.c_str());
        // A device that left the question of its protocol unanswered for the
        // whole wait has not answered: nothing is asked of it after that, and
        // the caller's buffer keeps what it held.
        if (deadline.over()) {
            NEWCONFIG_LOG(SDKLOG_ERROR, kTraceTimeout, "Net error, may timeout");
            return kTimeout;
        }
        switch (static_cast<ConfigProtocol>(generation)) {
        case ConfigProtocol::Json: {
            // A device with the configuration framework is not asked again
            // over an older generation: its JSON-RPC request gets the whole wait.
            const bool lastTransport = (m_host->AbilityWord(device, kWordFramework, false, 0) & 1u) != 0;
            // Otherwise a request left unanswered for half the wait is asked
            // over an older generation as well, into a buffer of its own,
            // while the JSON-RPC answer may still come: whichever serves
            // first within the wait is taken, the JSON-RPC answer when both.
            bool fellBack = false;
            // The fallback has outputs of its own, so an attempt that fails leaves nothing behind
            // in the caller's error and restart.
            int fallback = 0, fallbackError = 0, fallbackRestart = 0;
            std::vector<char> spare;
            auto meanwhile = [&] {
                fellBack = true;
                spare.assign(outSize, 0);
                // JSON-RPC is still unanswered at this point, so the fallback is told of a timeout
                // and not of a refusal.
                fallback = FallBackFromF6(device, request, spare.data(), outSize, deadline, &fallbackError,
                                          &fallbackRestart, name.c_str(), kTimeout);
                return fallback >= 0;
            };
            int status = 0, reboot = 0;
            const int r = ExchangeF6(device, request, out, outSize, deadline, &status, &reboot, nullptr,
                                     lastTransport ? std::function<bool()>() : std::function<bool()>(meanwhile));
            if (r == kServedMeanwhile) {
                // Both buffers are `outSize` bytes long, so the whole of `spare` is copied, and it
                // replaces anything the JSON-RPC channel left in `out`.
                std::memcpy(out, spare.data(), outSize);
                if (error != nullptr) *error = fallbackError;
                if (restart != nullptr) *restart = fallbackRestart;
                return fallback;
            }
            if (error != nullptr) *error = status;
            if (restart != nullptr) *restart = reboot;
            if (r == kTooSmall) {
                return TooSmall(outSize);
            }
            // A write that the device answered and refused is not written
            // again over an older protocol, which would apply the change its
            // own validation turned down; a read falls back on any failure.
            if (r < 0) {
                // An older transport is tried once per call: if it already ran during the wait,
                // the JSON-RPC failure is final. A write gets a second way only after kTimeout or
                // kUnsupported.
                if (fellBack || (method == kSetConfig && r != kTimeout && r != kUnsupported)) return r;
                return FallBackFromF6(device, request, out, outSize, deadline, error, restart, name.c_str(), r);
            }
            Value reply;
            // An answer that is not JSON is handed to the caller as it came, since there is no
            // "result" in it to judge.
            if (!ParseJson(out, reply)) return r;
            int failure = 0;
            // The options replace the channel's status values only when the reply carries some.
            // "NeedReboot" is the word that reaches the caller's `restart` here.
            if (method == kSetConfig && ParseSetConfigOptions(reply["params"]["options"], &failure, &reboot, nullptr)) {
                if (error != nullptr) *error = failure;
                if (restart != nullptr) *restart = reboot;
            }
            // Only a boolean true counts as success. A missing "result" or one of another type
            // goes on as a refusal.
            if (reply["result"].isBool() && reply["result"].asBool()) return r;
            // Refused by a failure option: final, for the same reason.
            if (failure != 0 || fellBack) return kRefused;
            // A refusal in the reply is final, without a log line, on a
            // device with the configuration framework.
            if ((m_host->AbilityWord(device, kWordFramework, false, deadline.remainingMs()) & 1u) != 0) return kRefused;
            return FallBackFromF6(device, request, out, outSize, deadline, error, restart, name.c_str(), kRefused);
        }
        case ConfigProtocol::Text:
            NEWCONFIG_LOG(SDKLOG_INFO, kTraceRoute, "TransmitInfoForWeb use F5.");
            return F5OrBinary(device, request, out, outSize, deadline, error, restart, true, true);
        case ConfigProtocol::Binary:
            NEWCONFIG_LOG(SDKLOG_INFO, kTraceRoute, "TransmitInfoForWeb use B2.");
            return TransmitInfoByBinary(device, request, out, outSize, deadline.remainingMs());
        default:
            NEWCONFIG_LOG(SDKLOG_ERROR, kTraceProtocol, "Unknown prototype:%d", generation);
            return -1;
        }
    }

    if (method == "log.startFind" || method == "log.doFind" || method == "log.stopFind") {
        constexpr int kLogProbeWait = 2000;
        // The probe's wait is fixed and not cut to the caller's, but the deadline keeps running
        // while it lasts, which is why it is checked again below.
        if (m_host->QuerySupportProtocol(device, ProtocolPurpose::Log, kLogProbeWait, method.c_str(), nullptr) ==
            static_cast<int>(ConfigProtocol::Json)) {
            // Half of the wait is held back for the binary query that follows if this fails.
            const int r = TransmitInfoByF6(device, request, out, outSize, deadline.halfMs(), nullptr, nullptr, nullptr);
            if (r == kTooSmall) {
                return TooSmall(outSize);
            }
            Value reply;
            if (r >= 0) {
                // A reply that cannot be parsed, or that has no boolean "result", is returned as
                // served; only an explicit false leads to the binary query.
                if (!ParseJson(out, reply) || !reply["result"].isBool() || reply["result"].asBool()) return r;
                NEWCONFIG_LOG(SDKLOG_ERROR, kTraceJsonFalse, "Json result false");
            }
            // With no time left for the binary query, the JSON-RPC failure is returned, or
            // kRefused if the reply said false.
            if (deadline.over()) return r < 0 ? r : kRefused;
        }
        if (deadline.over()) return kTimeout;
        return QueryLogByBinary(device, request, requestSize, out, outSize, deadline.remainingMs());
    }

    constexpr int kMethodProbeWait = 2000;
    const int generation =
        m_host->QuerySupportProtocol(device, ProtocolPurpose::Method, kMethodProbeWait, method.c_str(), nullptr);
    // These methods have no older form to fall back on, so JSON-RPC gets all the remaining wait.
    // This is also the one route on which the caller's binary extension is passed along.
    if (generation == static_cast<int>(ConfigProtocol::Json))
        return TransmitInfoByF6(device, request, out, outSize, deadline.remainingMs(), nullptr, nullptr, ext);
    NEWCONFIG_LOG(SDKLOG_ERROR, kTraceRoute, "Not support f6, %d", generation);
    return kUnsupported;
}

// A single JSON-RPC exchange with a deadline of its own and no second way.
int CDevNewConfig::TransmitInfoByF6(afk_device_s* device, const char* request, char* out, uint32_t outSize,
                                    int waitMs, int* error, int* restart, tagNET_TRANSMIT_EXT_INFO* ext)
{
    return ExchangeF6(device, request, out, outSize, CallDeadline(waitMs), error, restart, ext, {});
}

// Puts the session and a fresh id into the request, sends it through ExchangeJson and turns the
// answer into error and restart values. On kServedMeanwhile it returns before setting any output,
// because the caller then uses the other transport's results.
int CDevNewConfig::ExchangeF6(afk_device_s* device, const char* request, char* out, uint32_t outSize,
                              const CallDeadline& deadline, int* error, int* restart, tagNET_TRANSMIT_EXT_INFO* ext,
                              const std::function<bool()>& meanwhile)
{
    if (device == nullptr || request == nullptr || out == nullptr) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceParam, "Invalid param, p1:%p, p2:%p,p3:%p", static_cast<void*>(device),
                      static_cast<const void*>(request), static_cast<void*>(out));
        return kIllegalParam;
    }
    // The exchange works on a record of full size, so it can set any member. ConvertExt brings in
    // what the caller's record covers and later takes back no more than that.
    tagNET_TRANSMIT_EXT_INFO local{};
    local.dwSize = sizeof local;
    ConvertExt(ext, &local);
    const uint32_t sequence = NextSequence();
    Value req;
    if (!ParseJson(request, req) || !req.isObject()) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceParse, "Parse json failed");
        return kIllegalParam;
    }
    // The id and session the caller wrote are replaced. The same sequence number is given to the
    // channel as its request id, which ties the text to the exchange.
    req["id"] = RequestId(sequence);
    req["session"] = SessionOf(device);
    const std::string text = WriteJson(req);
    int length = 0, status = 0, restartByte = 0;
    const int r = ExchangeJson(device, text.c_str(), sequence, out, outSize, &length, &status, &restartByte, deadline,
                               &local, meanwhile);
    if (r == kServedMeanwhile) return r;
    ConvertExt(&local, ext);
    if (r < 0) {
        // A buffer of size 0 can hold no answer, so any failure with it is reported as too small.
        if (outSize == 0) {
            return TooSmall(0);
        }
        Value reply;
        // A refused write may name its reason in the reply's options; that reason, 10 and up, then
        // replaces the channel's status. After a timeout the buffer is empty, so the parse fails
        // and the values stay.
        if (req["method"].asString() == kSetConfig && ParseJson(out, reply))
            ParseSetConfigOptions(reply["params"]["options"], &status, &restartByte, nullptr);
    }
    if (error != nullptr) *error = status;
    if (restart != nullptr) *restart = restartByte;
    return r;
}

// Serves a JSON-RPC style request over the older text protocol. A read fetches the device's text
// and converts it to the reply the caller expects. A write reads the current text, lays the new
// table over it and sends the whole back. Names without an older text form go to the binary bridge
// with the full wait.
int CDevNewConfig::TransmitInfoByF5(afk_device_s* device, const char* request, char* out, uint32_t outSize,
                                    int waitMs, int* error, int* restart)
{
    Value req;
    if (device == nullptr || request == nullptr || out == nullptr || !ParseJson(request, req) || !req.isObject())
        return kIllegalParam;
    if (!req["method"].isString()) return -1;
    const std::string method = req["method"].asString();
    const std::string f6Name = NameOf(req);
    const char* f5Name = F5NameOf(f6Name.c_str());
    if (!IsF5Config(f5Name)) return TransmitInfoByBinary(device, request, out, outSize, waitMs);
    const int channel = ChannelOf(req);
    const uint32_t id = IdOf(req);
    // The exchanges of one request share the wait; a step that could not be
    // waited for is not sent.
    const CallDeadline deadline(waitMs);

    if (method == kGetConfig) {
        int length = 0, status = 0, restartByte = 0;
        const std::string text = F5Request(channel + 1, f5Name, "GetConfig");
        int r = SysConfigInfo_New(device, 0, text.c_str(), out, outSize, &length, &status, &restartByte,
                                  deadline.remainingMs());
        if (r >= 0 && length > 0) {
            std::unique_ptr<INewConfigFixConverter> converter = m_host->MakeFixConverter();
            if (converter == nullptr) return kUnsupported;
            NewConfigFixRequest fix = FixRequest(f6Name, channel);
            fix.packet = out;
            // The converter reads the device's text from `out` itself, so its result goes into a
            // separate string and is copied back afterwards.
            fix.packetLength = length;
            std::string converted;
            if (!converter->Serialize(fix, converted)) return kUnsupported;
            // Equal sizes fail as well, since the terminator needs a byte: 1024 characters need a
            // buffer of 1025.
            if (converted.size() >= outSize) {
                return TooSmall(outSize);
            }
            std::memset(out, 0, outSize);
            CopyText(converted, out, outSize);
            if (error != nullptr) *error = status;
            if (restart != nullptr) *restart = restartByte;
            // The interval is asked for separately and put in place of the converted one. If the
            // query fails or the table has no "Interval", the converted reply stands as it is.
            if (f6Name == "RemoteStorageLimit" && !deadline.over()) {
                int32_t interval = 0;
                Value reply;
                if (m_host->GetSnapUploadInterval(device, channel, &interval, deadline.remainingMs()) >= 0 &&
                    ParseJson(out, reply) &&
                    reply["params"]["table"].isArray() && reply["params"]["table"][0].isMember("Interval")) {
                    reply["params"]["table"][0]["Interval"] = interval;
                    if (!CopyText(WriteJson(reply), out, outSize)) {
                        return TooSmall(outSize);
                    }
                }
            }
            if (f6Name == "Record" && !deadline.over())
                AppendOneHolidayCfg(device, channel, out, outSize, deadline.remainingMs());
        }
        // The caller still gets a well-formed reply, carrying the id of its own request and a
        // false result.
        if (r == kRefused) WriteShortReply(id, false, out, outSize);
        return r;
    }

    if (method == kSetConfig) {
        // 512 KiB is too much for the stack. The nothrow form makes a failed allocation a null
        // pointer, which is answered with kNoMemory instead of an exception.
        std::unique_ptr<char[]> current(new (std::nothrow) char[kF5ConfigBuffer]);
        if (current == nullptr) return kNoMemory;
        int length = 0, status = 0, restartByte = 0;
        const std::string read = F5Request(channel + 1, f5Name, "GetConfig");
        int r = SysConfigInfo_New(device, 0, read.c_str(), current.get(), kF5ConfigBuffer, &length, &status,
                                  &restartByte, deadline.remainingMs());
        // A write is built on the current configuration, so a failed read ends here and nothing is
        // sent.
        if (r < 0 || length == 0) return r;
        if (deadline.over()) return kTimeout;
        std::unique_ptr<INewConfigFixConverter> converter = m_host->MakeFixConverter();
        if (converter == nullptr) return kUnsupported;
        NewConfigFixRequest fix = FixRequest(f6Name, channel);
        fix.parse = current.get();
        // The full size of the buffer is given, not the length of the text in it, so the converter
        // knows the room it has.
        fix.parseLength = static_cast<int>(kF5ConfigBuffer);
        // A table the converter cannot lay over the device's text is not
        // written as if it had been.
        if (converter->Deserialize(fix, WriteJson(req["params"]["table"]).c_str()) != 1) return kIllegalParam;
        Value members;
        // F5Request leaves out members that are not an object, so the text is checked first;
        // otherwise the write would go out without any configuration in it.
        if (!ParseJson(current.get(), members) || !members.isObject()) return kRefused;
        const std::string write = F5Request(channel + 1, f5Name, "SetConfig", &members);
        // The device's answer to a write is not passed on. It stays in this small buffer, and the
        // caller gets a short reply made here.
        char reply[kShortReply];
        r = SysConfigInfo_New(device, 0, write.c_str(), reply, sizeof reply, &length, &status, &restartByte,
                              deadline.remainingMs());
        if (r >= 0) {
            WriteShortReply(id, true, out, outSize);
            if (error != nullptr) *error = status;
            if (restart != nullptr) *restart = restartByte;
            r = 0;
        } else if (r == kRefused) {
            WriteShortReply(id, false, out, outSize);
        }
        if (r == 0 && f6Name == "RemoteStorageLimit") {
            const Value& interval = req["params"]["table"][0]["Interval"];
            const int w = deadline.over() ? kTimeout
                                          : m_host->SetSnapUploadInterval(
                                                device, interval.isIntegral() ? interval.asInt() : 0,
                                                deadline.remainingMs());
            // Once the main write has gone through, the interval decides the return value: 1 when
            // it was set, otherwise its own error code.
            r = w >= 0 ? 1 : w;
        }
        // The holiday part follows a successful write if time is left, and its outcome does not
        // change the return value.
        if (r >= 0 && f6Name == "Record" && !deadline.over())
            SetOneHolidayCfg(device, channel, request, deadline.remainingMs());
        return r;
    }
    return -1;
}

// Hands a configuration read or write to the binary bridge; any other method gives -1 with `out`
// untouched. All successes come back as 1, and failures keep the bridge's code.
int CDevNewConfig::TransmitInfoByBinary(afk_device_s* device, const char* request, char* out, uint32_t outSize,
                                        int waitMs)
{
    Value req;
    if (device == nullptr || request == nullptr || out == nullptr || !ParseJson(request, req) || !req.isObject())
        return kIllegalParam;
    const std::string method = req["method"].isString() ? req["method"].asString() : "";
    const std::string name = NameOf(req);
    const int channel = ChannelOf(req);
    const uint32_t id = IdOf(req);
    int r = 0;
    if (method == kGetConfig) {
        r = m_host->GetDevConfigFromBinary(device, name.c_str(), channel, out, outSize, waitMs);
        // Only a failed read needs a reply made here, since on success the bridge has `out` to
        // fill.
        if (r < 0) WriteShortReply(id, false, out, outSize);
    } else if (method == kSetConfig) {
        const std::string table = WriteJson(req["params"]["table"]);
        r = m_host->SetDevConfigFromBinary(device, name.c_str(), channel, table.c_str(),
                                           static_cast<uint32_t>(table.size()), waitMs);
        // A write gets its short reply either way, with the result taken from the sign of `r`.
        WriteShortReply(id, r >= 0, out, outSize);
    } else {
        return -1;
    }
    return r >= 0 ? 1 : r;
}
