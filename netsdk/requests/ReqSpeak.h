// Requests of the device's loudspeaker ("speak"): its object, playing one
// audio file or a sequence of prompt items, stopping (plain or extended) and
// updating the device's audio files.
#pragma once

#include <string>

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

// "speak.startPlayEx": "params"."info" [{"Type", "Detail"}] for the first
// min(nAudioCount, 16) items (no "params" for none); the reply's status as
// "speak.startPlay"'s.
class CReqSpeakStartPlayEx : public IREQ {
public:
    CReqSpeakStartPlayEx();
    void SetRequestInfo(const tagReqPublicParam& param, const tagNET_CTRL_START_PLAYAUDIOEX& play)
    {
        IREQ::SetRequestInfo(param);
        m_play = play;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_CTRL_START_PLAYAUDIOEX* from, tagNET_CTRL_START_PLAYAUDIOEX* to);
    static void InterfaceParamConvert(const tagNET_CTRL_PLAYAUDIO_INFO* from, tagNET_CTRL_PLAYAUDIO_INFO* to);
    // "Phrase", "File", "PlateNumber", "Money", "Date", "Time", "Empty" for
    // 1 to 7; "" for any other value.
    static std::string TransAudioType2Str(const tagNET_PLAYAUDIO_TYPE& type);
    int StatusCode() const;

    tagNET_CTRL_START_PLAYAUDIOEX m_play;
    char m_status[128] = {};
};

// "speak.updateFiles": "params"."info" [{"Path", "Action", "SaveFlag"}] for
// the first min(nFileCount, 32) files ("Update", "Add", "Del"; "" for any
// other action).
class CReqSpeakUpdateFiles : public IREQ {
public:
    CReqSpeakUpdateFiles();
    void SetRequestInfo(const tagReqPublicParam& param, const tagNET_CTRL_UPDATE_FILES& files)
    {
        IREQ::SetRequestInfo(param);
        m_files = files;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    static void InterfaceParamConvert(const tagNET_CTRL_UPDATE_FILES* from, tagNET_CTRL_UPDATE_FILES* to);
    static void InterfaceParamConvert(const tagNET_SPEAK_FILE_INFO* from, tagNET_SPEAK_FILE_INFO* to);

    tagNET_CTRL_UPDATE_FILES m_files;
};
