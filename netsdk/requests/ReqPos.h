// The request that ends a POS trade-data subscription: "POS.detachData" with
// "params"."proc" = the request's session id exclusive-or its request id.
#pragma once

#include "netsdk/requests/DomainRows.h"

namespace domain::pos {
extern const Row kDetachData;
}  // namespace domain::pos

class CReqPosTradeDetach : public CDomainRequest {
public:
    CReqPosTradeDetach() : CDomainRequest(domain::pos::kDetachData, nullptr) {}
};
