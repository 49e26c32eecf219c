// What the files of the configuration-by-name module share: result codes,
// the log, the JSON writer and reader in the forms the module uses, and the
// scoped remote object of one request.
#pragma once
#ifndef TALVO_INSIDE_netsdk_config
#error "netsdk_config keeps this header to itself: include netsdk/config/DevNewConfig.h"
#endif

#include <chrono>
#include <cstdint>
#include <string>

#include "netsdk/config/DevNewConfig.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/platform/LogManager.h"

namespace newconfig {

constexpr const char* kSource = "DevNewConfig.cpp";

#define NEWCONFIG_LOG(level, code, ...)                                 \
    do {                                                                \
        SetBasicInfo(::newconfig::kSource, __LINE__, level);            \
        SDKLogTraceOut(static_cast<int>(code), __VA_ARGS__);            \
    } while (0)

inline int code(uint32_t c) { return static_cast<int>(c); }
const int kIllegalParam = code(NET_ILLEGAL_PARAM);
const int kTimeout = code(NET_NETWORK_ERROR);
const int kRefused = code(NET_RETURN_DATA_ERROR);
const int kTooSmall = code(NET_INSUFFICIENT_BUFFER);
const int kNoMemory = code(NET_SYSTEM_ERROR);
const int kUnsupported = code(NET_UNSUPPORTED);
const int kNoReply = code(0x80000183u);  // a deletion without a readable reply

// Trace codes of the module's log records.
constexpr uint32_t kTraceParam = 0x90000001;
constexpr uint32_t kTraceMemory = 0x90000002;
constexpr uint32_t kTraceBuffer = 0x90000005;
constexpr uint32_t kTraceTimeout = 0x90002001;
constexpr uint32_t kTraceRoute = 0x90003003;
constexpr uint32_t kTraceParse = 0x90003004;
constexpr uint32_t kTraceJsonFalse = 0x90003008;
constexpr uint32_t kTraceNoMethod = 0x9000300c;
constexpr uint32_t kTraceFramework = 0x90040004;
constexpr uint32_t kTraceProtocol = 0x90004005;

// The low byte of every JSON-RPC id of the module: the JSON channel kind.
constexpr uint32_t kJsonKind = static_cast<uint32_t>(ChannelKind::JsonCall);
inline uint32_t RequestId(uint32_t sequence) { return sequence * 256u + kJsonKind; }

// Compact JSON text of a value (members in ascending key order), without
// the writer's closing line feed.
std::string WriteJson(const NetSDK::Json::Value& value);
// Parses a whole text; false when it is not JSON.
bool ParseJson(const char* text, NetSDK::Json::Value& out);
bool ParseJson(const std::string& text, NetSDK::Json::Value& out);
// Copies a text with its terminator into out when it fits.
bool CopyText(const std::string& text, char* out, uint32_t outSize);
// {"id": id, "params": null, "result": ok} into out when it fits.
bool WriteShortReply(uint32_t id, bool ok, char* out, uint32_t outSize);
// The "id" member as unsigned, 0 when absent.
uint32_t IdOf(const NetSDK::Json::Value& request);

// Ability record words the module reads.
enum AbilityWord : int {
    kWordTextLog = 19,        // non-zero: the text log query is served
    kWordConfigGen = 30,      // bit 0 older text configuration, bits 1-3 JSON-RPC
    kWordHoliday = 34,        // bit 0: holiday schedules
    kWordJsonConfig = 46,     // bit 2: JSON-RPC configuration
    kWordFramework = 53,      // non-zero: configuration framework, member lists
};

// The destroy method of a factory method's object: "x.factory.instance" ->
// "x.destroy".
std::string DestroyMethodOf(const std::string& factoryMethod);

// The caller's wait as one deadline for a whole call: each step waits what
// is left of it, so steps in a row keep the caller about the wait, not a
// multiple of it. A wait below 1 is passed on as it is.
class CallDeadline {
public:
    explicit CallDeadline(int waitMs);
    // What is left (0 once the wait is over).
    int remainingMs() const;
    // Half of what is left, for a step that another may follow when it
    // gets no answer: a device that ignores the first still has time to
    // answer the next within the caller's wait.
    int halfMs() const;
    // A positive wait with nothing left of it.
    bool over() const { return m_waitMs >= 1 && remainingMs() == 0; }
    // A positive wait that had ended by `when`.
    bool endedBefore(std::chrono::steady_clock::time_point when) const { return m_waitMs >= 1 && when > m_deadline; }

private:
    int m_waitMs;
    std::chrono::steady_clock::time_point m_deadline;
};

// A remote object created for one request and destroyed when it is done;
// id 0 when none was needed or none could be made.
//
// The caller's wait is one deadline for the whole call: the object's
// creation, the request (remainingMs) and the destruction share it, so a
// device that never answers keeps the caller about waitMs, not twice that.
class ScopedInstance {
public:
    // `name` is a configuration or command name whose object ParseInstanceStr
    // names, or (isFactory) the factory method itself.
    ScopedInstance(CDevNewConfig& module, afk_device_s* device, const char* name, int channel, int waitMs,
                   bool isFactory = false);
    ~ScopedInstance();
    ScopedInstance(const ScopedInstance&) = delete;
    ScopedInstance& operator=(const ScopedInstance&) = delete;
    uint32_t id() const { return m_id; }
    // What is left of the caller's wait (0 once it is over); a wait below 1
    // is passed on as it is.
    int remainingMs() const { return m_deadline.remainingMs(); }

private:
    CDevNewConfig& m_module;
    afk_device_s* m_device;
    std::string m_factory;
    CallDeadline m_deadline;
    uint32_t m_id = 0;
};

}  // namespace newconfig

namespace newconfig {
// {"Request":{"Channel":c,"Name":name,"OperateType":op}} of the older text
// protocol, followed by the members of `members` (an object) when given.
std::string F5RequestText(int channel, const char* name, const char* operation,
                          const NetSDK::Json::Value* members = nullptr);
}  // namespace newconfig
