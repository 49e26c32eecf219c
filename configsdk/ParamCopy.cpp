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

// The extent of an array of versioned elements on one side: count times the
// side's stride, the nStructSize of its first element, when that counts (1 or
// more) and the side holds that word; the declared extent otherwise.
uint64_t sideExtent(const Member& m, const uint8_t* base, uint64_t at, uint64_t size)
{
    const uint64_t declared = static_cast<uint64_t>(m.count) * m.sub->size;
    if (at + 4 > size) {
        return declared;
    }
    const int32_t stride = readSize(base + at);
    return stride < 1 ? declared : static_cast<uint64_t>(m.count) * static_cast<uint32_t>(stride);
}

// Members behind an array of versioned elements are measured from the
// array's end on each side: a side whose stride differs from the declared
// element (an older element declaration) holds them that much nearer to (or
// farther from) its start, and they are read and written there.
void copySized(const Layout& layout, const uint8_t* src, uint64_t srcSize, uint8_t* dst, uint64_t dstSize)
{
    // How far each side's members stand from their declared offsets, after
    // the arrays passed so far; never below minus the offset of a member
    // behind those arrays, so every place is at or after the record's start.
    int64_t srcShift = 0;
    int64_t dstShift = 0;
    for (uint32_t i = 0; i < layout.count; ++i) {
        const Member& m = layout.members[i];
        const uint64_t srcAt = static_cast<uint64_t>(static_cast<int64_t>(m.offset) + srcShift);
        const uint64_t dstAt = static_cast<uint64_t>(static_cast<int64_t>(m.offset) + dstShift);
        const uint8_t* from = src + srcAt;
        uint8_t* to = dst + dstAt;
        switch (m.kind) {
        case Kind::Bytes:
            if (srcAt + m.width <= srcSize && dstAt + m.width <= dstSize) {
                copyBytes(from, to, m.width);
            }
            break;
        case Kind::Text:
            if (srcAt + m.width <= srcSize && dstAt + m.width <= dstSize && m.count != 0) {
                const uint32_t width = m.width / m.count;
                for (uint32_t k = 0; k < m.count; ++k) {
                    copyText(from + k * width, to + k * width, width);
                }
            }
            break;
        case Kind::Nested: {
            if (srcAt + 4 <= srcSize && dstAt + 4 <= dstSize) {
                const uint64_t srcCap = std::min<uint64_t>(srcSize - srcAt, m.sub->size);
                const uint64_t dstCap = std::min<uint64_t>(dstSize - dstAt, m.sub->size);
                copySized(*m.sub, from, reach(from, srcCap), to, reach(to, dstCap));
            }
            break;
        }
        case Kind::NestedArray: {
            const uint64_t declared = static_cast<uint64_t>(m.count) * m.sub->size;
            const uint64_t srcExtent = sideExtent(m, src, srcAt, srcSize);
            const uint64_t dstExtent = sideExtent(m, dst, dstAt, dstSize);
            srcShift += static_cast<int64_t>(srcExtent) - static_cast<int64_t>(declared);
            dstShift += static_cast<int64_t>(dstExtent) - static_cast<int64_t>(declared);
            if (srcAt + 4 > srcSize || dstAt + 4 > dstSize) {
                break;
            }
            const int32_t srcStride = readSize(from);
            const int32_t dstStride = readSize(to);
            if (srcStride < 1 || dstStride < 1) {
                break;  // strides that do not count: the array stays, later members are tested on their own
            }
            if (srcAt + srcExtent > srcSize || dstAt + dstExtent > dstSize) {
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
                    const uint8_t* fromElement = from + static_cast<uint64_t>(k) * m.sub->size;
                    uint8_t* toElement = to + static_cast<uint64_t>(k) * m.sub->size;
                    const int32_t fromSize = readSize(fromElement);
                    const int32_t toSize = readSize(toElement);
                    if (static_cast<uint32_t>(fromSize) >= m.sub->size &&
                        static_cast<uint32_t>(toSize) >= m.sub->size && fromSize > 0 && toSize > 0) {
                        copyFlat(*m.sub, fromElement, toElement);
                        continue;
                    }
                }
                const uint64_t srcElement = srcAt + static_cast<uint64_t>(k) * static_cast<uint32_t>(srcStride);
                const uint64_t dstElement = dstAt + static_cast<uint64_t>(k) * static_cast<uint32_t>(dstStride);
                const uint64_t srcCap = std::min<uint64_t>(static_cast<uint32_t>(srcStride), m.sub->size);
                const uint64_t dstCap = std::min<uint64_t>(static_cast<uint32_t>(dstStride), m.sub->size);
                copySized(*m.sub, src + srcElement, reach(src + srcElement, srcCap), dst + dstElement,
                          reach(dst + dstElement, dstCap));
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
    int64_t otherShift = 0;  // as in copySized; work keeps the declared layout
    for (uint32_t i = 0; i < layout.count; ++i) {
        const Member& m = layout.members[i];
        const uint64_t end = static_cast<uint64_t>(m.offset) + m.width;
        const uint64_t otherAt = static_cast<uint64_t>(static_cast<int64_t>(m.offset) + otherShift);
        switch (m.kind) {
        case Kind::Bytes:
        case Kind::Text:
            if (end <= workSize && otherAt + m.width <= otherSize) {
                std::memset(work + m.offset, 0, m.width);
                last = std::max(last, end);
            }
            break;
        case Kind::Nested: {
            if (m.offset + 4 <= workSize && otherAt + 4 <= otherSize) {
                const int32_t declared = static_cast<int32_t>(m.sub->size);
                std::memcpy(work + m.offset, &declared, sizeof declared);
                const uint64_t workCap = std::min<uint64_t>(workSize - m.offset, m.sub->size);
                const uint64_t otherCap = std::min<uint64_t>(otherSize - otherAt, m.sub->size);
                const uint64_t inner = clearSized(*m.sub, work + m.offset, reach(work + m.offset, workCap),
                                                  other + otherAt, reach(other + otherAt, otherCap));
                if (inner != 0) {
                    last = std::max(last, m.offset + inner);
                }
            }
            break;
        }
        case Kind::NestedArray: {
            const uint64_t workExtent = static_cast<uint64_t>(m.count) * m.sub->size;
            const uint64_t otherExtent = sideExtent(m, other, otherAt, otherSize);
            otherShift += static_cast<int64_t>(otherExtent) - static_cast<int64_t>(workExtent);
            if (m.offset + 4 > workSize || otherAt + 4 > otherSize) {
                break;
            }
            const int32_t declared = static_cast<int32_t>(m.sub->size);
            std::memcpy(work + m.offset, &declared, sizeof declared);
            const int32_t otherStride = readSize(other + otherAt);
            if (otherStride < 1) {
                break;
            }
            if (m.offset + workExtent > workSize || otherAt + otherExtent > otherSize) {
                break;
            }
            for (uint32_t k = 0; k < m.count; ++k) {
                uint8_t* at = work + m.offset + static_cast<uint64_t>(k) * m.sub->size;
                std::memcpy(at, &declared, sizeof declared);
                const uint64_t otherElement = otherAt + static_cast<uint64_t>(k) * static_cast<uint32_t>(otherStride);
                const uint64_t otherCap = std::min<uint64_t>(static_cast<uint32_t>(otherStride), m.sub->size);
                const uint64_t inner =
                    clearSized(*m.sub, at, m.sub->size, other + otherElement, reach(other + otherElement, otherCap));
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
