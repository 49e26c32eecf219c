// The synchronous request every query of the module follows: open a channel
// of the device (which sends the request), wait for the reply callback to
// signal the request's receivedata_s, close the channel (after which no
// callback runs), and map what the callback stored.
#pragma once
#ifndef TALVO_INSIDE_netsdk_config
#error "netsdk_config keeps this header to itself: include netsdk/config/DevConfig.h"
#endif

#include <cstdint>
#include <functional>

#include "netsdk/config/DevConfig.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/platform/LogManager.h"

namespace devconfig {

constexpr const char* kSource = "DevConfig.cpp";

#define CONFIG_LOG(code, ...)                                       \
    do {                                                            \
        SetBasicInfo(::devconfig::kSource, __LINE__, SDKLOG_ERROR);  \
        SDKLogTraceOut(static_cast<int>(code), __VA_ARGS__);        \
    } while (0)

inline int code(uint32_t c) { return static_cast<int>(c); }

// Trace codes of the module's log records.
constexpr uint32_t kTraceParam = 0x90000001;
constexpr uint32_t kTraceMemory = 0x90000002;
constexpr uint32_t kTraceBuffer = 0x90000004;
constexpr uint32_t kTraceHandle = 0x90000009;
constexpr uint32_t kTraceEmpty = 0x90000020;
constexpr uint32_t kTraceLength = 0x90000021;
constexpr uint32_t kTraceVerify = 0x90000022;
constexpr uint32_t kTraceTimeout = 0x90002001;
constexpr uint32_t kTraceType = 0x90010016;
constexpr uint32_t kTraceDspMask = 0x90004006;
constexpr uint32_t kTraceJsonFalse = 0x90003008;
constexpr uint32_t kTraceRecordRight = 0x90090002;
constexpr uint32_t kTraceRecordUnsupported = 0x90090003;

// SDK codes of this module without a public name.
constexpr uint32_t kErrConfigRefused = 0x80000202;      // reply status 2
constexpr uint32_t kErrSystemInfoStatus3 = 0x80000198;  // system-information status 3
constexpr uint32_t kErrRecordUnsupported = 0x80000190;  // record state not supported
constexpr uint32_t kErrChannelNames = 0x8000003A;       // the name part of a write failed

// The reply header and the status bytes of configuration replies.
constexpr int kConfigHeaderSize = 32;
constexpr int kConfigStatusByte = 19;
constexpr int32_t kStatusNoRight = 1;
constexpr int32_t kStatusRefused = 2;

// What the wait ended with.
enum class SyncEnd {
    NoChannel,  // the device layer refused the channel: `error` holds its code
    NoWait,     // wait 0: sent and closed at once
    TimedOut,   // no signal within the wait
    Signalled,  // the callback signalled: map rec.result
};

struct SyncOutcome {
    SyncEnd end = SyncEnd::NoChannel;
    int error = 0;             // the device layer's code (NoChannel)
    bool closeFailed = false;  // the channel's close did not report success
};

// Opens a channel of `kind` with `param` (whose user pointer the helper sets
// to &rec, or null for a wait of 0), waits and closes it.
SyncOutcome RunSync(afk_device_s* device, ChannelKind kind, void* param, void** userSlot, receivedata_s& rec,
                    int waitMs);

// One query on the device's query channel into the caller's buffer: the
// record and the receivedata_s filled from these, then RunSync.
struct SearchRequest {
    afk_channel_callback fun = nullptr;
    SearchQuery query = SearchQuery::Config;
    int subtype = 0;  // the configuration or system-information type
    int param = 0;    // the query parameter
    char* data = nullptr;
    int32_t maxlen = 0;
    int32_t* datalen = nullptr;
    int64_t extra0 = 0;
};
SyncOutcome RunSearch(afk_device_s* device, const SearchRequest& request, receivedata_s& rec, int waitMs);

// In a reply callback: stores the reply length; when it does not fit the
// buffer, logs, stores NET_INSUFFICIENT_RECV_BUFFER, signals and answers
// false.
bool FitsOrRefuse(receivedata_s& rec, uint32_t need);

// The request record a reply callback fills: null when there is none, and
// when it has no buffer (the waiter is then woken with nothing stored).
receivedata_s* BufferedRecord(void* record);

// The usual ending: the channel's code, 0 for no wait, NET_NETWORK_ERROR on
// a time-out, otherwise what `map` makes of the stored result.
int Finish(const SyncOutcome& o, const receivedata_s& rec, const std::function<int(int32_t result)>& map);

// The value the device layer handed to a callback as its 32-bit value.
inline int32_t valueOf(void* value) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(value)); }

// Little-endian words of reply and request bytes.
inline uint32_t getU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void putU32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace devconfig
