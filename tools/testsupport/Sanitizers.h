// Which sanitizer a test program was built with, for GCC and clang alike
// (GCC says so with __SANITIZE_THREAD__, clang with __has_feature).
#pragma once

#if defined(__SANITIZE_THREAD__)
#define TALVO_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TALVO_TEST_UNDER_TSAN 1
#endif
#endif
