// Live view end to end: log in to the demo device, open media channels,
// receive the media packets, take the container apart with a small reader of
// our own and check that the H.264 stream that comes out is the clip the
// device sent, byte for byte (ffprobe agrees on the frame count); stop the
// channel and see the device stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrConnect.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrMediaChannel.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/tests/ChanTestUtil.h"
#include "netsdk/transport/tests/TpTestUtil.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/testsupport/TestSupport.h"

using namespace std::chrono_literals;
using talvo::demo::DemoDevice;
using talvo::demo::DeviceOptions;

namespace {

// Used for the clip length, the frames sent per open and the expected ffprobe count, so the three
// cannot drift apart. At 25 frames a second it makes two seconds.
constexpr int kFrames = 50;

// Produces a raw H.264 file, with no container of its own, so the received stream can be compared
// with it byte for byte. The size is part of the name, which keeps the two clips apart.
std::string clipPath(uint32_t w, uint32_t h)
{
    char args[256];
    std::snprintf(args, sizeof args,
                  "-f lavfi -i testsrc=size=%ux%u:rate=25 -frames:v %d -c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 "
                  "-f h264",
                  w, h, kFrames);
    return talvo::test::mediaFixture("live-" + std::to_string(w) + "x" + std::to_string(h) + ".h264", args);
}

// Receives the packets of one channel and keeps their extensions.
struct Sink {
    std::mutex mutex;
    std::string container;
    std::atomic<std::size_t> packets{0};
    std::atomic<int> badPackets{0};

    static int callback(afk_channel_s*, unsigned char* data, unsigned int length, void*, void* user)
    {
        auto* s = static_cast<Sink*>(user);
        // A packet is a 32-byte header starting with 0xBC plus an extension whose stated length
        // must be exactly what follows: 1032 bytes received means 1000 stated. The length is
        // tested first, so the header is not read from a shorter packet. Bad packets are counted
        // and not stored.
        if (length < 32 || data[0] != 0xBC || DvrPacket::ExtLength(data) != length - 32) {
            ++s->badPackets;
            return -1;
        }
        std::lock_guard<std::mutex> lock(s->mutex);
        s->container.append(reinterpret_cast<const char*>(data) + 32, length - 32);
        // Counted only after the bytes are stored, so a test that sees the count can rely on the
        // data being there.
        ++s->packets;
        return 0;
    }
    // Returns a copy, so a caller can parse at leisure without holding up the thread that delivers
    // packets.
    std::string bytes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return container;
    }
};

uint32_t le32(const unsigned char* p)
{
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The test's own reader of the container: "QXAV" header of 24 bytes (frame
// length at 12, extension length at 22), records, payload, "qxav" and the
// length again. Returns the number of whole frames, -1 when malformed.
int readContainer(const std::string& c, std::string& elementary)
{
    const auto* p = reinterpret_cast<const unsigned char*>(c.data());
    std::size_t at = 0;
    int frames = 0;
    // at does not pass the end, since a frame is skipped only once it is all there, so the
    // unsigned subtraction cannot wrap.
    while (c.size() - at >= 24) {
        if (c.compare(at, 4, "QXAV") != 0) return -1;
        uint32_t length = le32(p + at + 12);
        uint8_t ext = p[at + 22];
        // 32 is the 24-byte header plus the 8-byte trailer. Refusing less keeps the sizes below
        // from wrapping and makes sure the loop moves forward.
        if (length < 32u + ext) return -1;
        // A partial last frame is no error, so the reader can be run on a stream that is still
        // arriving; it returns the frames completed so far.
        if (c.size() - at < length) break;  // not all there yet
        if (c.compare(at + length - 8, 4, "qxav") != 0 || le32(p + at + length - 4) != length) return -1;
        // Appends the payload alone. With length 1040 and an extension of 8 it begins 32 bytes
        // into the frame and runs for 1040 - 24 - 8 - 8 = 1000 bytes.
        elementary.append(c, at + 24 + ext, length - 24 - ext - 8);
        ++frames;
        at += length;
    }
    return frames;
}

class LiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, as do the fatal assertions
        // below.
        if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        m_main = clipPath(320, 240);
        m_sub = clipPath(160, 120);
        ASSERT_FALSE(m_main.empty());
        ASSERT_FALSE(m_sub.empty());
    }

    // The account must match the one login uses. With 1000-byte media packets a larger frame is
    // spread over several packets, so the tests also cover joining them again.
    DeviceOptions options(uint8_t protocol, uint32_t framesPerOpen = kFrames)
    {
        DeviceOptions o;
        o.authenticate = true;
        o.user = "viewer";
        o.password = "pw";
        o.protocolVersion = protocol;
        o.channelCount = 4;
        o.mainClip = {m_main, 320, 240, 25};
        o.subClip = {m_sub, 160, 120, 25};
        o.livePace = 0;
        o.liveFramesPerOpen = framesPerOpen;
        o.mediaPacketSize = 1000;
        return o;
    }

    // Hands the caller one device reference, to be given back with dev_decref after close. Failure
    // is recorded but not fatal here, so each caller must check for null itself.
    afk_device_s* login(DemoDevice& dev)
    {
        int error = 0;
        // The connect call takes a mutable char pointer, so the address is kept in a local string.
        std::string ip = "127.0.0.1";
        afk_device_s* d = try_connect_qxdvr(m_engine.handle, ip.data(), dev.port(), const_cast<char*>("viewer"),
                                            const_cast<char*>("pw"), 20, nullptr, nullptr, nullptr, nullptr, &error,
                                            2000, 1, false, 2000, 0, 256 * 1024, 0, 0, nullptr, 4, nullptr, nullptr);
        EXPECT_NE(d, nullptr) << "login error " << error;
        return d;
    }

    // The record stores a pointer to the sink, which therefore has to live until the channel
    // opened with it is closed.
    afk_media_channel_param_s record(DemoDevice& dev, int channel, int stream, Sink& sink)
    {
        afk_media_channel_param_s r{};
        r.fun = Sink::callback;
        r.userdata = &sink;
        r.conn = chantest::loopbackConnection(dev, m_engine.handle, channel, 256 * 1024, 1);
        r.no = channel;
        r.subtype = stream;
        r.requestSeq = 100 + static_cast<uint32_t>(channel);
        return r;
    }

    // Its fatal assertions leave only this helper; the calling test carries on and still closes
    // its channels.
    void expectWholeClip(Sink& sink, const std::string& clipFile)
    {
        std::string es;
        ASSERT_TRUE(tptest::waitFor(
            [&] {
                // readContainer appends, so without clearing, each new poll would add the same
                // frames again.
                es.clear();
                // A malformed container gives -1, which also counts as not ready; the wait then
                // runs out and the test fails.
                return readContainer(sink.bytes(), es) >= kFrames;
            },
            10s));
        EXPECT_EQ(sink.badPackets.load(), 0);
        std::string want = talvo::test::readFile(clipFile);
        ASSERT_EQ(es.size(), want.size());
        EXPECT_TRUE(es == want) << "the elementary stream is byte-identical to the clip";
        talvo::test::TempDir dir;
        std::string out = dir.path() + "/received.h264";
        talvo::test::writeFile(out, es);
        // Counting makes ffprobe decode the stream, so this confirms that the bytes are a playable
        // clip and not only equal ones.
        auto r = talvo::test::runCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                         "stream=nb_read_frames -of csv=p=0 '" + out + "'");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(std::atoi(r.output.c_str()), kFrames);
    }

    // Runs `body` once for each protocol level (5 and 6) against a fresh
    // device it is logged in to (0 frames per open: it streams until stopped).
    void onBothProtocols(const std::function<void(DemoDevice&, afk_device_s*, uint8_t)>& body,
                         uint32_t framesPerOpen = kFrames)
    {
        for (uint8_t protocol : {5, 6}) {
            // The cast makes the trace show a number; a uint8_t would be printed as a character.
            SCOPED_TRACE(int(protocol));
            DemoDevice dev(options(protocol, framesPerOpen));
            ASSERT_TRUE(dev.start());
            afk_device_s* d = login(dev);
            ASSERT_NE(d, nullptr);
            // An assertion that fails inside body returns from body alone, so the device is still
            // closed and released below.
            body(dev, d, protocol);
            // close ends the session and dev_decref gives back the reference from login. The order
            // matters, as the last release may destroy d.
            d->close(d);
            d->dev_decref(d);
        }
    }

    tptest::Engine m_engine{2};
    std::string m_main;
    std::string m_sub;
};

}  // namespace

TEST_F(LiveTest, MainStreamArrivesByteIdenticalOnBothProtocols)
{
    onBothProtocols([&](DemoDevice& dev, afk_device_s* d, uint8_t protocol) {
        Sink sink;
        auto r = record(dev, 2, 0, sink);
        int error = -1;
        afk_channel_s* ch = d->open_channel(d, ChannelKind::Media, &r, &error);
        ASSERT_NE(ch, nullptr) << std::hex << error;
        EXPECT_EQ(error, 0);
        expectWholeClip(sink, m_main);
        auto* dvr = static_cast<CDvrDevice*>(d);
        // Counted while the one stream is still open, since the number depends on the protocol
        // level.
        EXPECT_EQ(dvr->TcpSubConnCount(), protocol == 6 ? 1 : 5) << "protocol 6 opens a sub-connection per stream";
        EXPECT_EQ(ch->close(ch), 1);
    });
}

TEST_F(LiveTest, ExtraStreamCarriesTheSmallerPicture)
{
    DemoDevice dev(options(6));
    ASSERT_TRUE(dev.start());
    afk_device_s* d = login(dev);
    ASSERT_NE(d, nullptr);
    // Each stream has its own sink; in a shared one the packets of the two would mix and the
    // container could not be read.
    Sink main;
    Sink extra;
    auto r0 = record(dev, 0, 0, main);
    auto r1 = record(dev, 1, 1, extra);
    int error = 0;
    afk_channel_s* c0 = d->open_channel(d, ChannelKind::Media, &r0, &error);
    afk_channel_s* c1 = d->open_channel(d, ChannelKind::Media, &r1, &error);
    ASSERT_NE(c0, nullptr);
    ASSERT_NE(c1, nullptr);
    // The two clips differ in picture size, so a match with the smaller one proves that stream
    // number 1 selects the sub clip. The main stream goes on filling its own sink meanwhile.
    expectWholeClip(extra, m_sub);
    expectWholeClip(main, m_main);
    c0->close(c0);
    c1->close(c1);
    d->close(d);
    d->dev_decref(d);
}

TEST_F(LiveTest, DeviceWideByteCountGrowsWithTheLiveStream)
{
    // The statistics channel reads (and restarts) the device-wide count of
    // received bytes; every media packet of the stream must be in it, on the
    // main-connection sub-connections (protocol 5) and on a stream's own
    // sub-connection (protocol 6) alike.
    onBothProtocols([&](DemoDevice& dev, afk_device_s* d, uint8_t) {
        int error = -1;
        afk_channel_s* stats = d->open_channel(d, ChannelKind::Statistics, nullptr, &error);
        ASSERT_NE(stats, nullptr) << std::hex << error;
        // A read also resets the counter, so this one throws away what the login and the opening
        // have added.
        stats->get_info(stats, ChannelInfo::ByteCount, nullptr);  // starts counting from 0
        Sink sink;
        auto r = record(dev, 1, 0, sink);
        afk_channel_s* ch = d->open_channel(d, ChannelKind::Media, &r, &error);
        ASSERT_NE(ch, nullptr) << std::hex << error;
        expectWholeClip(sink, m_main);
        // The sink keeps only the extensions, so 32 header bytes per packet are added to get what
        // came over the wire.
        const std::size_t media = sink.bytes().size() + 32 * sink.packets.load();
        // Each read hands over what was counted since the one before; the last
        // packet is counted just after the channel has been given it.
        std::size_t counted = 0;
        EXPECT_TRUE(tptest::waitFor([&] {
            // Since each read restarts the count, the parts must be summed. The total may exceed
            // the media bytes, as other traffic to the device counts too, hence the comparison
            // with at least.
            counted += static_cast<unsigned int>(stats->get_info(stats, ChannelInfo::ByteCount, nullptr));
            return counted >= media;
        })) << counted << " bytes counted, " << media << " bytes of media received";
        EXPECT_EQ(ch->close(ch), 1);
        stats->close(stats);
    });
}

TEST_F(LiveTest, ClosingTheChannelStopsTheDevice)
{
    // Each device streams until it is stopped.
    onBothProtocols([&](DemoDevice& dev, afk_device_s* d, uint8_t) {
        Sink sink;
        auto r = record(dev, 3, 0, sink);
        int error = 0;
        afk_channel_s* ch = d->open_channel(d, ChannelKind::Media, &r, &error);
        ASSERT_NE(ch, nullptr);
        // Waits until data is plainly flowing, so that the close below interrupts a running
        // stream.
        ASSERT_TRUE(tptest::waitFor([&] { return sink.packets.load() > 200; }));
        EXPECT_EQ(dev.liveStreamCount(), 1u);
        // The same stream cannot be opened twice.
        Sink other;
        // Same channel and stream number as the open one, but with a sink of its own, so only the
        // pair of numbers can cause the refusal.
        auto again = record(dev, 3, 0, other);
        EXPECT_EQ(d->open_channel(d, ChannelKind::Media, &again, &error), nullptr);
        EXPECT_EQ(static_cast<unsigned>(error), 0x90001003u);

        EXPECT_EQ(ch->close(ch), 1);
        ASSERT_TRUE(tptest::waitFor([&] { return dev.liveStreamCount() == 0; }))
            << "the stop request reached the device";
        // Sampled only after the device reports no stream, so any growth during the pause would
        // mean it went on sending.
        uint64_t sent = dev.mediaBytesSent();
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(dev.mediaBytesSent(), sent) << "nothing more is sent";
    }, 0);
}

TEST_F(LiveTest, InvalidChannelAndRegisterOnly)
{
    DemoDevice dev(options(5));
    ASSERT_TRUE(dev.start());
    afk_device_s* d = login(dev);
    ASSERT_NE(d, nullptr);
    Sink sink;
    // The device has four channels, numbered 0 to 3, which makes 4 the first number out of range.
    auto bad = record(dev, 4, 0, sink);
    int error = 0;
    EXPECT_EQ(d->open_channel(d, ChannelKind::Media, &bad, &error), nullptr);
    EXPECT_EQ(static_cast<unsigned>(error), 0x90001002u);
    auto quiet = record(dev, 1, 0, sink);
    quiet.registerOnly = 1;
    afk_channel_s* ch = d->open_channel(d, ChannelKind::Media, &quiet, &error);
    ASSERT_NE(ch, nullptr);
    // Gives a wrongly sent request time to reach the device; checking at once would prove nothing.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(dev.liveStreamCount(), 0u) << "a register-only channel sends nothing";
    // get_channel adds a reference for the caller, which the channel_decRef below returns. Kept,
    // it would hold the channel, and through it the device, after both are closed.
    auto* found = static_cast<CDvrChannel*>(d->get_channel(d, ChannelKind::Media, 1, 0));
    EXPECT_EQ(found, ch);
    found->channel_decRef();
    EXPECT_EQ(d->open_channel(d, ChannelKind::Control, nullptr, &error), nullptr);
    EXPECT_EQ(static_cast<unsigned>(error), 0x90000001u) << "a control channel needs its record";
    // An unknown kind gets an error code of its own, distinct from a known kind with a missing
    // record.
    EXPECT_EQ(d->open_channel(d, ChannelKind{66}, nullptr, &error), nullptr);
    EXPECT_EQ(static_cast<unsigned>(error), 0x90001004u);
    ch->close(ch);
    d->close(d);
    d->dev_decref(d);
}

TEST_F(LiveTest, ReferenceCountsHoldUnderOpenAndCloseFromSeveralThreads)
{
    // Zero frames per open means the streams run until closed, so closes can meet packets that are
    // just being delivered.
    DeviceOptions o = options(5, 0);
    o.livePace = 1.0;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    afk_device_s* d = login(dev);
    ASSERT_NE(d, nullptr);
    auto* dvr = static_cast<CDvrDevice*>(d);
    std::atomic<bool> stop{false};
    std::atomic<int> lookups{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            Sink sink;
            for (int i = 0; i < 15; ++i) {
                // Each thread keeps to its own channel number, so no two threads ask for the same
                // stream, which would be refused. The stream number alternates between main and
                // extra over the 15 rounds.
                auto r = record(dev, t, i % 2, sink);
                int error = 0;
                afk_channel_s* ch = d->open_channel(d, ChannelKind::Media, &r, &error);
                if (ch == nullptr) {
                    ADD_FAILURE() << "open failed " << std::hex << error;
                    return;
                }
                // An extra reference is held across the close, so the count is raised and lowered
                // by several threads while channels release theirs.
                d->dev_addref(d);
                ch->close(ch);
                d->dev_decref(d);
            }
        });
    }
    threads.emplace_back([&] {
        while (!stop) {
            for (unsigned c = 0; c < 4; ++c) {
                // Looks channels up while the other threads close them. The result is null when
                // none is registered; otherwise the reference that comes with it must be returned,
                // or the final count would not fall to 1.
                auto* ch = static_cast<CDvrChannel*>(d->get_channel(d, ChannelKind::Media, c, 0));
                if (ch != nullptr) {
                    ++lookups;
                    ch->channel_decRef();
                }
            }
        }
    });
    // The four workers end by themselves and are joined first; the lookup thread loops until stop
    // is set, so joining it earlier would hang.
    for (int t = 0; t < 4; ++t) threads[static_cast<std::size_t>(t)].join();
    stop = true;
    threads.back().join();
    EXPECT_EQ(dvr->RegisteredCount(ChannelKind::Media), 0);
    // A channel closed while the receive thread hands it data is released
    // by that thread once it is done, a moment after the close.
    EXPECT_TRUE(tptest::waitFor([&] { return d->dev_refvalue(d) == 1; }, 5000ms))
        << "every channel gave its device reference back: " << d->dev_refvalue(d);

    // A channel that a caller still holds keeps the device alive after the
    // core has closed and released it.
    Sink sink;
    auto r = record(dev, 0, 0, sink);
    int error = 0;
    afk_channel_s* held = d->open_channel(d, ChannelKind::Media, &r, &error);
    ASSERT_NE(held, nullptr);
    // One reference from login and one held by the open channel.
    EXPECT_EQ(d->dev_refvalue(d), 2);
    d->close(d);
    // The login reference goes and the result is what remains: the channel's own, which keeps d
    // valid for the next check.
    EXPECT_EQ(d->dev_decref(d), 1);
    EXPECT_EQ(held->get_device(held), d);
    held->close(held);  // the last reference: channel and device go
}

TEST_F(LiveTest, LostStreamSubConnectionIsReportedWithItsChannel)
{
    // Receives the disconnect report. The fields are atomic because the report may come from
    // another thread than the one running the test.
    struct Core {
        std::atomic<int> lost{0};
        std::atomic<void*> context{nullptr};
        std::atomic<int> id{-1};
        static void onDisconnect(void*, void* ctx, int, char*, int, int id, void* user)
        {
            auto* c = static_cast<Core*>(user);
            c->context = ctx;
            c->id = id;
            // Raised last, so once the test sees the count, the context and id of that report are
            // already stored.
            ++c->lost;
        }
    } core;
    // With protocol 6 the stream has a connection of its own, which can be cut while the login
    // connection stays up.
    DemoDevice dev(options(6, 0));
    ASSERT_TRUE(dev.start());
    int error = 0;
    std::string ip = "127.0.0.1";
    // Connects directly because the login helper passes no disconnect callback.
    afk_device_s* d = try_connect_qxdvr(m_engine.handle, ip.data(), dev.port(), const_cast<char*>("viewer"),
                                        const_cast<char*>("pw"), 20, nullptr, Core::onDisconnect, nullptr, &core,
                                        &error, 2000, 1, false, 2000, 0, 256 * 1024, 0, 0, nullptr, 4, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    Sink sink;
    auto r = record(dev, 1, 0, sink);
    afk_channel_s* ch = d->open_channel(d, ChannelKind::Media, &r, &error);
    ASSERT_NE(ch, nullptr);
    ASSERT_TRUE(tptest::waitFor([&] { return sink.packets.load() > 10; }));
    // Entry 0 is the login connection and entry 1 the stream's, so both must exist before the
    // second is picked and cut.
    ASSERT_TRUE(dev.waitForConnections(2, 2s));
    dev.closeConnection(dev.connections()[1]);
    ASSERT_TRUE(tptest::waitFor([&] { return core.lost.load() >= 1; }));
    // The context names the channel itself, so the receiver of the report knows which stream was
    // lost.
    EXPECT_EQ(core.context.load(), static_cast<void*>(ch));
    EXPECT_EQ(core.id.load(), 1);
    // Losing the connection does not release the channel; its owner still has to close it.
    ch->close(ch);
    d->close(d);
    d->dev_decref(d);
}
