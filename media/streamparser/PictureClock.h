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

}  // namespace Talvo::StreamParser
