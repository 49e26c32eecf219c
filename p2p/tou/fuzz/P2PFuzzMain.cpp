// libFuzzer entry points of the P2P server protocol: one program per target.
#include "p2p/tou/fuzz/P2PFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#if defined(P2P_FUZZ_TARGET_phttp)
    return PHttpParseFuzzOneInput(data, size);
#else
    return KvmFuzzOneInput(data, size);
#endif
}
