// Record query, playback by time and record download through the CLIENT_
// functions against the demo device: ranges over several files and several
// search batches, the played bytes against the served recordings, pause and
// resume of the device's sending, stop from inside the data callback, a
// logout waiting for a stop under way, and downloads that never damage an
// existing file.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "netsdk/core/Manager.h"
#include "netsdk/core/SearchRecordAndPlayBack.h"
#include "netsdk/core/SmallModules.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/include/qxnetsdk_control.h"
#include "tools/demo-device/DemoRecordServices.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::DeviceOptions;
using talvo::demo::Packet;

namespace {

std::string recordingClip(int frames, int w, int h)
{
    char args[256];
    std::snprintf(args, sizeof args,
                  "-f lavfi -i testsrc=size=%dx%d:rate=25 -frames:v %d -c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 -f h264",
                  w, h, frames);
    return talvo::test::mediaFixture("core-record-" + std::to_string(frames) + "-" + std::to_string(w) + ".h264", args);
}

NET_TIME at(int h, int m = 0, int s = 0, int day = 14)
{
    NET_TIME t{};
    t.dwYear = 2026;
    t.dwMonth = 3;
    t.dwDay = static_cast<uint32_t>(day);
    t.dwHour = static_cast<uint32_t>(h);
    t.dwMinute = static_cast<uint32_t>(m);
    t.dwSecond = static_cast<uint32_t>(s);
    return t;
}

struct Player {
    std::mutex mutex;
    std::string bytes;
    std::atomic<int> ends{0};
    std::atomic<int> calls{0};
    std::atomic<int> declineFirst{0};
    std::atomic<bool> stopInside{false};
    std::atomic<int> stopResult{-1};
    std::atomic<uint32_t> lastTotal{0};
    std::atomic<uint32_t> lastDone{0};

    static int32_t data(LLONG handle, uint32_t, unsigned char* buf, uint32_t size, LLONG user)
    {
        auto* p = reinterpret_cast<Player*>(user);
        ++p->calls;
        if (p->declineFirst > 0) {
            --p->declineFirst;
            return 0;
        }
        if (p->stopInside.exchange(false)) {
            p->stopResult = CLIENT_StopPlayBack(handle);
            return -1;
        }
        std::lock_guard<std::mutex> lock(p->mutex);
        p->bytes.append(reinterpret_cast<char*>(buf), size);
        return 1;
    }
    static void pos(LLONG, uint32_t total, uint32_t done, LLONG user)
    {
        auto* p = reinterpret_cast<Player*>(user);
        p->lastTotal = total;
        p->lastDone = done;
        if (done == 0xFFFFFFFFu) ++p->ends;
    }
    std::size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return bytes.size();
    }
};

struct Downloader {
    std::atomic<int> ends{0};
    std::atomic<int> failures{0};
    std::atomic<uint32_t> total{0};
    std::vector<uint32_t> done;
    std::mutex mutex;
    static void pos(LLONG, uint32_t total, uint32_t done, LLONG user)
    {
        auto* d = reinterpret_cast<Downloader*>(user);
        d->total = total;
        {
            std::lock_guard<std::mutex> lock(d->mutex);
            d->done.push_back(done);
        }
        if (done == 0xFFFFFFFFu) ++d->ends;
        if (done == 0xFFFFFFFEu) ++d->failures;
    }
};

// A caller's position callback that, at its transfer's end, holds the
// thread calling it until the test lets it go.
struct HeldAtEnd {
    std::mutex mutex;
    std::condition_variable changed;
    bool inEnd = false;
    bool let = false;
    static void pos(LLONG, uint32_t, uint32_t done, LLONG user)
    {
        auto* h = reinterpret_cast<HeldAtEnd*>(user);
        if (done != 0xFFFFFFFFu) return;
        std::unique_lock<std::mutex> lock(h->mutex);
        h->inEnd = true;
        h->changed.notify_all();
        h->changed.wait_for(lock, 20s, [&] { return h->let; });
    }
    static int32_t data(LLONG, uint32_t, unsigned char*, uint32_t, LLONG) { return 1; }
    bool reachedEnd()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return inEnd; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        let = true;
        changed.notify_all();
    }
};

class RecordTest : public SdkTest {
protected:
    void start(int recordings, uint16_t channels, int spacing = 3600, uint32_t gapMicros = 0, uint32_t piece = 4096)
    {
        if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        DeviceOptions o = account();
        o.channelCount = channels;
        o.recordSpacingSeconds = spacing;
        o.downloadGapMicros = gapMicros;
        o.downloadPacketSize = piece;
        const int sizes[3][3] = {{30, 320, 240}, {20, 160, 120}, {25, 320, 240}};
        for (int i = 0; i < recordings; ++i) {
            const int* s = sizes[i % 3];
            o.recordings.push_back({recordingClip(s[0], s[1], s[2]), static_cast<uint32_t>(s[1]),
                                    static_cast<uint32_t>(s[2]), 25});
        }
        m_dev = std::make_unique<DemoDevice>(o);
        ASSERT_TRUE(m_dev->start());
        m_rec = talvo::demo::installRecordServices(*m_dev);
        m_login = setUpLogin(*m_dev);
        ASSERT_NE(m_login, 0) << std::hex << CLIENT_GetLastError();
    }
    void TearDown() override
    {
        if (m_login != 0) CLIENT_Logout(m_login);
        m_rec.reset();
        m_dev.reset();
        SdkTest::TearDown();
    }
    std::vector<NET_RECORDFILE_INFO> query(int channel, NET_TIME from, NET_TIME to, int room = 64, BOOL* ok = nullptr)
    {
        std::vector<NET_RECORDFILE_INFO> files(static_cast<std::size_t>(room));
        int32_t count = -1;
        BOOL r = CLIENT_QueryRecordFile(m_login, channel, 0, &from, &to, nullptr, files.data(),
                                        room * static_cast<int32_t>(sizeof(NET_RECORDFILE_INFO)), &count, 2000, 1);
        if (ok != nullptr) *ok = r;
        else EXPECT_EQ(r, 1) << std::hex << CLIENT_GetLastError();
        files.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
        return files;
    }
    std::string served(const NET_RECORDFILE_INFO& f) { return m_dev->recordingFile(f.clusterNo - 1); }
    void expectLogoutWaitsForStop(HeldAtEnd& held, const std::function<int()>& stop,
                                  const std::function<bool()>& taken);

    std::unique_ptr<DemoDevice> m_dev;
    std::unique_ptr<talvo::demo::RecordServices> m_rec;
    LLONG m_login = 0;
};

}  // namespace

TEST_F(RecordTest, QueryOverARangeSpanningSeveralFiles)
{
    start(6, 2);
    // Channel 0 holds files 0, 2 and 4: 09:00, 11:00 and 13:00, ten minutes each.
    auto files = query(0, at(8, 30), at(13, 5));
    ASSERT_EQ(files.size(), 3u);
    const int hours[3] = {9, 11, 13};
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(files[i].channel, 0u);
        EXPECT_EQ(files[i].startTime.dwHour, static_cast<uint32_t>(hours[i]));
        EXPECT_EQ(files[i].endTime.dwMinute, 10u);
        EXPECT_EQ(files[i].clusterNo, static_cast<uint32_t>(2 * i + 1));
        EXPECT_EQ(files[i].fileSizeKB, (served(files[i]).size() + 1023) / 1024);
    }
    // The covered range (a short batch) is a success that leaves its mark as
    // the last error.
    EXPECT_EQ(CLIENT_GetLastError(), 0xFFFFFFFFu);
    // A range that ends before the third file; a record starting exactly at
    // the end time is still taken.
    EXPECT_EQ(query(0, at(8), at(11, 0, 0)).size(), 2u);
    EXPECT_EQ(query(1, at(9, 30), at(11, 59, 59)).size(), 1u) << "channel 1: 10:00 only";
    // Nothing in the range: success with no records, the last error
    // untouched.
    EXPECT_EQ(query(0, at(14), at(15)).size(), 0u);
    EXPECT_EQ(CLIENT_GetLastError(), 0xFFFFFFFFu);
}

TEST_F(RecordTest, QueryRunsInBatchesAndReportsATruncatedList)
{
    // 20 files on one channel, half an hour apart: 16 in the first answer,
    // the rest after a second search starting after the 16th file's end.
    start(20, 1, 1800);
    auto all = query(0, at(0), at(23, 59, 59));
    ASSERT_EQ(all.size(), 20u);
    EXPECT_EQ(m_rec->searchesSeen(), 2);
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_EQ(all[i].clusterNo, all[i - 1].clusterNo + 1) << "no file lost or repeated between batches";
    // An array of five: the five that fit, success, and the last error says
    // the list is not complete.
    BOOL ok = 0;
    auto five = query(0, at(0), at(23, 59, 59), 5, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(five.size(), 5u);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INSUFFICIENT_BUFFER);
}

TEST_F(RecordTest, QueryRefusesBadArguments)
{
    start(2, 2);
    NET_TIME a = at(10), b = at(9);
    NET_RECORDFILE_INFO files[4];
    int32_t count = 0;
    EXPECT_EQ(CLIENT_QueryRecordFile(m_login, 0, 0, &a, &b, nullptr, files, sizeof files, &count, 1000, 0), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(CLIENT_QueryRecordFile(m_login, 0, 0, &b, &a, nullptr, nullptr, sizeof files, &count, 1000, 0), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(CLIENT_QueryRecordFile(m_login, 0, 4, &b, &a, nullptr, files, sizeof files, &count, 1000, 0), 0)
        << "a card search needs the card text";
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(CLIENT_QueryRecordFile(m_login + 1, 0, 0, &b, &a, nullptr, files, sizeof files, &count, 1000, 0), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
}

TEST_F(RecordTest, PlaybackDeliversTheRecordingsByteForByte)
{
    start(6, 2);
    Player p;
    p.declineFirst = 5;  // a caller that is not ready at first loses nothing
    NET_TIME from = at(8, 30), to = at(13, 5);
    LLONG h = CLIENT_PlayBackByTimeEx(m_login, 0, &from, &to, nullptr, Player::pos, reinterpret_cast<LLONG>(&p),
                                      Player::data, reinterpret_cast<LLONG>(&p));
    ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
    ASSERT_TRUE(waitFor([&] { return p.ends.load() >= 1; }, 10000ms));
    EXPECT_EQ(p.lastTotal.load(), 3u * 600u) << "total seconds of the three files";
    const std::string want = m_dev->recordingFile(0) + m_dev->recordingFile(2) + m_dev->recordingFile(4);
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        ASSERT_EQ(p.bytes.size(), want.size());
        EXPECT_TRUE(p.bytes == want);
    }
    EXPECT_EQ(CLIENT_StopPlayBack(h), 1);
    EXPECT_EQ(CLIENT_StopPlayBack(h), 0) << "a stopped playback is gone";
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
}

// The channels a multi-channel playback shows: counted from 1 and joined by
// "&", with the playback's connection.
TEST_F(RecordTest, PlaybackChannelsChangeNamesTheConnection)
{
    start(1, 1);
    std::mutex mutex;
    std::string seen;
    m_dev->setTextRequest("Talvo.Device.PlaybackCompress.Control",
                          [&](DemoDevice&, DemoDevice::ConnId, const std::string& text, const talvo::demo::Packet&) {
                              {
                                  std::lock_guard<std::mutex> lock(mutex);
                                  seen = text;
                              }
                              const std::size_t at = text.find("TransactionID:");
                              return "TransactionID:" + text.substr(at + 14, text.find("\r\n", at) - at - 14) +
                                     "\r\nMethod:SetParameterValuesResponse\r\nParameterName:"
                                     "Talvo.Device.PlaybackCompress.Control\r\nFaultCode:OK\r\n\r\n";
                          });
    Player p;
    NET_TIME from = at(8, 30), to = at(9, 5);
    LLONG h = CLIENT_PlayBackByTimeEx(m_login, 0, &from, &to, nullptr, Player::pos, reinterpret_cast<LLONG>(&p),
                                      Player::data, reinterpret_cast<LLONG>(&p));
    ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
    tagNET_CTRL_MULTIPLAYBACK_CHANNALES channels{};
    channels.dwSize = sizeof channels;
    channels.lPlayBackHandle = static_cast<long>(h);
    channels.nChannels[0] = 0;
    channels.nChannels[1] = 2;
    channels.nChannels[2] = 4;
    channels.nChannelNum = 3;
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 241, &channels, 2000), 1) << std::hex << CLIENT_GetLastError();
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_NE(seen.find("SubChannels:1&3&5\r\nConnectionID:"), std::string::npos) << seen;
    }
    // 30 channels fit the protocol's 127 characters; 64 do not and are
    // refused, not cut.
    for (int i = 0; i < 64; ++i) channels.nChannels[i] = i;
    channels.nChannelNum = 30;
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 241, &channels, 2000), 1) << std::hex << CLIENT_GetLastError();
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_NE(seen.find("&29&30\r\n"), std::string::npos) << seen;
        seen.clear();
    }
    channels.nChannelNum = 64;
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 241, &channels, 2000), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(seen.empty());
    }
    EXPECT_EQ(CLIENT_StopPlayBack(h), 1);
}

TEST_F(RecordTest, PauseStopsTheDeviceAndResumeCompletes)
{
    // A slow device: 512 bytes every 4 ms.
    start(2, 1, 3600, 4000, 512);
    Player p;
    NET_TIME from = at(8), to = at(11);
    LLONG h = CLIENT_PlayBackByTimeEx(m_login, 0, &from, &to, nullptr, Player::pos, reinterpret_cast<LLONG>(&p),
                                      Player::data, reinterpret_cast<LLONG>(&p));
    ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
    EXPECT_NE(GetManager().RecordModule().GetNetPlayBackInfo(h), nullptr);
    EXPECT_EQ(GetManager().RecordModule().GetNetPlayBackInfo(h + 1), nullptr);
    ASSERT_TRUE(waitFor([&] { return p.size() > 0; }));
    ASSERT_EQ(CLIENT_PausePlayBack(h, 1), 1);
    ASSERT_TRUE(waitFor([&] { return m_rec->pausesSeen() >= 1; })) << "the device was told to pause";
    // Once paused the device sends nothing more and the caller gets nothing.
    // The chunk the device's sender had begun may still go out (on a loaded
    // machine more than 50 ms after the pause was seen): wait until what was
    // sent and what came in hold still, then watch them hold.
    uint64_t sent = m_rec->playbackBytesSent();
    std::size_t got = p.size();
    ASSERT_TRUE(waitFor(
        [&] {
            std::this_thread::sleep_for(50ms);
            const uint64_t nowSent = m_rec->playbackBytesSent();
            const std::size_t nowGot = p.size();
            const bool still = nowSent == sent && nowGot == got;
            sent = nowSent;
            got = nowGot;
            return still;
        },
        5000ms))
        << "the device kept sending after the pause";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(m_rec->playbackBytesSent(), sent);
    EXPECT_EQ(p.size(), got);
    const std::string want = m_dev->recordingFile(0) + m_dev->recordingFile(1);
    EXPECT_LT(sent, want.size());
    ASSERT_EQ(CLIENT_PausePlayBack(h, 0), 1);
    ASSERT_TRUE(waitFor([&] { return p.ends.load() >= 1; }, 10000ms));
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        EXPECT_TRUE(p.bytes == want);
    }
    EXPECT_EQ(CLIENT_StopPlayBack(h), 1);
    EXPECT_EQ(GetManager().RecordModule().GetNetPlayBackInfo(h), nullptr);
    EXPECT_EQ(CLIENT_PausePlayBack(h, 1), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
}

TEST_F(RecordTest, ACallbackMayStopItsOwnPlayback)
{
    start(2, 1, 3600, 500);
    Player p;
    p.stopInside = true;
    NET_TIME from = at(8), to = at(11);
    LLONG h = CLIENT_PlayBackByTimeEx(m_login, 0, &from, &to, nullptr, nullptr, 0, Player::data,
                                      reinterpret_cast<LLONG>(&p));
    ASSERT_NE(h, 0);
    ASSERT_TRUE(waitFor([&] { return p.stopResult.load() != -1; }));
    EXPECT_EQ(p.stopResult.load(), 1);
    EXPECT_EQ(CLIENT_StopPlayBack(h), 0);
}

// A stop under way while the login is logged out (its connection lost):
// the stop waits for the transfer's callback, held at its end; the logout
// waits for the stop before the device goes, and the stop ends the
// transfer's session on the device still there. `taken` says the stop has
// taken the transfer off its list.
void RecordTest::expectLogoutWaitsForStop(HeldAtEnd& held, const std::function<int()>& stop,
                                          const std::function<bool()>& taken)
{
    std::atomic<bool> loggedOut{false};
    std::atomic<int> stopResult{-1};
    std::thread stopper([&] { stopResult = stop(); });
    if (!waitFor(taken)) {
        held.release();
        stopper.join();
        FAIL() << "the stop never took the transfer";
    }
    auto* device = reinterpret_cast<afk_device_s*>(m_login);
    const LLONG login = m_login;
    m_login = 0;
    std::thread logout([&] {
        CLIENT_Logout(login);
        loggedOut = true;
    });
    // The logout has come to its wait for the device's calls (the device,
    // still listed, takes no new ones), or it ended.
    const bool waiting = waitFor([&] {
        if (loggedOut) return true;
        if (GetManager().IsDeviceValid(device, 0) != 0) return false;
        if (GetManager().IsDeviceValid(device, 1) == 0) {
            GetManager().EndDeviceUse(device);
            return false;
        }
        return true;
    });
    EXPECT_TRUE(waiting);
    EXPECT_FALSE(loggedOut) << "the device went while its transfer's stop was under way";
    held.release();
    stopper.join();
    logout.join();
    EXPECT_EQ(stopResult.load(), 1);
    EXPECT_EQ(GetManager().IsDeviceValid(device, 0), -1) << "the device was not logged out";
}

TEST_F(RecordTest, ALogoutWaitsForAStopUnderWay)
{
    start(1, 1);
    HeldAtEnd held;
    NET_TIME from = at(8), to = at(11);
    const LLONG h = CLIENT_PlayBackByTimeEx(m_login, 0, &from, &to, nullptr, HeldAtEnd::pos,
                                            reinterpret_cast<LLONG>(&held), HeldAtEnd::data, 0);
    ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
    ASSERT_TRUE(held.reachedEnd()) << "the playback never ended";
    CSearchRecordAndPlayBack& records = GetManager().RecordModule();
    expectLogoutWaitsForStop(
        held, [&] { return CLIENT_StopPlayBack(h); }, [&] { return records.GetNetPlayBackInfo(h) == nullptr; });
}

TEST_F(RecordTest, ALogoutWaitsForADownloadsStopUnderWay)
{
    start(1, 1);
    auto files = query(0, at(8), at(12));
    ASSERT_EQ(files.size(), 1u);
    talvo::test::TempDir dir;
    const std::string path = dir.path() + "/held.dav";
    HeldAtEnd held;
    const LLONG h = CLIENT_DownloadByRecordFile(m_login, &files[0], const_cast<char*>(path.c_str()), HeldAtEnd::pos,
                                                reinterpret_cast<LLONG>(&held));
    ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
    ASSERT_TRUE(held.reachedEnd()) << "the download never ended";
    // A listed download that ended reports its whole length; one taken off
    // the list reports 0.
    CSearchRecordAndPlayBack& records = GetManager().RecordModule();
    expectLogoutWaitsForStop(
        held, [&] { return CLIENT_StopDownload(h); }, [&] { return records.GetDownloadOffLength(h) == 0; });
}

TEST_F(RecordTest, APlaybackIntoAWindowFeedsItsRender)
{
    // No data callback: the window's render takes the data (the SDK's
    // renders draw nothing; a player draws). The render never reports itself
    // drained, so the playback runs until it is stopped.
    start(2, 1);
    Player p;
    int window = 0;
    CRenderManager& renders = GetManager().RenderManager();
    const std::size_t before = renders.RenderCount();
    NET_TIME from = at(8), to = at(11);
    LLONG h = CLIENT_PlayBackByTimeEx(m_login, 0, &from, &to, &window, Player::pos, reinterpret_cast<LLONG>(&p),
                                      nullptr, 0);
    ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(renders.RenderCount(), before + 1) << "a render for the window";
    const std::size_t want = m_dev->recordingFile(0).size() + m_dev->recordingFile(1).size();
    ASSERT_TRUE(waitFor([&] { return m_rec->playbackBytesSent() == want; }, 10000ms)) << "the render took it all";
    ASSERT_TRUE(waitFor([&] { return p.lastDone.load() >= static_cast<uint32_t>(want / 1024 / 2); }))
        << "progress is reported as the render plays";
    EXPECT_EQ(p.lastTotal.load(), 2u * 600u);
    EXPECT_EQ(p.ends.load(), 0);
    EXPECT_EQ(CLIENT_PausePlayBack(h, 1), 1) << "the render pauses";
    EXPECT_EQ(CLIENT_PausePlayBack(h, 0), 1);
    EXPECT_EQ(CLIENT_StopPlayBack(h), 1);
    // The render went back to the manager: the next window takes it again.
    int other = 0;
    CQXVideoRender* again = renders.GetRender(&other);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(renders.RenderCount(), before + 1);
    renders.ReleaseRender(again);
}

TEST_F(RecordTest, PlaybackOfAnEmptyRangeFails)
{
    start(2, 1);
    Player p;
    NET_TIME from = at(20), to = at(21);
    EXPECT_EQ(CLIENT_PlayBackByTimeEx(m_login, 0, &from, &to, nullptr, nullptr, 0, Player::data,
                                      reinterpret_cast<LLONG>(&p)),
              0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_NO_RECORD_FOUND);
    EXPECT_EQ(CLIENT_PlayBackByTimeEx(m_login, 0, &from, &to, nullptr, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
}

TEST_F(RecordTest, DownloadMatchesTheServedFile)
{
    start(3, 1);
    auto files = query(0, at(8), at(12));
    ASSERT_EQ(files.size(), 3u);
    talvo::test::TempDir dir;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        Downloader d;
        const std::string path = dir.path() + "/rec" + std::to_string(i) + ".dav";
        LLONG h = CLIENT_DownloadByRecordFile(m_login, &files[i], const_cast<char*>(path.c_str()), Downloader::pos,
                                              reinterpret_cast<LLONG>(&d));
        ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
        ASSERT_TRUE(waitFor([&] { return d.ends.load() + d.failures.load() >= 1; }, 10000ms));
        EXPECT_EQ(d.failures.load(), 0);
        EXPECT_EQ(d.total.load(), files[i].fileSizeKB);
        EXPECT_EQ(CLIENT_StopDownload(h), 1);
        const std::string servedPath = dir.path() + "/served" + std::to_string(i);
        talvo::test::writeFile(servedPath, served(files[i]));
        EXPECT_EQ(talvo::test::runCommand("cmp '" + path + "' '" + servedPath + "'").status, 0);
        std::lock_guard<std::mutex> lock(d.mutex);
        for (std::size_t k = 1; k + 1 < d.done.size(); ++k) EXPECT_GE(d.done[k], d.done[k - 1]);
    }
    EXPECT_EQ(CLIENT_StopDownload(12345), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
}

TEST_F(RecordTest, AFailedDownloadLeavesTheExistingFileAlone)
{
    start(1, 1);
    auto files = query(0, at(8), at(12));
    ASSERT_EQ(files.size(), 1u);
    talvo::test::TempDir dir;
    const std::string path = dir.path() + "/keep.dav";
    talvo::test::writeFile(path, "precious");
    // A record the device does not have: it answers with the failure mark.
    NET_RECORDFILE_INFO bogus = files[0];
    bogus.clusterNo = 77;
    Downloader d;
    LLONG h = CLIENT_DownloadByRecordFile(m_login, &bogus, const_cast<char*>(path.c_str()), Downloader::pos,
                                          reinterpret_cast<LLONG>(&d));
    ASSERT_NE(h, 0);
    ASSERT_TRUE(waitFor([&] { return d.ends.load() + d.failures.load() >= 1; }, 5000ms));
    EXPECT_EQ(d.ends.load(), 0) << "a short transfer is not reported as done";
    EXPECT_EQ(CLIENT_StopDownload(h), 1);
    EXPECT_EQ(talvo::test::readFile(path), "precious");
    // Refusals before anything is sent.
    NET_RECORDFILE_INFO empty = files[0];
    empty.fileSizeKB = 0;
    EXPECT_EQ(CLIENT_DownloadByRecordFile(m_login, &empty, const_cast<char*>(path.c_str()), nullptr, 0), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    const std::string missingDir = dir.path() + "/no/such/dir/x.dav";
    EXPECT_EQ(CLIENT_DownloadByRecordFile(m_login, &files[0], const_cast<char*>(missingDir.c_str()), nullptr, 0), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000013u);
    EXPECT_EQ(talvo::test::readFile(path), "precious");
}

TEST_F(RecordTest, TheListFormContinuesTheDevicesSearchAfterItsFirstBatch)
{
    // A device whose masks say that it continues record queries: the list
    // form (playback's) asks with the continue flag from its second batch on,
    // as the API form does.
    start(20, 1, 1800);
    auto* device = reinterpret_cast<afk_device_s*>(m_login);
    std::vector<unsigned char> masks(2048, 0);
    masks[22 * 4] = 1;  // "ImportantRecID"
    device->set_info(device, DeviceInfo::AbilityRecord, masks.data());
    std::vector<NET_RECORDFILE_INFO> list;
    NET_TIME from = at(0), to = at(23, 59, 59);
    ASSERT_EQ(GetManager().RecordModule().Process_QueryRecordfile(device, 0, 0, &from, &to, nullptr, 2000, true, list,
                                                                 false),
              0);
    EXPECT_EQ(list.size(), 20u);
    std::vector<Packet> searches;
    for (auto conn : m_dev->connections()) {
        for (const Packet& p : m_dev->received(conn)) {
            if (p.command() == 0xA5) searches.push_back(p);
        }
    }
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[0].header[19], 0) << "the first batch starts a search";
    EXPECT_EQ(searches[1].header[19], 1) << "the second continues it";
}
