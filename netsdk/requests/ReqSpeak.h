// Requests of the device's loudspeaker ("speak"): its object, playing one
// audio file and stopping (plain or extended).
#pragma once

#include "netsdk/include/qxnetsdk_home.h"
#include "netsdk/requests/ReqHome.h"

class CReqSpeakInstance : public CReqHomeInstance {
public:
    CReqSpeakInstance() : CReqHomeInstance("speak.factory.instance") {}
};
class CReqSpeakDestroy : public IREQ {
public:
    CReqSpeakDestroy() : IREQ("speak.destroy") {}
};
// "params"."path"; the reply's "params"."Status" ("OK" when missing or null,
// empty when not a text, at most 127 characters).
class CReqSpeakStartPlay : public IREQ {
public:
    CReqSpeakStartPlay() : IREQ("speak.startPlay") {}
    void SetRequestInfo(const tagReqPublicParam& param, const char* path);
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_CTRL_START_PLAYAUDIO* from, tagNET_CTRL_START_PLAYAUDIO* to);
    // 0 for "OK", 0x800001FF for "Busy" (either in any case), -1 otherwise.
    int StatusCode() const;

    char m_path[260] = {};
    char m_status[128] = {};
};
// "speak.stopPlayEx" when `ex`, else "speak.stopPlay".
class CReqSpeakStopPlay : public IREQ {
public:
    explicit CReqSpeakStopPlay(bool ex) : IREQ(ex ? "speak.stopPlayEx" : "speak.stopPlay") {}
};
