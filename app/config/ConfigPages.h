// Registers this library's pages of one device with the shell's device
// list (app/shell/DevicePages.h): the remote configuration menu, the channel
// list and the password page, and the login check that names a failure's
// cause; and lends the login glue its reader of a device's channel names,
// so that each real login brings the names the device gives its channels
// (app/core/GlobalLoginCallback.h). A program that runs the app calls it
// once before the launch.
#pragma once

namespace talvo::app {

void installConfigPages();

}  // namespace talvo::app
