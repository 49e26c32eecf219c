// The file analyzer's table of indexed frames, kept compact: per frame only
// where it lies, its lengths, its own times and the number of a shared
// record holding the fields frames have in common (coding, size, rate...);
// the full frame record is built again when a frame is asked for. Frames are
// found by their file offset; of two at one offset the first is kept.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "media/streamparser/StreamParser.h"

namespace Talvo::StreamParser {

class CFrameIndex {
public:
    CFrameIndex();
    ~CFrameIndex();
    CFrameIndex(const CFrameIndex&) = delete;
    CFrameIndex& operator=(const CFrameIndex&) = delete;

    // Adds a frame; its data pointers are not kept. May throw bad_alloc.
    void Add(const SP_INDEX_INFO& index, const SP_FRAME_INFO& frame);
    // The record of the frame at `frameOffset` (data pointers null); false
    // when none was indexed there.
    bool Find(long long frameOffset, SP_FRAME_INFO& frame) const;
    size_t Count() const { return m_count; }
    void Clear();
    // Bytes the table holds (entries, shared records, lookup order).
    size_t MemoryBytes() const;

    // One frame: 32 bytes.
    struct Entry {
        int64_t frameOffset;
        uint32_t length;
        int32_t timeStamp;
        int32_t frameSeq;
        uint32_t shared;     // number of the shared record; kOwnRecord: in m_own
        uint16_t bodyDelta;  // payload offset - frame offset
        uint16_t trailer;    // length - bodyDelta - payload length
        uint32_t clock;      // day, hour, minute, second, millisecond
    };
    static constexpr uint32_t kOwnRecord = 0xFFFFFFFFu;

private:
    static constexpr size_t kChunk = 4096;

    const Entry& At(size_t i) const { return m_chunks[i / kChunk][i % kChunk]; }
    uint32_t SharedOf(const SP_FRAME_INFO& common);
    // Position of the first entry whose offset is not below `offset` in
    // offset order.
    size_t LowerBound(long long offset) const;
    long long OffsetAt(size_t rank) const { return At(m_sorted ? rank : m_order[rank]).frameOffset; }

    std::vector<std::unique_ptr<Entry[]>> m_chunks;
    size_t m_count = 0;
    std::vector<SP_FRAME_INFO> m_shared;
    std::unordered_map<uint64_t, std::vector<uint32_t>> m_sharedByHash;
    // The shared records used last, looked at before the hash table.
    uint32_t m_recent[4] = {kOwnRecord, kOwnRecord, kOwnRecord, kOwnRecord};
    void Remember(uint32_t id)
    {
        for (int i = 3; i > 0; --i) {
            m_recent[i] = m_recent[i - 1];
        }
        m_recent[0] = id;
    }
    // Frames whose fields do not fit an entry keep their whole records.
    std::unordered_map<size_t, SP_FRAME_INFO> m_own;
    // Entry numbers in offset order, kept once offsets stop arriving in order.
    bool m_sorted = true;
    std::vector<uint32_t> m_order;
};

static_assert(sizeof(CFrameIndex::Entry) == 32);

}  // namespace Talvo::StreamParser
