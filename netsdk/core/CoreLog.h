// Logging of the SDK core: one record through the SDK log with the source
// name, level and trace code.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include "netsdk/transport/platform/LogManager.h"

#define CORE_LOG(source, level, code, ...)                    \
    do {                                                      \
        SetBasicInfo(source, __LINE__, level);                \
        SDKLogTraceOut(static_cast<int>(code), __VA_ARGS__);  \
    } while (0)
