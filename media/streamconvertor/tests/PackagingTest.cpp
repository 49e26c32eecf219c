// Program-stream and transport-stream packaging, byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/streamconvertor/ByteWriter.h"
#include "media/streamconvertor/ConvToPS.h"
#include "media/streamconvertor/ConvToTS.h"

using namespace Talvo::StreamConvertor;

namespace {

using Bytes = std::vector<unsigned char>;

// Joins the 33 bits of a PTS or DTS from five bytes and skips the marker bits without checking
// them. For 3600, p[3] is 28 and p[4] >> 1 is 16: 28 * 128 + 16.
uint64_t readTimeStamp(const unsigned char* p)
{
    return (static_cast<uint64_t>((p[0] >> 1) & 0x07) << 30) | (static_cast<uint64_t>(p[1]) << 22) |
           (static_cast<uint64_t>(p[2] >> 1) << 15) | (static_cast<uint64_t>(p[3]) << 7) | (p[4] >> 1);
}

// Gives the 33-bit base in 90 kHz ticks; the marker bits and the extension are left out. For 3600,
// p[3] is 112 and p[4] >> 3 is 16: 112 * 32 + 16.
uint64_t readScr(const unsigned char* p)  // bytes 4.. of a pack header
{
    return (static_cast<uint64_t>((p[0] >> 3) & 0x07) << 30) | (static_cast<uint64_t>(p[0] & 0x03) << 28) |
           (static_cast<uint64_t>(p[1]) << 20) | (static_cast<uint64_t>(p[2] >> 3) << 15) |
           (static_cast<uint64_t>(p[2] & 0x03) << 13) | (static_cast<uint64_t>(p[3]) << 5) | (p[4] >> 3);
}

uint32_t be16(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0] << 8 | p[1]);
}

_CONV_FRAME_INFO video(int kind, int fps = 25, int encode = 2)
{
    _CONV_FRAME_INFO i{};
    i.frameKind = kind;
    // Only key frames carry a rate. Other kinds get 0, so a converter has to go on with the rate
    // of the last key frame.
    i.frameRate = kind == CONV_FRAME_KEY ? fps : 0;
    i.width = 352;
    i.height = 288;
    i.encodeType = encode;
    return i;
}

// Start-code units of `sizes` bytes each (4-byte start code included).
Bytes units(std::initializer_list<int> sizes)
{
    Bytes b;
    unsigned char v = 0x10;
    for (int n : sizes) {
        b.insert(b.end(), {0, 0, 0, 1});
        // The filler runs from v + 2 to v + 8, in the first unit 0x12 to 0x18. It holds no zeros,
        // so no start code can appear inside a unit, and the changing v lets a joined payload show
        // swapped units.
        for (int i = 4; i < n; ++i) b.push_back(static_cast<unsigned char>(v + (i % 7) + 2));
        ++v;
    }
    return b;
}

struct Pes {
    unsigned char id;
    size_t at;
    size_t length;  // whole packet
    bool pts;
    Bytes payload;
};

// Walks a program stream: pack headers, system headers, maps and PES.
std::vector<Pes> walkPs(const Bytes& s, std::vector<size_t>* packs = nullptr)
{
    std::vector<Pes> out;
    size_t i = 0;
    while (i + 6 <= s.size()) {
        EXPECT_TRUE(s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) << "at " << i;
        if (!(s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1)) break;
        const unsigned char id = s[i + 3];
        if (id == 0xBA) {
            if (packs) packs->push_back(i);
            // The low three bits of byte 13 count the stuffing bytes after the pack header: 0xF8
            // gives 14 bytes in all, 0xFA gives 16.
            i += 14 + (s[i + 13] & 0x07);
            continue;
        }
        // The length field counts what follows the first six bytes. System headers and maps have
        // the same form, so they are stepped over without a case of their own.
        const size_t len = 6 + be16(&s[i + 4]);
        if (id == 0xE0 || id == 0xC0) {
            // Byte 8 counts the optional header bytes, stuffing included, so the payload begins
            // after them and holds frame data alone.
            const size_t header = 9 + s[i + 8];
            out.push_back({id, i, len, (s[i + 7] & 0x80) != 0, Bytes(s.begin() + i + header, s.begin() + i + len)});
        }
        i += len;
    }
    // A length field that is too long or too short leaves the walk off the end of the stream, and
    // this catches it.
    EXPECT_EQ(i, s.size());
    return out;
}

}  // namespace

TEST(Crc, MpegTwoCheckValue)
{
    const char* text = "123456789";
    // The published check value of CRC-32/MPEG-2, which has no final XOR. For that reason a
    // section run through together with its own CRC gives 0, which the map and table tests rely
    // on.
    EXPECT_EQ(CRC_encode(reinterpret_cast<const uint8_t*>(text), 9), 0x0376E6E7u);
}

TEST(StdPs, FirstKeyFrameLayout)
{
    CConvToPS ps(SC_TYPE_PS);
    const Bytes frame = units({14});
    Bytes out(4096);
    int len = static_cast<int>(out.size());
    auto info = video(CONV_FRAME_KEY);
    ASSERT_EQ(ps.StreamConv(out.data(), len, const_cast<unsigned char*>(frame.data()), 14, &info), 0);
    // Pack header 14, stream map 36, system header 18, then a PES of 19 header bytes and the
    // 14-byte frame: 101 in all.
    ASSERT_EQ(len, 14 + 36 + 18 + 33);
    out.resize(static_cast<size_t>(len));
    // One frame at 25 fps is 90000 / 25 = 3600 ticks, and the clock has already moved one step
    // when the first frame is written.
    EXPECT_EQ(readScr(&out[4]), 3600u);
    EXPECT_EQ(out[13], 0xF8);
    // Stream map: true entry length and a CRC that checks.
    const unsigned char* map = &out[14];
    // The map is 36 bytes, less the six up to and including the length field. The entries start at
    // byte 12 and take 20, which puts the four CRC bytes at 32.
    EXPECT_EQ(be16(map + 4), 30u);
    EXPECT_EQ(be16(map + 10), 20u);
    EXPECT_EQ(map[12], 0x1B);
    EXPECT_EQ(map[26], 352 / 8);
    EXPECT_EQ(map[28], 0x04);
    EXPECT_EQ(CRC_encode(map, 36), 0u);
    EXPECT_EQ(out[14 + 36 + 3], 0xBB);
    const unsigned char* pes = &out[14 + 36 + 18];
    EXPECT_EQ(pes[3], 0xE0);
    // After the length field come three bytes of flags and header length, then two time stamps of
    // five bytes each: 13 before the payload.
    EXPECT_EQ(be16(pes + 4), 14u + 13u);
    EXPECT_EQ(pes[7], 0xC0);
    // The PTS runs one frame step ahead of the DTS: 63600 - 60000 = 3600.
    EXPECT_EQ(readTimeStamp(pes + 9), 63600u);
    EXPECT_EQ(readTimeStamp(pes + 14), 60000u);
    EXPECT_EQ(std::memcmp(pes + 19, frame.data(), 14), 0);

    // Later frames: PTS only, one clock step on.
    Bytes next(4096);
    len = static_cast<int>(next.size());
    auto p = video(CONV_FRAME_VIDEO);
    ASSERT_EQ(ps.StreamConv(next.data(), len, const_cast<unsigned char*>(frame.data()), 14, &p), 0);
    // Without tables the frame takes a 14-byte pack header, a PES header of 9 + 5 bytes for the
    // PTS alone, and the payload.
    EXPECT_EQ(len, 14 + 14 + 14);
    EXPECT_EQ(readScr(&next[4]), 7200u);
    EXPECT_EQ(next[14 + 7], 0x80);
    EXPECT_EQ(readTimeStamp(&next[14 + 9]), 67200u);
}

TEST(StdPs, LargeUnitsAreCutIntoPiecesThatFit)
{
    CConvToPS ps(SC_TYPE_PS);
    // 65536 is one more than a 16-bit length field can hold, and 70000 is well past it; the small
    // units on both sides show that neighbours are not merged.
    const Bytes frame = units({30, 70000, 65536, 200});
    Bytes out(1 << 20);
    int len = static_cast<int>(out.size());
    auto info = video(CONV_FRAME_KEY);
    ASSERT_EQ(ps.StreamConv(out.data(), len, const_cast<unsigned char*>(frame.data()),
                            static_cast<int>(frame.size()), &info), 0);
    out.resize(static_cast<size_t>(len));
    const auto pes = walkPs(out);
    Bytes joined;
    for (const Pes& p : pes) {
        EXPECT_LE(p.payload.size(), static_cast<size_t>(kPesPieceSize));
        EXPECT_TRUE(p.pts);
        joined.insert(joined.end(), p.payload.begin(), p.payload.end());
    }
    // One PES for 30 bytes, two each for 70000 and 65536, one for 200: six in all. Each piece
    // repeats the PTS, unlike in the GDPS and GAYS forms.
    EXPECT_EQ(pes.size(), 1u + 2u + 2u + 1u);
    EXPECT_EQ(joined, frame);
}

TEST(StdPs, ZeroFrameRateKeepsTheClocks)
{
    CConvToPS ps(SC_TYPE_PS);
    const Bytes frame = units({20});
    Bytes out(4096);
    int len = static_cast<int>(out.size());
    // A key frame with rate 0 must not lead to a division by zero; the step becomes 0.
    auto info = video(CONV_FRAME_KEY, 0);
    ASSERT_EQ(ps.StreamConv(out.data(), len, const_cast<unsigned char*>(frame.data()), 20, &info), 0);
    EXPECT_EQ(readScr(&out[4]), 0u);
    const unsigned char* map = &out[14];
    EXPECT_EQ(be16(map + 20) << 16 | be16(map + 22), 0u);
    const auto* ps0 = static_cast<CStdPSPackaging*>(ps.Packaging());
    // These are the starting values. At 25 fps the first frame would have moved them by 3600, to
    // 63600 and 60000.
    EXPECT_EQ(ps0->Pts(), 60000u);
    EXPECT_EQ(ps0->Dts(), 56400u);
}

TEST(StdPs, OutputThatDoesNotFitFailsTheFrame)
{
    CConvToPS ps(SC_TYPE_PS);
    const Bytes frame = units({5000});
    Bytes out(4096);
    int len = static_cast<int>(out.size());
    auto info = video(CONV_FRAME_KEY);
    // The frame alone is longer than the 4096 bytes of output. The length must come back as 0, so
    // that a caller does not pass on a half-written frame.
    EXPECT_EQ(ps.StreamConv(out.data(), len, const_cast<unsigned char*>(frame.data()), 5000, &info), -1);
    EXPECT_EQ(len, 0);
    auto bad = video(7);
    // The failed call left the length at 0, so the capacity has to be set again before each
    // further call.
    len = 4096;
    EXPECT_EQ(ps.StreamConv(out.data(), len, const_cast<unsigned char*>(frame.data()), 10, &bad), -1);
    // The key frame description is a valid one here, so the failure comes from the type given to
    // the constructor.
    CConvToPS none(SC_TYPE_TS);
    len = 4096;
    EXPECT_EQ(none.StreamConv(out.data(), len, const_cast<unsigned char*>(frame.data()), 10, &info), -1);
}

TEST(GdpsPs, PFrameWithTwoUnitsHasAlignedPesAndOnePts)
{
    CConvToPS ps(SC_TYPE_GDPS);
    // The sizes make stuffing necessary: 14 + 21 is 35 and 9 + 38 is 47, neither a multiple of
    // four.
    const Bytes frame = units({21, 38});
    Bytes out(4096);
    int len = static_cast<int>(out.size());
    auto info = video(CONV_FRAME_VIDEO);
    ASSERT_EQ(ps.StreamConv(out.data(), len, const_cast<unsigned char*>(frame.data()),
                            static_cast<int>(frame.size()), &info), 0);
    out.resize(static_cast<size_t>(len));
    EXPECT_EQ(out[13], 0xFA);
    std::vector<size_t> packs;
    const auto pes = walkPs(out, &packs);
    ASSERT_EQ(packs.size(), 1u);
    // The pack header ends with two stuffing bytes, so the first PES starts at 16. In the key
    // frame below the map starts there too.
    EXPECT_EQ(pes[0].at, 16u);
    ASSERT_EQ(pes.size(), 2u);
    for (const Pes& p : pes) EXPECT_EQ(p.length % 4, 0u);
    EXPECT_TRUE(pes[0].pts);
    EXPECT_FALSE(pes[1].pts);
    Bytes joined = pes[0].payload;
    joined.insert(joined.end(), pes[1].payload.begin(), pes[1].payload.end());
    // Stuffing sits in the PES headers, so the payloads join back.
    EXPECT_EQ(joined, frame);
    // The GDPS map keeps its own bytes: entry length 24, CRC field 0.
    Bytes key(4096);
    len = static_cast<int>(key.size());
    auto k = video(CONV_FRAME_KEY);
    ASSERT_EQ(ps.StreamConv(key.data(), len, const_cast<unsigned char*>(frame.data()),
                            static_cast<int>(frame.size()), &k), 0);
    EXPECT_EQ(be16(&key[16 + 10]), 24u);
    EXPECT_EQ(key[16 + 28], 0x90);
    // The OR of both halves is 0 only when all four CRC bytes are 0.
    EXPECT_EQ(be16(&key[16 + 32]) | be16(&key[16 + 34]), 0u);
}

TEST(GaysPs, LargeKeyFrameHasHeadersOnlyInFront)
{
    CConvToPS ps(SC_TYPE_GAYS);
    // The frame has no start codes, so it is cut by size alone.
    Bytes frame(150000, 0x55);
    Bytes out(1 << 20);
    int len = static_cast<int>(out.size());
    auto info = video(CONV_FRAME_KEY);
    ASSERT_EQ(ps.StreamConv(out.data(), len, frame.data(), 150000, &info), 0);
    out.resize(static_cast<size_t>(len));
    std::vector<size_t> packs;
    const auto pes = walkPs(out, &packs);
    ASSERT_EQ(pes.size(), 3u);
    EXPECT_EQ(packs.size(), 1u);
    EXPECT_EQ(pes[0].payload.size(), 61440u);
    EXPECT_EQ(pes[1].payload.size(), 61440u);
    // What is left after two full pieces: 150000 - 2 * 61440 = 27120.
    EXPECT_EQ(pes[2].payload.size(), 27120u);
    EXPECT_TRUE(pes[0].pts);
    EXPECT_FALSE(pes[1].pts);
    EXPECT_FALSE(pes[2].pts);
    // The three PES headers take 14 bytes each, although only the first has a PTS.
    EXPECT_EQ(len, 14 + 18 + 36 + 3 * 14 + 150000);
    // The clock: 0 first, then 40 ms per frame at 25 fps.
    EXPECT_EQ(static_cast<CGAYSPackaging*>(ps.Packaging())->Scr(), 0u);
    Bytes next(1 << 20);
    len = static_cast<int>(next.size());
    auto p = video(CONV_FRAME_VIDEO);
    ASSERT_EQ(ps.StreamConv(next.data(), len, frame.data(), 100, &p), 0);
    EXPECT_EQ(static_cast<CGAYSPackaging*>(ps.Packaging())->Scr(), 3600u);
}

// ------------------------------------------------------------------------ TS

namespace {

// One 188-byte packet taken apart. afLength stays 0 without an adaptation field, and pcrBase has a
// meaning only when pcr is set.
struct TsPacket {
    uint16_t pid;
    bool start;
    int cc;
    int afLength;
    bool pcr;
    uint64_t pcrBase;
    Bytes payload;
};

std::vector<TsPacket> walkTs(const Bytes& s)
{
    std::vector<TsPacket> out;
    EXPECT_EQ(s.size() % 188, 0u);
    for (size_t i = 0; i + 188 <= s.size(); i += 188) {
        const unsigned char* p = &s[i];
        EXPECT_EQ(p[0], 0x47);
        TsPacket t{};
        t.pid = static_cast<uint16_t>((p[1] & 0x1F) << 8 | p[2]);
        t.start = (p[1] & 0x40) != 0;
        t.cc = p[3] & 0x0F;
        size_t at = 4;
        if (p[3] & 0x20) {
            t.afLength = p[4];
            // With an adaptation field of length 0 there is no flags byte, and p[5] already
            // belongs to the payload.
            t.pcr = t.afLength > 0 && (p[5] & 0x10) != 0;
            if (t.pcr) {
                // The 33-bit base fills four bytes and the top bit of the fifth. For 3600, p[8] is
                // 7 and p[9] is 8: 7 * 512 + 8 * 2.
                t.pcrBase = (static_cast<uint64_t>(p[6]) << 25) | (static_cast<uint64_t>(p[7]) << 17) |
                            (static_cast<uint64_t>(p[8]) << 9) | (static_cast<uint64_t>(p[9]) << 1) | (p[10] >> 7);
            }
            at = 5 + static_cast<size_t>(t.afLength);
        }
        t.payload.assign(p + at, p + 188);
        out.push_back(t);
    }
    return out;
}

// Converts one frame and cuts out to the length reported, so a failed frame shows as an empty
// buffer. Capacity 0 stands for 1 MiB. The caller keeps ts between calls, because clocks and
// counters carry on from frame to frame.
int convert(CConvToTS& ts, int kind, const Bytes& frame, Bytes& out, int fps = 25, int encode = 2, int capacity = 0)
{
    out.assign(capacity > 0 ? static_cast<size_t>(capacity) : 1u << 20, 0);
    int len = static_cast<int>(out.size());
    _CONV_FRAME_INFO info = video(kind, fps, encode);
    if (kind == CONV_FRAME_AUDIO) {
        // Audio replaces the video coding given by the caller, so a converter has to remember the
        // coding of the video itself.
        info.encodeType = 16;
        info.sampleRate = 16000;
        info.bitsPerSample = 16;
        info.channels = 1;
    }
    const int r = ts.StreamConv(out.data(), len, const_cast<unsigned char*>(frame.data()),
                                static_cast<int>(frame.size()), &info);
    out.resize(static_cast<size_t>(len));
    return r;
}

}  // namespace

TEST(Ts, NothingBeforeTheFirstKeyFrame)
{
    CConvToTS ts;
    Bytes out;
    EXPECT_EQ(convert(ts, CONV_FRAME_AUDIO, Bytes(640, 0), out), -1);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(convert(ts, CONV_FRAME_VIDEO, units({40}), out), -1);
    // An unknown kind has its own result, -2, even while the converter still waits for a key
    // frame.
    EXPECT_EQ(convert(ts, 9, units({40}), out), -2);
}

TEST(Ts, FirstKeyFrameCarriesTablesAndTimes)
{
    CConvToTS ts;
    Bytes out;
    const Bytes frame = units({1000});
    ASSERT_EQ(convert(ts, CONV_FRAME_KEY, frame, out), 0);
    const auto packets = walkTs(out);
    ASSERT_GE(packets.size(), 3u);
    EXPECT_EQ(packets[0].pid, kPidPat);
    EXPECT_EQ(packets[1].pid, kPidPmt);
    // Table sections check with their CRC.
    EXPECT_EQ(CRC_encode(&packets[0].payload[1], 16), 0u);
    EXPECT_EQ(CRC_encode(&packets[1].payload[1], 26), 0u);
    EXPECT_EQ(packets[1].payload[1 + 12], 0x1B);
    const size_t pesLen = 19 + 6 + frame.size();
    // The first packet holds 176 bytes: 188 less 4 of header and 8 of adaptation field with the
    // PCR. The rest is rounded up by 182. Here pesLen is 1025, so 849 bytes need five more
    // packets, eight in all.
    EXPECT_EQ(packets.size(), 2u + 1u + (pesLen - 176 + 181) / 182);
    EXPECT_TRUE(packets[2].start);
    EXPECT_TRUE(packets[2].pcr);
    EXPECT_EQ(packets[2].pcrBase, 3600u);
    const Bytes& pes = packets[2].payload;
    EXPECT_EQ(readTimeStamp(&pes[9]), 3600u);
    EXPECT_EQ(readTimeStamp(&pes[14]), 3600u);
    // An access unit delimiter of six bytes is put in front of the frame, the 6 in pesLen above.
    EXPECT_EQ(std::memcmp(&pes[19], "\x00\x00\x00\x01\x09\xF0", 6), 0);
    EXPECT_EQ(ts.Clock(), 3600);
}

TEST(Ts, VideoClockDoesNotDrift)
{
    CConvToTS ts;
    Bytes out;
    ASSERT_EQ(convert(ts, CONV_FRAME_KEY, units({50}), out, 30), 0);
    EXPECT_EQ(ts.Clock(), 3000);
    for (int i = 1; i < 30; ++i) ASSERT_EQ(convert(ts, CONV_FRAME_VIDEO, units({50}), out, 30), 0);
    // Whole milliseconds would give 33 * 90 = 2970 ticks a frame and 89100 after 30; exact steps
    // are 3000.
    EXPECT_EQ(ts.Clock(), 90000);  // one second exactly, not 89100
}

TEST(Ts, PesThatFillsTheFirstPacketHasNoStuffing)
{
    // The 25 bytes on top of the frame are the 19-byte PES header and the 6-byte delimiter.
    for (int payload : {151, 150}) {  // PES of 176 and 175 bytes
        CConvToTS ts;
        Bytes out;
        Bytes frame(static_cast<size_t>(payload), 0x33);
        ASSERT_EQ(convert(ts, CONV_FRAME_KEY, frame, out), 0);
        const auto packets = walkTs(out);
        ASSERT_EQ(packets.size(), 3u);
        // Length 7 is the flags byte and six PCR bytes. A PES one byte short of the packet adds
        // one stuffing byte, giving 8.
        EXPECT_EQ(packets[2].afLength, payload == 151 ? 7 : 8);
        EXPECT_EQ(packets[2].payload.size(), static_cast<size_t>(payload + 25));
    }
}

TEST(Ts, TablesEveryTenthPesWithTheirOwnCounters)
{
    CConvToTS ts;
    Bytes out;
    std::vector<int> patCc;
    int videoCc = -1;
    for (int i = 0; i < 21; ++i) {
        ASSERT_EQ(convert(ts, i == 0 ? CONV_FRAME_KEY : CONV_FRAME_VIDEO, units({100}), out), 0);
        const auto packets = walkTs(out);
        const bool tables = packets[0].pid == kPidPat;
        EXPECT_EQ(tables, i % 10 == 0) << i;
        if (tables) patCc.push_back(packets[0].cc);
        for (const auto& p : packets) {
            if (p.pid != kPidVideo) continue;
            if (videoCc >= 0) {
                // The video counter runs on across frames and tables, modulo 16. With 21 frames it
                // passes the wrap from 15 to 0 at least once.
                EXPECT_EQ(p.cc, (videoCc + 1) & 15);
            }
            videoCc = p.cc;
        }
    }
    EXPECT_EQ(patCc, (std::vector<int>{0, 0, 0}));  // the tables keep counter 0
}

TEST(Ts, TablesBeforeAudioNameTheVideoCoding)
{
    CConvToTS ts;
    Bytes out;
    ASSERT_EQ(convert(ts, CONV_FRAME_KEY, Bytes(100, 0x44), out, 25, 1), 0);  // MPEG-4
    // 16 kHz PCM: enough for a Layer II frame (1152 samples) and more.
    std::vector<int16_t> pcm(2400, 1000);
    const Bytes audio(reinterpret_cast<unsigned char*>(pcm.data()), reinterpret_cast<unsigned char*>(pcm.data()) + 4800);
    ASSERT_EQ(convert(ts, CONV_FRAME_AUDIO, audio, out), 0);
    const auto packets = walkTs(out);
    ASSERT_GE(packets.size(), 3u);
    ASSERT_EQ(packets[1].pid, kPidPmt);
    // The tables are repeated because audio follows, and must still name the MPEG-4 of the key
    // frame rather than the coding in the audio description.
    EXPECT_EQ(packets[1].payload[1 + 12], 0x10);
    EXPECT_EQ(packets[1].cc, 0);  // the second PMT keeps counter 0 too
    EXPECT_EQ(packets[2].pid, kPidAudio);
    EXPECT_EQ(packets[2].payload[3], 0xBD);
    // Audio time starts at the video time.
    EXPECT_EQ(readTimeStamp(&packets[2].payload[9]), 3600u);
}

TEST(Ts, LongH264FrameGetsOpenPesLengthAndDelimiter)
{
    CConvToTS ts;
    Bytes out;
    ASSERT_EQ(convert(ts, CONV_FRAME_KEY, Bytes(70000, 0x21), out), 0);
    const auto packets = walkTs(out);
    // More than 65535 bytes do not fit the 16-bit field, and a transport stream allows 0 there for
    // video, meaning an open length.
    EXPECT_EQ(be16(&packets[2].payload[4]), 0u);
    // Index 23 is the 19-byte PES header plus the four bytes of start code: the NAL type of the
    // delimiter.
    EXPECT_EQ(packets[2].payload[23], 0x09);
}

TEST(Ts, OutputThatDoesNotFitFailsTheFrame)
{
    CConvToTS ts;
    Bytes out;
    EXPECT_EQ(convert(ts, CONV_FRAME_KEY, Bytes(5000, 0x21), out, 25, 2, 2000), -1);
    EXPECT_TRUE(out.empty());
}
