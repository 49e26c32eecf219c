// The demo device's state answers: the alarm words of the keep-alive answer,
// the state replies (0xB1 by request byte 8) and the echoing state replies
// (0x69, keyed by the query parameter and the group). A request without a
// reply set gets none. Installed by tests on a device:
//     talvo::demo::StateServices states;
//     talvo::demo::installStateServices(dev, &states);
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo {

// One state request as the device saw it.
struct StateRequest {
    uint8_t command = 0;  // 0xA1, 0xA6 or 0x68
    uint8_t kind = 0;     // byte 8
    uint8_t param = 0;    // byte 12
    uint8_t group = 0;    // byte 13
    uint16_t channel = 0;  // bytes 20-21
    uint32_t mask = 0;     // bytes 28-31
    std::string ext;
};

class StateServices {
public:
    // The words at bytes 16, 20 and 24 of the answer to 0xA1 with byte 8 =
    // 0, and the one at bytes 9-12 (unaligned).
    void setAlarmWords(uint32_t inputs, uint32_t word20, uint32_t word24, uint32_t word9 = 0);
    // The 0xB1 answer to 0xA1 with byte 8 = kind (0xB5 to 0xA6 when
    // `request` is 0xA6): the body, and header bytes set by offset.
    void setStateReply(uint8_t kind, const std::string& body, const std::map<int, uint8_t>& header = {},
                       uint8_t request = 0xA1);
    // The 0x69 answer to 0x68 with query parameter `param` and group byte
    // `group` (-1: any group): status byte 16 and the body.
    void setEchoReply(uint8_t param, const std::string& body, uint8_t status = 0, int group = -1);
    std::vector<StateRequest> requests() const;
    // Forgets every reply and request.
    void clear();

private:
    friend void installStateServices(DemoDevice& device, StateServices* services);
    struct Reply {
        std::string body;
        std::map<int, uint8_t> header;
    };
    mutable std::mutex m_mutex;
    uint32_t m_words[4] = {0, 0, 0, 0};
    std::map<std::pair<uint8_t, uint8_t>, Reply> m_states;  // by (request, kind)
    std::map<std::pair<uint8_t, int>, std::pair<std::string, uint8_t>> m_echo;
    std::vector<StateRequest> m_requests;
};

// Adds filters for 0xA1 and 0xA6 and a handler for 0x68 on `device`; `services`
// must outlive the device's use of it. Install after the configuration
// services: other 0xA1 requests pass on to their handler.
void installStateServices(DemoDevice& device, StateServices* services);

}  // namespace talvo::demo
