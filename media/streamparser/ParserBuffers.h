// Buffers of the stream parser: a growable byte array, a list of owned byte
// copies, and the logical window (bytes kept from earlier calls followed by
// the block just handed in) that every stream reader parses.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstdint>
#include <cstddef>
#include <list>
#include <utility>

namespace Talvo::StreamParser {

class CDynamicBuffer {
public:
    CDynamicBuffer() = default;
    ~CDynamicBuffer();
    CDynamicBuffer(const CDynamicBuffer&) = delete;
    CDynamicBuffer& operator=(const CDynamicBuffer&) = delete;

    // Frees any old array, allocates and zeroes `size` bytes: 0 or 13.
    int Init(unsigned size);
    // Grows the array keeping its content: 16 KiB from nothing, then doubling
    // below 256,001 bytes, then 64 KiB steps. 0, 6 or 13 (content kept on 13).
    int ReAlloc();
    void Clear() { m_length = 0; }
    // 6 for a null source, 13 when growing fails.
    int AppendBuffer(const unsigned char* src, unsigned n);
    // Grows until at least `capacity` bytes are allocated: 0 or 13.
    int Reserve(unsigned capacity);

    void Swap(CDynamicBuffer& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_length, other.m_length);
    }

    unsigned char* Data() const { return m_data; }
    unsigned Capacity() const { return m_capacity; }
    unsigned Length() const { return m_length; }

private:
    unsigned char* m_data = nullptr;
    unsigned m_capacity = 0;
    unsigned m_length = 0;
};

class CLinkedBuffer {
public:
    CLinkedBuffer() = default;
    ~CLinkedBuffer();
    CLinkedBuffer(const CLinkedBuffer&) = delete;
    CLinkedBuffer& operator=(const CLinkedBuffer&) = delete;

    // A copy of the bytes that lives until Clear; null for 0 bytes, a null
    // source or no memory.
    unsigned char* InsertBuffer(const unsigned char* src, unsigned n);
    void Clear();
    size_t Count() const { return m_blocks.size(); }

private:
    std::list<unsigned char*> m_blocks;
};

class CLogicData {
public:
    CLogicData() = default;
    virtual ~CLogicData() = default;
    CLogicData(const CLogicData&) = delete;
    CLogicData& operator=(const CLogicData&) = delete;

    int Init(int unused = 0);
    // Starts a new call: the kept bytes become the front of the window, the
    // block follows them. The block must stay alive until the next JoinData or
    // ClearBuffer.
    int JoinData(unsigned char* block, int length);
    int MoveRemainBufferToFixBuffer();
    // Keeps the window from `pos` to its end for the next call: 0, 6, 13.
    int SaveRemainData(int pos);
    int SetCurParseIndex(int pos) { return SaveRemainData(pos); }

    int Size() const { return static_cast<int>(m_carry.Length()) + m_inputLength; }
    int MaxSize() const { return static_cast<int>(m_carry.Capacity()) + m_inputLength; }
    unsigned char GetByte(int pos) const;
    // First window position in [from, to) holding `value`, or -1.
    int FindByte(int from, int to, unsigned char value) const;
    // First window position p in [from, to - 3] where 00 00 01 starts, or -1.
    int FindStartCode(int from, int to) const;
    // `length` contiguous bytes of the window from `pos`, or null. A run that
    // straddles the seam is joined in the carry buffer; its capacity was
    // reserved by JoinData, so addresses handed out earlier in the same call
    // stay valid.
    unsigned char* GetData(int pos, int length);
    int ClearBuffer();
    int GetRemainData(unsigned char** data, int* length);
    int SetKeyPos(int payloadPos, int framePos);
    int GetKeyPos(long long& payload, long long& frame) const;

    // Stream bytes that lay before the current window.
    long long Consumed() const { return m_consumed; }
    // A key for the stream position of window position `pos` that also
    // changes with every ClearBuffer (a new stream after a seek).
    long long PositionKey(int pos) const { return (m_generation << 44) + m_consumed + pos; }
    int CarryLength() const { return static_cast<int>(m_carry.Length()); }
    int InputLength() const { return m_inputLength; }

private:
    unsigned char* m_input = nullptr;
    int m_inputLength = 0;
    CDynamicBuffer m_carry;
    CDynamicBuffer m_remain;
    int m_parseIndex = 0;
    long long m_keyPayload = 0;
    long long m_keyFrame = 0;
    long long m_consumed = 0;
    long long m_generation = 0;
};

}  // namespace Talvo::StreamParser
