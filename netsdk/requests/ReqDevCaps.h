// Capability requests of a device's remote objects: the power sequencer
// ("SequencePower"), a channel's video input ("devVideoInput") and video
// detection ("devVideoDetect"), the monitor-wall manager
// ("monitorWallManager"), the encoder ("encode.getConfigCaps"), and the
// thermography and radiometry capability readers and writers.
//
// Each object lives for one call: the caller fills the public parameter
// (session, request id, object id) and its input, runs Serialize /
// Deserialize through an exchange with the device, and copies the request's
// own record back into its caller's record with InterfaceParamConvert (the
// copy between two versions of a record by their dwSize).
#pragma once

#include <cstdint>
#include <string>

#include "netsdk/include/qxnetsdk_caps.h"
#include "netsdk/requests/IREQ.h"

// --- remote objects made for one capability request --------------------------------

// A factory request: "result" becomes the object id; fails when it is 0.
class CReqCapsInstance : public IREQ {
public:
    explicit CReqCapsInstance(const char* method) : IREQ(method) {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
};

// A factory request whose only parameter is "channel".
class CReqCapsChannelInstance : public CReqCapsInstance {
public:
    CReqCapsChannelInstance(const char* method, int channel) : CReqCapsInstance(method), m_channel(channel) {}
    void SetRequestInfo(const tagReqPublicParam& param, int channel)
    {
        IREQ::SetRequestInfo(param);
        m_channel = channel;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;

    int m_channel;
};

class CReqSequencePowerInstance : public CReqCapsInstance {
public:
    CReqSequencePowerInstance() : CReqCapsInstance("SequencePower.factory.instance") {}
    // A null id is an empty one; an empty id builds no request.
    void SetRequestInfo(const tagReqPublicParam& param, const char* deviceId);
    bool OnSerialize(NetSDK::Json::Value& root) override;

    std::string m_deviceId;
};

class CReqSequencePowerDestroy : public IREQ {
public:
    CReqSequencePowerDestroy() : IREQ("SequencePower.destroy") {}
};

class CReqSequencePowerGetCaps : public IREQ {
public:
    CReqSequencePowerGetCaps();
    // "params"."caps"."channelNum"; without "caps" the record keeps dwSize 0,
    // so that copying it back changes nothing.
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    static void InterfaceParamConvert(const tagNET_IN_CAP_SEQPOWER* from, tagNET_IN_CAP_SEQPOWER* to);
    static void InterfaceParamConvert(const tagNET_OUT_CAP_SEQPOWER* from, tagNET_OUT_CAP_SEQPOWER* to);

    tagNET_OUT_CAP_SEQPOWER m_caps;
};

class CReqDevVideoInInstance : public CReqCapsChannelInstance {
public:
    CReqDevVideoInInstance() : CReqCapsChannelInstance("devVideoInput.factory.instance", 0) {}
};

class CReqDevVideoInDestroy : public IREQ {
public:
    CReqDevVideoInDestroy() : IREQ("devVideoInput.destroy") {}
};

// The extended capabilities of a video input by name; only "VideoInFishEye"
// is read.
class CReqDevVideoInGetCapsEx : public IREQ {
public:
    CReqDevVideoInGetCapsEx();
    void SetRequestInfo(const tagReqPublicParam& param, const char* name);
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    // The fisheye capabilities when the name asked was "VideoInFishEye",
    // otherwise null.
    tagNET_OUT_VIDEOIN_FISHEYE_CAPS* GetCaps();

    // One text by its table into `value`; a text not in the table gives 0.
    static void ParseMountMode(const NetSDK::Json::Value& text, int& value);
    static void ParseCalibrateMode(const NetSDK::Json::Value& text, int& value);
    static void ParseEPtzCmd(const NetSDK::Json::Value& text, int& value);
    static void ParseType(const NetSDK::Json::Value& text, int& value);

    static void InterfaceParamConvert(const tagNET_IN_VIDEOIN_FISHEYE_CAPS* from, tagNET_IN_VIDEOIN_FISHEYE_CAPS* to);
    static void InterfaceParamConvert(const tagNET_OUT_VIDEOIN_FISHEYE_CAPS* from,
                                      tagNET_OUT_VIDEOIN_FISHEYE_CAPS* to);

    std::string m_name;
    tagNET_OUT_VIDEOIN_FISHEYE_CAPS m_caps;
};

class CReqDevVideoDetectInstance : public CReqCapsChannelInstance {
public:
    CReqDevVideoDetectInstance() : CReqCapsChannelInstance("devVideoDetect.factory.instance", -1) {}
};

class CReqDevVideoDetectDestroy : public IREQ {
public:
    CReqDevVideoDetectDestroy() : IREQ("devVideoDetect.destroy") {}
};

// Motion, blind and video-loss detection of a channel.
enum NET_VIDEO_DETECT_VERSION : int { NET_DETECT_VERSION_UNKNOWN = 0, NET_DETECT_VERSION_V1 = 1, NET_DETECT_VERSION_V3 = 2 };
enum NET_BLIND_DETECT_KIND : int {
    NET_BLIND_DETECT_UNKNOWN = 0,
    NET_BLIND_DETECT_FULL_SCREEN = 1,
    NET_BLIND_DETECT_MULTI_WINDOW = 2,
};

class CReqDevVideoDetect : public IREQ {
public:
    CReqDevVideoDetect();
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    static int String2DetectEnum(const std::string& text);
    static int String2BlindEnum(const std::string& text);

    static void InterfaceParamConvert(const tagNET_IN_VIDEO_DETECT_CAPS* from, tagNET_IN_VIDEO_DETECT_CAPS* to);
    static void InterfaceParamConvert(const tagNET_OUT_VIDEO_DETECT_CAPS* from, tagNET_OUT_VIDEO_DETECT_CAPS* to);

    tagNET_OUT_VIDEO_DETECT_CAPS m_caps;
};

class CReqMonitorWallManagerInstance : public CReqCapsInstance {
public:
    CReqMonitorWallManagerInstance() : CReqCapsInstance("monitorWallManager.factory.instance") {}
};

class CReqMonitorWallManagerDestroy : public IREQ {
public:
    CReqMonitorWallManagerDestroy() : IREQ("monitorWallManager.destroy") {}
};

// The split modes a composite screen of given channels and layout offers.
class CReqMonitorWallManagerGetCompositeCaps : public IREQ {
public:
    CReqMonitorWallManagerGetCompositeCaps();
    void SetRequestInfo(const tagReqPublicParam& param, const tagNET_IN_COMPOSITE_CAPS& in);
    // Fails (no request) when a layout number is below 1 or the channel
    // count is negative; a count above the array sends the whole array.
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    // A split-mode text as its number: the base of its kind ("Split" 0,
    // "PIP" 1000, "Free" 2000, "CompositeSplit" 3000) plus the number that
    // follows the kind; 1 for a text of no kind.
    static int ConvertSplitModeToInt(const std::string& text);

    static void InterfaceParamConvert(const tagNET_IN_COMPOSITE_CAPS* from, tagNET_IN_COMPOSITE_CAPS* to);
    static void InterfaceParamConvert(const tagNET_OUT_COMPOSITE_CAPS* from, tagNET_OUT_COMPOSITE_CAPS* to);

    tagNET_IN_COMPOSITE_CAPS m_in;
    tagNET_OUT_COMPOSITE_CAPS m_out;
};

// --- encode capabilities --------------------------------------------------------------

enum NET_AUDIO_CODEC_TYPE : int {
    NET_AUDIO_CODEC_PCM = 1,
    NET_AUDIO_CODEC_G711A = 2,
    NET_AUDIO_CODEC_AMR = 3,
    NET_AUDIO_CODEC_G711U = 4,
    NET_AUDIO_CODEC_G726 = 5,
    NET_AUDIO_CODEC_AAC = 8,
    NET_AUDIO_CODEC_ADPCM = 21,
};
// Positions of the video compressions: bit j of dwEncodeModeMask, row j of
// the per-compression resolutions.
enum NET_VIDEO_CODEC_BIT : int { NET_VIDEO_CODEC_H264 = 7, NET_VIDEO_CODEC_H265 = 8 };

class CReqEncodeGetCfgCaps : public IREQ {
public:
    CReqEncodeGetCfgCaps();
    // Copies the input (its text pointer, not the text); the video standard
    // (0 PAL, 1 NTSC) chooses the sizes of the standard-dependent names.
    void SetRequestInfo(const tagReqPublicParam& param, const tagNET_IN_ENCODE_CFG_CAPS& in, int videoStandard);
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    // A resolution text (a name or "<width>x<height>"); false unless both
    // numbers are non-zero.
    bool ParseVideoResolutionType(const NetSDK::Json::Value& text, QX_RESOLUTION_INFO& size) const;

    static void InterfaceParamConvert(const tagNET_IN_ENCODE_CFG_CAPS* from, tagNET_IN_ENCODE_CFG_CAPS* to);
    static void InterfaceParamConvert(const tagNET_STREAM_CFG_CAPS* from, tagNET_STREAM_CFG_CAPS* to);
    // Arrays stepped by each side's first element's dwSize.
    static void InterfaceParamConvert(const tagNET_OUT_ENCODE_CFG_CAPS* from, tagNET_OUT_ENCODE_CFG_CAPS* to);

    tagNET_IN_ENCODE_CFG_CAPS m_in;
    tagNET_OUT_ENCODE_CFG_CAPS m_out;  // large: make the request on the heap
    int m_videoStandard = 0;

private:
    void readCaps(const NetSDK::Json::Value& caps);
    void readStream(const NetSDK::Json::Value& stream, tagNET_STREAM_CFG_CAPS& out) const;
};

// --- thermography and radiometry -------------------------------------------------------

// Capability mask of an array of names over a table whose entry 0 is the
// empty text: a name at position p sets bit p, a name not in the table bit 0.
// A missing value, a non-array or an empty array gives 0.
uint32_t generate_cap_mask(const NetSDK::Json::Value& names, const char* const* first, const char* const* last);

// "name": "All" (the channel is written by the caller).
bool serialize(const tagNET_IN_THERMO_GETCAPS& in, NetSDK::Json::Value& params);
bool serialize(const tagNET_IN_RADIOMETRY_GETCAPS& in, NetSDK::Json::Value& params);
// The answer's "params" (thermography reads its "caps"). The record is not
// cleared first.
bool deserialize(const NetSDK::Json::Value& params, tagNET_OUT_THERMO_GETCAPS& out);
bool deserialize(const NetSDK::Json::Value& params, tagNET_OUT_RADIOMETRY_GETCAPS& out);
