// Logging of the device engine: one record through the SDK log, naming the
// source file the way the log readers expect ("qxdevprob", "dvrdevice", ...).
#pragma once

#include "netsdk/transport/platform/LogManager.h"

#define DVR_LOG(source, level, code, ...)                           \
    do {                                                            \
        SetBasicInfo(source, __LINE__, level);                      \
        SDKLogTraceOut(static_cast<int>(code), __VA_ARGS__);        \
    } while (0)
