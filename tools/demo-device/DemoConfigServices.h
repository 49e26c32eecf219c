// The demo device's binary configuration: configuration blocks kept by
// (type, parameter), each decoded from the request header by the device's
// own table; system information by type; channel names in the fixed or the
// text form; the clock; the record states; the alarm ports and their trigger
// modes; the protocol lists and the test request. Faults on demand: a reply
// status, a reply cut short, silence, a missing acknowledgement. Installed
// by tests on a device (before or after start()):
//     talvo::demo::ConfigServices config;
//     talvo::demo::installConfigServices(dev, &config);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo {

// One configuration request as the device decoded it.
struct ConfigRequest {
    uint8_t command = 0;  // 0xA3 read, 0xC1 write, 0x83 read of type 210, 0xA8 names, 0xC6 names write
    int type = 0;
    int param = 0;
    std::string block;  // what a write carried (with the 4-byte prefix of types 13 and 14)
};

class ConfigServices {
public:
    ConfigServices();

    // --- configuration blocks ---------------------------------------------
    void setBlock(int type, int param, const std::string& block);
    std::string block(int type, int param) const;
    // Every configuration request so far, in order.
    std::vector<ConfigRequest> requests() const;
    std::size_t writes() const;
    // How a write of (type, parameter) changes the kept block; without one
    // the written bytes replace it.
    using WriteMerge = std::function<std::string(const std::string& kept, const std::string& written)>;
    void setWriteMerge(int type, int param, WriteMerge merge);

    // --- faults -------------------------------------------------------------
    // The reply status (header byte 19) of reads of `type` (0: none).
    void setReadStatus(int type, uint8_t status);
    // The acknowledgement status (byte 8) of writes of `type`.
    void setWriteStatus(int type, uint8_t status);
    // Reads of `type` answer `bytes` fewer bytes than the block holds.
    void setShortReply(int type, std::size_t bytes);
    // Reads of `type` get no answer; writes of `type` no acknowledgement.
    void setSilentRead(int type, bool silent);
    void setMissingAck(int type, bool missing);
    // The reply to a read of `type` comes late (after `delayMs`).
    void setLateRead(int type, int delayMs);

    // --- system information (0xA4) --------------------------------------------
    // The body and status byte (header byte 16) of system-information type.
    void setSystemInfo(int type, const std::string& body, uint8_t status = 0);
    // How many system-information requests of `type` the device answered.
    std::size_t systemInfoQueries(int type) const;

    // --- names, clock, record states ---------------------------------------------
    void setChannelNames(const std::vector<std::string>& names, bool textForm);
    std::string namesWritten() const;
    void setClock(const int t[6]);
    std::vector<int> clock() const;
    void setRecordStates(int stream, const std::string& states, uint32_t marker = 0);
    std::string recordStatesWritten() const;

    // --- alarm ports -------------------------------------------------------------
    void setAlarmStates(bool outputs, const std::vector<uint8_t>& states, bool triggerFlag = false);
    void setTriggerModes(const std::vector<uint8_t>& deviceModes);
    std::vector<uint8_t> triggerModes() const;
    // The port writes received: (command, byte 8, the 20 state bytes 12-31).
    struct PortWrite {
        uint8_t command = 0;
        uint8_t byte8 = 0;
        std::string states;
    };
    std::vector<PortWrite> portWrites() const;
    // Control requests (0x60) received, their text.
    std::vector<std::string> controlTexts() const;

    // --- protocol lists (0xCD) ------------------------------------------------------
    // The names (20 bytes each) and the function mask (header bytes 10-13)
    // the device answers for list `kind` (0 decoder protocols, 1 serial-port
    // functions); by default "NONE" and "POS" with the mask 0x3.
    void setProtocolList(int kind, const std::string& names, uint32_t mask);


private:
    friend void installConfigServices(DemoDevice& device, ConfigServices* services);
    mutable std::mutex m_mutex;
    std::map<std::pair<int, int>, std::string> m_blocks;
    std::map<std::pair<int, int>, WriteMerge> m_merges;
    std::vector<ConfigRequest> m_requests;
    std::map<int, uint8_t> m_readStatus;
    std::map<int, uint8_t> m_writeStatus;
    std::map<int, std::size_t> m_shortReply;
    std::set<int> m_silentRead;
    std::set<int> m_missingAck;
    std::map<int, int> m_lateRead;
    std::map<int, std::pair<std::string, uint8_t>> m_sysInfo;
    std::map<int, std::size_t> m_sysInfoQueries;
    std::vector<std::string> m_names;
    bool m_textNames = false;
    std::string m_namesWritten;
    int m_clock[6] = {2026, 3, 14, 9, 30, 15};
    std::string m_recordStates[2];
    uint32_t m_recordMarker[2] = {0, 0};
    std::string m_recordStatesWritten;
    std::vector<uint8_t> m_alarmStates[2];
    bool m_triggerFlag = false;
    std::vector<uint8_t> m_modes;
    std::vector<PortWrite> m_portWrites;
    std::vector<std::string> m_controlTexts;
    std::map<int, std::pair<std::string, uint32_t>> m_protocolLists;
};

// Installs the handlers of 0xA3, 0xC1, 0x83, 0xA8, 0xC6, 0xA4, 0x24, 0xA1,
// 0xC5, 0xCD, 0x62, 0x23, 0x1B and 0x60 on `device`; `services` must
// outlive the device's use of it.
void installConfigServices(DemoDevice& device, ConfigServices* services);

// The (type, parameter) the device reads from a configuration request
// header and its extension (0xA3, 0xC1, 0x83).
std::pair<int, int> decodeConfigRequest(const Packet& p);

}  // namespace talvo::demo
