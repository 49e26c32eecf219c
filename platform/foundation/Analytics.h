// Usage analytics as a recorder: every call the app makes is kept in memory
// and, when a file is set, appended to it as one JSON line
// ({"call": ..., "time": ..., "args": ...}).
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace talvo::platform::foundation {

class Analytics {
public:
    struct Record {
        std::string call;
        Value args;  // a dictionary
        Date time;   // platform clock
    };

    static void setLogLevel(int level);
    static void setCrashReportEnabled(bool enabled);
    static void start(const std::string& appKey);
    static bool isStarted();
    static void event(const std::string& name, const Value& attributes = Value());
    static void beginEvent(const std::string& name);
    static void endEvent(const std::string& name, const Value& parameters = Value());

    // Driver and tests.
    static std::vector<Record> records();
    static void setJsonLinesFile(const std::string& path);
    static void clear();
};

}  // namespace talvo::platform::foundation
