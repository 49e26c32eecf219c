/*
 * Puts the session id into a detach request as "proc".
 */
#include "netsdk/requests/ReqAttachDetach.h"

bool CReqDetachBySession::OnSerialize(NetSDK::Json::Value& root)
{
    root["params"]["proc"] = m_session;
    return true;
}
