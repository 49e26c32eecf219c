// Network reachability. A monitor for a host (or for the internet at
// large) reports the network status that the driver sets; the status starts
// unknown. Each change posts kReachabilityChangedNotification on the main
// queue for every started monitor, with the monitor as the object.
#pragma once

#include <memory>
#include <string>

namespace talvo::platform::foundation {

enum class NetworkStatus { Unknown, NotReachable, ReachableViaWiFi, ReachableViaWWAN };

inline constexpr char kReachabilityChangedNotification[] = "kNetworkReachabilityChangedNotification";

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    static std::shared_ptr<Reachability> withHostName(std::string host);
    static std::shared_ptr<Reachability> forInternetConnection();
    ~Reachability();

    const std::string& hostName() const { return m_host; }
    bool startNotifier();
    void stopNotifier();
    NetworkStatus currentReachabilityStatus() const;
    bool isReachable() const;

    // Driver: the network's status; a change notifies the started monitors.
    static void setNetworkStatus(NetworkStatus status);
    static NetworkStatus networkStatus();

private:
    explicit Reachability(std::string host);
    std::string m_host;
};

}  // namespace talvo::platform::foundation
