// The device talker against the demo device: the choice of the talk format
// from the device's list, the microphone (a WAV tone through the voice unit)
// arriving at the device as QXAV frames that ffmpeg decodes to the tone, and
// a talker destroyed while the device still sends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "components/talk/AudioEncoder.h"
#include "components/talk/AudioPacker.h"
#include "components/talk/AudioTalk.h"
#include "components/talk/Talker.h"
#include "components/talk/tests/TalkTestSupport.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "platform/audio/Audio.h"
#include "play/media/graph/PlayApi.h"
#include "play/media/graph/PlayGraph.h"
#include "play/media/graph/PortMgr.h"
#include "tools/demo-device/DemoConfigServices.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/testsupport/TestSupport.h"

using talktest::le32;

using namespace Talvo::Mobile::Talk;
namespace audio = talvo::platform::audio;

namespace {

// One record of the device's talk-format list (system information 10).
std::string formatRecord(int encodeType, int bits, uint32_t rate)
{
    std::string r(72, '\0');
    r[0] = static_cast<char>(encodeType);
    r[2] = static_cast<char>(bits);
    for (int i = 0; i < 4; ++i) r[4 + static_cast<size_t>(i)] = static_cast<char>(rate >> (8 * i));
    return r;
}

std::string formatList(int declared, const std::vector<std::string>& records)
{
    std::string reply(32, '\0');
    reply[0] = static_cast<char>(declared);
    for (const auto& r : records) reply += r;
    return reply;
}

class TalkerDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { std::remove(talktest::captureInputPath().c_str()); }
    void start(talvo::demo::DeviceOptions o = {})
    {
        ASSERT_EQ(CLIENT_Init(nullptr, 0), 1);
        NET_PARAM p{};
        p.nLoginWaitMs = 2000;
        p.nConnectTimeoutMs = 1000;
        p.nConnectTries = 1;
        p.nRequestWaitMs = 1000;
        CLIENT_SetNetworkParam(&p);
        o.channelCount = 4;
        m_dev = std::make_unique<talvo::demo::DemoDevice>(o);
        talvo::demo::installConfigServices(*m_dev, &m_services);
        ASSERT_TRUE(m_dev->start());
        int error = 0;
        NET_DEVICEINFO_Ex info{};
        m_login = CLIENT_LoginEx2("127.0.0.1", m_dev->port(), "admin", "admin", EM_LOGIN_SPEC_CAP_MOBILE, nullptr,
                                  &info, &error);
        ASSERT_NE(m_login, 0) << std::hex << CLIENT_GetLastError();
    }
    void TearDown() override
    {
        if (m_login != 0) CLIENT_Logout(m_login);
        CLIENT_Cleanup();
        m_dev.reset();
    }
    talvo::demo::ConfigServices m_services;
    std::unique_ptr<talvo::demo::DemoDevice> m_dev;
    LLONG m_login = 0;
};

// The format a device's list leads to: the best-ranked preference present,
// else the device's first entry; 8-bit and empty lists refuse the talk.
TEST_F(TalkerDeviceTest, FormatChoice)
{
    ASSERT_NO_FATAL_FAILURE(start());
    struct Case {
        const char* name;
        std::string list;
        int result;
        int encodeType;
        int rate;
    };
    const std::vector<Case> cases = {
        {"mu-law 16 kHz only", formatList(1, {formatRecord(4, 16, 16000)}), 1, 22, 16000},
        {"rank 4 over rank 6",
         formatList(3, {formatRecord(1, 16, 16000), formatRecord(4, 16, 16000), formatRecord(4, 16, 8192)}), 1, 22,
         16000},
        {"nothing from the list", formatList(2, {formatRecord(1, 16, 11025), formatRecord(2, 16, 22050)}), 1, 16,
         11025},
        {"8-bit entry", formatList(1, {formatRecord(2, 8, 8000)}), 0, 0, 0},
        {"empty list", formatList(0, {}), 0, 0, 0},
        {"count above the records", formatList(40, {formatRecord(3, 16, 8000), formatRecord(4, 16, 8000)}), 1, 22,
         8000},
    };
    for (const Case& c : cases) {
        m_services.setSystemInfo(10, c.list);
        auto handle = audioTalk::createDeviceTalk(m_login, false, 0);
        EXPECT_EQ(handle->startTalk(2000), c.result) << c.name;
        if (c.result == 1) {
            auto* target = handle->talker()->getTalkerTarget();
            EXPECT_EQ(target->encodeType, c.encodeType) << c.name;
            EXPECT_EQ(target->sampleRate, c.rate) << c.name;
            EXPECT_EQ(target->bitsPerSample, 16) << c.name;
            EXPECT_EQ(handle->stopTalk(2000), 1) << c.name;
        }
        audioTalk::destroyTalk(handle);
    }
}

// The frames the device received, parsed; their payloads concatenated.
std::string parseQxav(const std::string& bytes, int& frames)
{
    std::string payload;
    frames = 0;
    size_t at = 0;
    while (at + 36 <= bytes.size()) {
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        EXPECT_EQ(std::memcmp(b, "QXAV", 4), 0) << at;
        const uint32_t total = le32(b + 12);
        if (total < 36 || at + total > bytes.size()) {
            ADD_FAILURE() << "frame at " << at << " claims " << total;
            break;
        }
        unsigned sum = 0;
        for (int i = 0; i < 23; ++i) sum += b[i];
        EXPECT_EQ(b[23], sum & 0xFF) << at;
        EXPECT_EQ(le32(b + 8), static_cast<uint32_t>(frames));
        EXPECT_EQ(std::memcmp(b + total - 8, "qxav", 4), 0) << at;
        EXPECT_EQ(le32(b + total - 4), total);
        payload.append(bytes, at + 28, total - 36);
        at += total;
        ++frames;
    }
    EXPECT_EQ(at, bytes.size());
    return payload;
}

// The microphone (a 1 kHz WAV tone) reaches the device as A-law in QXAV
// frames; ffmpeg decodes the payload and the tone stands 30 dB above the rest.
// The capture runs at eight times real time and the file's tone lasts 2 s,
// after which the microphone gives silence: the stop lands after 1.5 s of
// tone by the device's count, and a loaded machine may land it seconds of
// silence later, so the tone is judged over its own span of the payload
// (a block lost or zeroed within it still shows).
TEST_F(TalkerDeviceTest, MicrophoneReachesTheDevice)
{
    constexpr int kToneSeconds = 2;
    constexpr std::size_t kToneBytes = kToneSeconds * 8000;  // one A-law byte a sample
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    auto missing = talvo::test::missingPython("numpy");
    if (!missing.empty()) GTEST_SKIP() << missing;
    talvo::test::TempDir dir;
    auto made = talvo::test::runCommand(
        "ffmpeg -v error -y -f lavfi -i sine=frequency=1000:sample_rate=8000 -t " + std::to_string(kToneSeconds) +
        " -ac 1 -c:a pcm_s16le " +
        dir.file("tone.wav"));
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_EQ(std::rename(dir.file("tone.wav").c_str(), talktest::captureInputPath().c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(start());
    m_services.setSystemInfo(10, formatList(1, {formatRecord(2, 16, 8000)}));
    auto handle = audioTalk::createDeviceTalk(m_login, false, 0);
    ASSERT_EQ(handle->startTalk(2000), 1);
    ASSERT_EQ(handle->startSampleAudio(), 1);
    // 1.5 s of tone: 12,000 A-law bytes in frames of 512.
    ASSERT_TRUE(talvo::test::waitFor([&] { return m_dev->talkAudioReceived().size() >= 23 * 548; }));
    handle->stopSampleAudio();
    handle->stopSound();
    EXPECT_EQ(handle->stopTalk(2000), 1);
    audioTalk::destroyTalk(handle);

    int frames = 0;
    const std::string payload = parseQxav(m_dev->talkAudioReceived(), frames);
    ASSERT_GE(frames, 23);
    ASSERT_TRUE(talvo::test::writeFile(dir.file("talk.alaw"), payload.substr(0, kToneBytes)));
    auto decoded = talvo::test::runCommand("ffmpeg -v error -y -f alaw -ar 8000 -ac 1 -i " + dir.file("talk.alaw") +
                                           " -f s16le " + dir.file("talk.raw"));
    ASSERT_EQ(decoded.status, 0) << decoded.output;
    auto r = talvo::test::runCommand(talvo::test::python3() +
                                     " -c \"import numpy as n,sys; x=n.fromfile(sys.argv[1],'<i2').astype(float)[800:];"
                                     "s=abs(n.fft.rfft(x*n.hanning(len(x))))**2; f=n.fft.rfftfreq(len(x),1/8000);"
                                     "t=s[(f>980)&(f<1020)].sum(); o=s[(f<950)|(f>1050)].sum()+1e-9;"
                                     "print(round(10*n.log10(t/o),1))\" " +
                                     dir.file("talk.raw"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_GE(std::stod(r.output), 30.0) << r.output;
}

// The device's audio (a 1 kHz A-law tone) comes out of the recording
// backend.
TEST_F(TalkerDeviceTest, DeviceAudioIsPlayed)
{
    auto missing = talvo::test::missingPython("numpy");
    if (!missing.empty()) GTEST_SKIP() << missing;
    talvo::test::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(start());
    m_services.setSystemInfo(10, formatList(1, {formatRecord(2, 16, 8000)}));
    // The talk plays on the engine's first free port (no other is in use).
    long port = -1;
    ASSERT_EQ(PLAY_GetFreePort(&port), 1);
    ASSERT_EQ(PLAY_ReleasePort(port), 1);
    auto handle = audioTalk::createDeviceTalk(m_login, false, 0);
    ASSERT_EQ(handle->startTalk(2000), 1);
    audio::Recording::clear();
    // One second of a 1 kHz tone, A-law in QXAV frames of 320 samples.
    constexpr int kBlocks = 25, kBlockSamples = 320;
    constexpr size_t kTone = kBlocks * kBlockSamples;
    QXAVAudioPacker packer;
    void* encoder = CAudioEncoderManager::getAudioEncoder({8000, 16, 14});
    const auto conns = m_dev->connections();
    ASSERT_FALSE(conns.empty());
    for (int block = 0; block < kBlocks; ++block) {
        std::vector<int16_t> pcm(kBlockSamples);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>(12000 *
                                          std::sin(2 * M_PI * 1000 * double(block * kBlockSamples + int(i)) / 8000));
        __AENC_INPUT_PARAM in{reinterpret_cast<const uint8_t*>(pcm.data()), int(pcm.size() * sizeof(int16_t))};
        __AENC_OUTPUT_PARAM out{nullptr, 0, QXAVAudioPacker::kHeaderLength};
        ASSERT_EQ(CAudioEncoderManager::encode(encoder, in, out), 0);
        const int total = packer.pack(out.pOut, out.nOutLen, 14, 8000, 16, false);
        m_dev->sendTalkAudio(conns.front(), 0, std::string(reinterpret_cast<const char*>(out.pOut), size_t(total)));
    }
    CAudioEncoderManager::releaseAudioEncoder(encoder);
    // The output runs faster than real time and fills the gaps between the
    // engine's frames with silence (exact zeros; the tone decodes to no zero
    // sample), so the silence is left out: wait until the tone came out.
    auto toneSamples = [] {
        const std::vector<uint8_t> b = audio::Recording::bytes();
        size_t n = 0;
        for (size_t i = 0; i + 1 < b.size(); i += 2) n += (b[i] | b[i + 1]) != 0;
        return n;
    };
    // The engine plays the blocks by its timer; a timer that comes late (a
    // loaded machine, ThreadSanitizer) catches up by skipping the blocks due
    // meanwhile, as it skips pictures, and counts them: every block comes out
    // or is counted skipped, and none is skipped but by a late timer call.
    struct {
        int32_t lateCalls, skippedBlocks;
    } late{};
    auto lateness = [&] {
        const std::shared_ptr<Talvo::Play::CPlayGraph> graph =
            Talvo::Play::CPortMgr::Instance().PeekPlayGraph(static_cast<uint32_t>(port));
        if (graph == nullptr) return false;
        late.lateCalls = static_cast<int32_t>(graph->PlayMethod().GetLateTimerCalls());
        late.skippedBlocks = static_cast<int32_t>(graph->PlayMethod().GetSkippedAudioBlocks());
        return true;
    };
    size_t heard = 0;
    EXPECT_TRUE(talvo::test::waitFor(
        [&] {
            heard = toneSamples();
            return lateness() && heard + size_t(late.skippedBlocks) * kBlockSamples >= kTone;
        },
        std::chrono::seconds(30)))
        << heard << " samples of the tone of " << kTone << " came out, " << late.skippedBlocks << " blocks skipped";
    ASSERT_TRUE(lateness());
    EXPECT_EQ(heard + size_t(late.skippedBlocks) * kBlockSamples, kTone)
        << heard << " samples came out, " << late.skippedBlocks << " blocks skipped";
    EXPECT_LE(late.skippedBlocks, late.lateCalls) << "blocks skipped without a late timer call";
    // However late the engine's timer came, at least half the tone is heard.
    EXPECT_GE(heard, kTone / 2) << late.skippedBlocks << " blocks skipped by " << late.lateCalls << " late timer calls";
    RecordProperty("late_timer_calls", late.lateCalls);
    RecordProperty("audio_blocks_skipped", late.skippedBlocks);
    int32_t media[6] = {};
    int returned = 0;
    ASSERT_EQ(PLAY_QueryInfo(port, PLAY_QUERY_MEDIA_INFO, reinterpret_cast<char*>(media), sizeof media, &returned), 1);
    EXPECT_EQ(media[5], 8000) << "the port asked played no 8 kHz sound: not the talk's";
    EXPECT_EQ(handle->stopTalk(2000), 1);
    audioTalk::destroyTalk(handle);
    const audio::StreamFormat format = audio::Recording::format();
    const std::vector<uint8_t> sound = audio::Recording::bytes();
    std::string wav = talktest::wavFile(sound, format);
    ASSERT_TRUE(talvo::test::writeFile(dir.file("speaker.wav"), wav));
    auto r = talvo::test::runCommand(
        talvo::test::python3() +
            " -c \"import numpy as n,sys,wave; w=wave.open(sys.argv[1]);"
            "x=n.frombuffer(w.readframes(w.getnframes()),'<i2').astype(float);"
            "x=x[:len(x)-len(x)%w.getnchannels()].reshape(-1,w.getnchannels())[:,0]; x=x[x!=0];"
            "r=w.getframerate(); s=abs(n.fft.rfft(x*n.hanning(len(x))))**2;"
            "f=n.fft.rfftfreq(len(x),1/r); t=s[(f>980)&(f<1020)].sum();"
            "o=s[(f<950)|(f>1050)].sum()+1e-9; print(len(x), round(10*n.log10(t/o+1e-30),1))\" " +
            dir.file("speaker.wav"),
        true);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NE(r.output.find(' '), std::string::npos) << r.output;
    EXPECT_EQ(std::stoi(r.output), int(heard)) << r.output;
    EXPECT_GE(std::stod(r.output.substr(r.output.find(' ') + 1)), 30.0) << r.output;
}

// A talker destroyed while talking and capturing, the device still sending
// its audio: the talk, the capture and the sound are closed first.
TEST_F(TalkerDeviceTest, DestroyedWhileTalking)
{
    talvo::demo::DeviceOptions o;
    o.talkAudioPackets = 200;
    ASSERT_NO_FATAL_FAILURE(start(o));
    m_services.setSystemInfo(10, formatList(1, {formatRecord(2, 16, 8000)}));
    for (int round = 0; round < 3; ++round) {
        auto handle = audioTalk::createDeviceTalk(m_login, false, 0);
        ASSERT_EQ(handle->startTalk(2000), 1);
        ASSERT_EQ(handle->startSampleAudio(), 1);
        handle.reset();
    }
    long port = -1;
    ASSERT_EQ(PLAY_GetFreePort(&port), 1);
    PLAY_ReleasePort(port);
}

}  // namespace

static ::testing::Environment* const g_sound = ::testing::AddGlobalTestEnvironment(new talktest::SoundEnvironment);
