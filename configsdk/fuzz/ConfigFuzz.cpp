// libFuzzer program over both entry points; the body is shared with the
// corpus replay test (ConfigFuzzBody.h).
#include "configsdk/fuzz/ConfigFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return ConfigSdk::ConfigFuzzOne(data, size);
}
