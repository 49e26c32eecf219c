// The recordings: one record model (the files, their channels, times and
// sizes) behind the record search (0xA5), playback and download by file
// (0xC2, 0xCB; paused with 0xCC, stopped with 0xC9), and the text-protocol
// playback of level 6. Each playback is sent from a thread of its own, in
// pieces of downloadPacketSize with downloadGapMicros between them, held
// while paused, and ends with the end mark.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <numeric>

#include "tools/demo-device/DemoClip.h"
#include "tools/demo-device/DemoFeatures.h"
#include "tools/demo-device/DemoRecordServices.h"

namespace talvo::demo {

uint32_t packDemoTime(int64_t utcSeconds)
{
    std::time_t s = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    ::gmtime_r(&s, &tm);
    return static_cast<uint32_t>(((tm.tm_year + 1900 - 2000) & 0x3F) << 26 | ((tm.tm_mon + 1) & 0xF) << 22 |
                                 (tm.tm_mday & 0x1F) << 17 | (tm.tm_hour & 0x1F) << 12 | (tm.tm_min & 0x3F) << 6 |
                                 (tm.tm_sec & 0x3F));
}

namespace detail {

namespace {

constexpr uint8_t kFrameRateCode = 61;  // header byte 1 of the data packets (15 frames per second)
// Clusters of the recent recording: this bit, then the file's start in clip
// lengths since 1970 (shifted left once) and the sub-stream bit.
constexpr uint32_t kRecentCluster = 0x80000000u;

int channelOf(const Packet& p) { return static_cast<int>(p.header[8] | (p.header[2] << 8)) - 1; }

// The end mark of a file (no extension), or its failure mark (byte 14).
Packet mark(int channel, uint8_t failure)
{
    Packet end = Packet::make(0xBB);
    end.header[8] = static_cast<uint8_t>(channel + 1);
    end.header[2] = static_cast<uint8_t>((channel + 1) >> 8);
    end.header[1] = kFrameRateCode;
    end.header[14] = failure;
    return end;
}

}  // namespace

struct StoreFeature::Stream {
    std::mutex mutex;
    std::condition_variable cv;
    bool paused = false;
    bool stop = false;
    std::thread thread;
};

StoreFeature::StoreFeature(Core& core) : Feature(core)
{
    DemoDevice& d = core.device;
    d.setHandler(0xA5, [this](DemoDevice&, ConnId c, const Packet& p) { search(c, p); });
    d.setHandler(0xC2, [this](DemoDevice&, ConnId c, const Packet& p) { serve(c, channelOf(p), getU32(&p.header[17])); });
    d.setHandler(0xCB, [this](DemoDevice&, ConnId c, const Packet& p) { serve(c, channelOf(p), getU32(&p.header[17])); });
    // 0xCC: byte 1 = 0 pauses, 1 resumes.
    d.setHandler(0xCC, [this](DemoDevice&, ConnId c, const Packet& p) {
        ++m_pauses;
        pause(c, channelOf(p), p.header[1] == 0);
    });
    d.setHandler(0xC9, [this](DemoDevice&, ConnId c, const Packet& p) { stopStream(c, channelOf(p)); });
    for (const char* name : {"Talvo.Device.Network.PlayBack.download", "Talvo.Device.Network.PlayBack.General",
                             "Talvo.Device.Network.PlayBack.Stop"}) {
        const std::string n = name;
        core.addTextName(n, [this, n](DemoDevice&, ConnId c, const std::string& text, const Packet&) {
            return textPlayback(c, text, n);
        });
    }
}

StoreFeature::~StoreFeature() { stop(); }

bool StoreFeature::start()
{
    const DeviceOptions& o = core.options;
    m_bytes.clear();
    m_files.clear();
    const int64_t base = utcOf(o.recordStart);
    const uint16_t channels = std::max<uint16_t>(1, o.channelCount);
    for (std::size_t i = 0; i < o.recordings.size(); ++i) {
        DemoRecordFile r;
        r.index = static_cast<int>(i);
        r.channel = static_cast<int>(i % channels);
        r.start = base + static_cast<int64_t>(i) * o.recordSpacingSeconds;
        r.end = r.start + o.recordDurationSeconds;
        // The frames are dated from the file's start, as recorded.
        Clip c;
        if (!loadClip(o.recordings[i], c, nullptr, r.start)) return false;
        std::string file;
        for (const std::string& f : c.containerFrames) file += f;
        r.sizeKB = static_cast<uint32_t>((file.size() + 1023) / 1024);
        m_files.push_back(r);
        m_bytes.push_back(std::move(file));
    }
    for (int k = 0; k < 2; ++k) {
        m_recent[k] = Clip{};
        m_recentLength[k] = 0;
        const ClipSource& source = k == 0 ? o.mainClip : o.subClip;
        if (o.recentRecordingSeconds <= 0 || source.path.empty()) continue;
        // Dated again per file; any date packs the same frame sizes.
        if (!loadClip(source, m_recent[k], nullptr, 1)) return false;
        const auto frames = static_cast<int64_t>(m_recent[k].containerFrames.size());
        const auto fps = static_cast<int64_t>(m_recent[k].fps);
        m_recentLength[k] = std::max<int64_t>(1, (frames + fps - 1) / fps);
    }
    return true;
}

// The files of the recent recording that end after `from`: whole clip
// lengths, the last one ending at the latest clip length boundary before
// now, none older than recentRecordingSeconds before that boundary.
void StoreFeature::searchRecent(std::string& body, int& count, int channel, bool sub, int64_t from) const
{
    const int k = sub && m_recentLength[1] != 0 ? 1 : 0;
    const int64_t length = m_recentLength[k];
    if (length == 0) return;
    const int64_t last = static_cast<int64_t>(std::time(nullptr)) / length * length;  // end of the last file
    int64_t start = std::max(from / length * length, last - core.options.recentRecordingSeconds / length * length);
    const uint32_t sizeKB = static_cast<uint32_t>(
        (std::accumulate(m_recent[k].containerFrames.begin(), m_recent[k].containerFrames.end(), std::size_t{0},
                         [](std::size_t n, const std::string& f) { return n + f.size(); }) + 1023) / 1024);
    for (; start + length <= last && count < 16; start += length, ++count) {
        uint8_t e[24] = {};
        e[0] = static_cast<uint8_t>((channel & 0x0F) | 0x10);
        putU32(e + 4, packDemoTime(start));
        putU32(e + 8, packDemoTime(start + length));
        putU32(e + 12, sizeKB);
        putU32(e + 16, kRecentCluster | static_cast<uint32_t>(start / length) << 1 | static_cast<uint32_t>(k));
        body.append(reinterpret_cast<const char*>(e), sizeof e);
    }
}

std::string StoreFeature::recentFile(uint32_t cluster) const
{
    if ((cluster & kRecentCluster) == 0) return {};
    const int k = static_cast<int>(cluster & 1);
    if (m_recentLength[k] == 0) return {};
    const int64_t start = static_cast<int64_t>((cluster & ~kRecentCluster) >> 1) * m_recentLength[k];
    const Clip& clip = m_recent[k];
    std::string file;
    for (std::size_t i = 0; i < clip.containerFrames.size(); ++i) {
        std::string frame = clip.containerFrames[i];
        setFrameDate(frame, packDemoTime(start + static_cast<int64_t>(i / clip.fps)));
        file += frame;
    }
    return file;
}

void StoreFeature::stop()
{
    std::vector<std::shared_ptr<Stream>> all;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        for (auto& [key, s] : m_streams) all.push_back(s);
        m_streams.clear();
        for (auto& s : m_finished) all.push_back(s);
        m_finished.clear();
    }
    for (auto& s : all) {
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->stop = true;
        }
        s->cv.notify_all();
        if (s->thread.joinable()) s->thread.join();
    }
}

std::string StoreFeature::file(std::size_t index) const
{
    return index < m_bytes.size() ? m_bytes[index] : std::string();
}

std::vector<DemoRecordFile> StoreFeature::files(int channel) const
{
    std::vector<DemoRecordFile> out;
    for (const DemoRecordFile& f : m_files)
        if (channel < 0 || f.channel == channel) out.push_back(f);
    return out;
}

// 0xA5: the files of the channel (0xFF: all) whose end is not before the
// requested start, at most 16 per answer, as 24-byte entries (sizes in KB,
// the cluster names the file), then those of the recent recording.
void StoreFeature::search(ConnId conn, const Packet& p)
{
    ++m_searches;
    const int wanted = p.header[8] == 0xFF ? -1 : channelOf(p);
    int t[6] = {static_cast<int>(getU16(&p.header[9])), p.header[11], p.header[12], p.header[13], p.header[14],
                p.header[15]};
    const int64_t from = utcOf(t);
    std::string body;
    int count = 0;
    for (const DemoRecordFile& f : m_files) {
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
    // Byte 17: the record stream (1 main, 2 sub).
    const bool sub = p.header[17] == 2;
    if (wanted != -1) {
        searchRecent(body, count, wanted, sub, from);
    } else {
        for (int c = 0; c < static_cast<int>(core.options.channelCount) && count < 16; ++c)
            searchRecent(body, count, c, sub, from);
    }
    core.device.sendPacket(conn, Packet::make(0xB6, body));
}

// Playback or download of a file (by its cluster) on a connection: the file
// in 0xBB packets, then the end mark; an unknown file gets the failure mark.
// A new file on the same connection and channel replaces the one running
// (keeping its pause).
void StoreFeature::serve(ConnId conn, int channel, uint32_t cluster)
{
    std::string bytes = channel >= 0 && channel < static_cast<int>(core.options.channelCount) ? recentFile(cluster)
                                                                                               : std::string();
    const bool known = !bytes.empty() ||
                       (cluster != 0 && cluster <= m_files.size() && m_files[cluster - 1].channel == channel);
    if (!known) {
        core.device.sendPacket(conn, mark(channel, 1));
        return;
    }
    if (bytes.empty()) bytes = m_bytes[cluster - 1];
    ++m_served;
    auto s = std::make_shared<Stream>();
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        auto key = std::make_pair(conn, channel);
        auto it = m_streams.find(key);
        if (it != m_streams.end()) {
            // The earlier file's thread ends on its own and is joined at the end.
            {
                std::lock_guard<std::mutex> l(it->second->mutex);
                s->paused = it->second->paused;
            }
            m_finished.push_back(it->second);
            m_streams.erase(it);
        }
        m_streams[key] = s;
    }
    const std::size_t piece = std::max<uint32_t>(1, core.options.downloadPacketSize);
    const uint32_t gap = core.options.downloadGapMicros;
    DemoDevice& dev = core.device;
    s->thread = std::thread([this, &dev, s, conn, channel, piece, gap, file = std::move(bytes)] {
        auto held = [&] {
            std::unique_lock<std::mutex> lock(s->mutex);
            s->cv.wait(lock, [&] { return s->stop || !s->paused; });
            return s->stop;
        };
        for (std::size_t at = 0; at < file.size(); at += piece) {
            if (held()) return;
            Packet d = Packet::make(0xBB, file.substr(at, piece));
            d.header[1] = kFrameRateCode;
            d.header[8] = static_cast<uint8_t>(channel + 1);
            d.header[2] = static_cast<uint8_t>((channel + 1) >> 8);
            if (!dev.sendPacket(conn, d)) return;
            m_sent += d.ext.size();
            if (gap != 0) {
                std::unique_lock<std::mutex> lock(s->mutex);
                s->cv.wait_for(lock, std::chrono::microseconds(gap), [&] { return s->stop; });
            }
        }
        if (held()) return;
        dev.sendPacket(conn, mark(channel, 0));
    });
}

void StoreFeature::pause(ConnId conn, int channel, bool paused)
{
    std::shared_ptr<Stream> s;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        auto it = m_streams.find(std::make_pair(conn, channel));
        if (it == m_streams.end()) return;
        s = it->second;
    }
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->paused = paused;
    }
    s->cv.notify_all();
}

void StoreFeature::stopStream(ConnId conn, int channel)
{
    std::shared_ptr<Stream> s;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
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

// Playback or download in the text protocol (level 6): the file goes on
// the sub-connection of "ConnectionID:", the answer on the request's.
std::string StoreFeature::textPlayback(ConnId conn, const std::string& text, const std::string& name)
{
    const std::string tid = textValue(text, "TransactionID:");
    const int channel = std::atoi(textValue(text, "channel:").c_str()) - 1;
    const int id = std::atoi(textValue(text, "ConnectionID:").c_str());
    const ConnId data = core.dataConnFor(conn, id);
    if (name == "Talvo.Device.Network.PlayBack.Stop") {
        stopStream(data, channel);
    } else {
        serve(data, channel, static_cast<uint32_t>(std::atoi(textValue(text, "ClusterNo:").c_str())));
    }
    return "TransactionID:" + tid + "\r\nMethod:GetParameterNamesResponse\r\nParameterName:" + name +
           "\r\nFaultCode:OK\r\n\r\n";
}

}  // namespace detail
}  // namespace talvo::demo
