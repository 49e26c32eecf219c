// The demo device as a decoder with split-screen output channels: the
// remote object "split" made for a channel ("split.factory.instance"), its
// tour switch ("split.enableTour") and flags ("split.isTourEnabled",
// "split.isTourStarted"), its end ("split.destroy", which refuses an object
// it does not know) with a count of the live objects, and "split.listMethod"
// naming the methods it offers. A composite screen's object is made by its
// id ("split.factory.instanceByCompositeID"); "split.detachTour" ends a tour
// subscription on a known object. Every request is kept. Installed by tests:
//     talvo::demo::DemoSplit split;
//     talvo::demo::installSplit(dev, &split);
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo {

class DemoSplit {
public:
    DemoSplit();
    // The methods "split.listMethod" names (all of them at first); the
    // others are refused as unknown.
    void setMethods(const std::vector<std::string>& methods);
    // A channel's tour: enabled, and running.
    void setTour(int channel, bool enabled, bool started);
    bool tourEnabled(int channel) const;

    int liveObjects() const;
    int madeObjects() const;
    // The texts of the requests received, in order.
    std::vector<std::string> requests() const;

    // Used by the device's handler (loop thread).
    std::string answerJson(const JsonRequest& request);

    static const std::vector<std::string>& allMethods();

private:
    struct Tour {
        bool enabled = false;
        bool started = false;
    };
    mutable std::mutex m_mutex;
    std::vector<std::string> m_methods;
    std::map<int, Tour> m_tours;
    std::map<uint32_t, int> m_live;  // object id -> channel
    uint32_t m_nextObject = 0x5100;
    int m_made = 0;
    std::vector<std::string> m_requests;
};

// Sets the split methods on `device`; `split` must outlive the device's use
// of it.
void installSplit(DemoDevice& device, DemoSplit* split);

}  // namespace talvo::demo
