/*
 * Plays the device's side of the binary configuration protocol out of memory, so a client can be
 * tested against scripted answers and its requests looked at afterwards. The setters fill maps
 * keyed by type, or by type and parameter. The handlers registered at the end decode a packet,
 * record it, look up the blocks and faults, and build the reply. decodeConfigRequest gives reads
 * and writes the same key, which is how a written block comes back on a later read. Handlers and
 * accessors share the state under one mutex.
 */
#include "tools/demo-device/DemoConfigServices.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace talvo::demo {

namespace {

// Where a configuration request carries its parameter, by type.
enum class ParamAt {
    // The parameter is 0, so such a type has a single block.
    None,
    Byte24,       // one byte at 24
    Byte18,
    Byte17,
    Schedule,     // (byte 24 << 16) | byte 25
    Alarm,        // types 250-274: byte 16 = 124, byte 24 = type - 249, byte 25 the parameter
    ByteOrWord,   // type 248: byte 24, or byte 24 = 1 and a 32-bit word in the extension (the high half)
    EthIndex,     // type 131 reads: byte 24, or byte 24 = 1 and "iEthIndex:%d" (the high half)
};

constexpr uint8_t kAlarmTypeMark = 124;
// An alarm type travels as its distance from this base in byte 24, with the mark in byte 16: type
// 260 is sent as 124 and 11.
constexpr int kAlarmTypeBase = 249;
constexpr int kDspType = 210;
// The channel-name commands carry no type of their own, so their requests are recorded and their
// faults looked up under this one.
constexpr int kNamesType = 10;
constexpr int kStatusByte = 19;
constexpr int kPrefixByte = 20;

// Types 131 and 248 depend on the direction: a write names its parameter in byte 24 alone, while a
// read may move it to the extension. Alarm types are matched by range after the listed cases, and
// an unlisted type outside the range has no parameter.
ParamAt paramAt(int type, bool write)
{
    switch (type) {
    case 0: case 1: case 2: case 26: case 36: case 39: case 129: case 134: case 135: case 154: return ParamAt::Byte24;
    case 131: return write ? ParamAt::Byte24 : ParamAt::EthIndex;
    case 248: return write ? ParamAt::Byte24 : ParamAt::ByteOrWord;
    case 30: return ParamAt::Byte18;
    case 34: case 59: case 190: return ParamAt::Byte17;
    case 125: return ParamAt::Schedule;
    default: return type >= 250 && type <= 275 ? ParamAt::Alarm : ParamAt::None;
    }
}

}  // namespace

// Turns a request into the type and parameter that key the stored blocks. The command decides
// first, since 0x83 and the name commands do not hold a type in byte 16; the alarm mark is
// resolved next, because paramAt needs the real type. A parameter taken from the extension is
// shifted into the high half, so that it cannot be mistaken for a byte 24 value. setBlock and
// setWriteMerge must be given parameters in this same form.
std::pair<int, int> decodeConfigRequest(const Packet& p)
{
    const uint8_t* h = p.header.data();
    // Bytes 8 and 9 form the parameter, high byte first: 1 and 2 give 258.
    if (p.command() == 0x83) return {kDspType, (h[8] << 8) | h[9]};
    if (p.command() == 0xA8 || p.command() == 0xC6) return {kNamesType, 0};
    const bool write = p.command() == 0xC1;
    int type = h[16];
    if (h[16] == kAlarmTypeMark) type = h[24] + kAlarmTypeBase;
    switch (paramAt(type, write)) {
    case ParamAt::None: return {type, 0};
    case ParamAt::Byte24: return {type, h[24]};
    case ParamAt::Byte18: return {type, h[18]};
    case ParamAt::Byte17: return {type, h[17]};
    // Bytes 3 and 2 give (3 << 16) | 2 = 196610.
    case ParamAt::Schedule: return {type, (h[24] << 16) | h[25]};
    case ParamAt::Alarm: return {type, h[25]};
    case ParamAt::ByteOrWord:
        // Byte 24 = 1 without four extension bytes is an ordinary parameter 1.
        if (h[24] == 1 && p.ext.size() >= 4)
            return {type, static_cast<int>(getU32(reinterpret_cast<const uint8_t*>(p.ext.data())) << 16)};
        return {type, h[24]};
    case ParamAt::EthIndex:
        // The number starts after the ten characters of the prefix: "iEthIndex:2" gives 2 << 16 =
        // 131072. Byte 24 = 1 with another extension stays parameter 1.
        if (h[24] == 1 && p.ext.rfind("iEthIndex:", 0) == 0) return {type, std::atoi(p.ext.c_str() + 10) << 16};
        return {type, h[24]};
    }
    return {type, 0};
}

ConfigServices::ConfigServices()
{
    // What a client reads at login: the attribute block (alarm inputs at
    // byte 4, outputs at 5), the serial number, one disk.
    std::string attribute(32, '\0');
    // Four inputs and two outputs, matching the sizes of the alarm states and trigger modes below.
    // Nothing ties them together later: setAlarmStates leaves this block as it is.
    attribute[4] = 4;
    attribute[5] = 2;
    m_sysInfo[1] = {attribute, 0};
    m_sysInfo[7] = {"DEMO0000SN0001", 0};
    std::string disks(144 + 48, '\0');
    putU32(reinterpret_cast<uint8_t*>(disks.data()), 1);
    m_sysInfo[2] = {disks, 0};
    m_names = {"Front door", "Yard", "Garage", "Hall"};
    m_alarmStates[0] = {0, 1, 0, 0};
    m_alarmStates[1] = {1, 0};
    m_modes = {0, 2};
}

// For types 13 and 14 the block starts with a four-byte prefix that the read handler moves into
// the reply header, so the body proper begins at byte 4.
void ConfigServices::setBlock(int type, int param, const std::string& b)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocks[{type, param}] = b;
}

std::string ConfigServices::block(int type, int param) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_blocks.find({type, param});
    return it == m_blocks.end() ? std::string() : it->second;
}

// The merge gets the stored block (empty if there was none) and the written one, and returns what
// to keep. It runs with the mutex held, so it must not call back into this object: the mutex is
// not recursive.
void ConfigServices::setWriteMerge(int type, int param, WriteMerge merge)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_merges[{type, param}] = std::move(merge);
}

// Replaces both the names and the mask of the built-in answer for this kind; names must already be
// laid out in 20-byte slots, as it is sent unchanged.
void ConfigServices::setProtocolList(int kind, const std::string& names, uint32_t mask)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_protocolLists[kind] = {names, mask};
}

std::vector<ConfigRequest> ConfigServices::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

// Counts the writes that arrived, including those refused by a status or left without an
// acknowledgement. Record-state, alarm-port and clock writes are not among them.
std::size_t ConfigServices::writes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(m_requests.begin(), m_requests.end(), [](const ConfigRequest& r) {
        return r.command == 0xC1 || r.command == 0xC6;
    }));
}

// Applies to the type under all its parameters. A nonzero status also empties the reply's body; 0
// brings the stored block back.
void ConfigServices::setReadStatus(int type, uint8_t status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_readStatus[type] = status;
}

void ConfigServices::setWriteStatus(int type, uint8_t status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writeStatus[type] = status;
}

// Cuts this many bytes off the end of the body: 10 bytes with a cut of 4 leave 6, a cut of 12
// leaves none, and 0 restores the full reply.
void ConfigServices::setShortReply(int type, std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shortReply[type] = bytes;
}

void ConfigServices::setSilentRead(int type, bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (silent) m_silentRead.insert(type);
    else m_silentRead.erase(type);
}

// The write still takes effect; the client just hears nothing, unlike with a write status, where
// the block stays as it was.
void ConfigServices::setMissingAck(int type, bool missing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (missing) m_missingAck.insert(type);
    else m_missingAck.erase(type);
}

void ConfigServices::setLateRead(int type, int delayMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lateRead[type] = delayMs;
}

void ConfigServices::setSystemInfo(int type, const std::string& body, uint8_t status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sysInfo[type] = {body, status};
}

std::size_t ConfigServices::systemInfoQueries(int type) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_sysInfoQueries.find(type);
    return it == m_sysInfoQueries.end() ? 0 : it->second;
}

// The form is exclusive: after this call a request for the other form is recorded but gets no
// answer.
void ConfigServices::setChannelNames(const std::vector<std::string>& names, bool textForm)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_names = names;
    m_textNames = textForm;
}

std::string ConfigServices::namesWritten() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_namesWritten;
}

// Six values: the full year, month, day, hour, minute, second. The year is sent in one byte as its
// distance from 2000, so it must lie in 2000-2255.
void ConfigServices::setClock(const int t[6])
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::copy(t, t + 6, m_clock);
}

std::vector<int> ConfigServices::clock() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<int>(m_clock, m_clock + 6);
}

// Any nonzero stream means the extra one. Empty states are answered with a single zero byte.
void ConfigServices::setRecordStates(int stream, const std::string& states, uint32_t marker)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recordStates[stream != 0 ? 1 : 0] = states;
    m_recordMarker[stream != 0 ? 1 : 0] = marker;
}

std::string ConfigServices::recordStatesWritten() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recordStatesWritten;
}

// The trigger flag belongs to the outputs and is ignored for inputs. The number of outputs set
// here also decides how many trigger modes a later write keeps. Replies have room for 20 states;
// further ones are not sent.
void ConfigServices::setAlarmStates(bool outputs, const std::vector<uint8_t>& states, bool triggerFlag)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_alarmStates[outputs ? 1 : 0] = states;
    if (outputs) m_triggerFlag = triggerFlag;
}

void ConfigServices::setTriggerModes(const std::vector<uint8_t>& deviceModes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_modes = deviceModes;
}

std::vector<uint8_t> ConfigServices::triggerModes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_modes;
}

std::vector<ConfigServices::PortWrite> ConfigServices::portWrites() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_portWrites;
}

std::vector<std::string> ConfigServices::controlTexts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controlTexts;
}

namespace {

// The configuration read answer: 0xB3 (0x83 for type 210, 0xB8 for the
// names), the type where the client's dispatch looks for it, the status.
Packet readAnswer(int type, const std::string& body, uint8_t status, uint32_t prefix)
{
    Packet a = Packet::make(type == kDspType ? 0x83 : 0xB3, body);
    if (type >= 250 && type <= 275) {
        a.header[16] = kAlarmTypeMark;
        a.header[24] = static_cast<uint8_t>(type - kAlarmTypeBase);
    } else {
        a.header[16] = static_cast<uint8_t>(type);
    }
    // A read reply has its status at byte 19, whereas the write acknowledgement has it at byte 8.
    a.header[kStatusByte] = status;
    a.header[kPrefixByte] = static_cast<uint8_t>(prefix);
    return a;
}

// Alarm-state bytes 12-31: one per port, the rest 2 (no port).
void putStates(Packet& a, const std::vector<uint8_t>& states)
{
    // The fill comes first so that ports beyond the given states read as absent: states {1, 0}
    // give 1, 0 and then eighteen 2s.
    std::memset(&a.header[12], 2, 20);
    for (std::size_t i = 0; i < states.size() && i < 20; ++i) a.header[12 + i] = states[i];
}

}  // namespace

// The handlers hold the raw pointer, so the services object must outlive the device's use of them.
void installConfigServices(DemoDevice& device, ConfigServices* s)
{
    using ConnId = DemoDevice::ConnId;
    // Configuration reads (0xA3, and 0x83 for type 210).
    auto read = [s](DemoDevice& dev, ConnId c, const Packet& p) {
        const auto [type, param] = decodeConfigRequest(p);
        std::string body;
        uint8_t status = 0;
        int late = 0;
        uint32_t prefix = 0;
        {
            std::lock_guard<std::mutex> lock(s->m_mutex);
            // Recorded before the silence check, so a test also sees the reads that were left
            // unanswered.
            s->m_requests.push_back({p.command(), type, param, {}});
            if (s->m_silentRead.count(type) != 0) return;
            auto it = s->m_blocks.find({type, param});
            // A block that was never set is answered with an empty body and status 0, not with an
            // error.
            if (it != s->m_blocks.end()) body = it->second;
            // Taken off before the shortening below, so a cut counts body bytes alone and leaves
            // the prefix whole.
            if ((type == 13 || type == 14) && body.size() >= 4) {
                prefix = getU32(reinterpret_cast<const uint8_t*>(body.data()));
                body.erase(0, 4);
            }
            auto st = s->m_readStatus.find(type);
            if (st != s->m_readStatus.end()) status = st->second;
            auto cut = s->m_shortReply.find(type);
            if (cut != s->m_shortReply.end()) body.resize(body.size() > cut->second ? body.size() - cut->second : 0);
            auto lt = s->m_lateRead.find(type);
            if (lt != s->m_lateRead.end()) late = lt->second;
        }
        // Built and sent after the lock is released, from the values copied under it.
        const Packet a = readAnswer(type, status != 0 ? std::string() : body, status, prefix);
        if (late > 0) dev.sendLater(c, a.bytes(), std::chrono::milliseconds(late));
        else dev.sendPacket(c, a);
    };
    device.setHandler(0xA3, read);
    device.setHandler(0x83, read);
    // Configuration writes (0xC1; 0xC6 the channel names): kept, then
    // acknowledged with 0xC1, byte 8 the status.
    auto write = [s](DemoDevice& dev, ConnId c, const Packet& p) {
        const auto [type, param] = decodeConfigRequest(p);
        std::string b = p.ext;
        // The reverse of the read: header byte 20 becomes a four-byte prefix, so the kept block
        // has the form setBlock expects. Byte 20 = 5 with the extension "ab" is kept as 5, 0, 0,
        // 0, 'a', 'b'.
        if (type == 13 || type == 14) {
            std::string prefix(4, '\0');
            prefix[0] = static_cast<char>(p.header[kPrefixByte]);
            b = prefix + b;
        }
        uint8_t status = 0;
        {
            std::lock_guard<std::mutex> lock(s->m_mutex);
            s->m_requests.push_back({p.command(), type, param, b});
            // Noted even if a status refuses the write. Reads of the names by 0xA8 answer from the
            // names set by setChannelNames, not from this text.
            if (type == kNamesType) s->m_namesWritten = b;
            auto st = s->m_writeStatus.find(type);
            if (st != s->m_writeStatus.end()) status = st->second;
            if (status == 0) {
                auto merge = s->m_merges.find({type, param});
                // Indexing creates an empty block on the first write, which is what a merge then
                // receives as the old content.
                std::string& kept = s->m_blocks[{type, param}];
                kept = merge != s->m_merges.end() ? merge->second(kept, b) : b;
            }
            // Checked after storing, since the fault is a lost reply and not a lost write.
            if (s->m_missingAck.count(type) != 0) return;
        }
        Packet a = Packet::make(0xC1);
        a.header[8] = status;
        a.header[16] = static_cast<uint8_t>(type);
        dev.sendPacket(c, a);
    };
    device.setHandler(0xC1, write);
    device.setHandler(0xC6, write);
    // Channel names (0xA8, byte 8 the form asked for): the fixed form
    // answers byte 8 = 0 with 32-byte names, the text form byte 8 = 1 with
    // the names joined by "&&".
    device.setHandler(0xA8, [s](DemoDevice& dev, ConnId c, const Packet& p) {
        std::string body;
        {
            std::lock_guard<std::mutex> lock(s->m_mutex);
            s->m_requests.push_back({p.command(), kNamesType, 0, {}});
            const bool text = p.header[8] == 1;
            if (text != s->m_textNames) return;
            for (const std::string& n : s->m_names) {
                if (text) {
                    if (!body.empty()) body += "&&";
                    body += n;
                } else {
                    // A longer name is cut at 32 bytes and then has no terminating zero; "Yard" is
                    // followed by 28 zeros.
                    std::string slot = n.substr(0, 32);
                    slot.resize(32, '\0');
                    body += slot;
                }
            }
        }
        Packet a = Packet::make(0xB8, body);
        a.header[8] = p.header[8];
        dev.sendPacket(c, a);
    });
    // System information (0xA4, byte 8 the type): 0xB4 with the body kept
    // for the type and the status at byte 16.
    device.setHandler(0xA4, [s](DemoDevice& dev, ConnId c, const Packet& p) {
        std::string body;
        uint8_t status = 0;
        {
            std::lock_guard<std::mutex> lock(s->m_mutex);
            // Counted before the lookup, so queries for types without a body count too. Those are
            // answered with an empty body and status 0.
            ++s->m_sysInfoQueries[p.header[8]];
            auto it = s->m_sysInfo.find(p.header[8]);
            if (it != s->m_sysInfo.end()) {
                body = it->second.first;
                status = it->second.second;
            }
        }
        Packet a = answers::b4(p.header[8], body);
        a.header[16] = status;
        dev.sendPacket(c, a);
    });
    // The clock (0x24): byte 8 = 0 reads, 1 sets; bytes 16-21 year - 2000,
    // month, day, hour, minute, second.
    device.setHandler(0x24, [s](DemoDevice& dev, ConnId c, const Packet& p) {
        Packet a = Packet::make(0x24);
        a.header[8] = p.header[8];
        std::lock_guard<std::mutex> lock(s->m_mutex);
        // Any kind other than 0 sets the clock; the reply then carries just the kind back.
        if (p.header[8] == 0) {
            a.header[16] = static_cast<uint8_t>(s->m_clock[0] - 2000);
            for (int i = 1; i < 6; ++i) a.header[16 + i] = static_cast<uint8_t>(s->m_clock[i]);
        } else {
            s->m_clock[0] = 2000 + p.header[16];
            for (int i = 1; i < 6; ++i) s->m_clock[i] = p.header[16 + i];
        }
        dev.sendPacket(c, a);
    });
    // Keep-alive, and the record-state query (0xA1 byte 8 = 1 main, 14
    // extra): 0xB1 with one state byte per channel and the refusal marker
    // at bytes 15-18.
    device.setHandler(0xA1, [s](DemoDevice& dev, ConnId c, const Packet& p) {
        const uint8_t kind = p.header[8];
        // Other kinds are taken as keep-alives and get an empty 0xB1.
        if (kind != 1 && kind != 14) {
            dev.sendPacket(c, Packet::make(0xB1));
            return;
        }
        const int stream = kind == 14 ? 1 : 0;
        std::lock_guard<std::mutex> lock(s->m_mutex);
        Packet a = Packet::make(0xB1, s->m_recordStates[stream].empty() ? std::string(1, '\0') : s->m_recordStates[stream]);
        a.header[8] = kind;
        putU32(&a.header[15], s->m_recordMarker[stream]);
        dev.sendPacket(c, a);
    });
    // Record-state writes (0xC5): up to 16 states in bytes 8-23, more in
    // the extension.
    device.setHandler(0xC5, [s](DemoDevice&, ConnId, const Packet& p) {
        std::lock_guard<std::mutex> lock(s->m_mutex);
        // Without an extension all 16 header bytes are kept, however many channels the client
        // meant. No reply is sent, and the states that 0xA1 reports stay as they were.
        s->m_recordStatesWritten = p.ext.empty() ? std::string(reinterpret_cast<const char*>(&p.header[8]), 16) : p.ext;
    });
    // Protocol lists (0xCD, byte 8 the kind): 0xE4 with the 20-byte names,
    // the function mask at bytes 10-13.
    device.setHandler(0xCD, [s](DemoDevice& dev, ConnId c, const Packet& p) {
        std::string body(40, '\0');
        std::memcpy(body.data(), "NONE", 4);
        std::memcpy(body.data() + 20, "POS", 3);
        uint32_t mask = 3;
        {
            std::lock_guard<std::mutex> lock(s->m_mutex);
            auto it = s->m_protocolLists.find(p.header[8]);
            // Body and mask are replaced together; a kind without a list of its own gets the two
            // default names and mask 3.
            if (it != s->m_protocolLists.end()) std::tie(body, mask) = it->second;
        }
        Packet a = Packet::make(0xE4, body);
        a.header[8] = p.header[8];
        putU32(&a.header[10], mask);
        dev.sendPacket(c, a);
    });
    // The test request (0x62, byte 8 the kind): answered with the kind and
    // the result at byte 9 (kind 2 fails with -1); kinds 1 to 3 have no
    // body, the server test (kind 4) a one-byte message.
    device.setHandler(0x62, [](DemoDevice& dev, ConnId c, const Packet& p) {
        const uint8_t kind = p.header[8];
        Packet a = Packet::make(0x62, kind == 4 ? std::string(1, '\1') : std::string());
        a.header[8] = kind;
        a.header[9] = kind == 2 ? 0xFF : 0;
        dev.sendPacket(c, a);
    });
    // Alarm ports (0x23): byte 8 = 0 inputs, 1 outputs, 5 trigger modes are
    // answered with 0xE3 (states at 12-31, byte 10 the trigger-mode flag);
    // 2 (inputs) and 6 (trigger modes) set them. 0x1B sets outputs (byte 8 =
    // 0 or 101) or a decoder's outputs (byte 8 = decoder + 1).
    device.setHandler(0x23, [s](DemoDevice& dev, ConnId c, const Packet& p) {
        std::lock_guard<std::mutex> lock(s->m_mutex);
        const uint8_t kind = p.header[8];
        if (kind == 0 || kind == 1 || kind == 5) {
            Packet a = Packet::make(0xE3);
            a.header[8] = kind;
            if (kind == 5) {
                // Unused trigger modes are 0, unlike the port states, where 2 fills the rest.
                std::memset(&a.header[12], 0, 16);
                for (std::size_t i = 0; i < s->m_modes.size() && i < 16; ++i) a.header[12 + i] = s->m_modes[i];
            } else {
                putStates(a, s->m_alarmStates[kind]);
                a.header[10] = kind == 1 && s->m_triggerFlag ? 1 : 0;
            }
            dev.sendPacket(c, a);
            return;
        }
        // Kinds that are not queries are recorded and get no reply. Setting inputs with kind 2
        // stops here, leaving the reported input states unchanged.
        s->m_portWrites.push_back({0x23, kind, std::string(reinterpret_cast<const char*>(&p.header[12]), 20)});
        if (kind == 6) {
            s->m_modes.assign(&p.header[12], &p.header[12] + 16);
            // The packet has 16 mode bytes whatever the number of outputs; with the two default
            // outputs the first two are kept.
            s->m_modes.resize(s->m_alarmStates[1].size());
        }
    });
    device.setHandler(0x1B, [s](DemoDevice&, ConnId, const Packet& p) {
        std::lock_guard<std::mutex> lock(s->m_mutex);
        s->m_portWrites.push_back({0x1B, p.header[8], std::string(reinterpret_cast<const char*>(&p.header[12]), 20)});
    });
    device.setHandler(0x60, [s](DemoDevice&, ConnId, const Packet& p) {
        std::lock_guard<std::mutex> lock(s->m_mutex);
        s->m_controlTexts.push_back(p.ext);
    });
}

}  // namespace talvo::demo
