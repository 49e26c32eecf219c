// The ends of a device's subscriptions to this client: the network storage's
// write-result subscription ("NetStorage.detachWriteInfo", then the storage
// object's "NetStorage.destroy") and the SCADA alarm subscription
// ("SCADA.alarmDetach"). The detach requests name the subscriber by the
// request's own session id ("params"."proc"); the caller writes session,
// request id and the subscription's object id into them.
#pragma once

#include "netsdk/requests/IREQ.h"

// A detach request: "params"."proc" is the session id.
class CReqDetachBySession : public IREQ {
public:
    explicit CReqDetachBySession(const char* method) : IREQ(method) {}
    bool OnSerialize(NetSDK::Json::Value& root) override;
};

class CReqNetStorageDetachWriteInfo : public CReqDetachBySession {
public:
    CReqNetStorageDetachWriteInfo() : CReqDetachBySession("NetStorage.detachWriteInfo") {}
};

class CReqNetStorageDestroy : public IREQ {
public:
    CReqNetStorageDestroy() : IREQ("NetStorage.destroy") {}
};

class CReqSCADAAlarmDetach : public CReqDetachBySession {
public:
    CReqSCADAAlarmDetach() : CReqDetachBySession("SCADA.alarmDetach") {}
};
