/*
 * Checks the file parser from opening a file, through indexing, to reading single frames back by
 * their index records. Most tests build a file whose bytes they know, write it to a temporary
 * directory and open it through the C calls or directly through CFileAnalyzer. Indexing runs on
 * its own thread and reports each frame to Collector::callback, ending with a call that carries
 * neither frame nor index. Tests that look at the entries first wait for that final call. The kept
 * records are then passed back to fetch the frames, and the result is compared with what was
 * written.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "media/streamparser/FileAnalyzer.h"
#include "media/streamparser/HeaderDiagnostics.h"
#include "media/streamparser/SPAes.h"
#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/QXAVBuilder.h"
#include "tools/testsupport/TestSupport.h"

using namespace sptest;

namespace {

// body is a copy made during the callback; the pointers inside frame are kept as they came and are
// not followed later.
struct Indexed {
    SP_INDEX_INFO index;
    SP_FRAME_INFO frame;
    Bytes body;
};

// Shared by the index thread and the test. The callback fills it under m; the tests read entries
// and progress without the lock, which is sound only once done has been seen through wait or the
// parser has been destroyed. It must outlive the parser that was given its address.
struct Collector {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Indexed> entries;
    std::vector<int> progress;
    bool done = false;
    void* parser = nullptr;

    static int callback(void* parser, SP_FRAME_INFO* frame, SP_INDEX_INFO* index, int progress, void* user)
    {
        auto* c = static_cast<Collector*>(user);
        std::lock_guard<std::mutex> lock(c->m);
        c->parser = parser;
        c->progress.push_back(progress);
        // The final call's progress has already been recorded above, so it is the last value in
        // the list.
        if (frame == nullptr && index == nullptr) {
            c->done = true;
            c->cv.notify_all();
            return 0;
        }
        Indexed e{*index, *frame, {}};
        if (frame->pFrameBody != nullptr) {
            e.body.assign(frame->pFrameBody, frame->pFrameBody + frame->nFrameBodyLength);
        }
        c->entries.push_back(std::move(e));
        return 0;
    }

    bool wait()
    {
        std::unique_lock<std::mutex> lock(m);
        // The condition also covers a final call that came before the wait began. After 60 seconds
        // without one the result is false, so a stuck index thread fails the test instead of
        // hanging it.
        return cv.wait_for(lock, std::chrono::seconds(60), [this] { return done; });
    }
};

std::vector<QXAVFrame> containerFrames(int count)
{
    std::vector<QXAVFrame> frames;
    for (int i = 0; i < count; ++i) {
        QXAVFrame f;
        f.kind = i % 25 == 0 ? 0xFD : 0xFC;
        f.seq = static_cast<uint32_t>(i + 1);
        f.ext = i % 25 == 0 ? Bytes{0x80, 1, 40, 30, 0x81, 0, 8, 25} : Bytes{};
        // Lengths run from 60 to 138 bytes and repeat every seven frames, so frame offsets are not
        // evenly spaced and cannot be right by mere multiplication.
        f.payload = pattern(60 + static_cast<size_t>(i % 7) * 13, static_cast<unsigned>(i));
        frames.push_back(f);
    }
    return frames;
}

}  // namespace

TEST(SPFile, IndexesAContainerFileAndReadsFramesBack)
{
    talvo::test::TempDir dir;
    const auto frames = containerFrames(2500);  // the table grows past 1000 twice
    Bytes file;
    std::vector<long long> offsets;
    for (const auto& f : frames) {
        // Taken before the frame is appended, so it is where that frame starts.
        offsets.push_back(static_cast<long long>(file.size()));
        append(file, f.build());
    }
    const std::string path = dir.file("rec.dav");
    ASSERT_TRUE(talvo::test::writeFile(path, std::string(file.begin(), file.end())));

    Collector c;
    SP_HANDLE h = SP_CreateFileParser(path.c_str(), &Collector::callback, &c);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(c.wait());
    ASSERT_EQ(c.entries.size(), frames.size());
    EXPECT_NE(c.parser, nullptr);
    EXPECT_NE(c.parser, h);  // the callback gets the parser object, not the handle
    for (size_t i = 1; i < c.progress.size(); ++i) {
        EXPECT_GE(c.progress[i], c.progress[i - 1]);
    }
    EXPECT_EQ(c.progress.back(), 100);

    SP_FRAME_INFO f;
    // A handle made for a file is not accepted by the call that takes frames from a pushed stream.
    EXPECT_EQ(SP_GetOneFrame(h, &f), SP_ERR_HANDLE);
    for (size_t i = 0; i < c.entries.size(); i += 7) {
        const Indexed& e = c.entries[i];
        EXPECT_EQ(e.index.nFrameOffset, offsets[i]) << i;
        // The body follows a 24-byte header and the extension: frame 0, with 8 extension bytes,
        // has its body at 32, while a frame without extension has it 24 bytes after its start.
        EXPECT_EQ(e.index.nBodyOffset, offsets[i] + 24 + static_cast<long long>(frames[i].ext.size())) << i;
        EXPECT_EQ(e.body, frames[i].payload) << i;
        // The call takes both records by pointer and fills in the frame, so it works on copies and
        // the collected entry stays as it was.
        SP_INDEX_INFO idx = e.index;
        SP_FRAME_INFO got = e.frame;
        ASSERT_EQ(SP_GetFrameByIndex(h, &idx, &got), 0) << i;
        ASSERT_NE(got.pHeader, nullptr);
        EXPECT_EQ(Bytes(got.pHeader, got.pHeader + got.nLength), frames[i].build()) << i;
        EXPECT_EQ(Bytes(got.pFrameBody, got.pFrameBody + got.nFrameBodyLength), frames[i].payload) << i;
        // Only one frame in 25 carries extension bytes, yet the width is expected on the others as
        // well.
        EXPECT_EQ(got.nWidth, 320);
    }
    SP_INDEX_INFO unknown{};
    // Offset 5 lies inside the first frame, so no indexed frame starts there.
    unknown.nFrameOffset = 5;
    EXPECT_EQ(SP_GetFrameByIndex(h, &unknown, &f), SP_ERR_NOT_INDEXED);
    EXPECT_EQ(SP_GetFrameByIndex(h, &unknown, nullptr), SP_ERR_ARGUMENT);
    EXPECT_EQ(SP_Destroy(h), 0);
    EXPECT_EQ(SP_Destroy(h), SP_ERR_HANDLE);
}

TEST(SPFile, MissingAndUnknownFiles)
{
    talvo::test::TempDir dir;
    Collector c;
    EXPECT_EQ(SP_CreateFileParser(dir.file("none.dav").c_str(), &Collector::callback, &c), nullptr);
    const std::string junk = dir.file("junk.bin");
    ASSERT_TRUE(talvo::test::writeFile(junk, std::string(5000, '\x5A')));
    EXPECT_EQ(SP_CreateFileParser(junk.c_str(), &Collector::callback, &c), nullptr);
    Talvo::StreamParser::CFileAnalyzer a;
    // The C call gives just a null handle for both files; the analyzer's own result tells a file
    // that cannot be opened from one of no known kind.
    EXPECT_EQ(a.Init(dir.file("none.dav").c_str(), nullptr, nullptr), SP_ERR_FILE_OPEN);
    Talvo::StreamParser::CFileAnalyzer b;
    EXPECT_EQ(b.Init(junk.c_str(), nullptr, nullptr), SP_ERR_FILE_KIND);
    SP_FRAME_INFO f{};
    SP_INDEX_INFO i{};
    // The object can still be asked after a failed Init: a null frame is an argument error, while
    // valid pointers give "not indexed" because no frame was recorded.
    EXPECT_EQ(b.GetFrameByIndex(&i, nullptr), SP_ERR_ARGUMENT);
    EXPECT_EQ(b.GetLastError(), SP_ERR_ARGUMENT);
    EXPECT_EQ(b.GetFrameByIndex(&i, &f), SP_ERR_NOT_INDEXED);
    EXPECT_TRUE(c.entries.empty());
}

TEST(SPFile, EncryptedContainerFileWithKey)
{
    unsigned char key[16];
    for (int i = 0; i < 16; ++i) {
        key[i] = static_cast<unsigned char>(0xA0 + i);
    }
    Talvo::StreamParser::CSPAes aes;
    ASSERT_TRUE(aes.SetKey(key, 16));
    talvo::test::TempDir dir;
    Bytes file;
    std::vector<Bytes> clear;
    for (int i = 0; i < 40; ++i) {
        QXAVFrame f;
        f.kind = i == 0 ? 0xFD : 0xFC;
        f.seq = static_cast<uint32_t>(i + 1);
        Bytes plain = pattern(96, static_cast<unsigned>(i));
        clear.push_back(plain);
        f.payload = plain;
        unsigned outLength = 64;
        // Only the middle of the 96-byte payload is encrypted: 8 clear bytes, then 64 encrypted
        // ones (four AES blocks), then 24 clear. The extension below carries the same 8 and 64, so
        // these numbers must change together.
        ASSERT_TRUE(aes.Encrypt(plain.data() + 8, 64, f.payload.data() + 8, &outLength));
        f.ext = {0x95, 0, 8, 0, 64, 0, 0, 0};
        append(file, f.build());
    }
    const std::string path = dir.file("enc.dav");
    ASSERT_TRUE(talvo::test::writeFile(path, std::string(file.begin(), file.end())));

    Collector c;
    // Declared after the collector, so it is destroyed first and the collector is still there if a
    // callback comes until then.
    Talvo::StreamParser::CFileAnalyzer analyzer;
    // The key has to be set before Init, which starts the indexing; the bodies handed out during
    // indexing are already expected in clear.
    ASSERT_EQ(analyzer.SetExtInfo(1, key, 16), 0);
    ASSERT_EQ(analyzer.Init(path.c_str(), &Collector::callback, &c), 0);
    ASSERT_TRUE(c.wait());
    ASSERT_EQ(c.entries.size(), 40u);
    for (size_t i = 0; i < c.entries.size(); ++i) {
        EXPECT_EQ(c.entries[i].body, clear[i]) << i;
        SP_INDEX_INFO idx = c.entries[i].index;
        SP_FRAME_INFO got = c.entries[i].frame;
        ASSERT_EQ(analyzer.GetFrameByIndex(&idx, &got), 0);
        EXPECT_EQ(Bytes(got.pFrameBody, got.pFrameBody + got.nFrameBodyLength), clear[i]) << i;
        // The bytes handed out are clear, so the frame must no longer be marked as encrypted.
        EXPECT_EQ(got.nEncryptType, 0);
    }
}

TEST(SPFile, RawH264FileIsIndexedWithKeyFrameFormat)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    const std::string path = talvo::test::mediaFixture(
        "sp_h264.h264", "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 -g 25 -f h264");
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg missing";
    }
    Collector c;
    SP_HANDLE h = SP_CreateFileParser(path.c_str(), &Collector::callback, &c);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(c.wait());
    // Every picture, the last one too (handed out at the end of the file).
    ASSERT_EQ(c.entries.size(), 50u);
    const std::string data = talvo::test::readFile(path);
    const auto& last = c.entries.back();
    // The last picture must end exactly at the end of the file, with no byte lost or left over.
    EXPECT_EQ(last.index.nFrameOffset + static_cast<long long>(last.frame.nLength),
              static_cast<long long>(data.size()));
    int keys = 0;
    for (const auto& e : c.entries) {
        EXPECT_EQ(e.frame.nWidth, 320);
        EXPECT_EQ(e.frame.nHeight, 240);
        keys += e.frame.nSubType == 0;
    }
    // A key picture every 25 in 50 pictures: numbers 0 and 25.
    EXPECT_EQ(keys, 2);
    SP_Destroy(h);
}

TEST(SPFile, DestroyDuringIndexing)
{
    talvo::test::TempDir dir;
    Bytes file;
    // So many frames make it likely that the destroy below comes while indexing is still going on;
    // the checks hold even if it has finished.
    for (const auto& f : containerFrames(20000)) {
        append(file, f.build());
    }
    const std::string path = dir.file("big.dav");
    ASSERT_TRUE(talvo::test::writeFile(path, std::string(file.begin(), file.end())));
    Collector c;
    SP_HANDLE h = SP_CreateFileParser(path.c_str(), &Collector::callback, &c);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(SP_Destroy(h), 0);  // stops and joins the index thread
    EXPECT_TRUE(c.done);          // the final call came before the destroy returned
}

// A video tag of a coding other than AVC is indexed, and its request gives
// no bytes: the file's decoders take only AVC from FLV.
TEST(SPFile, FlvVideoOtherThanAvcComesWithoutData)
{
    talvo::test::TempDir dir;
    // FLV file header: version 1, video only, 9 bytes long, followed by the zero size of the tag
    // before the first.
    Bytes file = {'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0};
    // Appends one video tag: type 9, the body size in three bytes, time and stream number zero,
    // the body, then the size of the whole tag. Sizes are big-endian: a 205-byte body gives 0, 0,
    // 0xCD in front and 216 (205 + 11 header bytes) behind.
    auto tag = [&](const Bytes& body) {
        const auto n = static_cast<uint32_t>(body.size());
        Bytes t = {9, static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 8),
                   static_cast<unsigned char>(n), 0, 0, 0, 0, 0, 0, 0};
        append(t, body);
        const uint32_t whole = n + 11;
        t.insert(t.end(), {static_cast<unsigned char>(whole >> 24), static_cast<unsigned char>(whole >> 16),
                           static_cast<unsigned char>(whole >> 8), static_cast<unsigned char>(whole)});
        append(file, t);
    };
    for (int i = 0; i < 5; ++i) {
        // The upper four bits give the picture kind, 1 for key and 2 for inter, so only the first
        // tag is a key picture.
        Bytes body = {static_cast<unsigned char>(i == 0 ? 0x12 : 0x22), 1, 0, 0, 0};  // codec 2
        append(body, pattern(200, static_cast<unsigned>(i)));
        tag(body);
    }
    const std::string path = dir.file("other.flv");
    ASSERT_TRUE(talvo::test::writeFile(path, std::string(file.begin(), file.end())));
    Collector c;
    SP_HANDLE h = SP_CreateFileParser(path.c_str(), &Collector::callback, &c);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(c.wait());
    ASSERT_GE(c.entries.size(), 4u);
    for (const Indexed& e : c.entries) {
        SP_INDEX_INFO idx = e.index;
        SP_FRAME_INFO got = e.frame;
        // The request succeeds although there is no data, so a caller has to look at the pointers
        // and not just at the result.
        ASSERT_EQ(SP_GetFrameByIndex(h, &idx, &got), 0);
        EXPECT_EQ(got.pHeader, nullptr);
        EXPECT_EQ(got.pFrameBody, nullptr);
        EXPECT_EQ(got.nFrameBodyLength, 0u);
    }
    EXPECT_EQ(SP_Destroy(h), 0);
}
