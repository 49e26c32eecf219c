// Fault modes of the demo device that a client must survive, switched on by
// tests (and the program) on a device before or after it starts. Each family
// of services keeps its faults in a file of its own: the login's in
// DemoFaultsLogin.cpp, the JSON services' in DemoFaultsJson.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo::faults {

// --- login -------------------------------------------------------------------
// Every login answer goes out `hold` after the request came; the connection
// stays open meanwhile (a device that answers its logins slowly). A hold
// longer than the client's login wait is a device that never answers.
void holdLoginAnswer(DemoDevice& device, std::chrono::milliseconds hold);
// Once a login has been answered, the device answers nothing more on any
// connection while keeping them all open (a device that hangs after login).
void silentAfterLogin(DemoDevice& device);

// --- JSON services -------------------------------------------------------------
// An answer sent with the error status (header byte 12 = 1).
struct ErrorAnswer {
    // The JSON text of "error"."code" ("" leaves the code out): an integer
    // ("285409281"), a string ("\"0x11030001\"") or anything else.
    std::string codeJson;
    // The answer carries "params":{"detail":...}.
    bool detail = true;
    // Its "result" member ("true" as a confused device sends it).
    bool result = true;
};
// The answer's text for a request.
std::string errorAnswerText(const JsonRequest& request, const ErrorAnswer& answer);
// Answers every request of `method` so (replacing its handler).
void answerWithError(DemoDevice& device, const std::string& method, const ErrorAnswer& answer);

}  // namespace talvo::demo::faults
