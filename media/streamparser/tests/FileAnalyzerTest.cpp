#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/streamparser/AsfFile.h"
#include "media/streamparser/AviFile.h"
#include "media/streamparser/FileAccess.h"
#include "media/streamparser/FileAnalyzer.h"
#include "media/streamparser/MkvFile.h"
#include "media/streamparser/Mp4File.h"
#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/FileTestHelpers.h"
#include "tools/testsupport/TestSupport.h"

using namespace filetest;
using namespace Talvo::StreamParser;

namespace {

const std::string kSources =
    "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000 -t 4 ";

struct Format {
    const char* name;
    const char* args;
    std::function<IFileAnalzyer*()> make;
};

const Format kFormats[] = {
    {"fa_h264.mp4", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a aac -f mp4", [] { return new CMP4File(); }},
    {"fa_h264.mkv", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a aac -f matroska", [] { return new CMKVFile(); }},
    {"fa_h264.avi", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a pcm_alaw -f avi", [] { return new CAviFile(); }},
    {"fa_h264.asf", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a pcm_alaw -f asf", [] { return new CASFFile(); }},
};

struct StopAt : IIndexCallBack {
    IFileAnalzyer* reader = nullptr;
    size_t stopAt = 0;
    size_t frames = 0;
    int OnIndex(SP_INDEX_INFO*, SP_FRAME_INFO*) override
    {
        if (++frames == stopAt) {
            reader->StopParse();
        }
        return 0;
    }
};

}  // namespace

TEST(FileAnalyzer, StoppingAParseStopsIt)
{
    for (const auto& f : kFormats) {
        const std::string path = talvo::test::mediaFixture(f.name, kSources + f.args);
        if (path.empty()) {
            continue;
        }
        SCOPED_TRACE(f.name);
        auto file = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
        std::unique_ptr<IFileAnalzyer> all(f.make());
        StopAt count;
        count.reader = all.get();
        all->ParseFile(file, &count);
        ASSERT_GT(count.frames, 100u);

        std::unique_ptr<IFileAnalzyer> reader(f.make());
        StopAt stop;
        stop.reader = reader.get();
        stop.stopAt = 3;
        auto again = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
        reader->ParseFile(again, &stop);
        // The frames of the packet in hand may still come, no more.
        EXPECT_GE(stop.frames, 3u);
        EXPECT_LE(stop.frames, 6u);
    }
}

TEST(FileAnalyzer, RequestsWhileTheIndexGrows)
{
    for (const auto& f : kFormats) {
        const std::string path = talvo::test::mediaFixture(f.name, kSources + f.args);
        if (path.empty()) {
            continue;
        }
        SCOPED_TRACE(f.name);
        Indexer ix;
        SP_HANDLE h = SP_CreateFileParser(path.c_str(), &Indexer::callback, &ix);
        ASSERT_NE(h, nullptr);
        // Ask for frames already reported while the index thread appends.
        std::atomic<int> failures{0};
        std::atomic<int> served{0};
        for (;;) {
            Entry e;
            bool done;
            {
                std::lock_guard<std::mutex> lock(ix.m);
                done = ix.done;
                if (ix.entries.empty()) {
                    if (done) {
                        break;
                    }
                    continue;
                }
                e = ix.entries[static_cast<size_t>(served) % ix.entries.size()];
            }
            int r = 0;
            const Bytes back = readBack(h, e, nullptr, &r);
            if (r != 0 || back != e.whole) {
                ++failures;
            }
            if (++served > 400 || done) {
                break;
            }
        }
        ASSERT_TRUE(ix.wait());
        EXPECT_EQ(failures, 0);
        EXPECT_GT(served, 0);
        EXPECT_EQ(SP_Destroy(h), 0);
    }
}

TEST(FileAnalyzer, FrameRequestsReportTheReadersFailure)
{
    talvo::test::TempDir dir;
    for (const auto& f : kFormats) {
        const std::string source = talvo::test::mediaFixture(f.name, kSources + f.args);
        if (source.empty()) {
            continue;
        }
        SCOPED_TRACE(f.name);
        const std::string path = dir.file(std::string("copy_") + f.name);
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        Indexer ix;
        SP_HANDLE h = SP_CreateFileParser(path.c_str(), &Indexer::callback, &ix);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(ix.wait());
        ASSERT_GT(ix.entries.size(), 10u);
        // The file shrinks under the parser: the last frames can no longer
        // be read, and the request says so.
        const Entry* last = &ix.entries.front();
        for (const auto& e : ix.entries) {
            if (e.index.nFrameOffset > last->index.nFrameOffset) {
                last = &e;
            }
        }
        std::filesystem::resize_file(path, static_cast<uintmax_t>(last->index.nFrameOffset));
        int r = 0;
        // Earlier frames still come.
        EXPECT_EQ(readBack(h, ix.entries.front(), nullptr, &r), ix.entries.front().whole);
        EXPECT_EQ(r, 0);
        SP_FRAME_INFO got;
        EXPECT_TRUE(readBack(h, *last, &got, &r).empty());
        EXPECT_EQ(r, SP_ERR_MEMORY);
        EXPECT_EQ(got.pHeader, nullptr);
        EXPECT_EQ(SP_Destroy(h), 0);
    }
}

TEST(FileAnalyzer, DestroyDuringIndexingEndsTheParse)
{
    const std::string path = talvo::test::mediaFixture(kFormats[1].name, kSources + kFormats[1].args);
    if (path.empty()) {
        GTEST_SKIP();
    }
    for (int round = 0; round < 5; ++round) {
        Indexer ix;
        SP_HANDLE h = SP_CreateFileParser(path.c_str(), &Indexer::callback, &ix);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(SP_Destroy(h), 0);
        // The last call (no frame, progress 100) came before the destroy returned.
        std::lock_guard<std::mutex> lock(ix.m);
        EXPECT_TRUE(ix.done);
        EXPECT_EQ(ix.progress.back(), 100);
    }
}
