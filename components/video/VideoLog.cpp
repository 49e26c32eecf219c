/*
 * Writes diagnostic text to the standard streams; the printf-style functions format into a fixed
 * stack buffer and pass the result to their plain counterparts, which flush on every call.
 */
#include "components/video/VideoLog.h"

#include <cstdarg>
#include <cstdio>

namespace Talvo {
namespace Mobile {
namespace detail {

void videoLine(const char* text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void videoLinef(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut to leave room for the terminator; videoLine still adds the
    // line break.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    videoLine(buffer);
}

void videoPrint(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void videoPrintf(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    videoPrint(buffer);
}

void videoPlatformLog(const char* text)
{
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace detail
}  // namespace Mobile
}  // namespace Talvo
