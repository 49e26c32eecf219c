// The memory plan, creation inside the caller's blocks, deletion and the
// default setter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fisheye/DefaultViews.h"
#include "fisheye/Tables.h"
#include "fisheye/Handle.h"
#include "fisheye/tests/FisheyeTestSupport.h"

using namespace Talvo::Fisheye;
using fisheye_test::Blocks;
using fisheye_test::createRecord;
using fisheye_test::Handle;

// Follows a handle through its life: Fisheye_GetMemSize fills the memory table of a create record,
// Blocks supplies memory for its entries, Fisheye_CreateHandle builds the handle inside them, and
// Fisheye_DeleteHandle retires it. The order matters, since creation refuses a table without
// blocks or with blocks too small. The last test skips option setting and calls Set_Default_Para
// directly on handles whose internal mode was written by hand, to see what it derives and what it
// copies from the stored defaults.
TEST(FisheyeMemoryPlan, GeneralPath)
{
    struct Case {
        int32_t mode;
        int32_t size;
    };
    // At this picture size the plan depends on the mode and not on which of these variants is
    // asked for; variant 4 has a plan of its own, tested below.
    for (const Case& c : {Case{0, 7129384}, Case{1, 7129736}, Case{2, 1792}}) {
        for (int32_t variant : {1, 2, 3, 5}) {
            FISHEYE_CreateRecord r = createRecord(352, 288, variant, c.mode);
            ASSERT_EQ(Fisheye_GetMemSize(&r.create), 0);
            EXPECT_EQ(r.create.memTabCount, 1);
            EXPECT_EQ(r.create.memTab[0].size, c.size) << "mode " << c.mode;
            EXPECT_EQ(r.create.memTab[0].alignment, 128);
            EXPECT_EQ(r.create.memTab[0].space, 3);
            EXPECT_EQ(r.create.memTab[0].attributes, 2);
            EXPECT_EQ(r.create.memTab[0].base, nullptr);
        }
    }
}

TEST(FisheyeMemoryPlan, DspPath)
{
    FISHEYE_CreateRecord r = createRecord(1920, 1080, 4, 0);
    ASSERT_EQ(Fisheye_GetMemSize(&r.create), 0);
    ASSERT_EQ(r.create.memTabCount, 3);
    const int32_t sizes[] = {695508, 2228, 24883216};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.create.memTab[i].size, sizes[i]) << i;
        EXPECT_EQ(r.create.memTab[i].alignment, 16);
        // Each of the three pools has its own space number, 2, 3 and 4 in table order.
        EXPECT_EQ(r.create.memTab[i].space, i + 2);
    }
    // The same record is planned again, so the new size must overwrite the old one; mode 1 adds
    // 128 bytes to the second entry.
    r.create.mode = 1;
    ASSERT_EQ(Fisheye_GetMemSize(&r.create), 0);
    EXPECT_EQ(r.create.memTab[1].size, 2356);
}

TEST(FisheyeMemoryPlan, RefusedRecords)
{
    EXPECT_EQ(Fisheye_GetMemSize(nullptr), kNullPointer);
    struct Case {
        int32_t variant, subVariant, width, height, mode;
    };
    // Each row breaks a limit of variant (1 to 5), sub-variant (1 to 3), picture side or mode (0
    // to 2); the values sit just outside the accepted range where possible, so a shifted bound
    // shows up here.
    const Case refused[] = {
        {0, 1, 352, 288, 0}, {6, 1, 352, 288, 0}, {5, 0, 352, 288, 0}, {5, 4, 352, 288, 0},
        {5, 1, 0, 288, 0},   {5, 1, 352, 0, 0},   {5, 1, 10000, 288, 0},
        // Entries of 1/8 pixel in int16 reach only 4095 pixels: wider or higher
        // pictures are refused, which also keeps the plan's sizes in int32.
        {5, 1, 4095, 288, 0}, {5, 1, 352, 4095, 0}, {5, 1, 9999, 9999, 0}, {4, 1, 4095, 4095, 0},
        {5, 1, 352, 288, 3}, {5, 1, 352, 288, -1},
    };
    for (const Case& c : refused) {
        FISHEYE_CreatParam p{c.variant, c.subVariant, c.width, c.height, 0, c.mode, nullptr, 0, {}};
        EXPECT_EQ(Fisheye_GetMemSize(&p), kInvalid) << c.variant << " " << c.width << "x" << c.height << " " << c.mode;
    }
    // With 4095 refused above, 4094 is the largest side accepted. A positive size shows that the
    // plan did not wrap in int32.
    FISHEYE_CreateRecord largest = createRecord(4094, 4094);
    EXPECT_EQ(Fisheye_GetMemSize(&largest.create), 0);
    EXPECT_GT(largest.create.memTab[0].size, 0);
}

namespace {

// Creates a handle with entry `entry` of the plan cut by `cut` bytes.
int32_t createWithCut(FISHEYE_CreateRecord r, int entry, int32_t cut)
{
    // The record is a by-value copy, so the block addresses set here never reach the caller's plan
    // and each attempt starts from the same sizes.
    Blocks blocks(r.create, entry, cut);
    void* handle = nullptr;
    const int32_t result = Fisheye_CreateHandle(&handle, &r.create);
    // The handle lives inside the blocks, so it has to be deleted before they go out of scope.
    if (result == 0) Fisheye_DeleteHandle(handle);
    return result;
}

}  // namespace

TEST(FisheyeCreate, PlannedBlocksHoldWhatCreationNeeds)
{
    struct Case {
        int32_t width, height, variant, mode;
    };
    const Case cases[] = {{352, 288, 5, 0}, {353, 289, 1, 1}, {64, 48, 3, 0}, {352, 288, 1, 2},
                          {352, 288, 4, 0}, {640, 360, 4, 1}, {100, 37, 2, 1}};
    for (const Case& c : cases) {
        FISHEYE_CreateRecord r = createRecord(c.width, c.height, c.variant, c.mode);
        ASSERT_EQ(Fisheye_GetMemSize(&r.create), 0);
        for (int entry = 0; entry < r.create.memTabCount; ++entry) {
            // The planned block is accepted; so is every block down to what
            // creation needs, and one byte less is refused.
            int32_t fits = 0, fails = r.create.memTab[entry].size;
            // The bisection rests on this: a cut of 0 must succeed for `fits` to be a valid lower
            // end. The upper end, a cut of the whole block, is taken as refused without being
            // tried.
            ASSERT_EQ(createWithCut(r, entry, 0), 0) << c.width << "x" << c.height << " variant " << c.variant;
            // Each round keeps a cut that works in `fits` and one that does not in `fails`,
            // halving the gap until they are neighbours. For an entry of 2228 bytes the first cut
            // tried is 1114.
            while (fails - fits > 1) {
                const int32_t mid = fits + (fails - fits) / 2;
                (createWithCut(r, entry, mid) == 0 ? fits : fails) = mid;
            }
            // The search counts any error as a refusal; this call pins down that the first cut too
            // many is reported as a block too small and not as something else.
            EXPECT_EQ(createWithCut(r, entry, fits + 1), kBlockTooSmall) << "entry " << entry;
        }
    }
    // The auxiliary-only plan cannot carry a DSP handle.
    FISHEYE_CreateRecord dsp = createRecord(352, 288, 4, 2);
    ASSERT_EQ(Fisheye_GetMemSize(&dsp.create), 0);
    // Entry -1 matches no table entry, so all blocks keep their planned size and the refusal comes
    // from the plan itself.
    EXPECT_EQ(createWithCut(dsp, -1, 0), kBlockTooSmall);
}

TEST(FisheyeCreate, MemoryTableChecks)
{
    FISHEYE_CreateRecord r = createRecord(352, 288);
    ASSERT_EQ(Fisheye_GetMemSize(&r.create), 0);
    void* handle = nullptr;
    // The plan has sizes but no blocks yet, so this check has to come before Blocks fills in the
    // addresses.
    EXPECT_EQ(Fisheye_CreateHandle(&handle, &r.create), kNoBase);
    EXPECT_EQ(handle, nullptr);  // nothing was carved
    EXPECT_EQ(Fisheye_CreateHandle(nullptr, &r.create), kNullPointer);
    EXPECT_EQ(Fisheye_CreateHandle(&handle, nullptr), kNullPointer);
    Blocks blocks(r.create);
    for (int32_t count : {0, -1, 5}) {
        // The copy has valid blocks, so only the altered count can be the reason for the refusal.
        FISHEYE_CreateRecord bad = r;
        bad.create.memTabCount = count;
        EXPECT_EQ(Fisheye_CreateHandle(&handle, &bad.create), kInvalid) << count;
    }
    FISHEYE_CreateRecord badSpace = r;
    badSpace.create.memTab[0].space = 5;
    EXPECT_EQ(Fisheye_CreateHandle(&handle, &badSpace.create), kInvalid);
    // Entries are checked in order: a bad space before a missing block.
    FISHEYE_CreateRecord dspPlan = createRecord(352, 288, 4);
    ASSERT_EQ(Fisheye_GetMemSize(&dspPlan.create), 0);
    Blocks dspBlocks(dspPlan.create);
    // Two entries are broken at once to show which is reported; restoring the first space
    // afterwards leaves only the missing block.
    dspPlan.create.memTab[0].space = 0;
    dspPlan.create.memTab[1].base = nullptr;
    EXPECT_EQ(Fisheye_CreateHandle(&handle, &dspPlan.create), kInvalid);
    dspPlan.create.memTab[0].space = 2;
    EXPECT_EQ(Fisheye_CreateHandle(&handle, &dspPlan.create), kNoBase);
    // The DSP creator needs the pools of its own plan.
    FISHEYE_CreateRecord dsp = r;
    dsp.create.variant = 4;
    EXPECT_EQ(Fisheye_CreateHandle(&handle, &dsp.create), kBlockTooSmall);
}

TEST(FisheyeCreate, InitialValues)
{
    Handle h(352, 288);
    EXPECT_EQ(h->srcWidth, 352);
    EXPECT_EQ(h->outHeight, 288);
    // In Q14 a cosine of 16384 is 1.0, so a new handle starts with no rotation.
    EXPECT_EQ(h->rotCos, 16384);
    EXPECT_EQ(h->viewRotCos, 16384);
    EXPECT_EQ(h->activeWindow, -1);
    EXPECT_EQ(h->zoomRepeat, 10);
    EXPECT_EQ(h->panoramaTop, 901120);
    EXPECT_EQ(h->panoramaBottom, 901120);
    EXPECT_EQ(h->defaults->wallPanoramaUpper, 901120);
    EXPECT_EQ(h->grid.width, 93);
    EXPECT_EQ(h->grid.height, 75);
    EXPECT_EQ(h->configured, 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(h->views[i].touched, 1);
    ASSERT_NE(h->phone, nullptr);
    // The option copy took the caller's record but none of its pointers.
    EXPECT_EQ(layoutOf(h.operator->()).windowCount, 0);
}

TEST(FisheyeDelete, TwiceAndAfterDeletion)
{
    Handle h(352, 288);
    void* handle = h.get();
    EXPECT_EQ(Fisheye_DeleteHandle(handle), 0);
    // The handle's memory belongs to the caller and stays readable after deletion, which is how a
    // second deletion is recognised. It returns at once, although the first one leaves the busy
    // flag set.
    EXPECT_EQ(Fisheye_DeleteHandle(handle), kInvalid);
    EXPECT_EQ(Fisheye_DeleteHandle(nullptr), kNullPointer);
    fisheye_test::Options o(352, 288, kShowPhone, 200, 200);
    EXPECT_EQ(Fisheye_SetParam(handle, o.get()), kInvalid);
    EXPECT_EQ(Fisheye_GetParam(handle, o.get()), kInvalid);
    fisheye_test::Picture in(352, 288);
    fisheye_test::OutputBuffer out(200, 200);
    EXPECT_EQ(Fisheye_DeWarp(handle, &in.img, &out.img, nullptr), kInvalid);
    FISHEYE_EPtzParam cmd{};
    cmd.cmd = EPTZ_CHECK_WINDOW;
    // The command is judged before the handle: this one is not served even on a deleted handle,
    // while a zoom gets as far as the handle check and is refused there.
    EXPECT_EQ(Fisheye_EptzUpdate(handle, &cmd), kNotServed);
    cmd.cmd = EPTZ_ZOOM_IN;
    EXPECT_EQ(Fisheye_EptzUpdate(handle, &cmd), kInvalid);
}

TEST(FisheyeDelete, WaitsForARunningDewarp)
{
    Handle h(352, 288);
    // A dewarp in progress holds the busy flag.
    h->busy.store(1);
    std::atomic<bool> done{false};
    std::thread deleter([&] {
        EXPECT_EQ(Fisheye_DeleteHandle(h.get()), 0);
        done = true;
    });
    // The pause cannot cause a false failure: if the thread starts late, done is still false. It
    // only gives a deletion that does not wait the time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    // Clearing the flag releases the deleter; without this the join below would never return.
    h->busy.store(0);
    deleter.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(h->busy.load(), 1);  // left set
}

namespace {

// Runs Set_Default_Para for an internal mode on a handle whose layout was set
// by hand.
struct Defaults {
    Handle h;
    // Only the internal mode is set, so the handle has no configured options and everything the
    // tests read comes from creation, their own writes or Set_Default_Para.
    Defaults(int32_t W, int32_t H, int32_t mode) : h(W, H) { h->internalMode = mode; }
};

}  // namespace

TEST(FisheyeDefaults, OutputAndGridByMode)
{
    {
        Defaults d(1920, 1080, 7);
        // Rotation counts 1/128 degree, so -8 is one step of the sine table, 1/16 degree, and the
        // sine below is -17.
        d.h->defaults->rotation = -8;
        ASSERT_EQ(Set_Default_Para(d.h.operator->()), 0);
        // Mode 7 halves both sides of the 1920 x 1080 picture, and the map takes the new width.
        EXPECT_EQ(d.h->outWidth, 960);
        EXPECT_EQ(d.h->outHeight, 540);
        EXPECT_EQ(d.h->map.width, 960);
        EXPECT_EQ(d.h->grid.width, 121);
        EXPECT_EQ(d.h->grid.height, 69);
        EXPECT_EQ(d.h->blockMaxLines, 116);  // set A, height class "other"
        EXPECT_EQ(d.h->viewRotation, -8);
        EXPECT_EQ(d.h->viewRotSin, -M_SIN[1]);
        EXPECT_EQ(d.h->views[0].mapBuilt, 0);
    }
    {
        Defaults d(1920, 480, 6);
        // All nine flags are set first, so that the check below can tell the four views this mode
        // resets from the five it must leave alone.
        for (int i = 0; i < 9; ++i) d.h->views[i].mapBuilt = 1;
        ASSERT_EQ(Set_Default_Para(d.h.operator->()), 0);
        EXPECT_EQ(d.h->outWidth, 1920);
        EXPECT_EQ(d.h->outHeight, 480);
        EXPECT_EQ(d.h->grid.width, 62);
        EXPECT_EQ(d.h->grid.height, 18);
        EXPECT_EQ(d.h->blockMaxPixels, 100);  // set B, small class
        for (int i = 0; i < 9; ++i) EXPECT_EQ(d.h->views[i].mapBuilt, i < 4 ? 0 : 1) << i;
    }
    {
        Defaults d(1920, 1080, 44);
        // Mode 44 keeps an output size that is already set, where modes 6 and 7 derive theirs from
        // the picture; the views and the panorama shift still come from the defaults.
        d.h->outWidth = 500;
        d.h->outHeight = 500;
        d.h->defaults->views[3].theta = 777;
        d.h->defaults->panoramaShift = 55;
        ASSERT_EQ(Set_Default_Para(d.h.operator->()), 0);
        EXPECT_EQ(d.h->outWidth, 500);
        EXPECT_EQ(d.h->views[3].theta, 777);
        EXPECT_EQ(d.h->panoramaShift, 55);
    }
    // These modes have no default set-up, and 43 and 45 enclose the accepted 44. A refused call
    // still changes the handle, so callers cannot take an error to mean that the views are
    // untouched.
    for (int32_t mode : {0, 23, 26, 35, 38, 43, 45}) {
        Defaults d(352, 288, mode);
        d.h->defaults->views[0].hfov = 4242;
        EXPECT_EQ(Set_Default_Para(d.h.operator->()), kInvalid) << mode;
        EXPECT_EQ(d.h->views[0].hfov, 4242) << mode;  // copied before the refusal
    }
}
