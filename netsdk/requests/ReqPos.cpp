/*
 * Defines the table row that describes the detach call, with a callback that writes "proc" from
 * the request's own two ids.
 */
#include "netsdk/requests/ReqPos.h"

namespace domain::pos {

namespace {
bool writeProc(const IREQ& request, NetSDK::Json::Value& root)
{
    root["params"]["proc"] = request.m_session ^ request.m_id;
    return true;
}
}  // namespace

const Row kDetachData = {"POS.detachData", Envelope::Plain, ObjectRule::None, nullptr, 0, nullptr, 0, nullptr,
                         ReplyRule::Envelope, true, writeProc};

}  // namespace domain::pos
