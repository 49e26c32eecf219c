/*
 * Checks the stream parser's helpers against fixed numbers, published AES vectors and checksums
 * worked out in a Python process. Each test builds its own objects, so the tests share no state
 * and can run in any order. The window tests follow the cycle a caller keeps: Init once, JoinData
 * to add a block, GetData to take frames, SaveRemainData to carry the rest into the next JoinData.
 * They also pin what a caller relies on between those steps: a pointer handed out by GetData stays
 * readable while later runs are joined.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/streamparser/AVIStream.h"
#include "media/streamparser/ParserBuffers.h"
#include "media/streamparser/SPAes.h"
#include "media/streamparser/SPUtils.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::StreamParser;

namespace {

// Turns two digits at a time into one byte, so "00ff" gives 0x00, 0xFF. An odd last digit is
// dropped, and std::stoi throws where a pair does not start with a hex digit.
std::vector<unsigned char> hex(const std::string& h)
{
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// The snippet is placed between double quotes on the command line, so it has to use single quotes
// itself.
std::string python(const std::string& code)
{
    auto r = talvo::test::runCommand(talvo::test::python3() + " -c \"" + code + "\"");
    // print ends its output with a newline, which would make every comparison with std::to_string
    // fail.
    while (!r.output.empty() && (r.output.back() == '\n' || r.output.back() == '\r')) {
        r.output.pop_back();
    }
    return r.output;
}

}  // namespace

TEST(SPConvert, DateTimeUnpacksFieldsAndLargestYear)
{
    // The year is an offset from 2000 in the top six bits, followed by month (4 bits), day (5),
    // hour (5), minute (6) and second (6). Here 15 becomes 2015.
    const SP_DATE_TIME v = (15u << 26) | (2u << 22) | (5u << 17) | (5u << 12) | (56u << 6) | 59u;
    const SP_TIME t = CSPConvert::DateTimeToSPTime(v);
    EXPECT_EQ(t.year, 2015);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 5);
    EXPECT_EQ(t.hour, 5);
    EXPECT_EQ(t.minute, 56);
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.millisecond, 0);
    // With all bits set the six-bit year field holds 63, hence 2063. The other fields are then out
    // of range and are not looked at.
    EXPECT_EQ(CSPConvert::DateTimeToSPTime(0xFFFFFFFFu).year, 2063);
}

TEST(SPConvert, TimeStampIsLocalTime)
{
    // POSIX zone strings count westward, so "UTC-2" lies two hours east of UTC. Local midnight on
    // 1 January 1970 is 22:00 UTC the day before, which is -7200 seconds.
    talvo::test::ScopedTimeZone tz("UTC-2");
    SP_TIME t{1970, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(CSPConvert::SPTimeToTimeStamp(t), -7200);
}

TEST(SPConvert, SwapsAndWaveTags)
{
    EXPECT_EQ(CSPConvert::IntSwapBytes(0x11223344u), 0x44332211u);
    EXPECT_EQ(CSPConvert::ShortSwapBytes(0x1122), 0x2211);
    // The WAVE table: G.711 mu-law is 10 (the maker's container gives 22).
    const std::pair<int, int> table[] = {{1, 16}, {2, 13}, {6, 14}, {7, 10}, {0x14, 25}, {0x40, 11}, {0x44, 8},
                                         {0x55, 33}, {0xB0, 26}, {0x180, 26}, {0x4201, 15}, {0x50, 0}};
    // Tag 0x50 stands for the unmapped case, which gives 0. Tags 0xB0 and 0x180 share code 26, so
    // a tag cannot be recovered from its code.
    for (const auto& [tag, code] : table) {
        EXPECT_EQ(CSPConvert::WaveFormatToEncodeType(tag), code) << tag;
    }
    // The overload taking a name has its own results: "g711u" gives 14, although wave tag 7 gives
    // 10 above. Case and a trailing letter make no difference here, but three letters are too few.
    EXPECT_EQ(CSPConvert::WaveFormatToEncodeType("g711u", 5), 14);
    EXPECT_EQ(CSPConvert::WaveFormatToEncodeType("G711", 4), 14);
    EXPECT_EQ(CSPConvert::WaveFormatToEncodeType("G71", 3), 0);
    // The AVI reader's handler codes.
    EXPECT_EQ(CAVIStream::GetAudioEncodeType("g711", 4), 14);
    EXPECT_EQ(CAVIStream::GetAudioEncodeType("PCM ", 4), 0);
    EXPECT_EQ(CAVIStream::GetAudioEncodeType("G71", 3), 0);
    EXPECT_EQ(CAVIStream::GetAudioEncodeType(nullptr, 4), 0);
    EXPECT_EQ(CAVIStream::GetVideoEncodeType("h264", 4), CAVIStream::GetVideoEncodeType("H264", 4));
    // The comparison above would also hold if both spellings were unknown and gave 0, so a nonzero
    // code is required as well.
    EXPECT_NE(CAVIStream::GetVideoEncodeType("H264", 4), 0);
}

TEST(SPConvert, ParseUrlCases)
{
    URLInfo u;
    // The user ends at the first colon and the password runs to the last @, so "pa:s@s" may
    // contain both characters. The path comes back without its leading slash.
    ASSERT_TRUE(CSPConvert::ParseUrl("efs://user:pa:s@s@host:8080/dir/file.dav", u));
    EXPECT_EQ(u.user, "user");
    EXPECT_EQ(u.password, "pa:s@s");
    EXPECT_EQ(u.host, "host");
    EXPECT_EQ(u.port, 8080);
    EXPECT_EQ(u.path, "dir/file.dav");
    // An empty path is accepted as long as the slash after the port is there. The last string in
    // the list below lacks that slash and is refused.
    ASSERT_TRUE(CSPConvert::ParseUrl("efs://u:p@h:1/", u));
    EXPECT_EQ(u.path, "");
    // In order: empty user, empty password, empty host, empty port, an @ in the path, another
    // scheme, and no slash after the port.
    for (const char* bad : {"efs://:p@h:1/x", "efs://u:@h:1/x", "efs://u:p@:1/x", "efs://u:p@h:/x",
                            "efs://u:p@h:1/a@b", "http://u:p@h:1/x", "efs://u:p@h:1"}) {
        EXPECT_FALSE(CSPConvert::ParseUrl(bad, u)) << bad;
    }
    EXPECT_FALSE(CSPConvert::ParseUrl(nullptr, u));
}

TEST(SPMath, Log2AndRound)
{
    // The result is the number of bits needed to write the value, with 0 counted as one bit: 255
    // needs 8, 256 needs 9, and 29999 lies between 2^14 and 2^15 and needs 15.
    EXPECT_EQ(CSPMath::Log2(0), 1);
    EXPECT_EQ(CSPMath::Log2(1), 1);
    EXPECT_EQ(CSPMath::Log2(255), 8);
    EXPECT_EQ(CSPMath::Log2(256), 9);
    EXPECT_EQ(CSPMath::Log2(29999), 15);
    EXPECT_EQ(CSPMath::Round(2.5), 3);
    EXPECT_EQ(CSPMath::Round(2.49), 2);
    // Matches adding 0.5 and cutting toward zero: -2.7 + 0.5 = -2.2 gives -2, where std::round
    // would give -3.
    EXPECT_EQ(CSPMath::Round(-2.7), -2);
}

TEST(SPVerify, SumsAgainstIndependentComputation)
{
    const unsigned char five[] = {1, 0, 0, 0, 2};
    // The bytes are summed as little-endian 32-bit words with a short tail padded by zeros: 1 from
    // the first four bytes plus 2 from the fifth.
    EXPECT_EQ(CSPVerify::GetSum32(five, 5), 3u);
    const unsigned char one[] = {0x55};
    // Fewer than two bytes check as 0, as the container's writer stores it.
    EXPECT_EQ(CSPVerify::GetXor32(one, 1), 0u);
    const unsigned char two[] = {0x55, 0xFF};
    EXPECT_EQ(CSPVerify::GetXor32(two, 2), 0xAAu);
    EXPECT_EQ(CSPVerify::GetXor32(nullptr, 2), 0u);
    EXPECT_EQ(CSPVerify::GetSum8(five, 5), 3u);
    EXPECT_EQ(CSPVerify::GetSum8(five, 0), 0u);
    EXPECT_EQ(CSPVerify::GetCRC32(five, 0), 0u);

    std::vector<unsigned char> data(1000);
    for (size_t i = 0; i < data.size(); ++i) {
        // The same formula is written in Python in expr below, so both have to change together. As
        // 131 is odd, 256 steps in a row run through every byte value.
        data[i] = static_cast<unsigned char>((i * 131 + 7) & 0xFF);
    }
    const std::string expr = "bytes(((i*131+7)&255) for i in range(1000))";
    EXPECT_EQ(std::to_string(CSPVerify::GetCRC32(data.data(), 1000)),
              python("import zlib; print(zlib.crc32(" + expr + "))"));
    // 999 bytes leave a tail of three. Python appends one zero byte to get 250 whole words and
    // reduces the sum modulo 2^32, as unsigned 32-bit addition does.
    EXPECT_EQ(std::to_string(CSPVerify::GetSum32(data.data(), 999)),
              python("import struct; b=" + expr + "[:999]+bytes(1); print(sum(struct.unpack('<250I', b)) % 2**32)"));
}

TEST(SPBits, BitsFromBigEndianShort)
{
    // The three top bits set: stored big-endian as E0 00, loaded little-endian.
    const unsigned short loaded = 0x00E0;
    // Bit 0 is the top bit of the big-endian value E000, so the first three bits 111 read as 7 and
    // the first two as 3.
    EXPECT_EQ(CBitsOperate::GetBitsFromShort(loaded, 0, 3), 7);
    EXPECT_EQ(CBitsOperate::GetBitsFromShort(loaded, 0, 2), 3);
    EXPECT_EQ(CBitsOperate::GetBitsFromShort(loaded, 3, 16), 0);
    EXPECT_EQ(CBitsOperate::GetBitsFromShort(loaded, 5, 5), 0);
}

TEST(SPFrameHelper, PredictedFramesTakeKeyFrameFormat)
{
    CFrameHelper helper;
    SP_FRAME_INFO p{};
    p.nType = 1;
    p.nSubType = 1;
    p.nEncodeType = 4;
    p.nWidth = 99;
    // No key frame has been seen yet, so the remembered format is all zeros and replaces the 4 and
    // 99 set above.
    helper.fillPFrameByKeyFrameInfo(p);
    EXPECT_EQ(p.nEncodeType, 0);
    EXPECT_EQ(p.nWidth, 0);
    SP_FRAME_INFO key{};
    key.nType = 1;
    key.nSubType = 0;
    key.nEncodeType = 4;
    key.nFrameRate = 25;
    key.nWidth = 320;
    key.nHeight = 240;
    // A frame of type 1 and subtype 0 is remembered as the key frame. This call has to come before
    // the one for p, which then receives the remembered values.
    helper.fillPFrameByKeyFrameInfo(key);
    helper.fillPFrameByKeyFrameInfo(p);
    EXPECT_EQ(p.nEncodeType, 4);
    EXPECT_EQ(p.nFrameRate, 25);
    EXPECT_EQ(p.nWidth, 320);
    EXPECT_EQ(p.nHeight, 240);
}

// FIPS-197 appendix C vectors.
TEST(SPAesTest, Fips197Vectors)
{
    const auto plain = hex("00112233445566778899aabbccddeeff");
    const struct {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& c : cases) {
        CSPAes aes;
        const auto key = hex(c.key);
        // The key length is in bytes: 16, 24 and 32 for the three cases.
        ASSERT_TRUE(aes.SetKey(key.data(), static_cast<int>(key.size())));
        unsigned char out[16];
        unsigned outLength = 16;
        ASSERT_TRUE(aes.Encrypt(plain.data(), 16, out, &outLength));
        EXPECT_EQ(outLength, 16u);
        EXPECT_EQ(std::vector<unsigned char>(out, out + 16), hex(c.cipher)) << c.key;
        unsigned char back[16];
        // The length argument goes in as the room available and comes back as the bytes written,
        // so it is set again before each call.
        outLength = 16;
        ASSERT_TRUE(aes.Decrypt(out, 16, back, &outLength));
        EXPECT_EQ(std::vector<unsigned char>(back, back + 16), plain);
    }
}

TEST(SPAesTest, LengthsAndKeyRules)
{
    CSPAes aes;
    EXPECT_FALSE(aes.HaveKey());
    const auto key = hex("000102030405060708090a0b0c0d0e0f");
    ASSERT_TRUE(aes.SetKey(key.data(), 16));
    std::vector<unsigned char> in(40, 0x11), out(40, 0xEE);
    // 40 bytes hold two whole blocks and 8 bytes over, so 32 are written. The 0xEE filler shows
    // whether the tail was touched.
    unsigned outLength = 40;
    ASSERT_TRUE(aes.Encrypt(in.data(), 40, out.data(), &outLength));
    EXPECT_EQ(outLength, 32u);
    EXPECT_EQ(out[39], 0xEE);  // bytes after the last whole block untouched
    // Fewer than 16 bytes hold no whole block, which counts as success with nothing written.
    outLength = 16;
    EXPECT_TRUE(aes.Decrypt(in.data(), 15, out.data(), &outLength));
    EXPECT_EQ(outLength, 0u);
    // Room for 8 bytes cannot take a 16-byte block, so the call fails.
    outLength = 8;
    EXPECT_FALSE(aes.Encrypt(in.data(), 16, out.data(), &outLength));
    // A refused 17-byte key leaves the earlier key in force, while a refused 20-byte key drops it.
    // A caller therefore cannot tell from a failed SetKey alone whether a key is still set.
    std::vector<unsigned char> k17(17, 1), k20(20, 1);
    EXPECT_FALSE(aes.SetKey(k17.data(), 17));
    EXPECT_TRUE(aes.HaveKey());
    EXPECT_FALSE(aes.SetKey(k20.data(), 20));
    EXPECT_FALSE(aes.HaveKey());
    // Without a key whole blocks are refused, not transformed.
    outLength = 40;
    EXPECT_FALSE(aes.Encrypt(in.data(), 40, out.data(), &outLength));
    EXPECT_FALSE(aes.Decrypt(in.data(), 40, out.data(), &outLength));
    EXPECT_TRUE(aes.Decrypt(in.data(), 15, out.data(), &outLength));
    EXPECT_EQ(outLength, 0u);
}

TEST(SPBuffers, DynamicBufferGrowth)
{
    CDynamicBuffer b;
    std::vector<unsigned char> data(20000, 7);
    ASSERT_EQ(b.AppendBuffer(data.data(), 20000), 0);
    // 32768 is the smallest power of two that holds 20000 bytes.
    EXPECT_EQ(b.Capacity(), 32768u);
    EXPECT_EQ(b.Length(), 20000u);
    EXPECT_EQ(b.AppendBuffer(nullptr, 4), 6);
    EXPECT_EQ(b.AppendBuffer(data.data(), 0), 0);

    CDynamicBuffer big;
    ASSERT_EQ(big.Init(300000), 0);
    ASSERT_EQ(big.ReAlloc(), 0);
    // At this size the buffer grows by a fixed step, 300000 + 65536, and does not double.
    EXPECT_EQ(big.Capacity(), 365536u);
}

TEST(SPBuffers, LinkedBuffer)
{
    CLinkedBuffer list;
    const unsigned char bytes[] = {1, 2, 3};
    EXPECT_EQ(list.InsertBuffer(bytes, 0), nullptr);
    EXPECT_EQ(list.Count(), 0u);
    unsigned char* copy = list.InsertBuffer(bytes, 3);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, bytes, 3), 0);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(SPBuffers, LogicDataWindowAndSeam)
{
    CLogicData d;
    ASSERT_EQ(d.Init(), 0);
    unsigned char a[10], b[10];
    // Each byte's value equals its place in the stream across both blocks, so the values expected
    // below can be read as positions.
    for (int i = 0; i < 10; ++i) {
        a[i] = static_cast<unsigned char>(i);
        b[i] = static_cast<unsigned char>(10 + i);
    }
    ASSERT_EQ(d.JoinData(a, 10), 0);
    // The refused call must leave the window as it was, since the next call still keeps four bytes
    // from it.
    EXPECT_EQ(d.SaveRemainData(10), 6);  // pos == Size keeps nothing
    ASSERT_EQ(d.SaveRemainData(6), 0);   // keep 6..9
    ASSERT_EQ(d.JoinData(b, 10), 0);
    EXPECT_EQ(d.Size(), 14);
    // The window is now the four carried bytes 6..9 followed by the ten of b. Offset 4 is the
    // first new byte, and an offset at the end reads as 0.
    EXPECT_EQ(d.GetByte(0), 6);
    EXPECT_EQ(d.GetByte(4), 10);
    EXPECT_EQ(d.GetByte(14), 0);
    unsigned char* carry = d.GetData(0, 2);
    ASSERT_NE(carry, nullptr);
    // Two bytes come from the carry and four from the new block. To hand them out in one piece,
    // the four move over to the carry: the input falls from 10 to 6 while the window stays at 14.
    unsigned char* straddle = d.GetData(2, 6);  // 8, 9, 10, 11, 12, 13
    ASSERT_NE(straddle, nullptr);
    EXPECT_EQ(straddle[0], 8);
    EXPECT_EQ(straddle[5], 13);
    EXPECT_EQ(d.Size(), 14);
    EXPECT_EQ(d.InputLength(), 6);
    // The address taken before the join still holds the same bytes.
    EXPECT_EQ(carry[0], 6);
    EXPECT_EQ(carry[1], 7);
    unsigned char* again = d.GetData(2, 6);
    EXPECT_EQ(std::memcmp(again, straddle, 6), 0);
    // 10 + 5 passes the end of the 14-byte window, so no partial run is returned.
    EXPECT_EQ(d.GetData(10, 5), nullptr);
    EXPECT_EQ(d.GetData(-1, 1), nullptr);
}

// A call that brings no block keeps the carried bytes when asked to: a
// frame waiting for its end keeps its first part (dropped, it was lost).
TEST(SPBuffers, LogicDataKeepsTheCarryThroughACallWithoutABlock)
{
    CLogicData d;
    ASSERT_EQ(d.Init(), 0);
    unsigned char a[10], b[4];
    for (int i = 0; i < 10; ++i) a[i] = static_cast<unsigned char>(i);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(10 + i);
    ASSERT_EQ(d.JoinData(a, 10), 0);
    ASSERT_EQ(d.SaveRemainData(4), 0);  // keep 4..9
    // A null block of length 0 is accepted, and the window is then just the six carried bytes.
    ASSERT_EQ(d.JoinData(nullptr, 0), 0);
    EXPECT_EQ(d.Size(), 6);
    ASSERT_EQ(d.SaveRemainData(0), 0);  // nothing turned into a frame: keep it all
    ASSERT_EQ(d.JoinData(b, 4), 0);
    ASSERT_EQ(d.Size(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(d.GetByte(i), 4 + i) << i;
}

TEST(SPBuffers, LogicDataSeamJoinKeepsEarlierFramesValidWhenGrowing)
{
    // A carry buffer at its capacity must not move when a later run is joined.
    CLogicData d;
    ASSERT_EQ(d.Init(), 0);
    std::vector<unsigned char> first(16384, 0xAB);
    ASSERT_EQ(d.JoinData(first.data(), 16384), 0);
    ASSERT_EQ(d.SaveRemainData(0), 0);
    std::vector<unsigned char> second(100000, 0xCD);
    ASSERT_EQ(d.JoinData(second.data(), 100000), 0);
    unsigned char* early = d.GetData(0, 100);
    ASSERT_NE(early, nullptr);
    // The run takes 384 bytes from the carry and 89616 from the new block, so the carry has to
    // hold 106000 bytes.
    unsigned char* joined = d.GetData(16000, 90000);
    ASSERT_NE(joined, nullptr);
    // The address is compared, not just the content, as a moved buffer would still show the same
    // bytes at its new place.
    EXPECT_EQ(early, d.GetData(0, 100));
    EXPECT_EQ(early[0], 0xAB);
    EXPECT_EQ(joined[89999], 0xCD);
}

TEST(SPBuffers, KeyPositionsCountConsumedBytes)
{
    CLogicData d;
    ASSERT_EQ(d.Init(), 0);
    std::vector<unsigned char> block(200, 0);
    ASSERT_EQ(d.JoinData(block.data(), 100), 0);
    ASSERT_EQ(d.SaveRemainData(99), 0);  // one byte kept, 99 consumed
    ASSERT_EQ(d.JoinData(block.data(), 50), 0);
    ASSERT_EQ(d.SaveRemainData(50), 0);  // 50 consumed, one byte kept
    ASSERT_EQ(d.JoinData(block.data(), 10), 0);
    // Positions are given relative to the current window, payload first, then frame. GetKeyPos
    // adds the 99 + 50 bytes consumed before it, so 3 becomes 152 and 5 becomes 154.
    d.SetKeyPos(5, 3);
    long long payload = 0, frame = 0;
    d.GetKeyPos(payload, frame);
    EXPECT_EQ(frame, 149 + 3);
    EXPECT_EQ(payload, 149 + 5);
    unsigned char* remain = nullptr;
    int remainLength = -1;
    EXPECT_EQ(d.GetRemainData(&remain, nullptr), 6);
    EXPECT_EQ(d.GetRemainData(&remain, &remainLength), 0);
    // The window does hold one carried byte, but JoinData has run since the last SaveRemainData,
    // so no remainder is reported.
    EXPECT_EQ(remainLength, 0);
}

#include <atomic>

#include "media/streamparser/SPSystem.h"

namespace {
class CountingThread : public CSPThread {
public:
    // The thread has to end here, while loops and the overridden ThreadProc still exist. By the
    // time the base destructor runs, both are gone.
    ~CountingThread() override { CloseThread(); }
    std::atomic<int> loops{0};

protected:
    void ThreadProc() override
    {
        while (IsLooping()) {
            ++loops;
            sched_yield();
        }
    }
};
}  // namespace

TEST(SPSystemTest, ThreadStartsAndStopsAndLibrariesNeedSo)
{
    CountingThread t;
    ASSERT_TRUE(t.BeginThread());
    // Without this wait the thread could be closed before its first pass. There is no time limit,
    // so a thread that does not start hangs the test.
    while (t.loops.load() == 0) {
        sched_yield();
    }
    EXPECT_EQ(t.CloseThread(), 0);
    const int after = t.loops.load();
    EXPECT_EQ(t.loops.load(), after);
    // A second close also returns 0, which the destructor depends on when it closes again.
    EXPECT_EQ(t.CloseThread(), 0);

    char path[1024];
    CSPSystem::GetModulePath(nullptr, path, sizeof(path));
    // The path ends in a slash, so a file name can be appended directly.
    EXPECT_EQ(path[std::strlen(path) - 1], '/');
    EXPECT_EQ(CSPSystem::SFLoadLibrary("libm.so.6"), nullptr);  // not ending in .so
    EXPECT_EQ(CSPSystem::SFLoadLibrary(nullptr), nullptr);
    EXPECT_EQ(CSPSystem::Load("no-such-library.so"), nullptr);
    EXPECT_EQ(CSPSystem::GetProcAddress(nullptr, "x"), nullptr);
}

TEST(SPBuffers, KeepingTheWholeWindowMovesNothing)
{
    CLogicData d;
    ASSERT_EQ(d.Init(), 0);
    std::vector<unsigned char> a(5000), b(7000), c(3000);
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<unsigned char>(i);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 3);
    for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<unsigned char>(i * 7);
    ASSERT_EQ(d.JoinData(a.data(), 5000), 0);
    ASSERT_EQ(d.SaveRemainData(1000), 0);  // keep 4000 bytes
    ASSERT_EQ(d.JoinData(b.data(), 7000), 0);
    // 4000 carried bytes and the first 2000 of b are joined, which leaves 5000 bytes of b as
    // input.
    unsigned char* frame = d.GetData(0, 6000);  // straddles the seam
    ASSERT_NE(frame, nullptr);
    // Those 5000 bytes have to be added behind the joined run, giving 11000, without moving the
    // frame already handed out.
    ASSERT_EQ(d.SaveRemainData(0), 0);  // the whole window waits
    // The frame handed out in this call still reads the same bytes.
    EXPECT_EQ(frame[0], a[1000]);
    EXPECT_EQ(frame[3999], a[4999]);
    EXPECT_EQ(frame[4000], b[0]);
    EXPECT_EQ(frame[5999], b[1999]);
    unsigned char* remain = nullptr;
    int remainLength = 0;
    ASSERT_EQ(d.GetRemainData(&remain, &remainLength), 0);
    ASSERT_EQ(remainLength, 11000);
    EXPECT_EQ(remain[10999], b[6999]);
    ASSERT_EQ(d.JoinData(c.data(), 3000), 0);
    EXPECT_EQ(d.Size(), 14000);
    // The offsets lie on both sides of the two seams, at 4000 and 11000, and at both ends of the
    // window.
    for (int p : {0, 3999, 4000, 10999, 11000, 13999}) {
        const unsigned char expected = p < 4000 ? a[static_cast<size_t>(1000 + p)]
                                       : p < 11000 ? b[static_cast<size_t>(p - 4000)]
                                                   : c[static_cast<size_t>(p - 11000)];
        EXPECT_EQ(d.GetByte(p), expected) << p;
    }
    long long payload = 0, start = 0;
    d.SetKeyPos(0, 0);
    d.GetKeyPos(payload, start);
    // Only the first SaveRemainData consumed anything. Keeping from position 0 adds nothing to the
    // count.
    EXPECT_EQ(start, 1000);
}
