// Stored references of the packagers' output (FATE-style): every packer is
// fed the same deterministic frames with its clock fixed, and the SHA-1 of
// the file it writes must equal the one stored under tests/refs. The maker's
// container cannot be judged by any outside tool, so its reference is its
// guard; for the others a change of bytes shows up here even where ffprobe
// would still read the file.
//
// A deliberate change of a packer's output: run the test binary with
// TALVO_UPDATE_REFS=1, look at the new files with an outside tool where one
// reads the format, and commit the references with the change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Utils/Sha1.h"
#include "media/streampackage/Package.h"
#include "media/streampackage/StreamPackage.h"
#include "media/streampackage/tests/PackTestUtil.h"
#include "tools/testsupport/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Parameter sets of a 320x240 H.264 stream (baseline profile), written out
// by hand so that the input does not depend on any encoder's version.
const Bytes kSps = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x0D, 0xDA, 0x05, 0x07, 0xEC, 0x04, 0x40, 0x00, 0x00,
                    0x03, 0x00, 0x40, 0x00, 0x00, 0x0C, 0xA3, 0xC5, 0x0A, 0xA8};
const Bytes kPps = {0, 0, 0, 1, 0x68, 0xCE, 0x0F, 0xC8};

// A fixed pseudo-random byte sequence.
struct Rng {
    uint32_t s;
    uint8_t next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<uint8_t>(s >> 8);
    }
};

// 30 pictures at 25 fps, a key picture every 10, each a slice of 200 to 2,200
// bytes behind its start code (no zero pair inside, so no start code either).
std::vector<Bytes> pictures()
{
    std::vector<Bytes> out;
    Rng rng{0x2545F491u};
    for (int i = 0; i < 30; ++i) {
        const bool key = i % 10 == 0;
        Bytes p;
        if (key) {
            p = kSps;
            p.insert(p.end(), kPps.begin(), kPps.end());
        }
        p.insert(p.end(), {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x65 : 0x41), 0x88});
        const size_t n = 200 + (i * 397) % 2000;
        for (size_t k = 0; k < n; ++k) {
            p.push_back(static_cast<uint8_t>(rng.next() | 1));
        }
        out.push_back(std::move(p));
    }
    return out;
}

// ADTS frames of AAC LC at 48 kHz, mono, 100 to 400 bytes.
Bytes adtsFrame(int i, Rng& rng)
{
    const unsigned payload = 100 + (static_cast<unsigned>(i) * 61) % 300;
    const unsigned length = payload + 7;
    Bytes f = {0xFF, 0xF1, static_cast<uint8_t>((1 << 6) | (3 << 2)), static_cast<uint8_t>((1 << 6) | (length >> 11)),
               static_cast<uint8_t>(length >> 3), static_cast<uint8_t>(((length & 7) << 5) | 0x1F), 0xFC};
    for (unsigned k = 0; k < payload; ++k) {
        f.push_back(rng.next());
    }
    return f;
}

struct Row {
    const char* name;  // reference file under tests/refs
    int type;          // SGPacketType
    int audio;         // SG encode type of the sound, 0 none
};

const Row kRows[] = {
    {"dav_h264_g711a", SG_PACKET_DAV, SG_ENC_G711A},  {"mp4_h264_aac", SG_PACKET_MP4, SG_ENC_AAC},
    {"mp4frag_h264", SG_PACKET_MP4_FRAGMENT, 0},      {"asf_h264_g711a", SG_PACKET_ASF, SG_ENC_G711A},
    {"asfstream_h264", SG_PACKET_ASF_STREAM, 0},      {"avi_h264_g711a", SG_PACKET_AVI, SG_ENC_G711A},
    {"flv_h264_pcm", SG_PACKET_FLV, SG_ENC_PCM16},    {"flvstream_h264_pcm", SG_PACKET_FLV_STREAM, SG_ENC_PCM16},
    {"rtp_h264", SG_PACKET_RTP, 0},
};

// The file a packer writes for the fixed input.
std::string packed(const Row& row)
{
    packtest::Sink sink;
    sink.keepPieces = false;
    SGCreateParam param = sink.param();
    SG_HANDLE h = SG_CreateHandle(row.type, &param);
    EXPECT_NE(h, nullptr) << row.name;
    if (h == nullptr) {
        return {};
    }
    if (row.type == SG_PACKET_RTP) {
        // Sequence, time stamp and source fixed (they are random otherwise).
        SGRtpPackageParam rtp{};
        rtp.size = sizeof(rtp);
        rtp.max_packet = 1000;
        rtp.sequence = 100;
        rtp.initial_timestamp = 90000;
        rtp.ssrc = 0x12345678;
        rtp.audio_clock = 8000;
        rtp.payload_type = 96;
        EXPECT_EQ(SG_SetParam(h, 0, &rtp, sizeof(rtp)), 0);
    }
    EXPECT_EQ(SG_CreateHeader(h), 0) << row.name;
    Rng rng{0x9E3779B9u};
    const auto video = pictures();
    for (size_t i = 0; i < video.size(); ++i) {
        SGFrameInfo f{};
        f.size = sizeof(f);
        f.data = const_cast<uint8_t*>(video[i].data());
        f.length = static_cast<uint32_t>(video[i].size());
        f.frame_type = SG_FRAME_VIDEO;
        f.sub_type = i % 10 == 0 ? 0 : 1;
        f.encode_type = SG_ENC_H264;
        f.timestamp = static_cast<uint32_t>(i * 40);
        f.dav_time = (24u << 26) | (5u << 22) | (1u << 17) | (12u << 12) | static_cast<uint32_t>(i / 25);
        f.width = 320;
        f.height = 240;
        f.frame_rate = 25;
        f.scan_mode = 2;
        EXPECT_EQ(SG_InputFrame(h, &f), 0) << row.name << " picture " << i;
        for (int a = 0; row.audio != 0 && a < 2; ++a) {
            Bytes sound;
            SGFrameInfo s{};
            s.size = sizeof(s);
            s.frame_type = SG_FRAME_AUDIO;
            s.encode_type = static_cast<uint32_t>(row.audio);
            s.timestamp = static_cast<uint32_t>(i * 40 + a * 20);
            s.dav_time = f.dav_time;
            s.bits_per_sample = 16;
            s.channels = 1;
            if (row.audio == SG_ENC_AAC) {
                sound = adtsFrame(static_cast<int>(i) * 2 + a, rng);
                s.sample_rate = 48000;
            } else {
                const bool pcm = row.audio == SG_ENC_PCM16;
                for (int k = 0; k < (pcm ? 1764 : 160); ++k) {
                    sound.push_back(rng.next());
                }
                s.sample_rate = pcm ? 44100 : 8000;
            }
            s.data = sound.data();
            s.length = static_cast<uint32_t>(sound.size());
            EXPECT_EQ(SG_InputFrame(h, &s), 0) << row.name << " sound " << i;
        }
    }
    EXPECT_EQ(SG_CreateTailer(h), 0) << row.name;
    SG_DestroyHandle(h);
    return sink.file;
}

std::string sha1Hex(const std::string& bytes)
{
    SHA1Context c;
    SHA1Init(&c);
    SHA1Update(&c, bytes.data(), static_cast<int>(bytes.size()));
    unsigned char digest[20];
    SHA1Final(&c, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char d : digest) {
        out.push_back(kHex[d >> 4]);
        out.push_back(kHex[d & 15]);
    }
    return out;
}

class PackagerReference : public ::testing::TestWithParam<Row> {};

std::string refPath(const Row& row)
{
    return talvo::test::sourceDir() + "/media/streampackage/tests/refs/" + row.name + ".sha1";
}

}  // namespace

TEST_P(PackagerReference, OutputMatchesStoredChecksum)
{
    const Row& row = GetParam();
    talvo::test::ScopedTimeZone zone("UTC");
    Talvo::StreamPackage::SetPackagerClock(1714564800);  // 2024-05-01 12:00:00 UTC
    const std::string file = packed(row);
    const std::string again = packed(row);
    Talvo::StreamPackage::SetPackagerClock(0);
    ASSERT_FALSE(file.empty());
    const std::string sum = sha1Hex(file) + "  " + std::to_string(file.size()) + "\n";
    ASSERT_EQ(sum, sha1Hex(again) + "  " + std::to_string(again.size()) + "\n")
        << row.name << ": the same input gave two different files";
    const char* update = std::getenv("TALVO_UPDATE_REFS");
    if (update != nullptr && std::string(update) == "1") {
        ASSERT_TRUE(talvo::test::writeFile(refPath(row), sum));
    }
    const std::string stored = talvo::test::readFile(refPath(row));
    ASSERT_FALSE(stored.empty()) << "no reference " << refPath(row) << " (TALVO_UPDATE_REFS=1 writes it)";
    EXPECT_EQ(sum, stored) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Packers, PackagerReference, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });
