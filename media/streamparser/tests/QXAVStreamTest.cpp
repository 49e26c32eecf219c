/*
 * Checks how the stream parser reads QXAV frames: fields, block boundaries, resynchronising,
 * damage codes, extension tags, decryption and embedded pictures. A test builds frames with
 * QXAVFrame, joins them into one stream, feeds it to a handle through parseAll and compares the
 * copied results with the source. Cases that must not share sequence numbers, a key frame's format
 * or a key create handles of their own. Many streams end in 48 filler bytes, because the parser
 * holds a frame back until 48 bytes from its start have arrived and parseAll does not flush.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "media/streamparser/SPAes.h"
#include "media/streamparser/SPUtils.h"
#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/ParseHelpers.h"
#include "media/streamparser/tests/QXAVBuilder.h"

using namespace sptest;
using Talvo::StreamParser::CSPAes;
using Talvo::StreamParser::CSPVerify;

namespace {

// Gives each test a fresh handle, so no format or sequence number learnt in one test reaches the
// next. Destroying the handle must report 0, which is checked after the test body.
class QXAV : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = SP_CreateStreamParserEx(SP_STREAM_QXAV, 0);
        ASSERT_NE(h, nullptr);
    }
    void TearDown() override { EXPECT_EQ(SP_Destroy(h), 0); }
    SP_HANDLE h = nullptr;
};

// Two 4-byte tags: 0x80 carries the scan mode and the picture size in units of 8 pixels, 0x81 the
// codec and the frame rate. With 40 and 30 the parser reports 320 x 240, and codec 8 comes back as
// encode type 4.
Bytes tags80_81(uint8_t scan, uint8_t w8, uint8_t h8, uint8_t codec, uint8_t rate)
{
    return {0x80, scan, w8, h8, 0x81, 0, codec, rate};
}

// A small stream: I, P, audio, data, B, I.
Bytes sampleStream(std::vector<QXAVFrame>* framesOut = nullptr)
{
    std::vector<QXAVFrame> frames;
    QXAVFrame i1;
    i1.kind = 0xFD;
    i1.seq = 1;
    i1.ext = tags80_81(1, 40, 30, 8, 25);
    i1.payload = pattern(3000, 1);
    frames.push_back(i1);
    QXAVFrame p1;
    p1.kind = 0xFC;
    p1.seq = 2;
    p1.payload = pattern(500, 2);
    frames.push_back(p1);
    QXAVFrame a1;
    a1.kind = 0xF0;
    // Repeats number 1 after video has reached 2. The tests expect no gap notice for it, so audio
    // must not disturb the video sequence 1, 2, 3, 4.
    a1.seq = 1;
    // After the tag byte come the channel count, the encode type and a sample-rate index; index 9
    // reads back as 48000.
    a1.ext = {0x83, 1, 14, 9};
    a1.payload = pattern(320, 3);
    frames.push_back(a1);
    QXAVFrame d1;
    d1.kind = 0xF1;
    d1.sub = 8;
    d1.payload = pattern(40, 4);
    frames.push_back(d1);
    QXAVFrame b1;
    b1.kind = 0xFE;
    b1.seq = 3;
    b1.payload = pattern(100, 5);
    frames.push_back(b1);
    // The copy keeps the tags, so the second key frame announces the same format as the first.
    QXAVFrame i2 = i1;
    i2.seq = 4;
    i2.payload = pattern(2000, 6);
    frames.push_back(i2);
    Bytes out;
    for (const auto& f : frames) {
        append(out, f.build());
    }
    if (framesOut != nullptr) {
        *framesOut = frames;
    }
    return out;
}

}  // namespace

TEST_F(QXAV, FieldsOfAWholeStream)
{
    std::vector<QXAVFrame> src;
    const Bytes stream = sampleStream(&src);
    const auto got = parseAll(h, stream, whole());
    // Fatal on purpose: the loop indexes src with positions from got, and the checks below rely on
    // six entries. An extra notice or a lost frame stops the test here.
    ASSERT_EQ(got.size(), src.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const auto& f = got[i].info;
        EXPECT_EQ(f.nFrameError, 0) << i;
        EXPECT_EQ(got[i].body, src[i].payload) << i;
        EXPECT_EQ(got[i].whole, src[i].build()) << i;
        EXPECT_EQ(f.nStreamType, 8);
        EXPECT_EQ(f.nYear, 2015);
        EXPECT_EQ(f.nMonth, 2);
        EXPECT_EQ(f.nDay, 5);
        EXPECT_EQ(f.nHour, 5);
        EXPECT_EQ(f.nMinute, 56);
        EXPECT_EQ(f.nSecond, 59);
    }
    EXPECT_EQ(got[0].info.nType, 1);
    EXPECT_EQ(got[0].info.nSubType, 0);
    EXPECT_EQ(got[0].info.nEncodeType, 4);
    EXPECT_EQ(got[0].info.nMediaFlag, 1);
    EXPECT_EQ(got[0].info.nWidth, 320);
    EXPECT_EQ(got[0].info.nHeight, 240);
    EXPECT_EQ(got[0].info.nFrameRate, 25);
    EXPECT_EQ(got[0].info.nScanMode, 1);
    // P and B frames carry the key frame's format.
    for (int i : {1, 4}) {
        EXPECT_EQ(got[i].info.nWidth, 320) << i;
        EXPECT_EQ(got[i].info.nEncodeType, 4) << i;
        EXPECT_EQ(got[i].info.nFrameRate, 25) << i;
    }
    EXPECT_EQ(got[1].info.nSubType, 1);
    EXPECT_EQ(got[4].info.nSubType, 2);
    EXPECT_EQ(got[2].info.nType, 2);
    EXPECT_EQ(got[2].info.nEncodeType, 14);
    EXPECT_EQ(got[2].info.nSamplesPerSec, 48000);
    EXPECT_EQ(got[2].info.nBitsPerSample, 16);
    EXPECT_EQ(got[2].info.nChannels, 1);
    EXPECT_EQ(got[3].info.nType, 3);
    // The data frame's sub code 8 is translated to 13, not passed through.
    EXPECT_EQ(got[3].info.nSubType, 13);
}

TEST_F(QXAV, EveryBlockSizeGivesTheSameFrames)
{
    const Bytes stream = sampleStream();
    const auto reference = parseAll(h, stream, whole());
    ASSERT_EQ(reference.size(), 6u);
    // Single bytes split the marks and the multi-byte fields across calls, and 47 is one short of
    // the 48 bytes the parser waits for. The random sizes use fixed seeds, so a failure repeats in
    // the next run.
    const BlockSize sizes[] = {fixed(1), fixed(3), fixed(47), randomSizes(700, 7), randomSizes(5000, 9)};
    for (const auto& bs : sizes) {
        SP_HANDLE other = SP_CreateStreamParserEx(SP_STREAM_QXAV, 0);
        const auto got = parseAll(other, stream, bs);
        // got owns copies of the bytes, so the handle can go before the comparisons. Destroying it
        // first also keeps a failed ASSERT, which leaves the test at once, from leaking it.
        SP_Destroy(other);
        ASSERT_EQ(got.size(), reference.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].whole, reference[i].whole) << i;
            EXPECT_EQ(got[i].body, reference[i].body) << i;
            EXPECT_EQ(got[i].info.nFrameError, 0);
            EXPECT_EQ(got[i].info.nWidth, reference[i].info.nWidth);
        }
    }
}

TEST_F(QXAV, SplitFrameIsDeliveredOnceInTheSecondCall)
{
    QXAVFrame f;
    f.payload = pattern(200, 3);
    const Bytes b = f.build();
    // The frame has 24 + 200 + 8 = 232 bytes, so the cut at 100 falls inside the payload, with the
    // whole header in the first part.
    Bytes first(b.begin(), b.begin() + 100), second(b.begin() + 100, b.end());
    ASSERT_EQ(SP_ParseData(h, first.data(), static_cast<int>(first.size())), 0);
    SP_FRAME_INFO info;
    EXPECT_EQ(SP_GetOneFrame(h, &info), SP_ERR_NO_FRAME);
    unsigned char* remain = nullptr;
    int remainLength = 0;
    ASSERT_EQ(SP_GetRemainData(h, &remain, &remainLength), 0);
    EXPECT_EQ(remainLength, 100);
    // A null output pointer is answered with 6. The call must not disturb the 100 held bytes,
    // since the next block still has to complete the frame.
    EXPECT_EQ(SP_GetRemainData(h, nullptr, &remainLength), 6);
    ASSERT_EQ(SP_ParseData(h, second.data(), static_cast<int>(second.size())), 0);
    ASSERT_EQ(SP_GetOneFrame(h, &info), 0);
    EXPECT_EQ(Bytes(info.pHeader, info.pHeader + info.nLength), b);
    EXPECT_EQ(SP_GetOneFrame(h, &info), SP_ERR_NO_FRAME);
}

TEST_F(QXAV, ShortFrameWaitsFor48Bytes)
{
    QXAVFrame f;
    f.payload = {1, 2, 3, 4};  // 36-byte frame
    Bytes b = f.build();
    ASSERT_EQ(b.size(), 36u);
    auto got = parseAll(h, b, whole());
    // The frame is complete, tail included, yet it is held back: parseAll ends without a flush,
    // and 36 bytes are 12 short of the limit.
    EXPECT_TRUE(got.empty());
    Bytes more = pattern(12, 1);  // 48 bytes from the frame start now
    got = parseAll(h, more, whole());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, f.payload);
}

TEST_F(QXAV, ResynchronisesAndReportsStrayTail)
{
    QXAVFrame f;
    f.payload = pattern(300, 1);
    const Bytes full = f.build();
    // Start in the middle of a frame: its tail appears before the next frame.
    Bytes stream(full.begin() + 50, full.end());
    append(stream, full);
    append(stream, pattern(60, 2));
    const auto got = parseAll(h, stream, whole());
    ASSERT_EQ(got.size(), 2u);
    // The first 282 bytes are the rest of a payload and its tail, without a header. The payload
    // bytes produce no entry; the lower-case mark is reported with error 5 and a length of just
    // its own 4 bytes.
    EXPECT_EQ(got[0].info.nFrameError, 5);
    EXPECT_EQ(got[0].info.nLength, 4u);
    EXPECT_EQ(got[1].info.nFrameError, 0);
    EXPECT_EQ(got[1].whole, full);
}

// A P frame takes its format from the last key frame on the handle. With none seen yet the fields
// stay 0, although the frame's own tags say 320 x 240 and codec 8.
TEST_F(QXAV, PFrameBeforeAnyKeyFrameCarriesZeros)
{
    QXAVFrame p;
    p.kind = 0xFC;
    p.ext = tags80_81(1, 40, 30, 8, 25);  // its own tags are replaced
    p.payload = pattern(100, 1);
    Bytes stream = p.build();
    append(stream, pattern(48, 2));
    const auto got = parseAll(h, stream, whole());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].info.nWidth, 0);
    EXPECT_EQ(got[0].info.nEncodeType, 0);
}

TEST_F(QXAV, SequenceGapNotice)
{
    // For 5, 6, 9 one notice is expected for the whole gap, numbered 8, which is the last missing
    // number and one below the frame that arrived. A repeated number, as in 5, 6, 6, is not a gap.
    struct Case {
        std::vector<uint32_t> seqs;
        int notices;
        int noticeSeq;
    } cases[] = {{{5, 6, 9}, 1, 8}, {{5, 6, 6}, 0, 0}};
    for (const auto& c : cases) {
        SP_HANDLE other = SP_CreateStreamParserEx(SP_STREAM_QXAV, 0);
        Bytes stream;
        for (uint32_t s : c.seqs) {
            QXAVFrame f;
            f.kind = 0xFC;
            f.seq = s;
            f.payload = pattern(60, s);
            append(stream, f.build());
        }
        append(stream, pattern(48, 0));
        const auto got = parseAll(other, stream, whole());
        SP_Destroy(other);
        int notices = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i].info.nFrameError == 7) {
                ++notices;
                EXPECT_EQ(got[i].info.nFrameSeq, c.noticeSeq);
                // Stops before the next line would read past the end if the notice were the last
                // entry.
                ASSERT_LT(i + 1, got.size());
                EXPECT_EQ(got[i + 1].info.nFrameSeq, 9);  // the notice comes first
            }
        }
        EXPECT_EQ(notices, c.notices);
    }
}

TEST_F(QXAV, DamageCodes)
{
    // Parses one frame on its own handle, so the variants below, which share a sequence number,
    // cannot affect each other. The byte copies in the result outlive the handle; the pointers
    // inside info do not and must not be followed.
    auto one = [](QXAVFrame f) {
        SP_HANDLE other = SP_CreateStreamParserEx(SP_STREAM_QXAV, 0);
        Bytes stream = f.build();
        append(stream, pattern(48, 9));
        auto got = parseAll(other, stream, whole());
        SP_Destroy(other);
        return got;
    };
    QXAVFrame base;
    base.payload = pattern(256, 1);
    // The check covers the payload alone, without header or tags, so tags can be added below
    // without computing it again.
    const uint32_t crc = CSPVerify::GetCRC32(base.payload.data(), 256);

    QXAVFrame sum = base;
    sum.badHeaderSum = true;
    auto got = one(sum);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].info.nFrameError, 3);

    QXAVFrame tailLen = base;
    // The tail then says 289 where the header says 288. The mark itself is intact, so this gets a
    // code of its own, 11, and not the 2 of a missing tail.
    tailLen.tailLengthDelta = 1;
    got = one(tailLen);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].info.nFrameError, 11);

    QXAVFrame good = base;
    // Tag 0x88 holds the check value from byte 1 on, and its last byte picks the kind: 2 for the
    // CRC, 1 for the exclusive-or. The 8 bytes must exist before memcpy writes into them.
    good.ext = {0x88, 0, 0, 0, 0, 0, 0, 2};
    std::memcpy(&good.ext[1], &crc, 4);
    got = one(good);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].info.nFrameError, 0);

    QXAVFrame badCrc = good;
    badCrc.ext[1] ^= 1;
    got = one(badCrc);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].info.nFrameError, 4);

    QXAVFrame encrypted = badCrc;
    // Tag 0x89 marks the payload as encrypted. The stored CRC is still the wrong one, yet error 0
    // is expected, so the check is not applied to an encrypted payload. The reported encrypted
    // length is the full 256 bytes.
    encrypted.ext.insert(encrypted.ext.end(), {0x89, 1, 0, 0});
    got = one(encrypted);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].info.nFrameError, 0);
    EXPECT_EQ(got[0].info.nEncryptType, 2);
    EXPECT_EQ(got[0].info.nEncryptLength, 256);

    QXAVFrame xorCheck = base;
    uint8_t x = 0;
    for (unsigned char c : base.payload) {
        x ^= c;
    }
    // The exclusive-or value needs one byte; the other three bytes of the value field stay 0.
    xorCheck.ext = {0x88, x, 0, 0, 0, 0, 0, 1};
    got = one(xorCheck);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].info.nFrameError, 0);

    // A one-byte payload's exclusive-or check is 0, as the writer stores it.
    QXAVFrame oneByte = base;
    oneByte.payload = {0x55};
    // The loop above would give 0x55 for this payload, so the stored 0 pins down the one-byte case
    // as different from longer payloads.
    oneByte.ext = {0x88, 0, 0, 0, 0, 0, 0, 1};
    got = one(oneByte);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].info.nFrameError, 0);
}

TEST_F(QXAV, MissingTailSearchesTheNextBorder)
{
    // The header announces 132 bytes, but "xxxx" stands where the tail mark belongs. The parser
    // must step over the 4 code bytes and search on from there; skipping by the length of a
    // damaged frame could jump over the good one behind it.
    QXAVFrame broken;
    broken.payload = pattern(100, 1);
    broken.noTail = true;
    QXAVFrame next;
    next.payload = pattern(80, 2);
    Bytes stream = broken.build();
    append(stream, next.build());
    append(stream, pattern(48, 3));
    const auto got = parseAll(h, stream, whole());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].info.nFrameError, 2);
    EXPECT_EQ(got[0].info.nLength, 4u);  // skipped as its code bytes only
    EXPECT_EQ(got[1].info.nFrameError, 0);
    EXPECT_EQ(got[1].body, next.payload);
}

TEST_F(QXAV, AbsurdLengthDoesNotHoldTheStream)
{
    // Bytes 12 to 15 are the length, lowest byte first: 0x7FFFFFFF. Waiting for that many bytes
    // would hold back the good frame behind this header for good.
    Bytes head = {'Q', 'X', 'A', 'V', 0xFD, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    head.resize(48, 0);
    QXAVFrame next;
    next.payload = pattern(80, 2);
    Bytes stream = head;
    append(stream, next.build());
    append(stream, pattern(48, 3));
    const auto got = parseAll(h, stream, whole());
    ASSERT_EQ(got.size(), 2u);
    // The header sum does not match either: byte 23 is 0 while the bytes before it add up to 0xBA.
    // The expected code is still 2, for the frame's extent, not 3, for its sum.
    EXPECT_EQ(got[0].info.nFrameError, 2);
    EXPECT_EQ(got[1].body, next.payload);
}

TEST_F(QXAV, ExtensionTags)
{
    QXAVFrame f;
    f.payload = pattern(64, 1);
    // The area is 86 bytes long and is read in order, so a later tag overwrites fields set by an
    // earlier one. The two unknown bytes in front show that stepping over them still lands on the
    // next tag.
    f.ext = {0x86, 0x86,                                  // unknown bytes: one step each
             0x82, 2, 0, 0, 0x80, 0x07, 0x38, 0x04,       // 1920 x 1080, interlace 0
             0x8A, 0, 2, 0, 30, 0, 1, 0,                  // H.264 (code 2), 30/1
             0x85, 1, 4, 16,                              // data change
             0x91, 1, 2, 3, 0, 0, 0, 0,                   // fisheye mode
             0x92, 0, 1, 0, 16, 0, 0, 0,                  // embedded stream at 16
             0x93, 1, 2, 3, 4, 0, 0, 0,                   // dehaze
             0x96, 2, 1, 0,                               // audio channels
             0x9A, 3, 0x10, 0x00, 0x20, 0x00, 0x30, 0x00, // circle
             0x9B, 16, 9, 5, 6, 0, 0, 0,                  // display shape
             0x8B, 0x42, 0, 0,
             0x9C, 1, 2, 3, 4, 0, 0, 1, 0xA, 0xB, 0xC, 0xD,  // custom data, 4 bytes
             0x83, 2, 10, 12};                            // mu-law, sample-rate index 12
    Bytes stream = f.build();
    append(stream, pattern(48, 2));
    const auto got = parseAll(h, stream, whole());
    ASSERT_EQ(got.size(), 1u);
    const auto& i = got[0].info;
    // The size is stored in pixels here, lowest byte first: 0x80, 0x07 is 0x0780 = 1920. Tag 0x80
    // counts in units of 8 instead.
    EXPECT_EQ(i.nWidth, 1920);
    EXPECT_EQ(i.nHeight, 1080);
    EXPECT_EQ(i.nScanMode, 0);  // the final encode type (22) leaves it
    EXPECT_EQ(i.nEncodeType, 22);  // the audio tag came last
    EXPECT_EQ(i.nMediaFlag, 2);
    EXPECT_EQ(i.nRateNumerator, 30);
    EXPECT_EQ(i.nRateDenominator, 1);
    EXPECT_EQ(i.nDataChangeType, 1);
    EXPECT_EQ(i.nDataChangeLength, 4);
    EXPECT_EQ(i.nDataChangeValue, 16);
    EXPECT_EQ(i.nExt91Value3, 3);
    EXPECT_EQ(i.nEmbedFlag, 1);
    EXPECT_EQ(i.nEmbedOffset, 16);
    EXPECT_EQ(i.nAlgoPresent, 1);
    EXPECT_EQ(i.nAlgoParam3, 4);
    EXPECT_EQ(i.nExt96Value1, 2);
    EXPECT_EQ(i.nExt9AValue1, 3);
    EXPECT_EQ(i.nExt9AValue2, 0x10);
    EXPECT_EQ(i.nExt9AValue3, 0x20);
    EXPECT_EQ(i.nExt9AValue4, 0x30);
    EXPECT_EQ(i.nAspectX, 16);
    EXPECT_EQ(i.nAspectY, 9);
    EXPECT_EQ(i.nExt8BValue, 0x42);
    // Three bytes, lowest first: 1, 2, 3 give 0x030201. The data length follows in the next two
    // bytes and the data itself after the 8-byte tag head.
    EXPECT_EQ(i.nExt9CValue, 0x030201u);
    EXPECT_EQ(i.nExt9CDataLength, 4);
    EXPECT_EQ(i.nExt9CFlag1, 1);
    EXPECT_EQ(i.nExt9CFlag2, 0);
    EXPECT_EQ(got[0].custom, (Bytes{0xA, 0xB, 0xC, 0xD}));
    EXPECT_EQ(i.nSamplesPerSec, 0);  // index beyond the table
    EXPECT_EQ(i.nChannels, 2);
}

TEST_F(QXAV, TagsRunningPastTheAreaAreIgnored)
{
    // Each area declares or needs more bytes than it has. The first asks for 4 x 4 entries of 16
    // bytes, 256 in all, with nothing left after its 8-byte head; the last has 5 of the 8 head
    // bytes.
    const Bytes exts[] = {
        {0x99, 4, 4, 0, 0, 0, 0, 0},           // 8 + 256 bytes declared
        {0x9C, 1, 2, 3, 0xFF, 0x00, 0, 0},     // 255 bytes of data declared
        {0x82, 1, 0},                           // cut short
        {0x80, 2, 40, 30, 0x99, 1, 1, 0, 0},   // split cut short after a sound tag
    };
    for (const auto& ext : exts) {
        SP_HANDLE other = SP_CreateStreamParserEx(SP_STREAM_QXAV, 0);
        QXAVFrame f;
        f.ext = ext;
        f.payload = pattern(40, 1);
        Bytes stream = f.build();
        append(stream, pattern(48, 2));
        const auto got = parseAll(other, stream, whole());
        SP_Destroy(other);
        ASSERT_EQ(got.size(), 1u);
        // A bad tag costs only its own fields; the frame itself is still delivered as undamaged.
        EXPECT_EQ(got[0].info.nFrameError, 0);
        // Only compared with null: the handle is gone, so the pointer must not be read through.
        EXPECT_EQ(got[0].info.pExt9CData, nullptr);
        EXPECT_EQ(got[0].info.nSplitDataLength, 0);
    }
    // A split table that fits: offset of its entries from the frame start.
    SP_HANDLE other = SP_CreateStreamParserEx(SP_STREAM_QXAV, 0);
    QXAVFrame f;
    f.ext = {0x84, 0, 0, 0, 0x99, 1, 2, 0x40, 0x01, 0xF0, 0x00, 0};
    // Room for 1 x 2 entries of 16 bytes, exactly what the tag declares.
    f.ext.resize(f.ext.size() + 32, 0);
    f.payload = pattern(40, 1);
    Bytes stream = f.build();
    append(stream, pattern(48, 2));
    const auto got = parseAll(other, stream, whole());
    SP_Destroy(other);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].info.nSplitDim1, 1);
    EXPECT_EQ(got[0].info.nSplitDim2, 2);
    EXPECT_EQ(got[0].info.nSplitWidth, 0x140);
    EXPECT_EQ(got[0].info.nSplitHeight, 0xF0);
    // 24 bytes of header, 4 for the 0x84 tag in front and 8 for the head of the 0x99 tag.
    EXPECT_EQ(got[0].info.nSplitDataOffset, 24 + 4 + 8);
    EXPECT_EQ(got[0].info.nSplitDataLength, 32);
}

TEST_F(QXAV, Tag80InterlaceAndSvc)
{
    QXAVFrame f;
    // Scan byte 2 must come back as mode 0, whereas the sample stream's 1 stays 1. Tag 0x94 brings
    // the layer count and flag, and changes the stream type from the usual 8 to 13.
    f.ext = {0x80, 2, 40, 30, 0x94, 3, 1, 0};
    f.payload = pattern(40, 1);
    Bytes stream = f.build();
    append(stream, pattern(48, 2));
    const auto got = parseAll(h, stream, whole());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].info.nScanMode, 0);
    EXPECT_EQ(got[0].info.nStreamType, 13);
    EXPECT_EQ(got[0].info.nSvcLayers, 3);
    EXPECT_EQ(got[0].info.nSvcLayerFlag, 1);
}

TEST_F(QXAV, AesRegionIsDecryptedOnlyWithAKey)
{
    unsigned char key[16];
    for (int i = 0; i < 16; ++i) {
        key[i] = static_cast<unsigned char>(i * 3);
    }
    const Bytes clear = pattern(100, 5);
    // Encrypt bytes 4..51 (three whole blocks) of the payload.
    Bytes payload = clear;
    CSPAes aes;
    ASSERT_TRUE(aes.SetKey(key, 16));
    unsigned outLength = 48;
    // payload began as a copy of clear, so bytes 0 to 3 and 52 to 99 remain plain. That lets the
    // decrypted body be compared with clear as a whole, which also shows that nothing outside the
    // region was touched.
    ASSERT_TRUE(aes.Encrypt(clear.data() + 4, 48, payload.data() + 4, &outLength));
    QXAVFrame f;
    // Tag 0x95 gives the region within the payload: offset 4 in bytes 2 and 3, length 48 from byte
    // 4.
    f.ext = {0x95, 0, 4, 0, 48, 0, 0, 0};
    f.payload = payload;
    Bytes stream = f.build();
    append(stream, pattern(48, 2));

    auto got = parseAll(h, stream, whole());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].info.nEncryptType, 1);  // still encrypted: no key
    EXPECT_EQ(got[0].info.nEncryptOffset, 4);
    EXPECT_EQ(got[0].info.nEncryptLength, 48);
    EXPECT_EQ(got[0].body, payload);

    SP_HANDLE keyed = SP_CreateStreamParserEx(SP_STREAM_QXAV, 0);
    // The key belongs to this handle and is set before any data is parsed; the fixture's handle
    // never gets one.
    ASSERT_EQ(SP_StreamEncryptKey(keyed, 1, key, 16), 0);
    got = parseAll(keyed, stream, whole());
    SP_Destroy(keyed);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, clear);
    EXPECT_EQ(got[0].info.nEncryptType, 0);  // clear now
    EXPECT_EQ(got[0].info.nFrameError, 0);

    // A region reaching past the payload is left alone.
    QXAVFrame wide = f;
    // 80 + 48 = 128 reaches beyond the 100-byte payload. Even with the key set, the body must come
    // back unchanged and still be marked encrypted.
    wide.ext = {0x95, 0, 80, 0, 48, 0, 0, 0};
    Bytes wideStream = wide.build();
    append(wideStream, pattern(48, 2));
    keyed = SP_CreateStreamParserEx(SP_STREAM_QXAV, 0);
    SP_StreamEncryptKey(keyed, 1, key, 16);
    got = parseAll(keyed, wideStream, whole());
    SP_Destroy(keyed);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, payload);
    EXPECT_EQ(got[0].info.nEncryptType, 1);
}

TEST_F(QXAV, EmbeddedPicture)
{
    const Bytes picture = pattern(200, 8);
    const uint32_t crc = CSPVerify::GetCRC32(picture.data(), 200);
    // Builds a data frame whose payload is a 12-byte head (magic, CRC, length) followed by the
    // picture. The magic must have at least four characters, hence the space in "BMP ". CRC and
    // length are parameters so that they can disagree with the 200 bytes really present.
    auto make = [&](const char* magic, uint32_t storedCrc, uint32_t n) {
        QXAVFrame f;
        f.kind = 0xF1;
        f.sub = 6;
        Bytes p(magic, magic + 4);
        putLE(p, storedCrc, 4);
        putLE(p, n, 4);
        append(p, picture);
        f.payload = p;
        Bytes s = f.build();
        append(s, pattern(48, 1));
        return s;
    };
    // The magic alone decides the subtype, which stays 5 for "JPEG" even when the check fails. A
    // CRC with one bit flipped, a length one byte short and a length of 5000, far past the
    // payload, all give error 8.
    struct Case {
        const char* magic;
        uint32_t crc;
        uint32_t n;
        int subType;
        int error;
    } cases[] = {{"JPEG", crc, 200, 5, 0}, {"BMP ", crc, 200, 6, 0}, {"TEXT", crc, 200, 4, 0},
                 {"JPEG", crc ^ 1, 200, 5, 8}, {"JPEG", crc, 199, 5, 8}, {"JPEG", crc, 5000, 5, 8}};
    for (const auto& c : cases) {
        SP_HANDLE other = SP_CreateStreamParserEx(SP_STREAM_QXAV, 0);
        const auto got = parseAll(other, make(c.magic, c.crc, c.n), whole());
        SP_Destroy(other);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].info.nSubType, c.subType) << c.magic;
        EXPECT_EQ(got[0].info.nFrameError, c.error) << c.n;
        if (c.error == 0) {
            EXPECT_EQ(got[0].body, picture);
        }
        // Holds for the failing cases too: 212 payload bytes less the 12-byte head leave 200, so a
        // declared 5000 must not show up as the body length.
        EXPECT_LE(got[0].info.nFrameBodyLength, 200u);
    }
}
