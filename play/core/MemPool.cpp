#include "play/core/MemPool.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace Talvo::Play {

// ---- CSignalFIFOMemPool ----

int CSignalFIFOMemPool::Create(unsigned int size)
{
    // A second Create is refused: the buffer it replaced, with the blocks
    // still taken from it, would be lost.
    if (m_buffer != nullptr) {
        return 0;
    }
    m_buffer = static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size));
    if (m_buffer == nullptr) {
        return 0;
    }
    m_size = size;
    m_head = m_tail = m_buffer;
    m_wrap = nullptr;
    return 1;
}

void CSignalFIFOMemPool::Destroy()
{
    std::free(m_buffer);
    m_buffer = nullptr;
    m_size = 0;
    m_head = m_tail = m_wrap = nullptr;
}

int CSignalFIFOMemPool::Reset()
{
    m_head = m_tail = m_buffer;
    m_wrap = nullptr;
    return 1;
}

void CSignalFIFOMemPool::ResetIfEmpty()
{
    if (!Wrapped() && m_head == m_tail) {
        Reset();
    }
}

unsigned char* CSignalFIFOMemPool::Alloc(unsigned int n)
{
    if (m_buffer == nullptr) {
        return nullptr;
    }
    unsigned char* const end = m_buffer + m_size;
    const auto room = [](const unsigned char* from, const unsigned char* to) {
        return static_cast<size_t>(to - from);
    };
    unsigned char* block = nullptr;
    if (Wrapped()) {
        // Free space runs from the tail to the head; the tail never reaches it.
        if (n < room(m_tail, m_head)) {
            block = m_tail;
            m_tail += n;
        }
    } else if (n <= room(m_tail, end)) {
        block = m_tail;
        m_tail += n;
    } else if (n < room(m_buffer, m_head)) {
        // The end has no room: wrap to the start. The bytes from the old tail
        // to the end lie idle until the head passes them.
        block = m_buffer;
        m_wrap = m_tail;
        m_tail = m_buffer + n;
    }
    return block;
}

int CSignalFIFOMemPool::Free(unsigned char* p, unsigned int n)
{
    // Besides a block outside the buffer, one offered to an empty ring is
    // refused, and a block is given back only as far as the bytes in use
    // reach (below): taken as the head or the tail, such a block moved the
    // head past the tail, and blocks still in use were handed out again.
    // The block at the buffer's start goes back only when it is the oldest
    // or the newest (given back while older blocks were in use, their bytes
    // were handed out again).
    if (m_buffer == nullptr || p == nullptr || p < m_buffer || n > m_size ||
        static_cast<size_t>(p - m_buffer) > m_size - n || m_head == m_tail) {
        return 0;
    }
    unsigned char* const pEnd = p + n;
    if (p == m_head) {
        // The oldest block. Its end must lie within the older run of bytes.
        unsigned char* const runEnd = Wrapped() ? m_wrap : m_tail;
        if (pEnd > runEnd) {
            return 0;
        }
        m_head = pEnd;
        if (Wrapped() && m_head == m_wrap) {
            // The older run is gone and the idle bytes with it.
            m_head = m_buffer;
            m_wrap = nullptr;
        }
        ResetIfEmpty();
        return 1;
    }
    if (pEnd == m_tail) {
        // The newest block. Before a wrap it must not reach below the head
        // (after one it lies in the newer run, which starts at the buffer).
        if (!Wrapped() && p < m_head) {
            return 0;
        }
        m_tail = p;
        if (Wrapped() && m_tail == m_buffer) {
            // The newer run is gone: the older run ends at the wrap point.
            m_tail = m_wrap;
            m_wrap = nullptr;
        }
        ResetIfEmpty();
        return 1;
    }
    return 0;  // a block in the middle waits for its older neighbours
}

// ---- CFIFOMemPool ----

CFIFOMemPool::CFIFOMemPool(unsigned int blockSize) : m_blockSize(blockSize) {}

CFIFOMemPool::~CFIFOMemPool()
{
    for (CSignalFIFOMemPool* ring : m_rings) {
        ring->Destroy();
        delete ring;
    }
}

void CFIFOMemPool::Reset(unsigned int blockSize)
{
    m_blockSize = blockSize;
    for (CSignalFIFOMemPool* ring : m_rings) {
        ring->Reset();
    }
}

uint64_t CFIFOMemPool::TotalBytes() const
{
    uint64_t total = 0;
    for (const CSignalFIFOMemPool* ring : m_rings) {
        total += ring->Size();
    }
    return total;
}

unsigned char* CFIFOMemPool::Alloc(unsigned int n)
{
    for (CSignalFIFOMemPool* ring : m_rings) {
        if (unsigned char* block = ring->Alloc(n)) {
            return block;
        }
    }
    const uint64_t twice = 2ull * n;
    if (m_blockSize < twice) {
        m_blockSize = static_cast<unsigned int>(
            twice > std::numeric_limits<unsigned int>::max() ? std::numeric_limits<unsigned int>::max() : twice);
    }
    uint64_t ringSize = m_blockSize;
    if (m_limit != 0) {
        // Under a cap the last ring gets what is left of it.
        const uint64_t total = TotalBytes();
        const uint64_t left = total < m_limit ? m_limit - total : 0;
        ringSize = ringSize < left ? ringSize : left;
    }
    if (ringSize < n) {
        return nullptr;
    }
    auto* ring = new (std::nothrow) CSignalFIFOMemPool;
    if (ring == nullptr) {
        return nullptr;
    }
    unsigned char* block = ring->Create(static_cast<unsigned int>(ringSize)) != 0 ? ring->Alloc(n) : nullptr;
    if (block == nullptr) {
        ring->Destroy();
        delete ring;
        return nullptr;
    }
    m_rings.push_back(ring);
    return block;
}

int CFIFOMemPool::Free(unsigned char* p, unsigned int n)
{
    for (CSignalFIFOMemPool* ring : m_rings) {
        if (ring->Contains(p)) {
            return ring->Free(p, n);
        }
    }
    return 0;
}

// ---- CBlockVirtualMemory ----

CBlockVirtualMemory::CBlockVirtualMemory()
{
    Create(0);
}

CBlockVirtualMemory::~CBlockVirtualMemory()
{
    Destroy();
}

int CBlockVirtualMemory::Create(int count)
{
    m_blockCount = count > kSFMaxVirtualBlocks ? kSFMaxVirtualBlocks : count;
    m_freeCount = m_blockCount;
    for (int i = 0; i < kSFMaxVirtualBlocks; ++i) {
        m_sizes[i] = 0;
        m_inUse[i] = 0;
    }
    return 1;
}

int CBlockVirtualMemory::Destroy()
{
    for (int i = 0; i < m_blockCount; ++i) {
        m_blocks[i].DestroyMapping();
        m_sizes[i] = 0;
    }
    for (int& flag : m_inUse) {
        flag = 0;
    }
    return 1;
}

int CBlockVirtualMemory::Alloc(int size)
{
    // A negative size is refused: the block's memory, made at its first
    // view, would be asked for some 4 GiB.
    if (size < 0) {
        return -1;
    }
    for (int i = 0; i < m_blockCount; ++i) {
        if (m_inUse[i] != 0) {
            continue;
        }
        if (m_sizes[i] != size) {
            m_blocks[i].DestroyMapping();
            if (m_blocks[i].CreateMapping(static_cast<unsigned>(size), nullptr, 1) == 0) {
                return -1;
            }
            m_sizes[i] = size;
        }
        m_inUse[i] = 1;
        --m_freeCount;
        return i;
    }
    return -1;
}

int CBlockVirtualMemory::Free(int block)
{
    // A block not in use is refused: freed twice, it raised the free count
    // past the blocks really free, and the play method waited for a block
    // that Alloc could not give.
    if (block < 0 || block >= m_blockCount || m_inUse[block] == 0) {
        return -1;
    }
    m_inUse[block] = 0;
    ++m_freeCount;
    return 1;
}

unsigned char* CBlockVirtualMemory::GetAddress(int block)
{
    if (block < 0 || block >= m_blockCount || m_inUse[block] == 0) {
        return nullptr;
    }
    return static_cast<unsigned char*>(m_blocks[block].MapViewOfFile(0, static_cast<unsigned>(m_sizes[block])));
}

int CBlockVirtualMemory::Release(int block, unsigned char* address)
{
    if (block < 0 || block >= m_blockCount || address == nullptr) {
        return -1;
    }
    m_blocks[block].UnmapViewOfFile(address, static_cast<unsigned>(m_sizes[block]));
    return 1;
}

}  // namespace Talvo::Play
