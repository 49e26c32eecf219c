/*
 * Checks the DAV packer at three levels: through the SG_ handle calls, through CDavPacket
 * directly, and through the checksum and time helpers. A written frame is a 24-byte header, a run
 * of extension records, the payload and an 8-byte tail, and many expected offsets and sizes here
 * are sums of those parts. Frames go in one at a time and each accepted one reaches the sink as
 * one piece, so tests look at the newest piece or walk the joined file. The handle tests also
 * cover argument errors and who allocates and releases the work buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <random>

#include "base/Memory/Packet.h"
#include "media/streampackage/DavPacket.h"
#include "media/streampackage/Package.h"
#include "media/streampackage/StreamPackage.h"
#include "media/streampackage/tests/PackTestUtil.h"

using namespace packtest;
using namespace Talvo::StreamPackage;

namespace {

// Gives each test a fresh DAV handle, so sequence numbers start at 1, timestamps at 0, and no
// I-frame has been seen yet.
struct DavFixture : ::testing::Test {
    Sink sink;
    SGCreateParam param{};
    SG_HANDLE h = nullptr;
    void SetUp() override
    {
        param = sink.param();
        h = SG_CreateHandle(SG_PACKET_DAV, &param);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(SG_CreateHeader(h), 0);
    }
    // GoogleTest runs this even after a fatal failure in SetUp, when h may still be null;
    // SG_DestroyHandle answers a null handle with an error code.
    void TearDown() override { SG_DestroyHandle(h); }

    // The sub value picks the frame type: 0 gives an I-frame (0xFD), 1 a P-frame (0xFC), 2 a
    // B-frame (0xFE). The time is fixed so that the header bytes can be predicted.
    SGFrameInfo video(const std::string& data, uint32_t sub, uint32_t w = 1920, uint32_t hgt = 1080)
    {
        SGFrameInfo f = makeFrame(SG_FRAME_VIDEO, data, sub, SG_ENC_H264);
        f.width = w;
        f.height = hgt;
        f.frame_rate = 25;
        f.scan_mode = 2;
        f.dav_time = 0x12345678;
        return f;
    }
    // Needs at least one written piece, since back() on an empty container is undefined.
    const std::string& last() const { return sink.pieces.back().bytes; }
};

// Byte i holds i modulo 256, so neighbouring bytes differ and a shifted or swapped payload shows
// up in a comparison.
std::string bytes0to(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i);
    return s;
}

}  // namespace

// A 100-byte 1920x1080 I-frame, checked byte by byte against the layout.
TEST_F(DavFixture, VideoFrameBytesMatchLayout)
{
    const std::string payload = bytes0to(100);
    SGFrameInfo f = video(payload, 0);
    ASSERT_EQ(SG_InputFrame(h, &f), 0);
    ASSERT_EQ(sink.pieces.size(), 1u);
    const std::string& b = last();
    // The length is 24 + 16 + 100 + 8 = 148 (0x94). The header sum adds the first 23 bytes and
    // keeps the low 8 bits: they total 1015 = 0x3F7, so 0xF7 is stored. The payload sum adds 25
    // little-endian words and keeps 32 bits, giving 0xFFE6CDB0.
    const unsigned char expectHead[] = {
        'Q', 'X', 'A', 'V', 0xFD, 0x00, 0x01, 0x00,  // magic, type, sub-type, channel, sub-frame
        0x01, 0x00, 0x00, 0x00,                      // sequence 1
        0x94, 0x00, 0x00, 0x00,                      // frame length 148
        0x78, 0x56, 0x34, 0x12,                      // packed time
        0x00, 0x00,                                  // timestamp 0
        0x10, 0xF7,                                  // extension length 16, header sum
        0x80, 0x00, 0xF0, 0x87,                      // image size 240 x 135 (x8), scan 2 -> 0
        0x81, 0x00, 0x02, 0x19,                      // H.264 codec 2, 25 fps
        0x88, 0xB0, 0xCD, 0xE6, 0xFF, 0x00, 0x00, 0x00,  // sum32 of the payload, method 0
    };
    ASSERT_EQ(b.size(), 148u);
    EXPECT_EQ(0, std::memcmp(b.data(), expectHead, sizeof(expectHead)));
    EXPECT_EQ(b.substr(40, 100), payload);
    EXPECT_EQ(b.substr(140, 4), "qxav");
    EXPECT_EQ(le32(b, 144), 148u);
    EXPECT_EQ(sink.pieces[0].offset, 0u);
    EXPECT_EQ(sink.pieces[0].mode, 0u);
    // The next frame follows at the running offset.
    SGFrameInfo p = video(payload, 1);
    ASSERT_EQ(SG_InputFrame(h, &p), 0);
    EXPECT_EQ(sink.pieces[1].offset, 148u);
    EXPECT_EQ(static_cast<uint8_t>(last()[4]), 0xFC);
}

// The two refused P-frames use up neither a sequence number nor a time step: the I-frame that
// follows still gets number 1 and timestamp 0. After that each frame adds 1000 / 25 = 40 ms.
TEST_F(DavFixture, RefusesPFramesUntilFirstIFrameThenCountsAndStampsAt25fps)
{
    const std::string payload(10, 'x');
    SGFrameInfo p = video(payload, 1);
    EXPECT_EQ(SG_InputFrame(h, &p), SG_ERR_PARAM);
    EXPECT_EQ(SG_InputFrame(h, &p), SG_ERR_PARAM);
    EXPECT_TRUE(sink.pieces.empty());
    std::vector<uint32_t> ts;
    for (int i = 0; i < 5; ++i) {
        // Index 0 is the I-frame, index 3 the B-frame, the rest are P-frames.
        SGFrameInfo f = video(payload, i == 0 ? 0 : (i == 3 ? 2 : 1));
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
        EXPECT_EQ(le32(last(), 8), static_cast<uint32_t>(i + 1));
        ts.push_back(le16(last(), 20));
    }
    EXPECT_EQ(ts, (std::vector<uint32_t>{0, 40, 80, 120, 160}));
    EXPECT_EQ(static_cast<uint8_t>(sink.pieces[3].bytes[4]), 0xFE);  // B-frame
}

TEST_F(DavFixture, DefaultTimestampWrapsAt16Bits)
{
    const std::string payload(4, 'x');
    // 1639 frames at 25 fps reach 65520 ms; the next frame wraps to 24.
    uint32_t lastTs = 0;
    for (int i = 0; i < 1640; ++i) {
        SGFrameInfo f = video(payload, i == 0 ? 0 : 1, 320, 240);
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
        // The header keeps only 16 bits of the timestamp. The last frame has index 1639, and 1639
        // * 40 = 65560, which leaves 24 after subtracting 65536.
        lastTs = le16(last(), 20);
        if (i == 1638) {
            EXPECT_EQ(lastTs, 65520u);
        }
    }
    EXPECT_EQ(lastTs, (1639u * 40u) % 65536u);
}

TEST_F(DavFixture, AudioAndAuxShareACounterAndTakeTheNextVideoTimestamp)
{
    const std::string payload(8, 'a');
    SGFrameInfo v = video(payload, 0);
    ASSERT_EQ(SG_InputFrame(h, &v), 0);
    std::vector<uint32_t> seq;
    for (int i = 0; i < 4; ++i) {
        // Sub-type 7 is passed for both kinds on purpose: an audio frame must write 0 in that
        // byte, while an aux frame must carry the 7 through.
        SGFrameInfo f = makeFrame(i % 2 == 0 ? SG_FRAME_AUDIO : SG_FRAME_EXT, payload, 7, SG_ENC_G711A);
        f.sample_rate = 8000;
        f.channels = 1;
        f.dav_time = 1;
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
        seq.push_back(le32(last(), 8));
        EXPECT_EQ(le16(last(), 20), 40u);  // the timestamp the next video frame gets
        if (i % 2 == 0) {
            EXPECT_EQ(static_cast<uint8_t>(last()[4]), 0xF0);
            EXPECT_EQ(static_cast<uint8_t>(last()[5]), 0);
            // 0x83 record: channels, encode type, rate index 2 (8000)
            EXPECT_EQ(last().substr(24, 4), std::string("\x83\x01\x0E\x02", 4));
            // 4 bytes for the 0x83 record plus 8 for the data check.
            EXPECT_EQ(static_cast<uint8_t>(last()[22]), 12);
        } else {
            EXPECT_EQ(static_cast<uint8_t>(last()[4]), 0xF1);
            EXPECT_EQ(static_cast<uint8_t>(last()[5]), 7);  // caller's sub-type
            EXPECT_EQ(static_cast<uint8_t>(last()[22]), 8);  // only the data check
        }
    }
    EXPECT_EQ(seq, (std::vector<uint32_t>{1, 2, 3, 4}));
    // Video numbering is independent.
    SGFrameInfo v2 = video(payload, 1);
    ASSERT_EQ(SG_InputFrame(h, &v2), 0);
    EXPECT_EQ(le32(last(), 8), 2u);
}

TEST(DavRecords, ImageSizeScanModeAndRateIndex)
{
    struct Case {
        uint32_t w, hgt, scan;
        std::string rec;
    };
    // The 4-byte 0x80 record stores width and height divided by 8, one byte each. 2048 / 8 = 256
    // does not fit a byte and 1366 is not a multiple of 8, so both fall back to the 8-byte 0x82
    // record with plain 16-bit sizes: 0x0556 is 1366. The second byte of the 0x80 record is 2
    // minus the scan mode.
    const Case cases[] = {
        {1920, 1080, 2, std::string("\x80\x00\xF0\x87", 4)},
        {1920, 1080, 1, std::string("\x80\x01\xF0\x87", 4)},
        {1920, 1080, 0, std::string("\x80\x02\xF0\x87", 4)},
        {1920, 1080, 3, std::string("\x80\xFF\xF0\x87", 4)},  // 2 - 3 in one byte: written, not refused
        {2048, 1536, 2, std::string("\x82\x00\x00\x00\x00\x08\x00\x06", 8)},
        {1366, 768, 2, std::string("\x82\x00\x00\x00\x56\x05\x00\x03", 8)},
    };
    for (const Case& c : cases) {
        Sink sink;
        SGCreateParam p = sink.param();
        SG_HANDLE h = SG_CreateHandle(SG_PACKET_DAV, &p);
        // No SG_CreateHeader call comes first; the DAV packer takes frames without it.
        std::string payload(3, 'v');
        SGFrameInfo f = makeFrame(SG_FRAME_VIDEO, payload, 0, SG_ENC_H264_EX);
        f.width = c.w;
        f.height = c.hgt;
        f.scan_mode = c.scan;
        f.frame_rate = 30;
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
        const std::string& b = sink.pieces.back().bytes;
        EXPECT_EQ(b.substr(24, c.rec.size()), c.rec) << c.w << "x" << c.hgt;
        // The 0x81 record follows straight after the image record, so its position moves with that
        // record's size. Here it holds codec byte 8 and 30 fps (0x1E).
        EXPECT_EQ(b.substr(24 + c.rec.size(), 4), std::string("\x81\x00\x08\x1E", 4));
        SG_DestroyHandle(h);
    }
    EXPECT_EQ(CDavPacket::SampleRateIndex(44100), 8);
    EXPECT_EQ(CDavPacket::SampleRateIndex(96000), 0);
    EXPECT_EQ(CDavPacket::SampleRateIndex(48000), 9);
    // Codec bytes are looked up, not copied: 3 becomes 5, 12 stays 12, and 13 gives 0.
    EXPECT_EQ(CDavPacket::VideoCodecByte(3), 5);
    EXPECT_EQ(CDavPacket::VideoCodecByte(12), 12);
    EXPECT_EQ(CDavPacket::VideoCodecByte(13), 0);
}

// For MJPEG the encode type decides the frame type byte; sub-types 0 and 1, which give 0xFD and
// 0xFC with H.264, both end as 0xFB.
TEST_F(DavFixture, MjpegIsFrameTypeFBWhateverItsSubType)
{
    std::string payload(5, 'j');
    SGFrameInfo i = video(payload, 0);
    i.encode_type = SG_ENC_MJPEG;
    ASSERT_EQ(SG_InputFrame(h, &i), 0);
    EXPECT_EQ(static_cast<uint8_t>(last()[4]), 0xFB);
    SGFrameInfo p = video(payload, 1);
    p.encode_type = SG_ENC_MJPEG;
    ASSERT_EQ(SG_InputFrame(h, &p), 0);
    EXPECT_EQ(static_cast<uint8_t>(last()[4]), 0xFB);
}

TEST(DavChecks, SumsXorAndCrcAgainstPython)
{
    const uint8_t five[] = {1, 2, 3, 4, 5};
    // The first four bytes form one little-endian word, and the leftover byte is added as a value
    // of its own.
    EXPECT_EQ(GetSum32(five, 5), 0x04030201u + 5u);
    const uint8_t one[] = {0xAB};
    // A single byte gives 0 rather than 0xAB, while five bytes give the XOR of them all, which is
    // 1.
    EXPECT_EQ(GetXor32(one, 1), 0u);
    EXPECT_EQ(GetXor32(five, 5), static_cast<uint32_t>(1 ^ 2 ^ 3 ^ 4 ^ 5));
    EXPECT_EQ(GetCRC32(nullptr, 0), 0u);
    EXPECT_EQ(GetSum8(five, 5), 15);

    // The checks above need no Python, so they still run on a machine where the rest is skipped.
    if (const std::string missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
    talvo::test::TempDir dir;
    // A fixed seed makes the same data on every run, so a mismatch can be reproduced.
    std::mt19937 rng(7);
    std::string data(70001, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    const std::string path = dir.file("crc.bin");
    ASSERT_TRUE(talvo::test::writeFile(path, data));
    auto r = talvo::test::runCommand(talvo::test::python3() + " -c \"import zlib,sys; d=open(sys.argv[1],'rb').read(); "
                                     "print(zlib.crc32(d), zlib.crc32(d[:1]), zlib.crc32(b'123456789'))\" '" +
                                     path + "'");
    ASSERT_EQ(r.status, 0);
    const auto* d = reinterpret_cast<const uint8_t*>(data.data());
    // The three values must be in the order the script prints them: whole buffer, first byte, then
    // the digits.
    const std::string expect = std::to_string(GetCRC32(d, data.size())) + " " + std::to_string(GetCRC32(d, 1)) +
                               " " + std::to_string(GetCRC32(reinterpret_cast<const uint8_t*>("123456789"), 9)) +
                               "\n";
    EXPECT_EQ(r.output, expect);
    // This is the well-known CRC-32 check value for these nine digits, so the result is tied to a
    // constant as well as to zlib.
    EXPECT_EQ(GetCRC32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
}

TEST(DavChecks, RecordCarriesEachMethod)
{
    CDavPacket packer(nullptr);
    const uint8_t data[] = {9, 8, 7, 6, 5, 4, 3};
    for (uint8_t method = 0; method < 3; ++method) {
        // The packer is reused, so the extension area is emptied before each record; whichever
        // method is chosen, the call must return 8.
        packer.ClearExHeader();
        EXPECT_EQ(packer.AddExHeaderDataCheck(method, data, sizeof data), 8);
    }
}

TEST_F(DavFixture, RefusesWhatCannotBeCarriedAndWritesNothing)
{
    std::string payload(16, 'p');
    SGFrameInfo bad = video(payload, 0);
    // The size field inside the frame description is checked too, not just the data it points to.
    bad.size = 100;
    EXPECT_EQ(SG_InputFrame(h, &bad), SG_ERR_PARAM);
    SGFrameInfo nodata = video(payload, 0);
    nodata.data = nullptr;
    EXPECT_EQ(SG_InputFrame(h, &nodata), SG_ERR_PARAM);
    SGFrameInfo empty = video(payload, 0);
    empty.length = 0;
    EXPECT_EQ(SG_InputFrame(h, &empty), SG_ERR_PARAM);
    SGFrameInfo other = video(payload, 0);
    other.frame_type = 4;
    EXPECT_EQ(SG_InputFrame(h, &other), SG_ERR_PARAM);

    // Split grid: 13 cells fit beside 0x82 and 0x8B records, 14 do not.
    std::string cells(16 * 14, 'c');
    // The extension length has to fit in one byte. With 14 cells of 16 bytes the records add up to
    // 8 (0x82) + 4 (0x81) + 8 (0x88) + 8 + 224 (0x99) + 4 (0x8B) = 256, one too many; with 13
    // cells the total is 240.
    SGFrameInfo split = video(payload, 0, 2048, 1536);
    split.split_flag = 1;
    split.split_dim1 = 7;
    split.split_dim2 = 2;
    split.split_data = reinterpret_cast<uint8_t*>(cells.data());
    split.ext_8b_value = 5;
    EXPECT_EQ(SG_InputFrame(h, &split), SG_ERR_PARAM);
    EXPECT_TRUE(sink.pieces.empty());
    split.split_dim2 = 1;
    split.split_dim1 = 13;
    // This is the first frame accepted in the test. It also becomes the I-frame that lets the
    // P-frames further down through, and the source of their image record.
    ASSERT_EQ(SG_InputFrame(h, &split), 0);
    const std::string& b = last();
    EXPECT_EQ(static_cast<uint8_t>(b[22]), 8 + 4 + 8 + (8 + 13 * 16) + 4);
    // 0x99 record after the data check: dims, remembered picture size.
    const size_t at = 24 + 8 + 4 + 8;
    EXPECT_EQ(static_cast<uint8_t>(b[at]), 0x99);
    EXPECT_EQ(static_cast<uint8_t>(b[at + 1]), 13);
    EXPECT_EQ(le16(b, at + 3), 2048u);
    EXPECT_EQ(le16(b, at + 5), 1536u);
    EXPECT_EQ(b.substr(at + 8, 13 * 16), cells.substr(0, 13 * 16));
    EXPECT_EQ(b.substr(at + 8 + 13 * 16, 4), std::string("\x8B\x05\x00\x00", 4));
    // Split flag without cells data is refused.
    split.split_data = nullptr;
    EXPECT_EQ(SG_InputFrame(h, &split), SG_ERR_PARAM);

    // A frame larger than the 2 MiB buffer is refused.
    // (P-frames carry the last I-frame's 8-byte image record: 20 bytes of records.)
    std::string huge(kWorkBufferSize - 24 - 20 - 8 + 1, 'h');
    SGFrameInfo big = video(huge, 1);
    const size_t before = sink.pieces.size();
    EXPECT_EQ(SG_InputFrame(h, &big), SG_ERR_PARAM);
    EXPECT_EQ(sink.pieces.size(), before);
    std::string fits(kWorkBufferSize - 24 - 20 - 8, 'f');
    SGFrameInfo ok = video(fits, 1);
    EXPECT_EQ(SG_InputFrame(h, &ok), 0);
    EXPECT_EQ(last().size(), kWorkBufferSize);
}

// Both the payload and the frame description must come back unchanged, unlike MPEG-4 input to the
// ASF packer, which moves the data pointer forward.
TEST_F(DavFixture, LeavesCallerBytesAlone)
{
    std::string payload = bytes0to(200);
    const std::string copy = payload;
    SGFrameInfo f = video(payload, 0);
    const SGFrameInfo before = f;
    ASSERT_EQ(SG_InputFrame(h, &f), 0);
    EXPECT_EQ(payload, copy);
    EXPECT_EQ(0, std::memcmp(&before, &f, sizeof f));
}

TEST(DavPacketVariant, WritesIntoTheCallersPacket)
{
    Sink sink;
    SGCreateParam p = sink.param();
    CDavPacket packer(&p);
    std::string payload(50, 'q');
    SGFrameInfo f = makeFrame(SG_FRAME_VIDEO, payload, 0);
    f.width = 320;
    f.height = 240;
    f.frame_rate = 25;
    f.dav_time = 5;
    Talvo::Memory::CPacket small(60, 0);
    ASSERT_TRUE(small.valid());
    // Sized from capacity() rather than from the 60 asked for, so the frame is too large even if
    // the packet holds more than requested.
    std::string tooBig(small.capacity(), 'b');  // with header and tail it cannot fit
    SGFrameInfo g = f;
    g.data = reinterpret_cast<uint8_t*>(tooBig.data());
    g.length = static_cast<uint32_t>(tooBig.size());
    EXPECT_EQ(packer.InputData(&g, small), SG_ERR_PARAM);
    Talvo::Memory::CPacket packet(4096, 0);
    ASSERT_TRUE(packet.valid());
    ASSERT_EQ(packer.InputData(&f, packet), 0);
    // 50 bytes of payload, 24 of header, 16 of records (4 + 4 + 8) and 8 of tail.
    ASSERT_EQ(packet.size(), 50u + 24 + 16 + 8);
    std::string got(reinterpret_cast<const char*>(packet.getBuffer()), packet.size());
    EXPECT_EQ(got.substr(0, 4), "QXAV");
    // One piece in total: the refused frame sent nothing to the sink, and the accepted one went to
    // the sink as well as into the packet.
    ASSERT_EQ(sink.pieces.size(), 1u);
    EXPECT_EQ(sink.pieces[0].bytes, got);
}

TEST(DavTime, PackedFromLocalTime)
{
    talvo::test::ScopedTimeZone tz("UTC");
    // 2026-03-04 05:06:07 UTC
    const time_t t = 1772600767;
    // The value packs six fields from the low bit up: seconds and minutes in 6 bits each, hours
    // and days in 5 each, the month in 4, and the years since 2000 in the top 6.
    const uint32_t v = get_current_dav_time(t);
    EXPECT_EQ(v & 0x3F, 7u);
    EXPECT_EQ((v >> 6) & 0x3F, 6u);
    EXPECT_EQ((v >> 12) & 0x1F, 5u);
    EXPECT_EQ((v >> 17) & 0x1F, 4u);
    EXPECT_EQ((v >> 22) & 0x0F, 3u);
    EXPECT_EQ(v >> 26, 26u);
    {
        talvo::test::ScopedTimeZone tokyo("Asia/Tokyo");
        // The same instant gives hour 5 + 9 = 14, which shows that the local zone is used and not
        // UTC.
        EXPECT_EQ((get_current_dav_time(t) >> 12) & 0x1F, 14u);
    }
}

TEST(SGApi, HandleAndArgumentErrors)
{
    EXPECT_EQ(SG_CreateHandle(7, nullptr), nullptr);
    EXPECT_EQ(SG_CreateHandle(-1, nullptr), nullptr);
    // An unknown type gives a null handle, and every call below must turn it down with
    // SG_ERR_HANDLE.
    SG_HANDLE none = SG_CreateHandle(7, nullptr);
    SGFrameInfo f{};
    SGOutputData out{};
    unsigned sz = 64;
    SGRtpPackageParam rp{};
    EXPECT_EQ(SG_CreateHeader(none), SG_ERR_HANDLE);
    EXPECT_EQ(SG_InputFrame(none, &f), SG_ERR_HANDLE);
    EXPECT_EQ(SG_CreateTailer(none), SG_ERR_HANDLE);
    EXPECT_EQ(SG_GetBackup(none, &out), SG_ERR_HANDLE);
    EXPECT_EQ(SG_SetParam(none, 0, &rp, 64), SG_ERR_HANDLE);
    EXPECT_EQ(SG_GetParam(none, 0, &rp, &sz), SG_ERR_HANDLE);
    EXPECT_EQ(SG_DestroyHandle(none), SG_ERR_HANDLE);

    SG_HANDLE dav = SG_CreateHandle(SG_PACKET_DAV, nullptr);  // default callbacks
    ASSERT_NE(dav, nullptr);
    EXPECT_EQ(SG_CreateHeader(dav), 0);
    std::string payload(10, 'z');
    f = makeFrame(SG_FRAME_VIDEO, payload, 0);
    EXPECT_EQ(SG_InputFrame(dav, &f), 0);
    EXPECT_EQ(SG_InputFrame(dav, nullptr), SG_ERR_PARAM);
    // Filled with junk first, so the zero length and null pointer below prove that the call writes
    // both fields.
    out.length = 77;
    out.data = reinterpret_cast<uint8_t*>(&sz);
    EXPECT_EQ(SG_GetBackup(dav, &out), 0);
    EXPECT_EQ(out.length, 0u);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(SG_GetBackup(dav, nullptr), 0);  // nothing to describe
    EXPECT_EQ(SG_SetParam(dav, 0, nullptr, 64), SG_ERR_PARAM);
    EXPECT_EQ(SG_SetParam(dav, 0, &rp, 64), 0);
    sz = 64;
    EXPECT_EQ(SG_GetParam(dav, 0, &rp, &sz), 0);
    EXPECT_EQ(sz, 0u);
    EXPECT_EQ(SG_GetParam(dav, 0, &rp, nullptr), SG_ERR_PARAM);
    EXPECT_EQ(SG_CreateTailer(dav), 0);
    EXPECT_EQ(SG_DestroyHandle(dav), 0);
}

namespace {
// These counters outlive a single test, so a test that uses them must reset them first.
int g_allocs = 0;
int g_releases = 0;
int g_lastReleaseSize = 0;
uint8_t* countingAlloc(int size)
{
    ++g_allocs;
    return new uint8_t[static_cast<size_t>(size)];
}
void countingRelease(void* p, int size)
{
    ++g_releases;
    g_lastReleaseSize = size;
    // Also reached with a null pointer when no buffer was ever obtained; delete[] on null does
    // nothing.
    delete[] static_cast<uint8_t*>(p);
}
uint8_t* failingAlloc(int)
{
    return nullptr;
}
}  // namespace

TEST(SGApi, WorkBufferComesFromTheCallersAllocatorAndGoesBack)
{
    g_allocs = g_releases = 0;
    SGCreateParam p{};
    p.alloc = countingAlloc;
    p.release = countingRelease;
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_DAV, &p);
    EXPECT_EQ(g_allocs, 0);  // taken on the first frame
    std::string payload(10, 'z');
    SGFrameInfo f = makeFrame(SG_FRAME_VIDEO, payload, 0);
    ASSERT_EQ(SG_InputFrame(h, &f), 0);
    // The second frame reuses the buffer taken for the first, so the allocation count stays at 1.
    ASSERT_EQ(SG_InputFrame(h, &f), 0);
    EXPECT_EQ(g_allocs, 1);
    SG_DestroyHandle(h);
    EXPECT_EQ(g_releases, 1);
    EXPECT_EQ(g_lastReleaseSize, 2097152);

    // Never taken (no frame), or taking it failed: given back all the same,
    // as a null pointer with the size asked for.
    g_releases = 0;
    g_lastReleaseSize = 0;
    h = SG_CreateHandle(SG_PACKET_DAV, &p);
    SG_DestroyHandle(h);
    EXPECT_EQ(g_releases, 1);
    EXPECT_EQ(g_lastReleaseSize, 2097152);
    p.alloc = failingAlloc;
    // The release callback is still countingRelease, so destroying this handle raises the count
    // from 1 to 2 although the allocation gave nothing.
    h = SG_CreateHandle(SG_PACKET_DAV, &p);
    EXPECT_EQ(SG_InputFrame(h, &f), SG_ERR_PARAM);
    SG_DestroyHandle(h);
    EXPECT_EQ(g_releases, 2);
}

// An H.265 clip with G.711 audio: walking the container frame by frame gives
// back every payload in order, with valid header sums, tails and data checks,
// and the video payloads joined are the elementary stream ffmpeg made.
TEST(DavStream, H265AndAudioWalkBack)
{
    const std::string fixture = hevcFixture();
    if (fixture.empty()) GTEST_SKIP() << "no ffmpeg fixture";
    const std::string es = readAll(fixture);
    auto frames = splitAnnexB(es, true);
    ASSERT_EQ(frames.size(), 25u);
    ASSERT_TRUE(frames[0].key);
    Sink sink;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_DAV, &p);
    std::string alaw(320, '\xD5');
    for (auto& fr : frames) {
        SGFrameInfo f = makeFrame(SG_FRAME_VIDEO, fr.data, fr.key ? 0 : 1, SG_ENC_H265);
        f.width = 320;
        f.height = 240;
        f.frame_rate = 25;
        f.scan_mode = 2;
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
        SGFrameInfo a = makeFrame(SG_FRAME_AUDIO, alaw, 0, SG_ENC_G711A);
        a.sample_rate = 8000;
        a.channels = 1;
        ASSERT_EQ(SG_InputFrame(h, &a), 0);
    }
    SG_DestroyHandle(h);

    const std::string& f = sink.file;
    std::string video;
    size_t pos = 0, videoCount = 0, audioCount = 0;
    // Each frame states its full length at offset 12 and again in its last 4 bytes; adding it to
    // pos leads to the next "QXAV".
    while (pos < f.size()) {
        ASSERT_EQ(f.substr(pos, 4), "QXAV");
        const uint32_t len = le32(f, pos + 12);
        // Stops the test before a wrong length can send the reads below past the end of the file.
        ASSERT_LE(pos + len, f.size());
        uint32_t sum = 0;
        for (int i = 0; i < 23; ++i) sum += static_cast<uint8_t>(f[pos + i]);
        EXPECT_EQ(static_cast<uint8_t>(f[pos + 23]), sum & 0xFF);
        const uint8_t ext = static_cast<uint8_t>(f[pos + 22]);
        EXPECT_EQ(f.substr(pos + len - 8, 4), "qxav");
        EXPECT_EQ(le32(f, pos + len - 4), len);
        // What remains after the header, the records and the tail. An audio frame here has 12
        // bytes of records and is 24 + 12 + 320 + 8 = 364 bytes long.
        const std::string payload = f.substr(pos + 24 + ext, len - 24 - ext - 8);
        // The data-check record is the last one here: 0x88, sum32, 0, 0, method 0.
        const size_t chk = pos + 24 + ext - 8;
        ASSERT_EQ(static_cast<uint8_t>(f[chk]), 0x88);
        EXPECT_EQ(le32(f, chk + 1), GetSum32(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
        const uint8_t type = static_cast<uint8_t>(f[pos + 4]);
        if (type == 0xF0) {
            EXPECT_EQ(payload, alaw);
            // Audio and video keep separate numbers, both starting at 1, so each count is raised
            // before it is compared.
            EXPECT_EQ(le32(f, pos + 8), ++audioCount);
        } else {
            EXPECT_EQ(type, frames[videoCount].key ? 0xFD : 0xFC);
            // 320x240 fits the 4-byte image record, which puts the 0x81 record at 24 + 4, with its
            // codec byte two further on.
            EXPECT_EQ(static_cast<uint8_t>(f[pos + 24 + 4 + 2]), 12);  // codec byte of 0x81
            EXPECT_EQ(le32(f, pos + 8), ++videoCount);
            video += payload;
        }
        pos += len;
    }
    EXPECT_EQ(videoCount, 25u);
    EXPECT_EQ(audioCount, 25u);
    // Holds only if the splitter keeps every byte of the stream and the packer neither drops nor
    // reorders a frame.
    EXPECT_EQ(video, es);
}
