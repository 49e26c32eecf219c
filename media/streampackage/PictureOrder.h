// Picture order of H.264 and H.265 access units: reads the parameter sets
// and the start of the first slice header of each access unit and gives its
// picture order count, so that B-frames in decode order get their
// presentation times back (the MP4 writer's composition offsets, the times
// of program stream pictures whose packet carries none). Every read is
// bounded by its NAL unit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Talvo {
namespace StreamPackage {

struct PictureOrderResult {
    bool known = false;  // false: no slice, unknown parameter sets, or an order type not followed
    bool reset = false;  // an IDR picture: the count starts again
    int32_t count = 0;   // picture order count (top field for field pictures)
};

// Calls nal(begin, length) for each NAL unit of an access unit in start-code
// (Annex B) form until it returns true. A unit headOnly(begin, available)
// names is read at its head only: length covers at most headBytes of it,
// and the walk ends with it (its end is never looked for, so a slice costs
// its header, not its size).
template <class Nal, class HeadOnly>
void ForEachStartCodeUnit(const uint8_t* data, size_t length, Nal nal, HeadOnly headOnly, size_t headBytes)
{
    // The next start code's place at or after i (length when none).
    const auto next = [&](size_t i, size_t end) {
        for (; i + 3 <= end; ++i) {
            if (data[i + 2] > 1) {
                i += 2;  // no code can begin before data[i + 3]
            } else if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
                return i;
            }
        }
        return length;
    };
    size_t at = next(0, length);
    while (at < length) {
        const size_t begin = at + 3;
        if (begin >= length) return;
        const bool head = headOnly(data + begin, length - begin);
        const size_t end = head ? begin + std::min(length - begin, headBytes) : length;
        at = next(begin, end);
        size_t stop = std::min(at, end);
        while (stop > begin && data[stop - 1] == 0) --stop;
        if (nal(data + begin, stop - begin) || head) return;
    }
}

class H264PictureOrder {
public:
    using Result = PictureOrderResult;

    // One access unit in 4-byte length-prefixed form.
    Result Feed(const uint8_t* data, size_t length);
    // One access unit in start-code form.
    Result FeedStartCodes(const uint8_t* data, size_t length);

private:
    struct Sps {
        bool valid = false;
        int pocType = 0;
        int log2MaxFrameNum = 4;
        int log2MaxPocLsb = 4;
        bool frameMbsOnly = true;
        bool separateColourPlanes = false;
    };
    struct Pps {
        bool valid = false;
        uint32_t sps = 0;
    };

    // One NAL unit: true once it was the access unit's first slice (r set).
    bool ReadUnit(const uint8_t* nal, size_t n, Result& r);
    void ReadSps(const uint8_t* rbsp, size_t length);
    void ReadPps(const uint8_t* rbsp, size_t length);
    Result ReadSlice(const uint8_t* rbsp, size_t length, int nalType, int refIdc);

    Sps m_sps[32];
    Pps m_pps[256];
    int32_t m_prevMsb = 0;
    int32_t m_prevLsb = 0;
    std::vector<uint8_t> m_rbsp;
};

// Picture order of H.265 access units in start-code form. IDR and BLA
// pictures start the count again.
class H265PictureOrder {
public:
    using Result = PictureOrderResult;

    Result FeedStartCodes(const uint8_t* data, size_t length);

private:
    struct Sps {
        bool valid = false;
        int log2MaxPocLsb = 4;
        bool separateColourPlanes = false;
    };
    struct Pps {
        bool valid = false;
        uint32_t sps = 0;
        bool outputFlag = false;
        int extraBits = 0;
    };

    void ReadSps(const uint8_t* rbsp, size_t length);
    void ReadPps(const uint8_t* rbsp, size_t length);
    Result ReadSlice(const uint8_t* rbsp, size_t length, int nalType, int temporalId);

    Sps m_sps[16];
    Pps m_pps[64];
    bool m_started = false;  // a random-access picture was met: counts before it mean nothing
    int32_t m_prevMsb = 0;
    int32_t m_prevLsb = 0;
    std::vector<uint8_t> m_rbsp;
};

// Composition offsets (in frames) for samples in decode order: within each
// run that starts at a reset, a sample is presented at the run's start plus
// its rank by picture order count. Samples whose order is not known stand
// alone with offset 0.
class CompositionOrder {
public:
    void Add(const PictureOrderResult& r);
    // Offsets of every sample added so far (the open run included).
    std::vector<int32_t> Offsets() const;
    bool AnyReordered() const;

private:
    static void Rank(const std::vector<int32_t>& counts, std::vector<int32_t>& out);
    std::vector<int32_t> m_done;     // offsets of closed runs
    std::vector<int32_t> m_counts;   // picture order counts of the open run
    bool m_reordered = false;        // a closed run holds a non-zero offset
};

}  // namespace StreamPackage
}  // namespace Talvo
