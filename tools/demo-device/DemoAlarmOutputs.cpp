/*
 * Plays the alarm outputs of a demo device: three packet filters answer state queries, take
 * switching requests and report the output count, all from one AlarmOutputs object. The test-side
 * calls and the filters share that object under its mutex. A switching request changes the list
 * that the next state query reports, and the list's length is the count in the attribute answer. A
 * filter returns false to let a packet pass on.
 */
#include "tools/demo-device/DemoAlarmOutputs.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace talvo::demo {

namespace {

constexpr uint8_t kOutputsQuery = 0x23;
constexpr uint8_t kOutputsStateAnswer = 0xE3;
constexpr uint8_t kOutputsSwitch = 0x1B;
constexpr uint8_t kOutputsSystemInfo = 0xA4;
constexpr uint8_t kOutputsQueryKind = 1;              // byte 8 of a state query
constexpr uint8_t kOutputsSwitchOutputs = 0;          // byte 8 of a switching request
constexpr uint8_t kOutputsAttributeType = 1;          // system information: the attribute
constexpr uint8_t kOutputsUnused = 2;                 // a state byte past the last output
constexpr std::size_t kOutputsStateBytes = 20;        // bytes 12-31
constexpr std::size_t kOutputsAttributeSize = 32;

}  // namespace

void AlarmOutputs::setStates(const std::vector<uint8_t>& states)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_states = states;
    if (m_states.size() > kMaxOutputs) m_states.resize(kMaxOutputs);
}

std::vector<uint8_t> AlarmOutputs::states() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_states;
}

void AlarmOutputs::changeAfter(int queries, const std::vector<uint8_t>& states)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_next = states;
    if (m_next.size() > kMaxOutputs) m_next.resize(kMaxOutputs);
    // The threshold is absolute: with 3 queries seen and `queries` 2 it becomes 5, so the next two
    // queries still get the old states and the one after them the new. Negative values count as 0,
    // which keeps -1 free for "no change planned".
    m_changeAt = m_queries + std::max(queries, 0);
}

int AlarmOutputs::queries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queries;
}

std::vector<AlarmOutputs::Write> AlarmOutputs::writes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writes;
}

void AlarmOutputs::clearWrites()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writes.clear();
}

void installAlarmOutputs(DemoDevice& device, AlarmOutputs* s)
{
    using ConnId = DemoDevice::ConnId;
    device.addFilter(kOutputsQuery, [s](DemoDevice& dev, ConnId c, const Packet& p) {
        if (p.header[8] != kOutputsQueryKind) return false;
        Packet a = Packet::make(kOutputsStateAnswer);
        a.header[8] = kOutputsQueryKind;
        std::memset(&a.header[12], kOutputsUnused, kOutputsStateBytes);
        {
            std::lock_guard<std::mutex> lock(s->m_mutex);
            if (s->m_changeAt >= 0 && s->m_queries >= s->m_changeAt) {
                s->m_states = s->m_next;
                // The change happens once; left set, it would put m_next back over later switching
                // on every query.
                s->m_changeAt = -1;
            }
            ++s->m_queries;
            for (std::size_t i = 0; i < s->m_states.size() && i < kOutputsStateBytes; ++i)
                a.header[12 + i] = s->m_states[i] != 0 ? 1 : 0;
        }
        dev.sendPacket(c, a);
        return true;
    });
    device.addFilter(kOutputsSwitch, [s](DemoDevice&, ConnId, const Packet& p) {
        if (p.header[8] != kOutputsSwitchOutputs) return false;
        std::lock_guard<std::mutex> lock(s->m_mutex);
        for (std::size_t i = 0; i < kOutputsStateBytes; ++i) {
            const uint8_t state = p.header[12 + i];
            if (state == kOutputsUnused) continue;
            // The raw byte is recorded even for an index past the current count, while m_states
            // takes only 0 or 1 and keeps its length. With two outputs, byte 17 = 1 gives the
            // write {5, 1} and changes no state.
            s->m_writes.push_back({static_cast<int>(i), state});
            if (i < s->m_states.size()) s->m_states[i] = state != 0 ? 1 : 0;
        }
        return true;
    });
    device.addFilter(kOutputsSystemInfo, [s](DemoDevice& dev, ConnId c, const Packet& p) {
        if (p.header[8] != kOutputsAttributeType) return false;
        std::string attribute(kOutputsAttributeSize, '\0');
        attribute[4] = 4;  // alarm inputs
        {
            std::lock_guard<std::mutex> lock(s->m_mutex);
            // This request does not apply a planned change: the new count shows only after a state
            // query has brought in m_next.
            attribute[5] = static_cast<char>(s->m_states.size());
        }
        dev.sendPacket(c, answers::b4(kOutputsAttributeType, attribute));
        return true;
    });
}

}  // namespace talvo::demo
