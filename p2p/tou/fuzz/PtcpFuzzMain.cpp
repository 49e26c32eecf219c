// libFuzzer entry points: one program per target.
#include "p2p/tou/fuzz/PtcpFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#if defined(PTCP_FUZZ_TARGET_segment)
    return PtcpSegmentFuzzOneInput(data, size);
#else
    return ReceiverBufferFuzzOneInput(data, size);
#endif
}
