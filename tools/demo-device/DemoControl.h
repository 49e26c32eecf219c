// The demo device's binary device controls (0x60, the alarm-output
// controls 0x1A/0x1B and the record-state controls 0xC5): every packet is
// recorded (command, header bytes 8, 12, 16 and its extension) and answered
// with a status per control: 0x60 with byte 8 carried back and byte 12 the
// status, 0x1A/0x1B with byte 8 the status; 0xC5 is never answered. A
// status below 0 answers nothing (a silent device). Installed by
// tests before the device starts:
//     talvo::demo::DemoControl control;
//     control.install(dev);
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo {

class DemoControl {
public:
    struct Seen {
        uint8_t command = 0;
        uint8_t b8 = 0;
        uint8_t b12 = 0;
        uint8_t b16 = 0;
        std::string ext;
    };

    void install(DemoDevice& device);
    // The status of every later answer; below 0: no answer.
    void setStatus(int status);
    std::vector<Seen> seen() const;
    void clear();
    // Waits until `count` packets were seen (at most `ms`); false on time-out.
    bool waitSeen(std::size_t count, int ms) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Seen> m_seen;
    int m_status = 0;
};

}  // namespace talvo::demo
