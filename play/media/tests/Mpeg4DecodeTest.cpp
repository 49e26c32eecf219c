// The MPEG-4 Part 2 decoder through the decoder front into pool frames,
// judged by ffmpeg's framemd5 with the same integer IDCT (-idct xvid).
#include <gtest/gtest.h>

#include "play/media/DecoderMessage.h"
#include "play/media/tests/MediaFixtures.h"

namespace pmtest {
namespace {

struct Mpeg4Clip {
    const char* name;
    const char* args;
    int width;
    int height;
};

std::string mpeg4Fixture(const Mpeg4Clip& clip)
{
    return talvo::test::mediaFixture(clip.name, clip.args);
}

class Mpeg4Md5 : public ::testing::TestWithParam<Mpeg4Clip> {
protected:
    void SetUp() override { SetDecoderMessages(false); }
    void TearDown() override { SetDecoderMessages(true); }
};

TEST_P(Mpeg4Md5, EveryPictureEqualsFfmpegWithTheSameIdct)
{
    const Mpeg4Clip& c = GetParam();
    const std::string path = mpeg4Fixture(c);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg with its mpeg4 encoder is needed";
    }
    const std::vector<std::string> expected = ffmpegFrameMd5("-idct xvid -i '" + path + "'");
    ASSERT_FALSE(expected.empty());
    const std::vector<Bytes> packets = splitPackets(path, AV_CODEC_ID_MPEG4);
    const DecodeRun run = decodeAll(packets, VIDEO_CODEC_MPEG4, c.width, c.height);
    EXPECT_EQ(run.failures, 0);
    EXPECT_EQ(run.noFrame, 0);
    EXPECT_EQ(run.heldAfterClose, 1);  // the reference stays held by a closed decoder's last picture
    ASSERT_EQ(run.md5s.size(), expected.size());
    int mismatches = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (run.md5s[i] != expected[i]) {
            ++mismatches;
            ADD_FAILURE() << "picture " << i;
            if (mismatches > 5) break;
        }
    }
}

const Mpeg4Clip kSimple = {"pm_mpeg4_simple_352x288.m4v",
                           "-f lavfi -i testsrc2=size=352x288:rate=25 -t 2 -c:v mpeg4 -bf 0 -g 25 -q:v 4 -f m4v",
                           352, 288};

INSTANTIATE_TEST_SUITE_P(Clips, Mpeg4Md5, ::testing::Values(kSimple),
                         [](const ::testing::TestParamInfo<Mpeg4Clip>& info) {
                             std::string name = info.param.name;
                             return name.substr(9, name.find('.') - 9);
                         });

}  // namespace
}  // namespace pmtest
