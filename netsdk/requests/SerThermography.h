// The JSON forms of the thermography settings (free serialize/deserialize
// pairs shared by the capability query and the configuration converter's
// "ThermographyOptions"). Texts outside a table read 0; values outside one
// write "". At most 80 regions and 16 options are read or written.
#pragma once

#include "netsdk/include/qxconfigsdk_thermo.h"
#include "netsdk/transport/platform/JsonValue.h"

bool deserialize(const NetSDK::Json::Value& in, tagNET_THERMO_GRAPHY_INFO& out);
bool serialize(const tagNET_THERMO_GRAPHY_INFO& in, NetSDK::Json::Value& out);
bool deserialize(const NetSDK::Json::Value& in, tagNET_THERMO_GRAPHY_OPT_REGION& out);
bool serialize(const tagNET_THERMO_GRAPHY_OPT_REGION& in, NetSDK::Json::Value& out);
namespace Thermography {
bool deserialize(const NetSDK::Json::Value& in, tagCFG_THERMO_AUTO_GAIN& out);
bool serialize(const tagCFG_THERMO_AUTO_GAIN& in, NetSDK::Json::Value& out);
}  // namespace Thermography
// An array of option objects; false (the record untouched) for a non-array.
bool deserialize(const NetSDK::Json::Value& list, tagCFG_THERMOGRAPHY_INFO& out);
bool serialize(const tagCFG_THERMOGRAPHY_INFO& in, NetSDK::Json::Value& list);
