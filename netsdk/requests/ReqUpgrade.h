// The requests of a device's firmware "upgrader": its object (the factory
// goes without an object; "result" is the new object's id, 0 or missing when
// there is none), the upgrade state ("upgrader.check": "params"."info" with
// "State", "OldVersion", "NewVersion", "Progress"), the start of an upgrade
// the device holds, and the object's end. The caller writes session, request
// id and object id into each request itself.
#pragma once

#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/requests/DomainRows.h"

namespace domain::upgrade {
extern const Row kInstance;
extern const Row kCheck;
extern const Row kStart;
extern const Row kDestroy;
}  // namespace domain::upgrade

// The id is IREQ's object id after the reply (0: the device made none).
// The reply's "result", whenever present, is read as an unsigned number and
// kept as the object id; an id of 0 (also from a "result" false) is logged
// and gives 0x90090004, not the reply's mapped error.
class CReqUpgradeInstance : public CDomainRequest {
public:
    CReqUpgradeInstance() : CDomainRequest(domain::upgrade::kInstance, nullptr) {}
    int Deserialize(const char* text, int length) override;
};

// A "State" other than "None", "Regular", "Emergency", "Upgrading" (exactly)
// reads as 0; members the reply leaves out keep their value.
class ReqUpgradeCheck : public CDomainRequest {
public:
    ReqUpgradeCheck() : CDomainRequest(domain::upgrade::kCheck, &m_state) {}
    void GetUpgradeState(tagQXDEV_UPGRADE_STATE_INFO* out) const;
    // A reply whose "result" is not true is logged before its error is mapped.
    int Deserialize(const char* text, int length) override;

private:
    tagQXDEV_UPGRADE_STATE_INFO m_state{};
};

class CReqUpgradeStart : public CDomainRequest {
public:
    CReqUpgradeStart() : CDomainRequest(domain::upgrade::kStart, nullptr) {}
    int Deserialize(const char* text, int length) override;
};

class CReqUpgradeInstanceDestroy : public CDomainRequest {
public:
    CReqUpgradeInstanceDestroy() : CDomainRequest(domain::upgrade::kDestroy, nullptr) {}
};
