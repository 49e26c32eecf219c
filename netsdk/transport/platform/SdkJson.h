// The SDK's JSON value type, NetSDK::Json: our lenient layer over jsoncpp
// (see JsonValue.h for its rules).
#pragma once

#include "netsdk/transport/platform/JsonValue.h"
