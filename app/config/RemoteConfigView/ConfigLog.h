// The console log of the remote configuration: one line per call on
// standard error. A failed step's line begins with the operation's name and
// a source line number. Tests may watch the lines through a sink.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <functional>
#include <string>

namespace talvo::app {

void configLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Every later line also goes to `sink` (empty: none). Returns the old sink.
using ConfigLogSink = std::function<void(const std::string& line)>;
ConfigLogSink setConfigLogSink(ConfigLogSink sink);

}  // namespace talvo::app
