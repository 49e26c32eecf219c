#include "netsdk/requests/ParamConvert.h"

#include <vector>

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

// A nested record whose own dwSize is 0 counts as `size` bytes (the
// member's default): it is converted through a copy that says so, and only
// the bytes after its dwSize go back, so the caller's 0 stays.
void convertNested(const Member& m, const uint8_t* from, uint8_t* to, uint64_t fromExtent, uint64_t toExtent)
{
    if (fromExtent < 4 || toExtent < 4) {
        // No default: a record of size 0 takes nothing and gives nothing.
        m.convert(from, to);
        return;
    }
    std::vector<uint8_t> fromCopy;
    std::vector<uint8_t> toCopy;
    const auto sized = [](std::vector<uint8_t>& copy, const uint8_t* bytes, uint64_t extent) {
        copy.assign(bytes, bytes + extent);
        const uint32_t size = static_cast<uint32_t>(extent);
        std::memcpy(copy.data(), &size, sizeof size);
    };
    if (SizeOf(from) == 0) {
        sized(fromCopy, from, fromExtent);
        from = fromCopy.data();
    }
    if (SizeOf(to) != 0) {
        m.convert(from, to);
        return;
    }
    sized(toCopy, to, toExtent);
    m.convert(from, toCopy.data());
    std::memcpy(to + 4, toCopy.data() + 4, static_cast<size_t>(toExtent - 4));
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
            uint64_t innerFrom = SizeOf(from + m.offset);
            uint64_t innerTo = SizeOf(to + m.offset);
            if (innerFrom == 0) {
                innerFrom = m.defaultSize;
            }
            if (innerTo == 0) {
                innerTo = m.defaultSize;
            }
            runFrom += innerFrom;
            runTo += innerTo;
            if (runFrom > fromSize || runTo > toSize || m.offset + innerFrom > fromSize || m.offset + innerTo > toSize) {
                return;
            }
            convertNested(m, from + m.offset, to + m.offset, innerFrom, innerTo);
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
            if (runFrom > fromSize || runTo > toSize || m.offset + strideFrom * m.count > fromSize ||
                m.offset + strideTo * m.count > toSize) {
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
