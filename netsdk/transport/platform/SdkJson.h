// The SDK's JSON value type. For now it is the system's jsoncpp, reached only
// through this header as NetSDK::Json so that the type can change in one place.
#pragma once

#include <json/json.h>

namespace NetSDK {
namespace Json = ::Json;
}  // namespace NetSDK
