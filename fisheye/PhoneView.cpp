/*
 * Dewarps a fisheye circle into a perspective window by working out beforehand where each output
 * pixel reads from. Set-up, zoom and turn edit the view inside the handle; the map builder turns
 * that view into a coarse grid of source positions, fills the luma map from the grid and derives
 * the chroma map from the luma map. Phone_Touch only looks positions up in these maps, so a
 * changed view shows once the maps are rebuilt: set-up does this itself, zoom and turn leave it to
 * their caller.
 */
#include "fisheye/PhoneView.h"

#include <cmath>

#include "fisheye/FixedPoint.h"
#include "fisheye/Tables.h"

namespace Talvo::Fisheye {

namespace {

constexpr int32_t kBlock = 16;  // grid step and block size in output pixels
constexpr int32_t kBlockShift = 4;

// Rounds up to whole blocks and adds the closing node, so a partial last block still has a node on
// its far side: 1080 gives 68 blocks and 69 nodes.
int32_t gridNodes(int32_t n) { return (n + kBlock - 1) / kBlock + 1; }

// A vector in the lens frame, Q10: a along the lens axis, b and c in the
// picture plane (c to the right, b up the picture). The node arithmetic is
// 64-bit: in 32 bits the radius times the direction cosine overflowed for
// circles above about 3350 pixels, throwing the nodes beyond 45 degrees (the
// window's edges) far off the circle.
struct Vec {
    int64_t a, b, c;
};

}  // namespace

// Works in 64 bits so that large sizes cannot wrap and seem to fit. The grid needs two values per
// node: 640 x 480 takes 307200 luma entries, 76800 chroma entries and 2 * 41 * 31 = 2542 grid
// entries.
bool phoneTablesFit(const handle_tag* phone, int32_t outWidth, int32_t outHeight)
{
    if (outWidth <= 0 || outHeight <= 0) return false;
    const int64_t luma = static_cast<int64_t>(outWidth) * outHeight;
    const int64_t chroma = static_cast<int64_t>(outWidth / 2) * (outHeight / 2);
    const int64_t nodes = 2 * static_cast<int64_t>(gridNodes(outWidth)) * gridNodes(outHeight);
    return luma <= phone->mapYCapacity && chroma <= phone->mapUVCapacity && nodes <= phone->gridCapacity;
}

void phoneSetUp(handle_tag* phone, const PhoneSetup& s)
{
    // The map builder reads sizes, centre and scales from the record, so they must all be stored
    // before the call at the end. The table pointers and capacities are left as they are.
    phone->srcWidth = s.srcWidth;
    phone->srcHeight = s.srcHeight;
    phone->outWidth = s.outWidth;
    phone->outHeight = s.outHeight;
    phone->centerX = s.centerX;
    phone->centerY = s.centerY;
    phone->circleRadius = s.radius;
    phone->scaleX = s.scaleX;
    phone->scaleY = s.scaleY;
    const int32_t R = s.radius;
    sub_window_info_tag& v = phone->view;
    v.x = 0;
    v.y = 0;
    v.width = s.outWidth;
    v.height = s.outHeight;
    v.theta = kDeg90;
    v.phi = kDeg90;
    // The plane is 4R wide at distance 2R, so the view opens 45 degrees to each side. Zooming
    // later moves the distance between R and 2R, and the plane's side between R / 2 and 4R.
    v.zoomRadius = 2 * R;
    v.thetaLimit = kDeg90;
    v.zoomRadiusMax = 2 * R;
    v.zoomRadiusMin = R;
    v.planeWidth = 4 * R;
    v.planeHeight = 4 * R;
    v.planeStage = 0;
    v.planeHeightMax = 4 * R;
    v.planeWidthMax = 4 * R;
    v.planeMin = R / 2;
    phone_location_map_shuangxianxing_y(phone, v.width, &v, phone->mapY, phone->mapUV);
}

// The low ten bits are the fraction between two pixels. Fractions 256 and 512 give the weights
// 384, 128, 384 and 128. Each product is rounded down, so the sum never passes 1024 and a blend of
// 8-bit samples needs no clamp.
void interpolation_opt_integer(int32_t x, int32_t y, uint16_t* w00, uint16_t* w10, uint16_t* w01, uint16_t* w11)
{
    const int32_t fx = x & 1023;
    const int32_t fy = y & 1023;
    *w00 = static_cast<uint16_t>(((1024 - fx) * (1024 - fy)) >> 10);
    *w10 = static_cast<uint16_t>((fx * (1024 - fy)) >> 10);
    *w01 = static_cast<uint16_t>(((1024 - fx) * fy) >> 10);
    *w11 = static_cast<uint16_t>((fx * fy) >> 10);
}

// Only the grid nodes go through the camera and lens arithmetic; the pixels between them are
// interpolated linearly. The node values go to the handle's scratch grid, so two builds on one
// handle must not overlap.
int32_t phone_location_map_shuangxianxing_y(handle_tag* phone, int32_t rowLength, const sub_window_info_tag* view,
                                            map_y_tag* mapY, map_uv_tag* mapUV)
{
    const int32_t W = view->width;
    const int32_t H = view->height;
    if (W <= 0 || H <= 0) return 0;
    const int64_t c = view->zoomRadius;
    // The shifts below take sines and cosines as Q14: one factor leaves Q10 after >> 4, a product
    // of two after >> 18.
    const int64_t sinA = sinOf(view->theta), cosA = cosOf(view->theta);
    const int64_t sinB = sinOf(view->phi), cosB = cosOf(view->phi);

    // Per-pixel steps of the view plane and the camera frame, Q10.
    const int64_t sx = (static_cast<int64_t>(view->planeWidth) << 10) / W;
    const int64_t sy = (static_cast<int64_t>(view->planeHeight) << 10) / H;
    // With theta and phi at 90 degrees the centre lies on the lens axis, up moves along b and
    // right along c, so the picture stands upright.
    const Vec centre{(c * sinA) >> 4, c * ((cosA * sinB) >> 18), c * ((cosA * cosB) >> 18)};
    const Vec up{-((cosA * sy) >> 14), (((sinA * sinB) >> 18) * sy) >> 10, (((sinA * cosB) >> 18) * sy) >> 10};
    const Vec right{0, -((cosB * sx) >> 14), (sinB * sx) >> 14};

    // Source positions (Q10) at the nodes of a grid with a step of 16 pixels.
    const int32_t cols = gridNodes(W);
    const int32_t rows = gridNodes(H);
    int32_t* gx = phone->grid;
    // The y values start right after all the x values, hence the doubled node count in
    // phoneTablesFit.
    int32_t* gy = phone->grid + cols * rows;
    const int64_t cx = static_cast<int64_t>(phone->centerX) << 10;
    const int64_t cy = static_cast<int64_t>(phone->centerY) << 10;
    for (int32_t i = 0; i < rows; ++i) {
        // Offsets count from the window's middle. Rows run downwards while v runs upwards, hence
        // the opposite signs of v and h.
        const int64_t v = H / 2 - i * kBlock;
        for (int32_t j = 0; j < cols; ++j) {
            const int64_t h = j * kBlock - W / 2;
            const int64_t a = centre.a + v * up.a + h * right.a;
            const int64_t b = centre.b + v * up.b + h * right.b;
            const int64_t cc = centre.c + v * up.c + h * right.c;
            const uint32_t length = sqrt_64(static_cast<uint64_t>(a * a + b * b + cc * cc));
            const int32_t k = my_64div32(static_cast<int32_t>(a), 14, length);
            // The cosine k picks a table entry with its upper bits and blends towards the next
            // with the low four. The shift rounds down, so k = -1 gives entry 1023 with fraction
            // 15. At k = 16384 entry 2048 is used alone, yet entry 2049 is still read.
            const int32_t ai = 1024 + (k >> 4);
            const int32_t af = k & 15;
            const int64_t t = (M_ACOS[static_cast<size_t>(ai)] * (16 - af) + M_ACOS[static_cast<size_t>(ai) + 1] * af) >> 4;
            const int64_t rho = (c * t) >> 8;
            int64_t cosPhi = 0, sinPhi = 0;
            // On the lens axis there is no direction in the picture plane and n would be 0;
            // leaving both factors at 0 puts the node on the circle's centre.
            if (b != 0 || cc != 0) {
                const uint32_t n = sqrt_64(static_cast<uint64_t>(b * b + cc * cc));
                cosPhi = my_64div32(static_cast<int32_t>(cc), 14, n);
                sinPhi = my_64div32(static_cast<int32_t>(b), 14, n);
            }
            gx[i * cols + j] = static_cast<int32_t>(((rho * cosPhi) >> 9) + cx);
            // Subtracted because source rows grow downwards while b points up.
            gy[i * cols + j] = static_cast<int32_t>(cy - ((rho * sinPhi) >> 9));
        }
    }

    // Luma map: one plane through three corners of each 16 x 16 block.
    const int64_t scaleX = phone->scaleX, scaleY = phone->scaleY;
    const int32_t srcW = phone->srcWidth, srcH = phone->srcHeight;
    for (int32_t bi = 0; bi * kBlock < H; ++bi) {
        const int32_t bh = H - bi * kBlock < kBlock ? H - bi * kBlock : kBlock;
        for (int32_t bj = 0; bj * kBlock < W; ++bj) {
            const int32_t bw = W - bj * kBlock < kBlock ? W - bj * kBlock : kBlock;
            // br is the node diagonally opposite tl; the bottom-left node is not used.
            const int32_t tl = bi * cols + bj, tr = tl + 1, br = tl + cols + 1;
            const int64_t dxR = gx[tr] - gx[tl], dxD = gx[br] - gx[tl];
            const int64_t dyR = gy[tr] - gy[tl], dyD = gy[br] - gy[tl];
            for (int32_t dr = 0; dr < bh; ++dr) {
                map_y_tag* e = mapY + (view->y + bi * kBlock + dr) * rowLength + view->x + bj * kBlock;
                for (int32_t dc = 0; dc < bw; ++dc, ++e) {
                    // The column offset is split into dr steps along the diagonal and dc - dr
                    // steps to the right. For dr = 4 and dc = 12 that is 4/16 of the diagonal
                    // difference plus 8/16 of the rightward one.
                    const int64_t X = gx[tl] + ((dr * dxD + (dc - dr) * dxR) >> kBlockShift);
                    const int64_t Y = gy[tl] + ((dr * dyD + (dc - dr) * dyR) >> kBlockShift);
                    // The grid lives in the aspect-corrected frame, so the scale is applied here:
                    // X = 102912 (100.5 pixels) with scale 512 becomes 51456, which is pixel 50
                    // with fraction 256.
                    const int64_t xs = (X * scaleX) >> 10;
                    const int64_t ys = (Y * scaleY) >> 10;
                    const int64_t xi = xs >> 10, yi = ys >> 10;
                    // The blend also reads the next column and row, so the last ones are refused
                    // as a top-left pixel. The shift rounds down, so a position just left of or
                    // above the picture becomes -1, not 0.
                    if (xi < 0 || yi < 0 || xi >= srcW - 1 || yi >= srcH - 1) {
                        *e = map_y_tag{};
                        continue;
                    }
                    e->x = static_cast<int32_t>(xi);
                    e->y = static_cast<int32_t>(yi);
                    interpolation_opt_integer(static_cast<int32_t>(xs), static_cast<int32_t>(ys), &e->w00, &e->w10,
                                              &e->w01, &e->w11);
                }
            }
        }
    }

    // Chroma map: the sample under each block's top-left luma sample.
    const int32_t chromaRow = rowLength / 2;
    for (int32_t p = 0; p < H / 2; ++p) {
        for (int32_t q = 0; q < W / 2; ++q) {
            const map_y_tag& l = mapY[(view->y + 2 * p) * rowLength + view->x + 2 * q];
            map_uv_tag& u = mapUV[(view->y / 2 + p) * chromaRow + view->x / 2 + q];
            // Position (0, 0) is also a valid source, so the weights must be tested too. For a
            // real source the largest weight is at least 256, so all four are zero only in an
            // empty entry.
            const bool none = l.x == 0 && l.y == 0 && l.w00 == 0 && l.w10 == 0 && l.w01 == 0 && l.w11 == 0;
            u = none ? map_uv_tag{kNoChromaSource, 0} : map_uv_tag{l.x / 2, l.y / 2};
        }
    }
    return 0;
}

void map_image_y_opt(const uint8_t* src, uint8_t* dst, int32_t dstStride, int32_t srcStride, const map_y_tag* mapY,
                     int32_t mapStride, fisheye_rect_tag rect, int32_t dstX, int32_t dstY)
{
    for (int32_t row = rect.top; row < rect.bottom; ++row) {
        const map_y_tag* e = mapY + row * mapStride + rect.left;
        uint8_t* d = dst + (dstY + row - rect.top) * dstStride + dstX;
        for (int32_t col = rect.left; col < rect.right; ++col, ++e, ++d) {
            // An empty entry points at (0, 0) and still reads four samples there; its zero weights
            // turn them into 0 without a branch.
            const uint8_t* s = src + e->y * srcStride + e->x;
            *d = static_cast<uint8_t>(
                (e->w00 * s[0] + e->w10 * s[1] + e->w01 * s[srcStride] + e->w11 * s[srcStride + 1]) >> 10);
        }
    }
}

void map_image_uv_opt(const uint8_t* srcU, const uint8_t* srcV, uint8_t* dstU, uint8_t* dstV, int32_t dstStride,
                      int32_t srcStrideU, int32_t srcStrideV, const map_uv_tag* mapUV, int32_t mapStride,
                      fisheye_rect_tag rect, int32_t dstX, int32_t dstY)
{
    for (int32_t row = rect.top; row < rect.bottom; ++row) {
        const map_uv_tag* e = mapUV + row * mapStride + rect.left;
        const int32_t out = (dstY + row - rect.top) * dstStride + dstX;
        uint8_t* du = dstU + out;
        uint8_t* dv = dstV + out;
        for (int32_t col = rect.left; col < rect.right; ++col, ++e, ++du, ++dv) {
            // Must be tested before indexing, since -1 is a marker and not a column.
            if (e->x == kNoChromaSource) {
                *du = 128;
                *dv = 128;
                continue;
            }
            *du = srcU[e->y * srcStrideU + e->x];
            *dv = srcV[e->y * srcStrideV + e->x];
        }
    }
}

// The caller supplies only the Y pointer of out, with room for all three planes. For 640 x 480, U
// starts at byte 307200 and V at byte 384000.
int32_t Phone_Touch(handle_tag* phone, const FISHEYE_Img* in, FISHEYE_Img* out)
{
    const sub_window_info_tag& v = phone->view;
    const int32_t W = v.width, H = v.height;
    out->width[0] = W;
    out->width[1] = out->width[2] = W >> 1;
    out->height[0] = H;
    out->height[1] = out->height[2] = H >> 1;
    out->stride[0] = W;
    out->stride[1] = out->stride[2] = W >> 1;
    out->plane[1] = out->plane[0] + W * H;
    out->plane[2] = out->plane[1] + (W >> 1) * (H >> 1);
    map_image_y_opt(in->plane[0], out->plane[0], W, in->stride[0], phone->mapY, W, {v.x, v.x + W, v.y, v.y + H}, 0, 0);
    // Each chroma plane is read with its own stride: half the luma stride
    // reads the wrong rows of a padded chroma plane, or past the end of one
    // whose rows are tighter than half the luma stride.
    map_image_uv_opt(in->plane[1], in->plane[2], out->plane[1], out->plane[2], W / 2, in->stride[1], in->stride[2],
                     phone->mapUV, W / 2, {v.x / 2, (v.x + W) / 2, v.y / 2, (v.y + H) / 2}, 0, 0);
    return 0;
}

// Zooming has two stages. First zoomRadius moves by 10 * speed; when it would fall below its
// minimum it stops there and later steps scale the plane, without regard to speed. Growing past
// the plane's maximum returns to the first stage.
void phoneZoom(handle_tag* phone, bool zoomIn, int32_t speed)
{
    sub_window_info_tag& v = phone->view;
    auto angleOfPlane = [&v] {
        return std::atan(static_cast<float>(v.planeHeight) / static_cast<float>(2 * v.zoomRadius));
    };
    if (v.planeStage == 0) {
        v.zoomRadius += zoomIn ? 10 * speed : -10 * speed;
        if (v.zoomRadius > v.zoomRadiusMax) v.zoomRadius = v.zoomRadiusMax;
        if (v.zoomRadius < v.zoomRadiusMin) {
            v.zoomRadius = v.zoomRadiusMin;
            v.planeStage = 1;
        }
        // At twice the circle radius a and b are 45 degrees each and the view looks straight down
        // the axis. At the circle radius a is 0 and b is about 63.4 degrees, so the view tilts.
        const float a = (1.0f - static_cast<float>(phone->circleRadius) / static_cast<float>(v.zoomRadius)) * 90.0f;
        const float b = angleOfPlane();
        int32_t limit = static_cast<int32_t>(static_cast<double>(a) * 1024 +
                                             static_cast<double>(b) * 1024 * 180 / 3.1415926 + 1);
        if (limit > kDeg90) limit = kDeg90;
        v.thetaLimit = limit;
    } else {
        const double f = zoomIn ? 1.1 : 0.9;
        v.planeHeight = static_cast<int32_t>(v.planeHeight * f);
        v.planeWidth = static_cast<int32_t>(v.planeWidth * f);
        if (v.planeHeight > v.planeHeightMax) {
            v.planeHeight = v.planeHeightMax;
            v.planeWidth = v.planeWidthMax;
            v.planeStage = 0;
        }
        if (v.planeHeight < v.planeMin) {
            // Both sides get the same minimum, so the plane stays square. With zoomRadius at R the
            // half angle is then atan(0.25), about 14 degrees.
            v.planeHeight = v.planeMin;
            v.planeWidth = v.planeMin;
        }
        v.thetaLimit = static_cast<int32_t>(static_cast<double>(angleOfPlane()) * 1024 * 180 / 3.1415926 + 1);
    }
    // Each zoom step overwrites theta, so the tilt follows the zoom alone.
    v.theta = v.thetaLimit;
}

void phoneTurn(handle_tag* phone, int32_t rotation)
{
    int32_t& phi = phone->view.phi;
    // Turns 1/128 into 1/1024 degree: a rotation of 128 adds 1024, one degree. A single correction
    // brings phi back into range only for rotations of up to one full turn (46080) either way.
    phi += rotation * 1024 / 128;
    if (phi > kDeg360) phi -= kDeg360;
    if (phi < 0) phi += kDeg360;
}

}  // namespace Talvo::Fisheye
