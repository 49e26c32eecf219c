// The encoder's whole state ("encode.getWholeState" on the "encode" object,
// no instance): "params"."state" as an integer, 0 when the reply has none.
#pragma once

#include "netsdk/requests/DomainRows.h"

namespace domain::encode {
extern const Row kWholeState;
struct WholeState {
    int32_t state;
};
}  // namespace domain::encode

class CReqEncodeGetWholeState : public CDomainRequest {
public:
    CReqEncodeGetWholeState() : CDomainRequest(domain::encode::kWholeState, &m_whole) {}
    domain::encode::WholeState m_whole{};
};
