// The blocking MP4 export front: progress, errors, pausing, several files and
// a disk that fills up.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "media/streamconvertor/DavToMp4.h"
#include "media/streamconvertor/tests/ConvTestUtil.h"

using namespace sctest;
using Talvo::Mobile::CDavToMp4;

namespace {

// Runs CDavToMp4 exports on generated recordings and judges them by covert's return value, by the
// percentages and error codes the listener gathers, and mostly by probing the MP4 files left on
// disk. The fixture registers its listener with the exporter and hands the listener a pointer
// back, so a progress callback can pause the very export that is reporting. The recording and its
// outputs share one temporary folder per test. Two cases run out of space: one writes through a
// link to /dev/full, the other fills a tiny tmpfs mounted in a forked child.
class Listener : public Talvo::Mobile::IConvertListener {
public:
    void notifyPosition(int percent) override
    {
        positions.push_back(percent);
        // Pausing happens inside the progress callback, and again at each later report below 100.
        // A report of 100 is left alone because the export has nothing left to cut short.
        if (pauseBelow100 && export_ != nullptr && percent < 100) export_->pauseCovert();
    }
    void onError(int code) override { errors.push_back(code); }

    std::vector<int> positions;
    std::vector<int> errors;
    bool pauseBelow100 = false;
    // Not owned. It stays null for a listener used without the fixture, which then never pauses.
    CDavToMp4* export_ = nullptr;
};

class DavToMp4 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!talvo::test::haveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is needed";
        conv.setListener(&listener);
        listener.export_ = &conv;
    }

    // Uses EXPECT because ASSERT cannot return from a function with a result. Each call overwrites
    // the same rec.dav, so a test has one recording at a time.
    std::string record(const Recording& r, RecordingInfo* info = nullptr)
    {
        const Bytes rec = makeRecording(r, info);
        EXPECT_FALSE(rec.empty());
        const std::string path = dir.file("rec.dav");
        EXPECT_TRUE(writeBytes(path, rec));
        return path;
    }

    std::string outDir() const { return dir.path() + "/"; }

    talvo::test::TempDir dir{"sc_export"};
    // Declared before conv, so it is destroyed after the exporter that was given its address.
    Listener listener;
    CDavToMp4 conv;
};

}  // namespace

TEST_F(DavToMp4, MissingArgumentsReportNothing)
{
    EXPECT_EQ(conv.covert(nullptr, outDir().c_str(), "x"), -1);
    EXPECT_EQ(conv.covert("a", nullptr, "x"), -1);
    EXPECT_TRUE(listener.positions.empty());
    EXPECT_TRUE(listener.errors.empty());
    // Without a listener the export is refused like a missing argument.
    CDavToMp4 alone;
    // The source is a real recording, so the listener is the one thing missing.
    const std::string src = record(Recording{});
    EXPECT_EQ(alone.covert(src.c_str(), outDir().c_str(), "x"), -1);
}

TEST_F(DavToMp4, MissingSourceIsErrorTwo)
{
    EXPECT_EQ(conv.covert(dir.file("none.dav").c_str(), outDir().c_str(), "x"), -1);
    EXPECT_EQ(listener.errors, std::vector<int>{2});
}

TEST_F(DavToMp4, ExportReachesOneHundredWithOneFile)
{
    RecordingInfo info;
    const std::string src = record(Recording{}, &info);
    EXPECT_EQ(conv.covert(src.c_str(), outDir().c_str(), "clip"), 1);
    ASSERT_FALSE(listener.positions.empty());
    EXPECT_EQ(listener.positions.back(), 100);
    // Equal neighbours pass: a percentage may repeat but must not fall.
    for (size_t i = 1; i < listener.positions.size(); ++i) {
        EXPECT_GE(listener.positions[i], listener.positions[i - 1]);
    }
    EXPECT_TRUE(listener.errors.empty());
    EXPECT_EQ(static_cast<int>(only(probeFrames(dir.file("clip.mp4")), 'v').size()), info.videoFrames);
}

TEST_F(DavToMp4, ResolutionChangeStartsASecondFile)
{
    Recording r;
    r.segments = {Segment{Video::H264, 320, 240}, Segment{Video::H264, 352, 288}};
    const std::string src = record(r);
    // The return value counts the files: the first keeps the plain name, the second gets the
    // suffix _1.
    EXPECT_EQ(conv.covert(src.c_str(), outDir().c_str(), "cam"), 2);
    EXPECT_EQ(probeValue(dir.file("cam.mp4"), "-select_streams v", "stream=width"), "320");
    EXPECT_EQ(probeValue(dir.file("cam_1.mp4"), "-select_streams v", "stream=width"), "352");
    EXPECT_EQ(only(probeFrames(dir.file("cam_1.mp4")), 'v').size(), 50u);
    EXPECT_TRUE(listener.errors.empty());
}

TEST_F(DavToMp4, H265KeyFrameIsErrorTwo)
{
    Recording r;
    r.segments = {Segment{Video::H265, 320, 240}};
    const std::string src = record(r);
    // The result is still 1, so the return value alone does not reveal the failure; the listener
    // does.
    EXPECT_EQ(conv.covert(src.c_str(), outDir().c_str(), "hevc"), 1);
    EXPECT_EQ(listener.errors, std::vector<int>{2});
}

TEST_F(DavToMp4, PauseLeavesAShorterCompleteFile)
{
    RecordingInfo info;
    Recording r;
    r.segments = {Segment{Video::H264, 320, 240, 25, 2, 60}};
    const std::string src = record(r, &info);
    listener.pauseBelow100 = true;
    // The pause shows in the file (fewer pictures than the recording), not
    // in a wall-clock bound a loaded machine would break.
    EXPECT_EQ(conv.covert(src.c_str(), outDir().c_str(), "part"), 1);
    ASSERT_FALSE(listener.positions.empty());
    // A first report of 100 would mean that the pause was never requested.
    EXPECT_LT(listener.positions.front(), 100);
    EXPECT_TRUE(listener.errors.empty());
    const auto frames = only(probeFrames(dir.file("part.mp4")), 'v');
    EXPECT_GT(frames.size(), 0u);
    EXPECT_LT(static_cast<int>(frames.size()), info.videoFrames);
    // Decodes the whole file and discards the pictures; at this log level any output is an error,
    // so the shortened file must still be playable.
    EXPECT_EQ(talvo::test::runCommand("ffmpeg -v error -nostdin -i '" + dir.file("part.mp4") + "' -f null -", true)
                  .output,
              "");
}

TEST_F(DavToMp4, FullDeviceIsErrorSeven)
{
    const std::string src = record(Recording{});
    // The export name "full" becomes full.mp4, so the output opens through this link, and writes
    // to /dev/full fail with "no space left".
    std::filesystem::create_symlink("/dev/full", dir.file("full.mp4"));
    // The error goes to the listener; the wait ends at the write error (the
    // worker stops there) and the file count is returned.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(conv.covert(src.c_str(), outDir().c_str(), "full"), 1);
    // Half the stall limit separates stopping at the write error from waiting until the limit
    // expires.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(CDavToMp4::kStallLimitMs / 1000 / 2));
    ASSERT_FALSE(listener.errors.empty());
    EXPECT_EQ(listener.errors.back(), 7);
    EXPECT_EQ(listener.errors.size(), 1u);
}

TEST_F(DavToMp4, FullTmpfsIsErrorSeven)
{
    Recording r;
    // The converted clip has to exceed 64 KiB, or the tmpfs would not fill.
    r.segments = {Segment{Video::H264, 320, 240, 25, 2, 10}};
    const std::string src = record(r);
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    // The mount is made in a child so that the test process keeps its own view of the file system.
    // Assertions failing there would not reach the parent, so plain numbers go back through the
    // pipe.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A mount namespace of our own with a 64 KiB tmpfs over the output folder.
        ::close(pipeFd[0]);
        int result[3] = {0, 0, 0};  // 0: skipped, 1: ran
        const std::string target = dir.file("small");
        std::filesystem::create_directory(target);
        // The order matters: private propagation must be set before the tmpfs is mounted, or the
        // mount could spread to the parent's namespace. If any step is refused, result[0] stays 0
        // and the parent skips.
        if (::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", target.c_str(), "tmpfs", 0, "size=64k") == 0) {
            Listener l;
            CDavToMp4 c;
            c.setListener(&l);
            result[0] = 1;
            result[1] = c.covert(src.c_str(), (target + "/").c_str(), "out");
            result[2] = l.errors.empty() ? 0 : l.errors.back();
            ::umount(target.c_str());
        }
        // The _exit that follows keeps the child from running the fixture's destructors and
        // flushing output buffers copied by the fork.
        [[maybe_unused]] ssize_t w = ::write(pipeFd[1], result, sizeof result);
        ::_exit(0);
    }
    ::close(pipeFd[1]);
    int result[3] = {};
    // The parent has closed its write end, so a child that dies early gives end of file here
    // instead of blocking, and the size check below fails.
    const ssize_t n = ::read(pipeFd[0], result, sizeof result);
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof result));
    if (result[0] == 0) GTEST_SKIP() << "cannot mount a tmpfs in a mount namespace here";
    EXPECT_EQ(result[1], 1);
    EXPECT_EQ(result[2], 7);
}
