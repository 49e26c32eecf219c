#include "netsdk/requests/ParamConvert.h"

#include <algorithm>

namespace ParamConvert {

namespace {

void copyText(const char* from, char* to, uint32_t width)
{
    if (width == 0) {
        return;
    }
    size_t n = 0;
    while (n + 1 < width && from[n] != '\0') {
        ++n;
    }
    std::memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

void Convert(const void* fromPtr, void* toPtr, const Member* members, size_t count)
{
    if (fromPtr == nullptr || toPtr == nullptr) {
        return;
    }
    const auto* from = static_cast<const uint8_t*>(fromPtr);
    auto* to = static_cast<uint8_t*>(toPtr);
    const uint64_t fromSize = SizeOf(from);
    const uint64_t toSize = SizeOf(to);
    if (fromSize == 0 || toSize == 0) {
        return;
    }
    // Running sizes of each side (nested members may differ in size per side).
    uint64_t runFrom = 4;
    uint64_t runTo = 4;
    for (size_t i = 0; i < count; ++i) {
        const Member& m = members[i];
        switch (m.kind) {
        case Kind::Block:
        case Kind::Text: {
            runFrom += m.size;
            runTo += m.size;
            const uint64_t end = static_cast<uint64_t>(m.offset) + m.size;
            if (runFrom > fromSize || runTo > toSize || end > fromSize || end > toSize) {
                return;
            }
            if (m.kind == Kind::Block) {
                std::memcpy(to + m.offset, from + m.offset, m.size);
            } else {
                const uint32_t width = m.size / (m.count != 0 ? m.count : 1);
                for (uint32_t k = 0; k < m.count; ++k) {
                    copyText(reinterpret_cast<const char*>(from + m.offset + k * width),
                             reinterpret_cast<char*>(to + m.offset + k * width), width);
                }
            }
            break;
        }
        case Kind::Nested: {
            if (static_cast<uint64_t>(m.offset) + 4 > fromSize || static_cast<uint64_t>(m.offset) + 4 > toSize) {
                return;
            }
            // Each side counts the nested record with its own dwSize, or with
            // the record's full size when that dwSize is 0; a record whose
            // dwSize is 0 on either side is not copied.
            const uint64_t ownFrom = SizeOf(from + m.offset);
            const uint64_t ownTo = SizeOf(to + m.offset);
            const uint64_t innerFrom = ownFrom != 0 ? ownFrom : m.fullSize;
            const uint64_t innerTo = ownTo != 0 ? ownTo : m.fullSize;
            runFrom += innerFrom;
            runTo += innerTo;
            if (runFrom > fromSize || runTo > toSize || m.offset + innerFrom > fromSize || m.offset + innerTo > toSize) {
                return;
            }
            if (ownFrom != 0 && ownTo != 0) {
                m.convert(from + m.offset, to + m.offset);
            }
            break;
        }
        case Kind::NestedArray: {
            if (static_cast<uint64_t>(m.offset) + 4 > fromSize || static_cast<uint64_t>(m.offset) + 4 > toSize) {
                return;
            }
            const uint64_t strideFrom = SizeOf(from + m.offset);
            const uint64_t strideTo = SizeOf(to + m.offset);
            if (strideFrom == 0 || strideTo == 0) {
                return;
            }
            runFrom += strideFrom * m.count;
            runTo += strideTo * m.count;
            // Each side's array ends where its last element's 4-byte size
            // field ends, when that is past count x stride: with a stride of
            // 1 to 3 the last size was read past a record ending at the array.
            const auto extent = [&m](uint64_t stride) {
                const uint64_t whole = stride * m.count;
                return m.offset + (m.count == 0 ? 0 : std::max(whole, whole - stride + 4));
            };
            if (runFrom > fromSize || runTo > toSize || extent(strideFrom) > fromSize || extent(strideTo) > toSize) {
                return;
            }
            for (uint32_t k = 0; k < m.count; ++k) {
                m.convert(from + m.offset + k * strideFrom, to + m.offset + k * strideTo);
            }
            break;
        }
        }
    }
}

}  // namespace ParamConvert
