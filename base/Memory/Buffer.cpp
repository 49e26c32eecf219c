/*
 * Keeps a growable run of bytes in a single heap block that starts with its size and capacity, so
 * the buffer object itself is one pointer. Appending and resizing build a larger block, copy the
 * old bytes and only then free the old block, which keeps the contents intact when memory runs
 * out. Blocks come from malloc or a replaceable function and go back through free.
 */
#include "base/Memory/Buffer.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "base/Infra3/PrintLog.h"

namespace Talvo {
namespace Memory {
namespace {

// Null means malloc. Atomic because the function is shared by every buffer in the process.
std::atomic<Detail::BufferAllocFunction> g_allocate{nullptr};

void* allocate(size_t n) {
    Detail::BufferAllocFunction fn = g_allocate.load(std::memory_order_acquire);
    return fn != nullptr ? fn(n) : std::malloc(n);
}

}  // namespace

// Size, capacity and the bytes in one heap block.
struct CBuffer::Block {
    uint64_t size;
    uint64_t capacity;
    // The bytes start right behind this header, at offset 16.
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this + 1); }

    // A block of the given capacity holding size bytes copied from data (which
    // may be null when size is 0); null when memory runs out.
    static Block* make(uint64_t capacity, const unsigned char* data, uint64_t size) {
        // Keeps the sum with the header size from wrapping around to a small allocation.
        if (capacity > std::numeric_limits<size_t>::max() - sizeof(Block)) return nullptr;
        void* mem = allocate(sizeof(Block) + static_cast<size_t>(capacity));
        if (mem == nullptr) return nullptr;
        Block* b = static_cast<Block*>(mem);
        b->size = size;
        b->capacity = capacity;
        if (size != 0) std::memcpy(b->bytes(), data, static_cast<size_t>(size));
        return b;
    }
};

CBuffer::CBuffer(const CBuffer& other) {
    if (other.m_block != nullptr) {
        // Copies the capacity too, so spare room survives the copy.
        m_block = Block::make(other.m_block->capacity, other.m_block->bytes(), other.m_block->size);
    }
}

CBuffer::CBuffer(CBuffer&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }

CBuffer& CBuffer::operator=(const CBuffer& other) {
    if (this != &other) {
        // The temporary takes the old block away and frees it. If the copy got no memory, this
        // buffer ends up empty.
        CBuffer copy(other);
        std::swap(m_block, copy.m_block);
    }
    return *this;
}

CBuffer& CBuffer::operator=(CBuffer&& other) noexcept {
    if (this != &other) {
        reset();
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

CBuffer::~CBuffer() { reset(); }

size_t CBuffer::putBuffer(const unsigned char* data, size_t len) {
    if (len == 0) return 0;
    if (data == nullptr) return 0;
    if (m_block == nullptr) {
        m_block = Block::make(len, nullptr, 0);
        if (m_block == nullptr) {
            Infra::logInfo(" CBuffer putbuffer Malloc fail:\n");
            return 0;
        }
    } else if (m_block->capacity - m_block->size < len) {
        Block* grown = nullptr;
        if (len <= std::numeric_limits<uint64_t>::max() - m_block->size) {
            grown = Block::make(m_block->size + len, m_block->bytes(), m_block->size);
        }
        if (grown == nullptr) {
            Infra::logInfo("CBuffer putbuffer ReMalloc fail:\n");
            return 0;
        }
        std::free(m_block);
        m_block = grown;
    }
    std::memcpy(m_block->bytes() + m_block->size, data, len);
    m_block->size += len;
    return len;
}

unsigned char* CBuffer::getBuffer() const {
    return m_block != nullptr && m_block->size != 0 ? m_block->bytes() : nullptr;
}

size_t CBuffer::size() const { return m_block != nullptr ? static_cast<size_t>(m_block->size) : 0; }

size_t CBuffer::capacity() const { return m_block != nullptr ? static_cast<size_t>(m_block->capacity) : 0; }

bool CBuffer::resize(size_t n) {
    if (m_block == nullptr) {
        // Nothing to store, so no block is allocated for size 0.
        if (n == 0) return true;
        m_block = Block::make(n, nullptr, 0);
        if (m_block == nullptr) {
            Infra::logInfo(" CBuffer resize Malloc fail:\n");
            return false;
        }
    } else if (n > m_block->capacity) {
        Block* grown = Block::make(n, m_block->bytes(), m_block->size);
        if (grown == nullptr) {
            Infra::logInfo(" CBuffer resize ReMalloc fail:\n");
            return false;
        }
        std::free(m_block);
        m_block = grown;
    }
    // Shrinking only lowers the size; the block and its capacity stay.
    m_block->size = n;
    return true;
}

void CBuffer::reset() {
    std::free(m_block);
    m_block = nullptr;
}

namespace Detail {
void setBufferAllocatorForTest(BufferAllocFunction fn) { g_allocate.store(fn, std::memory_order_release); }
}  // namespace Detail

}  // namespace Memory
}  // namespace Talvo
