// What this library lends the libraries under it, registered once at
// start-up by whatever builds the app (the app's main, the test programs):
// the camera mode's pages for the shell (the live page, the e-map list,
// the favourites' channel picker, leaving the live module) and a channel's
// live video for the configuration pages' region editor.
#pragma once

namespace talvo::app {

// Main thread, before the app launches; calling it again changes nothing.
void installLivePages();

}  // namespace talvo::app
