// Record search and download against the demo device: the device holds
// recordings (H.264 clips made once with ffmpeg, packed in the maker's
// container); the search lists them and a download brings back each file
// byte for byte (cmp and sha256sum agree).
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrChannels.h"
#include "netsdk/transport/dvrdevice/DvrRequests.h"
#include "netsdk/transport/tests/ChanTestUtil.h"
#include "tools/testsupport/TestSupport.h"

using namespace chantest;

namespace {

// Asks for raw H.264 with a key frame at least every 25 frames and no B-frames. The name holds the
// frame count and the width but not the height, so clips that differ only in height need another
// name.
std::string recordingClip(int frames, int w, int h)
{
    char args[256];
    std::snprintf(args, sizeof args,
                  "-f lavfi -i testsrc=size=%dx%d:rate=25 -frames:v %d -c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 -f h264",
                  w, h, frames);
    return talvo::test::mediaFixture("record-" + std::to_string(frames) + "-" + std::to_string(w) + ".h264", args);
}

// Receives the callbacks of a search or a download. They write the fields under the mutex, and a
// test waits for ends or failures to rise before it reads the rest.
struct Collector {
    std::mutex mutex;
    std::string data;
    std::vector<afk_record_file_info_s> records;
    int ends = 0;
    int failures = 0;
    int lastRate = -1;

    static int onSearch(afk_channel_s*, unsigned char* data, unsigned int length, void*, void* user)
    {
        auto* c = static_cast<Collector*>(user);
        std::lock_guard<std::mutex> lock(c->mutex);
        auto* r = reinterpret_cast<afk_record_file_info_s*>(data);
        // A length of 0 adds no record but still counts as an end, so a search without hits also
        // wakes the waiting test.
        for (unsigned i = 0; i < length / sizeof(afk_record_file_info_s); ++i) c->records.push_back(r[i]);
        ++c->ends;
        return 0;
    }
    static int onDownload(afk_channel_s*, unsigned char* data, unsigned int length, void* param, void* user)
    {
        auto* c = static_cast<Collector*>(user);
        std::lock_guard<std::mutex> lock(c->mutex);
        // The length doubles as a signal: 4294967295 is the end and 4294967294 the failure mark.
        // Both must be ruled out before append, which would take them as a byte count.
        if (length == static_cast<unsigned>(-1)) {
            ++c->ends;
        } else if (length == static_cast<unsigned>(-2)) {
            ++c->failures;
        } else {
            c->data.append(reinterpret_cast<char*>(data), length);
            // The rate is the pointer value itself, not something it points to.
            c->lastRate = static_cast<int>(reinterpret_cast<intptr_t>(param));
        }
        return 0;
    }
    // Takes the mutex, so it must not be called by code that already holds it.
    int endCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ends;
    }
};

class StoreTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        // Skipping here leaves SetUp before the device is started, and gtest then does not run the
        // test body.
        if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        DeviceOptions o = account(5);
        // The order matters: entry i is listed for channel i with clusterNo i + 1, which the tests
        // use to pick the file they compare with.
        o.recordings = {{recordingClip(30, 320, 240), 320, 240, 25},
                        {recordingClip(20, 160, 120), 160, 120, 25},
                        {recordingClip(25, 320, 240), 320, 240, 25}};
        o.downloadPacketSize = 5000;
        startDevice(o);
    }

    // Runs one search to its end and returns the records; -1 asks for all channels. The Collector
    // lives in this frame, so the channel is closed before the function returns.
    std::vector<afk_record_file_info_s> search(int channel)
    {
        Collector c;
        afk_search_channel_param_s p{};
        p.fun = Collector::onSearch;
        p.userdata = &c;
        p.no = channel;
        p.queryType = SearchQuery::RecordFiles;
        p.query.channel = channel;
        p.query.startTime[0] = 2026;
        p.query.endTime[0] = 2026;
        int error = -1;
        afk_channel_s* ch = m_session->d->open_channel(m_session->d, ChannelKind::Search, &p, &error);
        // ASSERT_NE cannot be used in a function that returns a value, so a failed open is
        // recorded here and answered with an empty list.
        EXPECT_NE(ch, nullptr) << std::hex << error;
        if (ch == nullptr) return {};
        EXPECT_TRUE(tptest::waitFor([&] { return c.endCount() >= 1; }));
        ch->close(ch);
        std::lock_guard<std::mutex> lock(c.mutex);
        return c.records;
    }
};

}  // namespace

TEST_F(StoreTest, SearchListsTheRecordingsOfAChannel)
{
    auto all = search(-1);
    ASSERT_EQ(all.size(), 3u);
    auto zero = search(0);
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_EQ(zero[0].channel, 0);
    // Rounded up: a file of 2049 bytes gives (2049 + 1023) / 1024 = 3, one of 2048 gives 2.
    EXPECT_EQ(zero[0].size, (m_dev->recordingFile(0).size() + 1023) / 1024) << "in KB";
    EXPECT_EQ(zero[0].clusterNo, 1u);
    EXPECT_EQ(zero[0].startTime[0], 2026);
    // The time arrays run year, month, day, hour, minute, second, so index 3 is the hour and index
    // 4 the minute.
    EXPECT_EQ(zero[0].startTime[3], 9);
    EXPECT_EQ(zero[0].endTime[4], 10);
    EXPECT_EQ(zero[0].recordType, 0) << "bits 4-5 set: a video record";
    auto two = search(2);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].startTime[3], 11);
    // An invalid channel is refused before anything is sent.
    afk_search_channel_param_s p{};
    p.queryType = SearchQuery::RecordFiles;
    p.no = 9;
    int error = 0;
    EXPECT_EQ(m_session->d->open_channel(m_session->d, ChannelKind::Search, &p, &error), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(error), 0x90001002u);
    p.no = 0;
    p.queryType = SearchQuery{14};
    EXPECT_EQ(m_session->d->open_channel(m_session->d, ChannelKind::Search, &p, &error), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(error), 0x90001004u);
}

TEST_F(StoreTest, DownloadIsByteIdenticalToTheServedFile)
{
    auto all = search(-1);
    ASSERT_EQ(all.size(), 3u);
    talvo::test::TempDir dir;
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        Collector c;
        afk_download_channel_param_s p{};
        p.fun = Collector::onDownload;
        p.userdata = &c;
        p.conn.nConnectID = all[i].channel;  // the download answers name the channel
        p.file = all[i];
        p.mode = 0;
        p.start = 1;
        int error = -1;
        afk_channel_s* ch = m_session->d->open_channel(m_session->d, ChannelKind::Download, &p, &error);
        ASSERT_NE(ch, nullptr) << std::hex << error;
        ASSERT_TRUE(tptest::waitFor([&] { return c.endCount() >= 1; }, 10s));
        EXPECT_EQ(c.lastRate, 15) << "the frame-rate code of the packets";
        EXPECT_EQ(ch->get_info(ch, ChannelInfo::FrameRate, nullptr), 15);
        ch->close(ch);
        // clusterNo counts from 1, recordingFile from 0.
        const std::string want = m_dev->recordingFile(static_cast<std::size_t>(all[i].clusterNo - 1));
        const std::string got = dir.path() + "/got" + std::to_string(i) + ".dav";
        const std::string served = dir.path() + "/served" + std::to_string(i) + ".dav";
        // c.data is read without the lock here, which relies on the channel being closed above.
        talvo::test::writeFile(got, c.data);
        talvo::test::writeFile(served, want);
        EXPECT_EQ(talvo::test::runCommand("cmp '" + got + "' '" + served + "'").status, 0);
        // Reading from standard input, sha256sum prints "-" in place of a file name; with the two
        // different names the outputs could not be equal.
        auto a = talvo::test::runCommand("sha256sum < '" + got + "'");
        auto b = talvo::test::runCommand("sha256sum < '" + served + "'");
        EXPECT_EQ(a.output, b.output);
        EXPECT_EQ(c.data.size(), want.size());
    }
    // The stop request went out on close (0xC9 per file; the comm form also
    // sends a stop before each start).
    EXPECT_GE(m_session->received(0xC9).size(), 3u);
}

TEST_F(StoreTest, UnknownFileEndsWithTheFailureMark)
{
    Collector c;
    afk_download_channel_param_s p{};
    p.fun = Collector::onDownload;
    p.userdata = &c;
    p.conn.nConnectID = 1;
    p.file.channel = 1;
    // The device holds three recordings, so cluster 77 matches none. The open succeeds all the
    // same; the failure comes through the callback.
    p.file.clusterNo = 77;
    p.start = 1;
    int error = -1;
    afk_channel_s* ch = m_session->d->open_channel(m_session->d, ChannelKind::Download, &p, &error);
    ASSERT_NE(ch, nullptr);
    ASSERT_TRUE(tptest::waitFor([&] {
        std::lock_guard<std::mutex> lock(c.mutex);
        return c.failures >= 1;
    }));
    EXPECT_TRUE(c.data.empty());
    EXPECT_EQ(ch->pause(ch, true), 1) << "mode 0 pauses";
    ch->close(ch);
    // Pausing a configuration export sends nothing.
    Collector e;
    afk_download_channel_param_s x{};
    x.fun = Collector::onDownload;
    x.userdata = &e;
    x.mode = 1;
    x.conn.nConnectID = 40;
    afk_channel_s* ex = m_session->d->open_channel(m_session->d, ChannelKind::Download, &x, &error);
    ASSERT_NE(ex, nullptr) << std::hex << error;
    EXPECT_EQ(ex->pause(ex, true), 0);
    ex->close(ex);
}

TEST(RecordParser, EntriesAndTimes)
{
    uint8_t body[24 * 2 + 5] = {};
    body[0] = 0x45;
    // The time is packed from the lowest bit up: 6 bits for the second, 6 for the minute, 5 for
    // the hour, 5 for the day, 4 for the month and 6 for the year after 2000. 0x4452C7AD holds 45,
    // 30, 12, 9, 1 and 17.
    DvrPacket::SetU32(body + 4, 0x4452C7AD);
    body[24] = 0x95;
    afk_record_file_info_s* r = nullptr;
    int n = 0;
    ASSERT_EQ(parseSearchRecordResult_dvr2(0, body, sizeof body, &r, &n, false, 0, false), 1);
    // The parser hands over an array that the caller frees. It is taken into hold before the next
    // ASSERT, so a failure there does not leak it.
    std::unique_ptr<afk_record_file_info_s[]> hold(r);
    ASSERT_EQ(n, 2) << "a trailing partial entry is dropped";
    EXPECT_EQ(r[0].channel, 5);
    EXPECT_EQ(r[0].recordType, 4);
    EXPECT_EQ(r[1].recordType, 2);
    EXPECT_EQ(r[0].startTime[0], 2017);
    EXPECT_EQ(r[0].startTime[1], 1);
    EXPECT_EQ(r[0].startTime[2], 9);
    EXPECT_EQ(r[0].startTime[3], 12);
    EXPECT_EQ(r[0].startTime[4], 30);
    EXPECT_EQ(r[0].startTime[5], 45);
    // A short answer drops the hint, picture index and last byte of 24-byte
    // entries; 56-byte entries keep them.
    uint8_t wide[56] = {};
    wide[21] = 7;
    wide[22] = 2;
    wide[23] = 9;
    DvrPacket::SetU32(wide + 24, 0x01020304);
    // The same 56 bytes are parsed both ways. As 24-byte entries they hold two, as 56-byte entries
    // one, so the check on n asks only for at least one.
    for (bool longEntries : {false, true}) {
        afk_record_file_info_s* s = nullptr;
        ASSERT_EQ(parseSearchRecordResult_dvr2(0, wide, sizeof wide, &s, &n, true, 0, longEntries), 1);
        std::unique_ptr<afk_record_file_info_s[]> keep(s);
        ASSERT_GE(n, 1);
        EXPECT_EQ(s[0].hint, longEntries ? 7 : 0);
        EXPECT_EQ(s[0].picIndexHigh, longEntries ? 2 : 0);
        EXPECT_EQ(s[0].lastByte, longEntries ? 9 : 0);
        EXPECT_EQ(s[0].entryValue, longEntries ? 0x01020304u : 0u);
    }
    afk_record_file_info_s* none = nullptr;
    // One byte short of an entry: this is still a success, with a count of 0 and no array, so
    // there is nothing to free.
    ASSERT_EQ(parseSearchRecordResult_dvr2(0, body, 23, &none, &n, false, 0, false), 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(none, nullptr);
}

TEST(StoreV6Test, DownloadOnItsOwnSubConnection)
{
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    tptest::Engine engine{2};
    DeviceOptions o = account(6);
    o.recordings = {{recordingClip(30, 320, 240), 320, 240, 25}, {recordingClip(20, 160, 120), 160, 120, 25}};
    o.downloadPacketSize = 3000;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    Session s(dev, engine.handle);
    ASSERT_NE(s.d, nullptr);
    Collector c;
    afk_download_channel_param_s p{};
    p.fun = Collector::onDownload;
    p.userdata = &c;
    p.conn = loopbackConnection(dev, engine.handle, 0x1234, 256 * 1024, 4);
    p.file.channel = 1;
    p.file.clusterNo = 2;
    p.start = 1;
    int error = -1;
    afk_channel_s* ch = s.d->open_channel(s.d, ChannelKind::Download, &p, &error);
    ASSERT_NE(ch, nullptr) << std::hex << error;
    EXPECT_EQ(s.dvr()->TcpSubConnCount(), 1);
    ASSERT_TRUE(tptest::waitFor([&] { return c.endCount() >= 1; }, 10s));
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        EXPECT_TRUE(c.data == dev.recordingFile(1)) << "byte for byte";
        EXPECT_EQ(c.data.size(), dev.recordingFile(1).size());
    }
    auto texts = s.received(0xF4);
    bool download = false;
    for (const Packet& t : texts) {
        // The channel is p.file.channel + 1 = 2, and the connection number 0x1234 is written in
        // decimal: 4096 + 512 + 48 + 4 = 4660.
        download = download || t.ext.find("ParameterName:Talvo.Device.Network.PlayBack.download\r\nchannel:2\r\n"
                                          "ConnectionID:4660\r\n") != std::string::npos;
    }
    EXPECT_TRUE(download) << "the download text names channel + 1 and the connection";
    ch->close(ch);
    // The sub-connection need not be gone when close returns, so the count is awaited.
    EXPECT_TRUE(tptest::waitFor([&] { return s.dvr()->TcpSubConnCount() == 0; }));
}
