#include "app/shell/AppInfo.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/PropertyList.h"

namespace talvo::app {

namespace fd = platform::foundation;

AppInfo AppInfo::shareInstance()
{
    AppInfo info;
    auto path = fd::Bundle::main().pathForResource("AppInfo", "plist");
    if (!path) return info;
    auto bytes = fd::readFileBytes(*path);
    if (!bytes) return info;
    auto root = fd::readPropertyList(*bytes);
    if (!root) return info;
    const fd::Value& section = (*root)["Analytics"];
    if (!section.isDictionary()) return info;
    if (section["session"].isString()) info.m_session = *section["session"].string();
    const fd::Value& enable = section["enable"];
    info.m_enable = enable.isNumber() ? enable.boolValue() : (enable.isString() && enable.stringValue() == "YES");
    return info;
}

std::optional<std::string> QXAppVersionChecker::getLocalAppVersion()
{
    fd::Value version = fd::Bundle::main().objectForInfoDictionaryKey("CFBundleShortVersionString");
    if (!version.isString()) return std::nullopt;
    return *version.string();
}

}  // namespace talvo::app
