// The switch of the mobile log: its file in the support folder and whether
// it writes.
#pragma once

namespace talvo::app {

class MMLogModule {
public:
    // The mobile log writes to "mobileLog.txt" in the support folder (rolling
    // over between its two files at 10 MiB).
    static void setMobileLogFile();
    // Every level on (YES) or none (NO).
    static void enableLog(bool enable);
};

}  // namespace talvo::app
