extern "C" {
#include <libavutil/log.h>
}

#include <cstddef>
#include <cstdint>

#include "play/media/DecoderMessage.h"
#include "play/media/fuzz/MediaFuzz.h"

// libFuzzer calls this once before the first input, so both settings are in place before any frame
// reaches a decoder.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_log_set_level(AV_LOG_QUIET);  // broken streams are the point here
    Talvo::Play::SetDecoderMessages(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return PlayMediaFuzzOneInput(data, size);
}
