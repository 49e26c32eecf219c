// Frames packed in the maker's container by the stream packager and read back
// by the stream parser, frame by frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/streampackage/StreamPackage.h"
#include "media/streamparser/HeaderDiagnostics.h"
#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/CaseName.h"
#include "media/streamparser/tests/MediaProbe.h"
#include "media/streamparser/tests/ParseHelpers.h"
#include "tools/testsupport/TestSupport.h"

using namespace sptest;

namespace {

// Output callback of the packager; user is the Bytes buffer that gathers the whole container in
// memory. Mode 0 writes at an absolute position and may overwrite earlier bytes, while any other
// mode appends.
void collect(SGOutputData* out, void* user)
{
    auto* stream = static_cast<Bytes*>(user);
    if (out->mode == 0) {
        // The position comes in two halves: offset_high 1 with offset 0 is byte 4294967296. The
        // widening cast must come before the shift, as shifting a 32-bit value by 32 is undefined.
        const size_t at = static_cast<size_t>(out->offset) | (static_cast<size_t>(out->offset_high) << 32);
        // Grow only when the block reaches past the end, so that rewriting earlier bytes never
        // cuts off what follows them. A gap left by the growth is filled with zeros.
        if (stream->size() < at + out->length) {
            stream->resize(at + out->length);
        }
        std::memcpy(stream->data() + at, out->data, out->length);
    } else {
        stream->insert(stream->end(), out->data, out->data + out->length);
    }
}

// One frame as handed to the packager, kept as the expected value for the read-back. The data and
// length fields of info stay zero until the packing loop sets them.
struct Input {
    SGFrameInfo info;
    Bytes data;
};

// One video codec to run. The width and height are declared to the packager and also expected from
// the parser, so they must repeat the size given in args.
struct Case {
    const char* name;
    const char* args;
    uint32_t encode;
    int width;
    int height;
};

const Case kCases[] = {
    {"sp_h264.h264", "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 -g 25 -f h264",
     SG_ENC_H264_EX, 320, 240},
    {"sp_h265.hevc",
     "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx265 -x265-params "
     "log-level=error:keyint=25 -f hevc",
     SG_ENC_H265, 320, 240},
};

class RoundTrip : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(RoundTrip, PackagerFramesComeBackUnchanged)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    const Case& c = GetParam();
    const std::string es = talvo::test::mediaFixture(c.name, c.args);
    const std::string alaw = talvo::test::mediaFixture(
        "sp_sine.alaw", "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 3 -c:a pcm_alaw -f alaw");
    if (es.empty() || alaw.empty()) {
        GTEST_SKIP() << "ffmpeg missing";
    }
    const auto pictures = cutElementary(es);
    ASSERT_GT(pictures.size(), 20u);
    const Bytes samples = fileBytes(alaw);
    // Packed date and time: years since 2000 from bit 26, month from 22, day from 17, hour from
    // 12, minute from 6, second from 0. This is 2026-03-14 15:09:26, which each parsed frame must
    // report.
    const uint32_t packedTime = (26u << 26) | (3u << 22) | (14u << 17) | (15u << 12) | (9u << 6) | 26u;

    std::vector<Input> inputs;
    for (size_t i = 0; i < pictures.size(); ++i) {
        Input v{};
        v.data = pictures[i].bytes;
        v.info.size = sizeof(SGFrameInfo);
        v.info.frame_type = SG_FRAME_VIDEO;
        v.info.sub_type = pictures[i].key ? 0 : 1;
        v.info.encode_type = c.encode;
        v.info.timestamp = static_cast<uint32_t>(40 + 40 * i);
        v.info.dav_time = packedTime;
        v.info.width = static_cast<uint32_t>(c.width);
        v.info.height = static_cast<uint32_t>(c.height);
        v.info.frame_rate = 25;
        v.info.scan_mode = 2;
        inputs.push_back(v);
        // Every second picture is followed by 640 bytes of A-law, 80 ms at 8000 one-byte samples a
        // second, or two picture steps of 40 ms. For i = 4 that is block 2, bytes 1280 to 1919,
        // stamped 200 like its picture. Audio stops early if the samples run out.
        if (i % 2 == 0 && (i / 2 + 1) * 640 <= samples.size()) {
            Input a{};
            a.data.assign(samples.begin() + static_cast<long>(i / 2 * 640),
                          samples.begin() + static_cast<long>((i / 2 + 1) * 640));
            a.info.size = sizeof(SGFrameInfo);
            a.info.frame_type = SG_FRAME_AUDIO;
            a.info.encode_type = SG_ENC_G711A;
            a.info.timestamp = static_cast<uint32_t>(40 + 40 * i);
            a.info.dav_time = packedTime;
            a.info.sample_rate = 8000;
            a.info.bits_per_sample = 16;
            a.info.channels = 1;
            inputs.push_back(a);
        }
    }

    Bytes stream;
    SGCreateParam param{};
    param.size = sizeof(param);
    param.user = &stream;
    param.output = collect;
    SG_HANDLE pack = SG_CreateHandle(SG_PACKET_DAV, &param);
    ASSERT_NE(pack, nullptr);
    ASSERT_EQ(SG_CreateHeader(pack), SG_OK);
    std::vector<size_t> frameSizes;
    // Pointers are set only now, on the elements themselves: push_back copied each Input, so a
    // pointer taken earlier would refer to a local that is gone.
    for (auto& in : inputs) {
        in.info.data = in.data.data();
        in.info.length = static_cast<uint32_t>(in.data.size());
        // The growth of the stream during one call is that frame's full packed size, compared with
        // nLength later. Measuring after SG_CreateHeader keeps anything written there out of the
        // first frame.
        const size_t before = stream.size();
        ASSERT_EQ(SG_InputFrame(pack, &in.info), SG_OK);
        frameSizes.push_back(stream.size() - before);
    }
    SG_CreateTailer(pack);
    SG_DestroyHandle(pack);

    // The same bytes are parsed by a fresh handle for each way of cutting them. Single-byte blocks
    // split every header and body at every possible place, so nothing may depend on where a block
    // ends.
    for (const BlockSize& sizes : {whole(), randomSizes(3000, 5), fixed(1)}) {
        SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_QXAV, 0);
        const auto got = parseAll(h, stream, sizes);
        SP_Destroy(h);
        // Must stop the test on a mismatch, since the loop uses one index for got, inputs and
        // frameSizes. It also shows that nothing but the input frames is reported as a frame.
        ASSERT_EQ(got.size(), inputs.size());
        int videoSeq = 1;  // the packager numbers pictures from 1
        for (size_t i = 0; i < got.size(); ++i) {
            const SP_FRAME_INFO& f = got[i].info;
            const SGFrameInfo& in = inputs[i].info;
            EXPECT_EQ(f.nFrameError, 0) << i;
            EXPECT_EQ(f.nType, static_cast<int>(in.frame_type)) << i;
            EXPECT_EQ(got[i].body, inputs[i].data) << i;
            EXPECT_EQ(f.nFrameBodyLength, in.length) << i;
            EXPECT_EQ(f.nLength, frameSizes[i]) << i;
            EXPECT_EQ(f.nTimeStamp, static_cast<int>(in.timestamp)) << i;
            EXPECT_EQ(f.nStreamType, SP_STREAM_QXAV);
            EXPECT_EQ(f.nYear, 2026);
            EXPECT_EQ(f.nMonth, 3);
            EXPECT_EQ(f.nDay, 14);
            EXPECT_EQ(f.nHour, 15);
            EXPECT_EQ(f.nMinute, 9);
            EXPECT_EQ(f.nSecond, 26);
            if (in.frame_type == SG_FRAME_VIDEO) {
                EXPECT_EQ(f.nSubType, static_cast<int>(in.sub_type)) << i;
                // The packager's own codec number is expected back unchanged, whereas audio below
                // is checked against the parser's constant.
                EXPECT_EQ(f.nEncodeType, static_cast<int>(c.encode)) << i;
                EXPECT_EQ(f.nWidth, c.width) << i;
                EXPECT_EQ(f.nHeight, c.height) << i;
                EXPECT_EQ(f.nFrameRate, 25) << i;
                // The counter moves only here, so audio frames in between leave no gaps in the
                // picture numbers.
                EXPECT_EQ(f.nFrameSeq, videoSeq++) << i;
            } else {
                EXPECT_EQ(f.nEncodeType, SP_ENCODE_AUDIO_G711A) << i;
                EXPECT_EQ(f.nSamplesPerSec, 8000) << i;
                EXPECT_EQ(f.nBitsPerSample, 16) << i;
                EXPECT_EQ(f.nChannels, 1) << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, RoundTrip, ::testing::ValuesIn(kCases), sptest::CaseName());
