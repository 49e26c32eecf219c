/*
 * Collects the audio of a talk session and writes it as a WAV file. audioIn adds bytes to a
 * pending buffer, decodeFrames takes whole frames off its front and appends their samples to one
 * vector, and talkStarted or the destructor has writeSession write that vector and empty it. One
 * mutex guards all of this state; decodeFrames and writeSession expect the caller to hold it.
 * Separate functions build the talk-format answer and expand G.711 bytes to linear samples.
 */
#include "tools/demo-device/DemoTalkKeeper.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace talvo::demo {

namespace {

constexpr uint8_t kSystemInfo = 0xA4;
constexpr uint8_t kTalkFormats = 10;
constexpr std::size_t kOldHeader = 8;
constexpr std::size_t kFrameHeader = 28;
constexpr std::size_t kFrameOverhead = 36;  // header + trailer
// A longer length counts as a false marker; without this bound a stray "QXAV" could make the
// decoder wait for gigabytes.
constexpr std::size_t kMaxFrame = 1 << 16;
// Codings: the old frame's codec byte and the audio type numbers of the
// "QXAV" frame.
constexpr int kOldPcm = 7, kOldAlaw = 14, kOldUlaw = 10;
constexpr int kTypePcm = 7, kTypeAlaw = 14, kTypeUlaw = 22;

// The caller makes sure that four bytes exist at `at`. Bytes 40 1F 00 00 give 0x1F40 = 8000.
uint32_t le32(const std::string& s, std::size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

uint32_t rateOfCode(uint8_t code)
{
    static const uint32_t rates[] = {8000, 4000, 8000, 11025, 16000, 20000, 22050, 32000, 44100, 48000};
    // Codes past the table fall back to 8000, so a frame can't set a rate of 0.
    return code < std::size(rates) ? rates[code] : 8000;
}

enum class Coding { Pcm, Alaw, Ulaw, Other };

void appendSamples(std::vector<int16_t>& out, Coding coding, const char* data, std::size_t n)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    switch (coding) {
    case Coding::Alaw:
        for (std::size_t i = 0; i < n; ++i) out.push_back(alawToLinear(p[i]));
        break;
    case Coding::Ulaw:
        for (std::size_t i = 0; i < n; ++i) out.push_back(ulawToLinear(p[i]));
        break;
    case Coding::Pcm:
        // An odd last byte is dropped. The cast restores the sign: FF FF is 65535, stored as -1.
        for (std::size_t i = 0; i + 1 < n; i += 2) out.push_back(static_cast<int16_t>(p[i] | (p[i + 1] << 8)));
        break;
    case Coding::Other: break;
    }
}

void put16(std::string& s, uint16_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

void put32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string talkFormatList()
{
    std::string head(32, '\0');
    head[0] = 1;
    std::string record(72, '\0');
    record[0] = 2;
    record[2] = 16;
    const uint32_t rate = 8000;
    for (std::size_t i = 0; i < 4; ++i) record[4 + i] = static_cast<char>((rate >> (8 * i)) & 0xFF);
    return head + record;
}

void installTalkFormats(DemoDevice& device)
{
    device.addFilter(kSystemInfo, [](DemoDevice& dev, DemoDevice::ConnId c, const Packet& p) {
        if (p.header[8] != kTalkFormats) return false;
        dev.sendPacket(c, answers::b4(kTalkFormats, talkFormatList()));
        return true;
    });
}

int16_t alawToLinear(uint8_t code)
{
    // XOR with 0x55 undoes the bit inversion of A-law. Code 0xD5 becomes 0x80: segment 0, t = 8,
    // sign bit set, result +8; code 0x55 gives -8.
    code ^= 0x55;
    int t = (code & 0x0F) << 4;
    const int seg = (code & 0x70) >> 4;
    if (seg == 0) t += 8;
    else t = (t + 0x108) << (seg - 1);
    return static_cast<int16_t>((code & 0x80) ? t : -t);
}

int16_t ulawToLinear(uint8_t code)
{
    code = static_cast<uint8_t>(~code);
    // 0x84 is the mu-law bias, taken off again after the shift. Code 0xFF inverts to 0 and gives
    // 0x84 - 0x84 = 0; code 0x00 gives 132 - 32256 = -32124.
    int t = ((code & 0x0F) << 3) + 0x84;
    t <<= (code & 0x70) >> 4;
    return static_cast<int16_t>((code & 0x80) ? 0x84 - t : t - 0x84);
}

TalkKeeper::TalkKeeper(std::string folder) : m_folder(std::move(folder)) {}

// The device must have let go of this observer by now; main calls setTalkObserver(nullptr) before
// it destroys the keeper.
TalkKeeper::~TalkKeeper()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    writeSession();
}

void TalkKeeper::talkStarted(bool)
{
    // A start after an unfinished session, or a stop, closes what came before.
    std::lock_guard<std::mutex> lock(m_mutex);
    writeSession();
}

// A frame may be split over several calls; its first part waits in m_pending until the rest
// arrives.
void TalkKeeper::audioIn(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending += bytes;
    decodeFrames();
}

std::vector<std::string> TalkKeeper::files() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_files;
}

// Falls back to 0 once writeSession has taken the samples.
std::size_t TalkKeeper::samples() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pcm.size();
}

std::string TalkKeeper::error() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

// Moves `at` over the buffer and erases the consumed bytes once at the end. A break leaves an
// incomplete frame at the front for the next call, as does a rest shorter than 8 bytes.
void TalkKeeper::decodeFrames()
{
    std::size_t at = 0;
    while (m_pending.size() - at >= kOldHeader) {
        const char* p = m_pending.data() + at;
        const std::size_t left = m_pending.size() - at;
        if (std::memcmp(p, "\x00\x00\x01\xF0", 4) == 0) {
            const std::size_t length = static_cast<uint8_t>(p[6]) | (static_cast<uint8_t>(p[7]) << 8);
            if (left < kOldHeader + length) break;
            const int codec = static_cast<uint8_t>(p[4]);
            const Coding coding = codec == kOldAlaw   ? Coding::Alaw
                                  : codec == kOldUlaw ? Coding::Ulaw
                                  : codec == kOldPcm  ? Coding::Pcm
                                                      : Coding::Other;
            // A WAV file has a single rate, so the last frame decoded before the write decides it.
            m_rate = rateOfCode(static_cast<uint8_t>(p[5]));
            appendSamples(m_pcm, coding, p + kOldHeader, length);
            at += kOldHeader + length;
            continue;
        }
        if (std::memcmp(p, "QXAV", 4) == 0) {
            if (left < kFrameHeader) break;
            const uint32_t total = le32(m_pending, at + 12);
            // The total counts header and trailer, so a value below 36 would wrap around in the
            // payload subtraction further down. Only one byte is skipped, because a real frame may
            // begin inside the false one.
            if (total < kFrameOverhead || total > kMaxFrame) {
                ++at;  // not a frame: look for the next one
                continue;
            }
            if (left < total) break;
            const int type = static_cast<uint8_t>(p[26]);
            // Unless byte 4 is 0xF0 the frame is still consumed whole, but adds no samples.
            const Coding coding = static_cast<uint8_t>(p[4]) != 0xF0 ? Coding::Other
                                  : type == kTypeAlaw                ? Coding::Alaw
                                  : type == kTypeUlaw                ? Coding::Ulaw
                                  : type == kTypePcm                 ? Coding::Pcm
                                                                     : Coding::Other;
            m_rate = rateOfCode(static_cast<uint8_t>(p[27]));
            // A total of 196 leaves 196 - 36 = 160 payload bytes; the trailer is not decoded.
            appendSamples(m_pcm, coding, p + kFrameHeader, total - kFrameOverhead);
            at += total;
            continue;
        }
        ++at;  // bytes outside a frame are skipped
    }
    m_pending.erase(0, at);
}

void TalkKeeper::writeSession()
{
    // Drops a cut-off frame, which would otherwise run into the first bytes of the next session.
    m_pending.clear();
    if (m_pcm.empty()) return;
    // A session without samples returned above and uses up no number; a failed write does use one.
    const std::string path = m_folder + "/talk-" + std::to_string(++m_sessions) + ".wav";
    const auto dataBytes = static_cast<uint32_t>(m_pcm.size() * 2);
    std::string wav = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 8000 samples make 16000 data bytes, a size
    // of 16036 and a file of 16044.
    put32(wav, 36 + dataBytes);
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);  // PCM
    put16(wav, 1);  // mono
    put32(wav, m_rate);
    put32(wav, m_rate * 2);
    put16(wav, 2);
    put16(wav, 16);
    wav += "data";
    put32(wav, dataBytes);
    for (int16_t s : m_pcm) put16(wav, static_cast<uint16_t>(s));
    // Emptied before the file is opened, so a failed write loses this session but doesn't mix it
    // into the next.
    m_pcm.clear();
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f != nullptr && std::fwrite(wav.data(), 1, wav.size(), f) == wav.size();
    if (f != nullptr && std::fclose(f) != 0) m_error = "cannot write " + path;
    if (!ok) {
        m_error = "cannot write " + path;
        return;
    }
    m_files.push_back(path);
}

}  // namespace talvo::demo
