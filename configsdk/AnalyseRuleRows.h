// Row spellings for the rule kinds' tables: each takes the record type and
// its members, so offsets, widths and capacities follow the declarations.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <cstddef>

#include "configsdk/AnalyseRules.h"

// Each row carries its member as a byte offset from the record's start, so the walker reaches it
// through record plus offset and never needs to know T. offsetof wants a standard-layout type.
#define RULE_OFF(T, m) static_cast<uint32_t>(offsetof(T, m))
// sizeof does not evaluate its operand, so the null pointer is never followed. The result must fit
// one byte, which suits single numbers but not arrays.
#define RULE_WIDTH(T, m) static_cast<uint8_t>(sizeof(static_cast<T*>(nullptr)->m))
// Gives the number of whole elements in an array member: 160 bytes at 8 bytes each give 20. The
// walker clamps counts to it, so the element size passed here must be the true one.
#define RULE_CAP(T, m, each) static_cast<int32_t>(sizeof(static_cast<T*>(nullptr)->m) / (each))

// A number, switch or real member.
#define RULE_NUM(T, m, key, kind, flags) \
    ::ConfigSdk::detail::Row { key, RULE_OFF(T, m), ::ConfigSdk::detail::Kind::kind, RULE_WIDTH(T, m), flags }
// A coded member of a name table.
#define RULE_ENUM(T, m, key, table) \
    ::ConfigSdk::detail::Row { key, RULE_OFF(T, m), ::ConfigSdk::detail::Kind::Enum, RULE_WIDTH(T, m), 0, 0, 0, &table }
// A counted point list.
#define RULE_POINTS(T, count, points, key, flags)                                                              \
    ::ConfigSdk::detail::Row                                                                                    \
    {                                                                                                          \
        key, RULE_OFF(T, points), ::ConfigSdk::detail::Kind::Points, 4, flags, RULE_CAP(T, points, 8), \
            RULE_OFF(T, count)                                                                                 \
    }
// Two points lying back to back, 16 bytes in all: the second is taken at offset + 8. There is no
// count, so packing writes both points whatever they hold.
#define RULE_PAIR(T, m, key, flags) \
    ::ConfigSdk::detail::Row { key, RULE_OFF(T, m), ::ConfigSdk::detail::Kind::PointPair, 4, flags }
// Each text owns a 128-byte slot, so the member must be an array of 128-byte texts. Reading stores
// at most 127 characters and a closing zero. The last offset names the four-byte count.
#define RULE_TEXTS(T, count, texts, key, flags)                                                                 \
    ::ConfigSdk::detail::Row                                                                                     \
    {                                                                                                           \
        key, RULE_OFF(T, texts), ::ConfigSdk::detail::Kind::TextList, 4, flags, RULE_CAP(T, texts, 128), \
            RULE_OFF(T, count)                                                                                  \
    }
// Each code takes one byte, so the capacity is simply the array's size. The table's index is the
// code: its third name is stored as 2.
#define RULE_CODES(T, count, codes, key, table, flags)                                                        \
    ::ConfigSdk::detail::Row                                                                                   \
    {                                                                                                         \
        key, RULE_OFF(T, codes), ::ConfigSdk::detail::Kind::CodeList, 1, flags, RULE_CAP(T, codes, 1), \
            RULE_OFF(T, count), &table                                                                        \
    }
// Here each code is a four-byte integer, so a 32-byte array holds 8. Unlike the one-byte list, a
// name matching nothing is stored as 0 and still counted.
#define RULE_WORDS(T, count, codes, key, table, flags)                                                        \
    ::ConfigSdk::detail::Row                                                                                   \
    {                                                                                                         \
        key, RULE_OFF(T, codes), ::ConfigSdk::detail::Kind::WordList, 4, flags, RULE_CAP(T, codes, 4), \
            RULE_OFF(T, count), &table                                                                        \
    }
// The key and both member names are fixed, so T must declare stuSizeFileter and the presence byte
// bSizeFileter. The count slot carries that byte's offset: parsing sets it to 1, and packing
// consults it together with the flags.
#define RULE_FILTER(T, flags)                                                                                  \
    ::ConfigSdk::detail::Row                                                                                    \
    {                                                                                                          \
        "SizeFilter", RULE_OFF(T, stuSizeFileter), ::ConfigSdk::detail::Kind::SizeFilter, 4, flags, 0, \
            RULE_OFF(T, bSizeFileter)                                                                          \
    }
// The count slot holds the second bound's offset, not a count, so the two members need not be
// neighbours. Both must be four bytes wide, because the walker loads and stores them as 32-bit
// integers.
#define RULE_SPEED(T, first, second, flags) \
    ::ConfigSdk::detail::Row { "SpeedLimit", RULE_OFF(T, first), ::ConfigSdk::detail::Kind::SpeedPair, 4, flags, 0, RULE_OFF(T, second) }
// A coded member with flags (Always: an absent name reads as one).
#define RULE_ENUM_F(T, m, key, table, flags) \
    ::ConfigSdk::detail::Row { key, RULE_OFF(T, m), ::ConfigSdk::detail::Kind::Enum, RULE_WIDTH(T, m), flags, 0, 0, &table }
// A text field of its declared size; RULE_TEXT_VALID sets a valid flag when present.
#define RULE_TEXT(T, m, key) \
    ::ConfigSdk::detail::Row { key, RULE_OFF(T, m), ::ConfigSdk::detail::Kind::Text, 1, 0, RULE_CAP(T, m, 1) }
// The count slot carries the flag's offset and the flag must be one byte. Only parsing uses it:
// packetRow writes the text whatever the flag says.
#define RULE_TEXT_VALID(T, m, valid, key)                                                                 \
    ::ConfigSdk::detail::Row                                                                               \
    {                                                                                                     \
        key, RULE_OFF(T, m), ::ConfigSdk::detail::Kind::Text, 1, ::ConfigSdk::detail::Valid, RULE_CAP(T, m, 1), \
            RULE_OFF(T, valid)                                                                            \
    }
// An integer read when present, setting its one-byte valid flag; written
// only while the flag is set.
#define RULE_INT_VALID(T, m, valid, key, flags)                                                                    \
    ::ConfigSdk::detail::Row                                                                                        \
    {                                                                                                              \
        key, RULE_OFF(T, m), ::ConfigSdk::detail::Kind::Int, RULE_WIDTH(T, m),                                      \
            static_cast<uint32_t>((flags) | ::ConfigSdk::detail::Valid), 0, RULE_OFF(T, valid)                     \
    }
// An optional integer (-1 when absent); RULE_OPT_VALID keeps a valid flag.
#define RULE_OPT(T, m, key) ::ConfigSdk::detail::Row { key, RULE_OFF(T, m), ::ConfigSdk::detail::Kind::OptInt, 4 }
// Parsing sets the flag to 1 or 0 each time, as these rows also run for an absent key. Packing
// then trusts the flag and not the value, so a stored -1 with its flag set is written as -1.
#define RULE_OPT_VALID(T, m, valid, key)                                                             \
    ::ConfigSdk::detail::Row                                                                          \
    {                                                                                                \
        key, RULE_OFF(T, m), ::ConfigSdk::detail::Kind::OptInt, 4, ::ConfigSdk::detail::Valid, 0, RULE_OFF(T, valid) \
    }
// The alarm linkage "EventHandler" with its weekly sections.
#define RULE_LINKAGE(T, handler, sections) \
    ::ConfigSdk::detail::Row { "EventHandler", RULE_OFF(T, handler), ::ConfigSdk::detail::Kind::Linkage, 4, 0, 0, RULE_OFF(T, sections) }
// A four-byte switch; a range of two bounds (Real: floats, UInt: unsigned
// integers); the versioned linkage.
#define RULE_BOOL4(T, m, key, flags) \
    ::ConfigSdk::detail::Row { key, RULE_OFF(T, m), ::ConfigSdk::detail::Kind::Bool, 4, static_cast<uint32_t>((flags) | ::ConfigSdk::detail::Wide) }
// The capacity of 2 is what marks a range: the walker tests it on Real and UInt rows before
// anything else, so a plain number of those kinds must keep another capacity. The bounds lie at
// offset and offset + 4.
#define RULE_RANGE(T, m, key, kind) \
    ::ConfigSdk::detail::Row { key, RULE_OFF(T, m), ::ConfigSdk::detail::Kind::kind, 4, 0, 2 }
// The handler must be a tagAV_CFG_EventHandler, since the walker casts the address to that type
// when it sees VersionedForm. That flag is tested before the other linkage forms, so no sections
// offset is needed.
#define RULE_VLINKAGE(T, handler) \
    ::ConfigSdk::detail::Row { "EventHandler", RULE_OFF(T, handler), ::ConfigSdk::detail::Kind::Linkage, 4, ::ConfigSdk::detail::VersionedForm }
// The classic linkage with its 7 x 6 sections inside its object.
#define RULE_CLASSIC_LINKAGE(T, handler, sections) \
    ::ConfigSdk::detail::Row { "EventHandler", RULE_OFF(T, handler), ::ConfigSdk::detail::Kind::Linkage, 4, ::ConfigSdk::detail::ClassicForm, 0, RULE_OFF(T, sections) }
// The full-form linkage alone, without sections (flags: IfPresent).
#define RULE_LINKAGE_ONLY_F(T, handler, flags) \
    ::ConfigSdk::detail::Row { "EventHandler", RULE_OFF(T, handler), ::ConfigSdk::detail::Kind::Linkage, 4, flags }
// The full-form linkage alone, without sections.
#define RULE_LINKAGE_ONLY(T, handler) \
    ::ConfigSdk::detail::Row { "EventHandler", RULE_OFF(T, handler), ::ConfigSdk::detail::Kind::Linkage, 4 }
