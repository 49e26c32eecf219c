// libFuzzer entry point over the stream parser.
#include "media/streamparser/fuzz/SPFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return SPFuzzOneInput(data, size);
}
