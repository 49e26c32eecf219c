// Talk and upgrade channels against the demo device: audio both ways, the
// talk result and its one-time device event; a firmware image in 1024-byte
// pieces, an upgrade resumed from the offset the device reports, and an
// image that cannot be opened.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrChannels.h"
#include "netsdk/transport/tests/ChanTestUtil.h"
#include "tools/testsupport/TestSupport.h"

using namespace chantest;

namespace {

// Receives a talk channel's callbacks and the device's events. audio and codes are written under
// the mutex; the event fields are atomic because onEvent does not take it.
struct TalkSink {
    std::mutex mutex;
    std::string audio;
    std::vector<int> codes;
    std::atomic<int> events{0};
    std::atomic<int> lastEventCode{0};

    static int callback(afk_channel_s*, unsigned char* data, unsigned int length, void* param, void* user)
    {
        auto* s = static_cast<TalkSink*>(user);
        std::lock_guard<std::mutex> lock(s->mutex);
        // Here param points to the code: -1 marks audio, and with another value the code is kept
        // and the data is left aside.
        int code = *static_cast<int32_t*>(param);
        if (code == -1) s->audio.append(reinterpret_cast<char*>(data), length);
        else s->codes.push_back(code);
        return 0;
    }
    static void onEvent(void*, DeviceEvent type, void* data, void* user)
    {
        if (type != DeviceEvent::TalkResult || user == nullptr) return;
        auto* s = static_cast<TalkSink*>(user);
        // Mirrors the data that comes with a TalkResult event, a pointer followed by a 32-bit
        // code. The order and types must match what the transport passes.
        struct Record {
            void* userdata;
            int32_t code;
        };
        // The code is stored before the count goes up, so whoever sees the new count also finds
        // the code.
        s->lastEventCode = static_cast<Record*>(data)->code;
        ++s->events;
    }
};

struct UpgradeSink {
    std::mutex mutex;
    std::vector<int> codes;
    std::vector<unsigned> progress;
    int finished = 0;

    static int callback(afk_channel_s*, unsigned char*, unsigned int length, void* param, void* user)
    {
        auto* s = static_cast<UpgradeSink*>(user);
        std::lock_guard<std::mutex> lock(s->mutex);
        // param is the code itself, not an address. 0 with length 4294967295 is the end, 0 with
        // another length is the number of bytes sent so far, and other values are states, such as
        // 1 for ready and 2 for accepted.
        int code = static_cast<int>(reinterpret_cast<intptr_t>(param));
        // The end must be tested first, or 4294967295 would land in progress.
        if (code == 0 && length == static_cast<unsigned>(-1)) ++s->finished;
        else if (code == 0) s->progress.push_back(length);
        else s->codes.push_back(code);
        return 0;
    }
    // Takes the mutex, so it must not be called while that is held. Code 0 does not get into
    // codes, so has(0) is false whatever was delivered.
    bool has(int code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
};

// Byte i is (i * 131 + 7) modulo 256: 7, 138, then 269 - 256 = 13. The content depends on the
// position alone, so two calls with the same size give equal images.
std::string image(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return s;
}

}  // namespace

TEST(TalkTest, AudioBothWaysAndTheTalkResult)
{
    tptest::Engine engine{2};
    // Result 1 is an accepted talk, 2 a refused one. Each round has its own device, sink and
    // session; the engine is shared.
    for (uint8_t result : {1, 2}) {
        SCOPED_TRACE(int(result));
        DeviceOptions o = account(5);
        o.talkResult = result;
        DemoDevice dev(o);
        ASSERT_TRUE(dev.start());
        TalkSink sink;
        Session s(dev, engine.handle, nullptr, TalkSink::onEvent, &sink);
        ASSERT_NE(s.d, nullptr);
        afk_talk_channel_param_s p{};
        p.fun = TalkSink::callback;
        p.userdata = &sink;
        p.no = 0;
        p.word = 3;
        int error = -1;
        afk_channel_s* ch = s.d->open_channel(s.d, ChannelKind::Talk, &p, &error);
        ASSERT_NE(ch, nullptr) << std::hex << error;
        ASSERT_TRUE(tptest::waitFor([&] {
            std::lock_guard<std::mutex> lock(sink.mutex);
            return !sink.codes.empty();
        }));
        EXPECT_EQ(sink.codes[0], result);
        // A second open of the same talk index is refused.
        EXPECT_EQ(s.d->open_channel(s.d, ChannelKind::Talk, &p, &error), nullptr);
        EXPECT_EQ(static_cast<uint32_t>(error), 0x90001003u);

        const std::string up = image(700);
        afk_talk_data_s piece{reinterpret_cast<const unsigned char*>(up.data()), static_cast<int32_t>(up.size())};
        EXPECT_EQ(ch->set_info(ch, ChannelInfo::TalkAudio, &piece), 1);
        afk_talk_data_s empty{nullptr, 0};
        EXPECT_EQ(ch->set_info(ch, ChannelInfo::TalkAudio, &empty), 0);
        ASSERT_TRUE(tptest::waitFor([&] { return dev.talkAudioReceived().size() >= up.size(); }));
        EXPECT_EQ(dev.talkAudioReceived(), up);

        const std::string down = image(320);
        ASSERT_TRUE(dev.sendTalkAudio(s.mainConn(), 0, down));
        ASSERT_TRUE(tptest::waitFor([&] {
            std::lock_guard<std::mutex> lock(sink.mutex);
            return sink.audio.size() >= down.size();
        }));
        EXPECT_EQ(sink.audio, down);
        // A refused talk notifies the device's event callback once.
        if (result != 1) {
            Packet again = Packet::make(0xC0);
            again.header[8] = result;
            dev.sendPacket(s.mainConn(), again);
            // The refusal already came once with the start; this second one gets 50 ms to arrive,
            // and the event count must still be 1.
            std::this_thread::sleep_for(50ms);
            EXPECT_EQ(sink.events.load(), 1);
            EXPECT_EQ(sink.lastEventCode.load(), result);
        } else {
            EXPECT_EQ(sink.events.load(), 0);
        }
        ch->close(ch);
        EXPECT_TRUE(tptest::waitFor([&] {
            // Audio goes out under the same command 0x1D, but with a body. A last packet with byte
            // 8 at 3 and no body is the stop.
            auto r = s.received(0x1D);
            return !r.empty() && r.back().header[8] == 3 && r.back().ext.empty();
        })) << "the talk stop went out";
    }
}

class UpgradeTest : public DeviceFixture {
protected:
    // Not SetUp, since the tests choose their own resume offset; a test has to call it before
    // open().
    void start(uint32_t resume = 0)
    {
        DeviceOptions o = account(5);
        o.upgradeResumeOffset = resume;
        startDevice(o);
    }
    // A failed open is recorded and returned as null, so the callers check the pointer again
    // before they use it. size is passed on as given and has to fit the file.
    afk_channel_s* open(UpgradeSink& sink, const std::string& path, uint32_t size,
                        UpgradeMode mode = UpgradeMode::Firmware)
    {
        afk_upgrade_channel_param_s p{};
        p.fun = UpgradeSink::callback;
        p.userdata = &sink;
        std::snprintf(p.filepath, sizeof p.filepath, "%s", path.c_str());
        p.size = size;
        p.mode = mode;
        p.firstPacket = 1;
        int error = -1;
        afk_channel_s* ch = m_session->d->open_channel(m_session->d, ChannelKind::Upgrade, &p, &error);
        EXPECT_NE(ch, nullptr) << std::hex << error;
        return ch;
    }

    talvo::test::TempDir m_dir;
};

TEST_F(UpgradeTest, ImageGoesInPiecesAndTheDeviceAcceptsIt)
{
    start();
    // 2500 bytes make pieces of 1024, 1024 and 452, numbered 0, 1 and 2. Progress is a running
    // total: 1024, 2048, 2500.
    const std::string img = image(2500);
    const std::string path = m_dir.path() + "/fw.bin";
    talvo::test::writeFile(path, img);
    UpgradeSink sink;
    afk_channel_s* ch = open(sink, path, 2500);
    ASSERT_NE(ch, nullptr);
    // The order of calls counts: the upload is started only after the device has answered the
    // opening with code 1.
    ASSERT_TRUE(tptest::waitFor([&] { return sink.has(1); })) << "the device's start answer";
    EXPECT_EQ(ch->set_info(ch, ChannelInfo::StartUpload, nullptr), 1);
    ASSERT_TRUE(tptest::waitFor([&] { return sink.has(2); })) << "the device checked the image";
    EXPECT_EQ(m_dev->upgradeReceived(), img);
    EXPECT_EQ(m_dev->upgradeSequences(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_TRUE(m_dev->upgradeEnded());
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        EXPECT_EQ(sink.progress, (std::vector<unsigned>{1024, 2048, 2500}));
    }
    auto c7 = m_session->received(0xC7);
    // Index 0 is the start packet, 1 to 3 are the data packets, and 4 is the end packet with "End"
    // in header bytes 10 to 12.
    ASSERT_EQ(c7.size(), 5u);
    EXPECT_EQ(c7[1].header[24], 4) << "the first data packet";
    EXPECT_EQ(c7[2].header[24], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c7[4].header[10]), 3), "End");
    ch->close(ch);
}

TEST_F(UpgradeTest, ResumedFromTheDevicesOffset)
{
    // The first 2048 bytes count as already there, so 2500 - 2048 = 452 bytes are left and fit in
    // one piece. Progress counts from the start of the image, so its single entry is 2500, not
    // 452.
    start(2048);
    const std::string img = image(2500);
    const std::string path = m_dir.path() + "/fw.bin";
    talvo::test::writeFile(path, img);
    UpgradeSink sink;
    afk_channel_s* ch = open(sink, path, 2500);
    ASSERT_NE(ch, nullptr);
    ASSERT_TRUE(tptest::waitFor([&] { return sink.has(1); }));
    ch->set_info(ch, ChannelInfo::StartUpload, nullptr);
    ASSERT_TRUE(tptest::waitFor([&] { return sink.has(2); }));
    EXPECT_EQ(m_dev->upgradeReceived(), img.substr(2048)) << "only the last 452 bytes, once";
    std::lock_guard<std::mutex> lock(sink.mutex);
    EXPECT_EQ(sink.progress, (std::vector<unsigned>{2500}));
    ch->close(ch);
}

TEST_F(UpgradeTest, ImageThatCannotBeOpenedEndsTheSendingSilently)
{
    start();
    UpgradeSink sink;
    afk_channel_s* ch = open(sink, m_dir.path() + "/missing.bin", 100);
    ASSERT_NE(ch, nullptr);
    ASSERT_TRUE(tptest::waitFor([&] { return sink.has(1); }));
    auto* channel = static_cast<CDvrChannel*>(ch);
    // The failure gives no callback to wait for, so the reference count has to show the end of the
    // sending. It is read before the upload starts, as the value to return to.
    const int refs = channel->channel_refValue();
    ch->set_info(ch, ChannelInfo::StartUpload, nullptr);
    // The sending thread holds a reference while it runs.
    ASSERT_TRUE(tptest::waitFor([&] { return channel->channel_refValue() == refs; })) << "the thread ended";
    EXPECT_FALSE(sink.has(3)) << "no callback";
    ch->close(ch);
    EXPECT_TRUE(m_dev->upgradeReceived().empty());
    // Upgrade kind -1 gives no channel and no error.
    afk_upgrade_channel_param_s none{};
    none.mode = UpgradeMode::Nothing;
    // Preset to a value other than 0, so the check below shows that the call wrote the 0.
    int error = 5;
    EXPECT_EQ(m_session->d->open_channel(m_session->d, ChannelKind::Upgrade, &none, &error), nullptr);
    EXPECT_EQ(error, 0);
}

TEST_F(UpgradeTest, ConfigurationFileImport)
{
    start();
    const std::string cfg = image(3000);
    const std::string path = m_dir.path() + "/device.cfg";
    talvo::test::writeFile(path, cfg);
    UpgradeSink sink;
    afk_channel_s* ch = open(sink, path, 3000, UpgradeMode::ConfigImport);
    ASSERT_NE(ch, nullptr);
    ASSERT_TRUE(tptest::waitFor([&] { return sink.has(1); })) << "the device is ready";
    ch->set_info(ch, ChannelInfo::StartUpload, nullptr);
    ASSERT_TRUE(tptest::waitFor([&] { return sink.has(2); })) << "imported";
    EXPECT_EQ(m_dev->importReceived(), cfg);
    EXPECT_EQ(m_dev->importSequences(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_TRUE(m_dev->importEnded());
    EXPECT_TRUE(m_dev->upgradeReceived().empty()) << "an import is not an upgrade";
    // The end is reported on the channel's thread after the state that says
    // the import went through.
    EXPECT_TRUE(tptest::waitFor([&] {
        std::lock_guard<std::mutex> lock(sink.mutex);
        return sink.finished >= 1;
    }));
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        EXPECT_EQ(sink.finished, 1) << "modes 1 and 2 report the end themselves";
        EXPECT_EQ(sink.progress, (std::vector<unsigned>{1024, 2048, 3000}));
    }
    ch->close(ch);
}

TEST(TalkTest, LevelSixAudioGoesOnItsSubConnection)
{
    tptest::Engine engine{2};
    DemoDevice dev(account(6));
    ASSERT_TRUE(dev.start());
    TalkSink sink;
    Session s(dev, engine.handle);
    ASSERT_NE(s.d, nullptr);
    afk_talk_channel_param_s p{};
    p.fun = TalkSink::callback;
    p.userdata = &sink;
    p.no = 1;
    p.conn = loopbackConnection(dev, engine.handle, 0x77, 65536);
    int error = -1;
    afk_channel_s* ch = s.d->open_channel(s.d, ChannelKind::Talk, &p, &error);
    ASSERT_NE(ch, nullptr) << std::hex << error;
    ASSERT_EQ(s.dvr()->TcpSubConnCount(), 1);
    // The device may accept the second connection a little later than the open returns. The main
    // connection was there first, so the last in the list is the talk's.
    ASSERT_TRUE(dev.waitForConnections(2, 2s));
    const DemoDevice::ConnId sub = dev.connections().back();
    const std::string up = image(500);
    afk_talk_data_s piece{reinterpret_cast<const unsigned char*>(up.data()), static_cast<int32_t>(up.size())};
    EXPECT_EQ(ch->set_info(ch, ChannelInfo::TalkAudio, &piece), 1);
    ASSERT_TRUE(tptest::waitFor([&] { return dev.talkAudioReceived() == up; }));
    bool onSub = false;
    // talkAudioReceived() does not tell which way the audio came. Only the packets of the
    // sub-connection are searched here, for one whose body is the whole 500 bytes.
    for (const Packet& pk : dev.received(sub)) onSub = onSub || (pk.command() == 0x1D && pk.ext == up);
    EXPECT_TRUE(onSub) << "the audio travelled on the talk's sub-connection";
    const std::string down = image(200);
    ASSERT_TRUE(dev.sendTalkAudio(sub, 1, down));
    ASSERT_TRUE(tptest::waitFor([&] {
        std::lock_guard<std::mutex> lock(sink.mutex);
        // Compared under the lock, as the callback may be appending. Equality holds only once all
        // 200 bytes are in.
        return sink.audio == down;
    }));
    ch->close(ch);
    EXPECT_TRUE(tptest::waitFor([&] { return s.dvr()->TcpSubConnCount() == 0; }));
}
