// The fisheye library's table: the dewarp entry points are bound and reach
// the library; post-processing stays absent.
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
    EXPECT_EQ(f.deInterlace, nullptr);
    EXPECT_EQ(f.rotate, nullptr);
    EXPECT_EQ(f.lumaStretch, nullptr);
    EXPECT_EQ(f.adjustLum, nullptr);
    EXPECT_EQ(f.adjustHueSat, nullptr);
}

}  // namespace
