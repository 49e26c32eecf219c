// The user's answers to the app's requests for protected resources. A
// request while the status is not determined takes the driver's answer
// (granted unless set otherwise) and reports it on the main queue; a
// determined status is reported as it stands.
#pragma once

#include <functional>

namespace talvo::platform::foundation {

enum class Permission { Microphone, Camera, Photos };
enum class AuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };

class Permissions {
public:
    static AuthorizationStatus status(Permission permission);
    static void request(Permission permission, std::function<void(bool granted)> completion);

    // Driver: the status as it stands, and what the user will answer.
    static void setStatus(Permission permission, AuthorizationStatus status);
    static void setAnswer(Permission permission, bool grant);
    // How often the app asked (a prompt was shown only while undetermined).
    static int requestCount(Permission permission);
};

}  // namespace talvo::platform::foundation
