// The split-screen requests of a decoder's output channel. The remote object
// "split" stands for the window layout of one output channel (or of one
// composite screen of a monitor wall): it is made for the channel, asked
// whether its tour (the automatic cycling of sources through the windows) is
// enabled and running, told to enable or disable the tour, and destroyed.
//
// The instance and the tour requests are ordinary requests: the caller writes
// session, request id and object id into them (or through SetRequestInfo) and
// reads the new object id or the flag after the exchange. The destroy request
// writes its whole envelope itself and keeps the reply's boolean result.
#pragma once

#include <cstdint>

#include "netsdk/requests/IREQ.h"

// "split.factory.instance" with "params"."channel", or, for a composite
// screen, "split.factory.instanceByCompositeID" with "params"."compositeID"
// (the text is not copied: the caller keeps it alive until the request is
// written). The reply's "result" becomes the object id; 0 fails.
class CReqSplitInstance : public IREQ {
public:
    explicit CReqSplitInstance(int channel);
    explicit CReqSplitInstance(const char* compositeId);
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    int32_t m_channel = 0;
    const char* m_compositeId = nullptr;
};

// "split.destroy": "session", "id", "object", "method" and a null "params".
// A reply whose "result" is true gives 0; false or none goes through
// ParseErrorCode; text that does not parse gives 0x80000015.
class CReqSplitDestroy : public IPDU {
public:
    static constexpr const char* kMethod = "split.destroy";
    void SetRequestInfo(uint32_t session, uint32_t requestId, uint32_t objectId);
    char* Serialize(int& length) override;
    int Deserialize(const char* text, int length) override;

    uint32_t m_session = 0;
    uint32_t m_id = 0;
    uint32_t m_object = 0;
    uint8_t m_result = 0;
};

// "split.enableTour" with "params"."enable".
class CReqSplitEnableTour : public IREQ {
public:
    CReqSplitEnableTour() : IREQ("split.enableTour") {}
    void SetRequestInfo(const tagReqPublicParam& param, bool enable)
    {
        IREQ::SetRequestInfo(param);
        m_enable = enable;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;

    bool m_enable = false;
};

// "split.isTourEnabled": the flag from "params"."enable"; the reply's
// "result" decides whether it was read.
class CReqSplitIsTourEnabled : public IREQ {
public:
    CReqSplitIsTourEnabled() : IREQ("split.isTourEnabled") {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    bool m_enable = false;
};

// "split.isTourStarted": the flag from "params"."started", as above.
class CReqSplitIsTourStarted : public IREQ {
public:
    CReqSplitIsTourStarted() : IREQ("split.isTourStarted") {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    bool m_started = false;
};
