// Requests to the device's configuration manager ("configManager"): delete a
// configuration, list configuration names, read the multicast table, read or
// write the monitor walls, create and destroy the remote object, restore
// named configurations to their defaults; and the reader of one remote-device
// entry of a matrix or recorder.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "netsdk/include/qxnetsdk_config_requests.h"
#include "netsdk/requests/IREQ.h"
#include "netsdk/requests/Request.h"
#include "netsdk/transport/platform/JsonValue.h"

// Request kinds of CReqConfig.
enum : int {
    QX_REQ_CONFIG_DELETE = 0x70002,        // in tagNET_IN_DELETECFG, out tagNET_OUT_DELETECFG
    QX_REQ_CONFIG_MEMBER_NAMES = 0x70004,  // in tagNET_IN_DELETECFG, out tagCFG_MEMBER_NAMES_OUT
    QX_REQ_CONFIG_MULTICAST = 0x70006,     // reply only, out tagCFG_MULTICASTS_INFO_OUT
};

// One request class for several kinds (m_requestKind). The caller sets the
// kind, pParam (the input before Serialize, the output before Deserialize),
// the request id, the session and the object id.
class CReqConfig : public CRequest {
public:
    CReqConfig() = default;

    // The request text, owned by the object until the next Serialize.
    char* Serialize(int& length) override;
    // 1 when the text is JSON for a known kind, else 0; a reply without
    // "result" is accepted too. "result" becomes the respond type 0 and the
    // result value (ResultValue()).
    int Deserialize(const char* text, int length) override;

    int ResultValue() const { return m_value2; }

    static int MulticastParse(const NetSDK::Json::Value& reply, tagCFG_MULTICASTS_INFO_OUT* out);
    static void _MulticastParse(const NetSDK::Json::Value& array, tagCFG_MULTICASTS_INFO& info);

    void* pParam = nullptr;
};

class CReqConfigGetMemberNames : public IREQ {
public:
    CReqConfigGetMemberNames() : IREQ("configManager.getMemberNames") {}

    // Keeps the pointer (may be null: the empty name).
    void SetRequestInfo(const tagReqPublicParam& header, const char* name)
    {
        IREQ::SetRequestInfo(header);
        pszName = name;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    const char* pszName = nullptr;
    std::list<std::string> lstNames;
};

// One composite channel of a monitor wall.
struct QXComposite {
    std::string strMonitorWallName;  // the wall's name
    std::string strCompositeID;      // the block's composite id
    int32_t nChannel = 0;            // numbered by the caller
};

class CReqConfigMonitorWall : public IREQ {
public:
    explicit CReqConfigMonitorWall(bool get)
        : IREQ(get ? "configManager.getConfig" : "configManager.setConfig"), bGet(get)
    {
    }

    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    static void InterfaceParamConvert(const tagQX_COMPOSITE_CHANNEL* from, tagQX_COMPOSITE_CHANNEL* to);

    bool bGet;
    std::list<QXComposite> lstComposite;
};

class CReqConfigInstanceNew : public IREQ {
public:
    CReqConfigInstanceNew() : IREQ("configManager.factory.instance") {}
    // The reply's "result" becomes the object id; succeeds when it is not 0.
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
};

class CReqConfigDestroyNew : public IREQ {
public:
    CReqConfigDestroyNew() : IREQ("configManager.destroy") {}
};

class CReqConfigRestore : public IREQ {
public:
    CReqConfigRestore() : IREQ("configManager.restore") {}

    // Keeps the pointer; it must outlive Serialize.
    void SetRequestInfo(const tagReqPublicParam& header, const char* names)
    {
        IREQ::SetRequestInfo(header);
        pszNames = names;
    }
    // "params"."names": the names split at "&&" and trimmed; no request for
    // null or empty names.
    bool OnSerialize(NetSDK::Json::Value& root) override;

    static void InterfaceParamConvert(const tagNET_CTRL_RESTORE_DEFAULT* from, tagNET_CTRL_RESTORE_DEFAULT* to);

    const char* pszNames = nullptr;
};

// ---------------------------------------------------------------------------
// Remote devices

constexpr int QX_MAX_OPTIONAL_URL_NUM = 8;

struct QXRemoteVideoInput {
    uint8_t bEnable;
    char szName[64];
    char szControlID[128];
    char szMainStreamUrl[260];
    char szExtraStreamUrl[260];
    union {  // -1 auto, 0 TCP, 1 UDP, 2 multicast
        int32_t nServiceType;
        int32_t emServiceType;
    };
    int32_t nOptionalMainUrlNum;
    char szOptionalMainUrls[QX_MAX_OPTIONAL_URL_NUM][260];
    int32_t nOptionalExtraUrlNum;
    char szOptionalExtraUrls[QX_MAX_OPTIONAL_URL_NUM][260];
};
static_assert(offsetof(QXRemoteVideoInput, nServiceType) == 716, "QXRemoteVideoInput layout");
static_assert(offsetof(QXRemoteVideoInput, nOptionalExtraUrlNum) == 2804, "QXRemoteVideoInput layout");
static_assert(sizeof(QXRemoteVideoInput) == 4888, "QXRemoteVideoInput layout");

// The most video inputs one remote device entry may bring.
constexpr int QX_MAX_REMOTE_VIDEO_INPUTS = 256;

// One remote device; owns its video input array (copies are deep).
struct QXRemoteDevice {
    QXRemoteDevice() = default;
    ~QXRemoteDevice();
    QXRemoteDevice(const QXRemoteDevice& other);
    QXRemoteDevice& operator=(const QXRemoteDevice& other);

    char szName[64] = {};
    uint8_t bEnable = 0;
    int32_t nDefinition = 0;
    int32_t nProtocolType = 0;
    int32_t nVideoInputChannels = 0;
    int32_t nAudioInputChannels = 0;
    char szAddress[16] = {};
    int32_t nPort = 0;
    char szUserName[128] = {};
    char szPassword[128] = {};
    char szDeviceClass[32] = {};
    char szDeviceType[32] = {};
    uint32_t nHttpPort = 0;
    uint32_t nRtspPort = 0;
    char szMachineAddress[260] = {};
    char szSerialNo[128] = {};
    int32_t nVendor = 0;
    int32_t nHint = 0;  // 0 normal, 1 alarm
    QXRemoteVideoInput* pstVideoInputs = nullptr;
    int32_t nVideoInputNum = 0;
};

class CReqConfigRemoteDevice {
public:
    // Fills device from one entry; 1, or 0 when the video inputs cannot be
    // allocated. At most QX_MAX_REMOTE_VIDEO_INPUTS inputs are kept: each is
    // a 4,888-byte record, and an array of empty objects from the device
    // asked for 1,600 times its own size, enough to exhaust memory.
    static int ParseRemoteDevice(const NetSDK::Json::Value& entry, QXRemoteDevice& device);
    static int ConvertConnetType(const std::string& name);
    static int ConvertManufactory(const std::string& name);
};

// Stream type code of a name: "Main" (or null) 0, "Extra1" 1, "Extra2" 2,
// "Extra3" 3, "Snapshot" 4, "Object" 5, any case; anything else 0.
int StreamTypeStrToInt(const char* name);
