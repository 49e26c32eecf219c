// A simple growable byte buffer. The capacity grows to exactly what is needed
// and never shrinks until reset().
#pragma once

#include <cstddef>

namespace Talvo {
namespace Memory {

class CBuffer {
public:
    CBuffer() noexcept = default;
    // Copies hold their own bytes; a copy that cannot get memory is empty.
    CBuffer(const CBuffer& other);
    CBuffer(CBuffer&& other) noexcept;
    CBuffer& operator=(const CBuffer& other);
    CBuffer& operator=(CBuffer&& other) noexcept;
    ~CBuffer();

    // Appends len bytes; returns len, or 0 when memory runs out (the contents
    // are then unchanged) or data is null.
    size_t putBuffer(const unsigned char* data, size_t len);
    // The bytes; null while empty (no storage or size 0).
    unsigned char* getBuffer() const;
    size_t size() const;
    size_t capacity() const;
    // Sets the size, growing the storage when n exceeds the capacity. Bytes past
    // the old size are not initialised. False when memory runs out (unchanged).
    bool resize(size_t n);
    // Frees the storage.
    void reset();

private:
    struct Block;
    Block* m_block = nullptr;
};

namespace Detail {
// For tests: replaces the allocation function of CBuffer (null restores
// malloc). Blocks are released with free(), so the replacement must hand out
// malloc memory.
using BufferAllocFunction = void* (*)(size_t);
void setBufferAllocatorForTest(BufferAllocFunction allocate);
}  // namespace Detail

}  // namespace Memory
}  // namespace Talvo
