// The device-state dispatcher's inside: one call's arguments, and the
// handlers of the states that the module builds from its own queries.
#pragma once
#ifndef TALVO_INSIDE_netsdk_config
#error "netsdk_config keeps this header to itself: include netsdk/config/DevConfig.h"
#endif

#include <cstdint>

#include "netsdk/config/DevConfig.h"

namespace devstate {

// One QueryDevState call as the handlers see it; `entry` is the value the
// returned-length variable held on entry (types 12 and 23 send it).
struct Call {
    CDevConfig& config;
    IDevConfigHost& host;
    afk_device_s* device;
    int type;
    char* buffer;
    int length;
    int* returned;
    int entry;
    int waitMs;
    int extra;
};

using Handler = int (*)(Call& call);

// States built from system-information, configuration and test queries.
int DiskStates(Call& call);
int TalkFormats(Call& call);
int SystemInfo12(Call& call);
int SystemInfo16(Call& call);
int SoftwareVersion(Call& call);
int EncodeCaps(Call& call);
int SystemInfo37(Call& call);

}  // namespace devstate
