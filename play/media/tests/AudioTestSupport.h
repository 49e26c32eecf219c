// Shared by the audio tests: the process's sound configuration (recording
// output, a WAV file as microphone, both four times faster than real time),
// audio frames around payloads, and WAV files read back.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "play/media/audio/PlayAudio.h"
#include "tools/testsupport/TestSupport.h"

namespace Talvo::Play::AudioTest {

constexpr double kTestPace = 4.0;

// The file the capture source reads; written by a test before it starts a
// capture (the source loads it when the capture opens).
inline std::string captureInputPath()
{
    return (std::filesystem::temp_directory_path() / ("talvo-audio-capture-" + std::to_string(::getpid()) + ".wav")).string();
}

// Configures the sound device of the test process before anything makes the
// voice unit.
class SoundEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        talvo::platform::audio::Configuration c;
        c.output = talvo::platform::audio::OutputBackend::Recording;
        c.input = talvo::platform::audio::InputSource::File;
        c.inputFile = captureInputPath();
        c.pace = kTestPace;
        talvo::platform::audio::configure(c);
    }
    void TearDown() override { std::remove(captureInputPath().c_str()); }
};

// An audio frame around a payload.
inline __SF_FRAME_INFO audioFrame(int encodeType, const std::vector<uint8_t>& payload, uint32_t rate = 8000,
                                  uint8_t bits = 16, uint8_t channels = 1, uint8_t streamType = SF_STREAM_TYPE_CONTAINER)
{
    __SF_FRAME_INFO f;
    std::memset(&f, 0, sizeof f);
    f.nSize = kSFFrameInfoSize;
    f.nFrameType = SF_FRAME_TYPE_AUDIO;
    f.nEncodeType = uint8_t(encodeType);
    f.nStreamType = streamType;
    f.pHeader = f.pContent = const_cast<uint8_t*>(payload.data());
    f.nFrameLength = f.nFrameBodyLength = uint32_t(payload.size());
    f.nSamplesPerSec = rate;
    f.nBitsPerSample = bits;
    f.nChannels = channels;
    return f;
}

inline std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

inline std::vector<uint8_t> fileBytes(const std::string& path) { return bytesOf(talvo::test::readFile(path)); }

// Skips the calling test when ffmpeg is not installed.
#define AUDIO_TEST_REQUIRE_FFMPEG()                                                          \
    do {                                                                                     \
        if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed"; \
    } while (0)

inline std::vector<uint8_t> pcmOf(const __SF_AUDIO_DECODE& block)
{
    return {block.pPcmData, block.pPcmData + block.nPcmLength};
}

// The chunks of a RIFF WAVE file: its fmt body and its data.
struct Wav {
    uint16_t formatTag = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<uint8_t> data;
};

inline Wav readWav(const std::string& path)
{
    const std::string file = talvo::test::readFile(path);
    Wav w;
    auto u16 = [&](size_t p) { return uint16_t(uint8_t(file[p]) | uint8_t(file[p + 1]) << 8); };
    auto u32 = [&](size_t p) { return uint32_t(u16(p) | uint32_t(u16(p + 2)) << 16); };
    for (size_t pos = 12; pos + 8 <= file.size();) {
        const uint32_t size = u32(pos + 4);
        const size_t body = pos + 8;
        const size_t avail = std::min<size_t>(size, file.size() - body);
        if (!file.compare(pos, 4, "fmt ")) {
            w.formatTag = u16(body);
            w.channels = u16(body + 2);
            w.rate = u32(body + 4);
            w.blockAlign = u16(body + 12);
            w.bits = u16(body + 14);
        } else if (!file.compare(pos, 4, "data")) {
            w.data.assign(file.begin() + long(body), file.begin() + long(body + avail));
            break;
        }
        pos = body + size + (size & 1);
    }
    return w;
}

inline std::vector<int16_t> samplesOf(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> s(bytes.size() / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return s;
}

// Signal-to-noise of ours against the reference in dB, after finding the
// lag (whole sample frames, within maxLag) that lines them up best.
inline double alignedSnr(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref, int channels, int maxLag)
{
    const long probe = std::min<long>(8192 * channels, long(std::min(ours.size(), ref.size())) - maxLag * channels);
    if (probe <= 0) return -1;
    long bestLag = 0;
    double bestErr = -1;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double err = 0;
        for (long i = maxLag * channels; i < probe; ++i) {
            const long j = i + lag * channels;
            const double d = double(ours[size_t(i)]) - double(ref[size_t(j)]);
            err += d * d;
        }
        if (bestErr < 0 || err < bestErr) bestErr = err, bestLag = lag;
    }
    double signal = 0, noise = 0;
    for (long i = 0; i < long(ours.size()); ++i) {
        const long j = i + bestLag * channels;
        if (j < 0 || j >= long(ref.size())) continue;
        signal += double(ref[size_t(j)]) * ref[size_t(j)];
        const double d = double(ours[size_t(i)]) - double(ref[size_t(j)]);
        noise += d * d;
    }
    return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

}  // namespace Talvo::Play::AudioTest
