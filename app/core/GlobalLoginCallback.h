// The app's listener of every device login: set up once at start, it
// configures the network library, refuses the devices the app does not
// support, fills in a device's channels after a real login and turns
// disconnections and talk cut-offs into notifications. With it the hand-over
// of the P2P devices to the pre-login service.
//
// Threads: the listener runs on the thread that made the login; it asks the
// device there (attributes, multi-picture support) and refuses there, but
// the devices, channels and their database rows belong to the main thread:
// their changes are made on the main thread (queued there from another).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "components/login/LoginManager.h"

namespace talvo::app {

class GlobalLoginCallback;
class QXDevice;

// Notification names.
inline constexpr const char* kDeviceDisconnectNotification = "DeviceDisconnect";
inline constexpr const char* kTalkStateDisconnectNotification = "TalkStateDisconnect";

// The code a refused device's login carries.
inline constexpr int32_t kDeviceNotSupportedError = static_cast<int32_t>(0x80000190u);

// The app's rule of supported devices: a type text holding "NVD" is not;
// type numbers above 50 are; 26 is not; 1, 2, 4 to 15, 25, 27, 28, 31, 32,
// 42, 43 and 50 are unless the version text holds "KL"; the others are.
bool isSupportedDevice(int dvrType, const std::string& typeText, const std::string& versionText);

// The login component keeps its listeners for the process, so there is one
// listener, attached once; it hands each event to the callback made last
// while that one lives (an app stopped and launched again in one process
// has its own, and a gone one is told nothing).
class GlobalLoginListener : public ILoginListener {
public:
    GlobalLoginListener() = default;
    ~GlobalLoginListener() override;
    void onDisConnect(const char* ip, int port, const char* deviceId) override;
    bool onDeviceRealLogin(const LoginInfo* info, const LoginHandle* handle, const char* deviceId) override;
    void onBeforeLogout(const char* deviceId) override;
};

class GlobalLoginCallback : public std::enable_shared_from_this<GlobalLoginCallback> {
public:
    // Makes the callback and makes it the one the process's listener
    // serves (attaching that listener to the login component, whose first
    // use initialises the network library, the first time), registers the
    // device message callback and sets the network parameters. Called once
    // at start; the callback is served while its owner keeps it.
    static std::shared_ptr<GlobalLoginCallback> init();
    // The callback the listener serves, if it still lives (any thread).
    static std::shared_ptr<GlobalLoginCallback> current();

    // After a real login: 0 keeps it, -1 refuses it (the record's error code
    // becomes 0x80000190).
    int onDeviceRealLogin(LoginHandle* handle);
    // Posts "DeviceDisconnect" with the device id on the calling thread.
    void onDisConnect(const char* ip, int port, const std::string& deviceId);
    // Stops the talks of both modes and posts "TalkStateDisconnect" on the
    // main thread (queued there from another thread).
    void onTalkDisConnect(const char* ip, int port);
    // Whether the device is supported (a failed attribute query: yes).
    bool checkDevVersion(const LoginHandle& handle);
    // The listed device of the handle gets `m_bVTO` from the type text (on
    // the main queue).
    void checkVTO(const LoginHandle& handle, const std::string& devType);
    // The listed device whose identifier is the handle's device id (main
    // thread).
    std::shared_ptr<QXDevice> deviceForLoginHandle(const LoginHandle& handle);
    // Whether the device offers multi-picture channels (a failed query: no).
    bool bSupportMultiRealPlay(const LoginHandle& handle);

    // The device message callback (0x3003: a talk was cut off); answers 1.
    static LLONG dvrMessCallBack(int32_t command, LLONG loginHandle, char* buffer, uint32_t length, char* ip,
                                 int32_t port, LLONG user);

    // The device's part of a real login as the main thread applies it
    // (exposed for the tests of the channel lists).
    struct LoginFacts {
        std::string deviceId;
        int deviceType = 0;
        int channelCount = 0;
        bool multiPicture = false;
    };
    static void applyLogin(const LoginFacts& facts);

    // The process's listener (never destroyed: the login component keeps it).
    GlobalLoginListener* listnener = nullptr;
};

// After a real login has filled a listed device's channels (main thread):
// the names the device gives its channels are read, when a reader is set.
// The configuration library sets it at start-up (`installConfigPages`), so
// that every page shows the device's names, not only those opened after a
// channel's encode page read them; without it the names stay as they are.
using ChannelNameRefresh = std::function<void(const std::shared_ptr<QXDevice>& device)>;
void setChannelNameRefresh(ChannelNameRefresh refresh);

// Hands the P2P devices to the pre-login service of name solution.
class MMPreLoginModule {
public:
    // The first five devices of the settings store's list with address kind
    // 0 or 4, in list order; nothing is handed over when there is none.
    static void setDevices();
    static void startPreLogin();
    static void stopPrelogin();
};

}  // namespace talvo::app
