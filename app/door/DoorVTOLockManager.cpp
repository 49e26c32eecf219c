/*
 * Sends the door-open command from a task that gets the device's login handle, then shows one of
 * two tips. The caller gets no result.
 */
#include "app/door/DoorVTOLockManager.h"

#include "app/core/Models.h"
#include "app/core/TaskManager.h"
#include "app/door/DoorTip.h"
#include "base/Log/MobileLog.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_vtp.h"
#include "app/door/DoorVTOHelper.h"

namespace talvo::app {

void DoorVTOLockManager::tryVTOOpenAction(const std::shared_ptr<DoorDevice>& device, int32_t channel)
{
    // Without a device nothing is started and no tip appears.
    if (!device) return;
    TaskManager::dealTaskByHandle(
        device, true,
        [channel](LoginHandle* handle, void*) {
            tagNET_CTRL_ACCESS_OPEN open{};
            open.dwSize = sizeof open;
            open.nChannelID = channel;
            open.szTargetID = nullptr;
            // A null handle is passed on as login 0 instead of being dereferenced.
            if (CLIENT_ControlDevice(handle ? handle->handle : 0, NET_CTRL_ACCESS_OPEN, &open,
                                     DoorVTOHelper::kOpenDoorWaitMs)) {
                doorTip("open_door_success");
                return;
            }
            // Read straight after the failure, before another SDK call can replace the error.
            const uint32_t error = CLIENT_GetLastError();
            MobileLogPrintFull(nullptr, 0, nullptr, Talvo::Mobile::LOG_LEVEL_ERROR, "DoorVTOLockManager",
                               "%s %d CLIENT_ControlDevice failed, error:%x", __FUNCTION__, __LINE__, error);
            doorTip("open_door_failed");
        },
        nullptr);
}

}  // namespace talvo::app
