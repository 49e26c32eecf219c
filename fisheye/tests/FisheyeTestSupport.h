// Helpers of the fisheye tests: a handle in blocks allocated as its plan asks,
// pictures with exactly sized planes (so the address sanitizer sees any read
// past them), and the Python interpreter that carries numpy and OpenCV.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fisheye/Fisheye.h"
#include "fisheye/Handle.h"
#include "tools/testsupport/TestSupport.h"

namespace fisheye_test {

using namespace Talvo::Fisheye;

// Blocks a handle no longer needs, kept for the next plan asking the same
// size and alignment: a plan's blocks run to megabytes, and the library
// zeroes every block it carves, so a fresh block costs a page fault for each
// of its pages on every handle while a kept one is only written again.
class BlockShelf {
public:
    static void* take(size_t size, size_t alignment)
    {
        BlockShelf& s = shelf();
        {
            std::lock_guard<std::mutex> g(s.lock_);
            auto& kept = s.blocks_[{size, alignment}];
            if (!kept.empty()) {
                void* block = kept.back();
                kept.pop_back();
                return block;
            }
        }
        return std::aligned_alloc(alignment, size);
    }
    static void give(void* block, size_t size, size_t alignment)
    {
        if (block == nullptr) return;
        BlockShelf& s = shelf();
        std::lock_guard<std::mutex> g(s.lock_);
        s.blocks_[{size, alignment}].push_back(block);
    }

private:
    static BlockShelf& shelf()
    {
        static BlockShelf* s = new BlockShelf;  // outlives every handle
        return *s;
    }
    std::mutex lock_;
    std::map<std::pair<size_t, size_t>, std::vector<void*>> blocks_;
};

// Blocks of a memory plan, each exactly its size (less shortBy bytes for the
// entry shortEntry) and starting at its alignment.
class Blocks {
public:
    explicit Blocks(FISHEYE_CreatParam& p, int shortEntry = -1, int32_t shortBy = 0)
    {
        for (int i = 0; i < p.memTabCount; ++i) {
            FISHEYE_MemTab& e = p.memTab[i];
            if (i == shortEntry) e.size -= shortBy;
            const size_t alignment = static_cast<size_t>(e.alignment);
            const size_t size = (static_cast<size_t>(e.size) + alignment - 1) / alignment * alignment;
            e.base = BlockShelf::take(size, alignment);
            blocks_.push_back({e.base, size, alignment});
        }
    }
    ~Blocks()
    {
        for (const Block& b : blocks_) BlockShelf::give(b.base, b.size, b.alignment);
    }
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;

private:
    struct Block {
        void* base;
        size_t size;
        size_t alignment;
    };
    std::vector<Block> blocks_;
};

inline FISHEYE_CreateRecord createRecord(int32_t width, int32_t height, int32_t variant = 5, int32_t mode = 0)
{
    FISHEYE_CreateRecord r{};
    r.create.variant = variant;
    r.create.subVariant = 1;
    r.create.width = width;
    r.create.height = height;
    r.create.mode = mode;
    return r;
}

// A handle created as the play engine creates it (general path, variant 5).
class Handle {
public:
    Handle(int32_t width, int32_t height, int32_t variant = 5, int32_t mode = 0)
        : record_(createRecord(width, height, variant, mode))
    {
        EXPECT_EQ(Fisheye_GetMemSize(&record_.create), 0);
        blocks_ = std::make_unique<Blocks>(record_.create);
        EXPECT_EQ(Fisheye_CreateHandle(&handle_, &record_.create), 0);
    }
    ~Handle()
    {
        if (handle_ != nullptr && validHandle(handle_) != nullptr) Fisheye_DeleteHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    void* get() const { return handle_; }
    ParaInstance* operator->() const { return static_cast<ParaInstance*>(handle_); }

private:
    FISHEYE_CreateRecord record_;
    std::unique_ptr<Blocks> blocks_;
    void* handle_ = nullptr;
};

// Options for a ceiling mount: main stream of the source size, the circle as
// fractions (0: defaults), the requested output.
struct Options {
    FISHEYE_OptParam opt{};
    FISHEYE_SubWindow windows[9]{};
    FISHEYE_SubModeInfo info{};

    Options(int32_t mainWidth, int32_t mainHeight, int32_t showMode, int32_t outWidth, int32_t outHeight,
            int32_t mountType = kMountCeiling)
    {
        opt.mainWidth = mainWidth;
        opt.mainHeight = mainHeight;
        opt.mountType = mountType;
        opt.showMode = showMode;
        info.outWidth = outWidth;
        info.outHeight = outHeight;
        info.windows = windows;
        opt.subModeInfo = &info;
    }
    Options(const Options& o) : opt(o.opt), info(o.info)
    {
        std::copy(o.windows, o.windows + 9, windows);
        info.windows = windows;
        opt.subModeInfo = &info;
    }
    Options& circle(int32_t cx, int32_t cy, int32_t r)
    {
        opt.centerX = cx;
        opt.centerY = cy;
        opt.radius = r;
        return *this;
    }
    FISHEYE_OptParam* get() { return &opt; }
};

// A planar YUV 4:2:0 picture whose planes are separate allocations of exactly
// stride x rows bytes.
class Picture {
public:
    Picture(int32_t width, int32_t height, int32_t strideExtra = 0, int32_t chromaStrideExtra = 0)
    {
        const int32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
        const int32_t widths[3] = {width, cw, cw}, heights[3] = {height, ch, ch};
        const int32_t extras[3] = {strideExtra, chromaStrideExtra, chromaStrideExtra + 3};
        for (int i = 0; i < 3; ++i) {
            img.width[i] = widths[i];
            img.height[i] = heights[i];
            img.stride[i] = widths[i] + extras[i];
            planes[i].assign(static_cast<size_t>(img.stride[i]) * heights[i], 0);
            img.plane[i] = planes[i].data();
        }
    }
    uint8_t& at(int plane, int32_t x, int32_t y) { return planes[plane][static_cast<size_t>(y * img.stride[plane] + x)]; }
    // Deterministic texture in every plane.
    void fillPattern()
    {
        uint32_t s = 12345;
        for (auto& p : planes)
            for (auto& b : p) {
                s = s * 1103515245u + 12345u;
                b = static_cast<uint8_t>(s >> 16);
            }
    }

    FISHEYE_Img img{};
    std::vector<uint8_t> planes[3];
};

// An output buffer of a packed picture of at most maxPixels luma samples; the
// descriptor points its Y plane at the buffer.
struct OutputBuffer {
    explicit OutputBuffer(int32_t width, int32_t height)
        : bytes(static_cast<size_t>(width) * height * 3 / 2 + 16)
    {
        img.plane[0] = bytes.data();
        img.plane[1] = bytes.data() + static_cast<size_t>(width) * height;
        img.plane[2] = img.plane[1] + static_cast<size_t>(width / 2) * (height / 2);
        img.width[0] = img.stride[0] = width;
        img.width[1] = img.width[2] = img.stride[1] = img.stride[2] = width / 2;
        img.height[0] = height;
        img.height[1] = img.height[2] = height / 2;
    }
    std::vector<uint8_t> bytes;
    FISHEYE_Img img{};
};


// A handle configured for a mount type and a caller's show mode.
struct Configured {
    Handle h;
    int32_t result;
    Configured(int32_t W, int32_t H, int32_t mount, int32_t showMode, int32_t outW, int32_t outH, int32_t variant = 5,
               int32_t creation = 0)
        : h(W, H, variant, creation)
    {
        Options o(W, H, showMode, outW, outH, mount);
        result = Fisheye_SetParam(h.get(), o.get());
    }
    ParaInstance* operator->() const { return h.operator->(); }
    ParaInstance* get() const { return h.operator->(); }
    FISHEYE_SubWindow& window(int i) const { return layoutOf(get()).windows[i]; }
};

// A PTZ command record.
inline FISHEYE_EPtzParam command(int32_t cmd, int32_t window, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0,
                                 int32_t p4 = 0, int32_t p5 = 0, int32_t p6 = 0)
{
    FISHEYE_EPtzParam c{};
    c.cmd = cmd;
    c.window = window;
    c.param1 = p1;
    c.param2 = p2;
    c.param3 = p3;
    c.param4 = p4;
    c.param5 = p5;
    c.param6 = p6;
    return c;
}
inline int32_t send(void* h, FISHEYE_EPtzParam c) { return Fisheye_EptzUpdate(h, &c); }

template <typename T>
std::vector<T> readAll(const std::string& path)
{
    const std::string bytes = talvo::test::readFile(path);
    std::vector<T> v(bytes.size() / sizeof(T));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
    return v;
}

inline std::string scriptPath(const std::string& name)
{
    return talvo::test::sourceDir() + "/fisheye/tests/" + name;
}

// Runs an oracle script with its arguments and the file to write last;
// returns where that file is: the answer is kept for the same arguments and
// the same scripts (the Python files beside the tests, which import each
// other), as judges' answers are, else written at fallback. "" when the
// script failed (its output in *result). Read the file, do not change it.
inline std::string oracleFile(const std::string& script, const std::string& args, const std::string& fallback,
                              talvo::test::CommandResult* result = nullptr)
{
    // The script first, then every Python file beside it in name order.
    std::vector<std::string> scripts{scriptPath(script)};
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(scriptPath("")))
        if (entry.path().extension() == ".py" && entry.path() != scripts[0]) others.push_back(entry.path().string());
    std::sort(others.begin(), others.end());
    scripts.insert(scripts.end(), others.begin(), others.end());
    return talvo::test::keptCommandFile(talvo::test::python3() + " " + scripts[0] + " " + args + " {out}", scripts,
                                        fallback, result);
}

}  // namespace fisheye_test
