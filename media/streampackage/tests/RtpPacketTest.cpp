/*
 * Tests the RTP packer through the SG_ handle functions and through CRtpPacket itself. Each test
 * builds frames with makeFrame, feeds them in and reads back what the Sink collected, one piece
 * per accepted frame; parseUnits then splits a piece into its RTP packets for checking. Sequence
 * numbers and timestamps run on inside a packer from frame to frame, so the order of sends within
 * a test decides the expected values. The last test sends a whole H.264 clip over loopback UDP and
 * lets ffmpeg judge the result.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "base/Memory/Packet.h"
#include "media/streampackage/RtpPacket.h"
#include "media/streampackage/StreamPackage.h"
#include "media/streampackage/tests/PackTestUtil.h"

using namespace packtest;
using namespace Talvo::StreamPackage;

namespace {

struct Rtp {
    // Top bit of the second header byte; the tests expect it on the last packet of a frame and on
    // no other.
    bool marker;
    uint8_t pt;
    uint16_t seq;
    uint32_t ts;
    uint32_t ssrc;
    // Still holds the zero bytes that fill it up to whole 32-bit words, so 5 bytes of extension
    // data show up here as 8.
    std::string ext;  // extension payload (with padding)
    std::string payload;
    // Counts prefix, length field and packet together, because max_packet limits that sum and not
    // the RTP packet alone.
    size_t unitSize;
    std::string raw;  // the RTP packet as it followed the length
};

// Splits delivered bytes into RTP packets (prefix, 2-byte length, packet).
std::vector<Rtp> parseUnits(const std::string& s, size_t prefix = 0, std::string* prefixSeen = nullptr)
{
    // Walks the units by their own length fields, so a wrong length in one unit shifts everything
    // read after it. A non-null prefixSeen ends up with the last unit's prefix, since each round
    // overwrites it.
    std::vector<Rtp> out;
    size_t p = 0;
    while (p + prefix + 2 <= s.size()) {
        if (prefixSeen) *prefixSeen = s.substr(p, prefix);
        p += prefix;
        const size_t len = be16(s, p);
        p += 2;
        // substr clips at the end of the input, so a length that runs past it gives a shortened
        // packet; p then lies beyond the end and the loop stops.
        const std::string pkt = s.substr(p, len);
        Rtp r{};
        r.marker = (static_cast<uint8_t>(pkt[1]) & 0x80) != 0;
        r.pt = static_cast<uint8_t>(pkt[1]) & 0x7F;
        r.seq = static_cast<uint16_t>(be16(pkt, 2));
        r.ts = be32(pkt, 4);
        r.ssrc = be32(pkt, 8);
        // The fixed RTP header is 12 bytes. No contributing-source entries are expected, so the
        // payload or the extension starts right there.
        size_t h = 12;
        if (static_cast<uint8_t>(pkt[0]) & 0x10) {
            // The extension opens with a 2-byte profile at 12 and a 2-byte word count at 14; its
            // data starts at 16. With two words the payload begins at 16 + 8 = 24.
            const size_t words = be16(pkt, 14);
            r.ext = pkt.substr(16, 4 * words);
            h = 16 + 4 * words;
        }
        r.payload = pkt.substr(h);
        r.unitSize = prefix + 2 + len;
        r.raw = pkt;
        out.push_back(r);
        p += len;
    }
    return out;
}

// Gives each test its own packer and sink, so sequence numbers start afresh. The header step comes
// before the first frame, and a failed assertion in SetUp keeps the test body from running.
struct RtpFixture : ::testing::Test {
    Sink sink;
    SGCreateParam param{};
    SG_HANDLE h = nullptr;
    void SetUp() override
    {
        param = sink.param();
        h = SG_CreateHandle(SG_PACKET_RTP, &param);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(SG_CreateHeader(h), 0);
    }
    void TearDown() override { SG_DestroyHandle(h); }
    // Feeds one frame, checks the return code and returns only the packets this call delivered.
    // The result is empty when nothing arrived, so callers that index [0] rely on the frame having
    // been accepted.
    std::vector<Rtp> send(SGFrameInfo f, int expect = 0)
    {
        const size_t before = sink.pieces.size();
        EXPECT_EQ(SG_InputFrame(h, &f), expect);
        // Comparing with the count from before the call keeps a refused frame from being read as
        // the previous frame's piece.
        if (sink.pieces.size() == before) return {};
        EXPECT_EQ(sink.pieces.size(), before + 1);  // one delivery per frame
        EXPECT_EQ(sink.pieces.back().mode, 1u);
        EXPECT_EQ(sink.pieces.back().offset, 0u);
        return parseUnits(sink.pieces.back().bytes);
    }
};

}  // namespace

// Pins the default limit and the plain cutting of frames that are not H.264, including the case
// where the data ends exactly at a packet's edge.
TEST_F(RtpFixture, WholeFrameCuttingAndDefaults)
{
    SGRtpPackageParam rp{};
    unsigned sz = sizeof rp;
    ASSERT_EQ(SG_GetParam(h, 0, &rp, &sz), 0);
    EXPECT_EQ(rp.max_packet, 1000u);
    EXPECT_EQ(sz, 64u);

    std::string mj(2500, 'm');
    auto pk = send(makeFrame(SG_FRAME_VIDEO, mj, 0, SG_ENC_MJPEG));
    ASSERT_EQ(pk.size(), 3u);
    // Of 1,000 bytes per unit, 2 go to the length and 12 to the RTP header, which leaves 986. So
    // 2,500 bytes split into 986 + 986 + 528.
    EXPECT_EQ(pk[0].payload.size(), 986u);
    EXPECT_EQ(pk[1].payload.size(), 986u);
    EXPECT_EQ(pk[2].payload.size(), 528u);
    EXPECT_EQ(pk[0].unitSize, 1000u);
    EXPECT_FALSE(pk[0].marker);
    EXPECT_FALSE(pk[1].marker);
    EXPECT_TRUE(pk[2].marker);
    EXPECT_EQ(pk[0].seq, 1);
    EXPECT_EQ(pk[2].seq, 3);
    EXPECT_EQ(pk[0].ts, 0u);
    EXPECT_EQ(pk[0].payload + pk[1].payload + pk[2].payload, mj);

    std::string a(974, 'a');
    pk = send(makeFrame(SG_FRAME_AUDIO, a, 0, SG_ENC_G711A));
    ASSERT_EQ(pk.size(), 1u);
    EXPECT_TRUE(pk[0].marker);
    // Exactly one full payload: the packer follows it with an empty packet that carries the
    // marker, so the full one goes out without it.
    std::string b(986, 'b');
    pk = send(makeFrame(SG_FRAME_AUDIO, b, 0, SG_ENC_G711A));
    ASSERT_EQ(pk.size(), 2u);
    EXPECT_FALSE(pk[0].marker);
    EXPECT_EQ(pk[0].payload.size(), 986u);
    EXPECT_TRUE(pk[1].marker);
    EXPECT_TRUE(pk[1].payload.empty());
    // The video frame used 1 to 3, the 974-byte audio frame 4, and this frame 5 and 6: audio and
    // video share one sequence.
    EXPECT_EQ(pk[1].seq, 6);
}

// NAL units that fit travel whole in their own packet without the start code, be it 3 or 4 bytes
// long; a larger one is cut into FU-A fragments.
TEST_F(RtpFixture, H264SingleNalAndFuA)
{
    std::string sps(20, '\x11'), pps(4, '\x22'), slice(3000, '\x33');
    sps[0] = 0x67;
    pps[0] = 0x68;
    slice[0] = 0x65;
    const std::string frame = std::string("\0\0\0\1", 4) + sps + std::string("\0\0\1", 3) + pps +
                              std::string("\0\0\0\1", 4) + slice;
    auto pk = send(makeFrame(SG_FRAME_VIDEO, frame, 0, SG_ENC_H264));
    // Two small units plus four fragments: the slice has 2,999 bytes after its NAL header, and
    // each fragment holds at most 986 - 2 = 984, so 3 * 984 = 2,952 leaves 47 for a fourth.
    ASSERT_EQ(pk.size(), 6u);
    EXPECT_EQ(pk[0].payload, sps);
    EXPECT_EQ(pk[1].payload, pps);
    std::string body;
    for (size_t i = 2; i < 6; ++i) {
        // The FU indicator keeps the top three bits of the NAL header and takes type 28: 0x60 |
        // 0x1C = 0x7C. The original type, 5, moves to the low bits of the second byte.
        EXPECT_EQ(static_cast<uint8_t>(pk[i].payload[0]), (0x65 & 0xE0) | 28);
        const uint8_t fuh = static_cast<uint8_t>(pk[i].payload[1]);
        EXPECT_EQ(fuh & 0x1F, 5);
        // 0x80 flags the first fragment and 0x40 the last; the marker goes with the last one
        // because the slice also ends the frame.
        EXPECT_EQ((fuh & 0x80) != 0, i == 2);
        EXPECT_EQ((fuh & 0x40) != 0, i == 5);
        EXPECT_EQ(pk[i].marker, i == 5);
        EXPECT_LE(pk[i].unitSize, 1000u);
        body += pk[i].payload.substr(2);
    }
    EXPECT_FALSE(pk[0].marker);
    // The slice's own header byte is not repeated in the fragments, as a receiver rebuilds it from
    // the two FU bytes; hence the comparison from byte 1.
    EXPECT_EQ(body, slice.substr(1));
}

// Start codes back to back (and one at the frame's end) hold no NAL unit:
// every packet carries a unit with its header, the marker on the last one.
TEST_F(RtpFixture, StartCodesWithoutAUnitBetweenThemSendNothing)
{
    const std::string sc4("\0\0\0\1", 4);
    std::string sps(8, '\x11'), slice(40, '\x33');
    sps[0] = 0x67;
    slice[0] = 0x65;
    const std::string frame = sc4 + sc4 + sps + sc4 + slice + sc4;
    auto pk = send(makeFrame(SG_FRAME_VIDEO, frame, 0, SG_ENC_H264));
    ASSERT_EQ(pk.size(), 2u);
    EXPECT_EQ(pk[0].payload, sps);
    EXPECT_EQ(pk[1].payload, slice);
    EXPECT_FALSE(pk[0].marker);
    EXPECT_TRUE(pk[1].marker);
}

TEST_F(RtpFixture, TimestampsAdvanceByClock)
{
    std::string d(10, 'x');
    SGRtpPackageParam rp{};
    unsigned sz = sizeof rp;
    SG_GetParam(h, 0, &rp, &sz);
    // rp was filled by SG_GetParam, so the fields not set here go back unchanged. A clock of 8,000
    // makes 8 ticks per millisecond, hence 40 * 8 = 320 for the audio frames below.
    rp.audio_clock = 8000;
    rp.payload_type = 96;
    ASSERT_EQ(SG_SetParam(h, 0, &rp, sizeof rp), 0);
    std::vector<uint32_t> ts;
    for (uint32_t ms : {1000u, 1040u, 1080u}) {
        SGFrameInfo f = makeFrame(SG_FRAME_VIDEO, d, 1, SG_ENC_MJPEG);
        f.timestamp = ms;
        auto pk = send(f);
        ts.push_back(pk[0].ts);
        EXPECT_EQ(pk[0].pt, 96);
    }
    // The first two frames share one timestamp; then 3,600 per 40 ms.
    EXPECT_EQ(ts, (std::vector<uint32_t>{rp.initial_timestamp, rp.initial_timestamp, rp.initial_timestamp + 3600}));
    SGFrameInfo a = makeFrame(SG_FRAME_AUDIO, d, 0, SG_ENC_G711A);
    a.timestamp = 1120;
    const uint32_t t0 = send(a)[0].ts;
    a.timestamp = 1160;
    const uint32_t t1 = send(a)[0].ts;
    EXPECT_EQ(t1 - t0, 320u);
    // Timestamps wrap as 16-bit milliseconds.
    SGFrameInfo v = makeFrame(SG_FRAME_VIDEO, d, 1, SG_ENC_MJPEG);
    v.timestamp = 65530;
    send(v);
    v.timestamp = 65530 + 40;  // 16-bit wrap of the caller's clock
    // Taken as 16 bits, 65,570 is 34 and 65,610 is 74: still 40 ms apart, which at 90 ticks per
    // millisecond gives 3,600.
    const uint32_t w0 = send(v)[0].ts;
    v.timestamp = 65530 + 80;
    EXPECT_EQ(send(v)[0].ts - w0, 3600u);
}

// No audio_clock is set here, so 80 ms of caller time leave the third frame's timestamp at its
// starting value of 0.
TEST(RtpPacketAudio, WithoutAClockAudioStaysPut)
{
    Sink sink;
    SGCreateParam p = sink.param();
    CRtpPacket packer(&p);
    std::string d(10, 'x');
    SGFrameInfo a = makeFrame(SG_FRAME_AUDIO, d, 0, SG_ENC_G711A);
    for (uint32_t ms : {0u, 40u, 80u}) {
        a.timestamp = ms;
        ASSERT_EQ(packer.InputData(&a, 0u), 0);
    }
    EXPECT_EQ(parseUnits(sink.pieces[2].bytes)[0].ts, 0u);
}

TEST_F(RtpFixture, ParameterExchange)
{
    SGRtpPackageParam rp{};
    rp.size = 64;
    rp.sequence = 100;
    rp.ssrc = 0x11223344;
    rp.initial_timestamp = 5000;
    // A size of 32 is refused although the structure itself is well filled; the full 64 bytes are
    // accepted on the next line.
    EXPECT_EQ(SG_SetParam(h, 0, &rp, 32), SG_ERR_PARAM);
    ASSERT_EQ(SG_SetParam(h, 0, &rp, 64), 0);
    SGRtpPackageParam got{};
    unsigned sz = 64;
    ASSERT_EQ(SG_GetParam(h, 0, &got, &sz), 0);
    // What is kept is the last number used, not the next: setting 100 reads back as 99, and the
    // first packet then goes out as 100.
    EXPECT_EQ(got.sequence, 99u);
    EXPECT_EQ(got.ssrc, 0x11223344u);
    sz = 10;
    EXPECT_EQ(SG_GetParam(h, 0, &got, &sz), SG_ERR_PARAM);
    EXPECT_EQ(SG_SetParam(h, 1, &rp, 64), 0);  // other keys change nothing
    std::string d(10, 'x');
    auto pk = send(makeFrame(SG_FRAME_AUDIO, d, 0, SG_ENC_G711A));
    EXPECT_EQ(pk[0].seq, 100);
    EXPECT_EQ(pk[0].ssrc, 0x11223344u);
    EXPECT_EQ(pk[0].ts, 5000u);

    // Extension and prefix; units stay within max_packet.
    std::string ext("\x01\x02\x03\x04\x05", 5);
    std::string prefix("$\x01", 2);
    rp.sequence = 7;
    // Each unit spends 2 bytes on the prefix, 2 on the length, 12 on the RTP header, 4 on the
    // extension's head and 8 on its padded data: 28 in all, leaving 172 of 200 for the payload.
    rp.max_packet = 200;
    rp.ext_data = reinterpret_cast<uint8_t*>(ext.data());
    rp.ext_length = 5;
    rp.prefix_data = reinterpret_cast<uint8_t*>(prefix.data());
    rp.prefix_length = 0xFFFFFF02;  // only the low byte counts
    ASSERT_EQ(SG_SetParam(h, 0, &rp, 64), 0);
    std::string frame(500, 'f');
    SGFrameInfo f = makeFrame(SG_FRAME_VIDEO, frame, 0, SG_ENC_MJPEG);
    ASSERT_EQ(SG_InputFrame(h, &f), 0);
    std::string seenPrefix;
    auto units = parseUnits(sink.pieces.back().bytes, 2, &seenPrefix);
    EXPECT_EQ(seenPrefix, prefix);
    std::string joined;
    for (auto& u : units) {
        EXPECT_LE(u.unitSize, 200u);
        EXPECT_EQ(u.ext, std::string("\x01\x02\x03\x04\x05\0\0\0", 8));
        joined += u.payload;
    }
    EXPECT_EQ(units[0].unitSize, 200u);
    EXPECT_EQ(units[0].seq, 7);
    EXPECT_EQ(joined, frame);
    // Index 4 lies behind the 2-byte prefix and the 2-byte length. 0x90 is RTP version 2 (0x80)
    // with the extension bit (0x10).
    EXPECT_EQ(static_cast<uint8_t>(sink.pieces.back().bytes[4]), 0x90);
    const auto* raw = reinterpret_cast<const uint8_t*>(sink.pieces.back().bytes.data()) + 4;
    EXPECT_EQ(CRtpPacket::GetHeaderSize(raw), 12u + 4u + 8u);

    // Values that leave no room for data, or a bad prefix, are refused whole.
    SGRtpPackageParam bad = rp;
    // The sum is 30: prefix, length, RTP header, extension with its head, and the two FU bytes. A
    // fragment needs at least one data byte as well, so 31 would be the least.
    bad.max_packet = 2 + 2 + 12 + 12 + 2;  // one byte short of a fragment
    EXPECT_EQ(SG_SetParam(h, 0, &bad, 64), SG_ERR_PARAM);
    bad = rp;
    bad.prefix_length = 200;  // negative as a signed byte
    EXPECT_EQ(SG_SetParam(h, 0, &bad, 64), SG_ERR_PARAM);
    bad = rp;
    bad.prefix_data = nullptr;
    EXPECT_EQ(SG_SetParam(h, 0, &bad, 64), SG_ERR_PARAM);
    ASSERT_EQ(SG_GetParam(h, 0, &got, &sz), SG_ERR_PARAM);  // sz still 10
    sz = 64;
    ASSERT_EQ(SG_GetParam(h, 0, &got, &sz), 0);
    // The last good values must still stand after the three refusals. ext_length reads back as the
    // 5 that was set, not as the padded 8.
    EXPECT_EQ(got.max_packet, 200u);
    EXPECT_EQ(got.prefix_length, 2u);
    EXPECT_EQ(got.ext_length, 5u);
}

// A sequence number spent on a frame that is never sent would look like packet loss to a receiver,
// so four refusals in a row must not move the counter.
TEST_F(RtpFixture, RefusalsLeaveTheSequenceAlone)
{
    std::string d(100, 'x');
    auto first = send(makeFrame(SG_FRAME_AUDIO, d, 0, SG_ENC_G711A));
    send(makeFrame(SG_FRAME_VIDEO, d, 0, SG_ENC_H265), SG_ERR_PARAM);
    send(makeFrame(4, d, 0, SG_ENC_H264), SG_ERR_PARAM);
    // 1,100 packets of 986 bytes need more than the 1 MiB buffer.
    std::string huge(1100 * 986, 'h');
    send(makeFrame(SG_FRAME_VIDEO, huge, 0, SG_ENC_MJPEG), SG_ERR_PARAM);
    SGFrameInfo none = makeFrame(SG_FRAME_AUDIO, d, 0, SG_ENC_G711A);
    none.data = nullptr;
    send(none, SG_ERR_PARAM);
    auto next = send(makeFrame(SG_FRAME_AUDIO, d, 0, SG_ENC_G711A));
    EXPECT_EQ(next[0].seq, first[0].seq + 1);
}

TEST(RtpPacketRandom, SsrcDiffersBetweenPackers)
{
    CRtpPacket a(nullptr), b(nullptr), c(nullptr);
    // Fails only if all three values agree, so a chance match between two packers does not break
    // the test.
    EXPECT_FALSE(a.Ssrc() == b.Ssrc() && b.Ssrc() == c.Ssrc());
}

TEST(RtpPacketVariant, WritesIntoTheCallersPacket)
{
    Sink sink;
    SGCreateParam p = sink.param();
    CRtpPacket packer(&p);
    Talvo::Memory::CPacket packet(4096, 0);
    ASSERT_TRUE(packet.valid());
    std::string d(1500, 'x');
    SGFrameInfo f = makeFrame(SG_FRAME_AUDIO, d, 0, SG_ENC_G711A);
    ASSERT_EQ(packer.InputData(&f, packet), 0);
    // 1,500 bytes make two units, 986 and 514, each behind 2 + 12 bytes of length and header:
    // 1,528 bytes in total. The sink must get the same bytes as the caller's packet.
    EXPECT_EQ(packet.size(), 2u + 12 + 986 + 2 + 12 + 514);
    ASSERT_EQ(sink.pieces.size(), 1u);
    EXPECT_EQ(sink.pieces[0].bytes, std::string(reinterpret_cast<char*>(packet.getBuffer()), packet.size()));
    // As long as the whole buffer, so there is no room left for a single header.
    std::string big(packet.capacity(), 'y');
    SGFrameInfo g = makeFrame(SG_FRAME_AUDIO, big, 0, SG_ENC_G711A);
    EXPECT_EQ(packer.InputData(&g, packet), SG_ERR_PARAM);
}

namespace {
// Looks for the port in the kernel's table of UDP sockets, where it is written as four uppercase
// hex digits after the address.
bool udpPortBound(uint16_t port)
{
    std::ifstream in("/proc/net/udp");
    std::string line;
    char want[16];
    std::snprintf(want, sizeof want, ":%04X ", port);
    while (std::getline(in, line)) {
        // The local address stands near the start of the line and the remote one further right;
        // the limit of 20 keeps a remote port of the same number from counting.
        if (line.find(want) != std::string::npos && line.find(want) < 20) return true;
    }
    return false;
}
}  // namespace

// The H.264 clip goes out as RTP over UDP on 127.0.0.1 to ffmpeg reading an
// SDP description; what ffmpeg receives decodes cleanly.
TEST(RtpPacketOracle, FfmpegDecodesTheStream)
{
    const std::string fixture = h264Fixture();
    if (fixture.empty() || !talvo::test::haveProgram("timeout")) GTEST_SKIP() << "no ffmpeg fixture";
    auto frames = splitAnnexB(readAll(fixture), false);
    ASSERT_EQ(frames.size(), 50u);
    const uint16_t port = talvo::test::freePort(true);
    ASSERT_NE(port, 0);
    talvo::test::TempDir dir;
    const std::string sdp = dir.file("s.sdp");
    talvo::test::writeFile(sdp, "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=t\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=video " +
                                    std::to_string(port) +
                                    " RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1\r\n");
    const std::string out = dir.file("got.h264");
    talvo::test::CommandResult result;
    std::thread receiver([&] {
        // Stopping at 45 of the 50 frames lets ffmpeg finish by itself, as UDP has no end of
        // stream to signal; the 20-second timeout bounds the join below if too little arrives.
        result = talvo::test::runCommand("timeout 20 ffmpeg -nostdin -hide_banner -v error -protocol_whitelist "
                                         "file,udp,rtp -i '" + sdp + "' -frames:v 45 -c copy -f h264 -y '" + out + "'",
                                         true);
    });
    // Datagrams sent before ffmpeg has bound its socket would be lost, so the sender waits for the
    // port, at most 400 * 10 ms = 4 s.
    for (int i = 0; i < 400 && !udpPortBound(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    Sink sink;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_RTP, &p);
    SGRtpPackageParam rp{};
    unsigned sz = sizeof rp;
    SG_GetParam(h, 0, &rp, &sz);
    rp.payload_type = 96;
    rp.max_packet = 1400;
    ASSERT_EQ(SG_SetParam(h, 0, &rp, sizeof rp), 0);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size_t sent = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        SGFrameInfo f = makeFrame(SG_FRAME_VIDEO, frames[i].data, frames[i].key ? 0 : 1, SG_ENC_H264);
        // 40 ms per frame, or 25 frames a second in the RTP timestamps, although the loop sends
        // much faster than that.
        f.timestamp = static_cast<uint32_t>(i * 40);
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
        for (auto& u : parseUnits(sink.pieces.back().bytes)) {
            // The 2-byte length framing stripped: each datagram is one RTP packet.
            ::sendto(fd, u.raw.data(), u.raw.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            ++sent;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // result is written by the receiver thread, so it may be read only after the join.
    receiver.join();
    ::close(fd);
    SG_DestroyHandle(h);
    // More datagrams than frames shows that at least some frames were spread over several packets.
    EXPECT_GT(sent, 50u);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(probeStream(out, "v:0", "codec_name,width,height")["width"], "320");
    EXPECT_EQ(decodeErrors(out), "");
    const std::string got = readAll(out);
    EXPECT_EQ(splitAnnexB(got, false).size(), 45u);
}
