// The demo device's binary device controls (see DemoControl.h).
#include "tools/demo-device/DemoControl.h"

#include <chrono>

namespace talvo::demo {

void DemoControl::install(DemoDevice& device)
{
    // The lambda copies `command`, since the loop variable is gone when packets arrive, and holds
    // `this`, so the object must outlive the device's use of the filters.
    for (uint8_t command : {uint8_t{0x60}, uint8_t{0x1A}, uint8_t{0x1B}, uint8_t{0xC5}}) {
        device.addFilter(command, [this, command](DemoDevice& dev, DemoDevice::ConnId conn, const Packet& p) {
            int status = 0;
            {
                // The packet is logged and the status read under one lock, which ends before the
                // notification and the send, so m_mutex is not held while the device takes its own
                // mutex.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_seen.push_back({command, p.header[8], p.header[12], p.header[16], p.ext});
                status = m_status;
            }
            m_changed.notify_all();
            // The record-state controls (0xC5) are not answered.
            if (status < 0 || command == 0xC5) return true;
            Packet a = Packet::make(command);
            if (command == 0x60) {
                a.header[8] = p.header[8];
                a.header[12] = static_cast<uint8_t>(status);
            } else {
                // Only the low byte of the status fits: 300 goes out as 44.
                a.header[8] = static_cast<uint8_t>(status);
            }
            dev.sendPacket(conn, a);
            return true;
        });
    }
}

void DemoControl::setStatus(int status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = status;
}

std::vector<DemoControl::Seen> DemoControl::seen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
}

void DemoControl::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seen.clear();
}

bool DemoControl::waitSeen(std::size_t count, int ms) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested before any waiting, so packets logged before the call count too,
    // unless clear() dropped them.
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_seen.size() >= count; });
}

}  // namespace talvo::demo
