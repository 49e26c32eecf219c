// libFuzzer entry point over the fisheye library.
#include "fisheye/fuzz/FisheyeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FisheyeFuzzOneInput(data, size);
}
