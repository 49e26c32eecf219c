// What this library lends the shell under it, registered once at start-up by
// whatever builds the app (the app's main, the test programs): the
// door-station root page, handing it an answered call, the door station's
// store opened at launch and the door push intake.
#pragma once

namespace talvo::app {

// Main thread, before the app launches; calling it again changes nothing.
void installDoorMode();

}  // namespace talvo::app
