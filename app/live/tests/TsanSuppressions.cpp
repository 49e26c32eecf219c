// Under ThreadSanitizer: the system's libavcodec, libavutil and Mesa (its
// llvmpipe rasteriser in libLLVM) are not instrumented, so their own atomics
// look like races; reports with a frame in those libraries are left out.
//
// The C library's time-zone set-up (run by every mktime) takes a lock of its
// own that ThreadSanitizer does not see.

#include "tools/testsupport/Sanitizers.h"

#if defined(TALVO_TEST_UNDER_TSAN)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libavutil.so\n"
           "race:libavcodec.so\n"
           "race:swrast_dri.so\n"
           "race:libLLVM\n"
           "race:tzset_internal\n";
}
#endif
