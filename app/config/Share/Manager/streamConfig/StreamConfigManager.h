// The model behind the two stream settings pages: one channel's encode
// configuration ("Encode"), the device's system attributes and the stream
// capabilities the device reports for that configuration, turned into
// display texts and choice lists; the encode configuration and the channel
// name written back. Device operations run on the calling thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "app/config/Share/Manager/streamConfig/resolution.h"
#include "netsdk/include/qxconfigsdk_encode.h"
#include "netsdk/include/qxnetsdk_caps.h"
#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/include/qxnetsdk_state.h"

namespace talvo::app {

class QXChannel;


class StreamConfigManagerDelegate {
public:
    virtual ~StreamConfigManagerDelegate() = default;
    // The text to show for a setting (kind 0: encode mode) of a stream (0
    // main, 1 extra); nothing when the page does not answer.
    virtual std::optional<std::string> fixWithStreamtype(int stream, int kind, const std::string& source) = 0;
};

class StreamConfigManager {
public:
    using TextList = std::vector<std::string>;
    using ConfigDict = std::map<int, std::string>;

    // The fixed lists and empty display dictionaries.
    StreamConfigManager();
    ~StreamConfigManager();
    StreamConfigManager(const StreamConfigManager&) = delete;
    StreamConfigManager& operator=(const StreamConfigManager&) = delete;

    static constexpr int kWaitMs = 5000;
    static constexpr std::size_t kTextSize = 32768;

    // --- device operations --------------------------------------------------------
    // Reads "Encode" of the channel into s_encInfo; true when it converts and
    // the main stream's video-enable member was present.
    bool getNewDevConfig(int channel);
    // The system attributes (video standard), then getDeviceCap(channel, 0).
    bool getEncodeCaps(int channel);
    // The capability query for the current s_encInfo; true when both stream
    // records were replaced.
    bool getDeviceCap(int channel, int streamType);
    // The image-size and encode-mode masks from the DSP encode state, else from
    // "DspEncodeCap".
    bool getDspInfo(int channel);
    // Refreshes the stored channel names of the channel's device.
    void getChannelName(int channel);
    // Writes "ChannelTitle"; the name is cut to 63 bytes on a UTF-8 boundary.
    bool saveChannelName(const std::string& name, int channel);
    // Writes "Encode" from s_encInfo.
    bool setDevNewConfig(int channel);
    bool setDevConfig(int) { return false; }
    bool getDevConfig(int) { return false; }

    // --- choices --------------------------------------------------------------------
    void getF6Resulution(TextList& list, int compression, const tagNET_STREAM_CFG_CAPS* caps) const;
    TextList getDeviceResolutionMaskCode(int stream) const;
    // a before b when a's picture is larger.
    static bool SortResolution(const std::string& a, const std::string& b, const StreamConfigManager& manager);
    TextList getDeviceEncodeMask() const;
    TextList getH264Profile(int stream, const TextList& encodes) const;
    void saveDeviceConifgToLocal();
    TextList getBitControl(int stream);
    TextList resetFrameRate(int stream);
    TextList resetBitrateRangeWithStreamType(int stream);
    static ResolutionV stringToResolutionV(const std::string& text);

    // --- state ---------------------------------------------------------------------
    std::shared_ptr<QXChannel> m_channel;
    StreamConfigManagerDelegate* m_delegate = nullptr;  // not owned
    std::vector<TextList> options;
    ConfigDict m_mainConfigDict;
    ConfigDict m_assiConfigDict;
    tagCFG_ENCODE_INFO s_encInfo{};
    std::unique_ptr<tagNET_STREAM_CFG_CAPS> s_mainCaps;
    std::unique_ptr<tagNET_STREAM_CFG_CAPS> s_assiCaps;
    QXDEV_SYSTEM_ATTR_CFG g_sysAttr{};
    QXDEV_DSP_ENCODE_CAPS s_encCap{};
    tagCFG_DSPENCODECAP_INFO s_encodeCapInfo{};
    uint32_t m_encodeMask = 0;
    uint32_t m_resolutionMask = 0;
    uint32_t s_resolutionMask = 0;
    uint32_t s_encodeMask = 0;
    bool queryState = false;

    static const char* const h264Profile[4];
    // The encoding shown for an H.264 profile rank; a rank outside the four
    // names reads as plain "H.264".
    static const char* h264ProfileName(int rank);

private:
    DeviceHandleHold login(bool popMsg) const;
    // The capability query on a login the caller holds.
    bool deviceCap(int64_t loginHandle, int channel);
    tagCFG_VIDEOENC_OPT& streamOf(int stream) { return stream == 0 ? s_encInfo.stuMainStream[0] : s_encInfo.stuExtraStream[0]; }
    const tagCFG_VIDEOENC_OPT& streamOf(int stream) const
    {
        return stream == 0 ? s_encInfo.stuMainStream[0] : s_encInfo.stuExtraStream[0];
    }
    const tagNET_STREAM_CFG_CAPS* capsOf(int stream) const { return stream == 0 ? s_mainCaps.get() : s_assiCaps.get(); }
    ConfigDict& dictOf(int stream) { return stream == 0 ? m_mainConfigDict : m_assiConfigDict; }
    int videoStandard() const { return g_sysAttr.byVideoStandard == 0 ? 0 : 1; }
};

}  // namespace talvo::app
