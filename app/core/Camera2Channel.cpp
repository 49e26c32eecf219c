/*
 * Finds the app channel behind a live camera by matching its login device id, then turning its
 * channel number into the app's numbering.
 */
#include "app/core/Camera2Channel.h"

#include "app/core/Models.h"
#include "app/core/QXConfigration.h"
#include "components/player/PlatformCamera.h"

namespace talvo::app {

std::shared_ptr<QXChannel> Camera2Channel::camera2channel(const Talvo::Mobile::Camera* camera)
{
    const auto* direct = dynamic_cast<const Talvo::Mobile::DirectBaseCamera*>(camera);
    if (!direct) return nullptr;
    const std::string& id = direct->loginDeviceInfo.strDeviceID;
    for (const auto& device : QXConfigration::shareInstance().pDevicesArray_) {
        if (!device || device->m_szUUID != id) continue;
        int channel = direct->channel;
        if (direct->streamType == 7 || direct->streamType == 10) {
            const int group = direct->streamType == 7 ? 4 : 16;
            // For type 7 and channel -8, -8 / 4 is -2, so the result is 2 - 1 = 1.
            channel = -(channel / group) - 1;
        }
        return device->channelWithID(channel);
    }
    return nullptr;
}

bool Camera2Channel::isZeroCamera(const Talvo::Mobile::Camera* camera)
{
    const auto channel = camera2channel(camera);
    // A camera that leads to no channel answers false.
    return channel && channel->m_nZeroChannelSize >= 1;
}

}  // namespace talvo::app
