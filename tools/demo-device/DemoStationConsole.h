// The demo device program's console as a door station (with --push-folder):
// one command a line on its standard input.
//     ring CALLID [CHANNEL]   the payload of an unanswered call for every
//                             subscribed phone, and the call "Calling"
//     hangup CALLID           the station ends the call: "Idle", pushed to
//                             every call-state subscriber
// Each command answers one line.
#pragma once
#ifndef TALVO_INSIDE_demo_device
#error "demo_device keeps this header to itself: include a door of tools/demo-device"
#endif

#include <string>

namespace talvo::demo {

class DemoPush;
class DemoVideoTalk;

class DemoStationConsole {
public:
    DemoStationConsole(DemoPush& push, DemoVideoTalk& phone) : m_push(push), m_phone(phone) {}
    // The answer to one command line.
    std::string execute(const std::string& line);

private:
    DemoPush& m_push;
    DemoVideoTalk& m_phone;
};

}  // namespace talvo::demo
