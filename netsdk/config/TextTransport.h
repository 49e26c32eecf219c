// How the text-protocol configurations reach a device: the device layer's
// text exchanges, handed in by the owner of the configuration modules.
#pragma once

#include <functional>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

// A query with its reply text, and a setup (0, 1 when the device restarts,
// or a negative SDK code).
struct TextConfigTransport {
    std::function<int(afk_device_s*, TextRequest, void* param, char* reply, int size, int* returned, int waitMs)> query;
    std::function<int(afk_device_s*, TextRequest, void* param, int waitMs)> setup;
};
