// The statistics record that each phony-TCP connection embeds: its creation
// time and the figures the connection keeps up to date. Nothing else reads
// them; they are there for a debugger or a memory dump.
#pragma once

#include <cstdint>

namespace Talvo {
namespace Tou {

struct CDebugPtcp {
    CDebugPtcp();

    uint64_t createTime;  // ms of the monotonic clock at construction
    // The 88 bytes of figures, zero at the start.
    uint64_t bytesQueued;    // by send and writev
    uint64_t bytesReceived;  // returned by recv
    uint32_t sendBufferFree;
    uint32_t recvBufferFree;
    uint32_t sndWnd;
    uint32_t srtt;
    uint32_t rxRto;
    uint32_t inFlight;
    uint8_t reserved[48];
};
static_assert(sizeof(CDebugPtcp) == 8 + 88, "creation time and 88 bytes of figures");

}  // namespace Tou
}  // namespace Talvo
