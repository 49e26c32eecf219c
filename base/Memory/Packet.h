// Reference-counted byte packets. A packet body is carved out of a process-wide
// pool (a buddy allocator over one fixed block of memory) and shared by every
// CPacket handle that refers to it; the last handle returns the memory.
#pragma once

#include <cstddef>

namespace Talvo {
namespace Memory {

// The body behind a CPacket: payload, an optional extra area of the caller and
// a header with the reference count.
class PacketInternal {
public:
    // Frees the body's memory; called by the last release.
    virtual void destroy() = 0;
    virtual void addRef() = 0;
    // Drops one reference; the last one destroys the body.
    virtual void release() = 0;
    // Appends at offset size(); returns the bytes appended (capacity bounds it).
    virtual size_t putBuffer(const void* data, size_t len) = 0;
    virtual unsigned char* getBuffer() = 0;
    virtual size_t size() = 0;
    // Sets the size; false when n exceeds the capacity.
    virtual bool resize(size_t n) = 0;
    virtual size_t capacity() = 0;
    // The caller's extra area; null when its size is 0.
    virtual void* getExtraData() = 0;
    virtual size_t getExtraSize() = 0;

protected:
    ~PacketInternal() = default;
};

// A handle on a packet body (null = invalid). One handle must not be used by
// two threads at once; separate copies of it may be used on different threads.
class CPacket {
public:
    // An invalid handle.
    CPacket() noexcept = default;
    // A new body with size bytes of payload in use and an extra area of
    // extraSize bytes. When no memory is available the handle is invalid.
    CPacket(size_t size, size_t extraSize);
    CPacket(const CPacket& other) noexcept;
    CPacket(CPacket&& other) noexcept;
    CPacket& operator=(const CPacket& other) noexcept;
    CPacket& operator=(CPacket&& other) noexcept;
    virtual ~CPacket();

    bool valid() const { return m_internal != nullptr; }
    // Payload bytes in use; 0 for an invalid handle.
    size_t size() const;
    // Start of the payload; null for an invalid handle.
    unsigned char* getBuffer() const;
    // Appends min(len, capacity - size) bytes; 0 when full, invalid or data is null.
    size_t putBuffer(const void* data, size_t len);
    // Sets the size within the capacity; false when larger or invalid.
    bool resize(size_t n);
    // Payload bytes available; 0 for an invalid handle.
    size_t capacity() const;
    // The extra area given at construction; null when it is empty or invalid.
    void* getExtraData() const;
    size_t getExtraSize() const;

private:
    PacketInternal* m_internal = nullptr;
};

}  // namespace Memory
}  // namespace Talvo
