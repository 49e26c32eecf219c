/*
 * Three constant rows describe how an accessControl door object is made, used and ended, and the
 * request classes pass them to CDomainRequest, the instance row with a channel record, the others
 * with none. Separately, a member table drives the copying of door-open records.
 */
#include "netsdk/requests/ReqAccessControl.h"

namespace domain::access {

namespace {
// Has to match the lone int32_t whose address CReqAccessControlInstance passes as its record.
struct Channel {
    int32_t channel;
};
const Field kInstanceFields[] = {DOMAIN_FIELD(Channel, channel, "Channel", Int32)};
}  // namespace

const Row kInstance = {"accessControl.factory.instance", Envelope::Plain, ObjectRule::Instance, kInstanceFields, 1,
                       nullptr, 0, nullptr, ReplyRule::ObjectId};
const Row kDestroy = {"accessControl.destroy", Envelope::Plain, ObjectRule::Destroy, nullptr, 0,
                      nullptr, 0, nullptr, ReplyRule::Envelope};
const Row kOpenDoor = {"accessControl.openDoor", Envelope::Plain, ObjectRule::Work, nullptr, 0,
                       nullptr, 0, nullptr, ReplyRule::ResultTrue};

const ParamConvert::Member kOpenMembers[2] = {
    ParamConvert::block(offsetof(tagNET_CTRL_ACCESS_OPEN, nChannelID), sizeof(int32_t)),
    ParamConvert::block(offsetof(tagNET_CTRL_ACCESS_OPEN, szTargetID), sizeof(const char*)),
};

}  // namespace domain::access

void CReqAccessControlOpenDoor::InterfaceParamConvert(const tagNET_CTRL_ACCESS_OPEN* src, tagNET_CTRL_ACCESS_OPEN* dst)
{
    ParamConvert::Convert(src, dst, domain::access::kOpenMembers);
}
