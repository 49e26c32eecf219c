// The phone view: its map against an independent replica and against
// OpenCV's fisheye camera model, the straightness of a dewarped checkerboard,
// and the dewarp itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "fisheye/PhoneView.h"
#include "fisheye/tests/FisheyeTestSupport.h"

using namespace Talvo::Fisheye;
using fisheye_test::Handle;
using fisheye_test::Options;
using fisheye_test::OutputBuffer;
using fisheye_test::Picture;

namespace {

struct Command {
    int32_t cmd, param1;
};

// A phone view set up on a source picture and moved by commands.
struct PhoneState {
    const char* name;
    int32_t srcW, srcH, mainW, mainH, outW, outH;
    int32_t cx, cy, r;  // fractions of 8192, 0: defaults
    std::vector<Command> commands;
};

const PhoneState kStates[] = {
    {"set-up", 1920, 1080, 1920, 1080, 500, 500, 0, 0, 0, {}},
    {"turned", 1920, 1080, 1920, 1080, 500, 500, 4200, 4000, 3900, {{13, 5000}, {13, -1234}}},
    {"zoomed out", 1280, 720, 1280, 720, 500, 500, 0, 0, 0, {{2, 8}, {2, 8}, {2, 8}, {2, 8}, {2, 8}, {13, 9000}}},
    {"plane shrunk", 1280, 720, 1280, 720, 480, 320, 0, 0, 0, {{2, 8}, {2, 8}, {2, 8}, {2, 8}, {2, 8}, {2, 3}, {2, 3}}},
    {"narrow sub-stream", 720, 576, 1920, 1080, 333, 251, 0, 0, 0, {{2, 5}, {13, -30000}}},
};

class Phone {
public:
    explicit Phone(const PhoneState& s) : handle_(s.srcW, s.srcH)
    {
        Options o(s.mainW, s.mainH, kShowPhone, s.outW, s.outH);
        o.circle(s.cx, s.cy, s.r);
        EXPECT_EQ(Fisheye_SetParam(handle_.get(), o.get()), 0) << s.name;
        for (const Command& c : s.commands) {
            FISHEYE_EPtzParam p{};
            p.cmd = c.cmd;
            p.param1 = c.param1;
            EXPECT_EQ(Fisheye_EptzUpdate(handle_.get(), &p), 0) << s.name;
        }
    }
    handle_tag& phone() { return *handle_->phone; }
    const sub_window_info_tag& view() { return phone().view; }
    const map_y_tag& entry(int32_t x, int32_t y) { return phone().mapY[y * view().width + x]; }
    ParaInstance* handle() { return handle_.operator->(); }
    void* get() { return handle_.get(); }

    // The arguments the Python scripts take to describe this view.
    std::string viewArguments()
    {
        const handle_tag& p = phone();
        const sub_window_info_tag& v = p.view;
        std::ostringstream os;
        os << v.width << " " << v.height << " " << p.centerX << " " << p.centerY << " " << p.scaleX << " " << p.scaleY
           << " " << v.theta << " " << v.phi << " " << v.zoomRadius << " " << v.planeWidth << " " << v.planeHeight;
        return os.str();
    }

private:
    Handle handle_;
};

double distance(double x0, double y0, double x1, double y1) { return std::hypot(x1 - x0, y1 - y0); }

// The phone view of a square window on a circle given in fractions of 8192.
const handle_tag& phoneOn(Handle& h, int32_t mainW, int32_t mainH, int32_t side, int32_t cx, int32_t cy, int32_t r)
{
    Options o(mainW, mainH, kShowPhone, side, side);
    o.circle(cx, cy, r);
    EXPECT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    return *h->phone;
}

}  // namespace

TEST(FisheyePhoneView, SetUpViewGeometry)
{
    Phone p(kStates[0]);
    const double R = 540, cx = 960, cy = 540;
    auto position = [&](int32_t x, int32_t y) {
        const map_y_tag& e = p.entry(x, y);
        return std::pair<double, double>{e.x + (e.w10 + e.w11) / 1024.0, e.y + (e.w01 + e.w11) / 1024.0};
    };
    // The centre looks along the lens axis (within the arc-cosine table's
    // step there).
    auto [mx, my] = position(250, 250);
    EXPECT_LT(distance(mx, my, cx, cy), 4);
    // The middles of the edges look 45 degrees off the axis: the circle's rim.
    for (auto [x, y] : {std::pair{250, 0}, std::pair{250, 499}, std::pair{0, 250}, std::pair{499, 250}}) {
        auto [px, py] = position(x, y);
        EXPECT_NEAR(distance(px, py, cx, cy), R, 4) << x << "," << y;
    }
    // Up in the window is up in the picture, left is left.
    EXPECT_LT(position(250, 0).second, cy - 500);
    EXPECT_LT(position(0, 250).first, cx - 500);
    // The corners, atan(sqrt 2) = 54.7 degrees off the axis: 1.22 R.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{499, 0}, std::pair{0, 499}, std::pair{499, 499}}) {
        auto [px, py] = position(x, y);
        EXPECT_NEAR(distance(px, py, cx, cy) / R, 1.216, 0.02) << x << "," << y;
    }
}

TEST(FisheyePhoneView, LargeCircleKeepsItsRim)
{
    // A circle of 4093 pixels (a picture stretched 250 times by its main
    // stream's aspect) centred on the left edge: the middle of the window's
    // right edge looks 45 degrees off the axis and lands on the rim, about
    // 4083 pixels to the right, inside the picture.
    Handle h(4094, 64);
    const handle_tag& phone = phoneOn(h, 2047, 4000, 500, 1, 4096, 4192);
    ASSERT_EQ(phone.circleRadius, 4093);
    ASSERT_EQ(phone.view.width, 500);
    for (int32_t y : {246, 250, 253}) {
        const map_y_tag& e = phone.mapY[y * 500 + 499];
        EXPECT_NEAR(e.x, 4083, 8) << y;
        EXPECT_NEAR(e.y, 31, 2) << y;
    }
}

TEST(FisheyePhoneView, EntriesAtTheLastColumnHaveNoSource)
{
    // A circle at the picture's right edge: rays that reach column W - 1 and
    // beyond get no source; the dewarp gives them black and neutral chroma.
    Handle h(640, 360);
    const handle_tag& phone = phoneOn(h, 640, 360, 200, 8192, 4096, 4096);
    int none = 0;
    for (int32_t i = 0; i < 200 * 200; ++i) {
        const map_y_tag& e = phone.mapY[i];
        const bool zero = e.x == 0 && e.y == 0 && e.w00 == 0 && e.w10 == 0 && e.w01 == 0 && e.w11 == 0;
        none += zero;
        if (!zero) {
            EXPECT_LT(e.x, 639);
        }
    }
    EXPECT_GT(none, 1000);
    Picture in(640, 360);
    in.fillPattern();
    OutputBuffer out(200, 200);
    ASSERT_EQ(Fisheye_DeWarp(h.get(), &in.img, &out.img, nullptr), 0);
    EXPECT_EQ(out.img.plane[0][100 * 200 + 199], 0);
    EXPECT_EQ(out.img.plane[1][50 * 100 + 99], 128);
}

TEST(FisheyePhoneView, DewarpUsesEachPlanesOwnStride)
{
    // The same picture with tight planes and with padded chroma rows (U and
    // V padded differently) gives the same view.
    Phone p(kStates[1]);
    Picture tight(1920, 1080), padded(1920, 1080, 64, 40);
    tight.fillPattern();
    for (int plane = 0; plane < 3; ++plane)
        for (int32_t y = 0; y < tight.img.height[plane]; ++y)
            for (int32_t x = 0; x < tight.img.width[plane]; ++x) padded.at(plane, x, y) = tight.at(plane, x, y);
    OutputBuffer a(500, 500), b(500, 500);
    ASSERT_EQ(Fisheye_DeWarp(p.get(), &tight.img, &a.img, nullptr), 0);
    ASSERT_EQ(Fisheye_DeWarp(p.get(), &padded.img, &b.img, nullptr), 0);
    EXPECT_EQ(a.bytes, b.bytes);
    // Described as one packed picture of the window's size.
    EXPECT_EQ(a.img.stride[0], 500);
    EXPECT_EQ(a.img.stride[1], 250);
    EXPECT_EQ(a.img.plane[1], a.img.plane[0] + 250000);
    EXPECT_EQ(a.img.plane[2], a.img.plane[1] + 62500);
    // Each output sample is the weighted sum the luma map gives.
    const handle_tag& phone = p.phone();
    for (int32_t i = 0; i < 500 * 500; i += 997) {
        const map_y_tag& e = phone.mapY[i];
        auto Y = [&](int32_t dx, int32_t dy) { return int32_t{tight.at(0, e.x + dx, e.y + dy)}; };
        const int32_t v = (e.w00 * Y(0, 0) + e.w10 * Y(1, 0) + e.w01 * Y(0, 1) + e.w11 * Y(1, 1)) >> 10;
        EXPECT_EQ(a.img.plane[0][i], v) << i;
    }
}

TEST(FisheyePhoneView, OddWindow)
{
    Phone p(kStates[4]);
    ASSERT_EQ(p.view().width, 332);  // widths are even
    ASSERT_EQ(p.view().height, 251);
    Picture in(720, 576);
    in.fillPattern();
    OutputBuffer out(332, 251);
    ASSERT_EQ(Fisheye_DeWarp(p.get(), &in.img, &out.img, nullptr), 0);
    EXPECT_EQ(out.img.height[1], 125);
    EXPECT_EQ(out.img.width[1], 166);
}

TEST(FisheyePhoneView, MapMatchesAnIndependentReplica)
{
    const std::string missing = talvo::test::missingPython("numpy");
    if (!missing.empty()) GTEST_SKIP() << missing;
    talvo::test::TempDir dir("fisheye-replica");
    for (const PhoneState& s : kStates) {
        Phone p(s);
        const handle_tag& phone = p.phone();
        const sub_window_info_tag& v = phone.view;
        std::ostringstream args;
        args << phone.srcWidth << " " << phone.srcHeight << " " << v.width << " " << v.height << " " << phone.centerX
             << " " << phone.centerY << " " << phone.scaleX << " " << phone.scaleY << " " << v.theta << " " << v.phi
             << " " << v.zoomRadius << " " << v.planeWidth << " " << v.planeHeight;
        talvo::test::CommandResult r;
        const std::string out = fisheye_test::oracleFile("phone_map_replica.py", args.str(), dir.file("replica.bin"), &r);
        ASSERT_FALSE(out.empty()) << r.output;
        const std::vector<int32_t> replica = fisheye_test::readAll<int32_t>(out);
        const size_t luma = static_cast<size_t>(v.width) * v.height;
        const size_t chroma = static_cast<size_t>(v.width / 2) * (v.height / 2);
        ASSERT_EQ(replica.size(), 6 * luma + 2 * chroma) << s.name;
        size_t mismatches = 0;
        for (size_t i = 0; i < luma; ++i) {
            const map_y_tag& e = phone.mapY[i];
            const int32_t* q = &replica[6 * i];
            if (e.x != q[0] || e.y != q[1] || e.w00 != q[2] || e.w10 != q[3] || e.w01 != q[4] || e.w11 != q[5]) {
                if (mismatches++ < 3)
                    ADD_FAILURE() << s.name << " luma " << i << ": " << e.x << "," << e.y << " replica " << q[0] << ","
                                  << q[1];
            }
        }
        for (size_t i = 0; i < chroma; ++i) {
            const map_uv_tag& e = phone.mapUV[i];
            const int32_t* q = &replica[6 * luma + 2 * i];
            if ((e.x != q[0] || (e.x != kNoChromaSource && e.y != q[1])) && mismatches++ < 3)
                ADD_FAILURE() << s.name << " chroma " << i << ": " << e.x << "," << e.y << " replica " << q[0] << ","
                              << q[1];
        }
        EXPECT_EQ(mismatches, 0u) << s.name;
    }
}

// Takes several seconds on two cores under the sanitizers: every map point against OpenCV's
// fisheye model.
TEST(FisheyePhoneView, MapAgreesWithOpenCvsFisheyeModel)
{
    const std::string missing = talvo::test::missingPython("numpy, cv2");
    if (!missing.empty()) GTEST_SKIP() << missing;
    // Three bounds, all from the view's own arithmetic:
    // - at the grid nodes (every 16th pixel each way), where the view's
    //   positions are computed, within one source pixel;
    // - between them each 16 x 16 block takes one plane through three of its
    //   corners, which bends off a wide view's curved mapping: two pixels;
    // - within 6 degrees of the lens axis the arc-cosine table (steps of
    //   1/1024 in the cosine) is coarse: up to 0.7 degree, c / 128 pixels,
    //   and blocks with a corner there carry it on.
    talvo::test::TempDir dir("fisheye-opencv");
    for (const PhoneState& s : kStates) {
        Phone p(s);
        const handle_tag& phone = p.phone();
        const sub_window_info_tag& v = p.view();
        talvo::test::CommandResult r;
        const std::string out = fisheye_test::oracleFile("phone_map_opencv.py", p.viewArguments(), dir.file("maps.bin"), &r);
        ASSERT_FALSE(out.empty()) << r.output;
        const std::vector<float> maps = fisheye_test::readAll<float>(out);
        const size_t n = static_cast<size_t>(v.width) * v.height;
        ASSERT_EQ(maps.size(), 2 * n) << s.name;
        // 6 degrees, and one block diagonal as the lens draws it there.
        const double block = 16 * std::sqrt(2.0) * v.planeWidth / v.width * 2 / M_PI;
        const double cone = v.zoomRadius / 15.0 + block;
        double worstNode = 0, worstBlock = 0, worstAxis = 0;
        size_t nodes = 0, compared = 0;
        for (size_t i = 0; i < n; ++i) {
            const map_y_tag& e = phone.mapY[i];
            const double ox = maps[i], oy = maps[n + i];
            const bool ours = e.w00 + e.w10 + e.w01 + e.w11 != 0;
            const bool inside =
                std::isfinite(ox) && ox >= 1 && oy >= 1 && ox < phone.srcWidth - 2 && oy < phone.srcHeight - 2;
            if (!ours || !inside) continue;
            ++compared;
            const double d = distance(e.x + (e.w10 + e.w11) / 1024.0, e.y + (e.w01 + e.w11) / 1024.0, ox, oy);
            const double fromAxis =
                distance(ox * 1024 / phone.scaleX, oy * 1024 / phone.scaleY, phone.centerX, phone.centerY);
            const bool node = (i % v.width) % 16 == 0 && (i / v.width) % 16 == 0;
            if (fromAxis < cone) {
                worstAxis = std::max(worstAxis, d);
            } else if (node) {
                ++nodes;
                worstNode = std::max(worstNode, d);
            } else {
                worstBlock = std::max(worstBlock, d);
            }
        }
        EXPECT_GT(compared, n / 2) << s.name;
        EXPECT_GT(nodes, 100u) << s.name;
        EXPECT_LT(worstNode, 1.0) << s.name << ": grid nodes";
        EXPECT_LT(worstBlock, 2.0) << s.name << ": inside the blocks";
        EXPECT_LT(worstAxis, v.zoomRadius / 128.0 + 1) << s.name << ": near the lens axis";
        std::printf("%s: off OpenCV's position by at most %.2f px at the nodes, %.2f px inside blocks, %.2f px "
                    "near the axis\n",
                    s.name, worstNode, worstBlock, worstAxis);
    }
}

// Takes several seconds on two cores under the sanitizers: a full dewarp of a checkerboard, edges
// fitted in python3.
TEST(FisheyePhoneView, CheckerboardEdgesStayStraight)
{
    const std::string missing = talvo::test::missingPython("numpy, cv2");
    if (!missing.empty()) GTEST_SKIP() << missing;
    // Zoomed out until the view's lens scale is the circle's radius: the
    // lens the phone view then assumes is the 180-degree equidistant one.
    for (int32_t turn : {0, 13000}) {
        PhoneState s = kStates[2];
        s.commands.back().param1 = turn;
        Phone p(s);
        const sub_window_info_tag& v = p.view();
        ASSERT_EQ(v.zoomRadius, 360);
        talvo::test::TempDir dir("fisheye-board");
        const std::string script = talvo::test::python3() + " " + fisheye_test::scriptPath("checkerboard_room.py");
        std::ostringstream scene;
        scene << "1280 720 360 " << v.theta << " " << v.phi;
        talvo::test::CommandResult r;
        const std::string room = fisheye_test::oracleFile("checkerboard_room.py", "render " + scene.str(),
                                                          dir.file("fisheye.y"), &r);
        ASSERT_FALSE(room.empty()) << r.output;
        Picture in(1280, 720);
        const std::string luma = talvo::test::readFile(room);
        ASSERT_EQ(luma.size(), in.planes[0].size());
        std::memcpy(in.planes[0].data(), luma.data(), luma.size());
        for (int i = 1; i < 3; ++i) std::fill(in.planes[i].begin(), in.planes[i].end(), 128);
        OutputBuffer out(v.width, v.height);
        ASSERT_EQ(Fisheye_DeWarp(p.get(), &in.img, &out.img, nullptr), 0);
        ASSERT_TRUE(talvo::test::writeFile(dir.file("view.y"),
                                           std::string(reinterpret_cast<char*>(out.img.plane[0]),
                                                       static_cast<size_t>(v.width) * v.height)));
        r = talvo::test::runCommand(script + " check " + scene.str() + " " + dir.file("view.y") + " " +
                                        std::to_string(v.width) + " " + std::to_string(v.height),
                                    true);
        ASSERT_EQ(r.status, 0) << r.output;
        std::istringstream result(r.output);
        std::string word;
        int corners = 0;
        double residual = 0, fisheyeResidual = 0;
        result >> word >> corners >> word >> residual >> word >> fisheyeResidual;
        EXPECT_EQ(corners, 63) << r.output;
        EXPECT_LT(residual, 0.75) << "turn " << turn << ": " << r.output;
        // The same rows of corners bend in the fisheye picture itself.
        EXPECT_GT(fisheyeResidual, 4 * residual) << r.output;
    }
}
