// The login description of a device record, and the way most screens get a
// login handle for a device or the reason why not.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "components/login/LoginManager.h"
#include "p2p/namesolution/LoginDeviceInfo.h"

namespace talvo::app {

class MMDevice;

class MMPublicFun {
public:
    // A new description of the device (`useThread` false; each user sets it
    // just before its login). Address kinds (`m_ddnsType`): 0 serial through
    // the maker's P2P server, then the cloud's; 4 serial through the cloud's,
    // then the maker's (both hosts from the name-solution settings); 1 and 2
    // a dynamic-DNS name; 3 an address or host name at the port. Any other
    // kind leaves the login type -1, which GetDeviceHandle refuses without
    // a login attempt. The password of a saved device comes from the secret
    // store (service "device", account the device identifier), the record's
    // own for a device the store does not know. The record is only read and
    // nothing is logged.
    static TagLoginDeviceInfo getLoginDevice(const MMDevice& device);

    // Logs in (or shares the device's login) on the calling thread, which it
    // blocks meanwhile. With a handle: `success` with the record, then the
    // reference is given back. Without: the text of the record's error code,
    // shown as a tip when `popMsg`, then `failed` with it.
    using HandleSuccess = std::function<void(LoginHandle* handle)>;
    using HandleFailure = std::function<void(const std::string& reason)>;
    static void getDeviceLoginHandle(const MMDevice& device, bool popMsg, const HandleSuccess& success,
                                     const HandleFailure& failed);
    // Logins a device refused for the entry's credentials (a wrong user or
    // password, a locked or barred user) are kept: devices count wrong
    // attempts and lock the user, so nothing tries such an entry again by
    // itself. Every login of this class and of the configuration pages'
    // hold notes its outcome (`noteLoginOutcome`: a credential refusal is
    // kept, anything else forgets the device). `keptRefusal` answers the
    // kept code while the entry's address, port, user and password are
    // still those that were refused; `forgetRefusal` is the person asking
    // for a new try.
    static void noteLoginOutcome(const MMDevice& device, int64_t errorCode);
    static std::optional<int64_t> keptRefusal(const MMDevice& device);
    // The same for a device's login description (`getLoginDevice`), as the
    // live players ask and tell on their task threads.
    static void noteLoginOutcome(const TagLoginDeviceInfo& info, int64_t errorCode);
    static std::optional<int64_t> keptRefusal(const TagLoginDeviceInfo& info);
    static void forgetRefusal(const MMDevice& device);
    // The login of a page that logs in by itself: while the entry's refusal
    // is kept, no attempt and a record with the kept code (handle 0);
    // otherwise the login of the description (which the caller gives back
    // with the login component's release), its outcome noted.
    static LoginHandle loginUnlessRefused(const MMDevice& device, TagLoginDeviceInfo& info);
    // A kept refusal's text: the code's, and that it was not tried again.
    static std::string keptRefusalText(int64_t code);
    // A wrong user or password, a locked user or one on the block list.
    static bool isCredentialRefusal(int64_t errorCode);
    // The same table and tips as QXPublicFun's.
    static std::string getErrDescription(int64_t code);
    static void showMsg(const std::string& text);
    static void showMsgTip(const std::string& text);
};

}  // namespace talvo::app
