/*
 * Indexes a generated FLV file with H.264 and AAC through the SP_ interface and compares the
 * index, entry by entry, with the packets ffprobe reports for the same file. The frames are read
 * back through the parser handle and joined into one elementary stream per medium. Decoding those
 * two streams then shows that the returned bytes are usable as well as correctly placed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/FileTestHelpers.h"
#include "tools/testsupport/TestSupport.h"

using namespace filetest;

namespace {

const std::string kLavfi =
    "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 ";

}  // namespace

TEST(FlvFile, IndexMatchesFfprobeAndFramesDecode)
{
    const std::string path =
        talvo::test::mediaFixture("fc_h264_aac.flv", kLavfi + "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a aac -f flv");
    if (path.empty()) {
        GTEST_SKIP();
    }
    auto packets = probePackets(path);
    ASSERT_FALSE(packets.empty());
    // Entries and packets are compared by their place in the list, so the packets are put in file
    // order first.
    std::stable_sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.pos < b.pos; });
    Indexer ix;
    SP_HANDLE h = SP_CreateFileParser(path.c_str(), &Indexer::callback, &ix);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(ix.wait());
    EXPECT_EQ(ix.progress.back(), 100);
    // Sequence-header tags are indexed too; a request gives no data for
    // them (the configuration is taken instead). ffprobe does not list them.
    std::vector<Entry> frames;
    size_t headers = 0;
    for (const auto& e : ix.entries) {
        // r starts at -1, so a 0 below was written by the read and is not left over.
        int r = -1;
        if (readBack(h, e, nullptr, &r).empty()) {
            EXPECT_EQ(r, 0);
            ++headers;
        } else {
            frames.push_back(e);
        }
    }
    EXPECT_LE(headers, 2u);
    ix.entries = frames;
    ASSERT_EQ(ix.entries.size(), packets.size());
    Bytes video, audio;
    size_t videoCount = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        const Entry& e = ix.entries[i];
        const Packet& p = packets[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.index.nFrameOffset, p.pos);  // where the tag begins
        const Bytes back = readBack(h, e);
        if (p.type == "video") {
            EXPECT_EQ(e.frame.nType, 1);
            // Key pictures 0; the others P (1) or B (2) by their slices.
            EXPECT_EQ(e.frame.nSubType == 0, p.key);
            EXPECT_TRUE(e.frame.nSubType >= 0 && e.frame.nSubType <= 2) << e.frame.nSubType;
            ASSERT_TRUE(startsWith(back, {0, 0, 0, 1}));
            if (!p.key) {
                // A 4-byte start code in place of a 4-byte length leaves the size as it was; a key
                // picture is exempt because parameter sets may stand before it.
                EXPECT_EQ(static_cast<long long>(back.size()), p.size);
            }
            video.insert(video.end(), back.begin(), back.end());
            ++videoCount;
        } else {
            EXPECT_EQ(e.frame.nType, 2);
            // Seven bytes of ADTS header come before the raw AAC frame; 0xFF 0xF1 is its sync word
            // with no CRC.
            ASSERT_EQ(static_cast<long long>(back.size()), p.size + 7);
            EXPECT_TRUE(startsWith(back, {0xFF, 0xF1}));
            audio.insert(audio.end(), back.begin(), back.end());
        }
    }
    EXPECT_EQ(SP_Destroy(h), 0);
    talvo::test::TempDir dir;
    const std::string es = dir.file("video.h264");
    ASSERT_TRUE(talvo::test::writeFile(es, std::string(video.begin(), video.end())));
    EXPECT_EQ(countDecodedFrames(es, "h264"), static_cast<long long>(videoCount));
    const std::string aac = dir.file("audio.aac");
    ASSERT_TRUE(talvo::test::writeFile(aac, std::string(audio.begin(), audio.end())));
    EXPECT_EQ(countDecodedFrames(aac, "aac"), static_cast<long long>(ix.entries.size() - videoCount));
}
