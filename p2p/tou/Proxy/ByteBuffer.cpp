/*
 * Keeps unread bytes between a read and a write position in malloc'd storage, which
 * reserveWriteBuffer compacts or grows through resize when the room at the end runs out.
 */
#include "p2p/tou/Proxy/ByteBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Talvo {
namespace Tou {

CByteBuffer::CByteBuffer(ByteOrder order)
    : m_data(static_cast<unsigned char*>(std::malloc(kDefaultCapacity))),
      m_capacity(m_data != nullptr ? kDefaultCapacity : 0),
      m_order(order)
{
}

CByteBuffer::CByteBuffer(const char* data, unsigned size)
    : m_data(static_cast<unsigned char*>(std::malloc(size > 0 ? size : 1))),
      m_capacity(m_data != nullptr ? size : 0),
      m_order(ByteOrderNetwork)
{
    // m_capacity is 0 after a failed malloc, so the comparison also keeps memcpy away from a null
    // m_data.
    if (data != nullptr && m_capacity == size && size > 0) {
        std::memcpy(m_data, data, size);
        m_write = size;
    }
}

CByteBuffer::~CByteBuffer() { std::free(m_data); }

bool CByteBuffer::readUInt8(unsigned char* out)
{
    if (out == nullptr || m_read >= m_write) return false;
    *out = m_data[m_read++];
    return true;
}

void CByteBuffer::writeUInt8(unsigned char v)
{
    unsigned char* p = reserveWriteBuffer(1);
    if (p != nullptr) *p = v;
}

unsigned char* CByteBuffer::reserveWriteBuffer(unsigned n)
{
    const uint64_t needed = static_cast<uint64_t>(unread()) + n;
    if (needed > UINT32_MAX) return nullptr;
    // With capacity 4096, read position 4000 and write position 4090, 10 more bytes need 100 where
    // 96 remain, so resize moves the 90 unread bytes to the front. Pointers handed out earlier do
    // not survive that.
    if (needed > m_capacity - m_read && !resize(static_cast<unsigned>(needed))) return nullptr;
    unsigned char* p = m_data + m_write;
    m_write += n;
    return p;
}

bool CByteBuffer::resize(unsigned n)
{
    // An n below unread() cuts off the newest bytes.
    const unsigned keep = std::min(n, unread());
    if (m_capacity < n) {
        // From a capacity of 4096, a request for 5000 allocates 6144.
        const unsigned grown = std::max(n, static_cast<unsigned>(static_cast<uint64_t>(m_capacity) * 3 / 2));
        unsigned char* p = static_cast<unsigned char*>(std::malloc(grown));
        if (p == nullptr) return false;
        if (keep > 0) std::memcpy(p, m_data + m_read, keep);
        std::free(m_data);
        m_data = p;
        m_capacity = grown;
    } else if (keep > 0) {
        // memmove, because the old and new places can overlap.
        std::memmove(m_data, m_data + m_read, keep);
    }
    m_read = 0;
    m_write = keep;
    ++m_compactions;
    return true;
}

bool CByteBuffer::consume(unsigned n)
{
    if (unread() < n) return false;
    m_read += n;
    return true;
}

}  // namespace Tou
}  // namespace Talvo
