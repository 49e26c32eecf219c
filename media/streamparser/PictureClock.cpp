/*
 * Places pictures that lack a time of their own by their picture order distance from an anchor
 * picture. The anchor, the observed rate and the latest time persist between calls, so pictures
 * must be passed in decode order.
 */
#include "media/streamparser/PictureClock.h"

#include <algorithm>

namespace Talvo::StreamParser {

long long CPictureClock::Next(long long own, const StreamPackage::PictureOrderResult& order, long long frameTicks,
                              int countsPerFrame)
{
    // Counts on either side of a reset share no origin, so the old anchor must go before a
    // distance is taken.
    if (order.reset || !order.known) m_anchored = false;
    long long t = own;
    if (t < 0 && order.known && m_anchored) {
        const long long counts = static_cast<long long>(order.count) - m_anchorCount;
        if (m_rateCounts > 0) {
            // Multiplying before dividing keeps precision: anchor 9000, 2 counts on, rate 7200 per
            // 4 counts gives 12600.
            t = m_anchorTicks + counts * m_rateTicks / m_rateCounts;
        } else if (frameTicks > 0 && countsPerFrame > 0) {
            t = m_anchorTicks + counts * frameTicks / countsPerFrame;
        }
    } else if (t < 0 && order.reset && m_latest >= 0) {
        // The rate two pictures with times of their own show is the one to
        // go by: the rate known otherwise may be that of the packets' times.
        const long long interval = m_rateCounts > 0 && countsPerFrame > 0
                                       ? m_rateTicks * countsPerFrame / m_rateCounts
                                       : frameTicks;
        if (interval > 0) t = m_latest + interval;
    }
    if (t < 0) return -1;
    if (order.known) {
        if (own >= 0 && m_anchored && m_anchorOwn && order.count != m_anchorCount) {
            const long long ticks = own - m_anchorTicks;
            const long long counts = static_cast<long long>(order.count) - m_anchorCount;
            // Time and count must move the same way, or the pair shows no usable rate.
            if (ticks != 0 && (ticks > 0) == (counts > 0)) {
                m_rateTicks = ticks > 0 ? ticks : -ticks;
                m_rateCounts = counts > 0 ? counts : -counts;
            }
        }
        // A computed time becomes the anchor only when there is none, so rounding does not pile
        // up.
        if (own >= 0 || !m_anchored) {
            m_anchored = true;
            m_anchorOwn = own >= 0;
            m_anchorTicks = t;
            m_anchorCount = order.count;
        }
    }
    m_latest = std::max(m_latest, t);
    return t;
}

}  // namespace Talvo::StreamParser
