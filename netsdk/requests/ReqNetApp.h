// The device's network interfaces ("netApp.getNetInterfaces"), its Wi-Fi
// connection by WPS ("netApp.connectByWps") and the stream
// URLs of one channel through a "StreamApp" object (instance,
// "StreamApp.getStreamURLList", destroy). Each writes its whole call itself:
// "object" always (also 0), "session" and "id" as unsigned numbers.
#pragma once

#include <cstdint>
#include <string>

#include "netsdk/include/qxnetsdk_newconfig.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/requests/IREQ.h"

// The stream URLs of a channel (CLIENT_QueryDevState 83).
struct tagNET_DEV_RTSPURL_LIST {
    uint32_t dwSize;
    int32_t nChannel;  // in: the channel asked for; out: the device's
    int32_t nUrlNum;   // URLs read, at most 8
    char szURLList[8][128];
};
static_assert(sizeof(tagNET_DEV_RTSPURL_LIST) == 1036, "tagNET_DEV_RTSPURL_LIST layout");

// "netApp.getNetInterfaces" into an array of 64 full-size interfaces.
class CReqNetInterfaces : public IREQ {
public:
    CReqNetInterfaces() : IREQ("netApp.getNetInterfaces") {}
    void SetRequestInfo(const tagReqPublicParam& header, tagQXDEV_NETINTERFACE_INFO* interfaces)
    {
        IREQ::SetRequestInfo(header);
        m_interfaces = interfaces;
    }
    char* Serialize(int& length) override;
    int Deserialize(const char* text, int length) override;
    // "Disable" 0, "Working" 1, "Success" 2 (exactly), else -1.
    static int DHCPStateTransfStrToInt(const std::string& text);
    // Versioned copy of one interface: each text cut to its array less one
    // byte; the 64 mode texts one by one, only when both sides hold the
    // whole mode array.
    static void InterfaceParamConvert(const tagQXDEV_NETINTERFACE_INFO* src, tagQXDEV_NETINTERFACE_INFO* dst);
    int m_count = 0;  // interfaces read

private:
    tagQXDEV_NETINTERFACE_INFO* m_interfaces = nullptr;
};

// "netApp.connectByWps": connects the device's Wi-Fi by WPS. It works on the
// caller's record itself (not a copy): "params"."info" {"SSID", "ApPin",
// "WLanPin", "Type"} from its input part (no "params" at all without a
// record); the reply's "params"."info"."WLanPin" into its output part, cut to
// 15 characters. A false or missing "result" is the device's error.
class CReqControlWifiConnectByWps : public IREQ {
public:
    CReqControlWifiConnectByWps() : IREQ("netApp.connectByWps") {}
    void SetRequestInfo(const tagReqPublicParam& header, tagQXCTRL_CONNECT_WIFI_BYWPS* param)
    {
        IREQ::SetRequestInfo(header);
        m_param = param;
    }
    char* Serialize(int& length) override;
    int Deserialize(const char* text, int length) override;

private:
    tagQXCTRL_CONNECT_WIFI_BYWPS* m_param = nullptr;
};

class CReqGetRtspUrlInstance : public IREQ {
public:
    CReqGetRtspUrlInstance() : IREQ("StreamApp.factory.instance") {}
    char* Serialize(int& length) override;
    // A non-zero "result" is the object id; else the device's error.
    int Deserialize(const char* text, int length) override;
};

class CReqGetRtspUrl : public IREQ {
public:
    CReqGetRtspUrl();
    void SetChannel(uint32_t channel) { m_channel = channel; }
    char* Serialize(int& length) override;
    // The list is read whatever "result" says; the result decides the code.
    int Deserialize(const char* text, int length) override;
    // Versioned copy of the list read into the caller's (nothing for null or
    // a dwSize of 0).
    void GetRtspUrlInfo(tagNET_DEV_RTSPURL_LIST* out) const;
    static void InterfaceParamConvert(const tagNET_DEV_RTSPURL_LIST* src, tagNET_DEV_RTSPURL_LIST* dst);
    tagNET_DEV_RTSPURL_LIST m_list{};

private:
    uint32_t m_channel = 0;
};

class CReqGetRtspUrlDestroy : public IREQ {
public:
    CReqGetRtspUrlDestroy() : IREQ("StreamApp.destroy") {}
    char* Serialize(int& length) override;
    int Deserialize(const char* text, int length) override;
};

// The "netApp" object's instance and destroy.
class CReqNetAppInstance : public IREQ {
public:
    CReqNetAppInstance() : IREQ("netApp.factory.instance") {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override
    {
        m_object = reply["result"].asUInt();
        return m_object != 0;
    }
};
class CReqNetAppDestroy : public IREQ {
public:
    CReqNetAppDestroy() : IREQ("netApp.destroy") {}
};
