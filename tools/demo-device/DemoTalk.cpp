// Two-way talk: the talk request (0xC0, byte 8 the talk channel, byte 12 = 1
// a start) answered with talkResult; the talk packets (0x1D, byte 12 the
// talk channel): with an extension the client's audio, without one byte 8 =
// 2 a start (followed by the device's audio, talkAudioPackets packets of a
// 1 kHz A-law tone) and 3 a stop; and the text-protocol talk session
// ("Talvo.Device.Network.Talk.General"), refused with talkRefusal.
#include <algorithm>

#include "tools/demo-device/DemoFeatures.h"

namespace talvo::demo {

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

namespace detail {

TalkFeature::TalkFeature(Core& core) : Feature(core)
{
    DemoDevice& d = core.device;
    d.setHandler(0xC0, [this](DemoDevice& dev, ConnId conn, const Packet& p) {
        const int result = this->core.options.talkResult;
        if (result < 0 || p.header[12] != 1) return;
        Packet a = Packet::make(0xC0);
        a.header[8] = static_cast<uint8_t>(result);
        a.header[12] = p.header[8];
        dev.sendPacket(conn, a);
    });
    d.setHandler(0x1D, [this](DemoDevice& dev, ConnId conn, const Packet& p) {
        if (!p.ext.empty()) {
            audio += p.ext;
            if (observer != nullptr) observer->audioIn(p.ext);
            this->core.changed.notify_all();
            return;
        }
        const uint8_t kind = p.header[8];
        if (kind == 3 && observer != nullptr) observer->talkStarted(false);
        if (kind != 2) return;
        if (observer != nullptr) observer->talkStarted(true);
        const DeviceOptions& o = this->core.options;
        const uint8_t channel = p.header[12];
        const std::string tone = alawTone(o.talkAudioPacket * static_cast<std::size_t>(std::max(0, o.talkAudioPackets)));
        for (int i = 0; i < o.talkAudioPackets; ++i) {
            Packet out = Packet::make(0x1D, tone.substr(static_cast<std::size_t>(i) * o.talkAudioPacket, o.talkAudioPacket));
            out.header[8] = channel;
            out.header[12] = channel;
            dev.sendPacket(conn, out);
            if (observer != nullptr) observer->audioOut(out.ext);
        }
    });
    core.addTextName("Talvo.Device.Network.Talk.General",
                     [this](DemoDevice&, ConnId, const std::string& text, const Packet&) {
                         if (observer != nullptr) observer->talkRequest(text);
                         std::string answer = "TransactionID:" + textValue(text, "TransactionID:") +
                                              "\r\nMethod:GetParameterNamesResponse\r\n"
                                              "ParameterName:Talvo.Device.Network.Talk.General\r\n";
                         const int refusal = this->core.options.talkRefusal;
                         if (refusal < 0) {
                             answer += "FaultCode:OK\r\n";
                         } else {
                             answer += "FaultCode:Error\r\nErrorReason:" + std::to_string(refusal) + "\r\n";
                         }
                         return answer + "\r\n";
                     });
}

}  // namespace detail
}  // namespace talvo::demo
