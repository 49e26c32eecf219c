// Live video and snapshots. Live: sub-connections announced (0xF1) or
// acknowledged by text, monitor requests in binary (0x11) and text form, and
// the clips' frames sent in real time (or as fast as the connection takes)
// on the connection of the stream; without clips a live request streams
// synthetic packets. Snapshot: the capture picture in pieces.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "tools/demo-device/DemoClip.h"
#include "tools/demo-device/DemoFeatures.h"
#include "tools/demo-device/DemoRecordServices.h"

namespace talvo::demo::detail {

LiveFeature::LiveFeature(Core& core) : Feature(core)
{
    DemoDevice& d = core.device;
    d.setHandler(0xF1, [this](DemoDevice& dev, ConnId c, const Packet& p) {
        // The announced connection id travels + 1: low byte 13, high byte 2.
        int id = static_cast<int>(p.header[13] | (p.header[2] << 8)) - 1;
        this->core.subConnById[id] = c;
        dev.sendPacket(c, answers::subConnection(0));
    });
    // Live request: byte 8 + i = 1 opens channel i (16 channels); no channel
    // open stops the stream.
    d.setHandler(0x11, [this](DemoDevice& dev, ConnId c, const Packet& p) {
        if (clipMode()) {
            monitorBinary(c, p);
            return;
        }
        bool any = false;
        for (int i = 0; i < 16; ++i) any = any || p.header[8 + i] == 1;
        if (any) {
            dev.startStream(c, this->core.options.liveFrameSize, this->core.options.liveBytesPerOpen);
        } else {
            dev.stopStream(c);
        }
    });
    core.addTextName("Talvo.Device.Network.ControlConnection.AckSubChannel",
                     [this](DemoDevice& dev, ConnId c, const std::string& text, const Packet&) {
                         std::string id = textValue(text, "ConnectionID:");
                         if (!id.empty()) this->core.subConnById[std::atoi(id.c_str())] = c;
                         dev.sendPacket(c, answers::ackSubChannel("OK"));
                         return std::string();
                     });
    // Session queries of newer clients: the stream comes from the device's
    // own address and port ("0.0.0.0", 0) under a fresh connection id; the
    // deletion is acknowledged.
    core.addTextName("Talvo.Device.Network.ControlConnection.Passive",
                     [this](DemoDevice&, ConnId, const std::string& text, const Packet&) {
                         const std::string method = textValue(text, "Method:");
                         std::string body = "FaultCode:OK\r\n";
                         if (method == "AddObject")
                             body += "IP:0.0.0.0\r\nPort:0\r\nConnectionID:" +
                                     std::to_string(++this->core.lastSessionId) + "\r\n";
                         return "TransactionID:" + textValue(text, "TransactionID:") + "\r\nMethod:" + method +
                                "Response\r\nParameterName:Talvo.Device.Network.ControlConnection.Passive\r\n" +
                                body + "\r\n";
                     });
    core.addTextName("Talvo.Device.Network.Monitor.General",
                     [this](DemoDevice&, ConnId c, const std::string& text, const Packet&) { return monitorText(c, text); });
}

bool LiveFeature::start()
{
    const DeviceOptions& o = core.options;
    if (!o.mainClip.path.empty() && !loadClip(o.mainClip, m_clips[0])) return false;
    if (!o.subClip.path.empty() && !loadClip(o.subClip, m_clips[1])) return false;
    const std::size_t piece = o.mediaPacketSize == 0 ? 8192 : o.mediaPacketSize;
    for (int k = 0; k < 2; ++k) {
        m_packed[k].clear();
        m_packedHeaders[k].clear();
        for (const std::string& frame : m_clips[k].containerFrames) {
            std::string out;
            std::vector<std::size_t> heads;
            for (std::size_t at = 0; at < frame.size(); at += piece) {
                Packet p = Packet::make(0xBC, frame.substr(at, piece));
                p.header[12] = static_cast<uint8_t>(k);
                heads.push_back(out.size());
                out += p.bytes();
            }
            m_packed[k].push_back(std::move(out));
            m_packedHeaders[k].push_back(std::move(heads));
        }
    }
    return true;
}

void LiveFeature::stopLive(ConnId session, int channel)
{
    m_lives.erase(std::remove_if(m_lives.begin(), m_lives.end(),
                                 [&](const Live& l) { return l.session == session && l.channel == channel; }),
                  m_lives.end());
}

void LiveFeature::startLive(ConnId session, ConnId data, int channel, int streamType)
{
    stopLive(session, channel);
    Live l;
    l.session = session;
    l.data = data;
    l.channel = channel;
    l.streamType = (streamType != 0 && !m_clips[1].empty()) ? 1 : 0;
    l.limited = core.options.liveFramesPerOpen != 0;
    l.framesLeft = core.options.liveFramesPerOpen;
    l.next = Clock::now();
    m_lives.push_back(l);
    core.wake();
}

// Queues one frame of a live stream; false when the stream has ended.
bool LiveFeature::queueFrame(Live& l)
{
    if (!core.isOpen(l.data)) return false;
    const std::size_t index = l.frame % m_packed[l.streamType].size();
    std::string out = m_packed[l.streamType][index];
    const auto& heads = m_packedHeaders[l.streamType][index];
    for (std::size_t at : heads) {
        out[at + 8] = static_cast<char>(l.channel & 0xFF);
        out[at + 2] = static_cast<char>((l.channel >> 8) & 0xFF);
    }
    if (core.options.liveDatedNow && !heads.empty()) {
        // The frame begins the extension of its first packet.
        const std::size_t from = heads[0] + 32;
        std::string head = out.substr(from, 24);
        if (setFrameDate(head, packDemoTime(static_cast<int64_t>(std::time(nullptr))))) out.replace(from, 24, head);
    }
    m_mediaBytes += out.size();
    core.enqueue(l.data, std::move(out));
    ++l.frame;
    if (l.limited && --l.framesLeft == 0) return false;
    return true;
}

int LiveFeature::pump(Clock::time_point now)
{
    if (m_lives.empty()) return -1;
    int timeout = -1;
    for (std::size_t i = 0; i < m_lives.size();) {
        Live& l = m_lives[i];
        bool alive = core.isOpen(l.data) && core.isOpen(l.session);
        if (alive && core.options.livePace <= 0) {
            while (alive && core.queuedBytes(l.data) < (256u << 10)) alive = queueFrame(l);
        } else if (alive) {
            const uint32_t fps = m_clips[l.streamType].fps;
            auto interval = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(1.0 / (fps * core.options.livePace)));
            while (alive && l.next <= now) {
                alive = queueFrame(l);
                l.next += interval;
            }
            if (alive) {
                auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(l.next - now).count() + 1;
                if (timeout < 0 || ms < timeout) timeout = static_cast<int>(ms);
            }
        }
        if (!alive) {
            m_lives.erase(m_lives.begin() + static_cast<std::ptrdiff_t>(i));
            core.changed.notify_all();
            continue;
        }
        ++i;
    }
    return timeout;
}

// Monitor request, binary form: byte 8+i opens (1) or closes channel i; the
// text form (byte 26 = 8) names channel, stream and operation.
void LiveFeature::monitorBinary(ConnId conn, const Packet& p)
{
    if (p.header[26] == 8) {
        int channel = std::atoi(textValue(p.ext, "ChannelName:").c_str());
        int stream = std::atoi(textValue(p.ext, "Stream:").c_str());
        bool on = std::atoi(textValue(p.ext, "Operate:").c_str()) != 0;
        if (channel < 0 || channel >= core.options.channelCount) return;
        if (on) {
            startLive(conn, core.dataConnFor(conn, channel), channel, stream);
        } else {
            stopLive(conn, channel);
        }
        return;
    }
    if (p.ext.size() == 40) {
        // UDP and multicast streams are not offered: only the switch.
        int channel = static_cast<uint8_t>(p.ext[6]);
        if (p.ext[7] == 0) stopLive(conn, channel);
        return;
    }
    int n = std::min<int>(16, core.options.channelCount);
    for (int i = 0; i < n; ++i) {
        bool on = p.header[8 + static_cast<std::size_t>(i)] == 1;
        bool running = std::any_of(m_lives.begin(), m_lives.end(),
                                   [&](const Live& l) { return l.session == conn && l.channel == i; });
        int stream = p.ext.size() >= 16 ? static_cast<uint8_t>(p.ext[static_cast<std::size_t>(i)]) : 0;
        if (on && !running) startLive(conn, core.dataConnFor(conn, i), i, stream);
        if (!on && running) stopLive(conn, i);
    }
}

// The text-protocol monitor (level 6): the clip of "channel:" on the
// sub-connection of "ConnectionID:".
std::string LiveFeature::monitorText(ConnId conn, const std::string& text)
{
    std::string tid = textValue(text, "TransactionID:");
    int channel = std::atoi(textValue(text, "channel:").c_str());
    bool on = std::atoi(textValue(text, "state:").c_str()) != 0;
    int id = std::atoi(textValue(text, "ConnectionID:").c_str());
    int stream = std::atoi(textValue(text, "stream:").c_str());
    bool valid = channel >= 0 && channel < core.options.channelCount;
    if (clipMode() && valid) {
        if (on) {
            startLive(conn, core.dataConnFor(conn, id), channel, stream);
        } else {
            stopLive(conn, channel);
        }
    }
    return "TransactionID:" + tid +
           "\r\nMethod:GetParameterNamesResponse\r\nParameterName:Talvo.Device.Network.Monitor.General\r\nFaultCode:" +
           std::string(valid ? "OK" : "Error") + "\r\n\r\n";
}

// Snapshot request (0x11 with byte 28 = 10): the picture in 0xBC pieces
// (byte 24 = 10), then the bare end mark. It comes before the live request
// handler of the same command.
SnapshotFeature::SnapshotFeature(Core& core) : Feature(core)
{
    core.device.addFilter(0x11, [this](DemoDevice& dev, ConnId conn, const Packet& p) {
        if (p.header[28] != 10) return false;
        const uint32_t channel = p.ext.size() >= 4 ? getU32(reinterpret_cast<const uint8_t*>(p.ext.data())) : 0;
        const std::string& pic = this->core.options.capturePicture;
        const std::size_t piece = std::max<uint32_t>(1, this->core.options.capturePieceSize);
        std::string bytes;
        for (std::size_t at = 0; at < pic.size(); at += piece) {
            Packet d = Packet::make(0xBC, pic.substr(at, piece));
            d.header[8] = static_cast<uint8_t>(channel);
            d.header[24] = 10;
            bytes += d.bytes();
        }
        Packet end = Packet::make(0xBC);
        end.header[8] = static_cast<uint8_t>(channel);
        end.header[24] = 10;
        end.header[28] = 1;
        bytes += end.bytes();
        dev.send(conn, bytes);
        return true;
    });
}

}  // namespace talvo::demo::detail
