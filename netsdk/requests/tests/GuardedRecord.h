// A caller's record that ends where readable memory ends: the record's bytes
// (its size rounded up to its alignment) are the last bytes of a page whose
// next page is inaccessible, so a read or write past the record faults in
// every build, not only under the address sanitizer.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace testrecord {

class GuardedRecord {
public:
    GuardedRecord(size_t size, size_t alignment)
    {
        m_page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, 2 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        m_base = static_cast<uint8_t*>(p);
        mprotect(m_base + m_page, m_page, PROT_NONE);
        const size_t span = (size + alignment - 1) / alignment * alignment;
        m_record = m_base + m_page - span;
        std::memset(m_record, 0, span);
    }
    ~GuardedRecord()
    {
        if (m_base != nullptr) munmap(m_base, 2 * m_page);
    }
    GuardedRecord(const GuardedRecord&) = delete;
    GuardedRecord& operator=(const GuardedRecord&) = delete;

    bool ok() const { return m_record != nullptr; }
    template <typename T>
    T* as() const
    {
        return reinterpret_cast<T*>(m_record);
    }
    // Writes a value at a byte offset of the record.
    template <typename V>
    void put(size_t offset, V value)
    {
        std::memcpy(m_record + offset, &value, sizeof value);
    }
    template <typename V>
    V get(size_t offset) const
    {
        V value{};
        std::memcpy(&value, m_record + offset, sizeof value);
        return value;
    }

private:
    size_t m_page = 0;
    uint8_t* m_base = nullptr;
    uint8_t* m_record = nullptr;
};

}  // namespace testrecord
