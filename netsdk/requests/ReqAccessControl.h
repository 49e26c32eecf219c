// The requests of the JSON-RPC object "accessControl" that open a door: the
// object for one door ("accessControl.factory.instance" with "Channel"), its
// end ("accessControl.destroy") and the opening ("accessControl.openDoor",
// "params" null, a success only with "result" true). The caller writes
// session, request id, object id and target into each request itself.
#pragma once

#include "netsdk/include/qxnetsdk_vtp.h"
#include "netsdk/requests/DomainRows.h"
#include "netsdk/requests/ParamConvert.h"

namespace domain::access {
extern const Row kInstance;
extern const Row kDestroy;
extern const Row kOpenDoor;
// The members of tagNET_CTRL_ACCESS_OPEN after dwSize.
extern const ParamConvert::Member kOpenMembers[2];
}  // namespace domain::access

class CReqAccessControlInstance : public CDomainRequest {
public:
    explicit CReqAccessControlInstance(int channel)
        : CDomainRequest(domain::access::kInstance, &m_channel), m_channel(channel)
    {
    }

private:
    int32_t m_channel;
};

class CReqAccessControlDestroy : public CDomainRequest {
public:
    CReqAccessControlDestroy() : CDomainRequest(domain::access::kDestroy, nullptr) {}
};

class CReqAccessControlOpenDoor : public CDomainRequest {
public:
    CReqAccessControlOpenDoor() : CDomainRequest(domain::access::kOpenDoor, nullptr) {}
    // The versioned copy of a door-open record.
    static void InterfaceParamConvert(const tagNET_CTRL_ACCESS_OPEN* src, tagNET_CTRL_ACCESS_OPEN* dst);
};
