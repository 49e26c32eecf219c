// The OpenGL ES renderer on Mesa's llvmpipe: what it draws equals a numpy
// replica of its shader (crop, zoom and pan included) within 2 per channel;
// its limits, log lines, matrix, callback and clearing.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <memory>
#include <vector>

#include "play/media/tests/GLFixtures.h"

namespace pmtest {
namespace {

// A rectangle of four zeros stands for the whole picture, and the test then passes a null pointer
// to Render.
struct ReplicaCase {
    const char* name;
    __SF_RECT rect;
    float scale;
    float tx;
    float ty;
};

class ShaderReplica : public ::testing::TestWithParam<ReplicaCase> {};

TEST_P(ShaderReplica, ViewEqualsTheNumpyFormula)
{
    REQUIRE_GL();
    if (const std::string missing = talvo::test::missingPython("numpy"); !missing.empty()) GTEST_SKIP() << missing;
    const ReplicaCase& c = GetParam();
    // The picture is stretched by 160/96 (about 1.67) across and 120/64 (1.875) down. Neither is a
    // whole number, so view pixels fall between picture samples and the filtering is compared as
    // well.
    constexpr int kWidth = 96;
    constexpr int kHeight = 64;
    constexpr int kViewWidth = 160;
    constexpr int kViewHeight = 120;
    TestPicture picture = gradientPicture(kWidth, kHeight);
    OffscreenView view(kViewWidth, kViewHeight);
    CVideoOpenGLES render;
    render.AddWindow(&view);
    // Zoom first, then pan: in this order the shift is not multiplied by the zoom, so the script
    // can be given the same plain numbers.
    render.scale(c.scale);
    render.translate(c.tx, c.ty);
    DEC_OUTPUT_PARAM p = picture.output();
    __SF_RECT rect = c.rect;
    const bool whole = rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0;
    ASSERT_EQ(render.Render(&p, whole ? nullptr : &rect), 1);
    const Image image = view.lastImage();
    ASSERT_EQ(image.width, kViewWidth);
    ASSERT_EQ(image.height, kViewHeight);

    talvo::test::TempDir dir("pm-replica");
    const std::vector<uint8_t> planes = picture.packed();
    ASSERT_TRUE(talvo::test::writeFile(dir.file("planes"), std::string(planes.begin(), planes.end())));
    char args[256];
    // Nine significant digits are enough to carry a float through text unchanged, so both sides
    // calculate with the same zoom and pan.
    std::snprintf(args, sizeof args, "%d %d %d %d %d %d %d %d %.9g %.9g %.9g", kWidth, kHeight, kViewWidth,
                  kViewHeight, rect.left, rect.top, rect.right, rect.bottom, c.scale, c.tx, c.ty);
    const auto r = talvo::test::runCommand(talvo::test::python3() + " " + talvo::test::sourceDir() +
                                               "/play/media/tests/shader_replica.py " + dir.file("planes") + " " +
                                               args + " " + dir.file("rgb"),
                                           true);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string expected = talvo::test::readFile(dir.file("rgb"));
    // Three bytes per pixel without padding: 160 x 120 x 3 = 57600. The index in the loop below
    // relies on this layout.
    ASSERT_EQ(expected.size(), static_cast<size_t>(kViewWidth) * kViewHeight * 3);
    int worst = 0;
    int worstX = 0;
    int worstY = 0;
    for (int y = 0; y < kViewHeight; ++y) {
        for (int x = 0; x < kViewWidth; ++x) {
            const uint8_t* got = image.pixel(x, y);
            for (int ch = 0; ch < 3; ++ch) {
                // Plain char may be signed, and without the cast a channel of 200 could read as
                // -56. The pixel at x = 1, y = 1 starts at byte (160 + 1) x 3 = 483.
                const int want = static_cast<uint8_t>(expected[(static_cast<size_t>(y) * kViewWidth + x) * 3 + ch]);
                const int d = std::abs(got[ch] - want);
                // Only the largest difference and its place are kept, so a mismatch over the whole
                // view gives one message instead of thousands.
                if (d > worst) {
                    worst = d;
                    worstX = x;
                    worstY = y;
                }
            }
            EXPECT_EQ(got[3], 255);
        }
    }
    EXPECT_LE(worst, 2) << "at " << worstX << "," << worstY;
}

// The rectangles are left, top, right, bottom, so "inner" cuts out 32x32 pixels. The shrunk cases
// leave part of the view uncovered, so the area around the picture is compared too. The names
// become part of the test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Views, ShaderReplica,
    ::testing::Values(ReplicaCase{"whole", {0, 0, 0, 0}, 1.0f, 0.0f, 0.0f},
                      ReplicaCase{"topLeftQuarter", {0, 0, 48, 32}, 1.0f, 0.0f, 0.0f},
                      ReplicaCase{"inner", {8, 4, 40, 36}, 1.0f, 0.0f, 0.0f},
                      ReplicaCase{"zoomed", {0, 0, 0, 0}, 2.0f, 0.25f, -0.125f},
                      ReplicaCase{"shrunk", {0, 0, 0, 0}, 0.5f, 0.0f, 0.0f},
                      ReplicaCase{"shrunkAndMoved", {16, 8, 80, 56}, 0.5f, -0.5f, 0.5f}),
    [](const ::testing::TestParamInfo<ReplicaCase>& info) { return std::string(info.param.name); });

TEST(OpenGLES, QuarterRectangleIsUprightAndFillsTheView)
{
    REQUIRE_GL();
    TestPicture picture = quadrantPicture(64, 48);
    OffscreenView view(80, 60);
    CVideoOpenGLES render;
    render.AddWindow(&view);
    DEC_OUTPUT_PARAM p = picture.output();
    ASSERT_EQ(render.Render(&p, nullptr), 1);
    // The quarters are listed as top left, top right, bottom left, bottom right. A picture drawn
    // upside down would give BLUE, WHITE, RED, GREEN.
    EXPECT_EQ(quarters(view.lastImage()), (std::vector<Quadrant>{RED, GREEN, BLUE, WHITE}));
    // Half of 64x48 in each direction, so exactly the red quadrant. Any part of a neighbour in one
    // of the quarters would show a wrong edge or origin.
    __SF_RECT topLeft = {0, 0, 32, 24};
    ASSERT_EQ(render.Render(&p, &topLeft), 1);
    EXPECT_EQ(quarters(view.lastImage()), (std::vector<Quadrant>{RED, RED, RED, RED}));
    __SF_RECT bottomRight = {32, 24, 64, 48};
    ASSERT_EQ(render.Render(&p, &bottomRight), 1);
    EXPECT_EQ(quarters(view.lastImage()), (std::vector<Quadrant>{WHITE, WHITE, WHITE, WHITE}));
}

// Views closed and opened again, more at once than are kept for reuse: each
// draws its own picture at its own size, nothing of the view before it (its
// size, its picture, its zoom) carried over.
TEST(OpenGLES, ViewsOpenedAfterOthersClosedDrawOnlyTheirOwn)
{
    REQUIRE_GL();
    TestPicture big = quadrantPicture(64, 48);
    TestPicture small = quadrantPicture(32, 16);
    const int sizes[][2] = {{80, 60}, {40, 40}, {50, 20}, {33, 47}, {64, 64}, {20, 30}};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Views are declared before the renderers so that the renderers are destroyed first, even
        // when a failed ASSERT leaves the test early. Each renderer is bound to a view that must
        // outlive it.
        std::vector<std::unique_ptr<OffscreenView>> views;
        std::vector<std::unique_ptr<CVideoOpenGLES>> renders;
        for (const auto& size : sizes) {
            views.push_back(std::make_unique<OffscreenView>(size[0], size[1]));
            renders.push_back(std::make_unique<CVideoOpenGLES>());
            renders.back()->AddWindow(views.back().get());
        }
        for (size_t i = 0; i < renders.size(); ++i) {
            SCOPED_TRACE(i);
            // Adding the round swaps the two pictures, so the renderer at a given place draws the
            // other size than the one there in the round before.
            DEC_OUTPUT_PARAM p = ((i + size_t(round)) % 2 == 0 ? big : small).output();
            if (round == 1) {
                // Only the top left quarter: all red where a stale picture
                // or a stale crop would show otherwise.
                __SF_RECT topLeft = {0, 0, p.nYWidth / 2, p.nYHeight / 2};
                ASSERT_EQ(renders[i]->Render(&p, &topLeft), 1);
                EXPECT_EQ(quarters(views[i]->lastImage()), (std::vector<Quadrant>{RED, RED, RED, RED}));
            } else {
                ASSERT_EQ(renders[i]->Render(&p, nullptr), 1);
                EXPECT_EQ(quarters(views[i]->lastImage()), (std::vector<Quadrant>{RED, GREEN, BLUE, WHITE}));
            }
            EXPECT_EQ(views[i]->lastImage().width, sizes[i][0]);
            EXPECT_EQ(views[i]->lastImage().height, sizes[i][1]);
            // Set after this renderer has drawn and been checked, so it has no effect on its own
            // round.
            if (round == 0 && i == 0) renders[i]->scale(2.0f);  // a zoom the next user must not see
        }
        renders.clear();  // closed: some are kept for the next round
    }
}

// The same picture upside down (rows of every plane in reverse order).
TestPicture upsideDown(TestPicture p)
{
    // Swaps row r with row rows - 1 - r and stops halfway; going on would swap the rows back. With
    // 48 rows it ends at 23 and 24. Whole strides are moved, so any padding goes along with its
    // row.
    auto flip = [](std::vector<uint8_t>& plane, int rows, int stride) {
        for (int r = 0; r < rows / 2; ++r)
            std::swap_ranges(plane.begin() + r * stride, plane.begin() + (r + 1) * stride,
                             plane.begin() + (rows - 1 - r) * stride);
    };
    flip(p.y, p.height, p.stride);
    // The chroma planes have half the rows and half the stride of the luma plane. All three must
    // be flipped, or the colours would no longer sit on their own brightness.
    flip(p.u, p.height / 2, p.stride / 2);
    flip(p.v, p.height / 2, p.stride / 2);
    return p;
}

// Leaves a little room for rounding in the colour conversion. Alpha is not looked at.
bool isBlack(const uint8_t* rgba) { return rgba[0] < 8 && rgba[1] < 8 && rgba[2] < 8; }

// Pictures of one size follow each other in the same textures, one of
// another size in between; a picture zoomed out leaves black edges where
// the picture before it was, and a zoom that covers the view shows only
// the picture.
TEST(OpenGLES, EachPictureReplacesTheOneBefore)
{
    REQUIRE_GL();
    OffscreenView view(80, 60);
    CVideoOpenGLES render;
    render.AddWindow(&view);
    TestPicture upright = quadrantPicture(64, 48);
    TestPicture flipped = upsideDown(quadrantPicture(64, 48));
    TestPicture small = upsideDown(quadrantPicture(32, 16));
    const std::vector<Quadrant> asIs = {RED, GREEN, BLUE, WHITE}, reversed = {BLUE, WHITE, RED, GREEN};
    struct Step {
        TestPicture* picture;
        const std::vector<Quadrant>* expected;
    };
    // Each step expects another arrangement than the step before, so a texture that was not
    // updated shows as a failure. The small picture in between forces a change of size and back.
    const Step steps[] = {{&upright, &asIs},   {&flipped, &reversed}, {&upright, &asIs},
                          {&small, &reversed}, {&upright, &asIs},     {&flipped, &reversed}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        DEC_OUTPUT_PARAM p = steps[i].picture->output();
        ASSERT_EQ(render.Render(&p, nullptr), 1);
        EXPECT_EQ(quarters(view.lastImage()), *steps[i].expected);
    }
    // At half size the picture covers 40x30 pixels in the middle of the 80x60 view, columns 20 to
    // 59 and rows 15 to 44.
    render.scale(0.5f);
    DEC_OUTPUT_PARAM p = upright.output();
    ASSERT_EQ(render.Render(&p, nullptr), 1);
    const Image& out = view.lastImage();
    // One pixel in from each corner, well outside the shrunken picture.
    for (auto [x, y] : {std::pair{1, 1}, std::pair{78, 1}, std::pair{1, 58}, std::pair{78, 58}})
        EXPECT_TRUE(isBlack(out.pixel(x, y))) << x << "," << y;
    // The probes lie 10 across and 7 down from the centre at 40,30, which is inside the picture
    // and away from the seams between its quadrants.
    EXPECT_EQ(classify(out.pixel(40 - 10, 30 - 7)), RED);
    EXPECT_EQ(classify(out.pixel(40 + 10, 30 + 7)), WHITE);
    // Twice the size, moved right by a quarter of the view: the view shows
    // the picture's left half, nothing black.
    render.setIdentity();
    render.scale(2.0f);
    // With the view spanning -1 to 1, the doubled picture spans -2 to 2 and after the shift -1.5
    // to 2.5, so it still covers both side edges.
    render.translate(0.5f, 0.0f);
    ASSERT_EQ(render.Render(&p, nullptr), 1);
    const Image& zoomed = view.lastImage();
    for (auto [x, y] : {std::pair{1, 1}, std::pair{78, 1}, std::pair{1, 58}, std::pair{78, 58}})
        EXPECT_FALSE(isBlack(zoomed.pixel(x, y))) << x << "," << y;
}

TEST(OpenGLES, PictureAndViewSizeLimits)
{
    REQUIRE_GL();
    OffscreenView view(32, 32);
    CVideoOpenGLES render;
    render.AddWindow(&view);
    // The limit itself is still allowed: a picture exactly this wide must be drawn.
    TestPicture big = quadrantPicture(kMaxDrawnSide, 2160);
    DEC_OUTPUT_PARAM p = big.output();
    EXPECT_EQ(render.Render(&p, nullptr), 1);
    EXPECT_EQ(quarters(view.lastImage()), (std::vector<Quadrant>{RED, GREEN, BLUE, WHITE}));
    TestPicture wide = quadrantPicture(kMaxDrawnSide + 2, 16);
    p = wide.output();
    // The buffer is made 2 wider than the limit, which leaves it large enough for the declared
    // width of one past the limit, the smallest that must be refused.
    p.nYWidth = kMaxDrawnSide + 1;
    int result = -1;
    // A picture that is too wide is turned down without a log line, unlike the view that is too
    // small further down. The result starts at -1, so the 0 must come from Render.
    const std::string quiet = engineLog([&] { result = render.Render(&p, nullptr); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(quiet.find("OpenGLES"), std::string::npos) << quiet;
    EXPECT_EQ(view.presentCount(), 1);

    // A view below 2 pixels on a side is not drawn into.
    view.setPixelSize(1, 100);
    TestPicture small = quadrantPicture(16, 16);
    p = small.output();
    const std::string log = engineLog([&] { result = render.Render(&p, nullptr); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(log.find("OpenGLES Render Failed. error view size"), std::string::npos) << log;
    // A larger view: the framebuffer follows on the next frame.
    view.setPixelSize(50, 20);
    EXPECT_EQ(render.Render(&p, nullptr), 1);
    EXPECT_EQ(view.lastImage().width, 50);
    EXPECT_EQ(view.lastImage().height, 20);
    EXPECT_EQ(quarters(view.lastImage()), (std::vector<Quadrant>{RED, GREEN, BLUE, WHITE}));
}

TEST(OpenGLES, NothingIsDrawnInTheBackground)
{
    REQUIRE_GL();
    OffscreenView view(32, 32);
    view.setBackground(true);
    CVideoOpenGLES render;
    TestPicture picture = quadrantPicture(16, 16);
    DEC_OUTPUT_PARAM p = picture.output();
    int result = -1;
    // The log covers both calls, and each has its own line: the first one expected below comes
    // from binding the view, the second from drawing.
    std::string log = engineLog([&] {
        render.AddWindow(&view);
        result = render.Render(&p, nullptr);
    });
    EXPECT_EQ(result, 0);
    EXPECT_NE(log.find("OpenGLES Failed. error appState."), std::string::npos) << log;
    EXPECT_NE(log.find("OpenGLES Render Failed. error appState"), std::string::npos) << log;
    EXPECT_EQ(view.presentCount(), 0);

    // Opened in the foreground, then sent to the background.
    view.setBackground(false);
    // The earlier attempt left nothing open, so the view is bound again. A failed AddWindow does
    // not spoil the renderer for later use.
    render.AddWindow(&view);
    EXPECT_EQ(render.Render(&p, nullptr), 1);
    view.setBackground(true);
    // Going to the background after a successful open must stop both drawing and clearing. The
    // count of shown frames stays at the 1 from the foreground.
    log = engineLog([&] {
        result = render.Render(&p, nullptr);
        render.CleanScreen(1, 1, 1, 1);
    });
    EXPECT_EQ(result, 0);
    EXPECT_NE(log.find("cleanScreen Failed. error appState."), std::string::npos) << log;
    EXPECT_EQ(view.presentCount(), 1);

    // Bad view handles.
    CVideoOpenGLES other;
    log = engineLog([&] {
        other.AddWindow(nullptr);
        // A handle with every bit set points at no object, so it has to be turned down before
        // anything is read through it.
        other.AddWindow(reinterpret_cast<void*>(UINTPTR_MAX));
    });
    EXPECT_NE(log.find("OpenGLES Failed. NULL==pUIView."), std::string::npos) << log;
    EXPECT_EQ(other.Render(&p, nullptr), 0);
}

// Without a drawing context the open fails with its line on standard output
// (no line end), whatever the play engine's log does. The child process
// starts afresh with no EGL vendor to load, so no context can be made.
TEST(OpenGLES, AFailedContextIsPrintedToStandardOutput)
{
    // In this style the child runs the test program anew instead of continuing from a fork, so it
    // does not inherit any GL libraries or contexts that earlier tests loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Set before the child is started, since it inherits the environment. The EGL loader takes its
    // list of vendors from this variable.
    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json", 1);
    // A death test matches only standard error, so the child captures its standard output and
    // repeats it there. The brackets make the match exact: a line end or any other text around the
    // message would fall between them and fail. _Exit leaves without running destructors or exit
    // handlers.
    EXPECT_EXIT(
        {
            OffscreenView view(32, 32);
            CVideoOpenGLES render;
            const std::string out = talvo::test::captureStdout([&] { render.AddWindow(&view); });
            std::fprintf(stderr, "[%s]", out.c_str());
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "\\[OpenGLES Failed\\. create context failed\\.\\]");
    // The variable was set in the parent too, and tests that run later in this process need a real
    // context.
    unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
}

TEST(OpenGLES, ZoomAndPanCompose)
{
    // Zoom and pan are plain numbers here: no view is bound, so this test needs no GL.
    View::CVideoOpenGLES view;
    EXPECT_EQ(view.getScale(), 1.0f);
    view.scale(2);
    view.translate(0.5f, 0);
    EXPECT_FLOAT_EQ(view.getScale(), 2.0f);
    EXPECT_FLOAT_EQ(view.getTranslateX(), 0.5f);
    view.setIdentity();
    // The same steps in the other order: a zoom that follows a pan also scales the shift, so 0.5
    // and 0.25 become 1.0 and 0.5. Above, where the pan came last, it stayed at 0.5.
    view.translate(0.5f, 0.25f);
    view.scale(2);
    EXPECT_FLOAT_EQ(view.getScale(), 2.0f);
    EXPECT_FLOAT_EQ(view.getTranslateX(), 1.0f);
    EXPECT_FLOAT_EQ(view.getTranslateY(), 0.5f);
    // The display scale is kept apart from the zoom, which is 2 at this point.
    EXPECT_EQ(view.getDisplayScale(), 1.0f);
    view.SetDisplayScale(2.6f);
    // It is kept as a whole number: 2.6 becomes 3, where cutting off the fraction would give 2.
    EXPECT_EQ(view.getDisplayScale(), 3.0f);

    Matrix4x4 a = Matrix4x4::Identity();
    // m is indexed by column first, while at() takes the row first.
    a.m[1][0] = 2;  // row 0, column 1
    Matrix4x4 b = Matrix4x4::Identity();
    b.m[0][1] = 3;  // row 1, column 0
    Matrix4x4 c{};
    // The result is a times b in that order. The other way round, the 7 would land at (1, 1) and
    // (0, 0) would stay 1, so the checks below also settle the order.
    c.setConcat(a, b);
    EXPECT_FLOAT_EQ(c.at(0, 0), 7.0f);  // 1 + 2 * 3
    EXPECT_FLOAT_EQ(c.at(0, 1), 2.0f);
    EXPECT_FLOAT_EQ(c.at(1, 0), 3.0f);
}

// Draws on top, with the context current, before the frame is shown.
class OverlayCallback : public ISFVideoRenderCallback {
public:
    explicit OverlayCallback(OffscreenView& view) : m_view(view) {}
    int onVideoDraw(void* view, void* context, void* user) override
    {
        ++calls;
        sawView = view;
        sawUser = user;
        contextCurrent = context != nullptr && GLContext::current() == context;
        // Read during the callback: a count of 0 there shows that the frame had not been presented
        // yet.
        presentsBefore = m_view.presentCount();
        glEnable(GL_SCISSOR_TEST);
        // The scissor box keeps glClear to 4x4 pixels. GL counts rows from the bottom and the
        // image from the top, so in the 40-pixel view this covers image rows 36 to 39. The test is
        // switched off again so that it does not limit what is drawn afterwards.
        glScissor(0, 0, 4, 4);  // the bottom-left corner
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        return 0;
    }
    OffscreenView& m_view;
    int calls = 0;
    void* sawView = nullptr;
    void* sawUser = nullptr;
    bool contextCurrent = false;
    // Starts at -1 so that a callback that never ran is not mistaken for one that saw no frames
    // presented.
    int presentsBefore = -1;
};

TEST(OpenGLES, CallbackDrawsOnTopBeforeTheFrameIsShown)
{
    REQUIRE_GL();
    OffscreenView view(40, 40);
    CVideoOpenGLES render;
    render.AddWindow(&view);
    OverlayCallback overlay(view);
    int user = 7;
    render.SetVideoRenderCallback(&overlay, &user);
    TestPicture picture = quadrantPicture(16, 16);
    DEC_OUTPUT_PARAM p = picture.output();
    ASSERT_EQ(render.Render(&p, nullptr), 1);
    EXPECT_EQ(overlay.calls, 1);
    EXPECT_EQ(overlay.sawView, &view);
    EXPECT_EQ(overlay.sawUser, &user);
    EXPECT_TRUE(overlay.contextCurrent);
    EXPECT_EQ(overlay.presentsBefore, 0);
    const Image image = view.lastImage();
    EXPECT_EQ(classify(image.pixel(1, 38)), GREEN);  // drawn over the blue quadrant
    // Also in the blue quadrant but outside the 4x4 corner: the overlay must leave the rest of the
    // picture as it was.
    EXPECT_EQ(classify(image.pixel(8, 30)), BLUE);
    // Render releases the context before it returns, although it was current during the callback.
    EXPECT_EQ(GLContext::current(), nullptr);

    render.SetVideoRenderCallback(nullptr, nullptr);
    // With the callback removed the picture is still drawn, and the count stays at 1.
    ASSERT_EQ(render.Render(&p, nullptr), 1);
    EXPECT_EQ(overlay.calls, 1);
}

TEST(OpenGLES, CleaningWindowsAndUnbinding)
{
    REQUIRE_GL();
    OffscreenView view(24, 24);
    CVideoOpenGLES render;
    render.CleanScreen(1, 0, 0, 1);  // no view object context yet: nothing
    EXPECT_EQ(view.presentCount(), 0);
    render.AddWindow(&view);
    // Clearing presents a frame by itself, with no picture drawn before it. The arguments are red,
    // green, blue and alpha.
    render.CleanScreen(0, 0, 1, 1);
    EXPECT_EQ(view.presentCount(), 1);
    EXPECT_EQ(classify(view.lastImage().pixel(12, 12)), BLUE);
    TestPicture picture = quadrantPicture(16, 16);
    DEC_OUTPUT_PARAM p = picture.output();
    EXPECT_EQ(render.DelWindow(&view), 1);
    // After the view is removed, drawing is refused and not sent to the view that was bound last.
    EXPECT_EQ(render.Render(&p, nullptr), 0);
    EXPECT_EQ(render.Render(nullptr, nullptr), 0);
    // Bound to another view: everything is built anew there.
    OffscreenView other(30, 10);
    render.AddWindow(&other);
    EXPECT_EQ(render.Render(&p, nullptr), 1);
    EXPECT_EQ(other.lastImage().width, 30);
    // Both calls report 0 even with a view open and a picture drawn. The final count of 1 shows
    // that neither presented a frame.
    EXPECT_EQ(render.RenderLastFrame(), 0);
    EXPECT_EQ(render.VerticalSyncEnable(1), 0);
    render.Close();
    // Close has the same effect on drawing as removing the view: the next Render returns 0 and
    // nothing more is shown.
    EXPECT_EQ(render.Render(&p, nullptr), 0);
    EXPECT_EQ(other.presentCount(), 1);
}

}  // namespace
}  // namespace pmtest
