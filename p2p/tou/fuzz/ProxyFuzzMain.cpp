// libFuzzer entry points of the proxy client: one program per target.
#include "p2p/tou/fuzz/ProxyFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#if defined(PROXY_FUZZ_TARGET_tou)
    return TouFuzzOneInput(data, size);
#else
    return CandidatesFuzzOneInput(data, size);
#endif
}
