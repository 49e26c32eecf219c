// The file player on files made by ffmpeg: time range, seek, end, a bad file,
// a one-frame file, a window played again and the picture a seek lands on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/player/Camera.h"
#include "components/player/FilePlayer.h"
#include "components/player/tests/FakeAdapter.h"
#include "components/player/tests/PlayerTestSupport.h"
#include "platform/gl/ReadbackView.h"
#include "play/media/tests/MediaFixtures.h"
#include "tools/testsupport/RunQueueDelay.h"

using namespace Talvo::Mobile;
using namespace playertest;
using pmtest::haveGL;

namespace {

const char kClipArgs[] =
    "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -c:v libx264 -preset ultrafast -bf 0 -g 25 "
    "-pix_fmt yuv420p -metadata creation_time=2026-03-14T09:00:00Z";

long nextFreePort()
{
    long port = -1;
    if (PLAY_GetFreePort(&port) != 1) return -1;
    PLAY_ReleasePort(port);
    return port;
}

class FilePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_GL();
        if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    }
    std::unique_ptr<FilePlayer> makePlayer(const std::string& path)
    {
        auto camera = new CFileCamera;
        camera->m_filePath = path;
        auto player = std::make_unique<FilePlayer>();
        player->setListener(&m_adapter);
        player->setIndex(2);
        player->setCamera(camera);
        player->attachWindow(&m_view);
        return player;
    }
    talvo::platform::gl::OffscreenView m_view{320, 240};
    RecordingAdapter m_adapter;
};

}  // namespace

TEST_F(FilePlayerTest, PlaysToTheEndWithItsTimeRange)
{
    const std::string path = talvo::test::mediaFixture("player-file.mp4", kClipArgs);
    auto player = makePlayer(path);
    EXPECT_EQ(player->seekByTime(1), 0);  // no time range yet
    const long first = nextFreePort();
    ASSERT_EQ(player->play(), 1);
    EXPECT_EQ(player->getPlayerStatus(), PLAYER_PLAYING);
    EXPECT_EQ(player->play(), 0);  // already playing
    ASSERT_TRUE(waitUntil([&] { return m_adapter.fileTimes == 1; }));
    const long long begin = m_adapter.fileBegin, end = m_adapter.fileEnd;
    EXPECT_GT(end, begin);
    EXPECT_EQ(player->fileStartTime(), begin);
    EXPECT_EQ(player->fileEndTime(), end);

    // The manager marks the window opening and plays it again: the port held
    // is given back first, so only one stays taken.
    player->setPlayerStatus(PLAYER_OPENING);
    ASSERT_EQ(player->play(), 1);
    EXPECT_EQ(nextFreePort(), first + 1);

    // Seeks inside, before and after the range are all taken (clamped).
    ASSERT_TRUE(waitUntil([&] { return m_adapter.fileTimes == 2; }));
    EXPECT_EQ(player->seekByTime((begin + end) / 2), 1);
    EXPECT_EQ(player->seekByTime(begin - 100), 1);
    EXPECT_EQ(player->seekByTime(begin), 1);

    ASSERT_TRUE(waitUntil([&] { return m_adapter.finished == 1; }, std::chrono::seconds(15)));
    EXPECT_EQ(player->getPlayerStatus(), PLAYER_STOPPED);
    EXPECT_GT(m_view.presentCount(), 0);
    EXPECT_EQ(nextFreePort(), first);
    EXPECT_EQ(player->stop(), 0);  // no port any more
    EXPECT_EQ(player->seekByTime(begin), 0);

    // Played again after its end.
    ASSERT_EQ(player->play(), 1);
    EXPECT_EQ(player->stop(), 1);
    EXPECT_EQ(nextFreePort(), first);
}

TEST_F(FilePlayerTest, OneFrameFile)
{
    const std::string path = talvo::test::mediaFixture(
        "player-one-frame.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 -frames:v 1 -c:v libx264 -pix_fmt yuv420p");
    auto player = makePlayer(path);
    ASSERT_EQ(player->play(), 1);
    ASSERT_TRUE(waitUntil([&] { return m_adapter.finished == 1; }));
    EXPECT_EQ(player->getPlayerStatus(), PLAYER_STOPPED);
}

TEST_F(FilePlayerTest, BadFiles)
{
    talvo::test::TempDir dir("fileplayer");
    std::string random(1u << 20, '\0');
    uint32_t state = 99;
    for (char& c : random) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"random.bin", random}, {"empty.bin", ""}};
    const long first = nextFreePort();
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        talvo::test::writeFile(path, c.bytes);
        auto player = makePlayer(path);
        if (player->play() == 1) {
            // Opened: the engine finds no time range or an end, never frames.
            // Its look through the file runs at a low priority: on a loaded
            // machine the wait allows what the engine's threads stood
            // without a core beyond the 10 s.
            double excused = 0;
            EXPECT_TRUE(talvo::test::waitExcusingDelay(
                [&] { return m_adapter.badFiles > 0 || m_adapter.finished > 0; }, std::chrono::seconds(10),
                std::chrono::seconds(60), talvo::test::RunQueueDelay::Threads::Others, &excused))
                << c.name << ": no verdict within 10 s and " << excused << " ms the engine's threads stood ready";
        }
        player.reset();
        EXPECT_EQ(nextFreePort(), first) << c.name;
    }
    auto missing = makePlayer(dir.file("missing.mp4"));
    EXPECT_EQ(missing->play(), 0);
    EXPECT_EQ(nextFreePort(), first);
}

// Players dropped while the engine's file callbacks arrive.
TEST_F(FilePlayerTest, DroppedWhilePlaying)
{
    const std::string path = talvo::test::mediaFixture("player-file.mp4", kClipArgs);
    const long first = nextFreePort();
    for (int round = 0; round < 6; ++round) {
        auto player = makePlayer(path);
        ASSERT_EQ(player->play(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * round));
    }
    EXPECT_EQ(nextFreePort(), first);
}

// A recording in the maker's container, as the demo device packs it: its
// span is measured from the frames' dates at once (the recording's start to
// its last picture's second, as ffprobe counts the pictures) and stays so
// once the file is indexed.
TEST_F(FilePlayerTest, ContainerFile)
{
    talvo::test::ScopedTimeZone zone("UTC");
    if (!talvo::test::haveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is needed";
    constexpr int kRate = 25;
    const std::string clip = talvo::test::mediaFixture(
        "player-record-60-320x240.h264", "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 60 -c:v libx264 "
                                         "-pix_fmt yuv420p -g 25 -bf 0 -f h264");
    ASSERT_FALSE(clip.empty());
    const auto counted = talvo::test::runCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                                 "stream=nb_read_frames -of csv=p=0 '" + clip + "'");
    const int pictures = std::atoi(counted.output.c_str());
    ASSERT_GT(pictures, kRate);
    talvo::demo::DeviceOptions options;
    options.recordings = {{clip, 320, 240, 25}};
    options.recordDurationSeconds = 3;
    std::tm start{};
    start.tm_year = options.recordStart[0] - 1900;
    start.tm_mon = options.recordStart[1] - 1;
    start.tm_mday = options.recordStart[2];
    start.tm_hour = options.recordStart[3];
    start.tm_min = options.recordStart[4];
    start.tm_sec = options.recordStart[5];
    const long long startUtc = ::timegm(&start);
    talvo::demo::DemoDevice packer(options);
    ASSERT_TRUE(packer.start());
    ASSERT_GT(packer.recordingFile(0).size(), 1000u);
    talvo::test::TempDir dir("container");
    const std::string path = dir.file("record.dav");
    ASSERT_TRUE(talvo::test::writeFile(path, packer.recordingFile(0)));
    auto player = makePlayer(path);
    ASSERT_EQ(player->play(), 1);
    ASSERT_TRUE(waitUntil([&] { return m_adapter.fileTimes >= 1; }));
    EXPECT_EQ(m_adapter.badFiles.load(), 0);
    ASSERT_TRUE(waitUntil([&] { return m_adapter.finished == 1; }));
    EXPECT_GT(m_view.presentCount(), 0);
    EXPECT_EQ(player->getPlayerStatus(), PLAYER_STOPPED);
    EXPECT_EQ(m_adapter.fileTimes.load(), 1) << "the span is reported once";
    EXPECT_EQ(m_adapter.fileBegin.load(), startUtc);
    EXPECT_EQ(m_adapter.fileEnd.load(), startUtc + (pictures - 1) / kRate);
}

namespace {

// A view that tells which frame of a numbered file each picture presented
// on it is. The file's frames carry their number as two grey halves (the
// left one the number modulo 32, the right one the number divided by 32, 7
// luma levels a step from 16), so every picture the engine draws is known by
// what was drawn, whether or not a callback heard of it.
class NumberedFrameView : public talvo::platform::gl::OffscreenView {
public:
    static constexpr int kWidth = 160, kHeight = 120;
    static constexpr char kSource[] =
        "-f lavfi -i nullsrc=size=160x120:rate=25,format=gray,"
        "geq=lum='16+7*if(lt(X\\,80)\\,mod(N\\,32)\\,floor(N/32))' ";

    NumberedFrameView() : OffscreenView(kWidth, kHeight) {}
    std::vector<int> frames() const
    {
        std::lock_guard<std::mutex> hold(m_framesLock);
        return m_frames;
    }

protected:
    void shown(const talvo::platform::gl::Image& image) override
    {
        const int frame = frameOf(image);
        std::lock_guard<std::mutex> hold(m_framesLock);
        m_frames.push_back(frame);
    }

private:
    // -1 for a picture that is not one of the file's frames.
    static int frameOf(const talvo::platform::gl::Image& image)
    {
        if (image.width != kWidth || image.height != kHeight) return -1;
        const auto digit = [&](int x) {
            const uint8_t* p = image.pixel(x, kHeight / 2);
            if (std::abs(int(p[0]) - int(p[1])) > 6 || std::abs(int(p[1]) - int(p[2])) > 6) return -1;
            // The engine draws luma as it is: grey g is 16 + 7 * digit.
            const double steps = (p[1] - 16.0) / 7.0;
            const long digit = std::lround(steps);
            return std::fabs(steps - double(digit)) > 0.35 || digit < 0 || digit > 31 ? -1 : int(digit);
        };
        const int low = digit(kWidth / 4), high = digit(kWidth * 3 / 4);
        return low < 0 || high < 0 ? -1 : high * 32 + low;
    }

    mutable std::mutex m_framesLock;
    std::vector<int> m_frames;
};

}  // namespace

// A seek to a second shows the first picture of that second first. The
// file's span as reported is whole seconds (20 here), while the engine places
// positions on its own play time, the last picture's (20.48 s): the fraction
// has to be one of the latter. The landing is judged on what the view was
// drawn: the seek takes the displayed-picture callback off while it places
// the file, and a picture drawn meanwhile (the seeking thread held up on a
// busy machine) never reaches a callback.
TEST_F(FilePlayerTest, SeekShowsTheFirstPictureOfTheSecond)
{
    constexpr int kRate = 25, kFrames = 513, kFrameMs = 1000 / kRate;
    const std::string path = talvo::test::mediaFixture(
        "player-seek-numbered-160x120.mp4",
        std::string(NumberedFrameView::kSource) +
            "-frames:v 513 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -bf 0");
    ASSERT_FALSE(path.empty());
    for (const int second : {5, 17}) {
        SCOPED_TRACE(second);
        NumberedFrameView view;
        auto player = makePlayer(path);
        player->attachWindow(&view);
        ASSERT_EQ(player->play(), 1);
        // An MP4 file's time range comes once it is indexed.
        ASSERT_TRUE(waitUntil([&] { return player->fileEndTime() > player->fileStartTime(); }));
        const long long begin = player->fileStartTime();
        ASSERT_EQ(player->fileEndTime() - begin, ((kFrames - 1) * kFrameMs + 500) / 1000);
        ASSERT_TRUE(waitUntil([&] { return !view.frames().empty(); }));
        const std::vector<int> before = view.frames();
        // Every picture drawn is one of the file's frames, the first the first.
        EXPECT_EQ(before.front(), 0);
        EXPECT_EQ(std::count(before.begin(), before.end(), -1), 0) << ::testing::PrintToString(before);
        const int reached = *std::max_element(before.begin(), before.end());
        // Pictures already on their way when the seek comes are the file's
        // next ones; the first picture past them is where the seek landed.
        const int past = reached + kRate / 2;
        ASSERT_LT(past, second * kRate) << "the file played too far before the seek";
        ASSERT_EQ(player->seekByTime(begin + second), 1);
        int landed = -1;
        ASSERT_TRUE(waitUntil([&] {
            const std::vector<int> frames = view.frames();
            for (size_t at = before.size(); at < frames.size(); ++at) {
                if (frames[at] > past || frames[at] < 0) {
                    landed = frames[at];
                    return true;
                }
            }
            return false;
        }));
        EXPECT_EQ(landed, second * kRate);
        EXPECT_EQ(player->stop(), 1);
    }
}

// A window detached while its file plays lets the port go at once: the view
// may be freed right after, and neither the engine's drawing nor the file's
// end (which cleans the screen) may reach it.
TEST_F(FilePlayerTest, DetachedWindowIsLetGoBeforeItIsFreed)
{
    const std::string path = talvo::test::mediaFixture("player-file.mp4", kClipArgs);
    const long first = nextFreePort();
    auto view = std::make_unique<talvo::platform::gl::OffscreenView>(320, 240);
    auto player = makePlayer(path);
    player->attachWindow(view.get());
    ASSERT_EQ(player->play(), 1);
    ASSERT_TRUE(waitUntil([&] { return view->presentCount() > 0; }));
    player->detachWindow();
    EXPECT_EQ(player->getPlayerStatus(), PLAYER_STOPPED);
    EXPECT_EQ(nextFreePort(), first) << "the port still draws on the detached view";
    view.reset();
    // Past the clip's two seconds: no end is reported for a file let go.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(m_adapter.finished.load(), 0);
    // The window's stop after its detach reports the stop the detach made.
    EXPECT_EQ(player->stop(), 1);
    EXPECT_EQ(player->stop(), 0);
}
