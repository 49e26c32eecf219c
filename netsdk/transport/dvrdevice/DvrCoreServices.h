// What the device engine uses of the network SDK core, declared narrowly so
// that the core (or a test) supplies it.
//
// At login the core hands the engine two callbacks (afk_disconnect_callback,
// afk_event_callback, DvrInterface.h) and its manager object as user data.
// The login also reads two values of the core's network parameters from that
// user data; the core installs the reader below. Without user data, or
// without a reader, the login uses 60 seconds and 10 seconds.
#pragma once

#include <cstdint>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

// Reads the disconnect-detect time and the keep-alive interval (seconds) that
// the core keeps for the manager object `userData`. False: use the defaults.
using DvrKeepAliveReader = bool (*)(void* userData, uint8_t* detectTimeS, uint8_t* intervalS);
void SetDvrKeepAliveReader(DvrKeepAliveReader reader);
DvrKeepAliveReader GetDvrKeepAliveReader();
