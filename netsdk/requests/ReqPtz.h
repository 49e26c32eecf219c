// Requests of the device's remote PTZ object: create and destroy it, absolute
// and continuous moves, absolute focus, presets, status, view range and the
// detach requests of status and view-range subscriptions.
#pragma once

#include "netsdk/include/qxnetsdk_requests.h"
#include "netsdk/requests/IREQ.h"

#include <cstdint>
#include <vector>

// "ptz.factory.instance": {"channel": n}; the reply's "result" is the object id.
class CReqPtzControlInstance : public IREQ {
public:
    explicit CReqPtzControlInstance(int channel = 0) : IREQ("ptz.factory.instance"), m_channel(channel) {}
    void SetChannel(int channel) { m_channel = channel; }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

private:
    int m_channel;
};

// Requests that write their whole envelope: "session" and "id" as signed
// numbers, "object" unsigned and always present.
class CReqPtzEnvelope : public IREQ {
public:
    explicit CReqPtzEnvelope(const char* method) : IREQ(method) {}
    void SetHeader(const tagReqPublicParam& header) { IREQ::SetRequestInfo(header); }
    char* Serialize(int& length) override;
    // "result" true gives 0, anything else the mapped error.
    int Deserialize(const char* text, int length) override;

protected:
    virtual void FillParams(NetSDK::Json::Value& params) = 0;
};

class CReqPtzControlAbsolutely : public CReqPtzEnvelope {
public:
    CReqPtzControlAbsolutely() : CReqPtzEnvelope("ptz.moveAbsolutely") {}
    void SetRequestInfo(const tagReqPublicParam& header, const tagPTZ_Control_Absolutely* control);
    float m_position[3] = {0, 0, 0};
    float m_speed[3] = {0, 0, 0};

protected:
    void FillParams(NetSDK::Json::Value& params) override;
};

class CReqPtzControlContinuously : public CReqPtzEnvelope {
public:
    CReqPtzControlContinuously() : CReqPtzEnvelope("ptz.moveContinuously") {}
    void SetRequestInfo(const tagReqPublicParam& header, const tagPTZ_Control_Continuously* control);
    float m_speed[3] = {0, 0, 0};
    int m_timeout = 0;

protected:
    void FillParams(NetSDK::Json::Value& params) override;
};

class CReqPtzFocusAbsolutely : public CReqPtzEnvelope {
public:
    CReqPtzFocusAbsolutely() : CReqPtzEnvelope("ptz.focusAbsolutely") {}
    void SetRequestInfo(const tagReqPublicParam& header, const tagPTZ_Focus_Absolutely* focus);
    float m_value = 0;
    float m_speed = 0;

protected:
    void FillParams(NetSDK::Json::Value& params) override;
};

class CReqPtzGotoPreset : public CReqPtzEnvelope {
public:
    CReqPtzGotoPreset() : CReqPtzEnvelope("ptz.gotoPreset") {}
    void SetRequestInfo(const tagReqPublicParam& header, const tagPTZ_Control_GotoPreset* preset);
    int m_index = 0;
    float m_speed[3] = {0, 0, 0};

protected:
    void FillParams(NetSDK::Json::Value& params) override;
};

class CReqPtzRemovePreset : public CReqPtzEnvelope {
public:
    CReqPtzRemovePreset() : CReqPtzEnvelope("ptz.removePreset") {}
    void SetRequestInfo(const tagReqPublicParam& header, const tagPTZ_Control_RemovePreset* preset);
    int m_index = 0;

protected:
    void FillParams(NetSDK::Json::Value& params) override;
};

// "ptz.getStatus": reads "params"."status" (no "result" check).
class CReqPtzStatus : public CReqPtzEnvelope {
public:
    CReqPtzStatus() : CReqPtzEnvelope("ptz.getStatus") {}
    void SetRequestInfo(const tagReqPublicParam& header) { SetHeader(header); }
    // 0, -1 when "params"."status" is missing, 0x80000015 for non-JSON text.
    int Deserialize(const char* text, int length) override;
    void GetStatusResult(QX_PTZ_LOCATION_INFO* info) const;

    double m_pts = 0;
    uint32_t m_sequence = 0;
    uint32_t m_utc = 0;
    uint32_t m_presetId = 0;
    int m_presetState = 0;
    uint8_t m_zoomState = 0;
    uint8_t m_moveState = 0;
    uint8_t m_action = 0;
    int m_pan = 0;
    int m_tilt = 0;
    int m_zoom = 0;
    uint8_t m_focusState = 0;
    double m_focusPosition = 0;
    bool m_inTimeSection = false;

protected:
    void FillParams(NetSDK::Json::Value& params) override;
};

// Requests of the IPDU branch: "session", "id" and "object" unsigned (signed
// for the view-range setter).
class CReqPtzPdu : public IPDU {
public:
    CReqPtzPdu(const char* method, bool signedEnvelope) : m_method(method), m_signed(signedEnvelope) {}
    void SetRequestInfo(uint32_t session, uint32_t id, uint32_t object)
    {
        m_session = session;
        m_id = id;
        m_object = object;
    }
    char* Serialize(int& length) override;

    uint32_t m_session = 0;
    uint32_t m_id = 0;
    uint32_t m_object = 0;

protected:
    virtual void FillParams(NetSDK::Json::Value& params);
    const char* m_method;
    bool m_signed;
};

// "ptz.destroy": a reply with "result" keeps it as the respond type; a reply
// without one is an error (mapped from its own "error").
class CReqPtzControlDestroy : public CReqPtzPdu {
public:
    CReqPtzControlDestroy() : CReqPtzPdu("ptz.destroy", false) {}
    int Deserialize(const char* text, int length) override;
};

// "ptz.setPreset": {"index", "name" (at most 63 characters)}.
class CReqPtzSetPreset : public CReqPtzPdu {
public:
    CReqPtzSetPreset() : CReqPtzPdu("ptz.setPreset", false) {}
    void SetRequestInfo(uint32_t session, uint32_t id, uint32_t object, const tagNET_PTZ_PRESET* preset);
    int Deserialize(const char* text, int length) override;
    int m_index = 0;
    char m_name[64] = {0};

protected:
    void FillParams(NetSDK::Json::Value& params) override;
};

// "ptz.getPresets": the device's presets (at most 256 kept).
class CReqPtzGetPreset : public CReqPtzPdu {
public:
    CReqPtzGetPreset() : CReqPtzPdu("ptz.getPresets", false) {}
    int Deserialize(const char* text, int length) override;
    // Copies the presets into the caller's list (and frees the internal list).
    // 0, or 0x80000007 for a list without size, capacity or array.
    int GetPresetList(tagNET_PTZ_PRESET_LIST* list);

    std::vector<tagNET_PTZ_PRESET> m_presets;
    uint32_t m_total = 0;  // presets the device reported
};

// Detach requests: {"proc": low 32 bits of the subscriber's callback}.
class CReqPtzDetach : public CReqPtzPdu {
public:
    explicit CReqPtzDetach(const char* method) : CReqPtzPdu(method, false) {}
    void SetRequestInfo(uint32_t session, uint32_t id, uint32_t object, const void* callback);
    int Deserialize(const char* text, int length) override;
    int32_t m_proc = 0;

protected:
    void FillParams(NetSDK::Json::Value& params) override;
};

class CReqPtzStatusProcDetach : public CReqPtzDetach {
public:
    CReqPtzStatusProcDetach() : CReqPtzDetach("ptz.detachStatusProc") {}
};

class CReqPtzViewRangeDetach : public CReqPtzDetach {
public:
    CReqPtzViewRangeDetach() : CReqPtzDetach("ptz.detachViewRangeStatus") {}
};

// "ptz.getViewRangeStatus": "params"."status" is read whenever present.
class CReqGetPtzViewRangeState : public CReqPtzPdu {
public:
    CReqGetPtzViewRangeState() : CReqPtzPdu("ptz.getViewRangeStatus", false) {}
    int Deserialize(const char* text, int length) override;
    // Copies each field whose bytes lie within both sizes.
    void GetPtzViewRangeInfo(tagQX_OUT_PTZ_VIEW_RANGE_STATUS* status) const;

    uint32_t m_size = 0;  // 32 once a status was read
    double m_distance = 0;
    int m_angle = 0;
    int m_azimuth = 0;
    int m_inclination = 0;
};

// "ptz.setViewRange": {"viewRange": {"AzimuthH": ...}}; signed envelope.
class CReqPtzSetViewRange : public CReqPtzPdu {
public:
    CReqPtzSetViewRange() : CReqPtzPdu("ptz.setViewRange", true) {}
    void SetRequestInfo(uint32_t session, uint32_t id, uint32_t object, const tagPTZ_VIEW_RANGE_INFO* range);
    int Deserialize(const char* text, int length) override;
    NetSDK::Json::Value m_azimuth;

protected:
    void FillParams(NetSDK::Json::Value& params) override;
};
