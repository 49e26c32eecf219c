#include "netsdk/config/AlarmLinkage.h"

#include <algorithm>
#include <cstring>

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
    kTourMaskHigh = 228,
};
constexpr int kHandleChannels = 32;
constexpr int kPtzLinks = 16;

// The action switch words in record order, each with its flag bit.
constexpr uint32_t kSwitchFlags[] = {
    QX_ALARM_ACTION_RECORD, QX_ALARM_ACTION_TOUR, QX_ALARM_ACTION_SNAPSHOT, QX_ALARM_ACTION_OUTPUT,
    QX_ALARM_ACTION_PTZ,    QX_ALARM_ACTION_TIP,  QX_ALARM_ACTION_MAIL,     QX_ALARM_ACTION_0,
    QX_ALARM_ACTION_BEEP,   QX_ALARM_ACTION_VOICE, QX_ALARM_ACTION_7,
};

uint32_t get32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void bitsToBytes(uint32_t mask, uint8_t* bytes, int n)
{
    for (int i = 0; i < n; ++i) bytes[i] = (mask >> i) & 1u;
}
uint32_t bytesToBits(const uint8_t* bytes, int n)
{
    uint32_t mask = 0;
    for (int i = 0; i < n; ++i)
        if (bytes[i] != 0) mask |= 1u << i;
    return mask;
}

template <typename Handle>
void fromDevice(const unsigned char* h, Handle& out, LinkBounds b)
{
    out.dwActionMask = QX_ALARM_ACTION_ALL;
    out.dwActionFlag |= PackActions(h);
    bitsToBytes(get32(h + kRecordMask), out.byRecordChannel, b.channels);
    bitsToBytes(get32(h + kSnapshotMask), out.bySnap, b.channels);
    const int tour = b.tourChannels != 0 ? b.tourChannels : b.channels;
    bitsToBytes(get32(h + kTourMask), out.byTour, std::min(tour, kHandleChannels));
    if constexpr (requires { out.byTour2; }) {
        if (tour > kHandleChannels) bitsToBytes(get32(h + kTourMaskHigh), out.byTour2, tour - kHandleChannels);
    }
    bitsToBytes(get32(h + kOutputMask), out.byRelAlarmOut, b.outputs);
    bitsToBytes(get32(h + kOutputMask2), out.byRelWIAlarmOut, b.outputs);
    for (int i = 0; i < kPtzLinks; ++i) {
        out.struPtzLink[i].iType = get32(h + kPtz + i * 8);
        out.struPtzLink[i].iValue = get32(h + kPtz + i * 8 + 4);
    }
    out.dwDuration = get32(h + kOutputLatch);
    out.dwRecLatch = get32(h + kRecordLatch);
    out.dwEventLatch = get32(h + kDejitter);
    out.dwMatrix = get32(h + kMatrixMask);
    out.bMessageToNet = h[kMessageEnable];
    out.bMMSEn = h[kMms];
    out.byLinkParam = h[kLinkParam];
    out.bySnapshotPeriod = h[kSnapshotPeriod];
    out.byEmailType = h[kMailType];
    out.byEmailMaxLength = h[kMailSize];
    out.byEmailMaxTime = h[kMailTime];
    out.bMatrixEn = b.foldSwitches ? (get32(h + kMatrixEnable) != 0 ? 1 : 0) : h[kMatrixEnable];
    out.bLog = b.foldSwitches ? (get32(h + kLogEnable) != 0 ? 1 : 0) : h[kLogEnable];
}

template <typename Handle>
void toDevice(const Handle& in, unsigned char* h, LinkBounds b)
{
    UnpackActions(in.dwActionFlag, h);
    put32(h + kRecordMask, bytesToBits(in.byRecordChannel, b.channels));
    put32(h + kSnapshotMask, bytesToBits(in.bySnap, b.channels));
    const int tour = b.tourChannels != 0 ? b.tourChannels : b.channels;
    put32(h + kTourMask, bytesToBits(in.byTour, std::min(tour, kHandleChannels)));
    if constexpr (requires { in.byTour2; }) {
        if (b.tourChannels != 0)
            put32(h + kTourMaskHigh, bytesToBits(in.byTour2, std::max(tour - kHandleChannels, 0)));
    }
    for (int i = 0; i < kPtzLinks; ++i) {
        put32(h + kPtz + i * 8, in.struPtzLink[i].iType);
        put32(h + kPtz + i * 8 + 4, in.struPtzLink[i].iValue);
    }
    put32(h + kOutputMask, bytesToBits(in.byRelAlarmOut, b.outputs));
    put32(h + kOutputMask2, bytesToBits(in.byRelWIAlarmOut, b.outputs));
    put32(h + kOutputLatch, in.dwDuration);
    put32(h + kRecordLatch, in.dwRecLatch);
    put32(h + kDejitter, in.dwEventLatch);
    put32(h + kMessageEnable, in.bMessageToNet != 0 ? 1 : 0);
    h[kMms] = in.bMMSEn;
    h[kLinkParam] = in.byLinkParam;
    put32(h + kLogEnable, b.keepSwitchBytes ? in.bLog : (in.bLog != 0 ? 1 : 0));
    put32(h + kMatrixEnable, b.keepSwitchBytes ? in.bMatrixEn : (in.bMatrixEn != 0 ? 1 : 0));
    put32(h + kMatrixMask, in.dwMatrix);
    h[kSnapshotPeriod] = in.bySnapshotPeriod;
    h[kMailType] = in.byEmailType;
    h[kMailSize] = in.byEmailMaxLength;
    h[kMailTime] = in.byEmailMaxTime;
}

}  // namespace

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
        if (get32(linkage + kSwitches + i * 4) != 0) flags |= kSwitchFlags[i];
    return flags;
}

void UnpackActions(uint32_t flags, unsigned char* linkage)
{
    for (std::size_t i = 0; i < std::size(kSwitchFlags); ++i)
        put32(linkage + kSwitches + i * 4, (flags & kSwitchFlags[i]) != 0 ? 1 : 0);
}

void LinkFromDevice(const unsigned char* linkage, QX_MSG_HANDLE_EX& out, LinkBounds bounds)
{
    fromDevice(linkage, out, bounds);
}
void LinkFromDevice(const unsigned char* linkage, QX_MSG_HANDLE_16& out, LinkBounds bounds)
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
