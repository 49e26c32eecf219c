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
#include <string>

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

// "split.detachTour": ends a tour subscription; "params"."proc" is the
// request's own session id.
class CReqSplitDetachTour : public IREQ {
public:
    CReqSplitDetachTour() : IREQ("split.detachTour") {}
    bool OnSerialize(NetSDK::Json::Value& root) override;
};

// --- the split family's words --------------------------------------------------
// Each converter pair reads and writes one word table.

// Split modes: the base of a kind ("Split" 0, "PIP" 1000, "Free" 2000,
// "CompositeSplit" 3000) plus a window count.
class CReqSplitGetMode {
public:
    // The kind whose text starts `text` (letter case counts), plus the
    // number after it (no digits: 0); 1 for a text of no kind.
    static int ConvertSplitModeToInt(const std::string& text);
    // The kind's text, followed by the mode less the base when it is not 0;
    // the empty text for a negative mode.
    static std::string ConvertSplitModeToString(int mode);
};

// Stream types -1 "Auto", 0 "Main", 1 to 3 "Extra1" to "Extra3", 4 "@",
// 5 "Preview" (exact letter case).
class CReqSplitGetSource {
public:
    // A text not in the table gives 0.
    static int ConvertStreamTypeToInt(const std::string& text);
    // A number outside -1 to 5 gives "Auto".
    static std::string ConvertStreamTypeToString(int type);
};

// Definitions (1 "High", 0 anything else) and protocol types (0 "Talvo2",
// 1 "Talvo3", 2 "Onvif", 3 "VNC", any other name 100 plus the camera
// vendor's number).
class CReqSplitSetSource {
public:
    static int ConvertDefinitionToInt(const std::string& text);
    static int ConvertProtocolTypeToInt(const std::string& text);
};
