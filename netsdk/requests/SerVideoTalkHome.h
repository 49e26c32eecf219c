// The JSON forms of "TSPoint" and "VTHNumberInfo", one pair of free
// functions each (the configuration converter's parse and packet paths).
// All return true.
#pragma once

#include "netsdk/include/qxconfigsdk_vth.h"
#include "netsdk/transport/platform/JsonValue.h"

// "Display" and "Screen": six unsigned numbers x0, y0, x1, y1, x2, y2; a
// member without exactly six entries leaves its points as they were.
bool deserialize(const NetSDK::Json::Value& in, tagCFG_TSPOINT_INFO& out);
bool serialize(const tagCFG_TSPOINT_INFO& in, NetSDK::Json::Value& out);
// Numbers as texts; "Type" "Main"/"Sub" and "AppType" "Common"/"Manager"
// (exact, else 0 / ""); the main unit's numbers and address only for a sub
// unit.
bool deserialize(const NetSDK::Json::Value& in, tagCFG_VTH_NUMBER_INFO& out);
bool serialize(const tagCFG_VTH_NUMBER_INFO& in, NetSDK::Json::Value& out);
