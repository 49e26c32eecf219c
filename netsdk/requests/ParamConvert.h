// Size-aware copy between two versions of a versioned API structure (one that
// starts with a 32-bit dwSize holding the size of the caller's version).
//
// A structure is described by a table of its members in declaration order.
// A running size starts at 4 (dwSize) and grows by each member's own size
// (no alignment padding counted); a member is copied when both sides' dwSize
// reach the running size after it. The walk stops at the first member either
// side does not reach. dwSize itself is never copied; nothing happens when a
// pointer is null or a dwSize is 0. A nested versioned record counts with its
// own dwSize on each side (its full size where that is 0) and is copied by its
// own table only when both its sizes are non-zero.
//
// The running size alone would copy a member that ends past a side's dwSize
// (a 32-bit number after a one-byte flag counts as present from 9 but ends at
// 12), reading or writing bytes beyond the record the caller declared; so a
// member is also copied only when its real end (offset plus size) lies
// within both sides' dwSize.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ParamConvert {

enum class Kind : uint8_t {
    Block,        // bytes as they are (scalars, arrays, times, pointers)
    Text,         // count texts of size/count bytes: at most width - 1 characters and a NUL
    Nested,       // one versioned structure; its own dwSize sets its extent on each side
    NestedArray,  // count versioned elements at the stride of each side's first element's dwSize
};

using NestedConvert = void (*)(const void* from, void* to);

struct Member {
    uint32_t offset;
    uint32_t size;          // Block/Text: bytes of the whole member
    Kind kind;
    uint32_t count;         // Text: number of texts; NestedArray: number of elements
    uint32_t fullSize;      // Nested: the record's full size, its extent on a side whose dwSize is 0
    NestedConvert convert;  // Nested, NestedArray: converter of one element
};

constexpr Member block(uint32_t offset, uint32_t size)
{
    return Member{offset, size, Kind::Block, 1, 0, nullptr};
}
constexpr Member text(uint32_t offset, uint32_t size, uint32_t count = 1)
{
    return Member{offset, size, Kind::Text, count, 0, nullptr};
}
constexpr Member nested(uint32_t offset, NestedConvert convert, uint32_t fullSize)
{
    return Member{offset, 0, Kind::Nested, 1, fullSize, convert};
}
constexpr Member nestedArray(uint32_t offset, uint32_t count, NestedConvert convert)
{
    return Member{offset, 0, Kind::NestedArray, count, 0, convert};
}

// Copies the members of `members` from `from` to `to` (both start with dwSize).
void Convert(const void* from, void* to, const Member* members, size_t count);

template <size_t N>
void Convert(const void* from, void* to, const Member (&members)[N])
{
    Convert(from, to, members, N);
}

inline uint32_t SizeOf(const void* p)
{
    uint32_t size = 0;
    std::memcpy(&size, p, sizeof(size));
    return size;
}

// How many elements of an array at `stride` bytes each, every element
// starting with its 32-bit dwSize, lie within `length` bytes. An element
// counts only when its size field lies within them too: with a stride of 1
// to 3 the last element's size would otherwise be read or written up to 3
// bytes past the caller's array.
inline size_t ElementsWithin(uint64_t length, uint32_t stride)
{
    if (stride == 0 || length < sizeof(uint32_t)) return 0;
    if (stride >= sizeof(uint32_t)) return static_cast<size_t>(length / stride);
    return static_cast<size_t>((length - sizeof(uint32_t)) / stride + 1);
}

}  // namespace ParamConvert
