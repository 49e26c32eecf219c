// One error line of the extended configuration module with its trace code,
// under the module's own source name.
#pragma once
#ifndef TALVO_INSIDE_netsdk_config
#error "netsdk_config keeps this header to itself: include netsdk/config/NumberedConfig.h"
#endif

#include "netsdk/transport/platform/LogManager.h"

#define EXCONFIG_LOG(code, ...)                                  \
    do {                                                         \
        SetBasicInfo("DevConfigEx.cpp", __LINE__, SDKLOG_ERROR); \
        SDKLogTraceOut(static_cast<int>(code), __VA_ARGS__);     \
    } while (0)
