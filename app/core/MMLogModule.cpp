/*
 * Points the global mobile log at its file and switches its level between 5 and 0.
 */
#include "app/core/MMLogModule.h"

#include "app/core/QXFolderPath.h"
#include "base/Log/MobileLog.h"
#include "platform/foundation/FileManager.h"

namespace talvo::app {

namespace {
constexpr int kMobileLogMaxSize = 10485760;
constexpr int kMobileLogRollOver = 1;
}  // namespace

// Shares its name with the global function, so the call below needs the leading ::.
void MMLogModule::setMobileLogFile()
{
    std::string path = platform::foundation::appendingPathComponent(QXFolderPath::supportFolder(), "mobileLog.txt");
    ::setMobileLogFile(path.c_str(), kMobileLogMaxSize, kMobileLogRollOver);
}

void MMLogModule::enableLog(bool enable)
{
    setMobileLogLevel(enable ? 5 : 0, "");
}

}  // namespace talvo::app
