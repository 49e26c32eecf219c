/*
 * Turns one byte string into a run of library calls. Choices are drawn in turn from a single
 * forward-only Reader, so the same bytes pick the same calls. The order is fixed: plan the memory,
 * allocate the blocks, create the handle, run up to 24 steps, delete the handle. One handle,
 * layout record and output buffer serve the whole loop, so later calls meet the state earlier ones
 * left. Results inside the loop are ignored, and a refused call just leads to the next step.
 */
#include "fisheye/fuzz/FisheyeFuzz.h"

#include <cstdlib>
#include <iterator>
#include <cstring>
#include <memory>
#include <vector>

#include "fisheye/Fisheye.h"

namespace {

// Borrows the bytes, so they must outlive it. Past the end a read gives 0, which lets a draw run
// dry without a length check.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    int32_t raw()
    {
        uint32_t v = 0;
        // The first byte ends up highest: 0, 0, 1, 2 gives 258.
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return static_cast<int32_t>(v);
    }
    // Mostly inside lo..hi, sometimes just outside it, sometimes anything.
    int32_t around(int32_t lo, int32_t hi)
    {
        const uint8_t kind = byte();
        // Needs lo <= hi. The unsigned remainder keeps negative draws in range: for 1..5, a raw()
        // of -1 is 4294967295, remainder 0, result 1. Exhausted input gives lo.
        if (kind < 200) return lo + static_cast<int32_t>(static_cast<uint32_t>(raw()) % static_cast<uint32_t>(hi - lo + 1));
        if (kind < 230) return (kind & 1) ? hi + 1 : lo - 1;
        return raw();
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Room for the largest output any option may ask for (planar, or packed
// YUYV on the DSP path).
constexpr size_t kOutputBytes = 4000u * 4000u * 2;

// Caller show modes that have layouts on some mount.
constexpr int32_t kLayoutShowModes[] = {2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 19, 21};
// PTZ command codes in use.
constexpr int32_t kCommands[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 32, 33, 34, 35, 36, 37, 38, 39};

// The caller's two-point record of the point conversion.
struct PointPair {
    uint8_t own[12];
    int16_t x1, y1, x2, y2;
};

}  // namespace

int FisheyeFuzzOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    FISHEYE_CreateRecord record{};
    record.create.variant = in.around(1, 5);
    record.create.subVariant = 1;
    record.create.width = in.around(1, 160);
    record.create.height = in.around(1, 120);
    record.create.mode = in.around(0, 2);
    // The block count, sizes and alignments used below come from this call; the record held zeros
    // there before.
    if (Fisheye_GetMemSize(&record.create) != 0) return 0;
    // Freed on return, so the blocks outlive the Fisheye_DeleteHandle call at the end and are also
    // released on an early return.
    std::vector<std::unique_ptr<void, decltype(&std::free)>> blocks;
    for (int i = 0; i < record.create.memTabCount; ++i) {
        FISHEYE_MemTab& e = record.create.memTab[i];
        // aligned_alloc wants a multiple of the alignment, so the size is rounded up: 100 bytes at
        // 16 become 115 / 16 * 16 = 112.
        blocks.emplace_back(std::aligned_alloc(static_cast<size_t>(e.alignment),
                                               (static_cast<size_t>(e.size) + e.alignment - 1) / e.alignment * e.alignment),
                            &std::free);
        e.base = blocks.back().get();
    }
    void* handle = nullptr;
    if (Fisheye_CreateHandle(&handle, &record.create) != 0) return 0;

    const int32_t W = record.create.width, H = record.create.height;
    std::vector<uint8_t> planes[3];
    FISHEYE_Img picture{};
    for (int i = 0; i < 3; ++i) {
        // Chroma sizes round up: a luma width of 15 gives 8, so the last odd column still has a
        // sample.
        const int32_t w = i == 0 ? W : (W + 1) / 2, h = i == 0 ? H : (H + 1) / 2;
        // The DSP path reads a packed YUYV picture, two bytes a pixel.
        const int32_t bytesPerPixel = i == 0 && record.create.variant == 4 ? 2 : 1;
        // Sized to the picture with no padding, so a sanitizer can report a read past a plane.
        planes[i].assign(static_cast<size_t>(w) * h * bytesPerPixel, static_cast<uint8_t>(40 * i + 7));
        picture.plane[i] = planes[i].data();
        picture.width[i] = w;
        picture.stride[i] = w * bytesPerPixel;
        picture.height[i] = h;
    }
    static std::vector<uint8_t> output(kOutputBytes);

    // Declared outside the loop so that these records outlast the handle, whichever of their
    // pointers it keeps.
    FISHEYE_SubWindow windows[9]{};
    FISHEYE_SubModeInfo info{};
    info.windows = windows;
    int32_t aux[24]{};
    for (int steps = 0; steps < 24 && !in.empty(); ++steps) {
        switch (in.byte() % 4) {
        case 0: {
            FISHEYE_OptParam o{};
            o.mainWidth = in.around(1, 4000);
            o.mainHeight = in.around(1, 4000);
            o.centerX = in.around(0, 8192);
            o.centerY = in.around(0, 8192);
            o.radius = in.around(0, 8192);
            o.rotation = in.around(0, 46080);
            o.mountType = in.around(1, 3);
            // Mixes one fixed mode, a draw around 1..25 and the layout table, so modes with
            // layouts come up more often than by range alone.
            switch (in.byte() % 3) {
            case 0: o.showMode = 23; break;
            case 1: o.showMode = in.around(1, 25); break;
            default: o.showMode = kLayoutShowModes[in.byte() % std::size(kLayoutShowModes)]; break;
            }
            info.outWidth = in.byte() & 1 ? 65535 : in.around(0, 4100);
            info.outHeight = in.byte() & 1 ? 65535 : in.around(0, 4100);
            o.applyRegions = in.around(0, 1);
            o.defaultRotation = in.around(-46080, 46080);
            o.panoramaAdjust = in.around(-46080, 46080);
            for (FISHEYE_Region& r : o.regions) {
                // Braces evaluate left to right, which fixes the byte each field gets. Regions not
                // drawn stay zero.
                if (in.byte() & 1) r = {in.around(0, 8191), in.around(0, 8191), in.raw(), in.raw(), 1, {}};
            }
            o.subModeInfo = &info;
            o.aux = aux;
            Fisheye_SetParam(handle, &o);
            break;
        }
        case 1: {
            FISHEYE_EPtzParam c{};
            c.cmd = in.byte() & 1 ? kCommands[in.byte() % std::size(kCommands)] : in.around(1, 40);
            c.window = in.around(0, 9);
            int32_t* params[] = {&c.param1, &c.param2, &c.param3, &c.param4, &c.param5, &c.param6};
            for (int32_t* v : params) *v = in.byte() & 1 ? in.around(0, 8191) : in.around(-46080, 46080);
            // The casts keep the low 16 bits, so the first point can be anything in int16 while
            // the second is mostly inside 0..8191.
            PointPair pair{{}, static_cast<int16_t>(in.raw()), static_cast<int16_t>(in.raw()),
                           static_cast<int16_t>(in.around(0, 8191)), static_cast<int16_t>(in.around(0, 8191))};
            c.pointPair = in.byte() & 1 ? &pair : nullptr;
            Fisheye_EptzUpdate(handle, &c);
            break;
        }
        case 2: {
            FISHEYE_OptParam q{};
            Fisheye_GetParam(handle, &q);
            break;
        }
        default: {
            FISHEYE_Img out{};
            // The planes overlap, one byte apart in the shared buffer; no pixel value is checked
            // here.
            out.plane[0] = output.data();
            out.plane[1] = output.data() + 1;
            out.plane[2] = output.data() + 2;
            Fisheye_DeWarp(handle, &picture, &out, nullptr);
            break;
        }
        }
    }
    Fisheye_DeleteHandle(handle);
    return 0;
}
