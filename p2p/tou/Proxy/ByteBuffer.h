// A growable byte buffer with a read and a write position; the unread bytes
// lie between them. Used to build and parse connect options. No lock: one
// owner at a time.
#pragma once
#ifndef TALVO_INSIDE_p2p_tou
#error "p2p_tou keeps this header to itself: include a door of p2p/tou"
#endif

#include <cstdint>

namespace Talvo {
namespace Tou {

class CByteBuffer {
public:
    enum ByteOrder {
        ByteOrderNetwork = 0,
        ByteOrderHost = 1,
    };
    static constexpr unsigned kDefaultCapacity = 4096;

    // Empty, capacity kDefaultCapacity.
    explicit CByteBuffer(ByteOrder order = ByteOrderNetwork);
    // Capacity size; with data the size bytes are copied in as unread bytes,
    // without it the buffer is empty.
    CByteBuffer(const char* data, unsigned size);
    ~CByteBuffer();
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;

    // False when out is null or nothing is unread.
    bool readUInt8(unsigned char* out);
    void writeUInt8(unsigned char v);
    // n writable bytes at the write position (which moves past them); the
    // unread bytes move to the front, or the storage grows, when needed. Null
    // when memory runs out.
    unsigned char* reserveWriteBuffer(unsigned n);
    // Keeps min(n, unread) unread bytes at the front, growing the storage to
    // max(n, capacity x 3 / 2) when the capacity is below n.
    bool resize(unsigned n);
    // False when fewer than n bytes are unread.
    bool consume(unsigned n);

    const unsigned char* readPointer() const { return m_data + m_read; }
    unsigned unread() const { return m_write - m_read; }
    unsigned capacity() const { return m_capacity; }
    unsigned readPosition() const { return m_read; }
    unsigned writePosition() const { return m_write; }
    unsigned compactions() const { return m_compactions; }
    ByteOrder byteOrder() const { return m_order; }

private:
    unsigned char* m_data;
    uint32_t m_capacity;
    uint32_t m_read = 0;
    uint32_t m_write = 0;
    uint32_t m_compactions = 0;
    ByteOrder m_order;
};

}  // namespace Tou
}  // namespace Talvo
