#include "configsdk/ParamCopy.h"

#include <algorithm>
#include <cstring>

namespace ParamCopy {

namespace {

int32_t readSize(const uint8_t* p)
{
    int32_t v = 0;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The bytes of a side that may be touched: its own size, never more than the cap.
uint64_t reach(const uint8_t* p, uint64_t cap)
{
    if (cap < 4) {
        return 0;
    }
    return std::min<uint64_t>(static_cast<uint32_t>(readSize(p)), cap);
}

// Most texts are short beside their field: copied byte by byte up to the
// terminator, never past width - 1 bytes, and terminated.
void copyText(const uint8_t* from, uint8_t* to, uint32_t width)
{
    if (width == 0) {
        return;
    }
    uint32_t n = 0;
    for (; n + 1 < width && from[n] != 0; ++n) {
        to[n] = from[n];
    }
    to[n] = 0;
}

// Scalars of the usual widths are copied without a call.
void copyBytes(const uint8_t* from, uint8_t* to, uint32_t width)
{
    switch (width) {
    case 1: *to = *from; break;
    case 4: std::memcpy(to, from, 4); break;
    case 8: std::memcpy(to, from, 8); break;
    default: std::memcpy(to, from, width); break;
    }
}

// Every member of a record without nested records, both sides whole.
void copyFlat(const Layout& layout, const uint8_t* src, uint8_t* dst)
{
    for (uint32_t i = 0; i < layout.count; ++i) {
        const Member& m = layout.members[i];
        if (m.kind == Kind::Bytes) {
            copyBytes(src + m.offset, dst + m.offset, m.width);
        } else if (m.count != 0) {
            const uint32_t width = m.width / m.count;
            for (uint32_t k = 0; k < m.count; ++k) {
                copyText(src + m.offset + k * width, dst + m.offset + k * width, width);
            }
        }
    }
}

void copySized(const Layout& layout, const uint8_t* src, uint64_t srcSize, uint8_t* dst, uint64_t dstSize)
{
    bool behindShiftedArray = false;
    for (uint32_t i = 0; i < layout.count; ++i) {
        const Member& m = layout.members[i];
        if (behindShiftedArray) {
            return;
        }
        const uint64_t end = static_cast<uint64_t>(m.offset) + m.width;
        switch (m.kind) {
        case Kind::Bytes:
            if (end <= srcSize && end <= dstSize) {
                copyBytes(src + m.offset, dst + m.offset, m.width);
            }
            break;
        case Kind::Text:
            if (end <= srcSize && end <= dstSize && m.count != 0) {
                const uint32_t width = m.width / m.count;
                for (uint32_t k = 0; k < m.count; ++k) {
                    copyText(src + m.offset + k * width, dst + m.offset + k * width, width);
                }
            }
            break;
        case Kind::Nested: {
            const uint64_t head = static_cast<uint64_t>(m.offset) + 4;
            if (head <= srcSize && head <= dstSize) {
                const uint64_t srcCap = std::min<uint64_t>(srcSize - m.offset, m.sub->size);
                const uint64_t dstCap = std::min<uint64_t>(dstSize - m.offset, m.sub->size);
                copySized(*m.sub, src + m.offset, reach(src + m.offset, srcCap), dst + m.offset,
                          reach(dst + m.offset, dstCap));
            }
            break;
        }
        case Kind::NestedArray: {
            const uint64_t head = static_cast<uint64_t>(m.offset) + 4;
            if (head > srcSize || head > dstSize) {
                break;
            }
            const int32_t srcStride = readSize(src + m.offset);
            const int32_t dstStride = readSize(dst + m.offset);
            if (srcStride < 1 || dstStride < 1) {
                break;  // strides that do not count: the array stays, later members are tested on their own
            }
            if (static_cast<uint32_t>(srcStride) != m.sub->size || static_cast<uint32_t>(dstStride) != m.sub->size) {
                behindShiftedArray = true;
            }
            const uint64_t srcExtent = static_cast<uint64_t>(m.count) * static_cast<uint32_t>(srcStride);
            const uint64_t dstExtent = static_cast<uint64_t>(m.count) * static_cast<uint32_t>(dstStride);
            if (m.offset + srcExtent > srcSize || m.offset + dstExtent > dstSize) {
                break;
            }
            // Elements of a flat record (no nested records) that both sides hold
            // whole are copied member by member without the cover tests.
            bool flat = true;
            for (uint32_t j = 0; j < m.sub->count; ++j) {
                flat = flat && (m.sub->members[j].kind == Kind::Bytes || m.sub->members[j].kind == Kind::Text);
            }
            for (uint32_t k = 0; k < m.count; ++k) {
                if (flat && static_cast<uint32_t>(srcStride) == m.sub->size &&
                    static_cast<uint32_t>(dstStride) == m.sub->size) {
                    const uint8_t* from = src + m.offset + static_cast<uint64_t>(k) * m.sub->size;
                    uint8_t* to = dst + m.offset + static_cast<uint64_t>(k) * m.sub->size;
                    const int32_t fromSize = readSize(from);
                    const int32_t toSize = readSize(to);
                    if (static_cast<uint32_t>(fromSize) >= m.sub->size &&
                        static_cast<uint32_t>(toSize) >= m.sub->size && fromSize > 0 && toSize > 0) {
                        copyFlat(*m.sub, from, to);
                        continue;
                    }
                }
                const uint64_t srcAt = m.offset + static_cast<uint64_t>(k) * static_cast<uint32_t>(srcStride);
                const uint64_t dstAt = m.offset + static_cast<uint64_t>(k) * static_cast<uint32_t>(dstStride);
                const uint64_t srcCap = std::min<uint64_t>(static_cast<uint32_t>(srcStride), m.sub->size);
                const uint64_t dstCap = std::min<uint64_t>(static_cast<uint32_t>(dstStride), m.sub->size);
                copySized(*m.sub, src + srcAt, reach(src + srcAt, srcCap), dst + dstAt, reach(dst + dstAt, dstCap));
            }
            break;
        }
        }
    }
}

// Mirrors copySized with work, a record of the full declaration, on the
// source side: each member a copy between work and other would carry is
// zeroed in work, and the size words on the way are set to their declared
// values. Returns the end of the last member cleared (0: none).
uint64_t clearSized(const Layout& layout, uint8_t* work, uint64_t workSize, const uint8_t* other, uint64_t otherSize)
{
    uint64_t last = 0;
    bool behindShiftedArray = false;
    for (uint32_t i = 0; i < layout.count; ++i) {
        const Member& m = layout.members[i];
        if (behindShiftedArray) {
            break;
        }
        const uint64_t end = static_cast<uint64_t>(m.offset) + m.width;
        switch (m.kind) {
        case Kind::Bytes:
        case Kind::Text:
            if (end <= workSize && end <= otherSize) {
                std::memset(work + m.offset, 0, m.width);
                last = std::max(last, end);
            }
            break;
        case Kind::Nested: {
            const uint64_t head = static_cast<uint64_t>(m.offset) + 4;
            if (head <= workSize && head <= otherSize) {
                const int32_t declared = static_cast<int32_t>(m.sub->size);
                std::memcpy(work + m.offset, &declared, sizeof declared);
                const uint64_t workCap = std::min<uint64_t>(workSize - m.offset, m.sub->size);
                const uint64_t otherCap = std::min<uint64_t>(otherSize - m.offset, m.sub->size);
                const uint64_t inner = clearSized(*m.sub, work + m.offset, reach(work + m.offset, workCap),
                                                  other + m.offset, reach(other + m.offset, otherCap));
                if (inner != 0) {
                    last = std::max(last, m.offset + inner);
                }
            }
            break;
        }
        case Kind::NestedArray: {
            const uint64_t head = static_cast<uint64_t>(m.offset) + 4;
            if (head > workSize || head > otherSize) {
                break;
            }
            const int32_t declared = static_cast<int32_t>(m.sub->size);
            std::memcpy(work + m.offset, &declared, sizeof declared);
            const int32_t otherStride = readSize(other + m.offset);
            if (otherStride < 1) {
                break;
            }
            if (static_cast<uint32_t>(otherStride) != m.sub->size) {
                behindShiftedArray = true;
            }
            const uint64_t workExtent = static_cast<uint64_t>(m.count) * m.sub->size;
            const uint64_t otherExtent = static_cast<uint64_t>(m.count) * static_cast<uint32_t>(otherStride);
            if (m.offset + workExtent > workSize || m.offset + otherExtent > otherSize) {
                break;
            }
            for (uint32_t k = 0; k < m.count; ++k) {
                uint8_t* at = work + m.offset + static_cast<uint64_t>(k) * m.sub->size;
                std::memcpy(at, &declared, sizeof declared);
                const uint64_t otherAt = m.offset + static_cast<uint64_t>(k) * static_cast<uint32_t>(otherStride);
                const uint64_t otherCap = std::min<uint64_t>(static_cast<uint32_t>(otherStride), m.sub->size);
                const uint64_t inner =
                    clearSized(*m.sub, at, m.sub->size, other + otherAt, reach(other + otherAt, otherCap));
                if (inner != 0) {
                    last = std::max(last, m.offset + static_cast<uint64_t>(k) * m.sub->size + inner);
                }
            }
            break;
        }
        }
    }
    return last;
}

}  // namespace

void Copy(const Layout& layout, const void* src, uint64_t srcCap, void* dst, uint64_t dstCap)
{
    if (src == nullptr || dst == nullptr) {
        return;
    }
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    const uint64_t srcSize = reach(s, srcCap);
    const uint64_t dstSize = reach(d, dstCap);
    if (srcSize == 0 || dstSize == 0) {
        return;
    }
    copySized(layout, s, srcSize, d, dstSize);
}

bool CallerSize(const void* record, uint64_t length, uint32_t& size)
{
    if (record == nullptr || length < 4) {
        return false;
    }
    const int32_t word = readSize(static_cast<const uint8_t*>(record));
    if (word < 1 || static_cast<uint64_t>(word) > length) {
        return false;
    }
    size = static_cast<uint32_t>(word);
    return true;
}

void Prepare(const Layout& layout, void* record)
{
    auto* p = static_cast<uint8_t*>(record);
    const int32_t size = static_cast<int32_t>(layout.size);
    std::memcpy(p, &size, sizeof size);
    for (uint32_t i = 0; i < layout.count; ++i) {
        const Member& m = layout.members[i];
        if (m.kind == Kind::Nested) {
            Prepare(*m.sub, p + m.offset);
        } else if (m.kind == Kind::NestedArray) {
            for (uint32_t k = 0; k < m.count; ++k) {
                Prepare(*m.sub, p + m.offset + static_cast<std::size_t>(k) * m.sub->size);
            }
        }
    }
}

uint64_t Clear(const Layout& layout, void* work, const void* other, uint64_t otherCap)
{
    if (work == nullptr || other == nullptr) {
        return 0;
    }
    auto* w = static_cast<uint8_t*>(work);
    const int32_t declared = static_cast<int32_t>(layout.size);
    std::memcpy(w, &declared, sizeof declared);
    const uint64_t otherSize = reach(static_cast<const uint8_t*>(other), otherCap);
    if (otherSize == 0) {
        return 0;
    }
    return clearSized(layout, w, layout.size, static_cast<const uint8_t*>(other), otherSize);
}

}  // namespace ParamCopy
