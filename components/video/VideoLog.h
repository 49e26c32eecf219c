// The grid's diagnostics: plain lines on standard output, each ended by one
// line break and flushed at once; `videoPlatformLog` writes a line to the
// platform log (standard error on this platform).
#pragma once
#ifndef TALVO_INSIDE_components_video
#error "components_video keeps this header to itself: include a door of components/video"
#endif

namespace Talvo {
namespace Mobile {
namespace detail {

void videoLine(const char* text);
void videoLinef(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the text as it is (no line break added).
void videoPrint(const char* text);
void videoPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void videoPlatformLog(const char* text);

}  // namespace detail
}  // namespace Mobile
}  // namespace Talvo
