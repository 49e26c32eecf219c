// The demo device's configuration by name: the JSON-RPC configuration
// manager ("configManager.getConfig" / "setConfig" by name and channel, the
// member list, deletion, restore), remote objects made by
// "<object>.factory.instance" and released by "<object>.destroy" with a count
// of the live ones, the method and service lists, the WPS connection, and the
// older text configuration protocol (0xF5 texts that begin with a "Request"
// object) whose writes merge their members into the stored configuration.
// Faults on demand: refused or unanswered methods, reply options, status and
// restart bytes of the reply headers. The device log answers binary
// records or, to text queries, records of text lines. Installed by tests on a device:
//     talvo::demo::ConfigManager manager;
//     talvo::demo::installConfigManager(dev, &manager);
#pragma once

#include <cstdint>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo {

class ConfigManager {
public:
    // --- JSON-RPC configurations ----------------------------------------------
    // A configuration as JSON text: an object (one table for the whole
    // device) or an array (one table per channel).
    void setTable(const std::string& name, const std::string& json);
    std::string table(const std::string& name) const;  // "" when there is none
    bool hasTable(const std::string& name) const;
    // The names "configManager.getMemberNames" lists (default: the stored ones).
    void setMemberNames(const std::vector<std::string>& names);
    // The options every "configManager.setConfig" reply lists, and its
    // "result".
    void setWriteOptions(const std::vector<std::string>& options, bool result = true);
    // Header bytes 12 (status) and 13 (restart) of the configuration replies.
    void setReplyBytes(uint8_t status, uint8_t restart);
    // A method answered with "result": false and an error, or not at all.
    void refuse(const std::string& method, bool refused = true);
    void silence(const std::string& method, bool silent = true);
    // A method answered this much later than asked (0: at once).
    void delay(const std::string& method, std::chrono::milliseconds late);

    // --- remote objects ---------------------------------------------------------
    int liveObjects() const;
    int objectsMade() const;

    // --- WPS ------------------------------------------------------------------------
    // The PIN "netApp.connectByWps" reports ("" leaves it out).
    void setWpsPin(const std::string& pin);

    // --- the older text configuration protocol --------------------------------------
    // A configuration's JSON object of members.
    void setTextConfig(const std::string& name, const std::string& json);
    std::string textConfig(const std::string& name) const;
    // Every text request, as received.
    std::vector<std::string> textRequests() const;
    // Header bytes 12 and 13 of the text replies; silence drops every request.
    void setTextReplyBytes(uint8_t status, uint8_t restart);
    void silenceText(bool silent);

    // --- the device log (0xA2 queries, 0xB2 answers) ------------------------------
    // Binary records of 16 bytes each; the text answer of text queries.
    void setLogRecords(const std::vector<std::string>& records);
    void setTextLog(const std::string& text);
    // The text of every text query, "" for each binary one.
    std::vector<std::string> logQueries() const;

    // Used by the device's handlers (loop thread).
    void answerLog(DemoDevice& device, DemoDevice::ConnId conn, const Packet& packet);
    std::string answerJson(DemoDevice& device, DemoDevice::ConnId conn, const JsonRequest& request);
    bool answerText(DemoDevice& device, DemoDevice::ConnId conn, const Packet& packet);

private:
    // The bytes of a JSON-RPC answer ("" for none) and how late to send them.
    std::string jsonAnswerBytes(const JsonRequest& request, std::chrono::milliseconds& late);
    // The answer to one whole configuration text.
    Packet textAnswer(const Packet& packet, const std::string& text);

    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_tables;
    std::vector<std::string> m_memberNames;
    bool m_memberNamesSet = false;
    std::vector<std::string> m_writeOptions;
    bool m_writeResult = true;
    uint8_t m_status = 0;
    uint8_t m_restart = 0;
    std::set<std::string> m_refused;
    std::set<std::string> m_silent;
    std::map<std::string, std::chrono::milliseconds> m_delays;
    std::set<uint32_t> m_live;
    uint32_t m_nextObject = 1000;
    int m_made = 0;
    std::string m_wpsPin = "12345670";
    std::map<std::string, std::string> m_textConfigs;
    std::vector<std::string> m_textRequests;
    uint8_t m_textStatus = 0;
    uint8_t m_textRestart = 0;
    bool m_textSilent = false;
    std::map<std::pair<DemoDevice::ConnId, uint32_t>, std::string> m_textParts;
    std::vector<std::string> m_logRecords;
    std::string m_textLog;
    std::vector<std::string> m_logQueries;
};

// Registers the configuration manager's methods and the text filter.
void installConfigManager(DemoDevice& device, ConfigManager* manager);

}  // namespace talvo::demo
