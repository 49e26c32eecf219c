// What the pages of the camera mode that later screens fill show until
// then: their title as a label in the middle of a plain background.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

namespace talvo::platform::ui {
class ViewController;
}

namespace talvo::app {

// Tag of the title label.
inline constexpr int kStandInLabelTag = 990;

void addStandInLabel(platform::ui::ViewController& page);

}  // namespace talvo::app
