/*
 * Installs JSON method handlers on a demo device and keeps the state they share: remote objects,
 * finder cursors, attached listeners and a log of called methods. A request passes through a
 * wrapper that logs its method name and then runs the handler, which builds its reply with one
 * common envelope. Attach requests leave a listener behind, and the push methods later send
 * notifications to those listeners from the caller's thread. One mutex guards the changing state
 * and is released before anything is sent. The destructor takes the handlers off the device again,
 * so the device must outlive the returned object.
 */
#include "tools/demo-device/DemoRecordServices.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>

#include "netsdk/transport/platform/JsonValue.h"

namespace talvo::demo {

namespace {

// FastWriter ends its text with a newline; it is cut off so the result can be placed inside a
// larger JSON text.
std::string jsonText(const NetSDK::Json::Value& v)
{
    NetSDK::Json::FastWriter w;
    std::string s = w.write(v);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

class Services : public RecordServices {
public:
    // The file list is taken once, here. Files the device gains later do not show up in files() or
    // in the finder.
    Services(DemoDevice& device, const RecordServiceOptions& o) : m_dev(device), m_o(o), m_files(device.recordFiles())
    {
        installJson();
    }

    ~Services() override
    {
        // The handlers capture this object, so each registered name is given a null handler before
        // the members go away.
        for (const auto& m : m_jsonMethods) m_dev.setJsonMethod(m, nullptr);
    }

    std::vector<DemoRecordFile> files(int channel) const override
    {
        std::vector<DemoRecordFile> out;
        for (const auto& f : m_files)
            if (f.channel == channel) out.push_back(f);
        return out;
    }
    // These three read the device's own counters, so they need no lock here.
    uint64_t playbackBytesSent() const override { return m_dev.recordBytesSent(); }
    int pausesSeen() const override { return m_dev.recordPauses(); }
    int searchesSeen() const override { return m_dev.recordSearches(); }
    std::vector<std::string> methodsCalled() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_called;
    }
    int pushEvent(const std::string& code, int index, const std::string& action,
                  const std::string& dataJson = "") override;
    int pushPositions(uint32_t infoListId, const std::string& entriesJson) override;
    std::vector<std::pair<uint32_t, uint32_t>> positionAffirms() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_affirms;
    }
    int liveObjects() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_objects.size());
    }

private:
    void installJson();
    // Result and params are pasted in as raw JSON, so callers must pass valid JSON text, with
    // quotes where a string is meant. Id 7, session 5 and result "true" give
    // {"id":7,"session":5,"result":true,"params":null}.
    std::string answer(const JsonRequest& r, const std::string& result, const std::string& params = "null")
    {
        return "{\"id\":" + std::to_string(r.id) + ",\"session\":" + std::to_string(r.session) +
               ",\"result\":" + result + ",\"params\":" + params + "}";
    }
    // Registers a handler under a logging wrapper and remembers the name for the destructor. The
    // call is logged before the handler runs, so methodsCalled() also holds requests that are then
    // answered with false.
    void on(const std::string& method, DemoDevice::JsonMethodHandler h)
    {
        m_jsonMethods.push_back(method);
        m_dev.setJsonMethod(method, [this, method, h](DemoDevice& d, DemoDevice::ConnId c, const std::string& t,
                                                      const JsonRequest& r) {
            {
                // The lock ends with this block. Most handlers take the same mutex, which is not
                // recursive, so holding it across the call below would deadlock.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_called.push_back(method);
            }
            return h(d, c, t, r);
        });
    }

    DemoDevice& m_dev;
    RecordServiceOptions m_o;
    // Not changed after construction, so files() reads it without the lock. The finder cursors are
    // indexes into it.
    std::vector<DemoRecordFile> m_files;
    std::vector<std::string> m_jsonMethods;
    // Guards the members below it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_called;
    // Remote objects: id -> class name.
    std::map<uint32_t, std::string> m_objects;
    // Incremented before use, so the first id is 1001. Objects and listener SIDs draw from this
    // one counter, so the two kinds of id do not collide.
    uint32_t m_nextObject = 1000;
    // Finder sessions: object id -> next file index.
    std::map<uint32_t, std::size_t> m_finders;
    // Attached listeners: connection, answer packet id, sid, and whether
    // they listen to positions (else to events).
    struct Listener {
        // The command and packet id are those of the attach request. Notifications are sent with
        // them again, as further answers to that request.
        DemoDevice::ConnId conn;
        uint8_t command;
        uint32_t packetId;
        uint32_t sid;
        bool positions = false;
    };
    std::vector<Listener> m_listeners;
    std::vector<std::pair<uint32_t, uint32_t>> m_affirms;
    int m_armMode = 0;
};

void Services::installJson()
{
    using Value = NetSDK::Json::Value;
    // The list comes from the options, not from the handlers registered here, so changing one does
    // not change the other.
    on("system.listMethod", [this](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        Value params;
        Value& list = params["method"];
        int i = 0;
        for (const auto& m : m_o.methods) list[i++] = m;
        return answer(r, "true", jsonText(params));
    });
    on("system.listService", [this](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        Value params;
        Value& list = params["service"];
        int i = 0;
        // The object is the part before the first dot, listed once in order of first appearance:
        // "alarm.destroy" and "alarm.setArmMode" together give one "alarm". A name without a dot
        // is taken whole.
        for (const auto& m : m_o.methods) {
            std::string object = m.substr(0, m.find('.'));
            bool seen = false;
            for (unsigned k = 0; k < list.size(); ++k) seen = seen || list[k].asString() == object;
            if (!seen) list[i++] = object;
        }
        return answer(r, "true", jsonText(params));
    });
    // Every object's own list answers from the same table.
    for (const char* object : {"mediaFileFind", "alarm", "magicBox", "eventManager", "PositionManager"}) {
        // Copied into a string of its own because the handlers keep it after the loop.
        const std::string name = object;
        on(name + ".listMethod", [this, name](DemoDevice&, DemoDevice::ConnId, const std::string&,
                                              const JsonRequest& r) {
            Value params;
            Value& list = params["method"];
            int i = 0;
            // The dot is part of the comparison, so "alarm" matches "alarm.destroy" but would not
            // match a method of an object called "alarmBox".
            for (const auto& m : m_o.methods)
                if (m.compare(0, name.size() + 1, name + ".") == 0) list[i++] = m;
            return answer(r, "true", jsonText(params));
        });
        // Each call makes a new object, even for the same class; the id itself is the result. A
        // finder also gets its cursor at the first file.
        auto create = [this, name](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
            std::lock_guard<std::mutex> lock(m_mutex);
            const uint32_t id = ++m_nextObject;
            m_objects[id] = name;
            if (name == "mediaFileFind") m_finders[id] = 0;
            return answer(r, std::to_string(id));
        };
        on(name + ".factory.instance", create);
        // The finder can be made under either factory name, with the same effect.
        if (name == "mediaFileFind") on(name + ".factory.create", create);
        on(name + ".destroy", [this](DemoDevice&, DemoDevice::ConnId, const std::string& text, const JsonRequest& r) {
            Value v;
            // The object id is read from the request text. A request without one reads as 0, which
            // matches nothing because ids start at 1001.
            NetSDK::Json::Reader().parse(text, v);
            std::lock_guard<std::mutex> lock(m_mutex);
            // The erase count tells whether the object was alive, so destroying it a second time
            // answers false. The cursor goes with it; for other classes that erase does nothing.
            const bool ok = m_objects.erase(v["object"].asUInt()) != 0;
            m_finders.erase(v["object"].asUInt());
            return answer(r, ok ? "true" : "false");
        });
    }
    // The media-file finder: findFile starts at the first file of the
    // condition's channel, findNextFile hands out "count" files at a time.
    on("mediaFileFind.findFile", [this](DemoDevice&, DemoDevice::ConnId, const std::string& text,
                                        const JsonRequest& r) {
        Value v;
        NetSDK::Json::Reader().parse(text, v);
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_finders.find(v["object"].asUInt());
        if (it == m_finders.end()) return answer(r, "false");
        // Rewinds the cursor, so a repeated findFile on the same object starts over.
        it->second = 0;
        return answer(r, "true");
    });
    on("mediaFileFind.findNextFile", [this](DemoDevice&, DemoDevice::ConnId, const std::string& text,
                                            const JsonRequest& r) {
        Value v;
        NetSDK::Json::Reader().parse(text, v);
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_finders.find(v["object"].asUInt());
        if (it == m_finders.end()) return answer(r, "false");
        // The cursor survives between calls. With five files and a count of 2, successive calls
        // give 2, 2, 1 and then 0 files. A count of 0 gives none and does not move the cursor.
        const unsigned want = v["params"]["count"].asUInt();
        Value params;
        Value& infos = params["infos"];
        unsigned n = 0;
        while (n < want && it->second < m_files.size()) {
            const DemoRecordFile& f = m_files[it->second++];
            Value& e = infos[n++];
            e["Channel"] = f.channel;
            char buf[32];
            // Both times are written as UTC, whatever the time zone of the machine.
            std::time_t s = static_cast<std::time_t>(f.start);
            std::tm tm{};
            ::gmtime_r(&s, &tm);
            std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
            e["StartTime"] = buf;
            s = static_cast<std::time_t>(f.end);
            ::gmtime_r(&s, &tm);
            std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
            e["EndTime"] = buf;
            // The size is kept in KB and reported in bytes: 3 becomes 3072.
            e["Length"] = static_cast<NetSDK::Json::UInt>(f.sizeKB * 1024u);
            e["Type"] = "dav";
            // Channel 2 with index 5 gives "/mnt/dvr/2/5.dav" and cluster 6.
            e["FilePath"] = "/mnt/dvr/" + std::to_string(f.channel) + "/" + std::to_string(f.index) + ".dav";
            e["Cluster"] = f.index + 1;
            e["Disk"] = 0;
        }
        params["found"] = n;
        // With nothing left the answer is a fixed text, because taking the reference above has
        // already created an "infos" member, which would go out as null.
        return answer(r, "true", n == 0 ? std::string("{\"found\":0}") : jsonText(params));
    });
    // Closing leaves the object and its cursor in place; only destroy removes them.
    on("mediaFileFind.close", [this](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        return answer(r, "true");
    });
    // Event and position attach: the answer now, the notifications later
    // (pushEvent, pushPositions); a detach ends the connection's listening.
    auto attach = [this](bool positions) {
        // Builds the handler for one kind of listener; the flag is copied into it and stored with
        // each attach. Attaching twice on one connection makes two listeners, each with its own
        // SID and its own copy of every matching notification.
        return [this, positions](DemoDevice& d, DemoDevice::ConnId c, const std::string&, const JsonRequest& r) {
            uint32_t sid = 0;
            {
                // The block releases the lock before the answer is sent.
                std::lock_guard<std::mutex> lock(m_mutex);
                sid = ++m_nextObject;
                m_listeners.push_back({c, r.command, r.packetId, sid, positions});
            }
            // The answer goes out here, with the SID that later notifications carry, so the
            // handler returns an empty text.
            d.sendJsonAnswer(c, r.command, r.packetId, answer(r, "true", "{\"SID\":" + std::to_string(sid) + "}"));
            return std::string();
        };
    };
    auto detach = [this](bool positions) {
        return [this, positions](DemoDevice&, DemoDevice::ConnId c, const std::string&, const JsonRequest& r) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Matches by connection and kind, not by SID: one detach drops all of the connection's
            // listeners of that kind and keeps the other kind. It answers true even when there
            // were none.
            m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                             [&](const Listener& l) { return l.conn == c && l.positions == positions; }),
                              m_listeners.end());
            return answer(r, "true");
        };
    };
    on("eventManager.attach", attach(false));
    on("eventManager.detach", detach(false));
    on("PositionManager.attachUniformInfo", attach(true));
    on("PositionManager.detachUniformInfo", detach(true));
    on("PositionManager.affirmUniformInfoList",
       [this](DemoDevice&, DemoDevice::ConnId, const std::string& text, const JsonRequest& r) {
           Value v;
           NetSDK::Json::Reader().parse(text, v);
           std::lock_guard<std::mutex> lock(m_mutex);
           // Stored as list id first, then object, in order of arrival; repeated acknowledgements
           // are kept.
           m_affirms.emplace_back(v["params"]["infoListID"].asUInt(), v["object"].asUInt());
           return answer(r, "true");
       });
    // Alarm host.
    on("alarm.setArmMode", [this](DemoDevice&, DemoDevice::ConnId, const std::string& text, const JsonRequest& r) {
        Value v;
        NetSDK::Json::Reader().parse(text, v);
        const std::string mode = v["params"]["mode"].asString();
        std::lock_guard<std::mutex> lock(m_mutex);
        // "Arming" is 1 and "ForceArming" is 2; any other word, or none, sets 0.
        m_armMode = mode == "Arming" ? 1 : mode == "ForceArming" ? 2 : 0;
        return answer(r, "true");
    });
    on("alarm.getChannelsState", [this](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        return answer(r, "true",
                      "{\"states\":{\"In\":[true,false,true,false],\"Out\":[false,true],\"Bell\":[true],"
                      "\"ExIn\":[],\"ExOut\":[]}}");
    });
    on("alarm.setSilentAlarm", [this](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        return answer(r, "true");
    });
    on("magicBox.getProductDefinition", [this](DemoDevice&, DemoDevice::ConnId, const std::string&,
                                               const JsonRequest& r) {
        return answer(r, "true", "{\"definition\":[{\"Channel\":0},{\"Channel\":2}]}");
    });
}

int Services::pushEvent(const std::string& code, int index, const std::string& action, const std::string& dataJson)
{
    // Sends to a copy of the listeners so the lock is not held during network output. The return
    // value counts the sends the device reported as successful, not the listeners tried.
    std::vector<Listener> to;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        to = m_listeners;
    }
    int sent = 0;
    for (const auto& l : to) {
        if (l.positions) continue;
        NetSDK::Json::Value v;
        v["method"] = "client.notifyEventStream";
        v["params"]["SID"] = l.sid;
        NetSDK::Json::Value& e = v["params"]["eventList"][0];
        e["Code"] = code;
        e["Action"] = action;
        e["Index"] = index;
        // Parsed straight into the event, so "Data" becomes nested JSON rather than a quoted
        // string. An empty text leaves the member out.
        if (!dataJson.empty()) NetSDK::Json::Reader().parse(dataJson, e["Data"]);
        if (m_dev.sendJsonAnswer(l.conn, l.command, l.packetId, jsonText(v))) ++sent;
    }
    return sent;
}

// Works like pushEvent, but for position listeners only. The entries are parsed once and the same
// list goes to each listener; only the SID differs.
int Services::pushPositions(uint32_t infoListId, const std::string& entriesJson)
{
    std::vector<Listener> to;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        to = m_listeners;
    }
    NetSDK::Json::Value entries;
    NetSDK::Json::Reader().parse(entriesJson, entries);
    int sent = 0;
    for (const auto& l : to) {
        if (!l.positions) continue;
        NetSDK::Json::Value v;
        v["method"] = "client.notifyPostionUniformInfo";
        v["params"]["SID"] = l.sid;
        v["params"]["infoListID"] = infoListId;
        v["params"]["infoList"] = entries;
        if (m_dev.sendJsonAnswer(l.conn, l.command, l.packetId, jsonText(v))) ++sent;
    }
    return sent;
}

}  // namespace

// The caller owns the result. Dropping it removes the handlers at once, so it must be kept while
// they are needed and released before the device.
std::unique_ptr<RecordServices> installRecordServices(DemoDevice& device, const RecordServiceOptions& options)
{
    return std::make_unique<Services>(device, options);
}

}  // namespace talvo::demo
