// The demo device's text-protocol configurations: a store of "Key:value"
// lines by ParameterName. A "Get..." method answers the stored lines, a
// "Set..." method replaces them with the request's own lines (its
// TransactionID, Method and ParameterName left out). Every request text is
// kept. Installed by tests on a device for the names they use:
//     talvo::demo::TextConfigStore store;
//     talvo::demo::installTextConfig(dev, &store, {"Talvo.Device.Network.IPFilter"});
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo {

class TextConfigStore {
public:
    // The lines a name answers with (each ended by CR LF).
    void setLines(const std::string& name, const std::string& lines);
    std::string lines(const std::string& name) const;
    std::vector<std::string> requests() const;

    // Used by the device's handlers (loop thread).
    std::string answer(const std::string& name, const std::string& request);

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_lines;
    std::vector<std::string> m_requests;
};

void installTextConfig(DemoDevice& device, TextConfigStore* store, const std::vector<std::string>& names);

}  // namespace talvo::demo
