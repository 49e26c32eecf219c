// libFuzzer entry point of the STUN parser target.
#include "p2p/nattraver/fuzz/StunFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return StunParseFuzzOneInput(data, size); }
