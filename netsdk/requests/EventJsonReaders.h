// Small JSON member readers of the event decoder, on top of the shared field
// helpers of JsonParser.h. None of them throws or keeps state.
#pragma once
#ifndef TALVO_INSIDE_netsdk_requests
#error "netsdk_requests keeps this header to itself: include netsdk/requests/JsonFields.h or JsonParser.h"
#endif

#include <cstdint>
#include <string>

#include "netsdk/include/qxnetsdk_events.h"
#include "netsdk/requests/JsonParser.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace NetSdkEvents {
namespace Json = NetSDK::Json;

// A member counts as present when it is not null.
inline bool present(const Json::Value& v)
{
    return !v.isNull();
}
// Exact kinds (the SDK's value also calls null an array or an object).
inline bool isArrayValue(const Json::Value& v)
{
    return v.type() == Json::arrayValue;
}
inline bool isTextValue(const Json::Value& v)
{
    return v.type() == Json::stringValue;
}

// Member by a dotted path ("Count.Normal"); the null value when missing.
const Json::Value& member(const Json::Value& v, const char* path);

// Unsigned when the value is an unsigned integer, else signed when a signed
// integer, else 0.
int32_t readIndex(const Json::Value& v);

// The text of a value (empty for non-texts).
std::string textOf(const Json::Value& v);

// UTC seconds broken down in UTC.
NET_TIME_EX timeFromUtcSeconds(int64_t seconds);
NET_TIME netTimeOf(const NET_TIME_EX& t);

// Fills a traffic list record in place (texts, times, vehicle and plate
// names).
void readTrafficListRecord(const Json::Value& record, tagNET_TRAFFIC_LIST_RECORD& out);

}  // namespace NetSdkEvents
