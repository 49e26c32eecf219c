// Feeds bytes to a stream-parser handle in blocks and collects every frame with
// copies of its bytes (frame pointers die with the next call).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/QXAVBuilder.h"

namespace sptest {

struct Got {
    SP_FRAME_INFO info;
    Bytes whole;
    Bytes body;
    Bytes custom;
};

// Block sizes: a function of the block index.
using BlockSize = std::function<size_t(size_t index)>;

// Copies of the frames the handle holds now.
inline void takeFrames(SP_HANDLE h, std::vector<Got>& out)
{
    SP_FRAME_INFO f;
    while (SP_GetOneFrame(h, &f) == SP_OK) {
        Got g;
        g.info = f;
        if (f.pHeader != nullptr) {
            g.whole.assign(f.pHeader, f.pHeader + f.nLength);
        }
        if (f.pFrameBody != nullptr) {
            g.body.assign(f.pFrameBody, f.pFrameBody + f.nFrameBodyLength);
        }
        if (f.pExt9CData != nullptr) {
            g.custom.assign(f.pExt9CData, f.pExt9CData + f.nExt9CDataLength);
        }
        out.push_back(std::move(g));
    }
}

inline std::vector<Got> parseAll(SP_HANDLE h, const Bytes& stream, const BlockSize& blockSize,
                                 std::vector<int>* results = nullptr)
{
    std::vector<Got> out;
    size_t pos = 0;
    size_t index = 0;
    while (pos < stream.size()) {
        size_t n = blockSize(index++);
        if (n == 0) {
            n = 1;
        }
        if (n > stream.size() - pos) {
            n = stream.size() - pos;
        }
        // Each block in its own allocation, released after the call's frames
        // are taken, as a caller's network buffer would be.
        Bytes block(stream.begin() + static_cast<long>(pos), stream.begin() + static_cast<long>(pos + n));
        const int r = SP_ParseData(h, block.data(), static_cast<int>(block.size()));
        if (results != nullptr) {
            results->push_back(r);
        }
        takeFrames(h, out);
        pos += n;
    }
    return out;
}

// parseAll, then the end of the stream (SP_FlushBuffer), whose result is
// appended to `results` too.
inline std::vector<Got> parseStream(SP_HANDLE h, const Bytes& stream, const BlockSize& blockSize,
                                    std::vector<int>* results = nullptr)
{
    std::vector<Got> out = parseAll(h, stream, blockSize, results);
    const int r = SP_FlushBuffer(h);
    if (results != nullptr) {
        results->push_back(r);
    }
    takeFrames(h, out);
    return out;
}

inline BlockSize whole()
{
    return [](size_t) { return static_cast<size_t>(1) << 40; };
}
inline BlockSize fixed(size_t n)
{
    return [n](size_t) { return n; };
}
// Deterministic pseudo-random sizes in [1, maxSize].
inline BlockSize randomSizes(size_t maxSize, uint32_t seed)
{
    return [maxSize, seed](size_t i) {
        uint32_t x = seed ^ static_cast<uint32_t>(i * 2654435761u);
        x ^= x >> 13;
        x *= 0x5bd1e995u;
        x ^= x >> 15;
        return static_cast<size_t>(x % maxSize) + 1;
    };
}

}  // namespace sptest
