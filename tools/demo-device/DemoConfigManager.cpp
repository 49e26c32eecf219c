/*
 * Answers a client's configuration and log requests from state that a test sets and reads back.
 * installConfigManager routes three paths here: JSON methods to answerJson, text packets of type
 * 0xF5 to answerText, and log queries of type 0xA2 to answerLog. Configurations are kept as JSON
 * text and parsed for each request; the JSON tables and the text configurations are separate maps.
 * One mutex guards all of this state. The answers are made under it and sent after it is released.
 */
#include "tools/demo-device/DemoConfigManager.h"

#include <algorithm>
#include <cstring>

#include "netsdk/transport/platform/JsonValue.h"

namespace talvo::demo {

namespace {

using NetSDK::Json::Value;

constexpr uint32_t kUnknownConfig = 0x11030001;  // the device's "invalid request"
// Used when a destroy names an object that is not live.
constexpr uint32_t kUnknownObject = 0x11030002;

// Gives compact text without a line end, so it can be set inside an answer or stored as it is.
std::string write(const Value& v)
{
    NetSDK::Json::FastWriter w;
    w.setTight(true);
    w.omitEndingLineFeed();
    std::string text = w.write(v);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

bool parse(const std::string& text, Value& out)
{
    NetSDK::Json::Reader reader;
    return reader.parse(text, out, false);
}

// The objects whose factory the device serves.
constexpr const char* kObjects[] = {"configManager", "netApp", "ptz", "devVideoInput", "alarm",
                                    "videoDiagnosisServer", "userManager", "recordManager"};

// Header bytes 12 and 13 of every header in `bytes`, which are packets of
// one answer laid end to end.
std::string withHeaderBytes(std::string bytes, uint8_t status, uint8_t restart)
{
    // Each step adds the header size and the data length read from bytes 4-7 of that header, so a
    // packet with 100 data bytes puts the next header at kHeaderSize + 100. Empty input comes back
    // unchanged.
    std::size_t at = 0;
    while (at + kHeaderSize <= bytes.size()) {
        bytes[at + 12] = static_cast<char>(status);
        bytes[at + 13] = static_cast<char>(restart);
        at += kHeaderSize + getU32(reinterpret_cast<const uint8_t*>(bytes.data()) + at + 4);
    }
    return bytes;
}

}  // namespace

// The text is stored unparsed. If it is not valid JSON, a later getConfig answers as if the table
// did not exist.
void ConfigManager::setTable(const std::string& name, const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tables[name] = json;
}

// Returns a copy, empty for an unknown name; hasTable tells that case from a table stored as empty
// text.
std::string ConfigManager::table(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tables.find(name);
    return it == m_tables.end() ? std::string() : it->second;
}

bool ConfigManager::hasTable(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tables.count(name) != 0;
}

// The flag lets an empty list be answered as empty; until it is set, the names of the stored
// tables are listed.
void ConfigManager::setMemberNames(const std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_memberNames = names;
    m_memberNamesSet = true;
}

// The options go into the answers to setConfig; with none, its parameters are "null". The result
// is only what the client is told: the table is stored even when it is false.
void ConfigManager::setWriteOptions(const std::vector<std::string>& options, bool result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writeOptions = options;
    m_writeResult = result;
}

// Applies to getConfig, setConfig and deleteConfig. Other methods get zeros in both bytes, and
// refusals and wrong channel numbers are answered before these bytes are filled in.
void ConfigManager::setReplyBytes(uint8_t status, uint8_t restart)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = status;
    m_restart = restart;
}

// A refused method gets an error before it is carried out, so it changes no table and makes no
// object.
void ConfigManager::refuse(const std::string& method, bool refused)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (refused) m_refused.insert(method);
    else m_refused.erase(method);
}

// Zero or less removes the delay.
void ConfigManager::delay(const std::string& method, std::chrono::milliseconds late)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (late.count() > 0) m_delays[method] = late;
    else m_delays.erase(method);
}

// Checked before the refusals, so a method that is both silent and refused gets no answer.
void ConfigManager::silence(const std::string& method, bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (silent) m_silent.insert(method);
    else m_silent.erase(method);
}

int ConfigManager::liveObjects() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_live.size());
}

// Counts the objects ever made; destroying one lowers liveObjects but not this.
int ConfigManager::objectsMade() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_made;
}

void ConfigManager::setWpsPin(const std::string& pin)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wpsPin = pin;
}

void ConfigManager::setTextConfig(const std::string& name, const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_textConfigs[name] = json;
}

std::string ConfigManager::textConfig(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_textConfigs.find(name);
    return it == m_textConfigs.end() ? std::string() : it->second;
}

// Holds the texts that arrived whole, including those left unanswered because of silenceText.
std::vector<std::string> ConfigManager::textRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_textRequests;
}

// Where a text request fails, byte 12 is set to 1 in place of this status, while the restart byte
// is kept.
void ConfigManager::setTextReplyBytes(uint8_t status, uint8_t restart)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_textStatus = status;
    m_textRestart = restart;
}

void ConfigManager::silenceText(bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_textSilent = silent;
}

std::string ConfigManager::answerJson(DemoDevice& device, DemoDevice::ConnId conn, const JsonRequest& request)
{
    // The answer is made under the lock and sent after it: the device's send
    // takes the device's own lock, which a test may hold while it calls in here.
    std::chrono::milliseconds late{0};
    const std::string bytes = jsonAnswerBytes(request, late);
    // Empty bytes mean that the method is silenced.
    if (bytes.empty()) return {};
    if (late.count() > 0) device.sendLater(conn, bytes, late);
    else device.send(conn, bytes);
    // The answer has been sent here on either path, so the string returned is always empty.
    return {};
}

// Runs wholly under the lock and only makes the bytes. The delay is handed back in late, which is
// left alone when the method has none or the function returns early, so such errors go out at
// once.
std::string ConfigManager::jsonAnswerBytes(const JsonRequest& request, std::chrono::milliseconds& late)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_silent.count(request.method) != 0) return {};
    auto error = [&request](const char* why) {
        return DemoDevice::jsonAnswerBytes(request.command, request.packetId,
                                           DemoDevice::jsonError(request, kUnknownConfig, why));
    };
    if (m_refused.count(request.method) != 0) return error("Refused");
    Value root;
    parse(request.text, root);
    const Value& params = root["params"];
    const std::string& m = request.method;
    // The part before the dot: "ptz.destroy" gives "ptz". The comparisons below put it back
    // together with each ending, so one branch serves every object.
    const std::string object = m.substr(0, m.find('.'));
    std::string reply;
    bool configReply = false;

    if (m == "configManager.getConfig") {
        configReply = true;
        const std::string name = params["name"].isString() ? params["name"].asString() : "";
        auto it = m_tables.find(name);
        Value table;
        // Answered as a success without a table, before the lookup counts, so a table stored under
        // this name would not be returned.
        if (name == "ANY") {
            reply = DemoDevice::jsonResult(request);
        } else if (it == m_tables.end() || !parse(it->second, table)) {
            reply = DemoDevice::jsonError(request, kUnknownConfig, "No such configuration");
        } else {
            Value out;
            // A channel picks one element only from an array: with four elements, channel 2
            // returns the third and channel 4 is an error. A table that is not an array is
            // returned whole even if a channel is given.
            if (params["channel"].isIntegral() && table.type() == NetSDK::Json::arrayValue) {
                const unsigned c = params["channel"].asUInt();
                if (c >= table.size()) return error("No such channel");
                out["table"] = table[c];
            } else {
                out["table"] = table;
            }
            reply = DemoDevice::jsonResult(request, write(out));
        }
    } else if (m == "configManager.setConfig") {
        configReply = true;
        const std::string name = params["name"].isString() ? params["name"].asString() : "";
        Value stored;
        // The count comes first so that the index operator does not create an empty entry for an
        // unknown name.
        const bool have = m_tables.count(name) != 0 && parse(m_tables[name], stored);
        // With a channel and a stored array only that element changes and the others are kept. In
        // all other cases the given table replaces everything, so a channel written to an unknown
        // name is stored as a plain table, not as an array.
        if (params["channel"].isIntegral() && have && stored.type() == NetSDK::Json::arrayValue) {
            const unsigned c = params["channel"].asUInt();
            if (c >= stored.size()) return error("No such channel");
            stored[c] = params["table"];
        } else {
            stored = params["table"];
        }
        m_tables[name] = write(stored);
        Value out;
        for (const std::string& o : m_writeOptions) out["options"].append(o);
        reply = DemoDevice::jsonResult(request, m_writeOptions.empty() ? "null" : write(out), m_writeResult);
    } else if (m == "configManager.getMemberNames") {
        Value out;
        // Set first so that an empty list is sent as an empty array and not left out.
        out["names"] = Value(NetSDK::Json::arrayValue);
        if (m_memberNamesSet) {
            for (const std::string& n : m_memberNames) out["names"].append(n);
        } else {
            for (const auto& t : m_tables) out["names"].append(t.first);
        }
        reply = DemoDevice::jsonResult(request, write(out));
    } else if (m == "configManager.deleteConfig") {
        configReply = true;
        const std::string name = params["name"].isString() ? params["name"].asString() : "";
        const bool erased = m_tables.erase(name) != 0;
        reply = erased ? DemoDevice::jsonResult(request) : DemoDevice::jsonError(request, kUnknownConfig, "No such configuration");
    } else if (m == "configManager.restore") {
        reply = DemoDevice::jsonResult(request);
    } else if (m == object + ".factory.instance") {
        // Numbers only go up, so one that was destroyed is not given out again.
        const uint32_t id = m_nextObject++;
        m_live.insert(id);
        ++m_made;
        // Written by hand because the result is the object's number: request 7 of session 3 that
        // makes object 5 gets {"id":7,"result":5,"session":3}.
        reply = "{\"id\":" + std::to_string(request.id) + ",\"result\":" + std::to_string(id) +
                ",\"session\":" + std::to_string(request.session) + "}";
    } else if (m == object + ".destroy") {
        // Erasing is also the check, so a second destroy of the same number fails. The number
        // alone decides; the object name in the method is not compared with the one that made it.
        const bool known = root["object"].isIntegral() && m_live.erase(root["object"].asUInt()) != 0;
        reply = known ? DemoDevice::jsonResult(request) : DemoDevice::jsonError(request, kUnknownObject, "No such object");
    } else if (m == "netApp.connectByWps") {
        Value out;
        out["info"] = Value(NetSDK::Json::objectValue);
        // Without a PIN the answer still has its info object, only empty.
        if (!m_wpsPin.empty()) out["info"]["WLanPin"] = m_wpsPin;
        reply = DemoDevice::jsonResult(request, write(out));
    } else if (m == object + ".listMethod" || m == "system.listService") {
        Value out;
        const char* member = m == "system.listService" ? "service" : "method";
        out[member] = Value(NetSDK::Json::arrayValue);
        // The list is the same whichever object is asked: plain names for system.listService,
        // names with the factory method for the others.
        for (const char* o : kObjects) out[member].append(std::string(o) + (m == "system.listService" ? "" : ".factory.instance"));
        reply = DemoDevice::jsonResult(request, write(out));
    } else {
        reply = DemoDevice::jsonResult(request);
    }
    const uint8_t status = configReply ? m_status : 0;
    const uint8_t restart = configReply ? m_restart : 0;
    if (auto d = m_delays.find(m); d != m_delays.end()) late = d->second;
    return withHeaderBytes(DemoDevice::jsonAnswerBytes(request.command, request.packetId, reply), status, restart);
}

// Joins the pieces of a text and answers once it is whole. True means the packet was taken, also
// when more pieces are due or the answer is silenced; false passes it on to others.
bool ConfigManager::answerText(DemoDevice& device, DemoDevice::ConnId conn, const Packet& packet)
{
    // The pieces of one text come with the same bytes 8-11; byte 20-21 the index.
    const uint32_t pid = getU32(&packet.header[8]);
    const uint32_t total = getU32(&packet.header[16]);
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Keyed by connection and text, so pieces of different texts may arrive mixed. The lookup
        // creates the entry, which is why the refusal below has to erase it.
        std::string& part = m_textParts[{conn, pid}];
        // A first piece starts afresh and drops what an unfinished text with the same key left
        // behind.
        if (getU16(&packet.header[20]) == 0) part.clear();
        // Tested only while nothing is collected, since later pieces do not begin this way. The
        // match is exact: a space after the brace already makes it fail.
        if (part.empty() && packet.ext.rfind("{\"Request\"", 0) != 0) {
            m_textParts.erase({conn, pid});
            return false;  // not a configuration text: the device's other text handlers take it
        }
        part += packet.ext;
        // Counts bytes, not pieces: with a total of 3000, pieces of 1400 and 1400 wait for a
        // third.
        if (part.size() < total) return true;
        // Moved out before the erase, which ends the life of the string that part refers to.
        text = std::move(part);
        m_textParts.erase({conn, pid});
        m_textRequests.push_back(text);
        if (m_textSilent) return true;
    }
    // Called after the block above has released the lock, because textAnswer takes the same mutex
    // and would otherwise wait for itself.
    const Packet answer = textAnswer(packet, text);
    device.sendPacket(conn, answer);  // outside the lock, like the JSON answers
    return true;
}

Packet ConfigManager::textAnswer(const Packet& packet, const std::string& text)
{
    Value root;
    Packet answer = DemoDevice::textAnswer(packet, "");
    std::lock_guard<std::mutex> lock(m_mutex);
    answer.header[12] = m_textStatus;
    answer.header[13] = m_textRestart;
    if (!parse(text, root) || !root.isObject()) {
        // Text that is not a JSON object is still answered, with status 1 and no data.
        answer.header[12] = 1;
    } else {
        const std::string name = root["Request"]["Name"].isString() ? root["Request"]["Name"].asString() : "";
        const std::string operation = root["Request"]["OperateType"].isString() ? root["Request"]["OperateType"].asString() : "";
        auto it = m_textConfigs.find(name);
        if (operation == "GetConfig") {
            if (it == m_textConfigs.end()) answer.header[12] = 1;
            else answer = [&] {
                // Built anew because the first answer has an empty body; both header bytes must
                // therefore be set again.
                Packet a = DemoDevice::textAnswer(packet, it->second);
                a.header[12] = m_textStatus;
                a.header[13] = m_textRestart;
                return a;
            }();
        } else if (operation == "SetConfig") {
            Value stored;
            if (it != m_textConfigs.end()) parse(it->second, stored);
            // Merges at the top level: {"A":1,"B":2} written with "B":3 becomes {"A":1,"B":3}. A
            // member is replaced whole, and Request is left out because it describes the
            // operation. An unknown name starts from nothing and is created.
            for (const std::string& key : root.getMemberNames())
                if (key != "Request") stored[key] = root[key];
            m_textConfigs[name] = write(stored);
        } else {
            answer.header[12] = 1;
        }
    }
    return answer;
}

// Records are joined without separators and cut every 128 * 16 bytes, so each must be 16 bytes
// long for a piece to end between two records.
void ConfigManager::setLogRecords(const std::vector<std::string>& records)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logRecords = records;
}

void ConfigManager::setTextLog(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_textLog = text;
}

// One entry for each query that was answered; a query for records, which has no text to keep,
// stands as an empty string.
std::vector<std::string> ConfigManager::logQueries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logQueries;
}

void ConfigManager::answerLog(DemoDevice& device, DemoDevice::ConnId conn, const Packet& packet)
{
    constexpr uint8_t kTextQuery = 2;
    constexpr std::size_t kRecordsPerPiece = 128;  // 2048 bytes: the client asks for no next piece
    const uint8_t mode = packet.header[9];
    // Returns before anything is recorded, so such a request does not show up in logQueries.
    if (mode == 0 && packet.header[16] == 0) return;  // the client's request for a next piece
    std::string all;
    {
        // Copies the log under the lock and releases it before the packets go out.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_logQueries.push_back(mode == kTextQuery ? packet.ext : std::string());
        if (mode == kTextQuery) all = m_textLog;
        else for (const std::string& r : m_logRecords) all += r;
    }
    if (mode == kTextQuery) {
        Packet a = Packet::make(0xB2, all);
        a.header[12] = 1;
        // Byte 16 goes back as it came, here and in each piece below.
        a.header[16] = packet.header[16];
        device.sendPacket(conn, a);
        return;
    }
    std::size_t at = 0;
    // The body runs at least once, so an empty log is answered with one packet of total 0 instead
    // of silence.
    do {
        // 300 records are 4800 bytes and go out as 2048, 2048 and 704.
        const std::size_t n = std::min(all.size() - at, kRecordsPerPiece * 16);
        Packet a = Packet::make(0xB2, all.substr(at, n));
        // Every piece names the size of the whole log, not its own.
        putU32(&a.header[8], static_cast<uint32_t>(all.size()));
        a.header[16] = packet.header[16];
        device.sendPacket(conn, a);
        at += n;
    } while (at < all.size());
}

// The handlers keep the bare pointer, so the manager must not be null and must outlive their use
// by the device.
void installConfigManager(DemoDevice& device, ConfigManager* manager)
{
    device.setHandler(0xA2, [manager](DemoDevice& d, DemoDevice::ConnId c, const Packet& p) { manager->answerLog(d, c, p); });
    auto answer = [manager](DemoDevice& d, DemoDevice::ConnId c, const std::string&, const JsonRequest& r) {
        return manager->answerJson(d, c, r);
    };
    for (const char* m : {"configManager.getConfig", "configManager.setConfig", "configManager.getMemberNames",
                          "configManager.deleteConfig", "configManager.restore", "netApp.connectByWps",
                          "system.listService", "system.listMethod"})
        device.setJsonMethod(m, answer);
    // A name added to kObjects gets its three methods here and appears in the lists without
    // further changes.
    for (const char* o : kObjects) {
        device.setJsonMethod(std::string(o) + ".factory.instance", answer);
        device.setJsonMethod(std::string(o) + ".destroy", answer);
        device.setJsonMethod(std::string(o) + ".listMethod", answer);
    }
    device.addFilter(0xF5, [manager](DemoDevice& d, DemoDevice::ConnId c, const Packet& p) {
        return manager->answerText(d, c, p);
    });
}

}  // namespace talvo::demo
