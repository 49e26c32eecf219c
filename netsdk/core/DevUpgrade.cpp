/*
 * Reads the state of a device's firmware upgrade or starts one. GetUpgradeState and StartUpgrade
 * follow one path: check that the device lists the method, create the remote object, exchange a
 * single request on it, destroy it and return that exchange's result. No object id is kept between
 * calls, so two calls share nothing but the manager pointer.
 */
#include "netsdk/core/DevUpgrade.h"

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/requests/ReqUpgrade.h"

namespace {

const char* const kSource = "DevUpgrade";
int code(uint32_t c) { return static_cast<int>(c); }
// Covers an exchange that reports success and still leaves the object id at 0.
constexpr uint32_t kNoUpgrader = 0x90090004u;

}  // namespace

int CDevUpgrade::devUpgradeInstance(afk_device_s* device, unsigned& objectId, int waitMs)
{
    if (device == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid params");
        return code(NET_INVALID_HANDLE);
    }
    CReqUpgradeInstance instance;
    // The request logs and answers 0x90090004 when the device gives no object.
    const int r = qxcore::ObjectExchange(device, instance, 0, waitMs);
    if (r < 0) return r;
    if (instance.m_object == 0) return code(kNoUpgrader);
    // Written on success alone; after a failure the caller's variable keeps its old value.
    objectId = instance.m_object;
    return 0;
}

int CDevUpgrade::devUpgradeDestroy(afk_device_s* device, unsigned objectId, int waitMs)
{
    if (device == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid params");
        return code(NET_INVALID_HANDLE);
    }
    CReqUpgradeInstanceDestroy destroy;
    return qxcore::ObjectExchange(device, destroy, objectId, waitMs);
}

int CDevUpgrade::GetUpgradeState(afk_device_s* device, tagQXDEV_UPGRADE_STATE_INFO* state, int waitMs)
{
    if (device == nullptr || state == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid params");
        return code(NET_ILLEGAL_PARAM);
    }
    // Asked before the object is made, so a refusal here leaves nothing to destroy. waitMs is
    // handed whole to each later step too, so the call as a whole can last longer than waitMs.
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, domain::upgrade::kCheck.method, waitMs))
        return code(NET_UNSUPPORTED);
    unsigned object = 0;
    const int made = devUpgradeInstance(device, object, waitMs);
    if (made < 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Failed to get device's upgrade instance!");
        return made;
    }
    ReqUpgradeCheck check;
    const int r = qxcore::ObjectExchange(device, check, object, waitMs);
    // On a failed exchange the caller's structure is left untouched.
    if (r < 0) CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Failed to get device's upgrade state!");
    else check.GetUpgradeState(state);
    // The result of the destroy is dropped, so r still tells how the state request went.
    devUpgradeDestroy(device, object, waitMs);
    return r;
}

int CDevUpgrade::StartUpgrade(afk_device_s* device, int waitMs)
{
    if (device == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid params");
        return code(NET_ILLEGAL_PARAM);
    }
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, domain::upgrade::kStart.method, waitMs)) return -1;
    unsigned object = 0;
    const int made = devUpgradeInstance(device, object, waitMs);
    if (made < 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Failed to get device's upgrade instance!");
        return made;
    }
    CReqUpgradeStart start;
    const int r = qxcore::ObjectExchange(device, start, object, waitMs);
    if (r < 0) CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Failed to upgrade device.");
    // Reached after a failed start as well; from the creation onwards there is no earlier return
    // that would leave the object on the device.
    devUpgradeDestroy(device, object, waitMs);
    return r;
}
