// The demo device's storage devices and burners (see DemoStorage.h).
#include "tools/demo-device/DemoStorage.h"

namespace talvo::demo {

// The constructor walks this list, so a name added here is served with a plain result unless the
// loop skips it.
std::vector<std::string> DemoStorage::methods()
{
    return {"devStorage.eject",  "devStorage.load",  "devStorage.formatPatition", "devStorage.setAsHotSpare",
            "DevBurner.close",   "DevBurner.eject",  "BurnerManager.safeEject", "DevBurner.isEjected",
            "DevBurner.getDataCheck", "recordManager.getStateAll", "recordManager.getWholeState", "cluster.getState", "upgrader.check", "upgrader.start", "BurnerManager.getDeviceList",
            "BurnerSessionManager.getSessionNum", "devVideoAnalyse.start", "devVideoAnalyse.stop",
            "rainBrush.moveOnce", "rainBrush.moveContinuously", "rainBrush.stopMove", "BurnerSession.detach",
            "BurnerSession.fileUploadStop", "BurnerSessionManager.detachCase", "DevBurner.fileUploadStop",
            "DevBurner.detach"};
}

// Methods with content get their own handlers first, then the loop at the end gives the remaining
// names a plain result. The handlers hold no reference to this object.
DemoStorage::DemoStorage(DemoDomain& domain)
{
    // The tray is open and the data check half done unless a script says
    // otherwise.
    domain.serve("DevBurner.isEjected", [](DemoDevice&, DemoDevice::ConnId, const JsonRequest& request,
                                           const NetSDK::Json::Value&) {
        return DemoDevice::jsonResult(request, R"({"isEjected":true})");
    });
    domain.serve("DevBurner.getDataCheck", [](DemoDevice&, DemoDevice::ConnId, const JsonRequest& request,
                                              const NetSDK::Json::Value&) {
        return DemoDevice::jsonResult(request, R"({"state":"Checking","Percent":50})");
    });
    // Each handler owns its copy of the params, since it outlives this call; the domain is
    // captured by reference because the helper is used only inside the constructor.
    auto fixed = [&domain](const std::string& method, std::string params) {
        domain.serve(method, [params](DemoDevice&, DemoDevice::ConnId, const JsonRequest& request,
                                      const NetSDK::Json::Value&) { return DemoDevice::jsonResult(request, params); });
    };
    // The position in the array is the channel: index 2 is null, and index 3 has "Main" at 0
    // beside "Extra3" at 5.
    fixed("recordManager.getStateAll",
          R"({"state":[{"Main":{"State":1}},{"Extra2":{"State":1}},null,{"Extra3":{"State":5},"Main":{"State":0}}]})");
    fixed("recordManager.getWholeState", R"({"state":1})");
    fixed("cluster.getState", R"({"states":{"Current":"master"}})");
    fixed("BurnerManager.getDeviceList",
          R"({"list":[{"name":"cdrw0","type":"CDRW","bus":"SATA","totalSpace":4700,"remainSpace":1200}]})");
    fixed("BurnerSessionManager.getSessionNum", R"({"num":3})");
    fixed("upgrader.check", R"({"info":{"State":"Regular","OldVersion":"1.0","NewVersion":"2.0","Progress":35}})");
    for (const std::string& method : methods()) {
        // Skips the names served above, which would otherwise be registered again with a plain
        // result. rfind with position 0 is a prefix test, so a new "recordManager." or "cluster."
        // method is skipped as well and needs a handler of its own. "upgrader.check" is compared
        // whole, which lets "upgrader.start" through to the plain result.
        if (method == "DevBurner.isEjected" || method == "DevBurner.getDataCheck" ||
            method.rfind("recordManager.", 0) == 0 || method.rfind("cluster.", 0) == 0 || method == "upgrader.check" ||
            method == "BurnerManager.getDeviceList" || method == "BurnerSessionManager.getSessionNum")
            continue;
        // No params are passed, so the request's content makes no difference to the outcome.
        domain.serve(method, [](DemoDevice&, DemoDevice::ConnId, const JsonRequest& request,
                                const NetSDK::Json::Value&) { return DemoDevice::jsonResult(request); });
    }
}

}  // namespace talvo::demo
