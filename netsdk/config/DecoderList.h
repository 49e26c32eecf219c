// A decoder's source-encoder list (commands 64 and 123) and the split-screen
// tour switch of its channels (command 121). The per-channel encoder records
// and the split-screen objects belong to the core's decoder and matrix
// modules; this library reaches them through IDecoderHost, which answers as
// a device without them (NET_UNSUPPORTED) wherever the core has none.
#pragma once

#include <cstdint>

#include "netsdk/config/ConfigHost.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

// The records (netsdk/include/qxnetsdk_decoder_cfg.h); declared only here so
// that the dispatcher's own records and these do not meet in one unit.
struct QX_ENCODER_CHANNEL;
struct QX_ENCODER_LIST_ABILITY;
struct tagQXDEV_TOUR_ENABLE;

class IDecoderHost {
public:
    virtual ~IDecoderHost() = default;
    // The source encoder shown on one decoder channel (the entry cleared
    // first); 0 or a negative SDK code.
    virtual int QueryDecEncoderInfo(afk_device_s* device, int channel, QX_ENCODER_CHANNEL* entry, int waitMs);
    // Shows a source encoder on one decoder channel; 0 or a negative code.
    virtual int SwitchDecTVEncoder(afk_device_s* device, int channel, const QX_ENCODER_CHANNEL* entry, int waitMs);
    // The split-screen object of a decoder channel: made, asked, destroyed.
    virtual int SplitInstance(afk_device_s* device, int channel, uint32_t& object, int waitMs);
    virtual int SplitIsTourEnabled(afk_device_s* device, int channel, bool& enabled, uint32_t object, int waitMs);
    virtual int SplitIsTourStarted(afk_device_s* device, int channel, bool& running, uint32_t object, int waitMs);
    virtual int SplitDestroy(afk_device_s* device, uint32_t object, int waitMs);
    // Enables or disables the split-screen tour of a channel.
    virtual int SplitEnableTour(afk_device_s* device, int channel, bool enable, int waitMs);
    // Asks a decoder for its description, which leaves its channel count in
    // the device object (DeviceInfo::DecoderChannelCount); 0 or a negative
    // code.
    virtual int QueryDecoderInfo(afk_device_s* device, int waitMs);
};

namespace decodercfg {

// The size of command 64's record (__DEV_ENCODER_CFG), for units that cannot
// see it.
constexpr uint32_t kEncoderListSize = 8256;

// The encoder list: the decoder's own answer (channel count and abilities,
// text request DecodeConfigQuery through the host's text query), then one
// entry per channel up to `capacity`; the first failing channel ends the
// list and is returned. `count`, the entries and the ability are cleared
// first.
int GetEncoderList(IDevConfigHost& host, IDecoderHost& decoder, afk_device_s* device, int32_t& count,
                   QX_ENCODER_CHANNEL* entries, int capacity, QX_ENCODER_LIST_ABILITY& ability, int waitMs);
// Sends the first `count` entries, at most `capacity` (each whatever the
// others' results), and returns the last result. A count of 0 is -1; a
// negative count is refused (NET_ILLEGAL_PARAM) before anything is sent.
// The entries are only read.
int SetEncoderList(IDecoderHost& decoder, afk_device_s* device, int32_t count, const QX_ENCODER_CHANNEL* entries,
                   int capacity, int waitMs);
// Whether the channel's split-screen tour is enabled and running (the
// running flag is asked only once the enabled one was read); the split
// object is always destroyed. The last query's result.
int GetDevConfig_TourEnable(IDecoderHost& decoder, afk_device_s* device, int channel, tagQXDEV_TOUR_ENABLE& out,
                            int waitMs);

// The versioned copy of command 121's record: each flag only when both
// sizes reach it.
void TourEnableConvert(const tagQXDEV_TOUR_ENABLE& from, tagQXDEV_TOUR_ENABLE& to);

// The numbered commands 64, 121 and 123 once the dispatcher's common checks
// have passed: the read fills the caller's buffer (`returned` one structure,
// none for 121), the write reads it. NET_UNSUPPORTED where the host has no
// decoder functions.
int ReadCommand(IDevConfigHost& host, uint32_t command, afk_device_s* device, int channel, char* out,
                uint32_t length, uint32_t* returned, int waitMs);
int WriteCommand(IDevConfigHost& host, uint32_t command, afk_device_s* device, int channel, char* in,
                 uint32_t length, int waitMs);

}  // namespace decodercfg
