// The requests of a recorder's "recordManager" (its object, the recording
// state of every channel's four streams, the whole recording state) and of
// its "cluster" role (its object and state). The caller writes session,
// request id and object id into each request itself.
#pragma once

#include <vector>

#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/requests/DomainRows.h"

namespace domain::record {
extern const Row kManagerInstance;
extern const Row kManagerDestroy;
extern const Row kStateAll;
extern const Row kWholeState;
extern const Row kClusterInstance;
extern const Row kClusterDestroy;
extern const Row kClusterState;
struct WholeState {
    int32_t state;
};
}  // namespace domain::record

class CReqRecordManagerInstance : public CDomainRequest {
public:
    CReqRecordManagerInstance() : CDomainRequest(domain::record::kManagerInstance, nullptr) {}
};

class CReqRecordManagerDestroy : public CDomainRequest {
public:
    CReqRecordManagerDestroy() : CDomainRequest(domain::record::kManagerDestroy, nullptr) {}
};

// "params"."state": one element per channel, in the device's order; an
// element's "Main", "Extra1", "Extra2", "Extra3" members each carry a
// "State" (recording when not 0). A null element keeps its channel, with no
// stream recording; a "state" that is not an array lists no channel.
class CReqRecordState : public CDomainRequest {
public:
    CReqRecordState() : CDomainRequest(domain::record::kStateAll, nullptr) {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    // One byte per channel into `buffer` (zeroed first; 1 when any of the
    // main and first two extra streams records, else the third extra's
    // flag); `count` the channels written, at most `length`. 0 for a null
    // buffer or a length below 1.
    int GetRecordState(char* buffer, int length, int& count) const;
    static void InterfaceParamConvert(const tagNET_RECORD_STATE_DETAIL* src, tagNET_RECORD_STATE_DETAIL* dst);

    std::vector<tagNET_RECORD_STATE_DETAIL> m_states;
};

class CReqRecordGetWholeState : public CDomainRequest {
public:
    CReqRecordGetWholeState() : CDomainRequest(domain::record::kWholeState, &m_whole) {}
    domain::record::WholeState m_whole{};
};

class CReqClusterInstance : public CDomainRequest {
public:
    CReqClusterInstance() : CDomainRequest(domain::record::kClusterInstance, nullptr) {}
};

class CReqClusterDestroy : public CDomainRequest {
public:
    CReqClusterDestroy() : CDomainRequest(domain::record::kClusterDestroy, nullptr) {}
};

// "params"."states"."Current": "idle" 1, "master" 2, "slave" 3 (exact), any
// other text 0.
class CReqClusterGetState : public CDomainRequest {
public:
    CReqClusterGetState() : CDomainRequest(domain::record::kClusterState, &m_info) { m_info.dwSize = sizeof m_info; }
    // Versioned copy of the state (by both sides' dwSize).
    static void InterfaceParamConvert(const tagNET_CLUSTER_STATE_INFO* src, tagNET_CLUSTER_STATE_INFO* dst);
    tagNET_CLUSTER_STATE_INFO m_info{};
};
