// A file in our container whose frames state a picture size other than the
// pictures' own plays its pictures as ffmpeg decodes them: the reference
// frames take the size the pictures have.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "play/media/graph/PlayGraph.h"
#include "play/media/tests/MediaFixtures.h"
#include "play/media/tests/PlayPortSupport.h"
#include "play/media/tests/SeekFixtures.h"
#include "tools/testsupport/TestSupport.h"

namespace {

using namespace Talvo::Play;

// Packs fifty 320x240 pictures into a container whose frames state the size given by each case,
// plays that file on a port, and compares the MD5s of the shown pictures with ffmpeg's decode. The
// stated size goes into the packed frames alone; the expected hashes come from the elementary
// stream beneath them.
struct StatedSize {
    const char* name;
    int width;
    int height;
    bool hevc = false;
};

// The trailing space matters: ElementaryOf appends "-f h264" or "-f hevc" straight onto this text.
const std::string kStatedSizeClip =
    "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 50 -c:v libx264 -bf 0 -g 25 -pix_fmt yuv420p ";
const std::string kStatedSizeHevcClip = "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 50 -c:v libx265 "
                                        "-x265-params bframes=0:keyint=25:log-level=none -pix_fmt yuv420p ";

class PlayStatedSize : public testing::TestWithParam<StatedSize> {};

}  // namespace

TEST_P(PlayStatedSize, ShowsThePicturesAsTheyAre)
{
    const StatedSize& s = GetParam();
    seekfix::PackedShape shape;
    shape.width = s.width;
    shape.height = s.height;
    shape.hevc = s.hevc;
    const std::string& args = s.hevc ? kStatedSizeHevcClip : kStatedSizeClip;
    const std::string path = seekfix::PackedFixture(s.name, args, shape);
    // PackedFixture returns an empty path without ffmpeg, and also when it cannot write the clip.
    if (path.empty()) GTEST_SKIP() << "ffmpeg with libx264 and libx265 is needed to make the clip";
    const std::vector<std::string> expected =
        pmtest::ffmpegFrameMd5("-i '" + seekfix::ElementaryOf(s.name, args, s.hevc) + "'");
    ASSERT_EQ(expected.size(), 50u);

    pmtest::FilePort p;
    ASSERT_TRUE(p.open(path));
    ASSERT_EQ(PLAY_Play(p.port, nullptr), 1);
    // The hashes are compared after the end is reported, so the last pictures are in the list.
    ASSERT_TRUE(p.watch.wait([&] { return p.watch.ends > 0; })) << "no end";
    std::lock_guard<std::mutex> g(p.watch.lock);
    pmtest::expectShownInOrder(p.watch.md5s, expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlayStatedSize,
                         testing::Values(StatedSize{"ss_right.dav", 320, 240}, StatedSize{"ss_smaller.dav", 160, 120},
                                         StatedSize{"ss_narrower.dav", 160, 240}, StatedSize{"ss_larger.dav", 640, 480},
                                         StatedSize{"ss_hevc_smaller.dav", 160, 120, true}),
                         [](const testing::TestParamInfo<StatedSize>& info) {
                             // "ss_hevc_smaller.dav" loses its first three and last four
                             // characters and becomes "hevc_smaller", since a googletest name
                             // cannot hold a dot.
                             std::string n = info.param.name + 3;
                             return n.substr(0, n.size() - 4);
                         });
