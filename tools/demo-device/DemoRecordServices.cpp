#include "tools/demo-device/DemoRecordServices.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "netsdk/transport/platform/JsonValue.h"

namespace talvo::demo {

namespace {

int64_t utcOf(const int t[6])
{
    std::tm tm{};
    tm.tm_year = t[0] - 1900;
    tm.tm_mon = t[1] - 1;
    tm.tm_mday = t[2];
    tm.tm_hour = t[3];
    tm.tm_min = t[4];
    tm.tm_sec = t[5];
    return static_cast<int64_t>(::timegm(&tm));
}

std::string jsonText(const NetSDK::Json::Value& v)
{
    NetSDK::Json::FastWriter w;
    std::string s = w.write(v);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// One playback stream of a connection: the file's pieces sent from a thread
// of its own, held while paused.
struct Stream {
    std::mutex mutex;
    std::condition_variable cv;
    bool paused = false;
    bool stop = false;
    std::thread thread;
};

class Services : public RecordServices {
public:
    Services(DemoDevice& device, const RecordServiceOptions& o) : m_dev(device), m_o(o)
    {
        const int64_t base = utcOf(o.recordStart);
        const std::size_t n = device.recordingCount();
        for (std::size_t i = 0; i < n; ++i) {
            DemoRecordFile f;
            f.index = static_cast<int>(i);
            f.channel = static_cast<int>(i % std::max<uint16_t>(1, o.channelCount));
            f.start = base + static_cast<int64_t>(i) * o.fileSpacingSeconds;
            f.end = f.start + o.fileDurationSeconds;
            f.sizeKB = static_cast<uint32_t>((device.recordingFile(i).size() + 1023) / 1024);
            m_files.push_back(f);
        }
        m_filters.push_back(device.addFilter(0xA5, [this](DemoDevice&, DemoDevice::ConnId c, const Packet& p) {
            return search(c, p);
        }));
        m_filters.push_back(device.addFilter(0xC2, [this](DemoDevice&, DemoDevice::ConnId c, const Packet& p) {
            return playback(c, p);
        }));
        m_filters.push_back(device.addFilter(0xCC, [this](DemoDevice&, DemoDevice::ConnId c, const Packet& p) {
            return pause(c, p);
        }));
        m_filters.push_back(device.addFilter(0xC9, [this](DemoDevice&, DemoDevice::ConnId c, const Packet& p) {
            stopStream(c, channelOf(p));
            return false;  // the device's own handler acknowledges it
        }));
        installJson();
    }

    ~Services() override
    {
        for (int id : m_filters) m_dev.removeFilter(id);
        for (const auto& m : m_jsonMethods) m_dev.setJsonMethod(m, nullptr);
        std::map<std::pair<DemoDevice::ConnId, int>, std::shared_ptr<Stream>> streams;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            streams.swap(m_streams);
            for (auto& s : m_finished) streams.emplace(std::make_pair(0, -1 - static_cast<int>(streams.size())), s);
            m_finished.clear();
        }
        for (auto& s : streams) {
            {
                std::lock_guard<std::mutex> lock(s.second->mutex);
                s.second->stop = true;
            }
            s.second->cv.notify_all();
            if (s.second->thread.joinable()) s.second->thread.join();
        }
    }

    std::vector<DemoRecordFile> files(int channel) const override
    {
        std::vector<DemoRecordFile> out;
        for (const auto& f : m_files)
            if (f.channel == channel) out.push_back(f);
        return out;
    }
    uint64_t playbackBytesSent() const override { return m_sent.load(); }
    int pausesSeen() const override { return m_pauses.load(); }
    int searchesSeen() const override { return m_searches.load(); }
    std::vector<std::string> methodsCalled() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_called;
    }
    int pushEvent(const std::string& code, int index, const std::string& action) override;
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
    static int channelOf(const Packet& p) { return static_cast<int>(p.header[8] | (p.header[2] << 8)) - 1; }

    // 0xA5: the files of the channel whose end is not before the requested
    // start, at most 16 per answer, as 24-byte entries.
    bool search(DemoDevice::ConnId conn, const Packet& p)
    {
        ++m_searches;
        const int wanted = p.header[8] == 0xFF ? -1 : channelOf(p);
        int t[6] = {static_cast<int>(getU16(&p.header[9])), p.header[11], p.header[12], p.header[13], p.header[14],
                    p.header[15]};
        const int64_t from = utcOf(t);
        std::string body;
        int count = 0;
        for (const auto& f : m_files) {
            if (wanted != -1 && f.channel != wanted) continue;
            if (f.end < from) continue;
            if (count == 16) break;
            uint8_t e[24] = {};
            e[0] = static_cast<uint8_t>((f.channel & 0x0F) | 0x10);
            putU32(e + 4, packDemoTime(f.start));
            putU32(e + 8, packDemoTime(f.end));
            putU32(e + 12, f.sizeKB);
            putU32(e + 16, static_cast<uint32_t>(f.index + 1));
            body.append(reinterpret_cast<const char*>(e), sizeof e);
            ++count;
        }
        m_dev.sendPacket(conn, Packet::make(0xB6, body));
        return true;
    }

    static Packet mark(int channel, uint8_t failure)
    {
        Packet end = Packet::make(0xBB);
        end.header[8] = static_cast<uint8_t>(channel + 1);
        end.header[2] = static_cast<uint8_t>((channel + 1) >> 8);
        end.header[1] = 61;
        end.header[14] = failure;
        return end;
    }

    // 0xC2 (playback by file): the file's pieces paced from a thread.
    bool playback(DemoDevice::ConnId conn, const Packet& p)
    {
        const int channel = channelOf(p);
        const uint32_t cluster = getU32(&p.header[17]);
        if (cluster == 0 || cluster > m_files.size() || m_files[cluster - 1].channel != channel) {
            m_dev.sendPacket(conn, mark(channel, 1));
            return true;
        }
        auto s = std::make_shared<Stream>();
        std::string file = m_dev.recordingFile(cluster - 1);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto key = std::make_pair(conn, channel);
            auto it = m_streams.find(key);
            if (it != m_streams.end()) {
                // The earlier file of this playback has been sent; its thread
                // ends on its own and is joined at the end.
                {
                    std::lock_guard<std::mutex> l(it->second->mutex);
                    s->paused = it->second->paused;
                }
                m_finished.push_back(it->second);
                m_streams.erase(it);
            }
            m_streams[key] = s;
        }
        s->thread = std::thread([this, s, conn, channel, file = std::move(file)] {
            const std::size_t piece = std::max<uint32_t>(1, m_o.pieceSize);
            for (std::size_t at = 0; at < file.size(); at += piece) {
                {
                    std::unique_lock<std::mutex> lock(s->mutex);
                    s->cv.wait(lock, [&] { return s->stop || !s->paused; });
                    if (s->stop) return;
                }
                Packet d = Packet::make(0xBB, file.substr(at, piece));
                d.header[1] = 61;
                d.header[8] = static_cast<uint8_t>(channel + 1);
                d.header[2] = static_cast<uint8_t>((channel + 1) >> 8);
                if (!m_dev.sendPacket(conn, d)) return;
                m_sent += d.ext.size();
                if (m_o.pieceGapMicros != 0) {
                    std::unique_lock<std::mutex> lock(s->mutex);
                    s->cv.wait_for(lock, std::chrono::microseconds(m_o.pieceGapMicros), [&] { return s->stop; });
                }
            }
            {
                std::unique_lock<std::mutex> lock(s->mutex);
                s->cv.wait(lock, [&] { return s->stop || !s->paused; });
                if (s->stop) return;
            }
            m_dev.sendPacket(conn, mark(channel, 0));
        });
        return true;
    }

    // 0xCC: byte 1 = 0 pauses, 1 resumes.
    bool pause(DemoDevice::ConnId conn, const Packet& p)
    {
        ++m_pauses;
        std::shared_ptr<Stream> s;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_streams.find(std::make_pair(conn, channelOf(p)));
            if (it == m_streams.end()) return true;
            s = it->second;
        }
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->paused = p.header[1] == 0;
        }
        s->cv.notify_all();
        return true;
    }

    void stopStream(DemoDevice::ConnId conn, int channel)
    {
        std::shared_ptr<Stream> s;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_streams.find(std::make_pair(conn, channel));
            if (it == m_streams.end()) return;
            s = it->second;
            m_finished.push_back(s);
            m_streams.erase(it);
        }
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->stop = true;
        }
        s->cv.notify_all();
    }

    void installJson();
    std::string answer(const JsonRequest& r, const std::string& result, const std::string& params = "null")
    {
        return "{\"id\":" + std::to_string(r.id) + ",\"session\":" + std::to_string(r.session) +
               ",\"result\":" + result + ",\"params\":" + params + "}";
    }
    void on(const std::string& method, DemoDevice::JsonMethodHandler h)
    {
        m_jsonMethods.push_back(method);
        m_dev.setJsonMethod(method, [this, method, h](DemoDevice& d, DemoDevice::ConnId c, const std::string& t,
                                                      const JsonRequest& r) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_called.push_back(method);
            }
            return h(d, c, t, r);
        });
    }

    DemoDevice& m_dev;
    RecordServiceOptions m_o;
    std::vector<DemoRecordFile> m_files;
    std::vector<int> m_filters;
    std::vector<std::string> m_jsonMethods;
    mutable std::mutex m_mutex;
    std::map<std::pair<DemoDevice::ConnId, int>, std::shared_ptr<Stream>> m_streams;
    std::vector<std::shared_ptr<Stream>> m_finished;
    std::atomic<uint64_t> m_sent{0};
    std::atomic<int> m_pauses{0};
    std::atomic<int> m_searches{0};
    std::vector<std::string> m_called;
    // Remote objects: id -> class name.
    std::map<uint32_t, std::string> m_objects;
    uint32_t m_nextObject = 1000;
    // Finder sessions: object id -> next file index.
    std::map<uint32_t, std::size_t> m_finders;
    // Attached listeners: connection, answer packet id, sid, and whether
    // they listen to positions (else to events).
    struct Listener {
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
        const std::string name = object;
        on(name + ".listMethod", [this, name](DemoDevice&, DemoDevice::ConnId, const std::string&,
                                              const JsonRequest& r) {
            Value params;
            Value& list = params["method"];
            int i = 0;
            for (const auto& m : m_o.methods)
                if (m.compare(0, name.size() + 1, name + ".") == 0) list[i++] = m;
            return answer(r, "true", jsonText(params));
        });
        auto create = [this, name](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
            std::lock_guard<std::mutex> lock(m_mutex);
            const uint32_t id = ++m_nextObject;
            m_objects[id] = name;
            if (name == "mediaFileFind") m_finders[id] = 0;
            return answer(r, std::to_string(id));
        };
        on(name + ".factory.instance", create);
        if (name == "mediaFileFind") on(name + ".factory.create", create);
        on(name + ".destroy", [this](DemoDevice&, DemoDevice::ConnId, const std::string& text, const JsonRequest& r) {
            Value v;
            NetSDK::Json::Reader().parse(text, v);
            std::lock_guard<std::mutex> lock(m_mutex);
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
        const unsigned want = v["params"]["count"].asUInt();
        Value params;
        Value& infos = params["infos"];
        unsigned n = 0;
        while (n < want && it->second < m_files.size()) {
            const DemoRecordFile& f = m_files[it->second++];
            Value& e = infos[n++];
            e["Channel"] = f.channel;
            char buf[32];
            std::time_t s = static_cast<std::time_t>(f.start);
            std::tm tm{};
            ::gmtime_r(&s, &tm);
            std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
            e["StartTime"] = buf;
            s = static_cast<std::time_t>(f.end);
            ::gmtime_r(&s, &tm);
            std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
            e["EndTime"] = buf;
            e["Length"] = static_cast<NetSDK::Json::UInt>(f.sizeKB * 1024u);
            e["Type"] = "dav";
            e["FilePath"] = "/mnt/dvr/" + std::to_string(f.channel) + "/" + std::to_string(f.index) + ".dav";
            e["Cluster"] = f.index + 1;
            e["Disk"] = 0;
        }
        params["found"] = n;
        return answer(r, "true", n == 0 ? std::string("{\"found\":0}") : jsonText(params));
    });
    on("mediaFileFind.close", [this](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        return answer(r, "true");
    });
    // Event and position attach: the answer now, the notifications later
    // (pushEvent, pushPositions); a detach ends the connection's listening.
    auto attach = [this](bool positions) {
        return [this, positions](DemoDevice& d, DemoDevice::ConnId c, const std::string&, const JsonRequest& r) {
            uint32_t sid = 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                sid = ++m_nextObject;
                m_listeners.push_back({c, r.command, r.packetId, sid, positions});
            }
            d.sendJsonAnswer(c, r.command, r.packetId, answer(r, "true", "{\"SID\":" + std::to_string(sid) + "}"));
            return std::string();
        };
    };
    auto detach = [this](bool positions) {
        return [this, positions](DemoDevice&, DemoDevice::ConnId c, const std::string&, const JsonRequest& r) {
            std::lock_guard<std::mutex> lock(m_mutex);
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
           m_affirms.emplace_back(v["params"]["infoListID"].asUInt(), v["object"].asUInt());
           return answer(r, "true");
       });
    // Alarm host.
    on("alarm.setArmMode", [this](DemoDevice&, DemoDevice::ConnId, const std::string& text, const JsonRequest& r) {
        Value v;
        NetSDK::Json::Reader().parse(text, v);
        const std::string mode = v["params"]["mode"].asString();
        std::lock_guard<std::mutex> lock(m_mutex);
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

int Services::pushEvent(const std::string& code, int index, const std::string& action)
{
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
        if (m_dev.sendJsonAnswer(l.conn, l.command, l.packetId, jsonText(v))) ++sent;
    }
    return sent;
}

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

uint32_t packDemoTime(int64_t utcSeconds)
{
    std::time_t s = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    ::gmtime_r(&s, &tm);
    return static_cast<uint32_t>(((tm.tm_year + 1900 - 2000) & 0x3F) << 26 | ((tm.tm_mon + 1) & 0xF) << 22 |
                                 (tm.tm_mday & 0x1F) << 17 | (tm.tm_hour & 0x1F) << 12 | (tm.tm_min & 0x3F) << 6 |
                                 (tm.tm_sec & 0x3F));
}

std::unique_ptr<RecordServices> installRecordServices(DemoDevice& device, const RecordServiceOptions& options)
{
    return std::make_unique<Services>(device, options);
}

}  // namespace talvo::demo
