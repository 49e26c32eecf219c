#include "tools/demo-device/DemoCoreServices.h"

namespace talvo::demo {

void CoreServicesLog::addPtz(const PtzCommand& c)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ptz.push_back(c);
}

std::vector<PtzCommand> CoreServicesLog::ptz() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ptz;
}

std::size_t CoreServicesLog::ptzCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ptz.size();
}

void CoreServicesLog::addTalkRequest(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_talk.push_back(text);
}

std::vector<std::string> CoreServicesLog::talkRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_talk;
}

void CoreServicesLog::addAudioIn(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_audioIn += bytes;
}

void CoreServicesLog::addAudioOut(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_audioOut += bytes;
}

std::string CoreServicesLog::audioIn() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audioIn;
}

std::string CoreServicesLog::audioOut() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audioOut;
}

void CoreServicesLog::countTalk(bool start)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++(start ? m_starts : m_stops);
}

int CoreServicesLog::talkStarts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_starts;
}

int CoreServicesLog::talkStops() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stops;
}

uint8_t linearToAlaw(int16_t sample)
{
    int pcm = sample >> 3;  // 13-bit magnitude
    uint8_t mask = 0xD5;
    if (pcm < 0) {
        mask = 0x55;
        pcm = -pcm - 1;
    }
    static const int segEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int seg = 0;
    while (seg < 8 && pcm > segEnd[seg]) ++seg;
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    int a = seg << 4;
    a |= seg < 2 ? (pcm >> 1) & 0x0F : (pcm >> seg) & 0x0F;
    return static_cast<uint8_t>(a ^ mask);
}

std::string alawTone(std::size_t count)
{
    // One period of 1 kHz at 8 kHz is 8 samples.
    static const int16_t period[8] = {0, 11585, 16384, 11585, 0, -11585, -16384, -11585};
    std::string out(count, '\0');
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>(linearToAlaw(period[i % 8]));
    return out;
}

void installCoreServices(DemoDevice& device, CoreServicesLog* log, CoreServicesOptions options)
{
    // PTZ: byte 8 = 1 marks a stop; the channel is byte 9 with its high byte
    // at 2; commands 51, 67, 75 and 76 carry their parameters as u32 at 20,
    // 24 and 28; a preset name follows as "PresetName:%s\r\n\r\n".
    device.addFilter(0x12, [log](DemoDevice&, DemoDevice::ConnId, const Packet& p) {
        if (log == nullptr) return true;
        PtzCommand c;
        c.at = std::chrono::steady_clock::now();
        const uint8_t* h = p.header.data();
        c.channel = (h[2] << 8) | h[9];
        c.command = h[10];
        c.stop = h[8] == 1;
        if (c.command == 51 || c.command == 67 || c.command == 75 || c.command == 76) {
            c.param1 = static_cast<int>(getU32(h + 20));
            c.param2 = static_cast<int>(getU32(h + 24));
            c.param3 = static_cast<int>(getU32(h + 28));
        } else {
            c.param1 = h[11];
            c.param2 = h[12];
            c.param3 = h[16];
        }
        c.text = p.ext;
        log->addPtz(c);
        return true;
    });
    // Talk: 0x1D with byte 8 = 2 starts a talk (no extension) or carries the
    // client's audio, byte 8 = 3 stops it; byte 12 is the talk channel. A
    // start is answered (0xC0, byte 8) and followed by the device's audio.
    device.addFilter(0x1D, [log, options](DemoDevice& d, DemoDevice::ConnId conn, const Packet& p) {
        const uint8_t kind = p.header[8];
        const uint8_t channel = p.header[12];
        if (kind == 3) {
            if (log != nullptr) log->countTalk(false);
            return true;
        }
        if (kind != 2) return false;
        if (!p.ext.empty()) {
            if (log != nullptr) log->addAudioIn(p.ext);
            return true;
        }
        if (log != nullptr) log->countTalk(true);
        std::string tone = alawTone(options.talkAudioPacket * static_cast<std::size_t>(options.talkAudioPackets));
        for (int i = 0; i < options.talkAudioPackets; ++i) {
            Packet audio = Packet::make(0x1D, tone.substr(static_cast<std::size_t>(i) * options.talkAudioPacket,
                                                          options.talkAudioPacket));
            audio.header[8] = channel;
            audio.header[12] = channel;
            d.sendPacket(conn, audio);
            if (log != nullptr) log->addAudioOut(audio.ext);
        }
        return true;
    });
    // The talk request (0xC0, byte 8 the talk channel, byte 12 = 1 start):
    // answered with the configured result, or not at all.
    device.addFilter(0xC0, [options](DemoDevice& d, DemoDevice::ConnId conn, const Packet& p) {
        if (options.talkAnswer >= 0 && p.header[12] == 1) {
            Packet answer = Packet::make(0xC0);
            answer.header[8] = static_cast<uint8_t>(options.talkAnswer);
            answer.header[12] = p.header[8];
            d.sendPacket(conn, answer);
        }
        return true;
    });
    device.setTextRequest("Talvo.Device.Network.Talk.General",
                          [log, options](DemoDevice&, DemoDevice::ConnId, const std::string& text, const Packet&) {
                              if (log != nullptr) log->addTalkRequest(text);
                              std::string id;
                              std::size_t at = text.find("TransactionID:");
                              if (at != std::string::npos) id = text.substr(at + 14, text.find("\r\n", at) - at - 14);
                              std::string answer = "TransactionID:" + id +
                                                   "\r\nMethod:GetParameterNamesResponse\r\n"
                                                   "ParameterName:Talvo.Device.Network.Talk.General\r\n";
                              if (options.talkRefusal < 0) {
                                  answer += "FaultCode:OK\r\n";
                              } else {
                                  answer += "FaultCode:Error\r\nErrorReason:" + std::to_string(options.talkRefusal) +
                                            "\r\n";
                              }
                              return answer + "\r\n";
                          });
}

}  // namespace talvo::demo
