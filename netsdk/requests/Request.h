// Base of the stateful request classes (configuration and listening requests):
// they keep their last request text and a lock of their own.
#pragma once

#include "netsdk/include/qxnetsdk_events.h"
#include "netsdk/requests/IREQ.h"
#include "netsdk/transport/platform/SdkBase.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class CRequest : public IPDU {
public:
    CRequest() = default;
    ~CRequest() override = default;

    int GetRespondTpye() override { return m_respondTypeEx; }
    void SetRequestInfo(const tagReqPublicParam& header)
    {
        m_objectId = header.nObjectID;
        m_sessionId = header.nSessionID;
        m_requestIdBase = header.nRequestID;
    }
    // Frees the payload that the event decoder attached to a record of the
    // video-diagnosis result (290) or traffic-flow statistics (281) event,
    // with what it owns, and clears the pointer; other codes and a null record
    // are left alone.
    virtual void DelEventData(__EVENT_DATA* data);

    // value = the first length bytes of text (up to a NUL) as a JSON string.
    static void packetAssicToUtf8Jason(NetSDK::Json::Value& value, const char* text, int length);
    // Copies at most size - 1 bytes of value's text and a NUL into buffer;
    // nothing for a null value. Returns 0.
    static int parseUtf8JasonToAssic(const NetSDK::Json::Value& value, char* buffer, int size);

    int m_value1 = -1;
    int m_respondTypeEx = -1;
    int m_value2 = -1;
    std::list<std::vector<uint8_t>> m_items;
    QXMutex m_mutex;
    uint32_t m_sessionId = 0;
    uint32_t m_objectId = 0;
    uint32_t m_value3 = 0;
    std::string m_text;
};
