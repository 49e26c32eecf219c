// Requests of matrix, decoder and monitor-wall devices:
//  - the camera list of the logic-device manager
//    ("LogicDeviceManager.getCameraAll"), each camera with the remote device
//    it comes from, and its copy into the caller's records;
//  - the matrix's switch schemes ("matrix.saveSwitch", "matrix.restoreSwitch");
//  - the channel counts of the logic-device manager;
//  - one monitor wall ("monitorWall": its object, screen information, tour end);
//  - the face board ("faceBoard": its object and the power state);
//  - power sequencers ("SequencePower") and projectors ("projector").
// The caller writes session, request id and object id into each request
// (SetRequestInfo or the members) and reads the answer after the exchange.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netsdk/include/qxnetsdk_matrix.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/requests/IREQ.h"
#include "netsdk/requests/ReqConfig.h"

// --- cameras ---------------------------------------------------------------------

// One camera as read from the reply.
struct QXCameraInfo {
    uint32_t dwSize = sizeof(QXCameraInfo);
    char szName[128] = {};
    char szDeviceID[128] = {};
    char szControlID[128] = {};
    int32_t nChannel = 0;
    int32_t nUniqueChannel = 0;
    uint8_t bRemoteDevice = 0;
    QXRemoteDevice stuRemoteDevice;  // deep copies
    int32_t emStreamType = 0;
    int32_t emChannelType = 0;
};

// "LogicDeviceManager.getCameraAll" ("params" null). A reply whose "result"
// is true replaces the list with "params"."camera" in order, nulls skipped.
class CReqMatrixGetCameraAll : public IREQ {
public:
    CReqMatrixGetCameraAll() : IREQ("LogicDeviceManager.getCameraAll") {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    // Keeps at most `count` cameras of a reply (the others are only counted
    // in m_total); a negative count keeps every one.
    void SetKeepLimit(int count) { m_keep = count; }
    // The most video inputs one reply keeps over all its cameras (each is a
    // record of several kilobytes, however short its text): the remote
    // devices past it keep their own members and no inputs.
    static constexpr int kMaxKeptVideoInputs = 16384;

    // "Local" 1, "Remote" 2, "Compose" 3, "Matrix" 4, "Cascade" 5 (exact
    // letter case); any other text 0.
    static int ConvertChannelType(const std::string& text);
    // The camera's stream type by its table (letter case ignored); 0 for an
    // unknown text.
    static int ConvertCameraStreamType(const std::string& text);
    // Fills the caller's camera (a full-size record) from one read camera;
    // the remote device only when the camera has one (the caller's video
    // input array and capacity are kept).
    static void CopyCameraInfo(const QXCameraInfo& src, tagQX_MATRIX_CAMERA_INFO& dst);

    static void InterfaceParamConvert(const tagQX_OUT_MATRIX_GET_CAMERAS* from, tagQX_OUT_MATRIX_GET_CAMERAS* to);
    static void InterfaceParamConvert(const tagQX_MATRIX_CAMERA_INFO* from, tagQX_MATRIX_CAMERA_INFO* to);
    static void InterfaceParamConvert(const tagQX_REMOTE_DEVICE* from, tagQX_REMOTE_DEVICE* to);

    std::vector<QXCameraInfo> m_cameras;
    // The cameras of the last reply read, kept or not.
    int m_total = 0;

private:
    int m_keep = -1;
};

// The copy of a read remote device into the caller's record.
class CReqCascadeSearch {
public:
    // Texts cut to their fields; the video inputs into the caller's array
    // (pstuVideoInputs, at most nMaxVideoInputCount, stepped by the dwSize of
    // its first element); nRetVideoInputCount says how many.
    static void CopyRemoteDevice(const QXRemoteDevice& src, tagQX_REMOTE_DEVICE& dst);
    static void InterfaceParamConvert(const tagQX_VIDEO_INPUTS* from, tagQX_VIDEO_INPUTS* to);
};

// --- matrix switch schemes ------------------------------------------------------------

// "matrix.saveSwitch" / "matrix.restoreSwitch" with "params"."name"; an empty
// name builds no request.
class CReqMatrixSwitch : public IREQ {
public:
    explicit CReqMatrixSwitch(const char* method) : IREQ(method) {}
    // A null name is the empty one.
    void SetRequestInfo(const tagReqPublicParam& param, const char* name);
    bool OnSerialize(NetSDK::Json::Value& root) override;

    std::string m_name;
};
class CReqMatrixSave : public CReqMatrixSwitch {
public:
    CReqMatrixSave() : CReqMatrixSwitch("matrix.saveSwitch") {}
    static void InterfaceParamConvert(const tagNET_CTRL_MATRIX_SAVE_SWITCH* from, tagNET_CTRL_MATRIX_SAVE_SWITCH* to);
};
class CReqMatrixRestore : public CReqMatrixSwitch {
public:
    CReqMatrixRestore() : CReqMatrixSwitch("matrix.restoreSwitch") {}
    static void InterfaceParamConvert(const tagNET_CTRL_MATRIX_RESTORE_SWITCH* from,
                                      tagNET_CTRL_MATRIX_RESTORE_SWITCH* to);
};

// --- logic-device manager: channel counts -------------------------------------------------

// The counts of "channelCountInfo": the totals are "MaxTotal" / "CurTotal"
// when present, else local plus remote. Returns 1.
int ParseChannelCountInfo(const NetSDK::Json::Value& info, tagNET_CHN_COUNT_INFO& out);

class CReqLogicDevMgrGetVideoInChn : public IREQ {
public:
    CReqLogicDevMgrGetVideoInChn();
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_CHN_COUNT_INFO* from, tagNET_CHN_COUNT_INFO* to);
    static void InterfaceParamConvert(const tagNET_DEV_CHN_COUNT_INFO* from, tagNET_DEV_CHN_COUNT_INFO* to);

    tagNET_CHN_COUNT_INFO m_info;
};
class CReqLogicDevMgrGetVideoOutChn : public IREQ {
public:
    CReqLogicDevMgrGetVideoOutChn();
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    tagNET_CHN_COUNT_INFO m_info;
};

// --- requests that write their whole envelope ---------------------------------------------

// "session", "id", "object" (always), "method" and a null "params". The
// reply's "result" is a boolean (kept in m_result) or, for a factory, the new
// object id (kept in m_object); a false or missing one goes through
// ParseErrorCode, text that does not parse gives 0x80000015.
class CReqObjectCall : public IPDU {
public:
    CReqObjectCall(const char* method, bool factory) : m_method(method), m_factory(factory) {}
    void SetRequestInfo(const tagReqPublicParam& param)
    {
        m_session = param.nSessionID;
        m_id = param.nRequestID;
        m_object = param.nObjectID;
    }
    char* Serialize(int& length) override;
    int Deserialize(const char* text, int length) override;

    const char* m_method;
    uint32_t m_session = 0;
    uint32_t m_id = 0;
    uint32_t m_object = 0;
    uint32_t m_result = 0;

protected:
    // Called for every reply that parses, before "result" is judged.
    virtual void onParsed() {}
    // What the reply holds beyond "result" (after a true one); 0 or an error.
    virtual int readReply(const NetSDK::Json::Value& reply);

private:
    bool m_factory;
};

// The end of a camera-state subscription: its detach, then its object's end.
class CReqLogicDevDetach : public CReqObjectCall {
public:
    CReqLogicDevDetach() : CReqObjectCall("LogicDeviceManager.detachCameraState", false) {}
};
class CReqLogicDevDestroy : public CReqObjectCall {
public:
    CReqLogicDevDestroy() : CReqObjectCall("LogicDeviceManager.destroy", false) {}
};

class CReqFaceBoradInstance : public CReqObjectCall {
public:
    CReqFaceBoradInstance() : CReqObjectCall("faceBoard.factory.instance", true) {}
};
class CReqFaceBoardDestroy : public CReqObjectCall {
public:
    CReqFaceBoardDestroy() : CReqObjectCall("faceBoard.destroy", false) {}
};

// Battery entry of the power state.
struct QXBatteryEntry {
    uint32_t dwSize = sizeof(QXBatteryEntry);
    int32_t nPercent = 0;
    uint8_t bCharging = 0;
    int32_t nReserved[2] = {};
};

// Power-switch words: "Off" 0, "On" 1, "OnFault" 2 (exact letter case); an
// unknown word 0.
int ConvertPowerState(const std::string& text);

// "faceBoard.getPowerState": every parsed reply empties both lists first;
// "params"."state"."Power" and ."Battery" fill them (a supply is on for "On"
// and "OnFault").
class CReqGetPowerState : public CReqObjectCall {
public:
    CReqGetPowerState() : CReqObjectCall("faceBoard.getPowerState", false) {}

    std::vector<tagQX_POWER_INFO> m_powers;
    std::vector<QXBatteryEntry> m_batteries;

protected:
    void onParsed() override;
    int readReply(const NetSDK::Json::Value& reply) override;
};

// --- one monitor wall ---------------------------------------------------------------------

// "monitorWall.factory.instance" with "params"."channel" = the wall number.
class CReqMonitorWallIntance : public IREQ {
public:
    CReqMonitorWallIntance() : IREQ("monitorWall.factory.instance") {}
    void SetRequestInfo(const tagReqPublicParam& param, uint32_t wallId)
    {
        IREQ::SetRequestInfo(param);
        m_wall = wallId;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    uint32_t m_wall = 0;
};
class CReqMonitorWallDestroy : public IREQ {
public:
    CReqMonitorWallDestroy() : IREQ("monitorWall.destroy") {}
};
// "params"."proc" = the request's own session id.
class CReqMonitorWallDetachTour : public IREQ {
public:
    CReqMonitorWallDetachTour() : IREQ("monitorWall.detachTour") {}
    bool OnSerialize(NetSDK::Json::Value& root) override;
};
// "params"."info": "decodeChannel", "controlID", "cameraID", each "On" or "Off".
class CReqMonitorWallSetTVInfo : public IREQ {
public:
    CReqMonitorWallSetTVInfo();
    void SetRequestInfo(const tagReqPublicParam& param, const tagNET_CTRL_MONITORWALL_TVINFO& info)
    {
        IREQ::SetRequestInfo(param);
        m_info = info;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    static void InterfaceParamConvert(const tagNET_CTRL_MONITORWALL_TVINFO* from, tagNET_CTRL_MONITORWALL_TVINFO* to);

    tagNET_CTRL_MONITORWALL_TVINFO m_info;
};
// Each switch is on exactly for the text "On".
class CReqMonitorWallGetTVInfo : public IREQ {
public:
    CReqMonitorWallGetTVInfo();
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    tagNET_CTRL_MONITORWALL_TVINFO* GetRespone() { return &m_info; }

    tagNET_CTRL_MONITORWALL_TVINFO m_info;
};

// --- power sequencers and projectors --------------------------------------------------------
// (The sequencer's object and capabilities: ReqDevCaps.h.)

class CReqSequencePowerChannel : public IREQ {
public:
    explicit CReqSequencePowerChannel(const char* method) : IREQ(method) {}
    void SetRequestInfo(const tagReqPublicParam& param, int channel)
    {
        IREQ::SetRequestInfo(param);
        m_channel = channel;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;

    int32_t m_channel = 0;
};
class CReqSequencePowerOpen : public CReqSequencePowerChannel {
public:
    CReqSequencePowerOpen() : CReqSequencePowerChannel("SequencePower.open") {}
    static void InterfaceParamConvert(const tagNET_CTRL_SEQPOWER_PARAM* from, tagNET_CTRL_SEQPOWER_PARAM* to);
};
class CReqSequencePowerClose : public CReqSequencePowerChannel {
public:
    CReqSequencePowerClose() : CReqSequencePowerChannel("SequencePower.close") {}
};
class CReqSequencePowerOpenAll : public IREQ {
public:
    CReqSequencePowerOpenAll() : IREQ("SequencePower.openAll") {}
};
class CReqSequencePowerCloseAll : public IREQ {
public:
    CReqSequencePowerCloseAll() : IREQ("SequencePower.closeAll") {}
};

// "projector.factory.instance" with "params"."DeviceID"; an empty id builds
// no request.
class CReqProjectorInstance : public IREQ {
public:
    CReqProjectorInstance() : IREQ("projector.factory.instance") {}
    void SetRequestInfo(const tagReqPublicParam& param, const char* deviceId);
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    std::string m_deviceId;
};
class CReqProjectorDestroy : public IREQ {
public:
    CReqProjectorDestroy() : IREQ("projector.destroy") {}
};
class CReqProjectorRise : public IREQ {
public:
    CReqProjectorRise() : IREQ("projector.rise") {}
    static void InterfaceParamConvert(const tagNET_CTRL_PROJECTOR_PARAM* from, tagNET_CTRL_PROJECTOR_PARAM* to);
};
class CReqProjectorFall : public IREQ {
public:
    CReqProjectorFall() : IREQ("projector.fall") {}
};
class CReqProjectorStop : public IREQ {
public:
    CReqProjectorStop() : IREQ("projector.stop") {}
};
