// The demo device's attribute texts: the device-type text (system
// information 11) and the software-version text (8) a client reads into its
// 1,004-byte attribute record, and on demand a version answer cut short
// (system information 1), which fails the client's full attribute query, with
// the two texts answered empty (the lighter mobile query then finds none). Types
// without a setting pass on to the device's own answers. Installed by tests
// on a device:
//     talvo::demo::AttributeServices attributes;
//     talvo::demo::installAttributeServices(dev, &attributes);
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo {

class AttributeServices {
public:
    // Texts as the device sends them (not terminated; nullopt: the device's
    // own answer).
    void setDeviceTypeText(std::optional<std::string> text);
    void setSoftwareVersionText(std::optional<std::string> text);
    // The version answer (system information 1) carries 8 bytes instead of 32,
    // and the two texts are answered empty.
    void setVersionAnswerShort(bool cut);
    // Version queries seen: the version block (system information 1) or the
    // software-version text (8), which the lighter mobile login reads instead.
    int versionQueries() const;

private:
    friend void installAttributeServices(DemoDevice& device, AttributeServices* services);
    mutable std::mutex m_mutex;
    std::optional<std::string> m_type;
    std::optional<std::string> m_version;
    bool m_short = false;
    int m_versionQueries = 0;
};

// Adds a filter for 0xA4 on `device`; `services` must outlive the device's
// use of it.
void installAttributeServices(DemoDevice& device, AttributeServices* services);

}  // namespace talvo::demo
