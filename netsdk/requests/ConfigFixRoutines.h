// The per-name routines of the fixed-name configuration converter and what
// they share. A packet routine fills a configuration table from the request's
// input; a parse routine writes the request's output from a table. Both
// return 1 (success) or -1 (refused).
#pragma once
#ifndef TALVO_INSIDE_netsdk_requests
#error "netsdk_requests keeps this header to itself: use ReqConfigProtocolFix.h"
#endif

#include <cstddef>
#include <cstdint>
#include <string>

#include "netsdk/include/qxnetsdk_config.h"
#include "netsdk/include/qxnetsdk_config_requests.h"
#include "netsdk/requests/ConfigFixWalker.h"

namespace cfgfix {

constexpr int kDone = 1;
constexpr int kRefused = -1;

using PacketFn = int (*)(const PROTOCOL_FIX_INFO& info, Json::Value& table);
using ParseFn = int (*)(const PROTOCOL_FIX_INFO& info, const Json::Value& table);

struct Routine {
    const char* name;  // the configuration name
    PacketFn packet;
    ParseFn parse;
};

// The binary input of a packet routine, or null when the request is not in
// binary mode or its input is missing or shorter than the record (a routine
// reads or writes the record whole, so a shorter buffer was read or written
// past its end).
template <typename T>
const T* binaryIn(const PROTOCOL_FIX_INFO& info)
{
    if (info.nMode != QX_FIX_MODE_BINARY || info.pInBuffer == nullptr || info.nInBufferLen < 0 ||
        static_cast<std::size_t>(info.nInBufferLen) < sizeof(T)) {
        return nullptr;
    }
    return static_cast<const T*>(info.pInBuffer);
}

// The binary output of a parse routine, under the same conditions.
template <typename T>
T* binaryOut(const PROTOCOL_FIX_INFO& info)
{
    if (info.nMode != QX_FIX_MODE_BINARY || info.pOutBuffer == nullptr || info.nOutBufferLen < 0 ||
        static_cast<std::size_t>(info.nOutBufferLen) < sizeof(T)) {
        return nullptr;
    }
    return static_cast<T*>(info.pOutBuffer);
}

template <typename T>
const uint8_t* bytesOf(const T* record)
{
    return reinterpret_cast<const uint8_t*>(record);
}
template <typename T>
uint8_t* bytesOf(T* record)
{
    return reinterpret_cast<uint8_t*>(record);
}

// The routines of a configuration that is all table: the record of type T
// under t.
template <typename T, const Table& t>
int packTable(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const T* record = binaryIn<T>(info);
    if (record == nullptr) {
        return kRefused;
    }
    Pack(t, bytesOf(record), out);
    return kDone;
}

template <typename T, const Table& t>
int parseTable(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    T* record = binaryOut<T>(info);
    if (record == nullptr) {
        return kRefused;
    }
    Parse(t, in, bytesOf(record));
    return kDone;
}

// A record's table under a name, for the span checks.
struct NamedTable {
    const char* name;
    const Table* table;
};

// The routines and tables of one group of configuration names.
struct Group {
    const Routine* routines;
    std::size_t routineCount;
    const NamedTable* tables;
    std::size_t tableCount;
};
template <std::size_t R, std::size_t T>
constexpr Group group(const Routine (&routines)[R], const NamedTable (&tables)[T])
{
    return Group{routines, R, tables, T};
}

extern const Group kGeneralGroup;  // device-wide names
extern const Group kNetworkGroup;  // network names
extern const Group kMediaGroup;    // encode, colour, camera and standard
extern const Group kWidgetGroup;   // overlays and watermarks
extern const Group kEventGroup;    // alarms, faults and video detection
extern const Group kStorageGroup;  // network storage, record schedules and disks

// ---------------------------------------------------------------------------
// Text mode: the configuration document of the older text protocol

// The document in the request's input text (at most nInBufferLen bytes, up to
// a zero byte); false when the mode is not text, the input is missing or it
// is not JSON.
bool textIn(const PROTOCOL_FIX_INFO& info, Json::Value& doc);
// The document the output buffer holds; false as for textIn.
bool textOut(const PROTOCOL_FIX_INFO& info, Json::Value& doc);
// Writes doc back into the output buffer when its text and a terminator fit:
// kDone; otherwise the buffer is left as it was and the result is
// `tooLong` (kRefused, or kDone for the names whose rule says so).
int textWriteBack(const PROTOCOL_FIX_INFO& info, const Json::Value& doc, int tooLong = kRefused);

// ---------------------------------------------------------------------------
// Time sections

// "<first> hh:mm:ss-hh:mm:ss" of a section with first as its leading number.
std::string sectionText(const QX_TSECT& section, int32_t first);
// Reads a section text; the section changes only when all seven numbers are
// read, bEnable taking the leading number as it is.
bool readSection(const char* text, QX_TSECT& section);

// The routine of a configuration name (any case), or null.
const Routine* FindRoutine(const char* name);

// Every table of every group, for the span checks.
std::size_t TableCount();
const NamedTable& TableAt(std::size_t i);

}  // namespace cfgfix
