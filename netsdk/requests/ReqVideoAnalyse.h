// The video analysis of a channel ("devVideoAnalyse": start and stop on the
// channel's object, "result" must be true) and the rain brush ("rainBrush":
// one move, continuous moves at an interval, stop; no remote object). The
// caller writes session, request id and object id into each request.
#pragma once

#include "netsdk/include/qxnetsdk_control.h"
#include "netsdk/requests/DomainRows.h"

namespace domain::analyse {
extern const Row kStart;
extern const Row kStop;
extern const Row kMoveOnce;
extern const Row kMoveContinuously;
extern const Row kStopMove;
}  // namespace domain::analyse

class CReqVideoAnalyseStart : public CDomainRequest {
public:
    CReqVideoAnalyseStart() : CDomainRequest(domain::analyse::kStart, nullptr) {}
};

class CReqVideoAnalyseStop : public CDomainRequest {
public:
    CReqVideoAnalyseStop() : CDomainRequest(domain::analyse::kStop, nullptr) {}
};

// The rain-brush requests work on a versioned copy of the caller's record
// made here (members the caller's size does not cover are 0).
class CReqRainBrush : public CDomainRequest {
public:
    // `row` one of kMoveOnce, kMoveContinuously, kStopMove; `in` the caller's
    // record (its dwSize counts).
    CReqRainBrush(const domain::Row& row, const void* in);

private:
    tagNET_CTRL_RAINBRUSH_MOVECONTINUOUSLY m_copy{};
};
