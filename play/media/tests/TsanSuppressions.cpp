// Under ThreadSanitizer: the system's libavcodec, libavutil and Mesa are not
// instrumented, so their own atomics (buffer reference counts, frame-thread
// states, llvmpipe's rasteriser threads) look like races. Reports with a
// frame in those libraries are left out; our code that they call back
// (buffer releases) synchronises with a mutex and atomics of its own.
#include "tools/testsupport/Sanitizers.h"

#if defined(TALVO_TEST_UNDER_TSAN)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libavutil.so\n"
           "race:libavcodec.so\n"
           "race:swrast_dri.so\n"
           // The C library's time-zone set-up (run by every mktime) takes a
           // lock of its own that ThreadSanitizer does not see.
           "race:tzset_internal\n";
}
#endif
