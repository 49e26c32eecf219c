// The JSON forms of the radiometric configurations (free serialize /
// deserialize pairs for the configuration converter). The list readers
// return false, the record untouched, for a value that is not an array;
// every list stops at its record's capacity (512 rules of 64 points and 64
// alarms, 64 statistics) and keeps the capped count.
#pragma once

#include "netsdk/include/qxconfigsdk_radiometry.h"
#include "netsdk/transport/platform/JsonValue.h"

bool deserialize(const NetSDK::Json::Value& rules, tagCFG_RADIOMETRY_RULE_INFO& out);
bool serialize(const tagCFG_RADIOMETRY_RULE_INFO& in, NetSDK::Json::Value& rules);
bool deserialize(const NetSDK::Json::Value& list, tagCFG_TEMP_STATISTICS_INFO& out);
bool serialize(const tagCFG_TEMP_STATISTICS_INFO& in, NetSDK::Json::Value& list);
bool deserialize(const NetSDK::Json::Value& object, tagCFG_THERMOMETRY_INFO& out);
bool serialize(const tagCFG_THERMOMETRY_INFO& in, NetSDK::Json::Value& object);
