// A decoder's source-encoder list and the split-screen tour switch of its
// channels.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "netsdk/config/DecoderList.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_decoder_cfg.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkText.h"

namespace {

const char* const kSource = "DevConfigEx.cpp";
constexpr uint32_t kTraceEmpty = 0x90000020;
constexpr int kReplySize = 512;
// Room for one value of the reply including its terminating zero.
constexpr int kValueSize = 64;
// A list write whose count is 0: not one of the SDK's codes, any negative
// result is a failure to the callers.
constexpr int kNothingToWrite = -1;

int code(uint32_t c) { return static_cast<int>(c); }

// The value of the first `key` in the reply (a plain substring search, as
// the decoder's other answers are read).
bool valueOf(const char* text, const char* key, std::string& value)
{
    char out[kValueSize] = {};
    // A value runs to the end of its line. When the key is missing, value keeps whatever an
    // earlier call left in it, so callers must test the result before using it.
    if (GetProtocolValue(text, key, "\r\n", out, sizeof out) == nullptr) return false;
    value = out;
    return true;
}

// Any other text, "1" included, counts as false. Letter case does not matter.
bool isTrue(const std::string& v) { return ::strcasecmp(v.c_str(), "True") == 0; }

}  // namespace

// --- the host's defaults: a device without the functions -------------------------

int IDecoderHost::QueryDecEncoderInfo(afk_device_s*, int, QX_ENCODER_CHANNEL*, int) { return code(NET_UNSUPPORTED); }
int IDecoderHost::SwitchDecTVEncoder(afk_device_s*, int, const QX_ENCODER_CHANNEL*, int)
{
    return code(NET_UNSUPPORTED);
}
// Like the other defaults, this leaves its output argument untouched, so a caller has to go by the
// result and not by the value.
int IDecoderHost::SplitInstance(afk_device_s*, int, uint32_t&, int) { return code(NET_UNSUPPORTED); }
int IDecoderHost::SplitIsTourEnabled(afk_device_s*, int, bool&, uint32_t, int) { return code(NET_UNSUPPORTED); }
int IDecoderHost::SplitIsTourStarted(afk_device_s*, int, bool&, uint32_t, int) { return code(NET_UNSUPPORTED); }
int IDecoderHost::SplitDestroy(afk_device_s*, uint32_t, int) { return code(NET_UNSUPPORTED); }
int IDecoderHost::QueryDecoderInfo(afk_device_s*, int) { return code(NET_UNSUPPORTED); }
int IDecoderHost::SplitEnableTour(afk_device_s*, int, bool, int) { return code(NET_UNSUPPORTED); }

namespace decodercfg {

// Works in two stages: one text query gives the channel count and the abilities, then one call per
// channel fills the entries. A failure in the second stage leaves the count, the abilities and the
// entries read so far in place, and the caller decides by the result what to report.
int GetEncoderList(IDevConfigHost& host, IDecoderHost& decoder, afk_device_s* device, int32_t& count,
                   QX_ENCODER_CHANNEL* entries, int capacity, QX_ENCODER_LIST_ABILITY& ability, int waitMs)
{
    // A negative capacity must be stopped here because it is converted to an unsigned size below,
    // where -1 would become an enormous length to clear.
    if (device == nullptr || entries == nullptr || capacity < 0) return code(NET_ILLEGAL_PARAM);
    count = 0;
    std::memset(static_cast<void*>(entries), 0, sizeof *entries * static_cast<std::size_t>(capacity));
    ability = QX_ENCODER_LIST_ABILITY{};
    char reply[kReplySize] = {};
    int got = 0;
    int r = host.TextQuery(device, TextRequest::DecodeConfigQuery, nullptr, reply, sizeof reply, &got, waitMs);
    if (r < 0) return r;
    // A successful query that brought no bytes is still an error, since there is nothing to parse.
    if (got <= 0) {
        SetBasicInfo(kSource, __LINE__, SDKLOG_ERROR);
        SDKLogTraceOut(static_cast<int>(kTraceEmpty), "empty response data.");
        return code(NET_RETURN_DATA_ERROR);
    }
    // The reply is searched as a C string, so it needs an end even if the answer filled the whole
    // buffer.
    reply[sizeof reply - 1] = '\0';
    std::string v;
    // The one key that must be present. The keys after it are optional, and a missing one leaves
    // its default.
    if (!valueOf(reply, "ChannelNum:", v)) return code(NET_RETURN_DATA_ERROR);
    count = std::atoi(v.c_str());
    if (valueOf(reply, "HDAbility:", v)) ability.byHDAbility = static_cast<uint8_t>(std::atoi(v.c_str()));
    // A missing TVAdjust key counts as able: the field becomes 0 only when the key is there with
    // something other than "True". The order of the two tests matters, because v holds this key's
    // value only after valueOf has succeeded.
    ability.bTVAdjust = !valueOf(reply, "TVAdjust:", v) || isTrue(v) ? 1 : 0;
    // DecodeTour only has to be present. Its value is not examined and is overwritten in v by that
    // of TourMaxChn.
    if (valueOf(reply, "DecodeTour:", v) && valueOf(reply, "TourMaxChn:", v))
        ability.byTourMaxChn = static_cast<uint8_t>(std::atoi(v.c_str()));
    if (valueOf(reply, "RemotePTZControl:", v)) ability.bRemotePTZCtrl = isTrue(v) ? 1 : 0;
    // Only the loop is limited, while count keeps the device's number: a reply of 6 with a
    // capacity of 4 queries channels 0 to 3 and leaves count at 6. With a count of 0 the loop does
    // not run and the result of the text query is returned.
    const int channels = std::min(count, capacity);
    for (int i = 0; i < channels; ++i) {
        r = decoder.QueryDecEncoderInfo(device, i, &entries[i], waitMs);
        if (r < 0) break;
    }
    return r;
}

// Entry i is sent with index i, the same pairing that GetEncoderList uses when reading.
int SetEncoderList(IDecoderHost& decoder, afk_device_s* device, int32_t count, const QX_ENCODER_CHANNEL* entries,
                   int capacity, int waitMs)
{
    if (device == nullptr || entries == nullptr) return code(NET_ILLEGAL_PARAM);
    if (count == 0) return kNothingToWrite;
    // The count taken unsigned: a negative one writes every entry the
    // record holds.
    const int n = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(count), static_cast<uint32_t>(capacity)));
    int r = 0;
    for (int i = 0; i < n; ++i) r = decoder.SwitchDecTVEncoder(device, i, &entries[i], waitMs);
    return r;
}

// Both queries need a split instance, which is created first and destroyed at the end. On failure
// out may be partly filled, so ReadCommand passes a scratch record and drops it when the result is
// negative.
int GetDevConfig_TourEnable(IDecoderHost& decoder, afk_device_s* device, int channel, tagQXDEV_TOUR_ENABLE& out,
                            int waitMs)
{
    if (device == nullptr) return code(NET_ILLEGAL_PARAM);
    uint32_t object = 0;
    int r = decoder.SplitInstance(device, channel, object, waitMs);
    // No instance was obtained, so there is nothing to destroy on this way out.
    if (r < 0) return r;
    bool enabled = false;
    r = decoder.SplitIsTourEnabled(device, channel, enabled, object, waitMs);
    if (r >= 0) {
        out.bEnable = enabled ? 1 : 0;
        bool running = false;
        r = decoder.SplitIsTourStarted(device, channel, running, object, waitMs);
        if (r >= 0) out.bRunning = running ? 1 : 0;
    }
    // Runs whether the queries succeeded or not, otherwise the instance would be left behind. Its
    // own result is ignored so that r still tells how the queries went.
    decoder.SplitDestroy(device, object, waitMs);
    return r;
}

// Copies between records of different declared sizes. Both sides must have dwSize set beforehand,
// since a 0 on either side copies nothing, and the target's dwSize is left as it is.
void TourEnableConvert(const tagQXDEV_TOUR_ENABLE& from, tagQXDEV_TOUR_ENABLE& to)
{
    if (from.dwSize == 0 || to.dwSize == 0) return;
    // A field is copied only if both records reach it. A dwSize of 5 covers bEnable but not
    // bRunning, which is then left alone in the target.
    const auto reaches = [&](std::size_t end) { return from.dwSize >= end && to.dwSize >= end; };
    if (reaches(offsetof(tagQXDEV_TOUR_ENABLE, bEnable) + 1)) to.bEnable = from.bEnable;
    if (reaches(offsetof(tagQXDEV_TOUR_ENABLE, bRunning) + 1)) to.bRunning = from.bRunning;
}

}  // namespace decodercfg

// --- the numbered commands ------------------------------------------------------------

namespace {

constexpr uint32_t kTraceParam = 0x90000001;

// Being a macro, it makes __LINE__ the line of the place that logs. The do-while form lets it
// stand as a single statement after an if.
#define DECODER_LOG(...)                                          \
    do {                                                          \
        SetBasicInfo(kSource, __LINE__, SDKLOG_ERROR);            \
        SDKLogTraceOut(static_cast<int>(kTraceParam), __VA_ARGS__); \
    } while (0)

constexpr uint32_t kCmdEncoderList = 64;
constexpr uint32_t kCmdTourEnable = 121;
constexpr uint32_t kCmdEncoderListEx = 123;
// The tour switch needs its size and the enable flag (read: also the
// running flag).
constexpr uint32_t kTourReadMinimum = 6;
constexpr uint32_t kTourWriteMinimum = 5;

// One encoder list layout: the record's size, its capacity and where the
// abilities sit.
struct ListLayout {
    uint32_t size;
    int capacity;
    std::size_t abilityAt;
};
// This layout has no ability field of its own, so the abilities are stored at the start of its
// reserved bytes.
constexpr ListLayout kList{sizeof(__DEV_ENCODER_CFG), QX_MAX_ENCODER_CHANNELS, offsetof(__DEV_ENCODER_CFG, byReserved)};
constexpr ListLayout kListEx{sizeof(__DEV_ENCODER_CFG_EX), QX_MAX_ENCODER_CHANNELS_EX,
                             offsetof(__DEV_ENCODER_CFG_EX, stuAbility)};
constexpr std::size_t kEntriesAt = offsetof(__DEV_ENCODER_CFG, stuChannels);
// The copying code uses kEntriesAt for both layouts, so a change that moved the entries in only
// one of the records must not compile.
static_assert(kEntriesAt == offsetof(__DEV_ENCODER_CFG_EX, stuChannels));
static_assert(decodercfg::kEncoderListSize == sizeof(__DEV_ENCODER_CFG));

// A longer buffer is accepted. The read flag only selects the wording of the trace.
bool sizeOk(uint32_t length, uint32_t expected, bool read)
{
    if (length >= expected) return true;
    DECODER_LOG(read ? "Error config size. dwOutBufferSize=%d, expectedSize=%d"
                     : "Error config size. dwInBufferSize=%d, expectedSize=%d",
                static_cast<int>(length), static_cast<int>(expected));
    return false;
}

// Copies the bytes because a char buffer need not be aligned for a 32-bit read. The caller must
// have checked that at least four bytes are there.
uint32_t sizeField(const char* p)
{
    uint32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

namespace decodercfg {

// Command 121 goes through the tour branch, and anything else is treated as an encoder list. Sizes
// are tested before the decoder host, so a short buffer gives a parameter error even on a host
// without decoder functions.
int ReadCommand(IDevConfigHost& host, uint32_t command, afk_device_s* device, int channel, char* out,
                uint32_t length, uint32_t* returned, int waitMs)
{
    IDecoderHost* decoder = host.DecoderHost();
    if (command == kCmdTourEnable) {
        if (length < kTourReadMinimum) return code(NET_ILLEGAL_PARAM);
        tagQXDEV_TOUR_ENABLE caller{};
        // Takes no more than the buffer holds. The record was zeroed first, so fields beyond a
        // short buffer read as 0.
        std::memcpy(&caller, out, std::min<std::size_t>(length, sizeof caller));
        // A size of 0 is replaced by the buffer's length and written back at once, so the caller
        // sees it even if the query then fails. With a length of 8, dwSize becomes 8 and both
        // flags are covered.
        if (caller.dwSize == 0) {
            caller.dwSize = length;
            std::memcpy(out, &caller.dwSize, sizeof caller.dwSize);
        }
        if (decoder == nullptr) return code(NET_UNSUPPORTED);
        tagQXDEV_TOUR_ENABLE scratch{};
        scratch.dwSize = sizeof scratch;
        const int r = GetDevConfig_TourEnable(*decoder, device, channel, scratch, waitMs);
        if (r < 0) return r;
        // The scratch record has the full size, so the caller's dwSize alone decides which flags
        // are passed on.
        TourEnableConvert(scratch, caller);
        // The caller's buffer may be shorter than the record.
        std::memcpy(out, &caller, std::min<std::size_t>(length, sizeof caller));
        return r;
    }
    const ListLayout& layout = command == kCmdEncoderListEx ? kListEx : kList;
    if (!sizeOk(length, layout.size, true)) return code(NET_ILLEGAL_PARAM);
    if (decoder == nullptr) return code(NET_UNSUPPORTED);
    // The non-throwing form turns a lack of memory into an error code instead of an exception
    // leaving the SDK.
    std::unique_ptr<QX_ENCODER_CHANNEL[]> entries(new (std::nothrow) QX_ENCODER_CHANNEL[layout.capacity]);
    if (entries == nullptr) return code(NET_SYSTEM_ERROR);
    int32_t count = 0;
    QX_ENCODER_LIST_ABILITY ability{};
    const int r = GetEncoderList(host, *decoder, device, count, entries.get(), layout.capacity, ability, waitMs);
    // The record as far as it was filled; on a failure nothing is reported.
    std::memcpy(out, &count, sizeof count);
    std::memcpy(out + kEntriesAt, entries.get(), sizeof(QX_ENCODER_CHANNEL) * static_cast<std::size_t>(layout.capacity));
    std::memcpy(out + layout.abilityAt, &ability, sizeof ability);
    if (r >= 0) *returned = layout.size;
    return r;
}

int WriteCommand(IDevConfigHost& host, uint32_t command, afk_device_s* device, int channel, char* in,
                 uint32_t length, int waitMs)
{
    IDecoderHost* decoder = host.DecoderHost();
    if (command == kCmdTourEnable) {
        if (length < kTourWriteMinimum) return code(NET_ILLEGAL_PARAM);
        // A size of 0 stands for the buffer's length, in the caller's record too.
        if (sizeField(in) == 0) std::memcpy(in, &length, sizeof length);
        tagQXDEV_TOUR_ENABLE caller{};
        std::memcpy(&caller, in, std::min<std::size_t>(length, sizeof caller));
        if (decoder == nullptr) return code(NET_UNSUPPORTED);
        tagQXDEV_TOUR_ENABLE scratch{};
        scratch.dwSize = sizeof scratch;
        // Scratch starts zeroed, so a flag outside the caller's declared size stays 0: a dwSize of
        // 4 does not reach bEnable, and the call below then switches the tour off.
        TourEnableConvert(caller, scratch);
        return decoder->SplitEnableTour(device, channel, scratch.bEnable != 0, waitMs);
    }
    const ListLayout& layout = command == kCmdEncoderListEx ? kListEx : kList;
    if (!sizeOk(length, layout.size, false)) return code(NET_ILLEGAL_PARAM);
    if (decoder == nullptr) return code(NET_UNSUPPORTED);
    int32_t count = 0;
    // The count is taken as it stands, since SetEncoderList limits it to the layout's capacity.
    std::memcpy(&count, in, sizeof count);
    // The entries go out from a copy: the caller's record stays as it is.
    std::unique_ptr<QX_ENCODER_CHANNEL[]> entries(new (std::nothrow) QX_ENCODER_CHANNEL[layout.capacity]);
    if (entries == nullptr) return code(NET_SYSTEM_ERROR);
    std::memcpy(entries.get(), in + kEntriesAt, sizeof(QX_ENCODER_CHANNEL) * static_cast<std::size_t>(layout.capacity));
    // The callee gets pointers into the copy, which is freed when this function returns.
    return SetEncoderList(*decoder, device, count, entries.get(), layout.capacity, waitMs);
}

}  // namespace decodercfg
