// From a live camera of the grid back to the app's channel, and whether a
// camera shows a multi-picture (zero-channel) stream.
#pragma once

#include <memory>

namespace Talvo::Mobile {
class Camera;
}

namespace talvo::app {

class QXChannel;

class Camera2Channel {
public:
    // The channel of the camera's device (found by the device id of its login
    // description in the settings store's list) with the camera's channel
    // number; a multi-picture stream (type 7: groups of 4, type 10: groups of
    // 16) carries -(group x (n + 1)) and maps back to multi-picture channel
    // -(channel / group) - 1. nullptr for no camera, a camera without a login
    // description, a device no longer listed or a channel it lacks. Main
    // thread.
    static std::shared_ptr<QXChannel> camera2channel(const Talvo::Mobile::Camera* camera);
    // Whether the camera's channel is a multi-picture channel.
    static bool isZeroCamera(const Talvo::Mobile::Camera* camera);
};

}  // namespace talvo::app
