// Block images of the demo device's configuration that concerns the device
// as a whole: the general block (0), preview (12), encode power (16),
// maintenance (18), the video matrix text (30/1), the strategy texts (42,
// 133), the encode abilities (210/0, 210/1), the version, serial and type
// texts (system information 8, 7, 11) and the video-standards text request.
// Installed by tests on a device whose configuration services are in place:
//     talvo::demo::installDeviceBlockImages(dev, services);
#pragma once

#include <string>

#include "tools/demo-device/DemoConfigServices.h"

namespace talvo::demo {

void installDeviceBlockImages(DemoDevice& device, ConfigServices& services);

// The text the device answers to the video-standards request.
inline constexpr const char* kDemoVideoStandards = "SupportItem:PAL\r\nSupportItem:NTSC\r\n";
// The device's answer to the video-standards request `request` naming
// `items` ("SupportItem:" lines).
std::string videoStandardsAnswer(const std::string& request, const std::string& items);

}  // namespace talvo::demo
