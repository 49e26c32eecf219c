// The fisheye library's table: the dewarp entry points are bound and reach
// the library, and so do the post-processing ones.
#include <gtest/gtest.h>

#include "play/media/PlayMedia.h"

namespace {

using namespace Talvo::Play;

TEST(FisheyeTable, DewarpEntryPointsReachTheLibrary)
{
    const FisheyeFunctions& f = GetFisheyeFunctions();
    ASSERT_TRUE(f.HasDewarp());
    EXPECT_EQ(&f, &GetFisheyeFunctions());
    EXPECT_EQ(f.getMemSize(nullptr), -2);
    FISHEYE_CreatParam param{};
    param.variant = 5;
    param.subVariant = 1;
    param.width = 1024;
    param.height = 1024;
    EXPECT_EQ(f.getMemSize(&param), 0);
    EXPECT_EQ(param.memTabCount, 1);
    EXPECT_EQ(param.memTab[0].alignment, 128);
    param.width = 0;
    EXPECT_EQ(f.getMemSize(&param), -4);
    EXPECT_EQ(f.deleteHandle(nullptr), -2);
    EXPECT_EQ(f.deInterlace(nullptr, nullptr, nullptr, nullptr, 4, 0, 0), -1);
    EXPECT_EQ(f.rotate(nullptr, nullptr, 1), -1);
    EXPECT_EQ(f.lumaStretch(nullptr, nullptr, 1, 1, 1), -1);
    ASSERT_NE(f.adjustLum, nullptr);
    ASSERT_NE(f.adjustHueSat, nullptr);
}

}  // namespace
