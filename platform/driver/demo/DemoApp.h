// A small demo app for the console and the driver's tests: a navigation
// screen with a list that leads to a settings page (switch, hidden-entry
// field limited to 31 bytes, slider, segmented control), an alert with a
// text field, an action sheet, a help page in a web view and the album
// picker.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Application.h"

namespace talvo::platform::driver::demo {

// Writes the demo's bundle files (Info.plist, strings, help pages) into the
// folder.
void writeDemoBundle(const std::string& bundlePath);

std::shared_ptr<foundation::ApplicationDelegate> makeDemoApp();

}  // namespace talvo::platform::driver::demo
