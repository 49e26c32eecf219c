// Loudspeaker requests (see ReqSpeak.h).
#include "netsdk/requests/ReqSpeak.h"

#include <strings.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "netsdk/requests/ParamConvert.h"

using NetSDK::Json::Value;

void CReqSpeakStartPlay::SetRequestInfo(const tagReqPublicParam& param, const char* path)
{
    IREQ::SetRequestInfo(param);
    std::memset(m_path, 0, sizeof m_path);
    if (path != nullptr) std::memcpy(m_path, path, ::strnlen(path, sizeof m_path - 1));
}

bool CReqSpeakStartPlay::OnSerialize(Value& root)
{
    root["params"]["path"] = std::string(m_path, ::strnlen(m_path, sizeof m_path));
    return true;
}

bool CReqSpeakStartPlay::OnDeserialize(const Value& reply)
{
    const Value& status = reply["params"]["Status"];
    std::memset(m_status, 0, sizeof m_status);
    if (status.isNull()) std::memcpy(m_status, "OK", 2);
    else if (status.isString()) std::strncpy(m_status, status.asCString(), sizeof m_status - 1);
    return reply["result"].asBool();
}

int CReqSpeakStartPlay::StatusCode() const
{
    if (::strcasecmp(m_status, "OK") == 0) return 0;
    if (::strcasecmp(m_status, "Busy") == 0) return static_cast<int>(0x800001FFu);
    return -1;
}

void CReqSpeakStartPlay::InterfaceParamConvert(const tagNET_CTRL_START_PLAYAUDIO* from, tagNET_CTRL_START_PLAYAUDIO* to)
{
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::text(offsetof(tagNET_CTRL_START_PLAYAUDIO, szAudioPath), 260)};
    ParamConvert::Convert(from, to, kMembers);
}
