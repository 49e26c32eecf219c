/*
 * Translates the 248-byte linkage record between the device's bytes and the API linkage
 * structures, and reads device records whose length must match exactly. The public overloads pick
 * the structure type, while two templates, fromDevice and toDevice, hold the field mapping over
 * one table of offsets. A write is meant to start from a record read earlier, because toDevice
 * replaces just the words and bytes it knows. LinkBounds decides how many mask bits and array
 * entries take part, so the bounds have to be settled before either direction runs.
 */
#include "netsdk/config/AlarmLinkage.h"

#include <algorithm>
#include <cstring>

#include "netsdk/config/ConfigSync.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/platform/LogManager.h"

namespace alarmcfg {
namespace {

// Linkage record offsets.
enum LinkAt : int {
    kRecordMask = 0,
    kRecordLatch = 4,
    kTourMask = 8,
    kSnapshotMask = 12,
    kOutputMask = 16,
    kOutputLatch = 20,
    // Sixteen type and value pairs of 8 bytes fill 24 to 151, so the switches start right behind
    // them at 152. The eleven switch words end at 195, and the conversions leave 196 to 199
    // untouched.
    kPtz = 24,
    kSwitches = 152,
    kMatrixMask = 200,
    kMatrixEnable = 204,
    kLogEnable = 208,
    kDejitter = 212,
    kMessageEnable = 216,
    kOutputMask2 = 220,
    kMms = 224,
    kLinkParam = 225,
    kSnapshotPeriod = 226,
    kMailType = 232,
    kMailSize = 233,
    kMailTime = 234,
    // Tour channels 32 to 63 live here, apart from the low half at 8; bit 0 of this word is
    // channel 32.
    kTourMaskHigh = 228,
};
constexpr int kHandleChannels = 32;
constexpr int kPtzLinks = 16;
constexpr uint32_t kTraceLength = 0x90000021;

// The action switch words in record order, each with its flag bit.
constexpr uint32_t kSwitchFlags[] = {
    QX_ALARM_ACTION_RECORD, QX_ALARM_ACTION_TOUR, QX_ALARM_ACTION_SNAPSHOT, QX_ALARM_ACTION_ALARM_OUT,
    QX_ALARM_ACTION_PTZ,    QX_ALARM_ACTION_TIP,  QX_ALARM_ACTION_MAIL,     QX_ALARM_ACTION_0,
    QX_ALARM_ACTION_BEEP,   QX_ALARM_ACTION_VOICE, QX_ALARM_ACTION_7,
};

using devconfig::getU32;
using devconfig::putU32;

// Bit i becomes entry i, so mask 0x5 with n = 4 gives 1, 0, 1, 0. n must not exceed 32, since
// shifting a 32-bit value further is undefined; entries from n on are left alone.
void bitsToBytes(uint32_t mask, uint8_t* bytes, int n)
{
    for (int i = 0; i < n; ++i) bytes[i] = (mask >> i) & 1u;
}
// Any nonzero byte sets its bit, so the result is a plain mask even if the caller used values
// other than 1. With n = 0 it returns 0.
uint32_t bytesToBits(const uint8_t* bytes, int n)
{
    uint32_t mask = 0;
    for (int i = 0; i < n; ++i)
        if (bytes[i] != 0) mask |= 1u << i;
    return mask;
}

// The target must be zeroed beforehand: the action flags are OR-ed in, and array entries past the
// bounds are not written.
template <typename Handle>
void fromDevice(const unsigned char* h, Handle& out, LinkBounds b)
{
    out.dwActionMask = QX_ALARM_ACTION_ALL;
    out.dwActionFlag |= PackActions(h);
    bitsToBytes(getU32(h + kRecordMask), out.byRecord, b.channels);
    bitsToBytes(getU32(h + kSnapshotMask), out.bySnapshot, b.channels);
    const int tour = b.tourChannels != 0 ? b.tourChannels : b.channels;
    bitsToBytes(getU32(h + kTourMask), out.byTour, std::min(tour, kHandleChannels));
    // Compiled just for structures that have byTourEx; for the others, tour channels past 32 are
    // dropped. With 40 tour channels, entries 0 to 7 come from the high word.
    if constexpr (requires { out.byTourEx; }) {
        if (tour > kHandleChannels) bitsToBytes(getU32(h + kTourMaskHigh), out.byTourEx, tour - kHandleChannels);
    }
    bitsToBytes(getU32(h + kOutputMask), out.byAlarmOut, b.outputs);
    bitsToBytes(getU32(h + kOutputMask2), out.byAlarmOutEx, b.outputs);
    for (int i = 0; i < kPtzLinks; ++i) {
        out.stPtzLink[i].nType = static_cast<int32_t>(getU32(h + kPtz + i * 8));
        out.stPtzLink[i].nValue = static_cast<int32_t>(getU32(h + kPtz + i * 8 + 4));
    }
    out.dwAlarmOutLatch = getU32(h + kOutputLatch);
    out.dwRecordLatch = getU32(h + kRecordLatch);
    out.dwDejitter = getU32(h + kDejitter);
    out.dwMatrixExtra = getU32(h + kMatrixMask);
    out.bMessageEnable = h[kMessageEnable];
    out.bMMSEnable = h[kMms];
    out.byLinkExtra = h[kLinkParam];
    out.bySnapshotPeriod = h[kSnapshotPeriod];
    out.byMailAttachType = h[kMailType];
    out.byMailMaxSize = h[kMailSize];
    out.byMailMaxTime = h[kMailTime];
    // Folding tests the whole word, otherwise its first byte is passed on unchanged. Bytes 02 00
    // 00 00 read as 1 when folded and as 2 when not.
    out.bMatrixEnable = b.foldSwitches ? (getU32(h + kMatrixEnable) != 0 ? 1 : 0) : h[kMatrixEnable];
    out.bLogEnable = b.foldSwitches ? (getU32(h + kLogEnable) != 0 ? 1 : 0) : h[kLogEnable];
}

// Masks are rebuilt from the entries inside the bounds, so bits past them go out as 0: with 16
// channels, bits 16 to 31 of the record mask are cleared.
template <typename Handle>
void toDevice(const Handle& in, unsigned char* h, LinkBounds b)
{
    UnpackActions(in.dwActionFlag, h);
    putU32(h + kRecordMask, bytesToBits(in.byRecord, b.channels));
    putU32(h + kSnapshotMask, bytesToBits(in.bySnapshot, b.channels));
    const int tour = b.tourChannels != 0 ? b.tourChannels : b.channels;
    putU32(h + kTourMask, bytesToBits(in.byTour, std::min(tour, kHandleChannels)));
    if constexpr (requires { in.byTourEx; }) {
        // The high word is touched just when the caller set a separate tour count; otherwise it
        // keeps what the device had. A tour count of 20 clamps the length to 0 and writes an empty
        // high mask.
        if (b.tourChannels != 0)
            putU32(h + kTourMaskHigh, bytesToBits(in.byTourEx, std::max(tour - kHandleChannels, 0)));
    }
    for (int i = 0; i < kPtzLinks; ++i) {
        putU32(h + kPtz + i * 8, static_cast<uint32_t>(in.stPtzLink[i].nType));
        putU32(h + kPtz + i * 8 + 4, static_cast<uint32_t>(in.stPtzLink[i].nValue));
    }
    putU32(h + kOutputMask, bytesToBits(in.byAlarmOut, b.outputs));
    putU32(h + kOutputMask2, bytesToBits(in.byAlarmOutEx, b.outputs));
    putU32(h + kOutputLatch, in.dwAlarmOutLatch);
    putU32(h + kRecordLatch, in.dwRecordLatch);
    putU32(h + kDejitter, in.dwDejitter);
    putU32(h + kMessageEnable, in.bMessageEnable != 0 ? 1 : 0);
    // Single-byte fields are stored as bytes, because a word write here would run over the
    // neighbouring fields at 225 and 226.
    h[kMms] = in.bMMSEnable;
    h[kLinkParam] = in.byLinkExtra;
    putU32(h + kLogEnable, b.keepSwitchBytes ? in.bLogEnable : (in.bLogEnable != 0 ? 1 : 0));
    putU32(h + kMatrixEnable, b.keepSwitchBytes ? in.bMatrixEnable : (in.bMatrixEnable != 0 ? 1 : 0));
    putU32(h + kMatrixMask, in.dwMatrixExtra);
    h[kSnapshotPeriod] = in.bySnapshotPeriod;
    h[kMailType] = in.byMailAttachType;
    h[kMailSize] = in.byMailMaxSize;
    h[kMailTime] = in.byMailMaxTime;
}

}  // namespace

int ReadExact(CDevConfig& config, afk_device_s* device, int type, int param, unsigned char* record, int length,
              int capacity, int waitMs)
{
    // Raising the capacity to the expected length keeps the clearing and the query from covering
    // less than one record. The buffer is cleared even if the query then fails.
    capacity = std::max(capacity, length);
    std::memset(record, 0, static_cast<std::size_t>(capacity));
    int got = 0;
    const int r = config.QueryConfig(device, type, param, reinterpret_cast<char*>(record), capacity, &got, waitMs);
    if (r < 0) return r;
    if (got != length) {
        SetBasicInfo("DevConfigEx.cpp", __LINE__, SDKLOG_ERROR);
        SDKLogTraceOut(static_cast<int>(kTraceLength), "response data len error. retlen=%d, expectedLen=%d.", got,
                       length);
        return static_cast<int>(NET_RETURN_DATA_ERROR);
    }
    return 0;
}

// A null device or a missing callback counts as 0, which makes the conversion loops do nothing. A
// device with 40 channels and a limit of 32 yields 32.
LinkBounds BoundsOf(afk_device_s* device, int limit)
{
    const int channels = device != nullptr && device->channelcount != nullptr ? device->channelcount(device) : 0;
    const int outputs =
        device != nullptr && device->alarmoutputcount != nullptr ? device->alarmoutputcount(device) : 0;
    return {std::clamp(channels, 0, limit), std::clamp(outputs, 0, limit)};
}

uint32_t PackActions(const unsigned char* linkage)
{
    uint32_t flags = 0;
    for (std::size_t i = 0; i < std::size(kSwitchFlags); ++i)
        if (getU32(linkage + kSwitches + i * 4) != 0) flags |= kSwitchFlags[i];
    return flags;
}

// Rewrites all eleven words, so a flag missing from `flags` switches its action off. Bits outside
// the switch table are ignored.
void UnpackActions(uint32_t flags, unsigned char* linkage)
{
    for (std::size_t i = 0; i < std::size(kSwitchFlags); ++i)
        putU32(linkage + kSwitches + i * 4, (flags & kSwitchFlags[i]) != 0 ? 1 : 0);
}

void LinkFromDevice(const unsigned char* linkage, QX_MSG_HANDLE_EX& out, LinkBounds bounds)
{
    fromDevice(linkage, out, bounds);
}
void LinkFromDevice(const unsigned char* linkage, QX_MSG_HANDLE_16& out, LinkBounds bounds)
{
    fromDevice(linkage, out, bounds);
}
void LinkFromDevice(const unsigned char* linkage, __COM_CARD_SIGNAL_LINK_CFG& out, LinkBounds bounds)
{
    fromDevice(linkage, out, bounds);
}
void LinkToDevice(const QX_MSG_HANDLE_EX& in, unsigned char* linkage, LinkBounds bounds)
{
    toDevice(in, linkage, bounds);
}
void LinkToDevice(const QX_MSG_HANDLE_16& in, unsigned char* linkage, LinkBounds bounds)
{
    toDevice(in, linkage, bounds);
}

}  // namespace alarmcfg

namespace alarmcfg {

// The target should already hold the device's linkage, as for the other two overloads, or the
// bytes not covered are sent as whatever the buffer held.
void LinkToDevice(const __COM_CARD_SIGNAL_LINK_CFG& in, unsigned char* linkage, LinkBounds bounds)
{
    toDevice(in, linkage, bounds);
}

}  // namespace alarmcfg
