/*
 * Stores indexed frames as 32-byte entries in fixed chunks and rebuilds the full record on lookup.
 * Add splits a frame into its own values and a shared record, which SharedOf finds or creates; a
 * frame that does not fit keeps its whole record in m_own under its entry number. Find searches by
 * file offset through LowerBound and puts the parts together again. While offsets arrive in order
 * the entries themselves are the sorted list; after the first one out of order, m_order holds the
 * sorting.
 */
#include "media/streamparser/FrameIndex.h"

#include <algorithm>
#include <cstring>

namespace Talvo::StreamParser {

namespace {

// The fields that are each frame's own; the rest is shared.
SP_FRAME_INFO common(const SP_FRAME_INFO& f)
{
    SP_FRAME_INFO c = f;
    // These fields are cleared so that two frames of one kind become equal byte for byte, which is
    // how SharedOf compares them.
    c.pFrameBody = nullptr;
    c.nFrameBodyLength = 0;
    c.pHeader = nullptr;
    c.nLength = 0;
    c.nDay = c.nHour = c.nMinute = c.nSecond = c.nMilliSecond = 0;
    c.nTimeStamp = 0;
    c.nFrameSeq = 0;
    c.pExt9CData = nullptr;
    return c;
}

uint64_t hashOf(const SP_FRAME_INFO& f)
{
    // The loop reads whole 8-byte words, so the record size has to be a multiple of 8 or the last
    // bytes would be read past its end.
    static_assert(sizeof(SP_FRAME_INFO) % sizeof(uint64_t) == 0);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof(f); i += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, reinterpret_cast<const unsigned char*>(&f) + i, sizeof(word));
        h = (h ^ word) * 1099511628211ull;
        h ^= h >> 29;
    }
    return h;
}

// Day 1-31, hour 0-31, minute and second 0-63, millisecond 0-1023 in 32 bits.
bool packClock(const SP_FRAME_INFO& f, uint32_t& clock)
{
    // The limits are what the bit fields hold (5, 5, 6, 6 and 10 bits), not calendar rules. Day 1,
    // 02:03:04.005 packs to 142807045.
    if (f.nDay < 0 || f.nDay > 31 || f.nHour < 0 || f.nHour > 31 || f.nMinute < 0 || f.nMinute > 63 ||
        f.nSecond < 0 || f.nSecond > 63 || f.nMilliSecond < 0 || f.nMilliSecond > 1023) {
        return false;
    }
    clock = (static_cast<uint32_t>(f.nDay) << 27) | (static_cast<uint32_t>(f.nHour) << 22) |
            (static_cast<uint32_t>(f.nMinute) << 16) | (static_cast<uint32_t>(f.nSecond) << 10) |
            static_cast<uint32_t>(f.nMilliSecond);
    return true;
}


}  // namespace

CFrameIndex::CFrameIndex() = default;
CFrameIndex::~CFrameIndex() = default;

void CFrameIndex::Clear()
{
    m_chunks.clear();
    m_count = 0;
    m_shared.clear();
    m_sharedByHash.clear();
    // The recent numbers index m_shared, which has just been emptied, so they must be reset with
    // it.
    std::fill(std::begin(m_recent), std::end(m_recent), kOwnRecord);
    m_own.clear();
    m_sorted = true;
    m_order.clear();
}

// The returned number is a position in m_shared, which only grows until Clear, so numbers stored
// in entries stay valid. The hash merely picks a bucket; the byte comparison decides, so two
// different records with one hash remain separate.
uint32_t CFrameIndex::SharedOf(const SP_FRAME_INFO& c)
{
    // Most frames share the record of a recent frame of their kind.
    for (uint32_t id : m_recent) {
        if (id != kOwnRecord && std::memcmp(&m_shared[id], &c, sizeof(c)) == 0) {
            return id;
        }
    }
    auto& bucket = m_sharedByHash[hashOf(c)];
    for (uint32_t id : bucket) {
        if (std::memcmp(&m_shared[id], &c, sizeof(c)) == 0) {
            Remember(id);
            return id;
        }
    }
    m_shared.push_back(c);
    const auto id = static_cast<uint32_t>(m_shared.size() - 1);
    bucket.push_back(id);
    Remember(id);
    return id;
}

// Works on ranks in offset order, not on entry numbers. Among equal offsets it gives the first:
// for 10, 20, 20, 30 a search for 20 returns 1. When every offset is lower it returns m_count.
size_t CFrameIndex::LowerBound(long long offset) const
{
    size_t lo = 0;
    size_t hi = m_count;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (OffsetAt(mid) < offset) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

void CFrameIndex::Add(const SP_INDEX_INFO& index, const SP_FRAME_INFO& frame)
{
    // The second test matters after an Add that threw once its chunk was in place: m_count has not
    // moved, and the chunk is used instead of adding another.
    if (m_count % kChunk == 0 && m_count / kChunk == m_chunks.size()) {
        m_chunks.emplace_back(new Entry[kChunk]);
    }
    Entry e{};
    e.frameOffset = index.nFrameOffset;
    e.length = frame.nLength;
    e.timeStamp = frame.nTimeStamp;
    e.frameSeq = frame.nFrameSeq;
    // A frame at 1000 with its body at 1040, length 1100 and body length 1052 has delta 40 and
    // trailer 8. Both must fit 16 bits to be packed.
    const long long delta = index.nBodyOffset - index.nFrameOffset;
    const long long trailer = static_cast<long long>(frame.nLength) - delta - frame.nFrameBodyLength;
    uint32_t clock = 0;
    if (delta >= 0 && delta <= 0xFFFF && trailer >= 0 && trailer <= 0xFFFF && packClock(frame, clock)) {
        e.bodyDelta = static_cast<uint16_t>(delta);
        e.trailer = static_cast<uint16_t>(trailer);
        e.clock = clock;
        e.shared = SharedOf(common(frame));
    } else {
        SP_FRAME_INFO own = frame;
        own.pHeader = own.pFrameBody = own.pExt9CData = nullptr;
        m_own.emplace(m_count, own);
        e.shared = kOwnRecord;
    }
    // Offsets in file order are looked up directly; the first one out of
    // order starts an order list.
    const size_t n = m_count;
    // Equal offsets still count as in order. Up to here rank and entry number were the same, so
    // the order list starts as 0, 1, 2 and so on.
    if (m_sorted && n > 0 && At(n - 1).frameOffset > e.frameOffset) {
        m_sorted = false;
        m_order.resize(n);
        for (size_t i = 0; i < n; ++i) {
            m_order[i] = static_cast<uint32_t>(i);
        }
    }
    m_chunks[n / kChunk][n % kChunk] = e;
    ++m_count;
    if (!m_sorted) {
        // After every entry at the same offset, so the first stays first.
        size_t lo = 0;
        size_t hi = n;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (At(m_order[mid]).frameOffset <= e.frameOffset) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        // Entries stay where they were written and only their numbers are sorted: offsets 10, 30,
        // 20 give the order 0, 2, 1.
        m_order.insert(m_order.begin() + static_cast<long>(lo), static_cast<uint32_t>(n));
    }
}

bool CFrameIndex::Find(long long frameOffset, SP_FRAME_INFO& frame) const
{
    const size_t rank = LowerBound(frameOffset);
    if (rank >= m_count || OffsetAt(rank) != frameOffset) {
        return false;
    }
    // Turns the rank into the entry number, which is also the key used in m_own.
    const size_t i = m_sorted ? rank : m_order[rank];
    const Entry& e = At(i);
    if (e.shared == kOwnRecord) {
        frame = m_own.at(i);
        return true;
    }
    frame = m_shared[e.shared];
    frame.nLength = e.length;
    // Reverses the split made in Add: 1100 - 40 - 1052 was the trailer 8, so 1100 - 40 - 8 gives
    // back 1052.
    frame.nFrameBodyLength = e.length - e.bodyDelta - e.trailer;
    frame.nTimeStamp = e.timeStamp;
    frame.nFrameSeq = e.frameSeq;
    frame.nDay = static_cast<int32_t>(e.clock >> 27);
    frame.nHour = static_cast<int32_t>((e.clock >> 22) & 0x1F);
    frame.nMinute = static_cast<int32_t>((e.clock >> 16) & 0x3F);
    frame.nSecond = static_cast<int32_t>((e.clock >> 10) & 0x3F);
    frame.nMilliSecond = static_cast<int32_t>(e.clock & 0x3FF);
    return true;
}

// An estimate: hash table elements count with a fixed amount each, and chunks count whole, so a
// single frame already adds 4096 entries of 32 bytes, 131072 bytes.
size_t CFrameIndex::MemoryBytes() const
{
    return m_chunks.size() * kChunk * sizeof(Entry) + m_shared.capacity() * sizeof(SP_FRAME_INFO) +
           m_sharedByHash.size() * 48 + m_own.size() * (sizeof(SP_FRAME_INFO) + 32) +
           m_order.capacity() * sizeof(uint32_t);
}

}  // namespace Talvo::StreamParser
