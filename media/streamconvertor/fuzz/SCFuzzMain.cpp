/*
 * Hands libFuzzer's input unchanged to the shared body SCFuzzOneInput.
 */
#include <cstddef>
#include <cstdint>

#include "media/streamconvertor/fuzz/SCFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return SCFuzzOneInput(data, size);
}
