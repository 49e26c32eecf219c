/*
 * Tests ASF reading at three levels: single packets given to ParseAsfPacket, whole files given to
 * CASFFile, and a file read through the SP_ parser interface. Input is built byte by byte, made by
 * ffmpeg, or written by the SG_ packager into memory. Index callbacks collect what a parse
 * reports, and those saved entries are then used to ask for the frames again. The damage rounds
 * ask only that parsing and reading return, while the other tests compare exact values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "media/streampackage/StreamPackage.h"
#include "media/streamparser/AsfFile.h"
#include "media/streamparser/FileAccess.h"
#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/CaseName.h"
#include "media/streamparser/tests/FileTestHelpers.h"
#include "tools/testsupport/TestSupport.h"

using namespace filetest;
using namespace Talvo::StreamParser;

namespace {

// Input 0 is the picture and input 1 the tone; three seconds at 25 a second make 75 pictures. The
// blank at the end is needed because each test appends its codec options directly.
const std::string kLavfi =
    "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000 -t 3 ";

}  // namespace


namespace {

// Keeps copies of the index entries, so that they can be handed to GetFrameByIndex after ParseFile
// has returned.
struct Count : IIndexCallBack {
    std::vector<SP_INDEX_INFO> index;
    int OnIndex(SP_INDEX_INFO* i, SP_FRAME_INFO*) override
    {
        index.push_back(*i);
        return 0;
    }
};

}  // namespace

TEST(AsfFile, PacketsAndDamage)
{
    // A single-payload packet: error correction, flags, properties, send
    // time, duration,
    // stream 0x81, object 5, offset 0, replicated 8 (size, time 40), data.
    // Send time 0x1234 ms, duration 40 ms.
    Bytes packet{0x82, 0x00, 0x00, 0x00, 0x5D, 0x34, 0x12, 0x00, 0x00, 0x28, 0x00,
                 0x81, 0x05, 0x00, 0x00, 0x00, 0x00, 0x08, 0x10, 0, 0, 0, 40, 0, 0, 0};
    // The fields take 26 bytes: 11 up to the duration and 15 for the payload header. The payload
    // is therefore the remaining 74 of 100 bytes, at file offset 1000 + 26 = 1026.
    const size_t dataAt = packet.size();
    packet.resize(100, 0xAB);
    std::vector<ASF_PAYLOAD_INFO> got;
    ASF_PAYLOAD_PARSE_INFO info;
    EXPECT_TRUE(ParseAsfPacket(
        packet.data(), 100, 1000, [&](const ASF_PAYLOAD_INFO& p) { got.push_back(p); }, &info));
    // Counted from the flags byte to the end of the duration (1 + 1 + 4 + 2), without the three
    // error correction bytes.
    EXPECT_EQ(info.length, 8u);
    EXPECT_EQ(info.sendTime, 0x1234u);
    EXPECT_EQ(info.duration, 40);
    EXPECT_FALSE(info.multiplePayloads);
    EXPECT_EQ(info.paddingLength, 0u);
    ASSERT_EQ(got.size(), 1u);
    // Byte 0x81 holds both values: the top bit marks a key frame and the low seven bits give
    // stream 1.
    EXPECT_EQ(got[0].stream, 1);
    EXPECT_EQ(got[0].key, 1);
    EXPECT_EQ(got[0].mediaObject, 5);
    EXPECT_EQ(got[0].presentationTime, 40);
    EXPECT_EQ(got[0].offset, 1000 + static_cast<long long>(dataAt));
    EXPECT_EQ(got[0].length, static_cast<int>(100 - dataAt));
    // Every shorter packet: fields that do not fit are refused.
    for (uint32_t n = 1; n < dataAt; ++n) {
        Bytes cut(packet.begin(), packet.begin() + n);
        got.clear();
        EXPECT_FALSE(ParseAsfPacket(cut.data(), n, 0, [&](const ASF_PAYLOAD_INFO& p) { got.push_back(p); }));
    }
    // Multiple payloads whose length claims more than the packet holds.
    Bytes multi{0x82, 0x00, 0x00, 0x01, 0x5D, 0, 0, 0, 0, 0, 0, 0x82, 0x81, 1, 0, 0, 0, 0, 0x00, 0xFF, 0x7F};
    multi.resize(64, 0);
    got.clear();
    EXPECT_FALSE(ParseAsfPacket(
        multi.data(), 64, 0, [&](const ASF_PAYLOAD_INFO& p) { got.push_back(p); }, &info));
    // The packet's own fields are filled in even though the payload behind them is refused.
    EXPECT_TRUE(info.multiplePayloads);
    EXPECT_TRUE(got.empty());

    const std::string path = talvo::test::mediaFixture("fc_h264_alaw.asf", kLavfi + "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a pcm_alaw -f asf");
    // The packet checks above need no ffmpeg and have already run when the rest is skipped.
    if (path.empty()) {
        GTEST_SKIP();
    }
    const std::string whole = talvo::test::readFile(path);
    talvo::test::TempDir dir;
    // A header that claims to be larger than the file is not allocated.
    {
        std::string bytes = whole;
        // The header object's 64-bit little-endian size follows its 16-byte GUID. Setting byte 5
        // of it adds 0x7F << 40, about 127 TiB.
        bytes[16 + 5] = '\x7F';
        const std::string big = dir.file("big.asf");
        ASSERT_TRUE(talvo::test::writeFile(big, bytes));
        auto file = CFileFactory::createFileManipObj(big.c_str(), SP_OPEN_READ);
        CASFFile reader;
        Count cb;
        EXPECT_EQ(reader.ParseFile(file, &cb), 9);
    }
    // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
    std::mt19937 rng(9);
    const std::string damaged = dir.file("damaged.asf");
    for (int round = 0; round < 40; ++round) {
        std::string bytes = whole;
        for (int k = 0; k < 12; ++k) {
            bytes[rng() % std::min<size_t>(bytes.size(), 30000)] = static_cast<char>(rng());
        }
        ASSERT_TRUE(talvo::test::writeFile(damaged, bytes));
        auto file = CFileFactory::createFileManipObj(damaged.c_str(), SP_OPEN_READ);
        CASFFile reader;
        Count cb;
        // The result is left open, since a damaged file may parse or be refused; entries reported
        // before a failure are still read below.
        reader.ParseFile(file, &cb);
        for (size_t i = 0; i < cb.index.size() && i < 10; ++i) {
            SP_FRAME_INFO f{};
            reader.GetFrameByIndex(&cb.index[i], &f);
        }
    }
}

// A file of one H.264 picture at 30 pictures a second has no second frame
// time to measure its rate: the key frame takes the rate its own sequence
// parameter set gives.
TEST(AsfFile, KeyFrameWithoutASecondTimeTakesItsHeadersRate)
{
    const std::string path = talvo::test::mediaFixture(
        "fc_h264_one_30.asf", "-f lavfi -i testsrc=size=320x240:rate=30 -frames:v 1 -c:v libx264 -pix_fmt yuv420p -f asf");
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg is needed";
    }
    auto file = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
    struct Rates : IIndexCallBack {
        std::vector<int> rates;
        int OnIndex(SP_INDEX_INFO*, SP_FRAME_INFO* f) override
        {
            if (f->nType == SP_FRAME_TYPE_VIDEO) rates.push_back(f->nFrameRate);
            return 0;
        }
    } cb;
    CASFFile reader;
    ASSERT_EQ(reader.ParseFile(file, &cb), 0);
    // Comparing the whole list also proves that exactly one picture was reported.
    EXPECT_EQ(cb.rates, std::vector<int>{30});
}

namespace {

// Rebuilds the packager's output in memory. Mode 0 writes at an absolute 64-bit offset, which can
// replace bytes already there; other modes append.
struct AsfImage {
    std::string bytes;
    static void output(SGOutputData* out, void* user)
    {
        auto* img = static_cast<AsfImage*>(user);
        const size_t at = out->mode == 0 ? (static_cast<size_t>(out->offset_high) << 32 | out->offset)
                                         : img->bytes.size();
        // The image only grows: 20 bytes written at 90 of 100 extend it to 110, while a write
        // inside it leaves the tail alone.
        if (img->bytes.size() < at + out->length) {
            img->bytes.resize(at + out->length);
        }
        std::memcpy(&img->bytes[at], out->data, out->length);
    }
};

// The length counts the start code and header byte too. Filler stays within 0x80 to 0xBF, so no
// zero byte can form a second start code inside the unit.
Bytes h264Unit(unsigned char header, size_t length)
{
    Bytes b{0, 0, 0, 1, header};
    for (size_t i = b.size(); i < length; ++i) {
        b.push_back(static_cast<unsigned char>(0x80 | (i & 0x3F)));
    }
    return b;
}

}  // namespace

// An H.264 key frame of at most 99 bytes holds the parameter sets: it is
// read as it is, and every later key frame that lacks them gets them in
// front, when indexed and when read again, so that reading may start at any
// key frame. A key frame of 100 bytes is a picture.
TEST(AsfFile, SmallH264KeyFrameIsTheParameterSetFrame)
{
    Bytes params = h264Unit(0x67, 30);
    const Bytes pps = h264Unit(0x68, 20);
    params.insert(params.end(), pps.begin(), pps.end());
    // The two units make 50 bytes; the filler lengthens the second to reach 99, the largest size
    // still taken as parameter sets.
    params.resize(99, 0x11);
    const Bytes idr = h264Unit(0x65, 300);
    const Bytes p = h264Unit(0x41, 120);
    const Bytes idr100 = h264Unit(0x65, 100);
    struct In {
        const Bytes* data;
        bool key;
    };
    // The 100-byte key frame tests the other side of the limit, and the last one shows that the
    // sets are still remembered after it.
    const In frames[] = {{&params, true}, {&idr, true}, {&p, false}, {&idr100, true}, {&p, false}, {&idr, true}};

    AsfImage img;
    SGCreateParam param{};
    param.size = sizeof(param);
    param.user = &img;
    param.output = &AsfImage::output;
    SG_HANDLE sg = SG_CreateHandle(SG_PACKET_ASF, &param);
    ASSERT_NE(sg, nullptr);
    ASSERT_EQ(SG_CreateHeader(sg), 0);
    unsigned n = 0;
    for (const In& f : frames) {
        SGFrameInfo in{};
        in.size = sizeof(in);
        in.data = const_cast<unsigned char*>(f.data->data());
        in.length = static_cast<uint32_t>(f.data->size());
        in.frame_type = SG_FRAME_VIDEO;
        in.sub_type = f.key ? 0 : 1;
        in.encode_type = SG_ENC_H264;
        // Times run 0, 40, up to 200 ms, in step with the frame rate of 25.
        in.timestamp = 40 * n++;
        in.width = 320;
        in.height = 240;
        in.frame_rate = 25;
        in.scan_mode = 2;
        ASSERT_EQ(SG_InputFrame(sg, &in), 0);
    }
    // The image is written to disk only after this call, so that whatever the packager outputs at
    // the end is in it.
    ASSERT_EQ(SG_CreateTailer(sg), 0);
    SG_DestroyHandle(sg);

    talvo::test::TempDir dir;
    const std::string path = dir.file("params.asf");
    ASSERT_TRUE(talvo::test::writeFile(path, img.bytes));
    Indexer ix;
    SP_HANDLE h = SP_CreateFileParser(path.c_str(), &Indexer::callback, &ix);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(ix.wait());
    std::vector<Entry> video;
    for (const Entry& e : ix.entries) {
        if (e.frame.nType == 1) {
            video.push_back(e);
        }
    }
    // Must stop the test on a mismatch, because the loop below uses the same position in both
    // lists.
    ASSERT_EQ(video.size(), std::size(frames));
    auto withParams = [&](const Bytes& b) {
        Bytes all = params;
        all.insert(all.end(), b.begin(), b.end());
        return all;
    };
    // The expected sizes are 99, 399, 120, 199, 120 and 399 bytes: the parameter frame is not
    // doubled and the P frames gain nothing.
    const Bytes want[] = {params, withParams(idr), p, withParams(idr100), p, withParams(idr)};
    for (size_t i = 0; i < video.size(); ++i) {
        SCOPED_TRACE(i);
        const Entry& e = video[i];
        ASSERT_GE(e.whole.size(), static_cast<size_t>(e.frame.nFrameBodyLength));
        // The body is taken from the end of the entry's bytes, so anything in front of it is left
        // out; the check above keeps the start within the buffer.
        EXPECT_EQ(Bytes(e.whole.end() - e.frame.nFrameBodyLength, e.whole.end()), want[i]);
        SP_FRAME_INFO again{};
        readBack(h, e, &again);
        ASSERT_NE(again.pFrameBody, nullptr);
        EXPECT_EQ(Bytes(again.pFrameBody, again.pFrameBody + again.nFrameBodyLength), want[i]);
        EXPECT_EQ(again.nFrameBodyLength, e.frame.nFrameBodyLength);
    }
    EXPECT_EQ(SP_Destroy(h), 0);
}
