// The sound device of the talk tests: the play engine makes its voice unit
// once per process, so the environment configures it before any test: the
// recording backend as the speaker and a WAV file as the microphone (a test
// writes the file before it opens a capture; without it, silence).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"

namespace talktest {

// A little-endian 32-bit word of a frame.
inline uint32_t le32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline std::string captureInputPath()
{
    return (std::filesystem::temp_directory_path() / ("talvo-talk-capture-" + std::to_string(::getpid()) + ".wav"))
        .string();
}

class SoundEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        talvo::platform::audio::Configuration c;
        c.output = talvo::platform::audio::OutputBackend::Recording;
        c.input = talvo::platform::audio::InputSource::File;
        c.inputFile = captureInputPath();
        c.pace = 8;
        talvo::platform::audio::configure(c);
    }
    void TearDown() override { std::remove(captureInputPath().c_str()); }
};

// A WAV file of 16-bit PCM in the recording's format.
inline std::string wavFile(const std::vector<uint8_t>& pcm, const talvo::platform::audio::StreamFormat& f)
{
    auto le = [](std::string& s, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
    };
    const auto rate = static_cast<uint32_t>(f.sampleRate);
    std::string w = "RIFF";
    le(w, static_cast<uint32_t>(36 + pcm.size()), 4);
    w += "WAVEfmt ";
    le(w, 16, 4);
    le(w, 1, 2);
    le(w, f.channels, 2);
    le(w, rate, 4);
    le(w, rate * f.bytesPerFrame(), 4);
    le(w, f.bytesPerFrame(), 2);
    le(w, f.bitsPerChannel, 2);
    w += "data";
    le(w, static_cast<uint32_t>(pcm.size()), 4);
    w.append(reinterpret_cast<const char*>(pcm.data()), pcm.size());
    return w;
}

}  // namespace talktest
