// Times of pictures handed out in decode order when only some of them carry
// a time of their own (a program stream gives its time to the first picture
// begun in each packet): a picture without one is placed by its picture
// order count against the last picture that had one, at the rate two such
// pictures show; a picture that starts the count again follows every
// picture before it by one frame (at that rate once known).
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstdint>

#include "media/streampackage/PictureOrder.h"

namespace Talvo::StreamParser {

class CPictureClock {
public:
    // Reading goes on at another place: nothing before it is carried over.
    void Restart() { *this = CPictureClock(); }
    // The time of the next picture (90 kHz): own (-1: none), its order,
    // the frame interval known otherwise (0: none) and the counts one frame
    // spans when no rate was seen yet. -1 when it cannot be placed.
    long long Next(long long own, const StreamPackage::PictureOrderResult& order, long long frameTicks,
                   int countsPerFrame);

private:
    bool m_anchored = false;
    bool m_anchorOwn = false;  // the anchor had its own time
    long long m_anchorTicks = 0;
    int32_t m_anchorCount = 0;
    long long m_rateTicks = 0;  // m_rateTicks per m_rateCounts, from two pictures with own times
    long long m_rateCounts = 0;
    long long m_latest = -1;  // the latest time given
};

// A picture's time stamp in milliseconds from its 90 kHz time: counted from
// the first picture's time, which keeps its own milliseconds. (Each time
// divided by 90 on its own, two pictures lay up to a millisecond further
// apart than their times: at 30 per second, a picture 1,366.67 ms after the
// first was placed at 1,367, and a seek to 1,367 ms showed it, not the one
// after it.) The first picture fixes the count for the reader's life, a new
// place included.
class PictureMilliseconds {
public:
    int32_t Milliseconds(long long ticks)
    {
        const uint32_t t = static_cast<uint32_t>(ticks);
        if (m_residue < 0) {
            m_residue = static_cast<int32_t>(t % 90);
        }
        return static_cast<int32_t>(t - static_cast<uint32_t>(m_residue)) / 90;
    }

private:
    int32_t m_residue = -1;  // the first picture's time past its whole millisecond
};

}  // namespace Talvo::StreamParser
