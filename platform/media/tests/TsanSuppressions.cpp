// Under ThreadSanitizer: Mesa is not instrumented, so llvmpipe's rasteriser
// threads and the locks it destroys with a context look like races once
// one process has made several contexts. Reports with a frame in Mesa's
// driver are left out; the drawable layer's own state is kept under its
// lock.
#include "tools/testsupport/Sanitizers.h"

#if defined(TALVO_TEST_UNDER_TSAN)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\n";
}
#endif
