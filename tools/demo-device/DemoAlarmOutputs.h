// The demo device's alarm outputs: their states answered to the state query
// (0x23, byte 8 = 1, answered with 0xE3: one state byte per output at bytes
// 12-31, 2 after the last), a count that changes after a given number of
// queries, the output count of the attribute answer (0xA4 type 1, byte 5)
// and the switching requests (0x1B, byte 8 = 0: the output whose byte at
// 12-31 is not 2 takes that state), every one recorded. Installed by tests
// and the program on a device (before or after start()):
//     talvo::demo::AlarmOutputs outputs;
//     talvo::demo::installAlarmOutputs(dev, &outputs);
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo {

class AlarmOutputs {
public:
    // The most outputs one state answer carries.
    static constexpr std::size_t kMaxOutputs = 20;

    // The outputs' states (0 off, 1 on); their number is the count.
    void setStates(const std::vector<uint8_t>& states);
    std::vector<uint8_t> states() const;
    // After `queries` more state queries the device has `states` instead
    // (its count may differ).
    void changeAfter(int queries, const std::vector<uint8_t>& states);
    // State queries answered so far.
    int queries() const;

    // One switching request as the device received it.
    struct Write {
        int index = 0;
        int state = 0;
    };
    std::vector<Write> writes() const;
    void clearWrites();

private:
    friend void installAlarmOutputs(DemoDevice& device, AlarmOutputs* outputs);
    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_states;
    std::vector<uint8_t> m_next;
    int m_changeAt = -1;
    int m_queries = 0;
    std::vector<Write> m_writes;
};

// Adds filters for 0x23 (byte 8 = 1), 0x1B (byte 8 = 0) and 0xA4 (type 1)
// on `device`; other requests of these commands pass on. `outputs` must
// outlive the device's use of it.
void installAlarmOutputs(DemoDevice& device, AlarmOutputs* outputs);

}  // namespace talvo::demo
