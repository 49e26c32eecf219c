// CRawAudioManager: timing G.711 frames by decoding them, giving up at the
// first video frame, and positioning by time and by 64-bit byte position.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "AudioTestSupport.h"
#include "play/media/RawAudioManager.h"

using namespace Talvo::Play;
using Talvo::Play::AudioTest::audioFrame;

namespace {

constexpr uint64_t kBeyond4GiB = 6ull << 30;
constexpr uint32_t kG711FrameBytes = 160;  // 20 ms at 8,000 samples per second
constexpr uint32_t kG711FrameMs = 20;

struct Seeks : IFileSeek {
    int count = 0;
    int OnFileSeek() override { return ++count; }
};

// Audio index entries over one payload buffer, each at its own file offset.
struct AudioFile {
    std::vector<uint8_t> payload = std::vector<uint8_t>(kG711FrameBytes, 0xD5);

    __SF_AVINDEX_INFO entry(int number, int encodeType = SF_AUDIO_G711A)
    {
        __SF_AVINDEX_INFO e;
        std::memset(&e, 0, sizeof(e));
        e.frame = audioFrame(encodeType, payload);
        e.nFilePos = kBeyond4GiB + uint64_t(number) * kG711FrameBytes;
        e.nVideoFrameIndex = -1;
        return e;
    }

    void push(CRawAudioManager& index, int count)
    {
        for (int i = 0; i < count; ++i) {
            __SF_AVINDEX_INFO e = entry(i);
            index.PushBack(&e);
        }
    }
};

__SF_AVINDEX_INFO videoEntry()
{
    __SF_AVINDEX_INFO e;
    std::memset(&e, 0, sizeof(e));
    e.frame.nFrameType = SF_FRAME_TYPE_VIDEO;
    return e;
}

uint32_t endTime(const __SF_AVINDEX_INFO* e) { return uint32_t(e->nPlayTime); }

}  // namespace

TEST(RawAudioIndex, G711FramesAreTimedByTheirDecodedLength)
{
    AudioFile file;
    CRawAudioManager index;
    file.push(index, 100);
    EXPECT_EQ(index.GetFrameNum(), 100);
    EXPECT_EQ(index.GetTotalTime(), 100 * kG711FrameMs);
    for (uint32_t i = 1; i <= 3; ++i) EXPECT_EQ(endTime(index.ReadOneFrame()), i * kG711FrameMs);

    // A frame that does not decode is left out; the next is timed as if it
    // were not there.
    __SF_AVINDEX_INFO undecodable = file.entry(100, SF_AUDIO_MPEG);
    index.PushBack(&undecodable);
    file.push(index, 1);
    EXPECT_EQ(index.GetFrameNum(), 101);
    EXPECT_EQ(index.GetTotalTime(), 101 * kG711FrameMs);
}

TEST(RawAudioIndex, FrameElapseTime)
{
    struct Case {
        uint32_t pcm, rate, bits, channels, ms;
    };
    const Case cases[] = {
        {320, 8000, 16, 1, 20},
        {4096, 44100, 16, 2, 23},  // truncated
        {320, 0, 16, 1, 0},        // no format: no time
        {320, 8000, 0, 1, 0},
    };
    for (const Case& c : cases) {
        __SF_AUDIO_DECODE block{};
        block.nPcmLength = c.pcm;
        block.nSamplesPerSec = c.rate;
        block.nBitsPerSample = c.bits;
        block.nChannels = c.channels;
        EXPECT_EQ(CRawAudioManager::FrameElapseTime(block), c.ms) << c.pcm << " " << c.rate;
    }
}

TEST(RawAudioIndex, OneFrameThatIsNotAudioEndsTheIndexForGood)
{
    AudioFile file;
    CRawAudioManager index;
    file.push(index, 10);
    __SF_AVINDEX_INFO video = videoEntry();
    index.PushBack(&video);
    EXPECT_FALSE(index.IsValid());
    EXPECT_EQ(index.GetFrameNum(), 0);
    file.push(index, 10);
    EXPECT_EQ(index.GetFrameNum(), 0);
    EXPECT_EQ(index.GetTotalTime(), 0u);
    EXPECT_EQ(index.SetPlayedTime(0, nullptr), 0);

    CRawAudioManager streamed;
    EXPECT_TRUE(streamed.IsValid(SF_FRAME_TYPE_AUDIO));
    EXPECT_FALSE(streamed.IsValid(SF_FRAME_TYPE_DATA));
    EXPECT_FALSE(streamed.IsValid(SF_FRAME_TYPE_AUDIO));
    file.push(streamed, 5);
    EXPECT_EQ(streamed.GetFrameNum(), 0);
}

TEST(RawAudioIndex, SeekByPlayedTime)
{
    AudioFile file;
    CRawAudioManager index;
    Seeks seeks;
    EXPECT_EQ(index.SetPlayedTime(0, &seeks), 0);  // empty
    file.push(index, 50);
    ASSERT_EQ(index.SetPlayedTime(0, &seeks), 1);
    EXPECT_EQ(endTime(index.ReadOneFrame()), kG711FrameMs);
    ASSERT_EQ(index.SetPlayedTime(10 * kG711FrameMs + 1, &seeks), 1);  // ends after it: frame 11
    EXPECT_EQ(endTime(index.ReadOneFrame()), 11 * kG711FrameMs);
    EXPECT_EQ(seeks.count, 2);
    ASSERT_EQ(index.SetPlayedTime(40 * kG711FrameMs, nullptr), 1);
    EXPECT_EQ(index.SetPlayedTime(50 * kG711FrameMs + 1, &seeks), 0);  // beyond: nothing moves
    EXPECT_EQ(seeks.count, 2);
    EXPECT_EQ(endTime(index.ReadOneFrame()), 40 * kG711FrameMs);
}

TEST(RawAudioIndex, SeekBy64BitFilePosition)
{
    AudioFile file;
    CRawAudioManager index;
    EXPECT_EQ(index.SetPositionByFilePos(0), 1);
    EXPECT_EQ(index.ReadOneFrame(), nullptr);  // empty: nothing to read
    file.push(index, 30);
    struct Case {
        long long position;
        uint32_t endMs;  // of the entry read next
    };
    const Case cases[] = {
        {0, kG711FrameMs},
        {(long long)kBeyond4GiB + 5 * kG711FrameBytes, 6 * kG711FrameMs},
        {(long long)kBeyond4GiB + 5 * kG711FrameBytes + 1, 7 * kG711FrameMs},
        {(long long)kBeyond4GiB + 5 * kG711FrameBytes - (4ll << 30), kG711FrameMs},  // same low 32 bits
        {(long long)kBeyond4GiB * 2, 30 * kG711FrameMs},  // beyond the last entry: the last
    };
    for (const Case& c : cases) {
        EXPECT_EQ(index.SetPositionByFilePos(c.position), 1);
        __SF_AVINDEX_INFO* e = index.ReadOneFrame();
        ASSERT_NE(e, nullptr) << c.position;
        EXPECT_EQ(endTime(e), c.endMs) << c.position;
    }
    EXPECT_EQ(index.ReadOneFrame(), nullptr);
}

// The parser's thread keeps appending while the read thread holds entries
// it was handed and the streaming path checks frame types.
TEST(RawAudioIndex, EntriesHandedOutStayWhileTheIndexGrows)
{
    AudioFile file;
    CRawAudioManager index;
    file.push(index, 1);
    __SF_AVINDEX_INFO* first = index.ReadOneFrame();
    ASSERT_NE(first, nullptr);
    std::thread parser([&] { file.push(index, 2000); });
    uint32_t read = 1;
    while (read < 2001) {
        if (const __SF_AVINDEX_INFO* e = index.ReadOneFrame()) {
            EXPECT_EQ(endTime(e), ++read * kG711FrameMs);
            EXPECT_TRUE(index.IsValid(e->frame.nFrameType));
        } else {
            std::this_thread::yield();
        }
    }
    parser.join();
    EXPECT_EQ(endTime(first), kG711FrameMs);
    EXPECT_EQ(index.GetTotalTime(), 2001 * kG711FrameMs);
}
