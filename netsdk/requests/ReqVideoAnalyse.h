// The video analysis of a channel ("devVideoAnalyse": start and stop on the
// channel's object, "result" must be true; the caller writes session,
// request id and object id) and the rain brush ("rainBrush": one move,
// continuous moves at an interval, stop; no remote object; SetRequestInfo).
#pragma once

#include <cstddef>

#include "netsdk/include/qxnetsdk_control.h"
#include "netsdk/requests/DomainRows.h"
#include "netsdk/requests/ParamConvert.h"

namespace domain::analyse {
extern const Row kStart;
extern const Row kStop;
extern const Row kMoveOnce;
extern const Row kMoveContinuously;
extern const Row kStopMove;
}  // namespace domain::analyse

// The channel of a start or stop record, by both sides' dwSize.
template <typename Record>
void ConvertAnalyseChannel(const Record* src, Record* dst)
{
    static constexpr ParamConvert::Member kMembers[] = {ParamConvert::block(offsetof(Record, nChannel), 4)};
    ParamConvert::Convert(src, dst, kMembers);
}

class CReqVideoAnalyseStart : public CDomainRequest {
public:
    CReqVideoAnalyseStart() : CDomainRequest(domain::analyse::kStart, nullptr) {}
    static void InterfaceParamConvert(const tagNET_CTRL_START_VIDEO_ANALYSE* src, tagNET_CTRL_START_VIDEO_ANALYSE* dst)
    {
        ConvertAnalyseChannel(src, dst);
    }
};

class CReqVideoAnalyseStop : public CDomainRequest {
public:
    CReqVideoAnalyseStop() : CDomainRequest(domain::analyse::kStop, nullptr) {}
    static void InterfaceParamConvert(const tagNET_CTRL_STOP_VIDEO_ANALYSE* src, tagNET_CTRL_STOP_VIDEO_ANALYSE* dst)
    {
        ConvertAnalyseChannel(src, dst);
    }
};

// A rain-brush request: the caller's converted record (not a copy; it must
// outlive the call) is what it writes. Without a record the move-once and
// stop requests write no "params"; the continuous move builds no text.
template <typename Record, bool NeedsRecord>
class CReqRainBrushRequest : public CDomainRequest {
public:
    explicit CReqRainBrushRequest(const domain::Row& row) : CDomainRequest(row, nullptr) {}
    void SetRequestInfo(const tagReqPublicParam& param, const Record* in)
    {
        IREQ::SetRequestInfo(param);
        m_in = in;
        setRecord(const_cast<Record*>(in));
    }
    bool OnSerialize(NetSDK::Json::Value& root) override
    {
        if (m_in == nullptr) return !NeedsRecord;
        return CDomainRequest::OnSerialize(root);
    }
    // Versioned copy of the record (its members by both sides' dwSize).
    static void InterfaceParamConvert(const Record* src, Record* dst)
    {
        if constexpr (requires { src->nInterval; }) {
            static constexpr ParamConvert::Member kMembers[] = {ParamConvert::block(offsetof(Record, nChannel), 4),
                                                                ParamConvert::block(offsetof(Record, nInterval), 4)};
            ParamConvert::Convert(src, dst, kMembers);
        } else {
            ConvertAnalyseChannel(src, dst);
        }
    }

private:
    const Record* m_in = nullptr;
};

class CReqRainBrushMoveOnce : public CReqRainBrushRequest<tagNET_CTRL_RAINBRUSH_MOVEONCE, false> {
public:
    CReqRainBrushMoveOnce() : CReqRainBrushRequest(domain::analyse::kMoveOnce) {}
};

class CReqRainBrushMoveContinuously : public CReqRainBrushRequest<tagNET_CTRL_RAINBRUSH_MOVECONTINUOUSLY, true> {
public:
    CReqRainBrushMoveContinuously() : CReqRainBrushRequest(domain::analyse::kMoveContinuously) {}
};

class CReqRainBrushStopMove : public CReqRainBrushRequest<tagNET_CTRL_RAINBRUSH_STOPMOVE, false> {
public:
    CReqRainBrushStopMove() : CReqRainBrushRequest(domain::analyse::kStopMove) {}
};
