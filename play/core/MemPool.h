// Allocators that keep the play engine's per-frame copies off the general
// heap:
// - CSignalFIFOMemPool: one ring buffer; blocks are taken in order and given
//   back oldest first (or newest first);
// - CFIFOMemPool: a growing list of such rings;
// - CBlockVirtualMemory: up to 512 numbered blocks that keep their memory
//   while their size stays the same.
// None of them locks: the owner serialises every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "play/core/SFFile.h"

namespace Talvo::Play {

// One ring. While it has not wrapped, the bytes in use run from head to tail.
// After a block was placed at the start because the end had no room, it runs
// from head to the wrap point (the old tail; the bytes after it lie idle) and
// from the start to the tail. A ring that empties starts again at its start.
class CSignalFIFOMemPool {
public:
    CSignalFIFOMemPool() = default;
    virtual ~CSignalFIFOMemPool() = default;  // frees nothing: the owner calls Destroy
    CSignalFIFOMemPool(const CSignalFIFOMemPool&) = delete;
    CSignalFIFOMemPool& operator=(const CSignalFIFOMemPool&) = delete;

    // Allocates the buffer; 1, or 0 when that fails.
    virtual int Create(unsigned int size);
    // Frees the buffer and clears every field.
    virtual void Destroy();
    // Empties the ring; 1.
    int Reset();

    // A block of n bytes, or null when the ring has no room (or n is 0).
    unsigned char* Alloc(unsigned int n);
    // Gives back the oldest or the newest block; 1 when given back, 0 for a
    // block of another ring, one in the middle, or one that does not match
    // the bytes in use.
    int Free(unsigned char* p, unsigned int n);

    unsigned int Size() const { return m_size; }
    bool Contains(const unsigned char* p) const { return m_buffer != nullptr && p >= m_buffer && p < m_buffer + m_size; }
    bool Empty() const { return m_head == m_tail; }

private:
    bool Wrapped() const { return m_wrap != nullptr; }
    void ResetIfEmpty();

    unsigned char* m_buffer = nullptr;
    unsigned int m_size = 0;
    unsigned char* m_head = nullptr;
    unsigned char* m_tail = nullptr;
    unsigned char* m_wrap = nullptr;  // end of the older bytes after a wrap; null when not wrapped
};

class CFIFOMemPool {
public:
    explicit CFIFOMemPool(unsigned int blockSize);
    virtual ~CFIFOMemPool();
    CFIFOMemPool(const CFIFOMemPool&) = delete;
    CFIFOMemPool& operator=(const CFIFOMemPool&) = delete;

    // Stores the size of the next ring and empties every ring; rings already
    // made keep their own size.
    void Reset(unsigned int blockSize);
    // A block from the first ring with room; otherwise from a new ring of the
    // block size (raised to 2 n when smaller). Null when no ring can be made
    // (out of memory, or past the limit).
    unsigned char* Alloc(unsigned int n);
    // Offers the block to the rings in order; 1 from the first that takes it.
    int Free(unsigned char* p, unsigned int n);

    // Caps the bytes of all rings together (0: no cap, the default): a new
    // ring gets at most what is left under the cap, and a block that does not
    // fit it is refused.
    void SetLimit(uint64_t bytes) { m_limit = bytes; }

    unsigned int GetBlockSize() const { return m_blockSize; }
    size_t RingCount() const { return m_rings.size(); }
    uint64_t TotalBytes() const;

private:
    unsigned int m_blockSize;
    std::vector<CSignalFIFOMemPool*> m_rings;
    uint64_t m_limit = 0;
};

// Blocks of CBlockVirtualMemory.
constexpr int kSFMaxVirtualBlocks = 512;

class CBlockVirtualMemory {
public:
    CBlockVirtualMemory();  // Create(0)
    virtual ~CBlockVirtualMemory();
    CBlockVirtualMemory(const CBlockVirtualMemory&) = delete;
    CBlockVirtualMemory& operator=(const CBlockVirtualMemory&) = delete;

    // count blocks (at most 512) usable, all free; 1.
    int Create(int count);
    // Frees the memory of the usable blocks and marks them free; 1.
    int Destroy();
    // The number of the first free block, set up for size bytes (a block of
    // the same size keeps its memory); -1 when none is free or set-up fails.
    int Alloc(int size);
    // 1, or -1 for a number out of range or a block not in use.
    int Free(int block);
    // The memory of an in-use block (made on first use); null otherwise.
    unsigned char* GetAddress(int block);
    // Gives back a view of GetAddress; -1 for a number out of range or a null
    // address, else 1.
    int Release(int block, unsigned char* address);
    int GetFreeCount() const { return m_freeCount; }

private:
    CSFFileMemory m_blocks[kSFMaxVirtualBlocks];
    int m_sizes[kSFMaxVirtualBlocks] = {};
    int m_inUse[kSFMaxVirtualBlocks] = {};
    int m_blockCount = 0;
    int m_freeCount = 0;
};

}  // namespace Talvo::Play
