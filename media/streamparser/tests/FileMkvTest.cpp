/*
 * Tests the Matroska reader from the bottom up: first the EBML number and id readers, then block
 * and cluster parsing on hand-built bytes, then whole files through CMKVFile::ParseFile. The file
 * tests open a generated, damaged or synthetic file through CFileFactory and collect what the
 * reader reports in an IIndexCallBack. Expected positions and sizes follow from the byte layouts,
 * so a change to a builder also changes the numbers checked.
 */
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <cmath>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "media/streamparser/FileAccess.h"
#include "media/streamparser/MkvFile.h"
#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/CaseName.h"
#include "media/streamparser/tests/FileTestHelpers.h"
#include "tools/testsupport/TestSupport.h"

using namespace filetest;
using namespace Talvo::StreamParser;

namespace {

const std::string kLavfi =
    "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 ";

}  // namespace


// The first set bit of byte 0 gives the length. Getvint clears that marker from the value, so 0x40
// 0x02 is 2 in two bytes, while GetID keeps it, so 0x1A 0x45 0xDF 0xA3 stays 0x1A45DFA3. Both
// answer 0 when the bytes run out.
TEST(MkvElements, VariableLengthIntegersAndIds)
{
    struct Case {
        std::vector<unsigned char> bytes;
        uint64_t value;
        int length;
    };
    const Case cases[] = {
        {{0x81}, 1, 1},
        {{0x40, 0x02}, 2, 2},
        {{0x1F, 0xFF, 0xFF, 0xFF}, 0x0FFFFFFF, 4},
        {{0x01, 0, 0, 0, 0, 0, 0, 5}, 5, 8},
    };
    for (const auto& c : cases) {
        uint64_t v = 0;
        EXPECT_EQ(CEBMLAnaly::Getvint(c.bytes.data(), v, c.bytes.size()), c.length);
        EXPECT_EQ(v, c.value);
        // One byte short: refused, nothing read past the end.
        if (c.bytes.size() > 1) {
            EXPECT_EQ(CEBMLAnaly::Getvint(c.bytes.data(), v, c.bytes.size() - 1), 0);
        }
    }
    uint64_t v = 0;
    // A zero first byte has no length marker in its eight bits, so no length can be told and the
    // result is 0.
    const unsigned char zero = 0;
    EXPECT_EQ(CEBMLAnaly::Getvint(&zero, v, 1), 0);
    const unsigned char id[] = {0x1A, 0x45, 0xDF, 0xA3};
    EXPECT_EQ(CEBMLAnaly::GetID(id, 4), 0x1A45DFA3u);
    EXPECT_EQ(CEBMLAnaly::GetID(id, 3), 0u);
    const unsigned char a3 = 0xA3;
    EXPECT_EQ(CEBMLAnaly::GetID(&a3, 1), 0xA3u);

    // Signed values are the unsigned ones less a bias of 2^(7n-1) - 1 for n bytes: 0x80 holds 0
    // and gives 0 - 63 = -63, and 0x5F 0xFF holds 8191 and gives 8191 - 8191 = 0.
    const struct {
        std::vector<unsigned char> bytes;
        int64_t value;
    } signedCases[] = {{{0x80}, -63}, {{0xBF}, 0}, {{0x5F, 0xFF}, 0}, {{0x40, 0x00}, -8191}};
    for (const auto& c : signedCases) {
        // Two cases expect 0, so s starts at 1 to show that the call really wrote it.
        int64_t s = 1;
        EXPECT_EQ(CEBMLAnaly::Getsvint(c.bytes.data(), s, c.bytes.size()), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(s, c.value);
    }
}

namespace {

// A SimpleBlock element (id, 4-byte size) around `payload`.
Bytes simpleBlock(const Bytes& payload)
{
    // 0x10 marks a 4-byte size, which leaves three bytes for payloads up to 0xFFFFFF. A payload of
    // 20 gives 0x10 0x00 0x00 0x14 and begins 5 bytes into the element.
    Bytes b{0xA3, 0x10, 0, 0, 0};
    const size_t n = payload.size();
    b[2] = static_cast<unsigned char>(n >> 16);
    b[3] = static_cast<unsigned char>(n >> 8);
    b[4] = static_cast<unsigned char>(n);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

}  // namespace

TEST(MkvElements, BlocksAndLacing)
{
    // Unlaced block of 100 bytes at position 10 of a block payload.
    {
        // The block header takes 4 bytes: track number, signed 16-bit time and flags. That leaves
        // 100 - 4 = 96 bytes of frame at 10 + 4 = 14; 0xFF 0xFE reads as -2, and flag 0x80 marks a
        // key frame.
        Bytes p(100, 0x11);
        p[0] = 0x81;
        p[1] = 0xFF;
        p[2] = 0xFE;
        p[3] = 0x80;
        CMKVClustersObject c;
        ASSERT_EQ(c.ParseSimpBlock(p.data(), p.size(), 10, true), 0);
        ASSERT_EQ(c.Frames().size(), 1u);
        EXPECT_EQ(c.Frames()[0].size, 96);
        EXPECT_EQ(c.Frames()[0].position, 14);
        EXPECT_EQ(c.Frames()[0].timecode, -2);
        EXPECT_TRUE(c.Frames()[0].key);
    }
    // Fixed lacing: count byte 3, block of 105 bytes: four frames of 25.
    {
        Bytes p(105, 0);
        p[0] = 0x81;
        p[3] = 0x04;
        // The count byte holds the number of frames less one, so 3 means four; the header is then
        // 5 bytes and (105 - 5) / 4 = 25.
        p[4] = 3;
        CMKVClustersObject c;
        ASSERT_EQ(c.ParseSimpBlock(p.data(), p.size(), 0, true), 0);
        ASSERT_EQ(c.Frames().size(), 4u);
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(c.Frames()[j].size, 25);
            EXPECT_EQ(c.Frames()[j].position, 5 + 25 * j);
        }
    }
    // Xiph lacing: sizes 255+10, the last frame takes the rest.
    {
        Bytes p(400, 0);
        p[0] = 0x81;
        p[3] = 0x02;
        p[4] = 1;
        // A size byte of 255 means that another follows, so the first size is 255 + 10 = 265. Data
        // starts after 7 header bytes, the second frame at 7 + 265 = 272, and 400 - 272 = 128
        // bytes remain.
        p[5] = 255;
        p[6] = 10;
        CMKVClustersObject c;
        ASSERT_EQ(c.ParseSimpBlock(p.data(), p.size(), 0, true), 0);
        ASSERT_EQ(c.Frames().size(), 2u);
        EXPECT_EQ(c.Frames()[0].position, 7);
        EXPECT_EQ(c.Frames()[0].size, 265);
        EXPECT_EQ(c.Frames()[1].position, 272);
        EXPECT_EQ(c.Frames()[1].size, 128);
    }
    // EBML lacing: three frames of 100, 98 (100 - 2) and the rest.
    {
        // The first size is a plain 2-byte number, the next a signed difference: 0x5F 0xFD holds
        // 8189, and 8189 - 8191 = -2. The last frame has no stored size and gets 300 - 100 - 98 =
        // 102.
        Bytes p{0x81, 0, 0, 0x06, 2, 0x40, 100, 0x5F, 0xFD};  // 100, delta -2
        p.resize(p.size() + 300, 0);
        CMKVClustersObject c;
        ASSERT_EQ(c.ParseSimpBlock(p.data(), p.size(), 0, true), 0);
        ASSERT_EQ(c.Frames().size(), 3u);
        EXPECT_EQ(c.Frames()[0].size, 100);
        EXPECT_EQ(c.Frames()[0].position, 9);
        EXPECT_EQ(c.Frames()[1].size, 98);
        EXPECT_EQ(c.Frames()[2].size, 300 - 198);
    }
    // Lace headers that claim more than the block holds add nothing.
    {
        const std::vector<Bytes> bad = {
            {0x81, 0, 0, 0x02, 3, 255, 255, 255},             // Xiph sizes run off the block
            {0x81, 0, 0, 0x02, 1, 200, 1, 2, 3},              // first frame larger than the block
            {0x81, 0, 0, 0x06, 1, 0x7F, 0xFF},                // EBML size past the block
            {0x81, 0, 0, 0x06, 3, 0x82, 0x40, 0x00, 1, 2},    // size turns negative
            {0x81, 0, 0},                                     // header cut
            {0x81, 0, 0, 0x04},                               // count byte missing
        };
        for (const Bytes& p : bad) {
            CMKVClustersObject c;
            // A block that cannot be split still returns 0, so the result does not tell; the empty
            // frame list does.
            EXPECT_EQ(c.ParseSimpBlock(p.data(), p.size(), 0, true), 0);
            EXPECT_TRUE(c.Frames().empty());
        }
    }
    // A cluster: Timecode 0x01 0x00, one SimpleBlock, one BlockGroup.
    {
        Bytes cluster{0xE7, 0x82, 0x01, 0x00};
        Bytes block(20, 0x22);
        block[0] = 0x82;
        block[1] = 0;
        block[2] = 5;
        block[3] = 0;
        const Bytes sb = simpleBlock(block);
        cluster.insert(cluster.end(), sb.begin(), sb.end());
        Bytes group{0xA0, 0x80 | 24, 0xA1, 0x80 | 10, 0x81, 0, 7, 0, 1, 2, 3, 4, 5, 6, 0x9B, 0x81, 0x28};
        group.resize(2 + 24, 0xEC);  // Void filler inside the group
        // These two bytes replace the start of the 0x9B element: one Void with a 10-byte payload
        // now fills indexes 16 to 25, which makes the group content exactly 2 + 10 + 2 + 10 = 24
        // bytes.
        group[2 + 12] = 0xEC;
        group[2 + 13] = 0x80 | 10;
        cluster.insert(cluster.end(), group.begin(), group.end());
        CMKVClustersObject c;
        ASSERT_EQ(c.Parse(cluster.data(), cluster.size()), 0);
        EXPECT_EQ(c.Timecode(), 256u);
        ASSERT_EQ(c.Frames().size(), 2u);
        EXPECT_EQ(c.Frames()[0].track, 2u);
        EXPECT_EQ(c.Frames()[0].size, 16);
        // Timecode element 4 bytes, SimpleBlock id and size 5, block header 4: the frame data
        // starts at 13 in the cluster.
        EXPECT_EQ(c.Frames()[0].position, 4 + 5 + 4);
        EXPECT_EQ(c.Frames()[1].track, 1u);
        // Frame times stay relative to the cluster here: 7, and not 256 + 7.
        EXPECT_EQ(c.Frames()[1].timecode, 7);
        EXPECT_EQ(c.Frames()[1].size, 6);
        EXPECT_FALSE(c.Frames()[1].key);
    }
    // A cluster cut inside its first block lists nothing of it.
    {
        Bytes block(20, 0x22);
        block[0] = 0x81;
        block[1] = 0;
        block[2] = 0;
        block[3] = 0x80;
        Bytes cluster{0xE7, 0x81, 0x05};
        const Bytes sb = simpleBlock(block);
        cluster.insert(cluster.end(), sb.begin(), sb.end());
        CMKVClustersObject c;
        ASSERT_EQ(c.Parse(cluster.data(), cluster.size() - 1), 0);
        EXPECT_TRUE(c.Frames().empty());
        ASSERT_EQ(c.Parse(cluster.data(), cluster.size()), 0);
        EXPECT_EQ(c.Frames().size(), 1u);
    }
    // An element a cluster does not name (here 0x4D80, three bytes) is
    // skipped: the block after it is still listed.
    {
        Bytes block(20, 0x22);
        block[0] = 0x81;
        block[3] = 0x80;
        // 0x4D announces a 2-byte id and 0x83 a 3-byte payload, so skipping needs only the size,
        // with no knowledge of the element.
        Bytes cluster{0xE7, 0x81, 0x05, 0x4D, 0x80, 0x83, 1, 2, 3};
        const Bytes sb = simpleBlock(block);
        cluster.insert(cluster.end(), sb.begin(), sb.end());
        CMKVClustersObject c;
        ASSERT_EQ(c.Parse(cluster.data(), cluster.size()), 0);
        ASSERT_EQ(c.Frames().size(), 1u);
        EXPECT_EQ(c.Frames()[0].size, 16);
    }
}

namespace {

struct Count : IIndexCallBack {
    size_t frames = 0;
    int OnIndex(SP_INDEX_INFO*, SP_FRAME_INFO*) override
    {
        ++frames;
        return 0;
    }
};

}  // namespace

TEST(MkvFile, CutDamagedAndStoppedFiles)
{
    const std::string path = talvo::test::mediaFixture("fc_h264_aac.mkv", kLavfi + "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a aac -f matroska");
    if (path.empty()) {
        GTEST_SKIP();
    }
    const std::string whole = talvo::test::readFile(path);
    talvo::test::TempDir dir;
    size_t full = 0;
    {
        auto file = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
        CMKVFile reader;
        Count cb;
        EXPECT_EQ(reader.ParseFile(file, &cb), 0);
        full = cb.frames;
        ASSERT_EQ(reader.Tracks().size(), 2u);
    }
    // Cut in the middle: what lies before the cut is indexed, result 9.
    {
        const std::string cut = dir.file("cut.mkv");
        ASSERT_TRUE(talvo::test::writeFile(cut, whole.substr(0, whole.size() / 2)));
        auto file = CFileFactory::createFileManipObj(cut.c_str(), SP_OPEN_READ);
        CMKVFile reader;
        Count cb;
        EXPECT_EQ(reader.ParseFile(file, &cb), 9);
        // Half of the bytes need not hold half of the frames, so the lower bound is a loose
        // quarter.
        EXPECT_GT(cb.frames, full / 4);
        EXPECT_LT(cb.frames, full);
    }
    // No EBML header: 8.
    {
        const std::string none = dir.file("none.mkv");
        ASSERT_TRUE(talvo::test::writeFile(none, std::string(3000, 'x')));
        auto file = CFileFactory::createFileManipObj(none.c_str(), SP_OPEN_READ);
        CMKVFile reader;
        Count cb;
        EXPECT_EQ(reader.ParseFile(file, &cb), 8);
    }
    // Stopped before the walk: no frames.
    {
        auto file = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
        CMKVFile reader;
        // The stop request comes before ParseFile, so the test holds only if ParseFile does not
        // clear an earlier request when it starts.
        reader.StopParse();
        Count cb;
        reader.ParseFile(file, &cb);
        EXPECT_EQ(cb.frames, 0u);
    }
    // Random damage: any result, but no read outside a buffer.
    std::mt19937 rng(77);
    const std::string damaged = dir.file("damaged.mkv");
    for (int round = 0; round < 60; ++round) {
        // Each round damages a fresh copy, so changes do not pile up from round to round. The
        // fixed seed repeats the same damage in every run on the same fixture.
        std::string bytes = whole.substr(0, std::min<size_t>(whole.size(), 60000));
        for (int k = 0; k < 10; ++k) {
            // About a third of the changes write 0xFF, which as a size byte is the 1-byte form of
            // unknown size; the rest are random.
            bytes[rng() % bytes.size()] = static_cast<char>(rng() % 3 == 0 ? 0xFF : rng());
        }
        ASSERT_TRUE(talvo::test::writeFile(damaged, bytes));
        auto file = CFileFactory::createFileManipObj(damaged.c_str(), SP_OPEN_READ);
        CMKVFile reader;
        Count cb;
        reader.ParseFile(file, &cb);
    }
}

namespace {

// Wraps a payload in an id and a fixed 8-byte size: the marker byte 0x01, then seven bytes of
// length. The header length thus depends on the id alone; a 1-byte payload under a 1-byte id makes
// 1 + 8 + 1 = 10 bytes.
Bytes element(std::initializer_list<unsigned char> id, const Bytes& payload)
{
    Bytes b(id);
    // Eight-byte size.
    b.push_back(0x01);
    for (int i = 6; i >= 0; --i) {
        b.push_back(static_cast<unsigned char>(static_cast<uint64_t>(payload.size()) >> (8 * i)));
    }
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The Audio element of the synthetic PCM track: 8000.0 as a 4-byte float, one
// channel.
Bytes pcmAudio()
{
    return cat({element({0xB5}, Bytes{0x45, 0xFA, 0x00, 0x00}), element({0x9F}, Bytes{1})});
}

// An MKV file: SeekHead, one Cluster of three PCM blocks, then (optionally)
// the Tracks that the SeekHead points at by `seekTo` (-1: at the Tracks).
std::string syntheticMkv(long long seekTo, bool withTracks, const Bytes& audio = pcmAudio())
{
    const Bytes ebml = element({0x1A, 0x45, 0xDF, 0xA3}, element({0x42, 0x82}, Bytes{'m', 'a', 't', 'r', 'o', 's', 'k', 'a'}));
    Bytes blocks;
    for (int i = 0; i < 3; ++i) {
        Bytes block{0x81, 0x00, static_cast<unsigned char>(i * 20), 0x80};
        block.resize(4 + 160, static_cast<unsigned char>(0x10 + i));
        blocks = cat({blocks, element({0xA3}, block)});
    }
    const Bytes cluster = element({0x1F, 0x43, 0xB6, 0x75}, cat({element({0xE7}, Bytes{0x00}), blocks}));
    const Bytes tracks = element(
        {0x16, 0x54, 0xAE, 0x6B},
        element({0xAE}, cat({element({0xD7}, Bytes{1}), element({0x83}, Bytes{2}),
                             element({0x86}, Bytes{'A', '_', 'P', 'C', 'M', '/', 'I', 'N', 'T', '/', 'L', 'I', 'T'}),
                             element({0xE1}, audio)})));
    // The SeekHead's own length does not depend on the position value.
    auto seekHead = [&](uint64_t pos) {
        Bytes p;
        // All eight bytes are written even for small positions, which keeps the SeekHead at 54
        // bytes for any target.
        for (int i = 7; i >= 0; --i) {
            p.push_back(static_cast<unsigned char>(pos >> (8 * i)));
        }
        return element({0x11, 0x4D, 0x9B, 0x74},
                       element({0x4D, 0xBB}, cat({element({0x53, 0xAB}, Bytes{0x16, 0x54, 0xAE, 0x6B}),
                                                  element({0x53, 0xAC}, p)})));
    };
    const size_t headLength = seekHead(0).size();
    // Seek positions count from the start of the segment's content, not of the file. Tracks come
    // after a 54-byte SeekHead and a 541-byte cluster, so the target is 595; the EBML header and
    // the segment's own header are not added.
    const uint64_t target = seekTo < 0 ? headLength + cluster.size() : static_cast<uint64_t>(seekTo);
    const Bytes body = cat({seekHead(target), cluster, withTracks ? tracks : Bytes{}});
    const Bytes file = cat({ebml, element({0x18, 0x53, 0x80, 0x67}, body)});
    return std::string(file.begin(), file.end());
}

}  // namespace

// Blocks are reported only if their track is known, so the outcome turns on whether Tracks is
// found before the cluster is walked. A useless seek target is no error: the reader answers 0 with
// no frames, and must end even where the target leads back to the SeekHead.
TEST(MkvFile, SeekHeadFindsLateTracksAndNeverLoops)
{
    talvo::test::TempDir dir;
    struct Case {
        long long seekTo;
        bool tracks;
        size_t frames;
        int result;
    };
    const Case cases[] = {
        {-1, true, 3, 0},  // Tracks after the cluster: found through the SeekHead
        {0, false, 0, 0},  // points at the SeekHead itself
        {0, true, 0, 0},   // points back; Tracks met only after the cluster
        {1 << 20, true, 0, 0},  // points past the end
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("s.mkv");
        ASSERT_TRUE(talvo::test::writeFile(path, syntheticMkv(c.seekTo, c.tracks)));
        auto file = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
        CMKVFile reader;
        struct Frames : IIndexCallBack {
            std::vector<SP_FRAME_INFO> f;
            int OnIndex(SP_INDEX_INFO*, SP_FRAME_INFO* frame) override
            {
                f.push_back(*frame);
                return 0;
            }
        } cb;
        EXPECT_EQ(reader.ParseFile(file, &cb), c.result);
        ASSERT_EQ(cb.f.size(), c.frames) << c.seekTo;
        for (size_t i = 0; i < cb.f.size(); ++i) {
            EXPECT_EQ(cb.f[i].nType, 2);
            EXPECT_EQ(cb.f[i].nEncodeType, 7);
            EXPECT_EQ(cb.f[i].nSamplesPerSec, 8000);
            EXPECT_EQ(cb.f[i].nLength, 160u);
            EXPECT_EQ(cb.f[i].nTimeStamp, static_cast<int>(i * 20));
        }
    }
}

namespace {

// Stores frames by value and, after storing the first, runs onFirst if one is set; a stop asked
// there therefore still leaves that frame in the list.
struct Collected : IIndexCallBack {
    std::vector<SP_FRAME_INFO> f;
    std::function<void()> onFirst;
    int OnIndex(SP_INDEX_INFO*, SP_FRAME_INFO* frame) override
    {
        f.push_back(*frame);
        if (f.size() == 1 && onFirst) {
            onFirst();
        }
        return 0;
    }
};

}  // namespace

// The audio track's rate and channels as stored, with the replacement rate
// for frequencies above 96,000 and for those that are no positive number.
TEST(MkvFile, AudioTrackRateAndChannels)
{
    struct Case {
        const char* name;
        Bytes frequency;
        Bytes channels;
        int rate;
        int channelCount;
    };
    // The payload length picks the float format: 4 bytes single, 8 bytes double. 192000 is over
    // the limit and becomes 8000, as do zero and not-a-number, whereas the 8000 of the last case
    // is the stored value itself. Channels are a big-endian integer: 0x01 0x2C is 1 * 256 + 44 =
    // 300.
    const Case cases[] = {
        {"48000 as a double", {0x40, 0xE7, 0x70, 0, 0, 0, 0, 0}, {2}, 48000, 2},
        {"192000 as a double", {0x41, 0x07, 0x70, 0, 0, 0, 0, 0}, {1}, 8000, 1},
        {"zero", {0, 0, 0, 0}, {1}, 8000, 1},
        {"not a number", {0x7F, 0xC0, 0, 0}, {1}, 8000, 1},
        {"300 channels", {0x45, 0xFA, 0, 0}, {0x01, 0x2C}, 8000, 300},
    };
    talvo::test::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("a.mkv");
        const Bytes audio = cat({element({0xB5}, c.frequency), element({0x9F}, c.channels)});
        ASSERT_TRUE(talvo::test::writeFile(path, syntheticMkv(-1, true, audio)));
        auto file = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
        CMKVFile reader;
        Collected cb;
        EXPECT_EQ(reader.ParseFile(file, &cb), 0) << c.name;
        ASSERT_EQ(cb.f.size(), 3u) << c.name;
        EXPECT_EQ(cb.f[0].nSamplesPerSec, c.rate) << c.name;
        EXPECT_EQ(cb.f[0].nChannels, c.channelCount) << c.name;
    }
}

// The header search ends a piece at a segment met before any header; a stop
// asked during the walk ends the walk.
TEST(MkvFile, SegmentBeforeTheHeaderAndStopDuringTheWalk)
{
    talvo::test::TempDir dir;
    const std::string path = dir.file("s.mkv");
    // The four bytes are a bare Segment id in front of an otherwise complete file. The search
    // gives up there with 8, the same result as for a file with no header, although a valid header
    // follows.
    ASSERT_TRUE(talvo::test::writeFile(path, "\x18\x53\x80\x67" + syntheticMkv(-1, true)));
    {
        auto file = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
        CMKVFile reader;
        Collected cb;
        EXPECT_EQ(reader.ParseFile(file, &cb), 8);
        EXPECT_TRUE(cb.f.empty());
    }
    ASSERT_TRUE(talvo::test::writeFile(path, syntheticMkv(-1, true)));
    auto file = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
    CMKVFile reader;
    Collected cb;
    cb.onFirst = [&] { reader.StopParse(); };
    reader.ParseFile(file, &cb);
    // All three blocks lie in one cluster, so a count of 1 shows that the stop is noticed between
    // frames, not just between clusters.
    EXPECT_EQ(cb.f.size(), 1u);
}

TEST(MkvFile, StreamedFileWithUnknownSegmentSize)
{
    if (!talvo::test::haveProgram("ffmpeg")) {
        GTEST_SKIP();
    }
    // Written to a pipe: the segment's size stays unknown.
    talvo::test::TempDir dir;
    const std::string path = dir.file("live.mkv");
    // With - as its output, ffmpeg cannot seek back to fill in sizes after writing. A failed
    // command is caught by the check for an empty packet list.
    talvo::test::runCommand("ffmpeg -hide_banner -loglevel error " + kLavfi +
                            "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a aac -f matroska - > '" + path + "'");
    const auto packets = probePackets(path);
    ASSERT_FALSE(packets.empty());
    auto file = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
    CMKVFile reader;
    struct Frames : IIndexCallBack {
        size_t n = 0;
        int OnIndex(SP_INDEX_INFO*, SP_FRAME_INFO*) override
        {
            ++n;
            return 0;
        }
    } cb;
    EXPECT_EQ(reader.ParseFile(file, &cb), 0);
    EXPECT_EQ(cb.n, packets.size());
}

TEST(MkvFile, ClusterOfUnknownSizeEndsAtTheNextCluster)
{
    const Bytes ebml = element({0x1A, 0x45, 0xDF, 0xA3}, element({0x42, 0x82}, Bytes{'w', 'e', 'b', 'm'}));
    const Bytes tracks = element(
        {0x16, 0x54, 0xAE, 0x6B},
        element({0xAE}, cat({element({0xD7}, Bytes{1}), element({0x83}, Bytes{2}),
                             element({0x86}, Bytes{'A', '_', 'P', 'C', 'M', '/', 'I', 'N', 'T', '/', 'L', 'I', 'T'})})));
    auto block = [](int time) {
        Bytes b{0x81, 0x00, static_cast<unsigned char>(time), 0x80};
        b.resize(4 + 50, 0x33);
        return element({0xA3}, b);
    };
    // A size whose value bits are all ones means unknown. The element helper writes real sizes, so
    // the id and size are spelled out here and the children simply follow.
    Bytes open{0x1F, 0x43, 0xB6, 0x75, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // unknown size
    const Bytes first = cat({open, element({0xE7}, Bytes{0}), block(0), block(20)});
    // This cluster has its own Timecode of 100, so its block at 0 is reported at 100 + 0. The
    // expected 100 thus shows that it was entered as a new cluster, not read as more content of
    // the open one.
    const Bytes second = element({0x1F, 0x43, 0xB6, 0x75}, cat({element({0xE7}, Bytes{100}), block(0)}));
    const Bytes body = cat({tracks, first, second});
    const Bytes file = cat({ebml, element({0x18, 0x53, 0x80, 0x67}, body)});
    talvo::test::TempDir dir;
    const std::string path = dir.file("u.mkv");
    ASSERT_TRUE(talvo::test::writeFile(path, std::string(file.begin(), file.end())));
    auto f = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
    CMKVFile reader;
    struct Frames : IIndexCallBack {
        std::vector<int> times;
        int OnIndex(SP_INDEX_INFO*, SP_FRAME_INFO* frame) override
        {
            times.push_back(frame->nTimeStamp);
            return 0;
        }
    } cb;
    EXPECT_EQ(reader.ParseFile(f, &cb), 0);
    EXPECT_EQ(cb.times, (std::vector<int>{0, 20, 100}));
}
