// Pictures and helpers of the drawing tests: decoded pictures made in
// memory (with row padding, as decoders leave it), the engine's log lines of
// a call, and a skip when no OpenGL ES context can be made here.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Log/MobileLog.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/ReadbackView.h"
#include "play/media/PlayMedia.h"
#include "tools/testsupport/TestSupport.h"

namespace pmtest {

using namespace Talvo::Play;
using talvo::platform::gl::GLContext;
using talvo::platform::gl::Image;
using talvo::platform::gl::OffscreenView;

// A planar 4:2:0 picture with padded rows.
struct TestPicture {
    int width = 0;
    int height = 0;
    // Bytes from one luma row to the next; each chroma plane uses half of it. A width of 64 gives
    // 88 for Y and 44 for U and V.
    int stride = 0;
    std::vector<uint8_t> y, u, v;

    // Each callback writes its sample through the reference it is given. The chroma callback gets
    // chroma coordinates, so its x and y run over half the picture's width and height.
    TestPicture(int w, int h, const std::function<void(int x, int y, uint8_t& Y)>& luma,
                const std::function<void(int x, int y, uint8_t& U, uint8_t& V)>& chroma)
        : width(w), height(h), stride(w + 24)
    {
        // The loops below fill only the first w (or w / 2) columns, so the padding keeps 0xEE and
        // a reader that takes the stride for the width picks up wrong samples.
        y.assign(static_cast<size_t>(stride) * h, 0xEE);
        u.assign(static_cast<size_t>(stride / 2) * (h / 2), 0xEE);
        v.assign(static_cast<size_t>(stride / 2) * (h / 2), 0xEE);
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                luma(c, r, y[static_cast<size_t>(r) * stride + c]);
            }
        }
        // Halves round down, so width and height should be even.
        for (int r = 0; r < h / 2; ++r) {
            for (int c = 0; c < w / 2; ++c) {
                const size_t at = static_cast<size_t>(r) * (stride / 2) + c;
                chroma(c, r, u[at], v[at]);
            }
        }
    }

    // The planes are not copied: the pointers lead into this object's vectors and hold only while
    // it lives and the vectors keep their storage.
    DEC_OUTPUT_PARAM output()
    {
        DEC_OUTPUT_PARAM p{};
        p.pY = y.data();
        p.pU = u.data();
        p.pV = v.data();
        p.nYStride = stride;
        p.nUStride = p.nVStride = stride / 2;
        p.nYWidth = width;
        p.nUWidth = p.nVWidth = width / 2;
        p.nYHeight = height;
        p.nUHeight = p.nVHeight = height / 2;
        p.nIsUseful = 1;
        return p;
    }

    // Y, then U, then V, rows without padding.
    std::vector<uint8_t> packed() const
    {
        // For even sizes the result holds width * height * 3 / 2 bytes, 4608 for 64x48.
        std::vector<uint8_t> out;
        for (int r = 0; r < height; ++r) {
            out.insert(out.end(), y.begin() + r * stride, y.begin() + r * stride + width);
        }
        for (const auto* plane : {&u, &v}) {
            for (int r = 0; r < height / 2; ++r) {
                out.insert(out.end(), plane->begin() + r * (stride / 2), plane->begin() + r * (stride / 2) + width / 2);
            }
        }
        return out;
    }
};

// Smooth gradients with a few hard-edged blocks.
inline TestPicture gradientPicture(int w, int h)
{
    return TestPicture(
        w, h,
        [w, h](int x, int y, uint8_t& Y) {
            // Stays within 16 to 233, as both quotients fall short of 200 and 19; inverted blocks
            // land between 158 and 230, so nothing wraps in the cast.
            int value = 16 + (x * 200) / w + (y * 19) / h;
            if ((x / 16 + y / 16) % 5 == 0) {
                value = 235 - value / 3;
            }
            Y = static_cast<uint8_t>(value);
        },
        [w, h](int x, int y, uint8_t& U, uint8_t& V) {
            // x is doubled to get back to luma columns: U climbs from 40 towards 210 while V falls
            // from 220 towards 40.
            U = static_cast<uint8_t>(40 + (x * 2 * 170) / w);
            V = static_cast<uint8_t>(220 - (y * 2 * 180) / h);
        });
}

// Four flat quadrants: top-left red, top-right green, bottom-left blue,
// bottom-right white (limited range).
inline TestPicture quadrantPicture(int w, int h)
{
    struct Yuv {
        uint8_t y, u, v;
    };
    // Static, so the lambdas can use it without a capture; the order follows the index at()
    // returns, 0 for top-left to 3 for bottom-right.
    static const Yuv colours[4] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {235, 128, 128}};
    auto at = [w, h](int x, int y) { return (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0); };
    return TestPicture(
        w, h, [at](int x, int y, uint8_t& Y) { Y = colours[at(x, y)].y; },
        [at](int x, int y, uint8_t& U, uint8_t& V) {
            // Doubling puts the chroma edge on the luma edge: at width 64, chroma column 16
            // becomes 32, the first of the right half.
            U = colours[at(2 * x, 2 * y)].u;
            V = colours[at(2 * x, 2 * y)].v;
        });
}

enum Quadrant { RED, GREEN, BLUE, WHITE, OTHER };

inline Quadrant classify(const uint8_t* rgba)
{
    // The wide margins absorb rounding in the colour conversion; a channel from 60 to 200 is
    // neither high nor low and gives OTHER.
    auto high = [](uint8_t c) { return c > 200; };
    auto low = [](uint8_t c) { return c < 60; };
    if (high(rgba[0]) && low(rgba[1]) && low(rgba[2])) return RED;
    if (low(rgba[0]) && high(rgba[1]) && low(rgba[2])) return GREEN;
    if (low(rgba[0]) && low(rgba[1]) && high(rgba[2])) return BLUE;
    if (high(rgba[0]) && high(rgba[1]) && high(rgba[2])) return WHITE;
    return OTHER;
}

// The quadrant colour at the centres of the image's four quarters.
inline std::vector<Quadrant> quarters(const Image& image)
{
    // Sampling far from the quadrant borders avoids blended edge pixels. An upright
    // quadrantPicture gives RED, GREEN, BLUE, WHITE, so a flip or rotation shows as another order.
    const int w = image.width;
    const int h = image.height;
    return {classify(image.pixel(w / 4, h / 4)), classify(image.pixel(3 * w / 4, h / 4)),
            classify(image.pixel(w / 4, 3 * h / 4)), classify(image.pixel(3 * w / 4, 3 * h / 4))};
}

// The play engine's log lines written while fn runs.
inline std::string engineLog(const std::function<void()>& fn)
{
    setMobileLogLevel(Talvo::Mobile::LOG_LEVEL_ALL, "PlayEngine");
    Talvo::Play::VC6LogTrace::SetMobileLogOutput(true);
    std::string out = talvo::test::captureStdout(fn);
    Talvo::Play::VC6LogTrace::SetMobileLogOutput(false);
    return out;
}

inline bool haveGL()
{
    // Tried once per process; later calls reuse the answer.
    static const bool have = GLContext::create() != nullptr;
    return have;
}

// GTEST_SKIP returns from the enclosing function, so this belongs in the test body itself, ahead
// of any GL work.
#define REQUIRE_GL()                                                              \
    if (!haveGL()) {                                                              \
        GTEST_SKIP() << "no OpenGL ES 2.0 context (Mesa's surfaceless EGL)";      \
    }

}  // namespace pmtest
