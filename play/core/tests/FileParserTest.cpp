// CFileParser's entries: file position, payload offset (checked against the
// frame's bytes), video frame index and play time, unusable frames, cancel.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/streamparser/StreamParser.h"
#include "play/core/FileParser.h"

using namespace Talvo::Play;

namespace {

struct Listener : IFileParserListener {
    std::vector<__SF_AVINDEX_INFO> entries;
    int canceled = 0;
    int OnIndexInfo(__SF_AVINDEX_INFO* e) override
    {
        entries.push_back(*e);
        return 0;
    }
    int OnParseFinished() override { return 0; }
    int OnCreateParserFailed() override { return 0; }
    int OnParseCanceled() override { return ++canceled; }
    int OnFileTime(unsigned, unsigned) override { return 0; }
    int OnFileIndexProgress(int) override { return 0; }
};

constexpr int64_t kBeyond4GiB = 9ll << 30;

// A frame of 100 stored bytes whose payload starts 16 bytes in.
struct Stored {
    unsigned char bytes[100] = {};
    SP_FRAME_INFO frame;
    SP_INDEX_INFO index;

    explicit Stored(int type, int rate = 25)
    {
        std::memset(&frame, 0, sizeof(frame));
        std::memset(&index, 0, sizeof(index));
        frame.nType = type;
        frame.nFrameRate = type == SF_FRAME_TYPE_VIDEO ? rate : 0;
        frame.pHeader = bytes;
        frame.nLength = sizeof(bytes);
        frame.pFrameBody = bytes + 16;
        frame.nFrameBodyLength = sizeof(bytes) - 16;
        frame.nFrameSeq = 7;
        index.nFrameOffset = kBeyond4GiB;
        index.nBodyOffset = kBeyond4GiB + 16;
    }
};

}  // namespace

TEST(FileParser, VideoFramesAreCountedAndTimedOthersCarryTheLastVideoFrame)
{
    Listener listener;
    CFileParser parser(&listener);
    Stored ntsc(SF_FRAME_TYPE_VIDEO, 30);
    ntsc.frame.nRateNumerator = 30000;
    ntsc.frame.nRateDenominator = 1001;
    Stored audio(SF_FRAME_TYPE_AUDIO);
    Stored rateless(SF_FRAME_TYPE_VIDEO, 0);
    Stored pal(SF_FRAME_TYPE_VIDEO, 25);
    for (Stored* s : {&ntsc, &audio, &ntsc, &rateless, &ntsc, &pal, &audio})
        ASSERT_EQ(parser.OnFrameInfo(&s->frame, &s->index), 0);
    const std::vector<std::pair<int, int>> expect = {{0, 0}, {0, 0}, {1, 33}, {1, 33}, {2, 66}, {3, 99}, {3, 99}};
    ASSERT_EQ(listener.entries.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) {
        EXPECT_EQ(int(listener.entries[i].nVideoFrameIndex), expect[i].first) << i;
        EXPECT_EQ(int(listener.entries[i].nPlayTime), expect[i].second) << i;
    }
    EXPECT_EQ(CFileParser::FrameDurationMs(pal.frame), 40);
}

TEST(FileParser, PlaceInTheFileAndPayloadOffset)
{
    struct Case {
        const char* what;
        long bodyAt;          // payload start relative to the frame start
        uint32_t bodyLength;
        bool noBytes;
        int error;
        bool usable;
        uint32_t offset;
    };
    const Case cases[] = {
        {"inside", 16, 84, false, SP_FRAME_ERR_NONE, true, 16},
        {"whole frame", 0, 100, false, SP_FRAME_ERR_NONE, true, 0},
        {"before the frame", -8, 50, false, SP_FRAME_ERR_NONE, false, 0},
        {"past the frame", 101, 0, false, SP_FRAME_ERR_NONE, false, 0},
        {"runs over the end", 60, 41, false, SP_FRAME_ERR_NONE, false, 0},
        {"no bytes", 0, 0, true, SP_FRAME_ERR_NONE, true, 0},
        {"stray end marker", 16, 84, false, SP_FRAME_ERR_STRAY_TAIL, false, 16},
        {"frames lost", 16, 84, false, SP_FRAME_ERR_LOST, false, 16},
        {"payload check (still usable)", 16, 84, false, SP_FRAME_ERR_DATA_SUM, true, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Listener listener;
        CFileParser parser(&listener);
        std::vector<unsigned char> memory(300);
        Stored s(SF_FRAME_TYPE_VIDEO);
        s.frame.pHeader = memory.data() + 100;
        s.frame.pFrameBody = s.frame.pHeader + c.bodyAt;
        s.frame.nFrameBodyLength = c.bodyLength;
        s.frame.nFrameError = c.error;
        if (c.noBytes) s.frame.pHeader = s.frame.pFrameBody = nullptr;
        ASSERT_EQ(parser.OnFrameInfo(&s.frame, &s.index), 0);
        ASSERT_EQ(listener.entries.size(), 1u);
        const __SF_AVINDEX_INFO& e = listener.entries[0];
        EXPECT_EQ(uint32_t(e.nBodyOffset), c.offset);
        if (c.usable) {
            EXPECT_EQ(uint64_t(e.nFilePos), uint64_t(kBeyond4GiB));
            EXPECT_EQ(int(e.frame.nFrameType), SF_FRAME_TYPE_VIDEO);
            EXPECT_EQ(uint32_t(e.frame.nFrameSeq), 7u);
        } else {
            EXPECT_EQ(uint64_t(e.nFilePos), kSFUnusableFilePos);
            EXPECT_EQ(int(e.frame.nFrameType), kSFUnusableFrameType);
            EXPECT_EQ(int(e.frame.nFrameSubType), kSFUnusableFrameType);
            EXPECT_EQ(uint32_t(e.frame.nFrameSeq), kSFUnusableFrameSeq);
        }
    }
}

TEST(FileParser, CancelledParsingHandsOnNothing)
{
    Listener listener;
    CFileParser parser(&listener);
    Stored s(SF_FRAME_TYPE_VIDEO);
    parser.SetCancel();
    EXPECT_EQ(parser.OnFrameInfo(&s.frame, &s.index), -1);
    EXPECT_EQ(listener.canceled, 1);
    EXPECT_TRUE(listener.entries.empty());
}
