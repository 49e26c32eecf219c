/*
 * Answers state queries on a demo device from replies that a test sets beforehand. The setters
 * fill the words and two maps, and the installed filter and handler look them up under the same
 * mutex, so replies can change while the device runs. Queries that match a set reply are logged,
 * echo queries even without one; keep-alive queries are answered but not logged.
 */
#include "tools/demo-device/DemoStateServices.h"

namespace talvo::demo {

namespace {
constexpr uint8_t kStateQuery = 0xA1;
constexpr uint8_t kStateAnswer = 0xB1;
constexpr uint8_t kUserQuery = 0xA6;
constexpr uint8_t kUserAnswer = 0xB5;
constexpr uint8_t kEchoQuery = 0x68;
constexpr uint8_t kEchoAnswer = 0x69;
constexpr uint8_t kKeepAliveKind = 0;
constexpr int kEchoStatusByte = 16;

StateRequest seen(const Packet& p)
{
    StateRequest r;
    r.command = p.command();
    r.kind = p.header[8];
    r.param = p.header[12];
    r.group = p.header[13];
    // Low byte first: bytes 0x02, 0x01 give channel 258.
    r.channel = static_cast<uint16_t>(p.header[20] | (p.header[21] << 8));
    r.mask = getU32(&p.header[28]);
    r.ext = p.ext;
    return r;
}
}  // namespace

void StateServices::setAlarmWords(uint32_t inputs, uint32_t word20, uint32_t word24, uint32_t word9)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Slot 3 holds the unaligned word at byte 9; slots 0 to 2 go to bytes 16, 20 and 24 in order.
    m_words[3] = word9;
    m_words[0] = inputs;
    m_words[1] = word20;
    m_words[2] = word24;
}

void StateServices::setStateReply(uint8_t kind, const std::string& body, const std::map<int, uint8_t>& header,
                                  uint8_t request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The key is request first, then kind, as the filter looks it up. Setting the same pair again
    // replaces the earlier reply.
    m_states[{request, kind}] = {body, header};
}

void StateServices::setEchoReply(uint8_t param, const std::string& body, uint8_t status, int group)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_echo[{param, group}] = {body, status};
}

std::vector<StateRequest> StateServices::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is made under the lock, so the caller can read it while the device logs more.
    return m_requests;
}

void StateServices::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Keep-alive queries are still answered after this, with four zero words; the other queries
    // get no reply until one is set again.
    for (uint32_t& w : m_words) w = 0;
    m_states.clear();
    m_echo.clear();
    m_requests.clear();
}

void installStateServices(DemoDevice& device, StateServices* s)
{
    using ConnId = DemoDevice::ConnId;
    auto states = [s](DemoDevice& dev, ConnId c, const Packet& p) {
        const uint8_t kind = p.header[8];
        // Held until after the send. The mutex is not recursive, so nothing run by the send on
        // this thread may call back into StateServices.
        std::lock_guard<std::mutex> lock(s->m_mutex);
        // Tested before the map, so a reply set for 0xA1 with kind 0 is not reached; 0xA6 with
        // kind 0 still uses the map.
        if (p.command() == kStateQuery && kind == kKeepAliveKind) {
            Packet a = Packet::make(kStateAnswer);
            for (int i = 0; i < 3; ++i) putU32(&a.header[16 + 4 * i], s->m_words[i]);
            putU32(&a.header[9], s->m_words[3]);
            dev.sendPacket(c, a);
            return true;
        }
        auto it = s->m_states.find({p.command(), kind});
        // Returning false leaves the query to whoever handles it next, and it is not logged here.
        if (it == s->m_states.end()) return false;
        s->m_requests.push_back(seen(p));
        Packet a = Packet::make(p.command() == kUserQuery ? kUserAnswer : kStateAnswer, it->second.body);
        a.header[8] = kind;
        // Applied after the kind byte, so a scripted offset 8 overrides it. Offsets below 8 or
        // past the header are skipped.
        for (const auto& [at, value] : it->second.header)
            if (at >= 8 && at < static_cast<int>(a.header.size())) a.header[static_cast<std::size_t>(at)] = value;
        dev.sendPacket(c, a);
        return true;
    };
    device.addFilter(kStateQuery, states);
    device.addFilter(kUserQuery, states);
    device.setHandler(kEchoQuery, [s](DemoDevice& dev, ConnId c, const Packet& p) {
        std::lock_guard<std::mutex> lock(s->m_mutex);
        s->m_requests.push_back(seen(p));
        auto it = s->m_echo.find({p.header[12], p.header[13]});
        // An exact group wins over the any-group reply. With replies for groups 2 and -1, group 2
        // gets its own and group 3 the other; a header byte is never -1, so the keys cannot clash.
        if (it == s->m_echo.end()) it = s->m_echo.find({p.header[12], -1});
        if (it == s->m_echo.end()) return;
        Packet a = Packet::make(kEchoAnswer, it->second.first);
        a.header[8] = p.header[8];
        a.header[12] = p.header[12];
        a.header[13] = p.header[13];
        a.header[20] = p.header[20];
        a.header[21] = p.header[21];
        a.header[kEchoStatusByte] = it->second.second;
        dev.sendPacket(c, a);
    });
}

}  // namespace talvo::demo
