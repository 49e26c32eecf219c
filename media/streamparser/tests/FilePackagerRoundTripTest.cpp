/*
 * Feeds generated frames to each container packer and checks that the file parser hands the same
 * frames back. inputFrames cuts pictures out of a raw H.264 stream and puts an audio block after
 * each one. The packer's output calls build the file in memory through Image, and the finished
 * bytes go to a temporary file that is then indexed. Video and audio are compared separately, both
 * in file order. The bytes may be saved only after the tailer call, because output can still
 * arrive until then.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "media/streampackage/StreamPackage.h"
#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/FileTestHelpers.h"
#include "media/streamparser/tests/MediaProbe.h"
#include "tools/testsupport/TestSupport.h"

using namespace filetest;

namespace {

// Audio blocks have key set too, so they reach the packer with sub type 0.
struct InFrame {
    Bytes data;
    bool video;
    bool key;
};

// H.264 access units cut from a raw stream, with G.711 A-law blocks of 40 ms
// between them.
std::vector<InFrame> inputFrames()
{
    // Two seconds at 25 pictures a second with a key picture every 10 give 50 pictures. Without B
    // pictures, coding order is also display order, so the rising time stamps of the test fit.
    const std::string raw = talvo::test::mediaFixture(
        "rt_h264.h264", "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -c:v libx264 -g 10 -bf 0 -pix_fmt yuv420p -f h264");
    std::vector<InFrame> out;
    if (raw.empty()) {
        return out;
    }
    std::string bytes = talvo::test::readFile(raw);
    SP_HANDLE h = SP_CreateStreamParser(0);
    // A start code after the end closes the last picture.
    bytes.append(std::string("\0\0\0\x01\x09\xF0", 6));
    SP_ParseData(h, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    SP_FRAME_INFO f;
    unsigned tone = 0;
    while (SP_GetOneFrame(h, &f) == SP_OK) {
        if (f.nType != 1 || f.pFrameBody == nullptr) {
            continue;
        }
        out.push_back({Bytes(f.pFrameBody, f.pFrameBody + f.nFrameBodyLength), true, f.nSubType == 0});
        // At 8000 one-byte samples a second, 320 bytes last 40 ms, as long as one picture at 25 a
        // second.
        Bytes audio(320);
        for (auto& b : audio) {
            // tone runs on across blocks, so neighbours differ: the first block starts with 0xD5,
            // the second with 0xD5 ^ 0xC0 = 0x15. A swapped or lost neighbour therefore shows in
            // the comparison.
            b = static_cast<unsigned char>(0xD5 ^ (tone++ * 7));
        }
        out.push_back({audio, false, true});
    }
    SP_Destroy(h);
    return out;
}

struct Image {
    std::string bytes;
    size_t end = 0;
    static void output(SGOutputData* out, void* user)
    {
        auto* img = static_cast<Image*>(user);
        // Mode 0 writes at an absolute position made of two 32-bit halves: high 1 and low 16 give
        // 4294967312. Other modes append at the current end.
        size_t at = out->mode == 0 ? (static_cast<size_t>(out->offset_high) << 32 | out->offset) : img->end;
        if (img->bytes.size() < at + out->length) {
            img->bytes.resize(at + out->length);
        }
        std::memcpy(&img->bytes[at], out->data, out->length);
        // Rewriting earlier bytes must not pull the end back: with 1000 bytes present, 4 bytes
        // patched at 40 leave the end at 1000.
        img->end = std::max(img->end, at + out->length);
        if (out->mode == 1) {
            img->end = at + out->length;
        }
    }
};

struct PackCase {
    int packet;
    const char* file;
    bool audio;  // G.711 frames given to this packer
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of PackCase;
// without it the parameter is printed as raw bytes.
void PrintTo(const PackCase& c, std::ostream* os)
{
    *os << c.file;
}

class PackagerRoundTrip : public ::testing::TestWithParam<PackCase> {};

}  // namespace

TEST_P(PackagerRoundTrip, FramesReadBackAsWritten)
{
    const PackCase& c = GetParam();
    const auto frames = inputFrames();
    if (frames.empty()) {
        GTEST_SKIP() << "no fixture";
    }
    Image img;
    SGCreateParam param{};
    param.size = sizeof(param);
    param.user = &img;
    param.output = &Image::output;
    SG_HANDLE sg = SG_CreateHandle(c.packet, &param);
    ASSERT_NE(sg, nullptr);
    ASSERT_EQ(SG_CreateHeader(sg), 0);
    // Points into frames, which must therefore stay unchanged until the comparison is over.
    std::vector<const InFrame*> written;
    unsigned videoIndex = 0;
    for (const auto& f : frames) {
        if (!f.video && !c.audio) {
            continue;
        }
        SGFrameInfo in{};
        in.size = sizeof(in);
        in.data = const_cast<unsigned char*>(f.data.data());
        in.length = static_cast<uint32_t>(f.data.size());
        in.frame_type = f.video ? SG_FRAME_VIDEO : SG_FRAME_AUDIO;
        in.sub_type = f.key ? 0 : 1;
        in.encode_type = f.video ? SG_ENC_H264 : SG_ENC_G711A;
        // Pictures get 0, 40, 80 and so on. The counter has already moved on when the following
        // audio block comes, so the block after picture 0 gets 41.
        in.timestamp = videoIndex * 40 + (f.video ? 0 : 1);
        in.width = 320;
        in.height = 240;
        in.frame_rate = 25;
        in.scan_mode = 2;
        in.sample_rate = 8000;
        in.bits_per_sample = 8;
        in.channels = 1;
        // Only frames the packer accepted are expected back.
        if (SG_InputFrame(sg, &in) == 0) {
            written.push_back(&f);
        }
        videoIndex += f.video ? 1 : 0;
    }
    ASSERT_EQ(SG_CreateTailer(sg), 0);
    SG_DestroyHandle(sg);

    talvo::test::TempDir dir;
    const std::string path = dir.file(c.file);
    ASSERT_TRUE(talvo::test::writeFile(path, img.bytes));
    Indexer ix;
    SP_HANDLE h = SP_CreateFileParser(path.c_str(), &Indexer::callback, &ix);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(ix.wait());
    std::vector<Entry> entries = ix.entries;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.index.nFrameOffset < b.index.nFrameOffset; });
    for (bool video : {true, false}) {
        std::vector<const InFrame*> want;
        for (const auto* f : written) {
            if (f->video == video) {
                want.push_back(f);
            }
        }
        std::vector<Bytes> got;
        std::vector<int> keys;
        for (const auto& e : entries) {
            if (e.frame.nType == (video ? 1 : 2)) {
                SP_FRAME_INFO fr;
                const Bytes all = readBack(h, e, &fr);
                // The body leaves out what the parser puts around a frame; the whole frame is
                // compared only where no body is given.
                if (fr.pFrameBody != nullptr) {
                    got.emplace_back(fr.pFrameBody, fr.pFrameBody + fr.nFrameBodyLength);
                } else {
                    got.push_back(all);
                }
                keys.push_back(e.frame.nSubType);
            }
        }
        // Must stop the test on a mismatch, since the loop below uses the same index for both
        // lists.
        ASSERT_EQ(got.size(), want.size()) << (video ? "video" : "audio");
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(std::string(video ? "video " : "audio ") + std::to_string(i));
            if (video) {
                // The units written; MP4 and FLV keep the parameter sets
                // apart and the reader puts them back in front.
                EXPECT_EQ(sptest::annexBUnits(got[i]), sptest::annexBUnits(want[i]->data));
                EXPECT_EQ(keys[i], want[i]->key ? 0 : 1);
                if (c.packet != SG_PACKET_MP4 && c.packet != SG_PACKET_FLV) {
                    EXPECT_EQ(got[i], want[i]->data);
                }
            } else {
                EXPECT_EQ(got[i], want[i]->data);
            }
        }
    }
    EXPECT_EQ(SP_Destroy(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Packers, PackagerRoundTrip,
                         ::testing::Values(PackCase{SG_PACKET_DAV, "rt.dav", true}, PackCase{SG_PACKET_MP4, "rt.mp4", false},
                                           PackCase{SG_PACKET_AVI, "rt.avi", true}, PackCase{SG_PACKET_ASF, "rt.asf", true},
                                           PackCase{SG_PACKET_FLV, "rt.flv", false}),
                         [](const ::testing::TestParamInfo<PackCase>& info) {
                             // GoogleTest allows no dot in a parameter name, so "rt.dav" becomes
                             // "dav".
                             std::string n = info.param.file;
                             return n.substr(3);
                         });
