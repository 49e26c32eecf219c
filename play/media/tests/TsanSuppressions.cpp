// Under ThreadSanitizer: the system's libavcodec, libavutil and Mesa are not
// instrumented, so their own atomics (buffer reference counts, frame-thread
// states, llvmpipe's rasteriser threads) look like races. Reports with a
// frame in those libraries are left out; our code that they call back
// (buffer releases) synchronises with a mutex and atomics of its own.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libavutil.so\n"
           "race:libavcodec.so\n"
           "race:swrast_dri.so\n";
}
#endif
