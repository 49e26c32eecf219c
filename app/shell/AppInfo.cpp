/*
 * Reads settings from the main bundle as optional values or plain booleans. The property list is
 * loaded into a value object first, and the analytics readers then look only at that copy, so a
 * missing file or a wrong type ends in "nothing" or false.
 */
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
    // Each failed step returns the object with its value still unset, which the readers take as no
    // analytics section.
    if (!path) return info;
    auto bytes = fd::readFileBytes(*path);
    if (!bytes) return info;
    auto root = fd::readPropertyList(*bytes);
    if (root) info.appInfo = std::move(*root);
    return info;
}

std::optional<std::string> AppInfo::analyticsSession() const
{
    const fd::Value& section = appInfo["Analytics"];
    if (!section.isDictionary() || !section["session"].isString()) return std::nullopt;
    return *section["session"].string();
}

bool AppInfo::analyticsEnable() const
{
    const fd::Value& section = appInfo["Analytics"];
    if (!section.isDictionary()) return false;
    const fd::Value& enable = section["enable"];
    // A string counts only when it is exactly "YES"; "yes" or "1" as text gives false.
    return enable.isNumber() ? enable.boolValue() : (enable.isString() && enable.stringValue() == "YES");
}

std::optional<std::string> QXAppVersionChecker::getLocalAppVersion()
{
    fd::Value version = fd::Bundle::main().objectForInfoDictionaryKey("CFBundleShortVersionString");
    if (!version.isString()) return std::nullopt;
    return *version.string();
}

}  // namespace talvo::app
