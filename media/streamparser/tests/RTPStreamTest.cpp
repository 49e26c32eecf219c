// RTP packets: hand-made packets for the rules, and ffmpeg's RTP sender on
// the loopback interface for H.264 pictures compared with the source.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "media/streamparser/HeaderDiagnostics.h"
#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/MediaProbe.h"
#include "tools/testsupport/TestSupport.h"

using namespace sptest;

namespace {

Bytes rtp(int pt, uint16_t seq, uint32_t ts, bool marker, const Bytes& payload, int padding = 0)
{
    Bytes p = {static_cast<unsigned char>(0x80 | (padding > 0 ? 0x20 : 0)),
               static_cast<unsigned char>((marker ? 0x80 : 0) | pt),
               static_cast<unsigned char>(seq >> 8),
               static_cast<unsigned char>(seq),
               static_cast<unsigned char>(ts >> 24),
               static_cast<unsigned char>(ts >> 16),
               static_cast<unsigned char>(ts >> 8),
               static_cast<unsigned char>(ts),
               1, 2, 3, 4};
    append(p, payload);
    for (int i = 0; i < padding; ++i) {
        p.push_back(i + 1 == padding ? static_cast<unsigned char>(padding) : 0xEE);
    }
    return p;
}

SP_HANDLE rtpParser(int encode, int pt, int sample = 0, int discard = 0)
{
    SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_RTP, 0);
    SP_RTP_PARAM param{};
    param.nSize = sizeof(param);
    param.nEncodeType = encode;
    param.nPayloadType = pt;
    param.nAudioSample = sample;
    param.nAudioChannels = 1;
    param.nChannelId = 3;
    param.nDiscardFlag = discard;
    SP_SetParam(h, 0, &param, sizeof(param));
    return h;
}

struct Frame {
    SP_FRAME_INFO info;
    Bytes body;
};

std::vector<Frame> feed(SP_HANDLE h, const Bytes& packet, int* result = nullptr)
{
    Bytes copy = packet;
    const int r = SP_ParseData(h, copy.data(), static_cast<int>(copy.size()));
    if (result != nullptr) {
        *result = r;
    }
    std::vector<Frame> out;
    SP_FRAME_INFO f;
    while (SP_GetOneFrame(h, &f) == 0) {
        out.push_back({f, Bytes(f.pFrameBody, f.pFrameBody + f.nFrameBodyLength)});
    }
    return out;
}

}  // namespace

TEST(RtpStream, RefusalsAndParameters)
{
    SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_RTP, 0);
    int r = 0;
    // No encode type yet: every packet is refused.
    feed(h, rtp(96, 1, 0, true, {0x65, 1, 2}), &r);
    EXPECT_EQ(r, SP_ERR_ARGUMENT);
    SP_RTP_PARAM param{};
    param.nSize = sizeof(param);
    param.nEncodeType = 22;
    param.nPayloadType = 0;
    param.nAudioSample = 8000;
    param.nAudioChannels = 1;
    param.nChannelCount = 2;
    param.nChannelId = 1;
    param.nDiscardFlag = 5;
    ASSERT_EQ(SP_SetParam(h, 0, &param, sizeof(param)), 0);
    SP_RTP_PARAM back{};
    int size = sizeof(back);
    ASSERT_EQ(SP_GetParam(h, 0, &back, &size), 0);
    EXPECT_EQ(back.nEncodeType, 22);
    EXPECT_EQ(back.nAudioSample, 8000);
    EXPECT_EQ(back.nChannelCount, 2);
    EXPECT_EQ(back.nDiscardFlag, 1);
    // Another payload type, a short packet, version 1: refused.
    feed(h, rtp(8, 1, 0, false, Bytes(160, 0xD5)), &r);
    EXPECT_EQ(r, SP_ERR_ARGUMENT);
    Bytes v1 = rtp(0, 1, 0, false, Bytes(160, 0xD5));
    v1[0] = 0x40;
    feed(h, v1, &r);
    EXPECT_EQ(r, SP_ERR_ARGUMENT);
    feed(h, Bytes(11, 0x80), &r);
    EXPECT_EQ(r, SP_ERR_ARGUMENT);
    SP_Destroy(h);
}

TEST(RtpStream, AudioTimesDoNotWrap)
{
    SP_HANDLE h = rtpParser(14, 8, 8000);
    const Bytes pcm = pattern(160, 1);
    auto a = feed(h, rtp(8, 10, 1000, false, pcm, 4));  // padding stays out
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].body, pcm);
    EXPECT_EQ(a[0].info.nTimeStamp, 0);
    EXPECT_EQ(a[0].info.nType, SP_FRAME_TYPE_AUDIO);
    EXPECT_EQ(a[0].info.nEncodeType, 14);
    EXPECT_EQ(a[0].info.nSamplesPerSec, 8000);
    EXPECT_EQ(a[0].info.nExt96Value2, 3);
    a = feed(h, rtp(8, 11, 17000, false, pcm));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].info.nTimeStamp, 2000);
    EXPECT_EQ(a[0].info.nFrameSeq, 2);
    a = feed(h, rtp(8, 12, 1000 + 48u * 60u * 8000u, false, pcm));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].info.nTimeStamp, 2880000);
    SP_Destroy(h);
}

TEST(RtpStream, H264FragmentsPaddingAndLoss)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    const std::string es = talvo::test::mediaFixture(
        "sp_h264.h264", "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 -g 25 -f h264");
    if (es.empty()) {
        GTEST_SKIP() << "ffmpeg missing";
    }
    const auto pictures = cutElementary(es);
    ASSERT_GT(pictures.size(), 3u);
    // Each picture: parameter sets as single packets, slices as FU-A
    // fragments of 500 bytes with padding, marker on the last.
    auto send = [](const Bytes& picture, uint16_t& seq, uint32_t ts, std::vector<Bytes>& out) {
        const auto units = annexBUnits(picture);
        for (size_t u = 0; u < units.size(); ++u) {
            const Bytes& nal = units[u];
            const bool last = u + 1 == units.size();
            if (nal.size() < 600) {
                out.push_back(rtp(96, seq++, ts, last, nal, 3));
                continue;
            }
            for (size_t pos = 1; pos < nal.size(); pos += 500) {
                const size_t n = std::min<size_t>(500, nal.size() - pos);
                Bytes fu = {static_cast<unsigned char>((nal[0] & 0xE0) | 28),
                            static_cast<unsigned char>((pos == 1 ? 0x80 : 0) | (pos + n == nal.size() ? 0x40 : 0) |
                                                       (nal[0] & 0x1F))};
                fu.insert(fu.end(), nal.begin() + static_cast<long>(pos), nal.begin() + static_cast<long>(pos + n));
                out.push_back(rtp(96, seq++, ts, last && pos + n == nal.size(), fu, 2));
            }
        }
    };
    const size_t kLost = 25;  // a key picture: parameter sets and slices
    ASSERT_GT(pictures.size(), kLost + 1);
    for (int discard : {0, 1}) {
        SP_HANDLE h = rtpParser(4, 96, 0, discard);
        std::vector<Bytes> packets;
        uint16_t seq = 100;
        for (size_t i = 0; i < pictures.size(); ++i) {
            std::vector<Bytes> one;
            send(pictures[i].bytes, seq, static_cast<uint32_t>(5000 + 3600 * i), one);
            if (i == kLost) {
                ASSERT_GT(one.size(), 1u);
                one.erase(one.begin());  // a packet of this picture is lost
            }
            packets.insert(packets.end(), one.begin(), one.end());
        }
        std::vector<Frame> got;
        for (const Bytes& p : packets) {
            for (auto& f : feed(h, p)) {
                got.push_back(std::move(f));
            }
        }
        SP_Destroy(h);
        ASSERT_EQ(got.size(), pictures.size() - (discard ? 1 : 0));
        size_t k = 0;
        for (size_t i = 0; i < pictures.size(); ++i) {
            if (discard && i == kLost) {
                continue;
            }
            const Frame& f = got[k++];
            EXPECT_EQ(f.info.nStreamType, SP_STREAM_RTP);
            EXPECT_EQ(f.info.nTimeStamp, static_cast<int>(40 * i)) << i;
            EXPECT_EQ(f.info.nFrameSeq, static_cast<int>(i) + 1);
            EXPECT_EQ(f.info.nScanMode, 2) << "progressive: not to be woven";
            if (i != kLost) {
                if (!discard || i < kLost) {
                    // (After the dropped key picture the header reader
                    // refuses the predicted ones that refer to it.)
                    EXPECT_EQ(f.info.nSubType == 0, pictures[i].key) << i;
                    EXPECT_EQ(f.info.nWidth, 320) << i << " discard " << discard;
                }
                EXPECT_EQ(annexBUnits(f.body), annexBUnits(pictures[i].bytes)) << i;
            }
        }
    }
}

// STAP-A packets whose unit sizes tell the truth or lie: a unit is taken only
// when all of its bytes are in the payload. The packets carry padding, so a
// unit read one byte too far would still stay inside the buffer (where the
// address checker cannot see it) and show up as an extra or longer unit.
TEST(RtpStream, AggregatedUnitsAreBoundedByThePayload)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    const Bytes slice = {0x65, 0x88, 0x84, 0x21, 0xA0, 0x7C};
    const Bytes sps = {0x67, 0x42, 0xC0, 0x1E, 0xD9};
    const Bytes sei = {0x06, 0x05, 0x01, 0x80};
    struct Unit {
        int declared;  // the size field; -1: the unit's own length
        Bytes bytes;
    };
    struct Case {
        const char* name;
        std::vector<Unit> units;
        Bytes tail;                 // bytes after the last unit
        std::vector<Bytes> taken;   // units expected in the frame; none: no frame
    } cases[] = {
        {"honest", {{-1, sps}, {-1, slice}, {-1, sei}}, {}, {sps, slice, sei}},
        {"last unit one byte long", {{-1, slice}, {5, sei}}, {}, {slice}},
        {"last unit far too long", {{-1, slice}, {0xFFFF, sei}}, {}, {slice}},
        {"first unit one byte long", {{7, slice}}, {}, {}},
        {"first unit one byte short", {{5, slice}}, {}, {Bytes(slice.begin(), slice.end() - 1)}},
        {"a zero size ends the list", {{-1, slice}, {0, {}}, {-1, sei}}, {}, {slice}},
        {"half a size field", {{-1, slice}}, {0x00}, {slice}},
        {"a size field and nothing", {{-1, slice}}, {0x00, 0x04}, {slice}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes payload = {0x18};  // STAP-A
        for (const Unit& u : c.units) {
            const int size = u.declared < 0 ? static_cast<int>(u.bytes.size()) : u.declared;
            payload.push_back(static_cast<unsigned char>(size >> 8));
            payload.push_back(static_cast<unsigned char>(size));
            append(payload, u.bytes);
        }
        append(payload, c.tail);
        SP_HANDLE h = rtpParser(4, 96);
        const auto frames = feed(h, rtp(96, 7, 9000, true, payload, 3));
        SP_Destroy(h);
        if (c.taken.empty()) {
            EXPECT_TRUE(frames.empty());
            continue;
        }
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(annexBUnits(frames[0].body), c.taken);
    }
}

// The payloads are the JPEG data itself, with its markers, cut into packets:
// joined they are the image, and its size is read from its start of frame.
// Payloads that carry no start of frame yet are not delivered: their bytes
// stay in front of the next packets'.
TEST(RtpStream, JpegPayloadsAreTheJpegData)
{
    const std::string jpg = talvo::test::mediaFixture(
        "sp_one.jpg", "-f lavfi -i testsrc=size=160x120:rate=1 -frames:v 1 -c:v mjpeg -f image2");
    if (jpg.empty()) {
        GTEST_SKIP() << "ffmpeg missing";
    }
    const Bytes image = fileBytes(jpg);
    SP_HANDLE h = rtpParser(3, 26);
    std::vector<Frame> got;
    // First a packet of the image's first 10 bytes alone, marked as a frame's
    // end: no start of frame in it, nothing delivered.
    const Bytes head(image.begin(), image.begin() + 10);
    EXPECT_TRUE(feed(h, rtp(26, 1, 0, true, head, 5)).empty());
    for (size_t pos = 10; pos < image.size(); pos += 700) {
        const size_t n = std::min<size_t>(700, image.size() - pos);
        const Bytes payload(image.begin() + static_cast<long>(pos), image.begin() + static_cast<long>(pos + n));
        for (auto& f : feed(h, rtp(26, static_cast<uint16_t>(2 + pos / 700), 0, pos + n == image.size(), payload, 5))) {
            got.push_back(std::move(f));
        }
    }
    SP_Destroy(h);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, image);
    EXPECT_EQ(got[0].info.nWidth, 160);
    EXPECT_EQ(got[0].info.nHeight, 120);
    EXPECT_EQ(got[0].info.nSubType, SP_FRAME_SUB_TYPE_VIDEO_JPEG);
    EXPECT_EQ(got[0].info.nScanMode, 2);
    EXPECT_EQ(got[0].info.nEncodeType, SP_ENCODE_VIDEO_MJPEG);
}

TEST(RtpStream, FfmpegSenderOnLoopback)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    const std::string es = talvo::test::mediaFixture(
        "sp_rtp_src.h264", "-f lavfi -i testsrc=size=320x240:rate=25 -t 1.2 -pix_fmt yuv420p -c:v libx264 -g 10 "
                           "-bf 0 -f h264");
    if (es.empty()) {
        GTEST_SKIP() << "ffmpeg missing";
    }
    const auto pictures = cutElementary(es);
    ASSERT_GT(pictures.size(), 20u);
    // RTP on an even port (RTCP on the next): the socket itself is bound to
    // a port the system picks, again until the port is even, so no other
    // test can take the port between its choice and the bind.
    constexpr int kPortAttempts = 64;  // each an even port with a chance of one half
    int sock = -1;
    uint16_t port = 0;
    for (int attempt = 0; attempt < kPortAttempts && sock < 0; ++attempt) {
        sock = talvo::test::udpLoopback(port);
        if (sock >= 0 && port % 2 != 0) {
            ::close(sock);
            sock = -1;
        }
    }
    ASSERT_GE(sock, 0) << "no even UDP port on 127.0.0.1";
    int big = 4 << 20;
    setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
    timeval tv{0, 300000};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    std::atomic<bool> done{false};
    std::thread sender([&] {
        talvo::test::runCommand("timeout 10 ffmpeg -hide_banner -loglevel error -re -i '" + es +
                                "' -c copy -f rtp rtp://127.0.0.1:" + std::to_string(port) + "?pkt_size=1200");
        done = true;
    });
    SP_HANDLE h = rtpParser(4, 96);
    std::vector<Frame> got;
    std::vector<unsigned char> buf(65536);
    int idle = 0;
    while (idle < 3) {
        const ssize_t n = ::recv(sock, buf.data(), buf.size(), 0);
        if (n <= 0) {
            if (done) {
                ++idle;
            }
            continue;
        }
        idle = 0;
        for (auto& f : feed(h, Bytes(buf.begin(), buf.begin() + n))) {
            got.push_back(std::move(f));
        }
    }
    sender.join();
    ::close(sock);
    SP_Destroy(h);
    ASSERT_EQ(got.size(), pictures.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(annexBUnits(got[i].body), annexBUnits(pictures[i].bytes)) << i;
        EXPECT_EQ(got[i].info.nSubType == 0, pictures[i].key) << i;
        EXPECT_EQ(got[i].info.nTimeStamp, static_cast<int>(40 * i)) << i;
        EXPECT_EQ(got[i].info.nHeight, 240);
    }
}
