/*
 * Turns one console line into calls on the push and phone objects and reports the counts they
 * return.
 */
#include "tools/demo-device/DemoStationConsole.h"

#include <sstream>

#include "tools/demo-device/DemoPush.h"
#include "tools/demo-device/DemoVideoTalk.h"

namespace talvo::demo {

std::string DemoStationConsole::execute(const std::string& line)
{
    std::istringstream words(line);
    std::string command, callID;
    words >> command >> callID;
    if (command == "ring" && !callID.empty()) {
        int channel = 0;
        // Without a readable number the channel is 0.
        words >> channel;
        return "rang " + std::to_string(m_push.ring(callID, channel).size()) + " phone(s)";
    }
    if (command == "hangup" && !callID.empty()) {
        // The state is stored before subscribers are told of it.
        m_phone.setCallState(callID, "Idle");
        return "hung up " + callID + ", told " + std::to_string(m_phone.pushCallState(callID, "Idle")) +
               " subscriber(s)";
    }
    // A known command without a call ID ends here too.
    return "unknown command: " + line;
}

}  // namespace talvo::demo
